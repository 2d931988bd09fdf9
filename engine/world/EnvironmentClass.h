// The environment: the world of a game. The engine creates it at initialisation and shuts
// it down first in its own Shutdown.
#pragma once

#include "core/Event.h"
#include "core/MemberTable.h"
#include "core/Object.h"

namespace kvx {

class EnvironmentClass : public Object {
  KVX_OBJECT(EnvironmentClass)

  // Ends the world; safe to run twice (the engine and the device group may both ask).
  void Shutdown();

  Event<> ShuttingDown{this};
};

}  // namespace kvx
