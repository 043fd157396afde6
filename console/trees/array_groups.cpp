/*
 * Builds the groups the logical view shows. BuildArrayGroups clears the table, then puts together
 * the logical drives whose spans lie on the same set of arrays (found by LdArraySet) and adds a
 * one-array group for each array no drive uses. AttachGroupSpares then hangs each dedicated spare
 * on its array's one-array group, and SortArrayGroups orders the table. Because the build clears
 * the table, it must run before the other two. ArrayGroupLabel turns a group's arrays into text.
 */
#include "console/trees/array_groups.h"

#include <algorithm>
#include <cstring>

namespace {

// The limit on groups made for logical drives follows the adapter's logical-drive limit.
int GroupLimit() { return max_logical_drives(); }

bool SetHolds(const ArraySet& set, std::int32_t array) {
  return std::find(set.array, set.array + set.count, array) != set.array + set.count;
}

bool GroupListsArray(const ArrayGroupTable& groups, std::int32_t array) {
  for (int g = 0; g < groups.group_count; ++g) {
    const ArrayGroup& group = groups.group[g];
    if (std::find(group.array, group.array + group.array_count, array) != group.array + group.array_count) return true;
  }
  return false;
}

ArrayGroup& NewGroup(ArrayGroupTable& groups) {
  // Takes the next slot and raises the count. It does no bounds check of its own: each caller
  // checks the count first.
  ArrayGroup& group = groups.group[groups.group_count++];
  std::memset(&group, 0, sizeof group);
  // Zeroed, so the lists and counts start empty and the unused list entries read 0; spare -1 means
  // none.
  group.spare = -1;
  return group;
}

}  // namespace

ArraySet LdArraySet(const ConfigImage& image, const ArrayTable& table, int n) {
  ArraySet set;
  std::memset(&set, 0, sizeof set);
  set.spare = -1;
  const LdRecord& ld = image.ld[n];
  // table.count is capped at MAX_ARRAYS so the scan stays inside table.array.
  const int arrays = static_cast<int>(std::min<std::uint32_t>(table.count, MAX_ARRAYS));
  for (int k = 0; k < ld.span_count() && k < MAX_SPANS; ++k) {
    // A span is matched through arm 0's drive. An array matches when its first channel and target
    // are that drive's; for example, a drive on channel 1, target 3 matches the first array with
    // channel[0] 1 and target[0] 3.
    const std::uint8_t drive = ld.arm[0].drive[k];
    for (int a = 0; a < arrays; ++a) {
      const ArrayRecord& array = table.array[a];
      if (array.drive_count == 0 || static_cast<int>(array.channel[0]) != drive_channel(drive) ||
          static_cast<int>(array.target[0]) != drive_target(drive)) {
        continue;
      }
      // Spans on the same array add it once, and the break keeps only the first array that
      // matches.
      if (!SetHolds(set, a)) set.array[set.count++] = a;
      break;
    }
  }
  // Sorted, so two logical drives on the same arrays yield the same ascending list.
  std::sort(set.array, set.array + set.count);
  return set;
}

void BuildArrayGroups(const ConfigImage& image, const ArrayTable& table, ArrayGroupTable& groups) {
  std::memset(&groups, 0, sizeof groups);
  for (int i = 0; i < image.ld_count && i < MAX_LOGICAL_DRIVES; ++i) {
    const ArraySet set = LdArraySet(image, table, i);
    ArrayGroup* joined = nullptr;
    for (int g = 0; g < groups.group_count && joined == nullptr; ++g) {
      ArrayGroup& group = groups.group[g];
      // An equal count, with every array of the group also in the set, means the same set, since a
      // set holds no duplicates.
      if (group.array_count != set.count) continue;
      if (std::all_of(group.array, group.array + group.array_count, [&](std::int32_t a) { return SetHolds(set, a); })) {
        joined = &group;
      }
    }
    if (joined == nullptr) {
      // A drive that needs a new group past the limit goes into no group; one that matches an
      // existing group still joins it.
      if (groups.group_count >= GroupLimit()) continue;
      joined = &NewGroup(groups);
      joined->array_count = set.count;
      std::copy(set.array, set.array + set.count, joined->array);
    }
    joined->ld[joined->ld_count++] = i;
  }
  const int arrays = static_cast<int>(std::min<std::uint32_t>(table.count, MAX_ARRAYS));
  // Unused arrays fill the slots up to MAX_ARRAY_GROUPS, not up to GroupLimit.
  for (int a = 0; a < arrays && groups.group_count < MAX_ARRAY_GROUPS; ++a) {
    if (GroupListsArray(groups, a)) continue;
    ArrayGroup& group = NewGroup(groups);
    group.array_count = 1;
    group.array[0] = a;
  }
}

void AttachGroupSpares(const HotSpareMap& map, ArrayGroupTable& groups) {
  // The map is indexed by array number: position i holds the dedicated spare of array i.
  const int positions = std::min(GroupLimit(), MAX_ARRAYS);
  for (int i = 0; i < positions; ++i) {
    if (map.channel[i] == NO_SPARE) continue;
    // For example, channel 2, target 5 gives 2 * TARGETS_PER_CHANNEL + 5.
    const std::int32_t spare = map.channel[i] * TARGETS_PER_CHANNEL + map.target[i];
    ArrayGroup* owner = nullptr;
    for (int g = 0; g < groups.group_count && owner == nullptr; ++g) {
      // Only a group of exactly array i takes the spare. If array i is only in a multi-array
      // group, a new one-array group is made for it.
      if (groups.group[g].array_count == 1 && groups.group[g].array[0] == i) owner = &groups.group[g];
    }
    if (owner == nullptr) {
      if (groups.group_count >= MAX_ARRAY_GROUPS) continue;
      owner = &NewGroup(groups);
      owner->array_count = 1;
      owner->array[0] = i;
    }
    owner->spare = spare;
  }
}

void SortArrayGroups(ArrayGroupTable& groups) {
  const int compared = std::min(GroupLimit(), MAX_ARRAYS);
  std::stable_sort(groups.group, groups.group + groups.group_count, [compared](const ArrayGroup& a, const ArrayGroup& b) {
    // Compares the first `compared` entries of each list, including the zeros past array_count, so
    // {0} (0, 0, ...) sorts before {0, 1}. The sort is stable, so equal lists keep their build
    // order.
    return std::lexicographical_compare(a.array, a.array + compared, b.array, b.array + compared);
  });
}

std::string ArrayGroupLabel(const ArrayGroup& group) {
  std::string label;
  for (int i = 0; i < group.array_count;) {
    int end = i;
    while (end + 1 < group.array_count && group.array[end + 1] == group.array[end] + 1) ++end;
    if (!label.empty()) label += ", ";
    label += std::to_string(group.array[i]);
    if (end > i) {
      label += '-';
      label += std::to_string(group.array[end]);
    }
    i = end + 1;
  }
  return label.substr(0, 39);
}
