// How the logical view of the configuration tree groups the arrays: every logical drive joins
// the group of the arrays its spans lie on, arrays that no logical drive uses form groups of
// their own, and a dedicated hot spare goes with the one-array group of its array.
#pragma once

#include <cstdint>
#include <string>

#include "console/config/config_model.h"

inline constexpr int MAX_ARRAY_GROUPS = 100;

struct ArrayGroup {
  std::int32_t array_count;
  std::int32_t spare;  // channel x 16 + target, -1 none
  std::int32_t array[MAX_ARRAYS];  // ascending
  std::int32_t ld_count;
  std::int32_t ld[MAX_LOGICAL_DRIVES];
};
static_assert(sizeof(ArrayGroup) == 332);

struct ArrayGroupTable {
  std::int32_t group_count;
  ArrayGroup group[MAX_ARRAY_GROUPS];
};
static_assert(sizeof(ArrayGroupTable) == 33204);

// The arrays of one logical drive: the first 168 bytes of a group.
struct ArraySet {
  std::int32_t count;
  std::int32_t spare;
  std::int32_t array[MAX_ARRAYS];
};
static_assert(sizeof(ArraySet) == 168);

// The arrays of logical drive n: for each span, the first array whose first drive is the
// span's first drive; ascending.
ArraySet LdArraySet(const ConfigImage& image, const ArrayTable& table, int n);
// The groups of the logical drives and of the arrays no logical drive uses. Past the adapter's
// logical-drive limit (40, or 8 on the older firmware) a logical drive with a new set of
// arrays gets no group.
void BuildArrayGroups(const ConfigImage& image, const ArrayTable& table, ArrayGroupTable& groups);
// Gives each dedicated spare of the map to the one-array group of its array, or to a new one.
void AttachGroupSpares(const HotSpareMap& map, ArrayGroupTable& groups);
// Orders the groups by their array lists.
void SortArrayGroups(ArrayGroupTable& groups);
// "0-2, 4": the group's arrays as runs of consecutive numbers (at most 39 characters).
std::string ArrayGroupLabel(const ArrayGroup& group);
