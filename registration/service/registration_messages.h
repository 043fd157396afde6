#pragma once
// The message file of roll_keep and roll_call: each of their three event ids stands for the
// registration alert message.

namespace registration {

// Adds those messages to the program's message table; call before the first event.
void add_registration_messages();

}  // namespace registration
