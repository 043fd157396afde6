/*
 * Provides the kit's services with Qt widgets, taking owners as native handles that the backend
 * maps to their top-level widgets. Message boxes, file dialogs, the print dialog and popup menus
 * run through RunModal with a BoxScope on the owner. An owner that goes away during the run turns
 * the result into the Escape answer, false, null or zero. Sounds, the profile and bitmaps are read
 * through read_bounded_file, each with its own size limit. Loaded bitmaps stay cached by name, and
 * the override cursor this object sets is tracked so that it is undone exactly once.
 */
#include "platform/kit/qt/qt_services.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QFileDialog>
#include <QMenu>
#include <QProcess>
#include <QStandardPaths>
#include <QTextStream>
#include <QWidget>
#include <QWindow>
#include <cerrno>
#include <cstdlib>

#include "platform/kit/qt/qt_backend.h"
#include "platform/kit/qt/qt_colors.h"
#include "platform/kit/qt/qt_file_icons.h"
#include "platform/kit/qt/qt_help.h"
#include "platform/kit/qt/qt_input.h"
#include "platform/kit/qt/qt_modal_wait.h"
#include "platform/kit/qt/qt_peer.h"
#include "platform/kit/qt/qt_print.h"
#include "platform/kit/qt/qt_terminate_signal.h"
#include "platform/kit/window_lifetime.h"
#include "platform/system/file_io.h"
#include "platform/system/machine_root.h"

namespace kit::qt {

namespace {

// The size is passed on, since a string_view need not end with a null.
QString ToQString(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<int>(text.size())); }

// None, and any value outside the cases, gives no icon.
QMessageBox::Icon QtIcon(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::Exclamation: return QMessageBox::Warning;
    case MessageIcon::Question: return QMessageBox::Question;
    case MessageIcon::Stop: return QMessageBox::Critical;
    case MessageIcon::Information: return QMessageBox::Information;
    case MessageIcon::None: break;
  }
  return QMessageBox::NoIcon;
}

// Ok, and any other value, gives a single Ok button. The order matters: BuildMessageBox makes the
// last button the Escape button.
std::vector<QMessageBox::StandardButton> ButtonsOf(MessageButtons buttons) {
  switch (buttons) {
    case MessageButtons::OkCancel: return {QMessageBox::Ok, QMessageBox::Cancel};
    case MessageButtons::YesNo: return {QMessageBox::Yes, QMessageBox::No};
    case MessageButtons::Ok: break;
  }
  return {QMessageBox::Ok};
}

// Arrow, None and any unlisted shape give the plain arrow.
Qt::CursorShape QtCursor(CursorShape shape) {
  switch (shape) {
    case CursorShape::Wait: return Qt::WaitCursor;
    case CursorShape::No: return Qt::ForbiddenCursor;
    case CursorShape::OneDrive: return Qt::DragMoveCursor;
    case CursorShape::SeveralDrives: return Qt::DragCopyCursor;
    case CursorShape::Arrow:
    case CursorShape::None: break;
  }
  return Qt::ArrowCursor;
}

// "Configuration files (*.cfg)|*.cfg|All files|*.*" -> Qt's name filters.
QStringList NameFilters(const std::string& filter) {
  const QStringList parts = ToQString(filter).split('|');
  QStringList filters;
  // Parts are taken as description/pattern pairs, and an odd last part with no patterns is
  // dropped. Semicolons between patterns become spaces, and any "(...)" in the description is
  // replaced by the patterns, so "Text (*.txt)|*.txt;*.log" becomes "Text (*.txt *.log)".
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QString patterns = parts[i + 1];
    patterns.replace(';', ' ');
    const QString description = parts[i].trimmed();
    filters << (description.contains('(') ? description.left(description.indexOf('(')).trimmed() : description) +
                   " (" + patterns + ")";
  }
  return filters;
}

