/*
 * Installs an application-wide event filter that hands file dialogs and file-name completers an
 * icon provider judging entries only by being a root, a folder or a file. A dialog gets the
 * provider directly; a line edit gets it on its completer's QFileSystemModel. The watcher owns its
 * one provider, which every dialog and model it touched points to.
 */
#include "platform/kit/qt/qt_file_icons.h"

#include <QApplication>
#include <QCompleter>
#include <QEvent>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLineEdit>

namespace kit::qt {

namespace {

// Icons and type names from the entry's kind (drive, folder, file) and its name.
class KindOnlyIconProvider : public QFileIconProvider {
 public:
  using QFileIconProvider::icon;
  QIcon icon(const QFileInfo& info) const override {
    if (info.isRoot()) return icon(Drive);
    return icon(info.isDir() ? Folder : File);
  }
  QString type(const QFileInfo& info) const override {
    if (info.isRoot()) return QApplication::translate("QAbstractFileIconProvider", "Drive");
    if (info.isDir()) return QApplication::translate("QAbstractFileIconProvider", "Folder");
    // Type names come from the suffix alone: "notes.txt" gives "txt File" and a name without a
    // suffix gives "File". The QAbstractFileIconProvider context lets Qt's own translations of
    // these words apply.
    const QString suffix = info.suffix();
    return suffix.isEmpty() ? QApplication::translate("QAbstractFileIconProvider", "File")
                            : suffix + ' ' + QApplication::translate("QAbstractFileIconProvider", "File");
  }
};

class FileModelWatcher : public QObject {
 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Acts only at Polish, which a widget receives before it is first shown. Every event is
    // answered false so it still reaches its target.
    if (event->type() != QEvent::Polish) return false;
    if (auto* dialog = qobject_cast<QFileDialog*>(watched)) {
      // The check keeps a dialog that is polished again from being given the provider again.
      if (dialog->iconProvider() != &provider_) dialog->setIconProvider(&provider_);
    } else if (auto* edit = qobject_cast<QLineEdit*>(watched); edit != nullptr && edit->completer() != nullptr) {
      auto* model = qobject_cast<QFileSystemModel*>(edit->completer()->model());
      if (model != nullptr && model->iconProvider() != &provider_) model->setIconProvider(&provider_);
    }
    return false;
  }

 private:
  KindOnlyIconProvider provider_;
};

}  // namespace

std::unique_ptr<QObject> WatchFileModels() {
  auto watcher = std::make_unique<FileModelWatcher>();
  // Without an application object nothing is installed, and the returned watcher does nothing.
  if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(watcher.get());
  return watcher;
}

}  // namespace kit::qt
