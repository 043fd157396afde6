// Printing on Qt: the print dialog, then pages of text lines on the chosen printer, with the
// "Sending ... to print spooler." box and its Cancel button while the pages go out.
#pragma once

#include <memory>
#include <string>

#include "platform/kit/services.h"

class QWidget;

namespace kit::qt {

// Runs the print dialog (none when `pdfFile` is given: the pages then go into that PDF file).
// Null when the user cancelled the dialog.
std::unique_ptr<PrintJob> BeginPrint(QWidget* owner, const std::string& pdfFile);

}  // namespace kit::qt
