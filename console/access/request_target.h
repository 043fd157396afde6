// The server session and adapter a request is made for. The handling of an event makes its
// requests for the session and adapter current when it began; a handling that outlives a
// switch (a command resumed after a wait under which the server or the adapter changed) has
// its requests refused instead of sent to the new one.
#pragma once

#include <cstdint>

struct RequestTarget {
  std::uint32_t session = 0;  // the count of sessions opened when it was current
  std::int32_t adapter = 0;
  bool operator==(const RequestTarget&) const = default;
};

// The session open now and the adapter chosen now.
RequestTarget current_request_target();
// What a request posted now is made for: the target of the handling under way, else the
// current one.
RequestTarget posting_request_target();
// A session was opened: it is a new target, even on the server of the one before.
void count_session_opened();
// The handling under way opened the session or chose the adapter itself: its further requests
// are for the new target.
void aim_requests_at_current_target();

// Alive while an event is handled: the requests of the handling are made for the target current
// as it began. Nested in a wait under another handling, that one's target comes back at its end.
class RequestTargetScope {
 public:
  RequestTargetScope();
  ~RequestTargetScope();
  RequestTargetScope(const RequestTargetScope&) = delete;
  RequestTargetScope& operator=(const RequestTargetScope&) = delete;

 private:
  RequestTarget outer_;
  bool outer_set_;
};
