// The background-operation tracker: every poll reads the background state of the current
// adapter's logical drives and follows a check consistency or background initialisation
// that this console did not start, with request 99, like its own.
#pragma once

#include <cstdint>

#include "console/access/request_queue.h"

// What the tracker reads and marks of the adapter shown (the console's adapter model).
class TrackedView {
 public:
  virtual ~TrackedView() = default;
  virtual int TrackedAdapter() const = 0;
  // The logical-drive count of the previous image (as last read from the adapter).
  virtual int TrackedLdCount() const = 0;
  // RAID level and state of logical drive `ld` in the current image.
  virtual std::uint8_t TrackedLdLevel(int ld) const = 0;
  virtual std::uint8_t TrackedLdState(int ld) const = 0;
  // The check mark of the logical drive: a check or background initialisation is followed.
  virtual bool CheckFollowed(int ld) const = 0;
  // Sets the check mark and clears the abort request.
  virtual void FollowCheck(int ld) = 0;
  // The block's item and extra words for the completion (icon and configuration tree).
  virtual void* LdItem(int ld) = 0;
  virtual void* ConfigTree() = 0;
};

// What the tracker needs of the main window.
class TrackerOwner {
 public:
  virtual ~TrackerOwner() = default;
  virtual RequestQueue& Queue() = 0;
  virtual EventPump& Pump() = 0;
  // The completions of request 99; each takes over the block and its 4-byte data cell.
  virtual RequestCallback BackgroundInitStarted() = 0;
  virtual RequestCallback CheckConsistencyStarted() = 0;
};

class BackgroundTaskTracker {
 public:
  BackgroundTaskTracker() { Reset(); }
  // Every adapter is asked again, nothing is followed, a hold ends; what is attached stays.
  void Reset();
  // Nothing is asked or followed until Reset: while the user picks another server, the
  // session open may belong to another server than the view shown.
  void Hold() { held_ = true; }
  void SetView(TrackedView* view) { view_ = view; }
  void SetOwner(TrackerOwner* owner) { owner_ = owner; }
  void Detach() { view_ = nullptr, owner_ = nullptr; }

  // 0 after a query or when held or not attached, 1 when the adapter is not asked, else the
  // failed query's status (the adapter is not asked again until Reset).
  int Poll();
  // 1 when request 99 was posted and completed, 0 when the drive is not followed.
  int Start(int ld);

  std::uint8_t state(int ld) const { return state_[ld]; }

 private:
  static constexpr int kLds = 40;
  std::uint8_t supported_[12];
  std::uint8_t state_[kLds];
  std::uint8_t status_[kLds];
  int states_adapter_ = -1;  // the adapter the states belong to
  bool held_ = false;
  TrackedView* view_ = nullptr;
  TrackerOwner* owner_ = nullptr;
};

inline constexpr std::uint8_t TRACK_NONE = 0;
inline constexpr std::uint8_t TRACK_ENDED = 1;
inline constexpr std::uint8_t TRACK_RUNNING = 2;
