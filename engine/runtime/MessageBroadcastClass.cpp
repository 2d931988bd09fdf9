/*
 * Publishes the broadcaster's event and its posting method by name, so that callers can look both
 * up.
 */
#include "runtime/MessageBroadcastClass.h"

#include "core/ClassRegistry.h"

namespace kvx {

KVX_DEFINE_MEMBERS(MessageBroadcastClass, Object) {
  using C = MessageBroadcastClass;
  return {
      EventMember<&C::MessagePosted>(u"MessagePosted"),
      Method<&C::PostMessage>(u"PostMessage")};
}
KVX_REGISTER_CLASS(MessageBroadcastClass)

}  // namespace kvx
