// One object as the screen file describes it: what the loader hands to an object table's
// create function, and what the packer writes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/kit/types.h"

namespace kit {

struct ObjectDefinition {
  std::uint32_t classId = 0;        // object-table id (ID_BUTTON, ID_WINDOW, ...)
  std::string name;                 // may be empty for unnamed objects
  std::string text;                 // label, caption, title, initial text
  Region region;                    // inside the parent's client area; windows: on the screen
  std::int32_t value = 0;           // the event code the object puts when chosen
  std::int32_t numberId = 0;
  std::uint32_t objectFlags = 0;    // WOF_*
  std::uint32_t advancedFlags = 0;  // WOAF_*
  std::uint32_t classFlags = 0;     // button, window, combo, scroll or string flags
  std::uint32_t status = 0;         // WOS_* at start
  std::int32_t maxLength = 0;       // strings: maximum length, 0 = unlimited
  std::int32_t helpContext = 0;
  std::string bitmap;               // a bitmap of the file's bitmap directory
  std::string userFunction;         // bound by name through the program's user table
  std::vector<ObjectDefinition> children;

  bool operator==(const ObjectDefinition&) const = default;
};

}  // namespace kit
