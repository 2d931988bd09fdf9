// VisualSetBaseClass: the animation template of an entity type: a named list of states, each a
// list of timed frames carrying models. Templates hold data only and are shared by every
// instance playing them, so a change shows at once in all of them.
#pragma once

#include "containers/ObjectGroupClass.h"
#include "containers/PropertyGroupClass.h"
#include "core/AutoRef.h"
#include "core/MemberTable.h"
#include "core/Object.h"

namespace kvx {

class PCKFileClass;
class VisualSetStateClass;

class VisualSetBaseClass : public Object {
  KVX_OBJECT(VisualSetBaseClass)

 public:
  String Name;
  AutoRef<ObjectGroupClass> StateGroup;  // state numbers are positions here, from 1
  AutoRef<PropertyGroupClass> Properties;

  Ref<VisualSetStateClass> State(Long Index) const;
  Ref<VisualSetStateClass> CreateNewState();

  // The record: Name, StateGroup's record, Properties' record. Load replaces all three; a
  // damaged record raises error 321 and leaves the set as it was.
  Ref<PCKFileClass> Save() const;
  void Load(const Ref<PCKFileClass>& File);
};

}  // namespace kvx
