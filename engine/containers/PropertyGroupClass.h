// PropertyGroupClass: the fixed-size, 1-based set of Variant properties that engine objects
// carry for the game's own use. Slot 0 exists and can be read and written through
// Property(0), but it is neither duplicated nor saved.
#pragma once

#include <vector>

#include "containers/BoundedArray.h"
#include "core/MemberTable.h"
#include "core/Object.h"
#include "core/Variant.h"

namespace kvx {

class PCKFileClass;

class PropertyGroupClass : public Object {
  KVX_OBJECT(PropertyGroupClass)

 public:
  // A new group has Amount 1: slots 0 and 1, both empty.
  PropertyGroupClass();

  // The value at an index of 0..Amount, as a copy; any other index raises error 9.
  Variant Property(Long Index) const;
  void LetProperty(Long Index, const Variant& Value);
  using Object::LetProperty;  // by-name writes stay reachable beside the indexed one

  // Writing Amount re-creates the storage as slots 0..Amount, all empty: the old values are
  // not kept. A negative Amount raises error 5 and leaves the group as it was.
  Long Amount() const noexcept;
  void LetAmount(Long NewAmount);

  // Amount becomes the array's upper bound (0 when it is below 1); slots 1..Amount take
  // copies of elements 1..Amount, slot 0 is empty.
  void ImportProperties(const BoundedArray<Variant>& PropList);

  // A new group with the same Amount and copies of properties 1..Amount; its slot 0 is empty.
  Ref<PropertyGroupClass> CreateDuplicate() const;

  // The record: Amount as a 32-bit integer, then properties 1..Amount, each self-describing
  // (a kind without payload, such as an object, keeps only its kind and loads as Empty).
  Ref<PCKFileClass> Save() const;
  // Reads a record from the file's first byte; the file is left unlocked. A damaged record
  // (a negative count, more properties than its bytes can hold, a read past the end) raises
  // an error and leaves the group as it was.
  void Load(const Ref<PCKFileClass>& File);

 private:
  void recreate(Long amount);
  std::vector<Variant> slots_;  // slots 0..Amount
};

}  // namespace kvx