// A separator entry ignores its text and flags. A popup entry recurses into its submenu, and a
// plain entry keeps its command in the action's data, where Track reads it back.
void AddEntries(QMenu& menu, const std::vector<PopupEntry>& entries) {
  for (const PopupEntry& entry : entries) {
    if (entry.flags & MF_SEPARATOR) {
      menu.addSeparator();
      continue;
    }
    const bool enabled = (entry.flags & (MF_GRAYED | MF_DISABLED)) == 0;
    if (entry.flags & MF_POPUP) {
      QMenu* sub = menu.addMenu(QString::fromStdString(entry.text));
      sub->setEnabled(enabled);
      AddEntries(*sub, entry.submenu);
      continue;
    }
    QAction* action = menu.addAction(QString::fromStdString(entry.text));
    action->setData(entry.command);
    action->setEnabled(enabled);
  }
}

// The nearest of the 16 logical colours.
std::uint8_t NearestColor(QRgb rgb) {
  // Alpha below half becomes transparent. Otherwise the squared RGB distance to each of the 16
  // standard colours picks the nearest one, and on a tie the lower index wins because the test is
  // strict.
  if (qAlpha(rgb) < 128) return BITMAP_TRANSPARENT;
  int best = 0;
  int bestDistance = 1 << 30;
  for (int i = 0; i < 16; ++i) {
    const Rgb c = StandardColor(i);
    const int dr = qRed(rgb) - c.red, dg = qGreen(rgb) - c.green, db = qBlue(rgb) - c.blue;
    const int distance = dr * dr + dg * dg + db * db;
    if (distance < bestDistance) {
      bestDistance = distance;
      best = i;
    }
  }
  return static_cast<std::uint8_t>(best);
}

}  // namespace

void ShowOver(QWidget& box, QWidget* owner) {
  if (owner == nullptr) return;
  // winId() creates the native window, so windowHandle() is not null when the transient parent is
  // set.
  box.winId();  // its native window, to be the owner's transient window
  if (QWindow* window = box.windowHandle()) window->setTransientParent(owner->window()->windowHandle());
}

std::unique_ptr<QMessageBox> BuildMessageBox(const MessageBoxRequest& request, QWidget* owner) {
  auto box = std::make_unique<QMessageBox>();
  ShowOver(*box, owner);
  box->setWindowTitle(ToQString(request.caption));
  box->setText(ToQString(request.text));
  // What a box says (a file's name, what stands in its place) can be selected and copied.
  box->setTextInteractionFlags(Qt::TextSelectableByMouse);
  box->setIcon(QtIcon(request.icon));
  box->setWindowModality(Qt::ApplicationModal);
  const auto buttons = ButtonsOf(request.buttons);
  for (QMessageBox::StandardButton button : buttons) box->addButton(button);
  // A defaultButton of 1 picks the second button only when there are two. Any other value, or a
  // single Ok button, picks the first. Escape is the last button: Cancel, No or the lone Ok.
  const std::size_t preferred = request.defaultButton == 1 && buttons.size() > 1 ? 1 : 0;
  box->setDefaultButton(buttons[preferred]);
  box->setEscapeButton(buttons.back());
  return box;
}

// Any value that is not one of the four standard buttons counts as closing the box without a
// button.
MessageAnswer AnswerOf(const MessageBoxRequest& request, int pressed) {
  switch (pressed) {
    case QMessageBox::Ok: return MessageAnswer::Ok;
    case QMessageBox::Yes: return MessageAnswer::Yes;
    case QMessageBox::No: return MessageAnswer::No;
    case QMessageBox::Cancel: return MessageAnswer::Cancel;
    default: break;
  }
  // Closed without a button: the box's Escape answer.
  return EscapeAnswer(request.buttons);
}

// The help viewer's callback hands the keyboard back to the backend when help needs to return it.
QtServices::QtServices(QtBackend& backend)
    : backend_(backend), help_(std::make_unique<HelpViewer>([&backend] { backend.GiveKeyboardBack(); })), fileModels_(WatchFileModels()) {}

