// A kit object's definition built in code, as the screen file would describe it: what the
// tests hand to the objects' constructors.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/kit/object_definition.h"

inline kit::ObjectDefinition KitDefinition(std::string_view text, const kit::Region& region = {},
                                           std::uint32_t classFlags = 0, std::int32_t value = 0,
                                           std::uint32_t objectFlags = 0) {
  kit::ObjectDefinition definition;
  definition.text = std::string(text);
  definition.region = region;
  definition.classFlags = classFlags;
  definition.value = value;
  definition.objectFlags = objectFlags;
  return definition;
}
