// ServerClass: the server object of the object interface, declared with its settings; its
// operations do nothing (one NetSocketClass per connection serves instead).
#pragma once

#include "core/MemberTable.h"
#include "core/Object.h"

namespace kvx {

class ServerClass : public Object {
  KVX_OBJECT(ServerClass)

 public:
  Long UserLimit = 0;
  Long Port = 0;

  void OpenServer() {}
  void CloseServer() {}
};

}  // namespace kvx
