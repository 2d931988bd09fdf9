#include "world/FactionClass.h"

#include "core/ClassRegistry.h"
#include "physics/internal/Records.h"
#include "storage/PCKFileClass.h"
#include "world/PlayerClass.h"

namespace kvx {

Ref<PlayerClass> FactionClass::Member(Long Index) const {
  return RefCast<PlayerClass>(FactionMembers->StoredObjects(Index));
}

Ref<PCKFileClass> FactionClass::Save() const {
  return CompositeRecord::Pack({RecordWriter().Put(Name).Put(CollectiveScore).Put(Wins).Put(Losses).Finish(),
                                Properties->Save(), FactionMembers->Save()});
}

void FactionClass::Load(const Ref<PCKFileClass>& File) {
  const std::vector<Ref<PCKFileClass>> files = CompositeRecord::Open(File, 3, "faction");
  String name;
  Long score, wins, losses;
  {
    RecordReader r(*files[0]);
    name = r.GetString();
    score = r.GetLong();
    wins = r.GetLong();
    losses = r.GetLong();
  }
  auto properties = MakeRef<PropertyGroupClass>();
  properties->Load(files[1]);
  auto members = MakeRef<ObjectGroupClass>();
  members->Load(u"PlayerClass", files[2]);
  Name = std::move(name);
  CollectiveScore = score;
  Wins = wins;
  Losses = losses;
  Properties = std::move(properties);
  FactionMembers = std::move(members);
}

KVX_DEFINE_MEMBERS(FactionClass, Object) {
  using C = FactionClass;
  return {
      Field<&C::Name>(u"Name"),
      Field<&C::Properties>(u"Properties"),
      Field<&C::FactionMembers>(u"Members"),
      Field<&C::CollectiveScore>(u"CollectiveScore"),
      Field<&C::Wins>(u"Wins"),
      Field<&C::Losses>(u"Losses"),
      ReadOnlyProperty<&C::Member>(u"Member"),
      Method<&C::Save>(u"Save"),
      Method<&C::Load>(u"Load"),
  };
}

KVX_REGISTER_CLASS(FactionClass)

}  // namespace kvx
