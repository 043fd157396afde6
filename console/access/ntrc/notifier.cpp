/*
 * Routes the layer's boxes to the installed notifier. Without one, a fallback prints the caption
 * to standard error, with ": " and the text after it only when the text is not empty.
 */
#include "console/access/ntrc/notifier.h"

#include <atomic>
#include <cstdio>

namespace {

class StandardErrorNotifier : public LayerNotifier {
 public:
  void ShowBox(const std::string& caption, const std::string& text) override {
    std::fprintf(stderr, "%s%s%s\n", caption.c_str(), text.empty() ? "" : ": ", text.c_str());
  }
};

StandardErrorNotifier standard_error_notifier;
// Atomic, so one thread can install a notifier while another shows a box. The pointee is not owned
// and must outlive its use.
std::atomic<LayerNotifier*> installed{nullptr};

}  // namespace

void set_layer_notifier(LayerNotifier* notifier) { installed.store(notifier); }

LayerNotifier& layer_notifier() {
  LayerNotifier* n = installed.load();
  return n != nullptr ? *n : standard_error_notifier;
}

void show_layer_box(const std::string& caption, const std::string& text) {
  layer_notifier().ShowBox(caption, text);
}
