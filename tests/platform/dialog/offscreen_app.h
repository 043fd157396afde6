#pragma once
// One QApplication for a GUI test process, on Qt's offscreen platform unless another is asked
// for; and a helper that acts on a modal dialog once it is shown.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTimer>
#include <cstdlib>
#include <functional>

namespace testing_gui {

inline QApplication*& AppPointer() {
    static QApplication* app = nullptr;
    return app;
}

// The application goes before the process's static objects do, which Qt needs.
struct AppEnvironment : ::testing::Environment {
    void TearDown() override {
        delete AppPointer();
        AppPointer() = nullptr;
    }
};
inline const bool app_environment_registered =
    (::testing::AddGlobalTestEnvironment(new AppEnvironment), true);

inline QApplication& App() {
    if (!AppPointer()) {
        if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "gui-test";
        static char* argv[] = {name, nullptr};
        AppPointer() = new QApplication(argc, argv);
    }
    return *AppPointer();
}

// The first visible top-level dialog that is not a message box, or none.
inline QDialog* ShownDialog() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* d = qobject_cast<QDialog*>(w);
        if (d && d->isVisible() && !qobject_cast<QMessageBox*>(w)) return d;
    }
    return nullptr;
}

// Runs `act` on the dialog as soon as one is shown (from inside its modal loop).
inline void WhenDialogShown(std::function<void(QDialog*)> act) {
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (QDialog* d = ShownDialog()) {
            timer->stop();
            timer->deleteLater();
            act(d);
        }
    });
    timer->start();
}

}  // namespace testing_gui
