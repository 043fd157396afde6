/*
 * Tracks one enclosure per channel slot and compares its status at each change poll.
 * RecordEnclosure marks a slot whose configuration must be read. At the next poll CheckEnclStatus
 * reads that configuration and a baseline status. After that it either refreshes the stored status
 * (snapshot mode) or compares a fresh read through CompareEnclosureStatus. That comparison uses
 * the configuration's fan, supply, slot and sensor counts to locate each field.
 */
#include "adapter/enclosure_watch.h"

#include <cstdio>
#include <cstring>

#include "adapter/trc_opcodes.h"

namespace {

// Fan and power-supply numbers beyond the event's bit fields are compared but not named.
constexpr std::uint32_t kEventBits = 32;

// Fan or supply numbers 32 and above give a zero bit, so the event shows a change without naming
// it.
std::uint32_t Bit(std::uint32_t k) { return k < kEventBits ? 1u << k : 0; }

void Say(const char* line) {
  std::fputs(line, stdout);
  std::fflush(stdout);
}

}  // namespace

void ResetEnclosureSlots(std::span<EnclosureSlot> slots) {
  for (EnclosureSlot& slot : slots) slot = EnclosureSlot{};
}

void RecordEnclosure(EnclosureSlot& slot, int adapter, int target, std::uint8_t kind) {
  // Moving to another adapter forces a new configuration read. Re-recording on the same adapter
  // keeps a state of read, so the configuration is not fetched again.
  if (slot.adapter != adapter) slot.state = ENCL_NOTHING_RECORDED;
  slot.adapter = static_cast<std::uint8_t>(adapter);
  slot.target = static_cast<std::uint8_t>(target);
  slot.kind = kind;
  if (slot.state == ENCL_NOTHING_RECORDED) slot.state = ENCL_CONFIG_PENDING;
  slot.valid = true;
}

bool CompareEnclosureStatus(const std::uint8_t* config, std::uint8_t* stored,
                            const std::uint8_t* fresh, std::uint8_t kind, ChangeEvent* event) {
  const std::uint32_t fans = config[0], supplies = config[1], slots = config[2];
  const std::uint32_t sensors = config[4];
  bool changed = false;
  // Each differing fan overwrites a, so the event names only the last differing fan; supplies and
  // b work the same way.
  for (std::uint32_t k = 0; k < fans && k < ENCL_AREA_SIZE; ++k) {
    if (fresh[k] == stored[k]) continue;
    event->kind = CHANGE_ENCLOSURE;
    event->a = Bit(k);
    changed = true;
  }
  for (std::uint32_t k = 0; k < supplies && fans + k < ENCL_AREA_SIZE; ++k) {
    if (fresh[fans + k] == stored[fans + k]) continue;
    event->kind = CHANGE_ENCLOSURE;
    event->b = Bit(k);
    changed = true;
  }
  // The two temperature flag bytes follow the slot ids, the door lock, the speaker and the
  // temperatures; a flag byte that returns to 0 is taken over without an event.
  const std::uint32_t flags = fans + supplies + slots + sensors + 2;
  // Example: 3 fans, 2 supplies, 8 slots and 1 sensor put the flag bytes at 16 and 17.
  if (kind == ENCL_KIND_SAFTE && sensors > 0 && flags + 1 < ENCL_AREA_SIZE) {
    const bool high = fresh[flags] != stored[flags];
    const bool low = fresh[flags + 1] != stored[flags + 1];
    std::int32_t c = 0;
    if (high) {
      // c adds the changed bytes as signed values: high 0x01 and low 0xFF give 256 - 1 = 255. A
      // byte that did not change adds nothing.
      c = static_cast<std::int8_t>(fresh[flags]) * 256;
      changed = changed || fresh[flags] != 0;
    }
    if (low) {
      c += static_cast<std::int8_t>(fresh[flags + 1]);
      changed = changed || fresh[flags + 1] != 0;
    }
    if (high || low) {
      event->kind = CHANGE_ENCLOSURE;
      event->c = static_cast<std::uint32_t>(c);
      std::memcpy(stored, fresh, ENCL_AREA_SIZE);
    }
  }
  if (changed) std::memcpy(stored, fresh, ENCL_AREA_SIZE);
  return changed;
}

bool CheckEnclStatus(std::span<EnclosureSlot> slots, int adapter, bool snapshot,
                     const EnclosureReader& read, ChangeEvent* event) {
  for (std::size_t i = 0; i < slots.size(); ++i) {
    EnclosureSlot& slot = slots[i];
    const int channel = static_cast<int>(i);
    // A slot's index is its channel; slots recorded for other adapters are skipped.
    if (!slot.valid || slot.adapter != adapter) continue;
    if (slot.state == ENCL_CONFIG_PENDING) {
      slot.state = ENCL_CONFIG_READ;
      if (read(false, channel, slot, slot.config.data()) != TRC_ST_OK) {
        Say("ReadConfig Failed \n");
        return false;
      }
      // The baseline status goes into the stored copy, so the comparison just below has a
      // reference on the slot's first poll.
      if (read(true, channel, slot, slot.status.data()) != TRC_ST_OK) {
        Say("ReadENCLStatus Failed \n");
        return false;
      }
    }
    std::array<std::uint8_t, ENCL_AREA_SIZE> fresh{};
    // Snapshot mode reads straight into the stored copy and returns after the adapter's first
    // slot, with no comparison.
    std::uint8_t* into = snapshot ? slot.status.data() : fresh.data();
    // Any failed read ends the whole step with false, and later slots go unchecked.
    if (read(true, channel, slot, into) != TRC_ST_OK) {
      Say("ReadENCLStatus Failed \n");
      return false;
    }
    if (snapshot) return false;
    // The event is built locally and copied out only when a change is reported, so fields that an
    // unreported flag change set never reach the caller. Field d carries the channel.
    ChangeEvent found{0, 0, 0, 0, static_cast<std::uint32_t>(channel)};
    if (CompareEnclosureStatus(slot.config.data(), slot.status.data(), fresh.data(), slot.kind,
                               &found)) {
      *event = found;
      return true;
    }
  }
  return false;
}
