// VisualSetStateClass: a named list of frames; frame numbers are positions in FrameGroup.
#pragma once

#include "containers/ObjectGroupClass.h"
#include "core/AutoRef.h"
#include "core/MemberTable.h"
#include "core/Object.h"

namespace kvx {

class PCKFileClass;
class VisualSetFrameClass;

class VisualSetStateClass : public Object {
  KVX_OBJECT(VisualSetStateClass)

 public:
  String Name;
  AutoRef<ObjectGroupClass> FrameGroup;

  // The frame at a position of FrameGroup (the group's errors outside it).
  Ref<VisualSetFrameClass> Frame(Long Index) const;
  // A new frame with every field at its default, appended.
  Ref<VisualSetFrameClass> CreateNewFrame();

  // The record: Name, then FrameGroup's record. Load replaces the name and the frames; a
  // damaged record raises error 321 and leaves the state as it was.
  Ref<PCKFileClass> Save() const;
  void Load(const Ref<PCKFileClass>& File);
};

}  // namespace kvx
