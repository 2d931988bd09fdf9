/*
 * Keeps the properties in a vector that is one slot longer than Amount, because slot 0 exists
 * beside them. Resizing, importing and loading build a new vector first and swap it in last, so an
 * error on the way leaves the old values in place. Save and Load walk slots 1..Amount in the same
 * order, after a count that tells the reader how many values follow.
 */
#include "containers/PropertyGroupClass.h"

#include <string>

#include "core/ClassRegistry.h"
#include "storage/PCKFileClass.h"

namespace kvx {

KVX_DEFINE_MEMBERS(PropertyGroupClass, Object) {
  using C = PropertyGroupClass;
  // The cast picks the indexed LetProperty, since the header also brings in Object's overload of
  // that name.
  return {
      ::kvx::Property<&C::Property, static_cast<void (C::*)(Long, const Variant&)>(&C::LetProperty)>(u"Property"),
      ::kvx::Property<&C::Amount, &C::LetAmount>(u"Amount"),
      Method<&C::CreateDuplicate>(u"CreateDuplicate"),
      Method<&C::Save>(u"Save"),
      Method<&C::Load>(u"Load"),
  };
}
KVX_REGISTER_CLASS(PropertyGroupClass)

PropertyGroupClass::PropertyGroupClass() : slots_(2) {}

Variant PropertyGroupClass::Property(Long Index) const {
  if (Index < 0 || Index > Amount()) ThrowOutOfRange("Property index", Index, 0, Amount());
  return slots_[static_cast<std::size_t>(Index)];
}

void PropertyGroupClass::LetProperty(Long Index, const Variant& Value) {
  if (Index < 0 || Index > Amount()) ThrowOutOfRange("Property index", Index, 0, Amount());
  slots_[static_cast<std::size_t>(Index)] = Value;
}

// The vector always has at least slot 0, so this is never negative; a new group has 2 slots and
// gives 1.
Long PropertyGroupClass::Amount() const noexcept { return static_cast<Long>(slots_.size()) - 1; }

void PropertyGroupClass::LetAmount(Long NewAmount) {
  // Refused before the size is computed: -1 would leave a vector without slot 0, and anything
  // lower would wrap to a huge size.
  if (NewAmount < 0) {
    ThrowError(ErrorNumber::InvalidArgument,
               "Amount " + std::to_string(NewAmount) + " is negative; a property group holds 0 or more properties");
  }
  recreate(NewAmount);
}

void PropertyGroupClass::recreate(Long amount) {
  std::vector<Variant> fresh(static_cast<std::size_t>(amount) + 1);
  slots_.swap(fresh);
}

void PropertyGroupClass::ImportProperties(const BoundedArray<Variant>& PropList) {
  const Long amount = PropList.CountFromOne("PropList");
  std::vector<Variant> fresh(static_cast<std::size_t>(amount) + 1);
  for (Long i = 1; i <= amount; ++i) fresh[static_cast<std::size_t>(i)] = PropList[i];
  slots_.swap(fresh);
}

Ref<PropertyGroupClass> PropertyGroupClass::CreateDuplicate() const {
  auto copy = MakeRef<PropertyGroupClass>();
  copy->slots_ = slots_;
  // The vector copy above brought slot 0 along; it is emptied here because only properties
  // 1..Amount are duplicated.
  copy->slots_[0] = Variant();
  return copy;
}

Ref<PCKFileClass> PropertyGroupClass::Save() const {
  auto file = MakeRef<PCKFileClass>();
  file->LockFile(LM_WRITE);
  file->PutVariable(Variant(Amount()));
  for (std::size_t i = 1; i < slots_.size(); ++i) file->PutVariant(slots_[i]);
  file->UnlockFile();
  return file;
}

namespace {
// Every property is written with at least its 4-byte kind.
constexpr Long kSmallestProperty = 4;

// Unlocks in its destructor, so the file is also released when a read or the count check in Load
// throws.
struct UnlockOnExit {
  PCKFileClass& file;
  ~UnlockOnExit() { file.UnlockFile(); }
};
}  // namespace

void PropertyGroupClass::Load(const Ref<PCKFileClass>& File) {
  if (!File) ThrowNothing("PropertyGroupClass.Load was given Nothing instead of a PCK file");
  File->LockFile(LM_READ);
  UnlockOnExit unlock{*File};
  std::int32_t amount = 0;
  File->GetVariable(amount);
  // FilePosition counts from 1 and names the next byte: with Size 24 and position 5 after the
  // count, 24 - 5 + 1 = 20 bytes remain, enough for at most 5 properties.
  const long long remaining = static_cast<long long>(File->Size) - File->FilePosition + 1;
  // Checked before the vector is allocated, so a damaged count cannot ask for a huge one; the
  // product is taken in long long so that it cannot overflow.
  if (amount < 0 || static_cast<long long>(amount) * kSmallestProperty > remaining) {
    ThrowError(ErrorNumber::InvalidFileFormat,
               "Damaged property-group record: it claims " + std::to_string(amount) + " properties but holds " +
                   std::to_string(remaining < 0 ? 0 : remaining) + " bytes after its count");
  }
  std::vector<Variant> fresh(static_cast<std::size_t>(amount) + 1);
  for (std::size_t i = 1; i < fresh.size(); ++i) File->GetVariant(fresh[i]);
  slots_.swap(fresh);
}

}  // namespace kvx
