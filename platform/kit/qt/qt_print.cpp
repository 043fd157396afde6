#include "platform/kit/qt/qt_print.h"

#include <QCoreApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPrintDialog>
#include <QDir>
#include <QFile>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QTemporaryFile>
#include <QVBoxLayout>

#include "platform/kit/qt/qt_colors.h"
#include "platform/kit/qt/qt_modal_wait.h"
#include "platform/kit/qt/qt_services.h"

namespace kit::qt {

namespace {

QString ToQString(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<int>(text.size())); }

class QtPrintJob : public PrintJob {
 public:
  QtPrintJob(std::unique_ptr<QPrinter> printer, QWidget* owner) : printer_(std::move(printer)), owner_(owner) {
    // The caller prints the copies itself, in the order the dialog asked for.
    copies_ = std::max(1, printer_->copyCount());
    collate_ = printer_->collateCopies();
    printer_->setCopyCount(1);
    font_ = QFont(FamilyFor("DejaVu Sans Mono"));
    font_.setPointSize(10);
  }
  ~QtPrintJob() override { CloseBox(); }

  int LineHeight() const override { return QFontMetrics(font_, printer_.get()).lineSpacing(); }
  int PageHeight() const override { return printer_->pageLayout().paintRectPixels(printer_->resolution()).height(); }
  bool Collate() const override { return collate_; }
  int Copies() const override { return copies_; }

  bool BeginDocument(std::string_view documentName, std::string_view title) override {
    printer_->setDocName(ToQString(documentName));
    // The PDF writer ignores failed writes and seeks in its file: it writes into a spool file,
    // which goes to the chosen file at the end with every write checked.
    if (printer_->outputFormat() == QPrinter::PdfFormat) {
      target_ = printer_->outputFileName();
      spool_ = std::make_unique<QTemporaryFile>();
      if (!spool_->open()) return false;
      printer_->setOutputFileName(spool_->fileName());
    }
    OpenBox(ToQString(title));
    if (!painter_.begin(printer_.get())) {
      CloseBox();
      return false;
    }
    painter_.setFont(font_);
    firstPage_ = true;
    return true;
  }
  bool StartPage() override {
    if (!firstPage_ && !printer_->newPage()) return false;
    firstPage_ = false;
    return true;
  }
  void Line(int y, std::string_view text) override {
    if (painter_.isActive()) painter_.drawText(0, y + QFontMetrics(font_, printer_.get()).ascent(), ToQString(text));
  }
  void EndPage() override {}
  bool EndDocument() override {
    const bool ended = !painter_.isActive() || painter_.end();
    CloseBox();
    return ended && DeliverSpool();
  }
  void Abort() override {
    printer_->abort();
    if (painter_.isActive()) painter_.end();
    CloseBox();
  }
  bool AbortRequested() override {
    QCoreApplication::processEvents();
    return cancelled_;
  }

 private:
  void OpenBox(const QString& title) {
    box_ = new QDialog(owner_, Qt::Dialog | Qt::WindowTitleHint);
    box_->setWindowTitle("RAID ADM");
    auto* layout = new QVBoxLayout(box_);
    for (const QString& text : {QString("Sending"), title, QString("to print spooler.")}) {
      auto* label = new QLabel(text, box_);
      label->setAlignment(Qt::AlignCenter);
      layout->addWidget(label);
    }
    auto* cancel = new QPushButton("Cancel", box_);
    cancel->setDefault(true);
    QObject::connect(cancel, &QPushButton::clicked, box_, [this] { cancelled_ = true; });
    layout->addWidget(cancel, 0, Qt::AlignHCenter);
    box_->show();
  }
  void CloseBox() {
    delete box_;
    box_ = nullptr;
  }
  // Copies the spool file into the chosen file; false when a read or a write failed.
  bool DeliverSpool() {
    if (!spool_) return true;
    QFile in(spool_->fileName());
    QFile out(target_);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    while (!in.atEnd()) {
      const QByteArray chunk = in.read(1 << 16);
      if (chunk.isEmpty() || out.write(chunk) != chunk.size()) return false;
    }
    if (!out.flush()) return false;
    out.close();
    return out.error() == QFileDevice::NoError;
  }

  std::unique_ptr<QPrinter> printer_;
  QPointer<QWidget> owner_;
  QPainter painter_;
  QFont font_;
  QPointer<QDialog> box_;
  QString target_;  // the file chosen for PDF output
  std::unique_ptr<QTemporaryFile> spool_;
  int copies_ = 1;
  bool collate_ = true;
  bool firstPage_ = true;
  bool cancelled_ = false;
};

}  // namespace

std::unique_ptr<PrintJob> BeginPrint(QWidget* owner, const std::string& pdfFile) {
  auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
  printer->setCollateCopies(true);
  printer->setCopyCount(1);
  if (!pdfFile.empty()) {
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(QString::fromStdString(pdfFile));
  } else {
    // A machine without a printer prints into a PDF file, which the dialog lets the user name.
    if (QPrinterInfo::availablePrinterNames().isEmpty()) {
      printer->setOutputFormat(QPrinter::PdfFormat);
      printer->setOutputFileName(QDir::home().filePath("raidgui-print.pdf"));
    }
    // No Qt parent: the console's end may delete the owner's window while the dialog runs, and
    // Qt would then free the dialog under its own exec().
    const QPointer<QWidget> shownOver(owner);
    QPrintDialog dialog(printer.get(), nullptr);
    ShowOver(dialog, owner);
    if (RunModal([&] { return dialog.exec(); }) != QDialog::Accepted || shownOver.isNull()) return nullptr;
  }
  return std::make_unique<QtPrintJob>(std::move(printer), owner);
}

}  // namespace kit::qt
