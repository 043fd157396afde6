/*
 * Shows a window object's entries as the rows of a combo box or list widget and keeps the two
 * sides in step. Each row keeps its entry's handle under kHandleRole, and rows are found by that
 * handle. Each EntryPeer adds its entry to its host when made, updates it on sync and removes it
 * when destroyed. User choices go to the object through Choose and Sync(CHANGE_VALUE). The
 * object's state is pushed into the widget with syncing_ set, so the signal handlers ignore the
 * changes the peer makes itself.
 */
#include <QComboBox>
#include <QListWidget>
#include <QScrollBar>
#include <QTimer>

#include "platform/kit/list_objects.h"
#include "platform/kit/qt/qt_backend.h"
#include "platform/kit/qt/qt_colors.h"
#include "platform/kit/qt/qt_input.h"
#include "platform/kit/qt/qt_peers.h"

namespace kit::qt {

namespace {

// Rows store their entry's native handle under this role; RowOf and the signal handlers map rows
// back to entries by it.
constexpr int kHandleRole = Qt::UserRole + 1;

// A combo box that tells its object when the user opens the list.
class KitComboBox : public QComboBox {
 public:
  using QComboBox::QComboBox;
  std::function<void()> onPopup;
  // DropDown runs before the list opens, so entries it adds or changes are in place when Qt shows
  // the popup.
  void showPopup() override {
    if (onPopup) onPopup();
    QComboBox::showPopup();
  }
  // An open list keeps the size it opened with; entries changed while it is open (its owner
  // refills it as it opens) lay it out again, once the change is done.
  void EntriesChanged() {
    // Changes that arrive while the relayout is still queued share that one relayout; a closed
    // list needs none.
    if (relayoutQueued_ || !view()->isVisible()) return;
    relayoutQueued_ = true;
    QTimer::singleShot(0, this, [this] {
      relayoutQueued_ = false;
      if (view()->isVisible()) QComboBox::showPopup();
    });
  }

