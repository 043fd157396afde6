// The local adapter layer's failure boxes ("Enquiry Error", "Memory Error", the worker threads'
// "Write Error", "Sync Thread Error" ...) shown as the console's own message boxes: OK, the
// message as the caption, an empty text. A box raised on a worker thread waits for the GUI
// thread, which alone may show windows: the main loop shows it at its next pass.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "console/access/ntrc/notifier.h"

class LayerBoxes : public LayerNotifier {
 public:
  // Installs itself as the layer's notifier; the constructing thread is the GUI thread.
  LayerBoxes();
  // Puts the standard-error notifier back.
  ~LayerBoxes() override;
  LayerBoxes(const LayerBoxes&) = delete;
  LayerBoxes& operator=(const LayerBoxes&) = delete;

  void ShowBox(const std::string& caption, const std::string& text) override;
  // Shows the boxes that worker threads raised, oldest first (GUI thread).
  void ShowWaiting();

 private:
  static void Show(const std::string& caption, const std::string& text);

  std::thread::id gui_;
  std::mutex lock_;
  std::vector<std::pair<std::string, std::string>> waiting_;
  std::atomic<bool> anyWaiting_{false};
};

// The installed boxes' waiting ones shown (the main loop's call); nothing when none is installed.
void show_waiting_layer_boxes();