QtServices::~QtServices() {
  // Only an override that this object pushed is popped, so other override cursors on Qt's stack
  // are left alone.
  if (overrideCursor_) QApplication::restoreOverrideCursor();
}

std::string QtServices::ResourceDirectory() const {
  return resourceDirectory_.empty() ? QCoreApplication::applicationDirPath().toStdString() : resourceDirectory_;
}

QWidget* QtServices::OwnerWidget(NativeWindow owner) const {
  // A zero handle, or one the backend does not know, gives no owner.
  QWidget* widget = owner != 0 ? backend_.WidgetOf(owner) : nullptr;
  return widget != nullptr ? widget->window() : nullptr;
}

MessageAnswer QtServices::Show(const MessageBoxRequest& request) {
  auto box = BuildMessageBox(request, OwnerWidget(request.owner));
  const BoxScope scope(request.owner);
  bool sessionEnded = false;
  std::unique_ptr<TerminateSignal> sessionEnd;
  // When the session ends, the box is rejected and the answer becomes the Escape answer, whatever
  // was pressed.
  if (request.closedBySessionEnd) {
    sessionEnd = std::make_unique<TerminateSignal>([&] {
      sessionEnded = true;
      box->reject();
    });
  }
  const int pressed = RunModal([&] { return box->exec(); });
  // The signal handler is destroyed as soon as the box has returned, so it can no longer reject a
  // finished box.
  sessionEnd.reset();
  if (scope.OwnerGone() || sessionEnded) return EscapeAnswer(request.buttons);
  QAbstractButton* clicked = box->clickedButton();
  // The clicked button takes precedence over exec()'s return value. A box closed without a click
  // falls back to what exec() returned.
  return AnswerOf(request, clicked != nullptr ? box->standardButton(clicked) : pressed);
}

bool QtServices::Run(const FileDialogRequest& request, std::string& path) {
  // The dialog has no Qt parent; ShowOver only shows it over the owner's window.
  QFileDialog dialog(nullptr, QString::fromStdString(request.title));
  ShowOver(dialog, OwnerWidget(request.owner));
  const BoxScope scope(request.owner);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(request.fileMustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  // The overwrite confirmation is on exactly when the request asks for a prompt.
  dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.overwritePrompt);
  const QStringList filters = NameFilters(request.filter);
  if (!filters.isEmpty()) {
    dialog.setNameFilters(filters);
    // filterIndex is 1-based. With two filters, 2 selects index 1, while 0 or 3 falls back to the
    // first filter.
    const int index = request.filterIndex >= 1 && request.filterIndex <= filters.size() ? request.filterIndex - 1 : 0;
    dialog.selectNameFilter(filters[index]);
  }
  if (!request.defaultExtension.empty()) dialog.setDefaultSuffix(QString::fromStdString(request.defaultExtension));
  const QString proposed = QString::fromStdString(request.proposedName).trimmed();
  if (!proposed.isEmpty()) dialog.selectFile(proposed);
  if (RunModal([&] { return dialog.exec(); }) != QDialog::Accepted || scope.OwnerGone() ||
      dialog.selectedFiles().isEmpty()) {
    return false;
  }
  // Only the first selected file is returned; path is left unchanged on every false return.
  path = dialog.selectedFiles().first().toStdString();
  return true;
}

std::unique_ptr<PrintJob> QtServices::Begin(NativeWindow owner) {
  // The scope is taken before BeginPrint runs its dialog, so it can see the owner vanish during
  // the dialog.
  const BoxScope scope(owner);
  std::unique_ptr<PrintJob> job = BeginPrint(OwnerWidget(owner), printFile_);
  // A window gone while its dialog was open prints nothing.
  if (scope.OwnerGone()) return nullptr;
  return job;
}

bool QtServices::Show(NativeWindow owner, std::string_view file, int command, std::uint32_t context) {
  return help_->Show(OwnerWidget(owner), ResourceDirectory(), std::string(file), command, context);
}

