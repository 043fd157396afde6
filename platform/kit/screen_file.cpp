/*
 * Builds kit windows from screen file contents held in memory. Open reads the packed file up to a
 * size limit and FromBytes unpacks it; Load then fills a caller's UIW_WINDOW from a named window
 * definition, and Build creates each child through the object table, recursing through
 * AddChildren. Classes that table lacks fall back to a small built-in set, and user functions and
 * bitmaps are bound by name. A process-wide default file, not owned, serves windows made without
 * one.
 */
#include "platform/kit/screen_file.h"

#include <cerrno>
#include <string>

#include "platform/kit/list_objects.h"
#include "platform/kit/text_objects.h"
#include "platform/kit/window.h"
#include "platform/system/file_io.h"

namespace kit {

namespace {

const ScreenFile*& DefaultFile() {
  // Null until SetDefaultScreenFile is called.
  static const ScreenFile* file = nullptr;
  return file;
}

template <class T>
UI_WINDOW_OBJECT* CreateExtra(const ObjectDefinition& definition) {
  return new T(definition);
}

UI_WINDOW_OBJECT* CreateToolBar(const ObjectDefinition& definition) {
  auto* bar = new UIW_TOOL_BAR(definition.region, definition.objectFlags);
  bar->SetName(definition.name);
  return bar;
}

// Classes of the kit that programs build in code and so leave out of their object table.
CreateFunction ExtraCreateFunction(std::uint32_t classId) {
  switch (classId) {
    case ID_INTEGER: return &CreateExtra<UIW_INTEGER>;
    // The tool bar is made from the region and flags and named afterwards, as its constructor
    // takes no definition.
    case ID_TOOL_BAR: return &CreateToolBar;
    default: return nullptr;
  }
}

}  // namespace

std::unique_ptr<ScreenFile> ScreenFile::Open(const std::string& path, std::string* error) {
  std::string bytes;
  if (!rs::sys::read_bounded_file(path, kScreenFileLimit, bytes)) {
    // errno is kept across open_error_text, so the caller sees the read's own cause, such as
    // ENOENT for a missing file.
    const int err = errno;
    if (error != nullptr) *error = rs::sys::open_error_text(err);
    errno = err;
    return nullptr;
  }
  auto file = FromBytes({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, error);
  // Any unpacking failure leaves errno EINVAL, the header's mark of a damaged file.
  if (!file) errno = EINVAL;
  return file;
}

std::unique_ptr<ScreenFile> ScreenFile::FromBytes(std::span<const std::uint8_t> bytes, std::string* error) {
  ScreenFileContents contents;
  std::string reason;
  if (!UnpackScreenFile(bytes, contents, reason)) {
    if (error != nullptr) *error = reason;
    return nullptr;
  }
  return std::make_unique<ScreenFile>(std::move(contents));
}

ScreenFile::ScreenFile(ScreenFileContents contents) : contents_(std::move(contents)) {}

const ObjectTableRow* ScreenFile::ObjectTable() const {
  return objectTable_ != nullptr ? objectTable_ : StandardObjectTable();
}

const ObjectDefinition* ScreenFile::FindWindow(std::string_view name) const {
  for (const ObjectDefinition& window : contents_.windows) {
    // The first window of exactly that name; the source parser refuses duplicate names.
    if (window.name == name) return &window;
  }
  return nullptr;
}

std::optional<KitBitmap> ScreenFile::ReadBitmap(std::string_view name) const {
  for (const NamedBitmap& bitmap : contents_.bitmaps) {
    // A copy of the stored bitmap is returned.
    if (bitmap.name == name) return bitmap.bitmap;
  }
  return std::nullopt;
}

bool ScreenFile::Load(std::string_view name, UIW_WINDOW& window) const {
  const ObjectDefinition* definition = FindWindow(name);
  if (definition == nullptr) return false;
  window.SetName(definition->name);
  window.SetText(definition->text);
  window.SetRegion(definition->region);
  window.SetValue(definition->value);
  window.SetNumberId(definition->numberId);
  window.SetHelpContext(definition->helpContext);
  window.SetObjectFlags(definition->objectFlags);
  window.SetAdvancedFlags(definition->advancedFlags);
  window.SetClassFlags(definition->classFlags);
  window.SetStatus(definition->status);
  // The window itself is not made from the table: the caller's object is filled in place, and only
  // its children are created.
  ApplyCommon(*definition, window);
  AddChildren(*definition, window);
  return true;
}

UI_WINDOW_OBJECT* ScreenFile::Build(const ObjectDefinition& definition) const {
  CreateFunction create = FindCreateFunction(ObjectTable(), definition.classId);
  // The program's table is tried first, so its rows take precedence over the built-in integer and
  // tool bar.
  if (create == nullptr) create = ExtraCreateFunction(definition.classId);
  if (create == nullptr) return nullptr;
  UI_WINDOW_OBJECT* object = create(definition);
  if (object == nullptr) return nullptr;
  ApplyCommon(definition, *object);
  // AddChildren calls Build for each child, so the whole subtree is built depth first.
  AddChildren(definition, *object);
  return object;
}

void ScreenFile::ApplyCommon(const ObjectDefinition& definition, UI_WINDOW_OBJECT& object) const {
  if (!definition.userFunction.empty()) {
    object.SetUserFunction(FindUserFunction(userTable_, definition.userFunction));
  }
  if (!definition.bitmap.empty()) {
    // The name is set even when the directory has no bitmap of that name; only a found bitmap is
    // attached.
    object.SetBitmapName(definition.bitmap);
    if (auto bitmap = ReadBitmap(definition.bitmap)) object.SetBitmap(std::move(*bitmap));
  }
}

void ScreenFile::AddChildren(const ObjectDefinition& definition, UI_WINDOW_OBJECT& object) const {
  for (const ObjectDefinition& child : definition.children) {
    // A child whose class no table knows is dropped with its subtree, and its siblings are still
    // added.
    if (UI_WINDOW_OBJECT* built = Build(child)) object.Add(built);
  }
}

void SetDefaultScreenFile(const ScreenFile* file) { DefaultFile() = file; }
const ScreenFile* DefaultScreenFile() { return DefaultFile(); }

}  // namespace kit
