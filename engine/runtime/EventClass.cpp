/*
 * Publishes an event record's type, context and property group by name and registers the class.
 */
#include "runtime/EventClass.h"

#include "core/ClassRegistry.h"

namespace kvx {

KVX_DEFINE_MEMBERS(EventClass, Object) {
  using C = EventClass;
  return {Field<&C::EventType>(u"EventType"), Field<&C::EventContext>(u"EventContext"),
          Field<&C::Properties>(u"Properties")};
}
KVX_REGISTER_CLASS(EventClass)

}  // namespace kvx
