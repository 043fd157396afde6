// Tree lists in an owner window: a list whose six decisions a test sets and whose calls it
// records, and a window that hands its raw messages to its lists and answers which list lies
// under a point, as the main window and the wizard do.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "console/trees/drag_tree_list.h"
#include "platform/kit/event.h"
#include "platform/kit/language.h"
#include "platform/kit/window.h"
#include "tests/support/kit_definition.h"

class TestTreeList : public DragTreeList {
 public:
  TestTreeList(DragTreeOwner& owner, const kit::Region& rect) : DragTreeList(owner, TreeListStyle{0, 0, 3, 0}, rect) {}

  int OpenItem(std::int32_t id, std::int32_t, std::int32_t) override {
    opened.push_back(id);
    return 1;
  }
  int CanStartDrag() override { return canDrag; }
  int AcceptsDrop(DragTreeList&, std::int32_t id, std::int32_t) override {
    asked.push_back(id);
    return acceptsId < 0 || id == acceptsId ? accepts : 0;
  }
  int IsSelectable(std::int32_t id, std::int32_t) override { return id != refusedId ? 1 : 0; }
  int ItemMenu(std::int32_t id, std::int32_t, std::int32_t) override {
    menus.push_back(id);
    return 1;
  }
  int Drop(DragTreeList& source) override {
    dropsFrom.push_back(&source);
    dropOn.push_back(SelectedNode()->Id());
    carried.push_back(source.SelectedItems());
    return 1;
  }

  using TreeListControl::LineAtScreen;

  int canDrag = 1;
  int accepts = 0;
  int acceptsId = -1;  // -1: the answer holds for every item
  int refusedId = -1;  // not selectable
  std::vector<int> opened, asked, menus, dropOn;
  std::vector<DragTreeList*> dropsFrom;
  std::vector<std::vector<SelectedTreeItem>> carried;  // the source's selection at each drop
};

class TreeOwnerWindow : public kit::UIW_WINDOW, public DragTreeOwner {
 public:
  explicit TreeOwnerWindow(const kit::Region& region) : kit::UIW_WINDOW(KitDefinition("Trees", region)) {}

  // A list of any kind, made for this owner with the rest of its constructor's arguments.
  template <class List, class... Args>
  List& Add(Args&&... args) {
    auto list = std::make_unique<List>(*this, std::forward<Args>(args)...);
    List& added = *list;
    lists.push_back(std::move(list));
    return added;
  }
  TestTreeList& AddList(const kit::Region& rect) { return Add<TestTreeList>(rect); }
  // Creates and places the lists' windows, as the owner does on its own creation and sizing.
  void CreateLists() {
    for (auto& list : lists) {
      list->WindowProc(kit::WM_CREATE, 0, 0);
      list->WindowProc(kit::WM_SIZE, 0, 0);
    }
  }
  void Send(std::uint32_t message, std::uintptr_t wParam = 0, std::intptr_t lParam = 0) {
    for (auto& list : lists) list->WindowProc(message, wParam, lParam);
  }

  int Event(const kit::KitEvent& event) override {
    if (event.type == kit::E_RAW && event.message.window == Handle()) {
      Send(event.message.message, event.message.wParam, event.message.lParam);
    }
    return kit::UIW_WINDOW::Event(event);
  }

  kit::UI_WINDOW_OBJECT& DragWindow() override { return *this; }
  DragTreeList* TreeAtPoint(kit::Point screen) override {
    for (auto& list : lists) {
      if (list.get() == unnamed) continue;
      if (list->ListBox() != nullptr && list->ListBox()->WindowRect().Contains(screen)) return list.get();
    }
    return nullptr;
  }
  int SelectedDriveCount() override {
    int count = 0;
    for (auto& list : lists) count += static_cast<int>(list->SelectedItems().size());
    return count;
  }
  // The console's language.dll as built.
  const kit::LanguageModule& Language() override {
    static const std::unique_ptr<kit::LanguageModule> module =
        kit::LanguageModule::Load(std::string(RAIDSUITE_BIN_DIR) + "/language.dll");
    return *module;
  }
  void ShowMessage(int message) override { messages.push_back(message); }

  std::vector<std::unique_ptr<DragTreeList>> lists;
  // A list that TreeAtPoint never names, as the main window and the wizard never name a
  // channel list.
  const DragTreeList* unnamed = nullptr;
  std::vector<int> messages;
};

// A point in the owner's client area as a mouse message's lParam.
inline std::intptr_t PointParam(int x, int y) { return (x & 0xFFFF) | ((y & 0xFFFF) << 16); }
