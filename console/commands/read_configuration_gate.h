// The gate of the commands that start from what the console read of the adapter's
// configuration: after that read failed the console does not know the adapter's drives, arrays
// and logical drives (an adapter chosen shows as empty), so every such command is refused with
// one message before it checks or sends anything, until a read succeeds.
#pragma once

class AdapterModel;

// True for the event codes of commands that change the adapter's drives, channels, enclosures,
// arrays, logical drives or read-modify-write mode.
bool command_needs_read_configuration(int code);

// 1 when the command may run; 0 when it was refused (message 872 has been shown).
int CheckReadConfiguration(const AdapterModel* model, int code);

// True for the request codes (with the request's aux1) that change what the configuration read
// shows: the sends of the commands above. A window or question opened before the read failed
// sends through them, so the refusal holds there too.
bool request_needs_read_configuration(int code, int aux1);

// The request queue's gate: 1 when the request may be sent; 0 when it was refused (message
// 872 has been shown).
int CheckReadConfigurationRequest(const AdapterModel* model, int code, int aux1);
