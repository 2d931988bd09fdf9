// PlayerClass: a party that owns entities, belongs to a faction and may carry a game
// extension. The environment creates players and runs the release step when it destroys one.
//
// Ownership: the environment holds its players; Faction and User name their objects weakly
// (the faction lists its members, the user holds its player); OwnedEntities holds the
// entities created for the player, which name it weakly back.
#pragma once

#include "containers/ObjectGroupClass.h"
#include "containers/PropertyGroupClass.h"
#include "core/AutoRef.h"
#include "core/MemberTable.h"
#include "core/Object.h"
#include "core/WeakRef.h"
#include "extensions/ExtentionContainerClass.h"

namespace kvx {

class FactionClass;
class UserClass;

enum kvxPlayerTypeConstants : Long {
  PT_LOCAL = 1,
  PT_REMOTE = 2,
};

enum kvxScopeConstants : Long {
  SCOPE_WORLD = 1,
  SCOPE_FACTION = 2,
  SCOPE_TEAM = 3,
  SCOPE_PARENT = 4,
  SCOPE_PEERS = 5,
  SCOPE_SELF = 6,
  SCOPE_CHILDREN = 7,
};

enum kvxHeirarchyConstants : Long {
  HEIRARCHY_FACTION = 1,
  HEIRARCHY_GROUP = 2,
  HEIRARCHY_PEER = 3,
  HEIRARCHY_PARENT = 4,
  HEIRARCHY_CHILD = 5,
};

enum kvxInteractionProtocolConstants : Long {
  InteractionProtocol_Peer = 1,
  InteractionProtocol_Master = 2,
  InteractionProtocol_Slave = 3,
};

class PlayerClass : public Object {
  KVX_OBJECT(PlayerClass)

  // A new player whose extension container knows it as its owner.
  static Ref<PlayerClass> Create();
  PlayerClass();
  ~PlayerClass() override;

  String Name;
  WeakRef<FactionClass> Faction;            // the faction joined last
  AutoRef<ObjectGroupClass> OwnedEntities;  // of EntityInstanceClass
  AutoRef<PropertyGroupClass> Properties;
  Ref<ExtentionContainerClass> Extention;
  WeakRef<UserClass> User;
  Long Score = 0;
  kvxPlayerTypeConstants PlayerType = static_cast<kvxPlayerTypeConstants>(0);

  // Names DestFaction and joins its Members; a faction joined before keeps the player listed.
  void JoinFaction(const Ref<FactionClass>& DestFaction);
  // Leaves the faction named by Faction (error 91 when there is none).
  void LeaveFaction();

  // Engine-internal: the release step of the environment's DestroyPlayer. Leaves the faction,
  // forgets the owned entities, ends the extension once (a later read of Extention finds a new,
  // empty container) and detaches the user.
  void ReleaseStep();
};

}  // namespace kvx
