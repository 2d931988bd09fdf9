// An object thread: a notification channel, not an operating-system thread. Whoever calls
// Run notifies every subscriber of RunObjects; the engine runs its primary thread once per
// cycle.
#pragma once

#include "core/Event.h"
#include "core/MemberTable.h"
#include "core/Object.h"
#include "core/TimerClass.h"

namespace kvx {

class ThreadClass : public Object {
  KVX_OBJECT(ThreadClass)

  ThreadClass();

  // A disabled TimerClass made with the thread, for the game; the thread never uses it.
  Ref<TimerClass> ThreadTimer;

  void Run();

  Event<> RunObjects{this};
};

}  // namespace kvx
