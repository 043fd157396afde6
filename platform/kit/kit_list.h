// The kit's general container: an intrusive doubly-linked list of elements. Element identity
// and order matter to its users (tree nodes, selections, device lists), so elements link
// themselves; the list owns them and deletes them when it is destroyed.
#pragma once

#include <cstddef>

namespace kit {

class KitList;

class KitElement {
 public:
  KitElement() = default;
  KitElement(const KitElement&) = delete;
  KitElement& operator=(const KitElement&) = delete;
  virtual ~KitElement();

  KitElement* Next() const { return next_; }
  KitElement* Previous() const { return previous_; }
  KitList* Owner() const { return list_; }

 private:
  friend class KitList;
  KitElement* previous_ = nullptr;
  KitElement* next_ = nullptr;
  KitList* list_ = nullptr;
};

class KitList {
 public:
  KitList() = default;
  KitList(const KitList&) = delete;
  KitList& operator=(const KitList&) = delete;
  virtual ~KitList();  // deletes the elements

  // Insert in front of `position` (at the end when position is null). Takes ownership.
  KitElement* Add(KitElement* element, KitElement* position);
  // Take an element out without deleting it; ownership goes back to the caller.
  KitElement* Subtract(KitElement* element);
  // Delete every element.
  void Destroy();

  KitElement* First() const { return first_; }
  KitElement* Last() const { return last_; }
  std::size_t Count() const { return count_; }
  // Position of an element, or -1 when it is not in this list.
  int Index(const KitElement* element) const;
  // Element at a position, or null.
  KitElement* Get(int index) const;

 private:
  KitElement* first_ = nullptr;
  KitElement* last_ = nullptr;
  std::size_t count_ = 0;
};

}  // namespace kit
