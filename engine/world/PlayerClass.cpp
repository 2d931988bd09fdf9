/*
 * Links a player to its faction, its user and its extension container, and undoes those links in
 * ReleaseStep. JoinFaction and LeaveFaction each change two sides: the weak Faction here and the
 * faction's FactionMembers list. ReleaseStep leaves the faction first, then forgets the entities,
 * ends the extension and lets go of the user last.
 */
#include "world/PlayerClass.h"

#include "core/ClassRegistry.h"
#include "core/Error.h"
#include "world/FactionClass.h"
#include "world/UserClass.h"

namespace kvx {

Ref<PlayerClass> PlayerClass::Create() {
  Ref<PlayerClass> player = MakeRef<PlayerClass>();
  player->Extention->SetParentObject(player);
  return player;
}

PlayerClass::PlayerClass() : Extention(MakeRef<ExtentionContainerClass>()) {}

PlayerClass::~PlayerClass() {
  // The container may outlive this player in a game's hands; it must not name a dead owner.
  if (Extention) Extention->SetParentObject(nullptr);
}

void PlayerClass::JoinFaction(const Ref<FactionClass>& DestFaction) {
  if (!DestFaction) ThrowNothing("DestFaction");
  Faction = DestFaction;
  DestFaction->FactionMembers->Add(Ref<PlayerClass>(this));
}

void PlayerClass::LeaveFaction() {
  Ref<FactionClass> faction = Faction.Get();
  if (!faction) ThrowNothing("Faction");
  ObjectGroupClass& members = *faction->FactionMembers;
  members.Remove(members.GetIndex_ByObject(Ref<PlayerClass>(this)));
  Faction = nullptr;
}

void PlayerClass::ReleaseStep() {
  // The user may hold the last reference to this player; self keeps it alive once user->Player is
  // cleared.
  Ref<PlayerClass> self(this);
  // LeaveFaction throws when there is no faction, so a player without one skips it.
  if (Faction) LeaveFaction();
  OwnedEntities->Clear();
  // The extension ends once: terminated here and emptied, so that dropping its container
  // does not end it a second time.
  if (Extention && Extention->HasObject() != kFalse) {
    Extention->Terminate();
    Extention->ExtentionObject = nullptr;
  }
  // The old container may still be held elsewhere, so it is cut from this player before a new one
  // takes its place.
  if (Extention) Extention->SetParentObject(nullptr);
  Extention = MakeRef<ExtentionContainerClass>();
  Extention->SetParentObject(self);
  if (Ref<UserClass> user = User.Get()) {
    user->Player = nullptr;
    User = nullptr;
  }
}

KVX_DEFINE_MEMBERS(PlayerClass, Object) {
  using C = PlayerClass;
  return {
      Field<&C::Name>(u"Name"),
      Field<&C::Faction>(u"Faction"),
      Field<&C::OwnedEntities>(u"OwnedEntities"),
      Field<&C::Properties>(u"Properties"),
      ReadOnlyField<&C::Extention>(u"Extention"),
      Field<&C::User>(u"User"),
      Field<&C::Score>(u"Score"),
      Field<&C::PlayerType>(u"PlayerType"),
      Method<&C::JoinFaction>(u"JoinFaction"),
      Method<&C::LeaveFaction>(u"LeaveFaction"),
  };
}

namespace {
const detail::ClassRegistration registration(u"PlayerClass", [] { return ObjectRef(PlayerClass::Create()); });
}  // namespace

}  // namespace kvx
