// Where the local adapter layer shows its rare failure boxes ("Enquiry Error", "Memory
// Error", unknown opcodes): a message box with OK, the message as its caption and an empty
// text. The GUI installs its own notifier; until then the text goes to standard error.
#pragma once

#include <string>

class LayerNotifier {
 public:
  virtual ~LayerNotifier() = default;
  virtual void ShowBox(const std::string& caption, const std::string& text) = 0;
};

// Installs the notifier (not owned); nullptr restores the standard-error notifier.
void set_layer_notifier(LayerNotifier* notifier);
LayerNotifier& layer_notifier();

// Shows one box through the installed notifier.
void show_layer_box(const std::string& caption, const std::string& text = "");
