// The local layer's commands for the devices behind the adapters: pass-through commands
// with their worker threads, the drive test, the enclosures a session watches, and the host
// disk map. They are installed into the layer's seams (layer_hooks.h).
#pragma once

// Installs the handlers of every device opcode and the enclosure steps of sessions and
// change polls. Done once, before the first command.
void InstallDeviceCommands();

// Every drive: no drive test (MR_Init).
void ResetDriveTests();
// Stops the running drive tests and waits for their workers, before the layer closes the
// handles they send on.
void EndDriveTests();
