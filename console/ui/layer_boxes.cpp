/*
 * Shows the adapter layer's boxes on the thread that constructed the notifier. Calls from other
 * threads are queued under a mutex and flagged by an atomic, and ShowWaiting later shows them on
 * that thread. The file-level pointer lets the main loop reach the installed instance.
 */
#include "console/ui/layer_boxes.h"

#include "platform/kit/backend.h"
#include "platform/kit/services.h"

namespace {

// Only the most recently constructed instance is reachable; its destructor clears this pointer.
LayerBoxes* installed = nullptr;

}  // namespace

LayerBoxes::LayerBoxes() : gui_(std::this_thread::get_id()) {
  installed = this;
  set_layer_notifier(this);
}

LayerBoxes::~LayerBoxes() {
  set_layer_notifier(nullptr);
  installed = nullptr;
}

void LayerBoxes::ShowBox(const std::string& caption, const std::string& text) {
  if (std::this_thread::get_id() == gui_) return Show(caption, text);
  const std::lock_guard<std::mutex> hold(lock_);
  waiting_.emplace_back(caption, text);
  anyWaiting_.store(true);
}

void LayerBoxes::ShowWaiting() {
  // The atomic check lets each pass skip the lock when nothing waits.
  if (!anyWaiting_.load()) return;
  std::vector<std::pair<std::string, std::string>> boxes;
  {
    const std::lock_guard<std::mutex> hold(lock_);
    boxes.swap(waiting_);
    anyWaiting_.store(false);
  }
  // The boxes are shown after the lock is released, so worker threads never wait on a box being
  // shown.
  for (const auto& [caption, text] : boxes) Show(caption, text);
}

void LayerBoxes::Show(const std::string& caption, const std::string& text) {
  kit::MessageBoxRequest request;
  request.caption = caption;
  request.text = text;
  if (kit::MessageBoxService* boxes = kit::CurrentBackend().GetServices().messageBox) boxes->Show(request);
}

void show_waiting_layer_boxes() {
  if (installed != nullptr) installed->ShowWaiting();
}
