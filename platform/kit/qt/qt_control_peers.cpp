/*
 * Builds the Qt widget that stands for each kind of kit object and keeps it in step with that
 * object. Each peer constructor creates its widget under the parent's area and hands it to Adopt.
 * It connects the widget's signals to the kit object with guard_ as the context object, so a
 * connection ends when the guard does. The Apply methods then copy text, bitmap, status, value or
 * scroll state from the object into the widget. Signal handlers do nothing while syncing_ is set,
 * so such widget changes never reach the object as user actions.
 */
#include <QApplication>
#include <QCheckBox>
#include <QDate>
#include <QFrame>
#include <QGroupBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QToolButton>

#include "platform/kit/button.h"
#include "platform/kit/list_objects.h"
#include "platform/kit/qt/qt_backend.h"
#include "platform/kit/qt/qt_colors.h"
#include "platform/kit/qt/qt_peers.h"
#include "platform/kit/text_objects.h"
#include "platform/kit/window.h"

namespace kit::qt {

namespace {

QString TextOf(const UI_WINDOW_OBJECT& object) { return QString::fromStdString(object.Text()); }

// The object of the widget that has the keyboard focus, when it is a kit object's.
const UI_WINDOW_OBJECT* FocusedObject() {
  // Walks up from the focus widget and stops at the first widget that carries a "kitHandle"
  // property, so a focus inside a composite widget maps to the kit object that owns the composite.
  for (QWidget* widget = QApplication::focusWidget(); widget != nullptr; widget = widget->parentWidget()) {
    if (widget->property("kitHandle").isValid()) {
      return UI_WINDOW_OBJECT::FromHandle(widget->property("kitHandle").value<qulonglong>());
    }
    // A window can still have a parent widget, as a dialog has its owner; stopping here keeps the
    // search inside the focused window.
    if (widget->isWindow()) break;
  }
  return nullptr;
}

// Texts of the screen file mark their mnemonic with '&' as Qt does; prompts show theirs as is.
QString PlainText(const UI_WINDOW_OBJECT& object) {
  QString text = TextOf(object);
  // Each line break reaches the widget as a single newline.
  text.replace("\r\n", "\n");
  return text;
}

}  // namespace

// --- ButtonPeer ---

ButtonPeer::ButtonPeer(QtBackend& backend, UI_WINDOW_OBJECT& object) : QtPeer(backend, object) {
  auto* button = dynamic_cast<UIW_BUTTON*>(&object);
  const std::uint32_t flags = object.ClassFlags();
  const bool inToolBar = object.Parent() != nullptr && object.Parent()->Kind() == ID_TOOL_BAR;
  // A tool-bar child with no value, bitmap name, bitmap or text becomes a sunken vertical line
  // instead of a button. button_ stays null here, and the Apply methods below return early for
  // that case.
  if (inToolBar && object.Value() == 0 && object.BitmapName().empty() && object.Bitmap().Empty() && object.Text().empty()) {
    // A gap between groups of tool-bar buttons.
    separator_ = true;
    auto* line = new QFrame(ParentArea());
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    Adopt(line);
    return;
  }
  if (button != nullptr && button->IsCheckBox()) {
    button_ = new QCheckBox(ParentArea());
  } else if (button != nullptr && button->IsRadio()) {
    auto* radio = new QRadioButton(ParentArea());
    radio->setAutoExclusive(false);  // the kit clears the siblings' marks
    button_ = radio;
  } else if (flags & BTF_BITMAP_ONLY) {
    auto* tool = new QToolButton(ParentArea());
    // The flat look is used only inside a tool bar; a bitmap-only button elsewhere keeps its
    // frame.
    tool->setAutoRaise(inToolBar);
    tool->setToolButtonStyle(Qt::ToolButtonIconOnly);
    tool->setMouseTracking(true);  // balloon help follows the pointer
    button_ = tool;
  } else {
    auto* push = new QPushButton(ParentArea());
    // A sticky push button stays down; ApplyStatus sets its checked state from WOS_SELECTED.
    push->setCheckable((flags & BTF_STICKY) != 0);
    button_ = push;
    // Any focus change in the application may change which button Enter presses, so the default
    // mark is recomputed on each one.
    QObject::connect(qApp, &QApplication::focusChanged, guard_.get(), [this] { ShowWhetherEnterPresses(); });
  }
  QObject::connect(button_, &QAbstractButton::clicked, guard_.get(), [this] {
    // A click seen while syncing_ is set is ignored.
    if (syncing_) return;
    object_.Activate();
    // The kit owns the marks; show its state rather than Qt's toggle.
    Sync(CHANGE_STATUS);
  });
  Adopt(button_);
  // Called once here so the button has the right default mark before any focus change happens.
  ShowWhetherEnterPresses();
}

// Only push buttons can be Qt's default button. The mark goes on when the owning window's
// EnterButton, asked with the currently focused kit object, answers this object.
void ButtonPeer::ShowWhetherEnterPresses() {
  auto* push = qobject_cast<QPushButton*>(button_);
  if (push == nullptr) return;
  const UIW_WINDOW* own = WindowOf(object_);
  push->setDefault(own != nullptr && own->EnterButton(FocusedObject()) == &object_);
}

void ButtonPeer::ApplyText() {
  if (button_ == nullptr) return;
  // A radio button or check box always shows its text beside its mark.
  const auto* button = dynamic_cast<const UIW_BUTTON*>(&object_);
  const bool marked = button != nullptr && (button->IsRadio() || button->IsCheckBox());
  // A bitmap-only button has room for its icon alone, so its text becomes a tooltip with the '&'
  // marks removed: "&Save" shows as "Save".
  if ((object_.ClassFlags() & BTF_BITMAP_ONLY) && !marked) {
    button_->setToolTip(QString(TextOf(object_)).remove('&'));
  } else {
    button_->setText(TextOf(object_));
  }
}

void ButtonPeer::ApplyBitmap() {
  if (button_ == nullptr) return;
  const KitBitmap bitmap = ShownBitmap(object_);
  button_->setIcon(ToIcon(bitmap));
  // An empty bitmap leaves the icon size as it was; otherwise the icon shows at the bitmap's own
  // pixel size.
  if (!bitmap.Empty()) button_->setIconSize(QSize(bitmap.width, bitmap.height));
}

void ButtonPeer::ApplyStatus() {
  if (button_ == nullptr) return;
  const bool marked = object_.HasStatus(WOS_SELECTED);
  // Only checkable widgets show the kit's selected state: check boxes, radio buttons and sticky
  // push buttons. Plain push buttons and tool buttons ignore it.
  if (button_->isCheckable()) button_->setChecked(marked);
}

QSize ButtonPeer::NaturalSize() const {
  if (separator_) return QSize(8, 24);
  QSize size = button_ != nullptr ? button_->sizeHint() : QSize(60, BUTTON_HEIGHT);
  // Push buttons are never shorter than BUTTON_HEIGHT, whatever the style hints. Other kinds keep
  // their hint, and a peer without a widget falls back to 60 wide.
  if (qobject_cast<QPushButton*>(button_) != nullptr) size.setHeight(std::max(size.height(), BUTTON_HEIGHT));
  return size;
}

// --- IconPeer ---

IconPeer::IconPeer(QtBackend& backend, UI_WINDOW_OBJECT& object) : QtPeer(backend, object) {
  auto* tool = new QToolButton(ParentArea());
  tool->setAutoRaise(true);
  QObject::connect(tool, &QToolButton::clicked, guard_.get(), [this] {
    if (!syncing_) object_.Activate();
  });
  Adopt(tool);
}

void IconPeer::ApplyText() {
  auto* tool = qobject_cast<QToolButton*>(widget_.data());
  if (tool == nullptr) return;
  tool->setText(TextOf(object_));
  // Text goes under the icon only when there is text, so an icon without a caption reserves no
  // empty line below it.
  tool->setToolButtonStyle(object_.Text().empty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextUnderIcon);
}

void IconPeer::ApplyBitmap() {
  auto* tool = qobject_cast<QToolButton*>(widget_.data());
  if (tool == nullptr) return;
  const KitBitmap bitmap = ShownBitmap(object_);
  tool->setIcon(ToIcon(bitmap));
  if (!bitmap.Empty()) tool->setIconSize(QSize(bitmap.width, bitmap.height));
}

// --- PromptPeer ---

PromptPeer::PromptPeer(QtBackend& backend, UI_WINDOW_OBJECT& object) : QtPeer(backend, object) {
  auto* label = new QLabel(ParentArea());
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  Adopt(label);
}

void PromptPeer::ApplyText() {
  if (auto* label = qobject_cast<QLabel*>(widget_.data())) {
    label->setText(PlainText(object_));
    // Wraps only when the region is taller than two lines of the label's font. With a 16-pixel
    // font line, a 40-high region wraps and a 30-high one does not.
    label->setWordWrap(object_.GetRegion().Height() > 2 * label->fontMetrics().height());
  }
}

void PromptPeer::ApplyPalette() {
  if (widget_ == nullptr) return;
  // Starts from the parent's palette so a prompt without its own palette blends with its
  // container; only the colours the object sets are changed.
  QPalette palette = widget_->parentWidget() != nullptr ? widget_->parentWidget()->palette() : widget_->palette();
  if (const Palette* own = object_.OwnPalette()) {
    palette.setColor(QPalette::WindowText, LogicalColor(own->foreground));
    // BACKGROUND_UNCHANGED lets the parent's background show through. Any other background needs
    // autoFillBackground, or the label would not paint it.
    if (own->background != BACKGROUND_UNCHANGED) {
      palette.setColor(QPalette::Window, LogicalColor(own->background));
      widget_->setAutoFillBackground(true);
    }
  }
  widget_->setPalette(palette);
}

// --- StringPeer ---

StringPeer::StringPeer(QtBackend& backend, UI_WINDOW_OBJECT& object) : QtPeer(backend, object) {
  auto* edit = new QLineEdit(ParentArea());
  // textEdited fires only for user edits and not for setText, so the text ApplyText sets is not
  // sent back to the object.
  QObject::connect(edit, &QLineEdit::textEdited, guard_.get(), [this](const QString& text) {
    if (auto* string = dynamic_cast<UIW_STRING*>(&object_)) string->EditedText(text.toStdString());
  });
  QObject::connect(edit, &QLineEdit::returnPressed, guard_.get(), [this] {
    if (!syncing_) object_.Activate();
  });
  Adopt(edit);
}

void StringPeer::ApplyText() {
  auto* edit = qobject_cast<QLineEdit*>(widget_.data());
  const QString text = TextOf(object_);
  // Setting only when the text differs keeps the user's cursor position, since setText moves the
  // cursor to the end.
  if (edit != nullptr && edit->text() != text) edit->setText(text);
}

void StringPeer::ApplyFlags() {
  // The base class's flag handling runs before the string-specific settings.
  QtPeer::ApplyFlags();
  auto* edit = qobject_cast<QLineEdit*>(widget_.data());
  auto* string = dynamic_cast<UIW_STRING*>(&object_);
  if (edit == nullptr || string == nullptr) return;
  edit->setEchoMode(string->Hidden() ? QLineEdit::Password : QLineEdit::Normal);
  edit->setReadOnly((object_.ClassFlags() & STF_READ_ONLY) != 0);
  // A kit maximum of 0 or less means no limit of its own; 32767 is QLineEdit's default maximum.
  edit->setMaxLength(string->MaxLength() > 0 ? string->MaxLength() : 32767);
}

QSize StringPeer::NaturalSize() const { return QSize(160, FIELD_HEIGHT + 2); }

// --- TextPeer ---

TextPeer::TextPeer(QtBackend& backend, UI_WINDOW_OBJECT& object) : QtPeer(backend, object) {
  auto* text = new QPlainTextEdit(ParentArea());
  text->setReadOnly(true);
  // Lines are shown as the kit breaks them, with horizontal scrolling for long ones.
  text->setLineWrapMode(QPlainTextEdit::NoWrap);
  Adopt(text);
}

void TextPeer::ApplyText() {
  if (auto* text = qobject_cast<QPlainTextEdit*>(widget_.data())) text->setPlainText(PlainText(object_));
}

// --- IntegerPeer ---

IntegerPeer::IntegerPeer(QtBackend& backend, UI_WINDOW_OBJECT& object) : QtPeer(backend, object) {
  auto* edit = new QLineEdit(ParentArea());
  // The validator is parented to the edit and lets only integer text be typed.
  edit->setValidator(new QIntValidator(edit));
  edit->setAlignment(Qt::AlignRight);
  QObject::connect(edit, &QLineEdit::textEdited, guard_.get(), [this](const QString& text) {
    if (auto* integer = dynamic_cast<UIW_INTEGER*>(&object_)) integer->EditedText(text.toStdString());
  });
  Adopt(edit);
}

void IntegerPeer::ApplyValue() {
  auto* edit = qobject_cast<QLineEdit*>(widget_.data());
  auto* integer = dynamic_cast<UIW_INTEGER*>(&object_);
  if (edit == nullptr || integer == nullptr) return;
  const QString text = QString::number(integer->Integer());
  // Comparing first leaves the cursor alone while the user types a number that is already the
  // value.
  if (edit->text() != text) edit->setText(text);
}

QSize IntegerPeer::NaturalSize() const { return QSize(80, FIELD_HEIGHT + 2); }

// --- DatePeer ---

DatePeer::DatePeer(QtBackend& backend, UI_WINDOW_OBJECT& object) : QtPeer(backend, object) {
  Adopt(new QLabel(ParentArea()));
}

void DatePeer::ApplyText() {
  if (auto* label = qobject_cast<QLabel*>(widget_.data())) {
    // An object with no text shows the current date in ISO year-month-day form.
    label->setText(object_.Text().empty() ? QDate::currentDate().toString(Qt::ISODate) : TextOf(object_));
  }
}

// --- ScrollBarPeer ---

ScrollBarPeer::ScrollBarPeer(QtBackend& backend, UI_WINDOW_OBJECT& object) : QtPeer(backend, object) {
  auto* scroll = dynamic_cast<UIW_SCROLL_BAR*>(&object);
  // The orientation is fixed at construction; without a scroll-bar object the bar is horizontal.
  bar_ = new QScrollBar(scroll != nullptr && scroll->Vertical() ? Qt::Vertical : Qt::Horizontal, ParentArea());
  QObject::connect(bar_, &QScrollBar::actionTriggered, guard_.get(), [this, scroll](int action) {
    if (syncing_ || scroll == nullptr) return;
    switch (action) {
      case QAbstractSlider::SliderSingleStepAdd: scroll->Scrolled(SCROLL_LINE_RIGHT); break;
      case QAbstractSlider::SliderSingleStepSub: scroll->Scrolled(SCROLL_LINE_LEFT); break;
      case QAbstractSlider::SliderPageStepAdd: scroll->Scrolled(SCROLL_PAGE_RIGHT); break;
      case QAbstractSlider::SliderPageStepSub: scroll->Scrolled(SCROLL_PAGE_LEFT); break;
      // Dragging passes the thumb's position. sliderPosition is read because value has not yet
      // been updated when actionTriggered fires.
      case QAbstractSlider::SliderMove: scroll->Scrolled(SCROLL_THUMB, bar_->sliderPosition()); break;
      // Any other action is neither passed to the kit nor followed by a Sync.
      default: return;
    }
    // Once the kit has moved its scroll record, the bar is reset from that record, so the kit's
    // value wins over Qt's.
    Sync(CHANGE_SCROLL);
  });
  Adopt(bar_);
}

void ScrollBarPeer::ApplyScroll() {
  auto* scroll = dynamic_cast<UIW_SCROLL_BAR*>(&object_);
  if (bar_ == nullptr || scroll == nullptr) return;
  const ScrollRecord& record = scroll->Scroll();
  // A maximum below the minimum gives an empty range at the minimum: 10..4 becomes 10..10.
  bar_->setRange(record.minimum, std::max(record.minimum, record.maximum));
  // Steps of 0 or less become 1, since Qt needs a positive step.
  bar_->setPageStep(std::max(1, record.delta));
  bar_->setSingleStep(std::max(1, record.showing));
  // Both slider position and value are set, so a thumb being dragged is moved as well.
  bar_->setSliderPosition(record.current);
  bar_->setValue(record.current);
}

QSize ScrollBarPeer::NaturalSize() const {
  // A vertical bar is 100 tall and a horizontal one 200 wide. Thickness comes from the style's
  // hint, or is 16 without a bar.
  const int extent = bar_ != nullptr ? bar_->sizeHint().height() : 16;
  return bar_ != nullptr && bar_->orientation() == Qt::Vertical ? QSize(bar_->sizeHint().width(), 100)
                                                                 : QSize(200, extent);
}

// --- GroupPeer ---

GroupPeer::GroupPeer(QtBackend& backend, UI_WINDOW_OBJECT& object) : QtPeer(backend, object) {
  Adopt(new QGroupBox(ParentArea()));
}

void GroupPeer::ApplyText() {
  if (auto* group = qobject_cast<QGroupBox*>(widget_.data())) group->setTitle(TextOf(object_));
}

// --- ToolBarPeer ---

ToolBarPeer::ToolBarPeer(QtBackend& backend, UI_WINDOW_OBJECT& object) : QtPeer(backend, object) {
  auto* frame = new QFrame(ParentArea());
  frame->setFrameShape(QFrame::StyledPanel);
  frame->setFrameShadow(QFrame::Raised);
  Adopt(frame);
}

void ToolBarPeer::ApplyRegion() {
  if (widget_ == nullptr) return;
  const Region& r = object_.GetRegion();
  // A width or height of 0 or 1 means fill. The width runs from r.left to the parent's right edge
  // (a 600-wide parent is assumed without one), and the height becomes 34. For example, left 10 in
  // a 640-wide parent gives width 630.
  const int parentWidth = widget_->parentWidget() != nullptr ? widget_->parentWidget()->width() : 600;
  widget_->setGeometry(r.left, r.top, r.Width() > 1 ? r.Width() : parentWidth - r.left,
                       r.Height() > 1 ? r.Height() : 34);
  // The children are placed again for the new height.
  Relayout();
}

void ToolBarPeer::ChildChanged(const UI_WINDOW_OBJECT& child, QWidget* widget) {
  // Records the widget each child got, keyed by object; a later report for the same child replaces
  // the earlier one.
  buttons_[&child] = widget;
  Relayout();
}

void ToolBarPeer::Relayout() {
  if (widget_ == nullptr) return;
  const int height = widget_->height();
  // Children go left to right in the kit's order, starting at x 3 with a 1-pixel gap, each centred
  // vertically; a child with no recorded widget takes no space.
  int x = 3;
  for (UI_WINDOW_OBJECT* child : object_.Children()) {
    auto known = buttons_.find(child);
    QWidget* w = known != buttons_.end() ? known->second.data() : nullptr;
    if (w == nullptr) continue;
    const Region& r = child->GetRegion();
    const QSize hint = w->sizeHint();
    int width = r.Width() > 1 ? r.Width() : hint.width();
    // Height is at least 24, grown to the hint if taller, but never more than the bar's height
    // less 4. In a 34-tall bar a 22-high hint gives 24, placed at y 5.
    int h = std::min(height - 4, std::max(hint.height(), 24));
    // A frame that is not a button, as the separator line is, gets width 8 and a height 10 less
    // than the bar's: 24 in a 34-tall bar.
    if (qobject_cast<QFrame*>(w) != nullptr && qobject_cast<QAbstractButton*>(w) == nullptr) {
      width = 8;
      h = height - 10;
    }
    w->setGeometry(x, (height - h) / 2, width, h);
    x += width + 1;
  }
}

}  // namespace kit::qt