void QtServices::PlaySync(std::string_view name) {
  std::string path(name);
  // A name that does not start with '/' is taken as relative to the resource directory, and so is
  // an empty one.
  if (path.empty() || path.front() != '/') path = ResourceDirectory() + "/" + path;
  // The sound plays while the console waits: read as a regular file alone and within a bound
  // far above a short chime's, and handed to the player whole, so that neither a FIFO nor a
  // huge file in its place holds the console. One that cannot be read beeps.
  constexpr std::size_t kSoundLimit = 1u << 20;
  std::string bytes;
  const QString player = QStandardPaths::findExecutable("aplay");
  if (!player.isEmpty() && rs::sys::read_bounded_file(path, kSoundLimit, bytes)) {
    QProcess play;
    // "-" makes aplay read the sound from its standard input, which is fed the whole file and then
    // closed. Any failure beeps instead: no player, an unreadable file, a failed start, or a
    // player that does not finish within waitForFinished's default wait or exits with a nonzero
    // code.
    play.start(player, {"-q", "-"});
    if (play.waitForStarted()) {
      play.write(bytes.data(), static_cast<qint64>(bytes.size()));
      play.closeWriteChannel();
      if (play.waitForFinished() && play.exitStatus() == QProcess::NormalExit && play.exitCode() == 0) return;
    }
  }
  QApplication::beep();
}

void QtServices::SetCursor(CursorShape shape) {
  // Qt stacks override cursors, so the earlier one is popped first to keep at most one pushed by
  // this object.
  if (overrideCursor_) {
    QApplication::restoreOverrideCursor();
    overrideCursor_ = false;
  }
  if (shape != CursorShape::Arrow && shape != CursorShape::None) {
    QApplication::setOverrideCursor(QCursor(QtCursor(shape)));
    overrideCursor_ = true;
  }
}

void QtServices::SetClassCursor(NativeWindow window, CursorShape shape) {
  QWidget* widget = backend_.WidgetOf(window);
  if (widget == nullptr) return;
  // None drops the widget's own cursor, so it shows its parent's again.
  if (shape == CursorShape::None) {
    widget->unsetCursor();
  } else {
    widget->setCursor(QtCursor(shape));
  }
}

void QtServices::Capture(NativeWindow window) {
  // Any earlier capture ends first, so only one widget holds the mouse.
  Release();
  // The client area takes the mouse, so that the positions of what it reports are in the
  // window's client coordinates.
  QtPeer* peer = QtPeer::Of(UI_WINDOW_OBJECT::FromHandle(window));
  QWidget* widget = peer != nullptr && peer->ClientArea() != nullptr ? peer->ClientArea() : backend_.WidgetOf(window);
  if (widget == nullptr || !widget->isVisible()) return;
  backend_.Input().Capture(widget);
}

void QtServices::Release() { backend_.Input().Capture(nullptr); }

NativeWindow QtServices::Captured() const {
  const QWidget* widget = backend_.Input().Captured();
  if (widget == nullptr) return 0;
  // The handle comes from the captured widget's "kitHandle" property; a widget without that
  // property gives 0.
  return widget->property("kitHandle").value<qulonglong>();
}

Point QtServices::CursorPosition() const {
  const QPoint at = QCursor::pos();
  return Point{at.x(), at.y()};
}

bool QtServices::LeftButtonDown() const { return (QGuiApplication::mouseButtons() & Qt::LeftButton) != 0; }

std::uint32_t QtServices::Track(NativeWindow owner, Point screen, const std::vector<PopupEntry>& entries) {
  QMenu menu;
  ShowOver(menu, OwnerWidget(owner));
  AddEntries(menu, entries);
  const BoxScope scope(owner);
  QAction* chosen = RunModal([&] { return menu.exec(QPoint(screen.x, screen.y)); });
  // An empty choice or a vanished owner gives 0, so 0 cannot double as a command.
  return chosen != nullptr && !scope.OwnerGone() ? chosen->data().toUInt() : 0;
}

