/*
 * Stores the seams the modules install: one handler slot for each 8-bit opcode and a single set of
 * enclosure hooks. Each setter replaces its slot whole, and each getter returns it by reference.
 */
#include "console/access/ntrc/layer_hooks.h"

#include <array>

namespace {
std::array<LayerCmdHandler, 256> handlers;
EnclosureHooks enclosure;
}  // namespace

void SetLayerCmdHandler(std::uint8_t opcode, LayerCmdHandler handler) {
  handlers[opcode] = std::move(handler);
}

const LayerCmdHandler& LayerCmdHandlerFor(std::uint8_t opcode) { return handlers[opcode]; }

void SetEnclosureHooks(EnclosureHooks hooks) { enclosure = std::move(hooks); }

const EnclosureHooks& enclosure_hooks() { return enclosure; }
