/*
 * Describes every opcode the layer knows in one constant table and answers the layer's questions
 * about it. Each answer starts with a linear search on the opcode's low byte. The questions are
 * whether the opcode is known, its data direction, its data length, whether its buffer needs the
 * pass-through area, and whether it changes the adapter. Direction and length can be overridden
 * for single sub-opcodes through short lists ended by -1. The length of a BY_ADAPTER row depends
 * on the adapter instead. The changes flag can be inverted for up to two sub-opcodes. Unknown
 * opcodes show a box from DirectionForCmd and DataLen and answer 0 from every function.
 */
#include "console/access/ntrc/opcode_table.h"

#include <array>
#include <cstdio>

#include "console/access/ntrc/adapter_table.h"
#include "console/access/ntrc/notifier.h"

namespace {

// Rows whose buffer carries the pass-through block in front of the data; NeedsPassThruArea answers
// this bit.
constexpr std::uint8_t AREA = 1;        // NeedsPassThruArea
// For these rows DataLen reads its x as an adapter number and picks len_8ld for an 8-LD adapter,
// len otherwise. The length-by-sub list is not consulted.
constexpr std::uint8_t BY_ADAPTER = 4;  // length by the firmware class of the adapter in x
// Read by ChangesAdapter; run_call then requires the full-access check.
constexpr std::uint8_t CHANGES = 8;     // changes the adapter (for sub-opcodes not in `flip`)

// One override: a sub-opcode and the direction or length that replaces the row's default for it.
struct SubValue {
  // With -1 as the default, every unfilled slot also ends its list, so {} in the table is an empty
  // list.
  std::int32_t sub = -1;  // -1 ends a list
  std::uint16_t value = 0;
};

struct OpcodeRow {
  std::uint8_t opcode;
  std::uint8_t flags;
  // Direction bits as DirectionForCmd returns them; run_call tests them against DIR_DATA_IN and
  // DIR_DATA_OUT.
  std::uint8_t dir;
  // Direction overrides; the first entry that matches the sub-opcode wins.
  std::array<SubValue, 2> dir_by_sub;
  std::uint16_t len;      // 40-LD length for BY_ADAPTER rows
  std::uint16_t len_8ld;  // BY_ADAPTER rows only
  // Length overrides, looked up with DataLen's x as the sub-opcode. A sub-opcode that is not
  // listed falls back to len.
  std::array<SubValue, 10> len_by_sub;
  // -1 marks an empty slot. A listed sub-opcode inverts the CHANGES bit of the row for that
  // sub-opcode alone.
  std::array<std::int32_t, 2> changes_flipped;  // sub-opcodes whose Changes is the opposite
};

// Short name for -1, which keeps the empty flip slots of the table aligned.
constexpr std::int32_t N = -1;

// clang-format off
constexpr OpcodeRow kTable[] = {
  // op    flags              dir  dir by sub            len    8-LD  length by sub                                              changes flipped
  {0x04, 0,                 1, {},                    168,   0,    {},                                                          {N, N}},
  {0x05, 0,                 1, {},                    152,   0,    {},                                                          {N, N}},
  {0x06, CHANGES,           0, {},                    0,     0,    {},                                                          {N, N}},
  {0x07, 0,                 1, {},                    1436,  0,    {},                                                          {N, N}},
  {0x08, CHANGES,           0, {},                    0,     0,    {},                                                          {N, N}},
  {0x09, CHANGES,           0, {},                    0,     0,    {},                                                          {N, N}},
  {0x0A, CHANGES,           0, {},                    0,     0,    {},                                                          {N, N}},
  {0x0B, CHANGES,           0, {},                    0,     0,    {},                                                          {N, N}},
  {0x0C, 0,                 1, {},                    1024,  0,    {},                                                          {N, N}},
  {0x18, 0,                 1, {},                    4,     0,    {},                                                          {N, N}},
  {0x19, 0,                 1, {},                    4,     0,    {},                                                          {N, N}},
  {0x1B, 0,                 1, {},                    4,     0,    {},                                                          {N, N}},
  {0x20, CHANGES,           2, {},                    1436,  0,    {},                                                          {N, N}},
  {0x23, 0,                 1, {},                    1,     0,    {},                                                          {N, N}},
  {0x24, CHANGES,           2, {},                    1,     0,    {},                                                          {N, N}},
  {0x26, CHANGES,           0, {},                    4,     0,    {},                                                          {N, N}},
  {0x28, CHANGES,           0, {},                    0,     0,    {},                                                          {N, N}},
  {0x29, CHANGES,           0, {},                    0,     0,    {},                                                          {N, N}},
  {0x2B, CHANGES,           0, {},                    0,     0,    {},                                                          {N, N}},
  {0x31, CHANGES,           3, {},                    1,     0,    {},                                                          {N, N}},
  {0x32, 0,                 1, {},                    2,     0,    {},                                                          {N, N}},
  {0x33, CHANGES,           2, {},                    2,     0,    {},                                                          {N, N}},
  {0x37, CHANGES,           3, {},                    8,     0,    {},                                                          {N, N}},
  {0x40, CHANGES,           2, {{{0, 1}}},            16,    0,    {},                                                          {0, N}},
  {0x51, CHANGES,           3, {},                    1,     0,    {},                                                          {N, N}},
  {0x53, 0,                 1, {},                    81,    0,    {},                                                          {N, N}},
  {0x55, 0,                 3, {},                    1,     0,    {},                                                          {N, N}},
  {0x56, BY_ADAPTER,        3, {},                    8,     1,    {},                                                          {2, N}},
  {0x60, BY_ADAPTER|CHANGES,3, {},                    40,    16,   {},                                                          {N, N}},
  {0x61, 0,                 1, {},                    1,     0,    {},                                                          {N, N}},
  {0x64, 0,                 3, {},                    4,     0,    {},                                                          {N, N}},
  {0x67, 0,                 1, {},                    2204,  0,    {},                                                          {N, N}},
  {0x68, CHANGES,           2, {},                    2204,  0,    {},                                                          {N, N}},
  {0x6A, CHANGES,           0, {},                    0,     0,    {},                                                          {N, N}},
  {0x71, 0,                 1, {},                    8,     0,    {},                                                          {N, N}},
  {0x72, CHANGES,           2, {},                    8,     0,    {},                                                          {N, N}},
  {0x73, CHANGES,           0, {},                    0,     0,    {},                                                          {N, N}},
  {0x74, CHANGES,           0, {},                    0,     0,    {},                                                          {N, N}},
  {0x75, CHANGES,           0, {},                    0,     0,    {},                                                          {N, N}},
  {0x76, CHANGES,           0, {},                    0,     0,    {},                                                          {N, N}},
  {0x77, 0,                 1, {},                    2,     0,    {},                                                          {N, N}},
  {0x7D, 0,                 1, {},                    1,     0,    {},                                                          {N, N}},
  {0x97, 0,                 1, {{{17, 2}}},           1,     0,    {},                                                          {17, N}},
  {0xA1, 0,                 1, {{{13, 2}}},           1,     0,    {{{2, 40}, {3, 41}, {4, 25412}, {13, 25412}, {14, 1024},
                                                                     {15, 1024}, {19, 5}, {28, 4}, {42, 4}, {38, 16}}},       {13, N}},
  {0xA4, 0,                 1, {},                    1,     0,    {{{2, 40}, {3, 41}, {15, 32}, {19, 5}, {28, 4}, {42, 4},
                                                                     {38, 16}}},                                              {N, N}},
  {0xA9, CHANGES,           2, {{{0, 1}}},            1,     0,    {},                                                          {0, N}},
  {0xB1, CHANGES,           2, {{{0, 1}}},            8,     0,    {},                                                          {0, N}},
  {0xB2, 0,                 1, {},                    201,   0,    {},                                                          {N, N}},
  {0xC0, 0,                 1, {},                    1,     0,    {},                                                          {N, N}},
  {0xC3, 0,                 1, {},                    960,   0,    {},                                                          {N, N}},
  {0xC4, AREA,              1, {},                    38,    0,    {},                                                          {N, N}},
  {0xC5, AREA,              1, {},                    8,     0,    {},                                                          {N, N}},
  {0xC6, AREA|CHANGES,       0, {},                   0,     0,    {},                                                          {N, N}},
  {0xC7, CHANGES,           0, {},                    4,     0,    {},                                                          {N, N}},
  {0xC8, AREA|CHANGES,       0, {},                   4096,  0,    {},                                                          {N, N}},
  {0xC9, 0,                 1, {},                    1,     0,    {},                                                          {N, N}},
  {0xCA, CHANGES,           0, {},                    0,     0,    {},                                                          {N, N}},
  {0xCB, AREA|CHANGES,       0, {},                   0,     0,    {},                                                          {N, N}},
  {0xCC, AREA|CHANGES,       0, {},                   0,     0,    {},                                                          {N, N}},
  {0xCD, AREA|CHANGES,       0, {},                   0,     0,    {},                                                          {N, N}},
  {0xCE, 0,                 1, {},                    512,   0,    {},                                                          {N, N}},
  {0xCF, AREA,              1, {},                    255,   0,    {},                                                          {N, N}},
  {0xD1, 0,                 2, {},                    128,   0,    {},                                                          {N, N}},
  {0xD2, 0,                 0, {{{1, 1}}},            0,     0,    {{{1, 4}}},                                                  {N, N}},
  {0xD3, 0,                 0, {},                    0,     0,    {},                                                          {N, N}},
  {0xD4, 0,                 0, {},                    0,     0,    {},                                                          {N, N}},
  {0xD5, AREA|CHANGES,      0, {},                    16,    0,    {},                                                          {N, N}},
  {0xD6, AREA|CHANGES,      0, {},                    16,    0,    {},                                                          {N, N}},
  {0xD7, AREA|CHANGES,      1, {},                    4,     0,    {},                                                          {N, N}},
  {0xD8, AREA,              1, {},                    284,   0,    {},                                                          {N, N}},
  {0xD9, AREA,              1, {},                    1024,  0,    {},                                                          {N, N}},
  {0xDA, AREA,              1, {},                    1024,  0,    {},                                                          {N, N}},
  {0xDB, 0,                 1, {},                    1436,  0,    {},                                                          {N, N}},
  {0xDC, CHANGES,           2, {},                    1436,  0,    {},                                                          {N, N}},
  {0xDD, 0,                 1, {},                    12,    0,    {},                                                          {N, N}},
  {0xDE, 0,                 1, {},                    4,     0,    {},                                                          {N, N}},
  {0xDF, AREA|BY_ADAPTER,   1, {},                    23360, 1600, {},                                                          {N, N}},
  {0xE0, AREA|CHANGES,      0, {},                    100,   0,    {},                                                          {N, N}},
  {0xE1, CHANGES,           0, {},                    4,     0,    {},                                                          {N, N}},
  {0xE2, 0,                 1, {},                    2204,  0,    {},                                                          {N, N}},
  {0xE3, CHANGES,           2, {},                    2204,  0,    {},                                                          {N, N}},
  {0xE4, 0,                 0, {},                    0,     0,    {},                                                          {N, N}},
  {0xE5, AREA,              2, {{{1, 1}, {3, 1}}},    100,   0,    {{{1, 512}, {2, 512}, {3, 0}}},                              {2, 3}},
};
// clang-format on

const OpcodeRow* find_row(std::uint32_t opcode) {
  // Only the low byte counts, so 0x1A1 finds the 0xA1 row.
  const std::uint8_t op = static_cast<std::uint8_t>(opcode);
  // Linear search: the first row with that byte wins. With fewer than a hundred rows the cost
  // stays small for each call.
  for (const auto& row : kTable) {
    if (row.opcode == op) return &row;
  }
  // No row: the opcode is unknown to the layer.
  return nullptr;
}

template <std::size_t K>
const SubValue* find_sub(const std::array<SubValue, K>& list, std::int32_t sub) {
  for (const auto& entry : list) {
    if (entry.sub == -1) break;
    if (entry.sub == sub) return &entry;
  }
  return nullptr;
}

void unknown_opcode_box(const char* function, std::uint32_t opcode) {
  // snprintf cuts a longer caption to 63 characters and always ends it with a terminator.
  char caption[64];
  std::snprintf(caption, sizeof(caption), "%s: Unknown TarvRCall(0x%x)", function,
                static_cast<unsigned>(opcode & 0xFF));
  show_layer_box(caption);
}

}  // namespace

