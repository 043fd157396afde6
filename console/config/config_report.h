// The configuration report: the logical drives of an image as text lines (the list form the
// configuration window shows) and as the file RAID.CON (CR LF, an empty first line).
#pragma once

#include <string>
#include <vector>

#include "console/config/config_model.h"

// The report's lines, without the file form's empty first line.
std::vector<std::string> config_report_lines(const ConfigImage& image);
// Writes RAID.CON in the console's directory; when it cannot be created, shows message 27
// and writes nothing. True when written.
bool write_config_report(const ConfigImage& image);
