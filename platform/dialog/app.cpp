/*
 * Keeps the first constructed App as the program's current one until it is destroyed, and runs it:
 * the GUI application is made only when none exists, through the display start helper, and a
 * failed start ends the program with 1.
 */
#include "platform/dialog/app.h"

#include <QApplication>
#include <memory>

#include "platform/system/display_start.h"

namespace dlgfw {
namespace {
App* current_app = nullptr;
}  // namespace

App::App(std::string name) : name_(std::move(name)) {
    if (!current_app) current_app = this;
}

App::~App() {
    if (current_app == this) current_app = nullptr;
}

App* App::Current() { return current_app; }

int App::Run(int argc, char** argv) {
    std::unique_ptr<QApplication> own;
    if (!QApplication::instance() &&
        !rs::sys::start_on_display(argc, argv, name_, WithoutDisplay(), 1,
                                   [&] { own = std::make_unique<QApplication>(argc, argv); })) {
        return 1;
    }
    QApplication::setApplicationName(QString::fromStdString(name_));
    // An InitInstance that answers false ends with 0 without running the message loop.
    if (!InitInstance()) return 0;
    return QApplication::exec();
}

bool App::OnCommand(int id) {
    if (id != ID_HELP) return false;
    OnHelp();
    return true;
}

QIcon App::LoadIcon(int id) const {
    auto it = icons_.find(id);
    return it == icons_.end() ? QIcon() : it->second;
}

}  // namespace dlgfw
