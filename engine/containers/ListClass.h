// ListClass: a 1-based list of Variants held by value (an object in a Variant is a shared
// reference). Positions 1..Count are valid; any other raises error 9 and touches nothing.
// Count is a public field; while a caller's write makes it run past the values held, the
// operations that walk 1..Count raise error 9.
#pragma once

#include <vector>

#include "containers/BoundedArray.h"
#include "core/MemberTable.h"
#include "core/Object.h"
#include "core/Variant.h"

namespace kvx {

class ListClass : public Object {
  KVX_OBJECT(ListClass)

 public:
  ListClass();

  Long Count = 0;  // number of values

  void Add(const Variant& ThingToAdd);
  // Removes a position of 1..Count; the later values move down by one.
  void Remove(Long Index);
  void Clear();

  Variant Value(Long Index) const;
  void LetValue(Long Index, const Variant& NewValue);

  // The first position whose value equals Value by Variant equality; 0 when none does.
  Long IndexOf(const Variant& Value) const;

  // OutArray becomes 0..Count: element 0 empty, elements 1..Count copies of the values.
  void ExportArray(BoundedArray<Variant>& OutArray) const;
  // The list becomes elements 1..UBound of AList (elements below 1 are ignored).
  void ImportArray(const BoundedArray<Variant>& AList);

  Ref<ListClass> CreateDuplicate() const;

 private:
  friend class SortClass;  // exchanges values in place without copying them
  Long walkCount() const;
  void checkPosition(Long index, const char* what) const;
  void exchange(Long a, Long b);
  const Variant& at(Long index) const { return slots_[static_cast<std::size_t>(index)]; }

  std::vector<Variant> slots_;  // slots 0..Count; slot 0 is never used
};

}  // namespace kvx
