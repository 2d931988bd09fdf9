/*
 * Makes Run raise RunObjects and offers both by name, together with the timer that the constructor
 * creates, so ThreadTimer is set from the start.
 */
#include "core/ThreadClass.h"

#include "core/ClassRegistry.h"
#include "core/TimerClass.h"

namespace kvx {

KVX_DEFINE_MEMBERS(ThreadClass, Object) {
  using C = ThreadClass;
  return {
      EventMember<&C::RunObjects>(u"RunObjects"),
      Field<&C::ThreadTimer>(u"ThreadTimer"), Method<&C::Run>(u"Run")};
}
KVX_REGISTER_CLASS(ThreadClass)

ThreadClass::ThreadClass() : ThreadTimer(MakeRef<TimerClass>()) {}

void ThreadClass::Run() { RunObjects.Raise(); }

}  // namespace kvx
