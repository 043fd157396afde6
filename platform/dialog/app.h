#pragma once
// The application object: one per program. Run() starts the GUI, calls InitInstance and ends the
// program when InitInstance answers false (a dialog program needs no message loop of its own).

#include <QIcon>
#include <map>
#include <string>

#include "platform/dialog/string_table.h"

namespace dlgfw {

// Command of the framework's help entry.
constexpr int ID_HELP = 57669;

class App {
public:
    explicit App(std::string name);
    virtual ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // The program's application object, or none.
    static App* Current();

    // Creates the GUI application unless one exists, calls InitInstance and, when it answers
    // true, runs the message loop. Answers the process exit code: 1 without a display, said on
    // standard error with WithoutDisplay().
    int Run(int argc, char** argv);

    virtual bool InitInstance() = 0;
    // Answers a command routed to the application; ID_HELP goes to OnHelp.
    virtual bool OnCommand(int id);
    // The application has no help file unless a program says otherwise.
    virtual void OnHelp() {}
    // What a user without a display can do instead, for the line that says there is none.
    virtual std::string WithoutDisplay() const { return {}; }

    // Kept callable for programs written for the original framework; they change nothing here:
    // every control already has the three-dimensional look, and no recent-file list is kept.
    void Enable3dControls() {}
    void LoadStdProfileSettings(unsigned /*recent_files*/) {}

    const std::string& Name() const { return name_; }
    StringTable& Strings() { return strings_; }
    const StringTable& Strings() const { return strings_; }
    void SetIcon(int id, const QIcon& icon) { icons_[id] = icon; }
    QIcon LoadIcon(int id) const;

private:
    std::string name_;
    StringTable strings_;
    std::map<int, QIcon> icons_;
};

}  // namespace dlgfw
