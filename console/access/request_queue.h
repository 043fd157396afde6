// The console's request queue: 64 slots of small numbered adapter jobs, each completed
// through its callback, and the executor that runs them (run_requests).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "adapter/trc_opcodes.h"
#include "console/access/request_target.h"

// Carries a request's data and receives its result; allocated and zeroed by the poster.
struct RequestBlock {
  void* data = nullptr;    // answer buffer, parameter cell or configuration image
  void* owner = nullptr;   // the window or object of the operation
  void* target = nullptr;  // queue for a follow-up request, or an image an answer goes to
  std::int32_t status = 0; // the poster presets REQUEST_PENDING; the callback writes the result
  void* item = nullptr;    // device item, logical-drive icon or value cell
  void* extra = nullptr;   // tree list; request 61: the reconstruction record
  // Set by a poster that hands the block over to its request (the callback frees it): frees
  // the block and what it owns when the request is dropped without its callback, by a closed
  // session or with the queue.
  void (*release)(RequestBlock* block) = nullptr;
};
inline constexpr std::int32_t REQUEST_PENDING = 100;
// The status of a request refused unsent because it was made for a session or adapter other
// than the current one: its box (896) has said so, the poster says no failure of its own.
inline constexpr std::int32_t REQUEST_NOT_SENT = 101;

using RequestCallback = void (*)(int status, int param, RequestBlock* block);

// Releases of handed-over blocks: the block alone; the block and its 32-bit value cell in
// `data`.
void delete_request_block(RequestBlock* block);
void delete_request_block_and_word(RequestBlock* block);

struct RequestSlot {
  std::int32_t code = 0;  // 0 free, 1-104 a request code, with REQUEST_BUSY on top: busy
  std::int32_t param = 0;
  RequestCallback callback = nullptr;
  RequestBlock* block = nullptr;
  std::int32_t aux1 = 0;
  std::int32_t aux2 = 0;
  // The block's release, taken when the request was posted: the queue's end reads no block
  // whose poster may be gone.
  void (*release)(RequestBlock* block) = nullptr;
  // The session and adapter the request was made for, taken when it was posted: a request
  // whose target is no longer current is refused, not sent to the one now current.
  std::optional<RequestTarget> target;
};

inline constexpr int REQUEST_SLOTS = 64;
// The requests that open and close the server session: the only ones that run without one.
inline constexpr int REQUEST_OPEN_SESSION = 34;
inline constexpr int REQUEST_CLOSE_SESSION = 35;
inline constexpr std::int32_t REQUEST_BUSY = 0x80;
inline constexpr std::int32_t LAST_REQUEST_CODE = 104;

// Codes that post_request leaves for the next run instead of running the queue at once.
bool is_deferred_request(int code);
// Codes that stay queued while ProgressPollingAllowed is 0.
bool is_held_while_rereading(int code);
// The console's own reads that follow an operation under way (the progress of an
// initialisation, check, rebuild, diagnostic test or migration, a background state): no
// person gave them.
bool is_progress_read(int code);

class RequestQueue {
 public:
  RequestQueue() = default;
  // Requests still queued are dropped: their callbacks do not run, handed-over blocks are
  // released.
  ~RequestQueue();
  RequestQueue(const RequestQueue&) = delete;
  RequestQueue& operator=(const RequestQueue&) = delete;

  // Stores the request in the first free slot and, unless the code is deferred, runs the
  // queue. The slot index, or -1 when all 64 are occupied or the gate refused the request
  // (nothing stored, nothing run).
  int post_request(int code, int param, RequestCallback callback, RequestBlock* block,
                   int aux1 = 0, int aux2 = 0);
  // Executes every waiting request; with a session open, then the keep-alive and the
  // change poll. Requests made for another session or adapter are refused first, with one box.
  void run_requests();

  // Session-bound helpers.
  int send_keep_alive();
  int notify_power_state(int suspending);
  int probe_enclosure_kind(int channel, int target, int lun);

  // Frees a slot without completing it; the caller completes the request or keeps its block.
  void free_slot(int index) { slots[index] = RequestSlot{}; }
  // Frees a slot whose request will not be completed: a waiter on its block sees `status` (a
  // failure), a handed-over block is released.
  void drop_request(int index, std::int32_t status = TRC_ST_FAILED);

  std::int32_t reserved = 0;
  std::int32_t session = 0;  // 0 full access, 1-63 a view-only session
  // Asked with the code and aux1 of every request as it is posted: true refuses it (the gate
  // has said why). A window opened before a refusal began sends through here too.
  std::function<bool(int code, int aux1)> gate;
  RequestSlot slots[REQUEST_SLOTS];

 private:
  void PollForChange();
  void HandleChange();
  void EndLostConnection();
  // Takes out the requests made for a session or adapter other than the current one (their
  // waiters see REQUEST_NOT_SENT); true when a person's command was among them. The console's
  // own progress reads of an adapter or server no longer shown go without a word.
  bool DropRequestsOfAnotherTarget();
};

// The route to the server was lost: message 100, then the lost connection's box, and the
// console ends with ExitCodeFlags, as after a failed change poll. Once only.
void give_up_lost_server();

// Drives the console's events while a poster waits: one pass of the event loop (timer
// ticks, queue runs, other windows' events). Answers false when the loop has ended. The
// console's pump is the kit's (console/ui/busy_wait.h).
class EventPump {
 public:
  virtual ~EventPump() = default;
  virtual bool PumpOnce() = 0;
};

// Posts the request and handles events until its block leaves REQUEST_PENDING. A full
// queue completes the block with 255 at once. Returns the block's final status; when the
// loop ends first (REQUEST_PENDING), the request is taken out of the queue.
int post_and_wait(RequestQueue& queue, EventPump& pump, int code, int param,
                  RequestCallback callback, RequestBlock* block, int aux1 = 0, int aux2 = 0);

// The completion that only stores the status in the block (the session and query
// requests' callbacks do no more).
void store_request_status(int status, int param, RequestBlock* block);