std::string QtServices::GetString(std::string_view section, std::string_view key, std::string_view fallback) {
  const std::string path = profileFile_.empty() ? rs::sys::map_path("%SystemRoot%\\win.ini") : profileFile_;
  // Read as a regular file alone and within a bound far above a profile's few lines: a FIFO
  // or a huge file in its place must not hold the program. One that cannot be read is as none,
  // and its fault is kept for the program to say.
  constexpr std::size_t kProfileLimit = 1u << 20;
  std::string bytes;
  const bool read = rs::sys::read_bounded_file(path, kProfileLimit, bytes);
  const int error = read ? 0 : errno;
  // errno is read right after the failed read. A missing file (ENOENT) counts as no fault, while
  // any other error keeps the file's name after its last '/' together with the error.
  profileFault_ = error == 0 || error == ENOENT ? ProfileFault{} : ProfileFault{path.substr(path.find_last_of('/') + 1), error};
  if (read) {
    QString text = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QTextStream in(&text, QIODevice::ReadOnly);
    bool inSection = false;
    while (!in.atEnd()) {
      const QString line = in.readLine().trimmed();
      if (line.startsWith('[')) {
        // Each section header switches matching on or off, so a later header with the same name is
        // searched as well. Key lines before any header are ignored.
        inSection = line.mid(1, line.indexOf(']') - 1).compare(ToQString(section), Qt::CaseInsensitive) == 0;
      } else if (inSection && line.contains('=')) {
        const QString name = line.left(line.indexOf('=')).trimmed();
        // The first key that matches in a matching section wins, compared without case. Its value
        // is everything after the first '=', trimmed.
        if (name.compare(ToQString(key), Qt::CaseInsensitive) == 0) return line.mid(line.indexOf('=') + 1).trimmed().toStdString();
      }
    }
  }
  // When the profile does not give intl/sLanguage, LANG decides: "ja_JP.UTF-8" gives "jpn", and
  // any other value or no LANG at all gives "enu".
  if (QString(ToQString(section)).compare("intl", Qt::CaseInsensitive) == 0 &&
      QString(ToQString(key)).compare("sLanguage", Qt::CaseInsensitive) == 0) {
    const char* lang = std::getenv("LANG");
    return lang != nullptr && std::string_view(lang).substr(0, 2) == "ja" ? "jpn" : "enu";
  }
  return std::string(fallback);
}

const KitBitmap* QtServices::ProgramBitmap(std::string_view resource) {
  const std::string name(resource);
  // std::map keeps its elements in place, so pointers returned earlier stay valid when later
  // bitmaps are added. Failed loads are not cached and are tried again on every call.
  if (auto found = bitmaps_.find(name); found != bitmaps_.end()) return &found->second;
  // Read as a regular file alone and within a bound far above a picture's: a FIFO or a huge
  // file in its place must not hold the console. One that cannot be read is as none (the
  // caller's default picture).
  constexpr std::size_t kPictureLimit = 4u << 20;
  std::string bytes;
  if (!rs::sys::read_bounded_file(ResourceDirectory() + "/" + name + ".png", kPictureLimit, bytes)) return nullptr;
  QImage image = QImage::fromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size()), "PNG");
  if (image.isNull()) return nullptr;
  image = image.convertToFormat(QImage::Format_ARGB32);
  KitBitmap bitmap;
  bitmap.width = static_cast<std::uint16_t>(image.width());
  bitmap.height = static_cast<std::uint16_t>(image.height());
  for (int y = 0; y < image.height(); ++y) {
    // Pixels are stored row by row, one colour index per pixel, so pixel (x, y) is at y * width +
    // x.
    for (int x = 0; x < image.width(); ++x) bitmap.pixels.push_back(NearestColor(image.pixel(x, y)));
  }
  return &(bitmaps_[name] = std::move(bitmap));
}

}  // namespace kit::qt
