// The console's notice of a call that waits for its server (a server stopped, or the network
// between them gone): the "Please Wait" window over its windows and the wait cursor, painted
// while the call waits, taken away (with the input given meanwhile) when it has ended.
#pragma once

// The front door's CallWaitShow (console/access/front_door.h).
void show_wait_notice(bool waiting);