// Known means listed in the table; sub-opcodes are not checked here.
int IsValidCmd(std::uint32_t opcode) { return find_row(opcode) != nullptr ? 1 : 0; }

// Example: opcode 0x40 with sub-opcode 0 gives 1 from its list, and any other sub-opcode gives the
// row's 2. Opcode 0xE5 gives 1 for subs 1 and 3, and 2 otherwise.
int DirectionForCmd(std::uint32_t opcode, std::int32_t sub_opcode) {
  const OpcodeRow* row = find_row(opcode);
  if (row == nullptr) {
    // An unknown opcode shows a box and then answers direction 0, which has no data bit set.
    unknown_opcode_box("DirectionForCmd", opcode);
    return 0;
  }
  const SubValue* e = find_sub(row->dir_by_sub, sub_opcode);
  return e != nullptr ? e->value : row->dir;
}

// Example: 0xA1 with x = 14 gives 1024 from its list, and with x = 99 gives the row's 1. 0xE5
// gives 0 for x = 3, 512 for x = 1 or 2, and 100 otherwise.
std::uint32_t DataLen(std::uint32_t opcode, std::int32_t x) {
  const OpcodeRow* row = find_row(opcode);
  if (row == nullptr) {
    unknown_opcode_box("DataLen", opcode);
    // An unknown opcode answers length 0 after its box.
    return 0;
  }
  // Example: 0xDF gives 1600 for an 8-LD adapter and 23360 otherwise, and 0x56 gives 1 or 8. A
  // BY_ADAPTER row never consults its length-by-sub list.
  if (row->flags & BY_ADAPTER) return AdapterIs8Ld(x) ? row->len_8ld : row->len;
  const SubValue* e = find_sub(row->len_by_sub, x);
  return e != nullptr ? e->value : row->len;
}

// Unlike direction and length, an unknown opcode shows no box here and needs no area.
int NeedsPassThruArea(std::uint32_t opcode) {
  const OpcodeRow* row = find_row(opcode);
  return row != nullptr && (row->flags & AREA) ? 1 : 0;
}

// Example: 0x40 is marked CHANGES, but sub-opcode 0 flips it to 0. Unmarked 0x97 becomes 1 for sub
// 17. Unmarked 0xE5 becomes 1 for subs 2 and 3 and stays 0 otherwise.
int ChangesAdapter(std::uint32_t opcode, std::int32_t sub_opcode) {
  const OpcodeRow* row = find_row(opcode);
  // An unknown opcode counts as not changing and shows no box. run_call tests IsValidCmd first, so
  // from there this path is not reached.
  if (row == nullptr) return 0;
  bool changes = (row->flags & CHANGES) != 0;
  // Both slots are tested in turn, so a sub-opcode listed in both would flip twice and cancel.
  // Because of the != -1 test, a sub-opcode of -1 never flips.
  for (std::int32_t sub : row->changes_flipped) {
    if (sub != -1 && sub == sub_opcode) changes = !changes;
  }
  return changes ? 1 : 0;
}
