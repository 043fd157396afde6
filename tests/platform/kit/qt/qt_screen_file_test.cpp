// Every window of the console's screen file, built by name and shown through the Qt backend.

#include <QFileInfo>

#include "platform/kit/screen_file.h"
#include "platform/kit/window.h"
#include "tests/platform/kit/qt/qt_fixture.h"
#include "tests/support/screen_file_windows.h"

namespace {

using namespace kit;

// Kinds that the native frame or the container's widget shows instead of a widget of their own.
bool HasOwnWidget(const UI_WINDOW_OBJECT& object) {
  switch (object.Kind()) {
    case ID_BORDER:
    case ID_TITLE:
    case ID_MAXIMIZE_BUTTON:
    case ID_MINIMIZE_BUTTON:
    case ID_SYSTEM_BUTTON:
    case ID_PULL_DOWN_MENU:
    case ID_PULL_DOWN_ITEM:
    case ID_POP_UP_ITEM:
    case ID_POP_UP_MENU:
      return false;
    default:
      break;
  }
  const UI_WINDOW_OBJECT* parent = object.Parent();
  return parent == nullptr || (parent->Kind() != ID_COMBO_BOX && parent->Kind() != ID_VT_LIST);
}

void ExpectWidgets(const UI_WINDOW_OBJECT& object, const std::string& window) {
  qt::QtPeer* peer = qt::QtPeer::Of(&object);
  ASSERT_NE(peer, nullptr) << window << ": " << object.Name();
  if (HasOwnWidget(object)) {
    EXPECT_NE(peer->Widget(), nullptr) << window << ": " << object.Name();
  }
  for (const UI_WINDOW_OBJECT* child : object.Children()) ExpectWidgets(*child, window);
}

TEST_F(QtKitTest, EveryScreenFileWindowShowsEveryObject) {
  const std::string path = std::string(RAIDSUITE_BIN_DIR) + "/raidscrn.dat";
  if (!QFileInfo::exists(QString::fromStdString(path))) GTEST_SKIP() << "raidscrn.dat is not built";
  std::string error;
  auto file = ScreenFile::Open(path, &error);
  ASSERT_NE(file, nullptr) << error;
  const std::vector<std::string> names = ScreenFileWindowNames(path);
  ASSERT_FALSE(names.empty());
  for (const std::string& name : names) {
    UIW_WINDOW window(name, file.get());
    ASSERT_TRUE(window.Loaded()) << name;
    windows->Add(&window);
    ExpectWidgets(window, name);
    EXPECT_TRUE(WidgetOf(&window)->isVisible()) << name;
    windows->Subtract(&window);
    EXPECT_EQ(WidgetOf(&window), nullptr) << name;
  }
}

}  // namespace
