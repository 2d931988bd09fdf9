// FactionClass: a side of players with shared scores. Members are held in joining order; a
// member's Faction names the faction weakly. Players have no records, so only a faction
// without members saves and loads; Load changes nothing unless the whole record is good.
#pragma once

#include "containers/ObjectGroupClass.h"
#include "containers/PropertyGroupClass.h"
#include "core/AutoRef.h"
#include "core/MemberTable.h"
#include "core/Object.h"

namespace kvx {

class PlayerClass;

class FactionClass : public Object {
  KVX_OBJECT(FactionClass)

  String Name;
  AutoRef<PropertyGroupClass> Properties;
  // By name "Members" (the C++ name Members is the member table of every object).
  AutoRef<ObjectGroupClass> FactionMembers;  // of PlayerClass, in joining order
  Long CollectiveScore = 0;
  Long Wins = 0;
  Long Losses = 0;

  // Element Index of Members (error 9 outside 1..Count); Nothing when it is not a player.
  Ref<PlayerClass> Member(Long Index) const;
  Ref<PCKFileClass> Save() const;
  void Load(const Ref<PCKFileClass>& File);
};

}  // namespace kvx
