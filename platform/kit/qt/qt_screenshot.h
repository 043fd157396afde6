// Screenshots of windows as PNG files, on a real display and offscreen alike.
#pragma once

#include <string>

class QWidget;

namespace kit {
class UI_WINDOW_OBJECT;
}

namespace kit::qt {

// The whole window of `widget` (frame contents, menu bar, client area). False when it cannot
// be saved.
bool SaveScreenshot(QWidget* widget, const std::string& path);
// The window of a realized kit object.
bool SaveScreenshot(const UI_WINDOW_OBJECT& object, const std::string& path);

}  // namespace kit::qt