 private:
  bool relayoutQueued_ = false;
};

}  // namespace

// --- EntryHost ---

QString EntryHost::EntryText(const UI_WINDOW_OBJECT& item) {
  // Every '&' is dropped from the shown text, e.g. "&Open" shows as "Open".
  QString text = QString::fromStdString(item.Text());
  text.remove('&');
  return text;
}

QIcon EntryHost::EntryIcon(const UI_WINDOW_OBJECT& item) { return ToIcon(ShownBitmap(item)); }

UI_WINDOW_OBJECT* EntryHost::ItemOf(NativeWindow handle) const {
  // A handle whose object belongs to another parent yields null, so a row whose handle data is
  // stale or foreign is ignored.
  UI_WINDOW_OBJECT* item = UI_WINDOW_OBJECT::FromHandle(handle);
  return item != nullptr && item->Parent() == &object_ ? item : nullptr;
}

// --- ComboPeer ---

ComboPeer::ComboPeer(QtBackend& backend, UI_WINDOW_OBJECT& object) : EntryHost(backend, object) {
  auto* combo = new KitComboBox(ParentArea());
  combo_ = combo;
  combo->onPopup = [this] {
    if (auto* box = dynamic_cast<UIW_COMBO_BOX*>(&object_)) box->DropDown();
  };
  // activated fires only for user picks, not for setCurrentIndex, so this is where a choice
  // reaches the object.
  QObject::connect(combo_, &QComboBox::activated, guard_.get(), [this](int row) {
    if (syncing_) return;
    auto* box = dynamic_cast<UIW_COMBO_BOX*>(&object_);
    UI_WINDOW_OBJECT* item = ItemOf(combo_->itemData(row, kHandleRole).value<qulonglong>());
    if (box != nullptr && item != nullptr) box->Choose(item);
    Sync(CHANGE_VALUE);
  });
  Adopt(combo_);
}

int ComboPeer::RowOf(NativeWindow item) const {
  return combo_->findData(QVariant::fromValue<qulonglong>(item), kHandleRole);
}

void ComboPeer::AddEntry(NativeWindow handle, int index) {
  UI_WINDOW_OBJECT* item = ItemOf(handle);
  if (item == nullptr) return;
  syncing_ = true;
  // The index is clamped to an append: with 3 rows, index -1 or 7 both give row 3.
  const int row = index < 0 || index > combo_->count() ? combo_->count() : index;
  combo_->insertItem(row, EntryIcon(*item), EntryText(*item), QVariant());
  combo_->setItemData(row, QVariant::fromValue<qulonglong>(handle), kHandleRole);
  if (const KitBitmap bitmap = ShownBitmap(*item); !bitmap.Empty()) {
    // The icon size only grows, so the largest bitmap added so far sets it for every row.
    combo_->setIconSize(combo_->iconSize().expandedTo(QSize(bitmap.width, bitmap.height)));
  }
  syncing_ = false;
  // Inserting a row can shift which row is current, so the object's current entry is shown again.
  ApplyValue();
  static_cast<KitComboBox*>(combo_)->EntriesChanged();
}

void ComboPeer::UpdateEntry(NativeWindow handle) {
  UI_WINDOW_OBJECT* item = ItemOf(handle);
  const int row = RowOf(handle);
  if (item == nullptr || row < 0) return;
  combo_->setItemText(row, EntryText(*item));
  combo_->setItemIcon(row, EntryIcon(*item));
  ApplyValue();
}

void ComboPeer::RemoveEntry(NativeWindow handle) {
  const int row = RowOf(handle);
  if (row < 0) return;
  syncing_ = true;
  combo_->removeItem(row);
  syncing_ = false;
  // The removed row's entry is not chosen again here; only the open list is laid out anew.
  static_cast<KitComboBox*>(combo_)->EntriesChanged();
}

// The object's text shows as the placeholder, seen when no row is current.
void ComboPeer::ApplyText() { combo_->setPlaceholderText(QString::fromStdString(object_.Text())); }

void ComboPeer::ApplyValue() {
  auto* box = dynamic_cast<ItemContainer*>(&object_);
  if (box == nullptr) return;
  UI_WINDOW_OBJECT* current = box->Current();
  // The earlier flag is restored rather than cleared, so a caller that set syncing_ still has it
  // set afterwards.
  const bool was = syncing_;
  syncing_ = true;
  // A null current entry, or one with no row, gives -1 and clears the shown choice.
  combo_->setCurrentIndex(current != nullptr ? RowOf(current->Handle()) : -1);
  syncing_ = was;
}

void ComboPeer::ApplyRegion() {
  // The region's height holds the open list too; the closed box is one line high.
  const Region& r = object_.GetRegion();
  // A width of 1 or less falls back to the box's preferred width.
  combo_->setGeometry(r.left, r.top, r.Width() > 1 ? r.Width() : combo_->sizeHint().width(),
                      std::max(combo_->sizeHint().height(), 24));
}

// --- ListPeer ---

ListPeer::ListPeer(QtBackend& backend, UI_WINDOW_OBJECT& object) : EntryHost(backend, object) {
  list_ = new QListWidget(ParentArea());
  // Per-item scrolling makes the scroll bar value a row index, the unit SetTopIndex and TopIndex
  // use.
  list_->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  // Tracking lets Qt send mouse moves with no button held, so the input filter can queue them as
  // the object's moves.
  list_->setMouseTracking(true);
  list_->viewport()->setMouseTracking(true);
  QObject::connect(list_, &QListWidget::itemClicked, guard_.get(), [this](QListWidgetItem* entry) {
    if (syncing_ || entry == nullptr) return;
    auto* container = dynamic_cast<ItemContainer*>(&object_);
    UI_WINDOW_OBJECT* item = ItemOf(entry->data(kHandleRole).value<qulonglong>());
    if (container != nullptr && item != nullptr) container->Choose(item);
    Sync(CHANGE_VALUE);
  });
  QObject::connect(list_, &QListWidget::currentItemChanged, guard_.get(), [this](QListWidgetItem* entry) {
    // Keys pressed in the list choose at once; mouse presses choose when the click completes.
    // The list makes an item current by itself too, when it takes the focus (Tab, or a window
    // closing around it): that is no choice.
    if (syncing_ || entry == nullptr || !backend_.Input().ReplayingKeyTo(list_)) return;
    auto* container = dynamic_cast<ItemContainer*>(&object_);
    UI_WINDOW_OBJECT* item = ItemOf(entry->data(kHandleRole).value<qulonglong>());
    // Moving onto the entry that is already current does not choose it again, but the value is
    // still synced.
    if (container != nullptr && item != nullptr && item != container->Current()) container->Choose(item);
    Sync(CHANGE_VALUE);
  });
  // Only scrolling the user does reaches a virtual list's top index; ApplyValue sets the bar with
  // syncing_ on.
  QObject::connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, guard_.get(), [this](int top) {
    if (syncing_) return;
    if (auto* vt = dynamic_cast<UIW_VT_LIST*>(&object_)) vt->SetTopIndex(top);
  });
  Adopt(list_);
}

int ListPeer::RowOf(NativeWindow handle) const {
  // A linear scan over every row, as QListWidget has no lookup by item data.
  for (int row = 0; row < list_->count(); ++row) {
    if (list_->item(row)->data(kHandleRole).value<qulonglong>() == handle) return row;
  }
  return -1;
}

