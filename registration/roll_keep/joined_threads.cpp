#include "registration/roll_keep/joined_threads.h"

#include <algorithm>
#include <utility>

namespace registration {

JoinedThreads::~JoinedThreads() {
  for (;;) {
    std::vector<std::thread> all;
    {
      std::lock_guard guard(lock_);
      if (threads_.empty()) return;
      all.swap(threads_);
    }
    for (std::thread& t : all) t.join();
  }
}

void JoinedThreads::Start(std::function<void()> task) {
  join_ended();
  std::lock_guard guard(lock_);
  // The new thread records its end under the lock, so only once it is in the list.
  threads_.emplace_back([this, task = std::move(task)] {
    task();
    std::lock_guard ending(lock_);
    ended_.push_back(std::this_thread::get_id());
  });
}

void JoinedThreads::join_ended() {
  std::vector<std::thread> done;
  {
    std::lock_guard guard(lock_);
    if (ended_.empty()) return;
    for (const std::thread::id id : ended_) {
      auto it = std::find_if(threads_.begin(), threads_.end(),
                             [id](const std::thread& t) { return t.get_id() == id; });
      if (it == threads_.end()) continue;  // taken by the destructor
      done.push_back(std::move(*it));
      threads_.erase(it);
    }
    ended_.clear();
  }
  // Each has left its task and only returns now: the joins are short.
  for (std::thread& t : done) t.join();
}

}  // namespace registration
