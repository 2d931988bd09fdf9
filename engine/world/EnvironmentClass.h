// The environment: the world of a game. The engine creates it at initialisation and shuts
// it down first in its own Shutdown.
#pragma once

#include "core/AutoRef.h"
#include "core/Event.h"
#include "core/MemberTable.h"
#include "core/Object.h"
#include "extensions/ExtentionContainerClass.h"
#include "geometry/Vector3DClass.h"

namespace kvx {

class EnvironmentClass : public Object {
  KVX_OBJECT(EnvironmentClass)

  // A new environment whose extension container knows it as its owner (the owner must be
  // held by a reference before it can be named, so construction goes through here).
  static Ref<EnvironmentClass> Create();

  EnvironmentClass();
  ~EnvironmentClass() override;

  // The environment's own extension, owned by it.
  Ref<ExtentionContainerClass> Extention;
  // Drag applied to every mobile body each cycle; all six components start at 1.
  AutoRef<Vector3DClass> AmbientDragFactors;

  // Ends the world; safe to run twice (the engine and the device group may both ask).
  void Shutdown();

  Event<> ShuttingDown{this};
};

}  // namespace kvx