void ListPeer::AddEntry(NativeWindow handle, int index) {
  UI_WINDOW_OBJECT* item = ItemOf(handle);
  if (item == nullptr) return;
  auto* entry = new QListWidgetItem(EntryIcon(*item), EntryText(*item));
  entry->setData(kHandleRole, QVariant::fromValue<qulonglong>(handle));
  if (auto* vt = dynamic_cast<UIW_VT_LIST*>(&object_)) entry->setSizeHint(QSize(0, vt->ItemHeight()));
  // Entries that cannot be selected are disabled, so the list will not select them.
  if (!item->Selectable()) entry->setFlags(entry->flags() & ~Qt::ItemIsEnabled);
  syncing_ = true;
  list_->insertItem(index < 0 || index > list_->count() ? list_->count() : index, entry);
  if (const KitBitmap bitmap = ShownBitmap(*item); !bitmap.Empty()) {
    list_->setIconSize(list_->iconSize().expandedTo(QSize(bitmap.width, bitmap.height)));
  }
  syncing_ = false;
  ApplySelection();
}

void ListPeer::UpdateEntry(NativeWindow handle) {
  UI_WINDOW_OBJECT* item = ItemOf(handle);
  const int row = RowOf(handle);
  if (item == nullptr || row < 0) return;
  QListWidgetItem* entry = list_->item(row);
  entry->setText(EntryText(*item));
  entry->setIcon(EntryIcon(*item));
  entry->setFlags(item->Selectable() ? entry->flags() | Qt::ItemIsEnabled : entry->flags() & ~Qt::ItemIsEnabled);
  ApplySelection();
}

void ListPeer::RemoveEntry(NativeWindow handle) {
  const int row = RowOf(handle);
  if (row < 0) return;
  syncing_ = true;
  // takeItem hands the item over without freeing it, so it is deleted here.
  delete list_->takeItem(row);
  syncing_ = false;
}

void ListPeer::ApplyStatus() {
  // The selection mode follows WOS_MULTIPLE_SELECTION; ApplySelection then sets the rows for the
  // new mode.
  list_->setSelectionMode(object_.HasStatus(WOS_MULTIPLE_SELECTION) ? QAbstractItemView::MultiSelection
                                                                     : QAbstractItemView::SingleSelection);
  ApplySelection();
}

void ListPeer::ApplyValue() {
  ApplySelection();
  if (auto* vt = dynamic_cast<UIW_VT_LIST*>(&object_)) {
    const bool was = syncing_;
    syncing_ = true;
    // The scroll position is set after the selection, so the object's top index decides what is
    // shown.
    list_->verticalScrollBar()->setValue(vt->TopIndex());
    syncing_ = was;
  }
}

void ListPeer::ApplySelection() {
  auto* container = dynamic_cast<ItemContainer*>(&object_);
  if (container == nullptr) return;
  const bool was = syncing_;
  syncing_ = true;
  UI_WINDOW_OBJECT* current = container->Current();
  for (int row = 0; row < list_->count(); ++row) {
    QListWidgetItem* entry = list_->item(row);
    UI_WINDOW_OBJECT* item = ItemOf(entry->data(kHandleRole).value<qulonglong>());
    if (item == nullptr) continue;
    // A row is selected when its entry has WOS_SELECTED or is the current one, so the current
    // entry always shows selected.
    entry->setSelected(item->HasStatus(WOS_SELECTED) || item == current);
    // NoUpdate moves the current row without touching the selection just set.
    if (item == current) list_->setCurrentItem(entry, QItemSelectionModel::NoUpdate);
  }
  syncing_ = was;
}

// --- EntryPeer ---

EntryPeer::EntryPeer(QtBackend& backend, UI_WINDOW_OBJECT& object, EntryHost& host)
    : QtPeer(backend, object), hostWidget_(host.Widget()), host_(host) {
  auto* container = dynamic_cast<ItemContainer*>(object.Parent());
  // The entry's index in its container places the row; with no container, -1 appends it.
  host_.AddEntry(object.Handle(), container != nullptr ? container->ItemIndex(&object) : -1);
}

EntryPeer::~EntryPeer() {
  // The row is removed only while hostWidget_ is still set; otherwise there is no widget to remove
  // it from.
  if (hostWidget_ != nullptr) host_.RemoveEntry(object_.Handle());
}

void EntryPeer::Sync(std::uint32_t changes) {
  // Only changes to text, bitmap, status or flags alter a row; value changes go through the host's
  // own Apply calls.
  if (hostWidget_ != nullptr && (changes & (CHANGE_TEXT | CHANGE_BITMAP | CHANGE_STATUS | CHANGE_FLAGS))) {
    host_.UpdateEntry(object_.Handle());
  }
}

}  // namespace kit::qt
