/*
 * Makes two settings and two operations reachable by name; the operations run the empty bodies in
 * the header.
 */
#include "net/ServerClass.h"

#include "core/ClassRegistry.h"

namespace kvx {

KVX_DEFINE_MEMBERS(ServerClass, Object) {
  using C = ServerClass;
  return {
      Field<&C::UserLimit>(u"UserLimit"),
      Field<&C::Port>(u"Port"),
      Method<&C::OpenServer>(u"OpenServer"),
      Method<&C::CloseServer>(u"CloseServer"),
  };
}

KVX_REGISTER_CLASS(ServerClass)

}  // namespace kvx
