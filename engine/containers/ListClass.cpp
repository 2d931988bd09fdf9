/*
 * Keeps each value in the slot of its own 1-based position, with slot 0 as filler so that no index
 * needs shifting. Callers can write Count directly, so walkCount checks it against the storage
 * before values are read, added or removed. A Count that was lowered hides the later slots, and
 * the next Add or Remove cuts them off.
 */
#include "containers/ListClass.h"

#include <string>

#include "core/ClassRegistry.h"
#include "core/Error.h"

namespace kvx {

KVX_DEFINE_MEMBERS(ListClass, Object) {
  using C = ListClass;
  return {
      Field<&C::Count>(u"Count"),
      Method<&C::Add>(u"Add"),
      Method<&C::Remove>(u"Remove"),
      Method<&C::Clear>(u"Clear"),
      ::kvx::Property<&C::Value, &C::LetValue>(u"Value"),
      Method<&C::IndexOf>(u"IndexOf"),
      Method<&C::CreateDuplicate>(u"CreateDuplicate"),
  };
}
KVX_REGISTER_CLASS(ListClass)

// Slots 0 and 1, both empty: the storage of a new or cleared list.
ListClass::ListClass() : slots_(2) {}

Long ListClass::walkCount() const {
  if (Count < 0) ThrowError(ErrorNumber::SubscriptOutOfRange, "Count " + std::to_string(Count) + " is negative");
  // Slot 0 takes a place too, so a Count of 3 needs four slots. A new list has two, so a Count set
  // to 1 by hand passes and reads an empty value.
  if (static_cast<std::size_t>(Count) >= slots_.size()) {
    ThrowError(ErrorNumber::SubscriptOutOfRange, "Count " + std::to_string(Count) +
                                                     " runs past the list's storage of " +
                                                     std::to_string(slots_.size() - 1) + " values");
  }
  return Count;
}

void ListClass::checkPosition(Long index, const char* what) const {
  const Long count = walkCount();
  if (index < 1 || index > count) ThrowOutOfRange(what, index, 1, count);
}

void ListClass::Add(const Variant& ThingToAdd) {
  const Long count = walkCount() + 1;
  // Copied first, because the argument may live in a slot that the resize drops.
  Variant copy = ThingToAdd;
  // Leaves slots 0..count - 1, so the push lands at count: a new list shrinks from two slots to
  // one and the first value goes to slot 1.
  slots_.resize(static_cast<std::size_t>(count));
  slots_.push_back(std::move(copy));
  Count = count;
}

void ListClass::Remove(Long Index) {
  checkPosition(Index, "Remove position");
  // Held until the function returns, so code run by its release finds the list already closed up
  // and Count lowered.
  Variant removed = std::move(slots_[static_cast<std::size_t>(Index)]);
  slots_.erase(slots_.begin() + Index);
  slots_.resize(static_cast<std::size_t>(Count));  // slots 0..Count - 1
  --Count;
}

void ListClass::Clear() {
  std::vector<Variant> fresh(2);
  fresh.swap(slots_);
  Count = 0;
}

Variant ListClass::Value(Long Index) const {
  checkPosition(Index, "Value position");
  return at(Index);
}

void ListClass::LetValue(Long Index, const Variant& NewValue) {
  checkPosition(Index, "Value position");
  Variant old = std::exchange(slots_[static_cast<std::size_t>(Index)], NewValue);
}

Long ListClass::IndexOf(const Variant& Value) const {
  const Long count = walkCount();
  for (Long i = 1; i <= count; ++i) {
    if (at(i) == Value) return i;
  }
  return 0;
}

void ListClass::ExportArray(BoundedArray<Variant>& OutArray) const {
  const Long count = walkCount();
  BoundedArray<Variant> out(0, count);
  for (Long i = 1; i <= count; ++i) out[i] = at(i);
  OutArray = std::move(out);
}

void ListClass::ImportArray(const BoundedArray<Variant>& AList) {
  // Raises before the list is touched; the old values are released only after Count is set.
  const Long count = AList.CountFromOne("AList");
  std::vector<Variant> fresh(1);
  fresh.reserve(static_cast<std::size_t>(count) + 1);
  for (Long i = 1; i <= count; ++i) fresh.push_back(AList[i]);
  fresh.swap(slots_);
  Count = count;
}

Ref<ListClass> ListClass::CreateDuplicate() const {
  const Long count = walkCount();
  auto copy = MakeRef<ListClass>();
  copy->slots_.assign(slots_.begin(), slots_.begin() + count + 1);
  copy->slots_[0] = Variant();
  // An empty copy gets the same spare slot 1 as a new list.
  if (count == 0) copy->slots_.resize(2);
  copy->Count = count;
  return copy;
}

// Checks neither position; the caller must keep both within 1..Count.
void ListClass::exchange(Long a, Long b) {
  std::swap(slots_[static_cast<std::size_t>(a)], slots_[static_cast<std::size_t>(b)]);
}

}  // namespace kvx
