// The request codes: how the executor turns one queued request into adapter calls and
// completes it.
#pragma once

#include "console/access/request_queue.h"

enum class RequestOutcome {
  Done,     // executed (completed, or left busy / queued by its own rule)
  Skipped,  // no prescription for the code: the slot stays occupied
  EndRun,   // a session close: the run ends after its callback
};

RequestOutcome execute_request(RequestQueue& queue, int slot);

// The main window's configuration-write parameter, sent as param3 of the 40-logical-drive
// configuration transfers; nothing sets another value than 0.
int WriteConfigParam();
