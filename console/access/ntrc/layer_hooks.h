// Seams for the parts of the local layer that live in modules of their own: pass-through
// commands and drive tests, enclosure access, and the host disk map. Until a module installs
// its handler, its opcodes are refused with TRC_ST_FAILED and the change poll has no
// enclosure step.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "adapter/change_event.h"
#include "adapter/ioctl_buf.h"

struct LayerRequest {
  std::uint32_t cmd = 0;
  std::int32_t p1 = 0, p2 = 0, p3 = 0;
  std::uint32_t maxdata = 0;
  std::uint32_t* datasz = nullptr;  // in and out
  // Host-side opcodes (0xF8, 0xF9): the caller's own data.
  std::uint8_t* data = nullptr;
  // Pass-through and enclosure opcodes: the command's ioctl_buf. A handler that hands the
  // buffer to a worker thread takes it out of this pointer.
  std::unique_ptr<IoctlBuffer>* buffer = nullptr;
};

using LayerCmdHandler = std::function<int(LayerRequest&)>;

// Installs (or with an empty function removes) the handler of one opcode.
void SetLayerCmdHandler(std::uint8_t opcode, LayerCmdHandler handler);
// The installed handler, or an empty function.
const LayerCmdHandler& LayerCmdHandlerFor(std::uint8_t opcode);

// The enclosure steps of sessions and change polls.
struct EnclosureHooks {
  std::function<void(int session)> reset_slots;             // a session record is created
  std::function<void(int session)> release;                 // a session record is freed
  std::function<void(int session, int adapter)> snapshot;   // the poll takes a new snapshot
  std::function<bool(int session, int adapter, ChangeEvent* event)> compare;  // kind 3
};
void SetEnclosureHooks(EnclosureHooks hooks);
const EnclosureHooks& enclosure_hooks();
