/*
 * Links and unlinks elements of the intrusive list: Add first detaches an element from any list it
 * is in, and Destroy deletes through Subtract, so each element is unlinked before its destructor
 * runs.
 */
#include "platform/kit/kit_list.h"

namespace kit {

KitElement::~KitElement() {
  // An element deleted while still linked unlinks itself, so its list keeps no dangling pointer.
  if (list_ != nullptr) list_->Subtract(this);
}

KitList::~KitList() { Destroy(); }

KitElement* KitList::Add(KitElement* element, KitElement* position) {
  if (element == nullptr) return nullptr;
  if (element->list_ != nullptr) element->list_->Subtract(element);
  // A position from another list counts as null, so the element goes at the end.
  if (position != nullptr && position->list_ != this) position = nullptr;
  element->list_ = this;
  element->next_ = position;
  // Adding C before B in A,B takes A as C's previous; with no position the old last becomes the
  // previous.
  element->previous_ = position != nullptr ? position->previous_ : last_;
  if (element->previous_ != nullptr) {
    element->previous_->next_ = element;
  } else {
    first_ = element;
  }
  if (position != nullptr) {
    position->previous_ = element;
  } else {
    last_ = element;
  }
  ++count_;
  return element;
}

KitElement* KitList::Subtract(KitElement* element) {
  if (element == nullptr || element->list_ != this) return nullptr;
  if (element->previous_ != nullptr) {
    element->previous_->next_ = element->next_;
  } else {
    first_ = element->next_;
  }
  if (element->next_ != nullptr) {
    element->next_->previous_ = element->previous_;
  } else {
    last_ = element->previous_;
  }
  element->previous_ = element->next_ = nullptr;
  element->list_ = nullptr;
  --count_;
  return element;
}

void KitList::Destroy() {
  while (first_ != nullptr) delete Subtract(first_);
}

int KitList::Index(const KitElement* element) const {
  int index = 0;
  for (const KitElement* e = first_; e != nullptr; e = e->next_, ++index) {
    if (e == element) return index;
  }
  return -1;
}

KitElement* KitList::Get(int index) const {
  if (index < 0) return nullptr;
  KitElement* e = first_;
  for (; e != nullptr && index > 0; --index) e = e->next_;
  return e;
}

}  // namespace kit
