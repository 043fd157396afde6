// The picture of a device in the tree lists, by its type and state.
#pragma once

// Disks by state (ready 116, online 117, failed 118, hot spare 119, rebuilding 120, formatting
// 121, state 7 122, 8 129, 9 149; no state 0); tapes 124, CD-ROMs 123, changers 134, any
// other device 109.
int device_tree_bitmap(int type, int state);
