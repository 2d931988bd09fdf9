// VisualSetFrameClass: one frame of a visual-set state: the model it shows, for how many
// engine cycles, and which state and frame follow it. A frame whose next indexes are both 0
// or less is final: an instance stays on it.
#pragma once

#include "core/AutoRef.h"
#include "core/MemberTable.h"
#include "core/Object.h"
#include "render3d/ModelClass.h"

namespace kvx {

class PCKFileClass;

class VisualSetFrameClass : public Object {
  KVX_OBJECT(VisualSetFrameClass)

 public:
  Long NextStateIndex = 0;  // 0 or less keeps the state
  Long NextFrameIndex = 0;  // 0 or less keeps the frame number
  Long Duration = 0;        // cycles shown; below 1 counts as 1
  AutoRef<ModelClass> Model;

  // The record: a first file of the three integers and a boolean False (14 bytes), then the
  // model's record. Load replaces Model by a new model loaded from the record; a damaged
  // record raises error 321 and leaves the frame as it was.
  Ref<PCKFileClass> Save() const;
  void Load(const Ref<PCKFileClass>& File);
};

}  // namespace kvx
