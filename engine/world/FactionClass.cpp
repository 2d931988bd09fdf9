/*
 * Packs a faction into a three-entry record and reads it back in two phases: the entries are first
 * decoded into locals and temporary objects, then carried over into the faction. Save and Load
 * rely on the same entry order, so both must change together. The member table makes the fields
 * and methods reachable by name.
 */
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
  static constexpr std::string_view kRecord = "faction";
  const std::vector<Ref<PCKFileClass>> files = CompositeRecord::Open(File, 3, kRecord);
  String name;
  Long score, wins, losses;
  ReadingMember(kRecord, 1, "values", [&] {
    // Reads follow the Put order in Save: name, score, wins, losses.
    RecordReader r(*files[0]);
    name = r.GetString();
    score = r.GetLong();
    wins = r.GetLong();
    losses = r.GetLong();
  });
  // Tried out here because the real load of Properties runs after Name and the scores have
  // changed.
  ReadingMember(kRecord, 2, "Properties", [&] { CheckLoads<PropertyGroupClass>(files[1]); });
  auto members = MakeRef<ObjectGroupClass>();
  ReadingMember(kRecord, 3, "Members", [&] { members->Load(u"PlayerClass", files[2]); });
  Name = std::move(name);
  CollectiveScore = score;
  Wins = wins;
  Losses = losses;
  Properties->Load(files[1]);
  // Without the Clear, earlier members would remain beside the loaded ones.
  FactionMembers->Clear();
  FactionMembers->Merge(members);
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
