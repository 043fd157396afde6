// The modal windows the adapter view opens for the adapter shown: its configuration as a
// report, the arrays one by one, the adapter's properties and an enclosure unit's identity
// and slot insertion counts. Each returns when its window is closed.
#pragma once

#include <string>

class AdapterView;
struct ConfigImage;

// "DISPLAY_CONFIG": the report of `image` (the current image when null) under the server's
// and the adapter's names (`adapter` null: the caption of the adapter shown).
void show_configuration(AdapterView& view, const ConfigImage* image, const std::string& server,
                        const std::string* adapter = nullptr);
// RAID.CON written from the current image, then printed (owned by the front window).
void print_configuration(AdapterView& view);
// "ARRAY_PROPERTIES" from array `array` of the applied table, stepping through the arrays.
void show_array_properties(AdapterView& view, int array);
// "ADAPTER_PROPERTIES_NEW": the report of the current image, versions, rebuild rate, cache,
// read-modify-write and bus of the current adapter, read anew.
void show_adapter_properties(AdapterView& view);
// "CONNER_PROPERTY" for the enclosure unit at (channel, target), read with request 68.
void show_conner_property(AdapterView& view, int channel, int target);

// The 88-byte enclosure unit status of request 68: identity texts and, from byte 52, one
// 16-bit insertion count per drive slot.
inline constexpr int ENCLOSURE_UNIT_STATUS_SIZE = 88;
inline constexpr int ENCLOSURE_UNIT_SLOTS = (ENCLOSURE_UNIT_STATUS_SIZE - 52) / 2;
int slot_insertion_count(const unsigned char (&status)[ENCLOSURE_UNIT_STATUS_SIZE], int slot);
