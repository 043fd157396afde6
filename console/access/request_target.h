// The server session and adapter a request is made for. A window is for the session and adapter
// current when it was added (the main window follows the current ones); the handling of an event
// makes its requests for its window's, and an event a window puts carries that window's along.
// A handling that outlives a switch (a command resumed after a wait under which the server or the
// adapter changed, a window opened before it) has its requests refused instead of sent to the new
// one.
#pragma once

#include <cstdint>
#include <optional>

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

// The mark an event put now carries: the target of the window whose handling is under way
// (0 under the main window's handling or none: the event follows the current target).
std::uint64_t put_event_mark();
// The target a mark names; none for 0.
std::optional<RequestTarget> marked_target(std::uint64_t mark);

// Alive while an event is handled: the requests of the handling are made for the target current
// as it began, or, for a window's handling, the window's. Nested in a wait under another
// handling, that one's target comes back at its end.
class RequestTargetScope {
 public:
  RequestTargetScope();
  explicit RequestTargetScope(const RequestTarget& window_target);
  ~RequestTargetScope();
  RequestTargetScope(const RequestTargetScope&) = delete;
  RequestTargetScope& operator=(const RequestTargetScope&) = delete;

 private:
  RequestTarget outer_;
  bool outer_set_;
  bool outer_window_;
};
