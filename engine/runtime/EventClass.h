// A record for a game's own events: a type, a context and free properties.
#pragma once

#include "containers/PropertyGroupClass.h"
#include "core/AutoRef.h"
#include "core/MemberTable.h"
#include "core/Object.h"

namespace kvx {

class EventClass : public Object {
  KVX_OBJECT(EventClass)

  Long EventType = 0;
  Long EventContext = 0;
  AutoRef<PropertyGroupClass> Properties;
};

}  // namespace kvx
