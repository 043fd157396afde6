#include "platform/dialog/app.h"

#include <QApplication>
#include <iostream>
#include <memory>

#include "platform/system/display.h"

namespace dlgfw {
namespace {
App* current_app = nullptr;
}

App::App(std::string name) : name_(std::move(name)) {
    if (!current_app) current_app = this;
}

App::~App() {
    if (current_app == this) current_app = nullptr;
}

App* App::Current() { return current_app; }

int App::Run(int argc, char** argv) {
    std::unique_ptr<QApplication> own;
    if (!QApplication::instance()) {
        if (const rs::sys::DisplayCheck display = rs::sys::check_display(argc, argv);
            display.state != rs::sys::DisplayState::usable) {
            std::cerr << name_ << ": " << rs::sys::display_problem(display);
            if (const std::string note = WithoutDisplay(); !note.empty()) std::cerr << "; " << note;
            std::cerr << "\n";
            return 1;
        }
        own = std::make_unique<QApplication>(argc, argv);
    }
    QApplication::setApplicationName(QString::fromStdString(name_));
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
