#include "console/access/request_target.h"

#include "console/access/engine_globals.h"

namespace {

std::uint32_t sessions_opened = 0;
RequestTarget handled_target;
bool handling = false;

}  // namespace

RequestTarget current_request_target() { return {sessions_opened, CurrentAdapter}; }

RequestTarget posting_request_target() { return handling ? handled_target : current_request_target(); }

void count_session_opened() { ++sessions_opened; }

void aim_requests_at_current_target() {
  if (handling) handled_target = current_request_target();
}

RequestTargetScope::RequestTargetScope() : outer_(handled_target), outer_set_(handling) {
  handled_target = current_request_target();
  handling = true;
}

RequestTargetScope::~RequestTargetScope() {
  handled_target = outer_;
  handling = outer_set_;
}
