// The enclosures a session has found (one slot per channel) and the comparison of their
// status at every change poll, shared by the console's local layer and raidserver. Only the
// first 100 bytes of a configuration or status read are kept and compared.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>

#include "adapter/change_event.h"
#include "adapter/passthru_commands.h"

inline constexpr std::uint8_t ENCL_NO_ADAPTER = 255;
// Configuration-read state of a slot.
inline constexpr std::uint8_t ENCL_CONFIG_READ = 0;
inline constexpr std::uint8_t ENCL_CONFIG_PENDING = 1;
inline constexpr std::uint8_t ENCL_NOTHING_RECORDED = 2;

struct EnclosureSlot {
  std::uint8_t adapter = ENCL_NO_ADAPTER;
  std::uint8_t kind = 0;
  std::uint8_t target = 0;
  std::uint8_t state = ENCL_NOTHING_RECORDED;
  bool valid = false;
  std::array<std::uint8_t, ENCL_AREA_SIZE> config{};
  std::array<std::uint8_t, ENCL_AREA_SIZE> status{};
};

// Reads the configuration (status false) or the status (true) of the enclosure in the slot
// of `channel` into 100 bytes; answers the status.
using EnclosureReader =
    std::function<int(bool status, int channel, const EnclosureSlot& slot, std::uint8_t* out)>;

void ResetEnclosureSlots(std::span<EnclosureSlot> slots);
// A device inquiry found an enclosure: the slot is (re)recorded and its configuration is
// read at the next poll.
void RecordEnclosure(EnclosureSlot& slot, int adapter, int target, std::uint8_t kind);

// The enclosure step of a change poll on `adapter`. Snapshot mode re-reads the status of the
// adapter's first enclosure; compare mode answers true with a kind-3 event for the first
// enclosure whose fans, power supplies or (SAF-TE) temperature flags changed.
bool CheckEnclStatus(std::span<EnclosureSlot> slots, int adapter, bool snapshot,
                     const EnclosureReader& read, ChangeEvent* event);

// Compares a fresh status with the stored one under the configuration's counts; stores the
// fresh status when something changed. True when the change is reported.
bool CompareEnclosureStatus(const std::uint8_t* config, std::uint8_t* stored,
                            const std::uint8_t* fresh, std::uint8_t kind, ChangeEvent* event);
