// A step that runs no game code: with the check built in, an event raised inside it ends the
// process and says which event, where it was raised and in which step.
#include "core/QuietStep.h"

#include <gtest/gtest.h>

#include "core/Event.h"
#include "core/MemberTable.h"
#include "core/Object.h"

namespace kvx {
namespace {

class AlarmClass : public Object {
  KVX_OBJECT(AlarmClass)

 public:
  void RaiseAlarm() { Rang.Raise(7); }
  Event<int> Rang{this};
};
KVX_DEFINE_MEMBERS(AlarmClass, Object) {
  using C = AlarmClass;
  return {EventMember<&C::Rang>(u"Rang")};
}

TEST(QuietStepDeathTest, AnEventRaisedInsideAStepAbortsNamingTheEventAndTheStep) {
#if KVX_CHECK_QUIET_STEPS
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Ref<AlarmClass> alarm = MakeRef<AlarmClass>();
  // Nobody listens: the check does not depend on a handler being there to run.
  EXPECT_DEATH(
      {
        const QuietStep step("the test's own step");
        alarm->RaiseAlarm();
      },
      "the event Rang of AlarmClass, raised by .*RaiseAlarm.* at .*QuietStepTest.cpp:[0-9]+, was raised inside the "
      "test's own step");
#else
  GTEST_SKIP() << "built without KVX_CHECK_QUIET_STEPS";
#endif
}

TEST(QuietStep, StepsNestAndEventsOutsideThemRunAsUsual) {
  Ref<AlarmClass> alarm = MakeRef<AlarmClass>();
  int rang = 0;
  auto s = alarm->Rang.Subscribe([&](int) { ++rang; });
  EXPECT_EQ(QuietStep::Current(), nullptr);
  {
    const QuietStep outer("outer");
    {
      const QuietStep inner("inner");
#if KVX_CHECK_QUIET_STEPS
      EXPECT_STREQ(QuietStep::Current(), "inner");
#endif
    }
#if KVX_CHECK_QUIET_STEPS
    EXPECT_STREQ(QuietStep::Current(), "outer");
#endif
  }
  EXPECT_EQ(QuietStep::Current(), nullptr);
  alarm->RaiseAlarm();
  EXPECT_EQ(rang, 1);
}

}  // namespace
}  // namespace kvx
