/*
 * Writes a frame as a pack of two files, its numbers and its model's record, and reads them back
 * in that order. Load fills locals and a fresh model before it assigns the first field, so an
 * error in either part ends it early.
 */
#include "visuals/VisualSetFrameClass.h"

#include "core/ClassRegistry.h"
#include "physics/internal/Records.h"
#include "render3d/internal/Records.h"

namespace kvx {

Ref<PCKFileClass> VisualSetFrameClass::Save() const {
  // The trailing boolean is part of the layout; Load does not read it.
  return records::Pack({records::ValuesFile({Variant(NextStateIndex), Variant(NextFrameIndex), Variant(Duration),
                                             Variant(kFalse)}),
                        Model->Save()});
}

void VisualSetFrameClass::Load(const Ref<PCKFileClass>& File) {
  auto files = records::Open(File, 2, "visual set frame");
  Long next = 0, nextFrame = 0, duration = 0;
  auto model = MakeRef<ModelClass>();
  constexpr Long kDamaged = ErrorNumber::InvalidFileFormat;
  ReadingMember("visual set frame", 1, "values", [&] { records::ReadValues(*files[0], next, nextFrame, duration); },
                kDamaged);
  ReadingMember("visual set frame", 2, "Model", [&] { model->Load(files[1]); }, kDamaged);
  NextStateIndex = next;
  NextFrameIndex = nextFrame;
  Duration = duration;
  // The reference moves to the new model and the old one is not refilled, so whoever still holds
  // the old model does not see the loaded one.
  Model = model;
}

KVX_DEFINE_MEMBERS(VisualSetFrameClass, Object) {
  using C = VisualSetFrameClass;
  return {
      Field<&C::NextStateIndex>(u"NextStateIndex"),
      Field<&C::NextFrameIndex>(u"NextFrameIndex"),
      Field<&C::Duration>(u"Duration"),
      Field<&C::Model>(u"Model"),
      Method<&C::Save>(u"Save"),
      Method<&C::Load>(u"Load"),
  };
}

KVX_REGISTER_CLASS(VisualSetFrameClass)

}  // namespace kvx
