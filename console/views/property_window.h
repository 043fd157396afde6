// The non-modal property windows of a drive and of a logical drive: owner-drawn screen-file
// windows with a previous and a next button, a close button that hands the window to the
// kit's close (which deletes it) and a help topic.
#pragma once

#include "platform/kit/window.h"

class PropertyWindow : public kit::UIW_WINDOW {
 public:
  int Event(const kit::KitEvent& event) override;

 protected:
  PropertyWindow(const char* name, const char* previous_button, const char* next_button, int help_context);
  // 14003 (previous) or 14004 (next).
  virtual void Step(int direction) = 0;
  // Each step button selectable or not.
  void SetStepButtons(bool previous, bool next);

 private:
  const char* previous_button_;
  const char* next_button_;
  int help_context_;
};
