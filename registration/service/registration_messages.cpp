/*
 * Registers one message table that maps each of the three registration event ids (error, warning
 * and information) to the same alert message text.
 */
#include "registration/service/registration_messages.h"

#include "platform/system/message_table.h"
#include "registration/core/registration_events.h"

namespace registration {

void add_registration_messages() {
  static const rs::sys::MessageEntry messages[] = {
      {kEventError, kRegistrationAlertMessage},
      {kEventWarning, kRegistrationAlertMessage},
      {kEventInformation, kRegistrationAlertMessage}};
  rs::sys::add_message_table(messages);
}

}  // namespace registration
