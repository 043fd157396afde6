// Small conversions of the console's windows.
#pragma once

#include <cstdint>
#include <string>

#include "platform/kit/services.h"

class AdapterModel;

// The logical drive of a logical-drive icon value: 199 gives 0, values up to 200 stay, 201 to
// 216 give 1 to 16, values above 216 give the value minus 220 (237 .. 260 give 17 .. 40).
int ld_number_of_icon(int value);

// Replaces every "xxxx" of the text by four blanks.
void blank_placeholders(std::string& text);

// The display name of an adapter model: cut at the first entry of ModelSuffixes it contains
// (entries "-" unused), then at language string 516, followed by `suffix`.
std::string model_display_name(std::string model, const char* suffix);

// One entry of a popup menu: the low 16 bits of the flags and the command, at most 39
// characters of text.
void set_popup_entry(kit::PopupEntry& entry, std::uint32_t menu_flags, std::uint32_t command,
                     const char* text);

// 1 when the drive at (channel, target) belongs to a logical drive on which an initialisation,
// a check or a migration runs, else 0.
int device_in_busy_logical_drive(const AdapterModel& model, int channel, int target);
