// The two tables a program hands the screen-file loader: the object table (class factories by
// object id) and the user table (callbacks by name). Both end with a row whose first word is
// TABLE_END.
#pragma once

#include <cstdint>
#include <string_view>

namespace kit {

class UI_WINDOW_OBJECT;
struct KitEvent;
struct ObjectDefinition;

inline constexpr std::uint32_t TABLE_END = 0xFFFFFFFF;

// Called with (object, event, code); answers the code it was given. Code L_SELECT means the
// object was selected, pressed or scrolled.
using UserFunction = int (*)(UI_WINDOW_OBJECT* object, KitEvent& event, int code);

// Builds one object of a class from its definition (children are added by the loader).
using CreateFunction = UI_WINDOW_OBJECT* (*)(const ObjectDefinition& definition);

struct ObjectTableRow {
  std::uint32_t id;
  CreateFunction create;
  const char* className;
  std::uint32_t reserved;
};

struct UserTableRow {
  std::uint32_t reserved;
  UserFunction function;
  const char* name;
  std::uint32_t reserved2;
};

// The kit's own 20-row table of the screen-file classes, in the order programs list them.
const ObjectTableRow* StandardObjectTable();

// Lookups; null when the table (or the row) is missing.
CreateFunction FindCreateFunction(const ObjectTableRow* table, std::uint32_t id);
UserFunction FindUserFunction(const UserTableRow* table, std::string_view name);

}  // namespace kit
