/*
 * Binds a user to a player on both sides and stores the user's name and credits as a record. Save
 * and Load share one order, name then credits; the player and the controller stay out of the
 * record.
 */
#include "world/UserClass.h"

#include "core/ClassRegistry.h"
#include "core/Error.h"
#include "physics/internal/Records.h"
#include "storage/PCKFileClass.h"
#include "world/PlayerClass.h"

namespace kvx {

void UserClass::SetPlayer(const Ref<PlayerClass>& nPlayer) {
  Ref<UserClass> self(this);
  if (Player) {
    // The old player may have been taken by another user since: that user's link stays.
    if (Player->User.Live() == this) Player->User = nullptr;
    Player = nullptr;
  }
  Player = nPlayer;
  // An empty nPlayer only detaches: Player ends up as Nothing.
  if (nPlayer) nPlayer->User = self;
}

Ref<PCKFileClass> UserClass::Save() const { return RecordWriter().Put(Name).Put(Credits).Finish(); }

void UserClass::Load(const Ref<PCKFileClass>& File) {
  if (!File) ThrowNothing("File");
  // Locals take the values first, so a failure at the credits leaves the old name in place.
  String name;
  Long credits;
  {
    RecordReader r(*File);
    name = r.GetString();
    credits = r.GetLong();
  }
  Name = std::move(name);
  Credits = credits;
}

KVX_DEFINE_MEMBERS(UserClass, Object) {
  using C = UserClass;
  return {
      Field<&C::Name>(u"Name"),
      Field<&C::Player>(u"Player"),
      Field<&C::Credits>(u"Credits"),
      Field<&C::Controller>(u"Controller"),
      Method<&C::SetPlayer>(u"SetPlayer"),
      Method<&C::Save>(u"Save"),
      Method<&C::Load>(u"Load"),
  };
}

KVX_REGISTER_CLASS(UserClass)

}  // namespace kvx
