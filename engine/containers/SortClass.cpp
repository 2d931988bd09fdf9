#include "containers/SortClass.h"

#include "core/ClassRegistry.h"

namespace kvx {

KVX_DEFINE_MEMBERS(SortClass, Object) {
  using C = SortClass;
  return {
      Field<&C::ValueList>(u"ValueList"),
      Field<&C::SortedIndexList>(u"SortedIndexList"),
      Field<&C::SortMode>(u"SortMode"),
      Method<&C::Sort>(u"Sort"),
  };
}
KVX_REGISTER_CLASS(SortClass)

void SortClass::Sort() {
  // Held for the whole sort: the fields may be replaced by nothing else, but the lists must
  // outlive it in any case.
  Ref<ListClass> values = ValueList.Get();
  Ref<ListClass> indexes = SortedIndexList.Get();
  const Long n = values->walkCount();
  indexes->Clear();
  for (Long i = 1; i <= n; ++i) indexes->Add(Variant(i));

  const bool descending = SortMode == SORTMODE_DOWN;
  Long p = 1;
  while (p < n) {
    const int order = Variant::Compare(values->at(p), values->at(p + 1));
    if (descending ? order < 0 : order > 0) {
      values->exchange(p, p + 1);
      indexes->exchange(p, p + 1);
      p -= 2;
      if (p < 0) p = 0;
    }
    ++p;
  }
}

}  // namespace kvx
