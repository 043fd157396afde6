#include "console/access/request_target.h"

#include "console/access/engine_globals.h"

namespace {

std::uint32_t sessions_opened = 0;
RequestTarget handled_target;
bool handling = false;
// The handling under way is a window's (not the main window's): what it puts keeps its target.
bool window_handling = false;

}  // namespace

RequestTarget current_request_target() { return {sessions_opened, CurrentAdapter}; }

RequestTarget posting_request_target() { return handling ? handled_target : current_request_target(); }

void count_session_opened() { ++sessions_opened; }

void aim_requests_at_current_target() {
  if (handling) handled_target = current_request_target();
}

std::uint64_t put_event_mark() {
  if (!handling || !window_handling) return 0;
  // The session count goes in above the adapter, one up so that no mark is 0.
  return (static_cast<std::uint64_t>(handled_target.session) + 1) << 32 |
         static_cast<std::uint32_t>(handled_target.adapter);
}

std::optional<RequestTarget> marked_target(std::uint64_t mark) {
  if (mark == 0) return std::nullopt;
  return RequestTarget{static_cast<std::uint32_t>((mark >> 32) - 1), static_cast<std::int32_t>(mark & 0xFFFFFFFFu)};
}

RequestTargetScope::RequestTargetScope()
    : outer_(handled_target), outer_set_(handling), outer_window_(window_handling) {
  handled_target = current_request_target();
  handling = true;
  window_handling = false;
}

RequestTargetScope::RequestTargetScope(const RequestTarget& window_target)
    : outer_(handled_target), outer_set_(handling), outer_window_(window_handling) {
  handled_target = window_target;
  handling = true;
  window_handling = true;
}

RequestTargetScope::~RequestTargetScope() {
  handled_target = outer_;
  handling = outer_set_;
  window_handling = outer_window_;
}
