#include "containers/PropertyGroupClass.h"

#include <string>

#include "core/ClassRegistry.h"

namespace kvx {

KVX_DEFINE_MEMBERS(PropertyGroupClass, Object) {
  using C = PropertyGroupClass;
  return {
      ::kvx::Property<&C::Property, static_cast<void (C::*)(Long, const Variant&)>(&C::LetProperty)>(
          u"Property"),
      ::kvx::Property<&C::Amount, &C::LetAmount>(u"Amount"),
      Method<&C::CreateDuplicate>(u"CreateDuplicate"),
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

Long PropertyGroupClass::Amount() const noexcept { return static_cast<Long>(slots_.size()) - 1; }

void PropertyGroupClass::LetAmount(Long NewAmount) {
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
  copy->slots_[0] = Variant();
  return copy;
}

}  // namespace kvx
