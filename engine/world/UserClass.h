// UserClass: the person or remote peer behind a player, with credits and a controller.
// The user holds its player; the player names the user weakly. The record holds the name and
// the credits; Load changes nothing unless the whole record is good.
#pragma once

#include "core/MemberTable.h"
#include "core/Object.h"
#include "input/ControllerClass.h"

namespace kvx {

class PCKFileClass;
class PlayerClass;

class UserClass : public Object {
  KVX_OBJECT(UserClass)

  String Name;
  Ref<PlayerClass> Player;
  Long Credits = 0;
  Ref<ControllerClass> Controller;  // the user's controller, or Nothing (another class is error 13)

  // Detaches the previous player (its User becomes empty when it still names this user), then
  // binds nPlayer both ways. A user nPlayer had before is not told.
  void SetPlayer(const Ref<PlayerClass>& nPlayer);
  Ref<PCKFileClass> Save() const;
  void Load(const Ref<PCKFileClass>& File);
};

}  // namespace kvx
