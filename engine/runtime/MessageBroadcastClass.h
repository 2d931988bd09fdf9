// Forwards a posted value to every subscriber, by reference: a subscriber's change to the
// message is what the poster sees after the call.
#pragma once

#include "core/Event.h"
#include "core/MemberTable.h"
#include "core/Object.h"

namespace kvx {

class MessageBroadcastClass : public Object {
  KVX_OBJECT(MessageBroadcastClass)

  void PostMessage(Variant& Message) { MessagePosted.Raise(Message); }

  Event<Variant&> MessagePosted{this};
};

}  // namespace kvx
