// The screen file: the program's windows, built by name, and its bitmap directory
// "~UI_BITMAP". Opened read-only from the packed file (raidscrn.dat) that the build makes
// from the readable source (screen_source.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/kit/bitmap.h"
#include "platform/kit/object_definition.h"
#include "platform/kit/screen_format.h"
#include "platform/kit/user_table.h"

namespace kit {

class UI_WINDOW_OBJECT;
class UIW_WINDOW;

inline constexpr const char* BITMAP_DIRECTORY = "~UI_BITMAP";

// The largest screen file read, far above the program's own (some hundred KiB): a larger one
// is refused unread.
inline constexpr std::size_t kScreenFileLimit = 16u << 20;

class ScreenFile {
 public:
  // Null, with the reason in `error`, when the file cannot be read (errno says why: ENOENT
  // for a missing one) or is damaged (errno EINVAL).
  static std::unique_ptr<ScreenFile> Open(const std::string& path, std::string* error = nullptr);
  static std::unique_ptr<ScreenFile> FromBytes(std::span<const std::uint8_t> bytes, std::string* error = nullptr);
  explicit ScreenFile(ScreenFileContents contents);

  // The program's tables; without an object table the kit's standard table is used.
  void SetObjectTable(const ObjectTableRow* table) { objectTable_ = table; }
  void SetUserTable(const UserTableRow* table) { userTable_ = table; }
  const ObjectTableRow* ObjectTable() const;
  const UserTableRow* UserTable() const { return userTable_; }

  const ObjectDefinition* FindWindow(std::string_view name) const;
  // A bitmap of the "~UI_BITMAP" directory by exact name.
  std::optional<KitBitmap> ReadBitmap(std::string_view name) const;

  // Fills `window` from the window definition of that name: region, title, flags, status and
  // every object, built through the object table; user functions bound by name through the user
  // table; named bitmaps read from the bitmap directory. False when there is no such window.
  bool Load(std::string_view name, UIW_WINDOW& window) const;
  // Builds one object (and its children); null when the object table has no row for its class.
  UI_WINDOW_OBJECT* Build(const ObjectDefinition& definition) const;

 private:
  void ApplyCommon(const ObjectDefinition& definition, UI_WINDOW_OBJECT& object) const;
  void AddChildren(const ObjectDefinition& definition, UI_WINDOW_OBJECT& object) const;

  ScreenFileContents contents_;
  const ObjectTableRow* objectTable_ = nullptr;
  const UserTableRow* userTable_ = nullptr;
};

// The file that UIW_WINDOW(name) uses when it is given none. Not owned.
void SetDefaultScreenFile(const ScreenFile* file);
const ScreenFile* DefaultScreenFile();

}  // namespace kit
