// A GUI program's start on its display, in one place for the programs on either toolkit layer
// (the kit's Qt backend and the dialog framework).
#pragma once

#include <functional>
#include <string>

namespace rs::sys {

// Checks for a display as check_display does and, when there is one, runs `connect`, which
// builds the toolkit's application object. Without a display the program says on standard
// error "<program>: <display_problem>" (with "; <note>" when a note is given) and false is
// answered: the caller ends with `code`. The toolkit aborts the program when the display went
// away between the check and its own connection (or closes it at once): then the program says
// the same line alone and ends with `code` at once. The toolkit's other messages meanwhile are said once it has
// connected.
bool start_on_display(int argc, char** argv, const std::string& program, const std::string& note, int code,
                      const std::function<void()>& connect);

}  // namespace rs::sys
