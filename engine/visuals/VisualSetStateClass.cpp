/*
 * Saves a state as a pack of two files, its name and its group of frames, loads it back, and looks
 * up or appends frames. Load reads both parts into locals first; the name and the group change
 * after the last read that can refuse the record.
 */
#include "visuals/VisualSetStateClass.h"

#include "core/ClassRegistry.h"
#include "physics/internal/Records.h"
#include "render3d/internal/Records.h"
#include "visuals/VisualSetFrameClass.h"
#include "visuals/internal/GroupLoad.h"

namespace kvx {

Ref<VisualSetFrameClass> VisualSetStateClass::Frame(Long Index) const {
  return visualsets::Member<VisualSetFrameClass>(*FrameGroup, Index, "frame");
}

Ref<VisualSetFrameClass> VisualSetStateClass::CreateNewFrame() {
  auto frame = MakeRef<VisualSetFrameClass>();
  FrameGroup->Add(frame);
  return frame;
}

Ref<PCKFileClass> VisualSetStateClass::Save() const {
  return records::Pack({records::ValuesFile({Variant(Name)}), FrameGroup->Save()});
}

void VisualSetStateClass::Load(const Ref<PCKFileClass>& File) {
  auto files = records::Open(File, 2, "visual set state");
  String name;
  auto frames = MakeRef<ObjectGroupClass>();
  constexpr Long kDamaged = ErrorNumber::InvalidFileFormat;
  ReadingMember("visual set state", 1, "Name", [&] { records::ReadValues(*files[0], name); }, kDamaged);
  ReadingMember("visual set state", 2, "FrameGroup", [&] { frames->Load(u"VisualSetFrameClass", files[1]); },
                kDamaged);
  Name = std::move(name);
  // Empties the state's own group and adds the loaded frames to it, so references to FrameGroup
  // stay valid. The frames themselves are the newly loaded objects: a reference to an earlier
  // frame no longer leads to a member of this state.
  visualsets::TakeMembers(*FrameGroup, *frames);
}

KVX_DEFINE_MEMBERS(VisualSetStateClass, Object) {
  using C = VisualSetStateClass;
  return {
      Field<&C::Name>(u"Name"),
      Field<&C::FrameGroup>(u"FrameGroup"),
      ReadOnlyProperty<&C::Frame>(u"Frame"),
      Method<&C::CreateNewFrame>(u"CreateNewFrame"),
      Method<&C::Save>(u"Save"),
      Method<&C::Load>(u"Load"),
  };
}

KVX_REGISTER_CLASS(VisualSetStateClass)

}  // namespace kvx
