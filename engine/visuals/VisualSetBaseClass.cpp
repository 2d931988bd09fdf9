/*
 * Saves a visual set as a pack of three files and loads it back, and looks up or appends its
 * states. Save and Load rely on the same order of files: name, states, properties. Load reads all
 * three into locals before it changes the set, so a reading error leaves through the exception
 * with the old contents still in place.
 */
#include "visuals/VisualSetBaseClass.h"

#include "core/ClassRegistry.h"
#include "physics/internal/Records.h"
#include "render3d/internal/Records.h"
#include "visuals/VisualSetStateClass.h"
#include "visuals/internal/GroupLoad.h"

namespace kvx {

Ref<VisualSetStateClass> VisualSetBaseClass::State(Long Index) const {
  return visualsets::Member<VisualSetStateClass>(*StateGroup, Index, "state");
}

Ref<VisualSetStateClass> VisualSetBaseClass::CreateNewState() {
  auto state = MakeRef<VisualSetStateClass>();
  StateGroup->Add(state);
  return state;
}

Ref<PCKFileClass> VisualSetBaseClass::Save() const {
  return records::Pack({records::ValuesFile({Variant(Name)}), StateGroup->Save(), Properties->Save()});
}

void VisualSetBaseClass::Load(const Ref<PCKFileClass>& File) {
  auto files = records::Open(File, 3, "visual set");
  String name;
  auto states = MakeRef<ObjectGroupClass>();
  auto properties = MakeRef<PropertyGroupClass>();
  constexpr Long kDamaged = ErrorNumber::InvalidFileFormat;
  ReadingMember("visual set", 1, "Name", [&] { records::ReadValues(*files[0], name); }, kDamaged);
  ReadingMember("visual set", 2, "StateGroup", [&] { states->Load(u"VisualSetStateClass", files[1]); }, kDamaged);
  ReadingMember("visual set", 3, "Properties", [&] { properties->Load(files[2]); }, kDamaged);
  Name = std::move(name);
  visualsets::TakeMembers(*StateGroup, *states);
  // The same file is read a second time: the first pass, into a throwaway group, was there to
  // raise the error for a damaged record before Name or the states had changed.
  Properties->Load(files[2]);  // filled: a game holding the group sees what was loaded
}

KVX_DEFINE_MEMBERS(VisualSetBaseClass, Object) {
  using C = VisualSetBaseClass;
  return {
      Field<&C::Name>(u"Name"),
      Field<&C::StateGroup>(u"StateGroup"),
      Field<&C::Properties>(u"Properties"),
      ReadOnlyProperty<&C::State>(u"State"),
      Method<&C::CreateNewState>(u"CreateNewState"),
      Method<&C::Save>(u"Save"),
      Method<&C::Load>(u"Load"),
  };
}

KVX_REGISTER_CLASS(VisualSetBaseClass)

}  // namespace kvx
