// Timers on an injected clock, counters, threads and message broadcasting.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "core/Clock.h"
#include "core/Error.h"
#include "core/MessagePump.h"
#include "core/ThreadClass.h"
#include "runtime/CounterClass.h"
#include "runtime/EngineDeviceClass.h"
#include "runtime/GlobalsClass.h"
#include "runtime/MessageBroadcastClass.h"
#include "runtime/ProcessObjects.h"
#include "core/TimerClass.h"
#include "support/ErrorOf.h"

namespace kvx {
namespace {

class ClockFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // The source reads the member at each call, so a test moves time just by changing it, and no
    // test has to sleep.
    Clock::SetSourceForTesting([this] { return now; });
  }
  void TearDown() override {
    // The engine ends while the injected clock is still in place. The clock is then reset because
    // its lambda holds a pointer to this fixture, which is about to be destroyed.
    if (Ref<EngineDeviceClass> e = ProcessObjects::CurrentEngine()) e->Shutdown();
    Clock::SetSourceForTesting({});
  }
  double now = 1000.0;
};

TEST(TimerIntervalTest, MillisecondsRoundHalfToEven) {
  struct Case {
    double seconds;
    Long milliseconds;
  };
  // Exact halves go to the even neighbour: 0.0025 s is 2.5 ms and gives 2, while 0.0035 s is 3.5
  // ms and gives 4. Rounding half away from zero would give 3 for the first, and truncation would
  // give 3 for the second.
  for (const Case& c : {Case{1.5, 1500}, Case{0.0025, 2}, Case{0.0035, 4}, Case{0.0005, 0}, Case{0.0015, 2},
                        Case{-0.0025, -2}, Case{0, 0}}) {
    Ref<TimerClass> t = MakeRef<TimerClass>();
    t->tInterval = c.seconds;
    EXPECT_EQ(t->GetInterval(), c.milliseconds) << c.seconds;
  }
  Ref<TimerClass> t = MakeRef<TimerClass>();
  t->LetInterval(1500);
  EXPECT_DOUBLE_EQ(t->tInterval, 1.5);
}

using TimerTest = ClockFixture;

TEST_F(TimerTest, EnabledValuesSubscribeUnsubscribeOrOnlyStore) {
  Ref<EngineDeviceClass> e = Globals().CreateEngine();
  struct Case {
    std::int16_t first;
    std::int16_t second;
    std::size_t subscribers;
    std::int16_t readBack;
  };
  // kTrue subscribes, and a repeat does not subscribe twice. 0 unsubscribes. Another value such as
  // 1 is stored and read back but leaves the subscription as it was: after kTrue the count stays
  // 1, after 0 it stays 0.
  for (const Case& c : {Case{kTrue, kTrue, 1, kTrue}, Case{kTrue, 0, 0, 0}, Case{kTrue, 1, 1, 1}, Case{0, 1, 0, 1},
                        Case{1, kTrue, 1, kTrue}}) {
    Ref<TimerClass> t = MakeRef<TimerClass>();
    t->LetEnabled(static_cast<Boolean>(c.first));
    t->LetEnabled(static_cast<Boolean>(c.second));
    // The engine is shared by the cases, so a count of 0 in the second one also shows that the
    // first case's timer gave up its subscription when it was destroyed.
    EXPECT_EQ(e->RunKVX.SubscriberCount(), c.subscribers) << c.first << " then " << c.second;
    EXPECT_EQ(t->GetEnabled(), static_cast<Boolean>(c.readBack));
  }
}

TEST_F(TimerTest, TicksAtMostOncePerCycleWhenTheIntervalHasPassed) {
  Ref<EngineDeviceClass> e = Globals().CreateEngine();
  Ref<TimerClass> t = MakeRef<TimerClass>();
  t->tInterval = 0.5;
  int ticks = 0;
  auto s = t->Tick.Subscribe([&] { ++ticks; });
  t->LetEnabled(kTrue);

  e->Run();  // the last tick time starts at 0: the first cycle ticks at once
  EXPECT_EQ(ticks, 1);
  EXPECT_EQ(t->LastTickTime(), 1000.0);
  // The elapsed time is now exactly 0.5, which binary floating point holds without error, so the
  // comparison really meets the boundary.
  now += 0.5;  // not strictly greater than the interval
  e->Run();
  EXPECT_EQ(ticks, 1);
  // The clock stands at 1010.5. The tick sets the last tick time to that moment, so the missed
  // intervals are dropped and not made up in later cycles.
  now += 10;  // many intervals, still one tick
  e->Run();
  EXPECT_EQ(ticks, 2);

  t->LetEnabled(kFalse);
  now += 10;
  e->Run();
  EXPECT_EQ(ticks, 2);
  // 10 seconds have passed since the last tick at 1010.5, so the next cycle ticks at once. Had
  // enabling restarted the interval, this cycle would stay silent.
  t->LetEnabled(kTrue);  // re-enabling keeps the last tick time
  e->Run();
  EXPECT_EQ(ticks, 3);
  t->RaiseTick();  // whatever the flag and interval
  EXPECT_EQ(ticks, 4);
}

TEST_F(TimerTest, ZeroIntervalTicksOnlyWhenTheClockMoved) {
  Ref<EngineDeviceClass> e = Globals().CreateEngine();
  Ref<TimerClass> t = MakeRef<TimerClass>();
  int ticks = 0;
  auto s = t->Tick.Subscribe([&] { ++ticks; });
  t->LetEnabled(kTrue);
  // The first cycle sees 1000 seconds since time 0 and ticks. The second sees 0 seconds, which is
  // not greater than the interval of 0.
  e->Run();
  e->Run();
  EXPECT_EQ(ticks, 1);
  now += 0.001;
  e->Run();
  EXPECT_EQ(ticks, 2);
}

TEST_F(TimerTest, EnablingWithoutAnEngineSubscribesToNothing) {
  Ref<TimerClass> t = MakeRef<TimerClass>();
  // The flag is stored even though there is no cycle to join. An engine created later does not
  // pick the timer up, so it reads as enabled yet never ticks here.
  t->LetEnabled(kTrue);
  Ref<EngineDeviceClass> e = Globals().CreateEngine();
  int ticks = 0;
  auto s = t->Tick.Subscribe([&] { ++ticks; });
  e->Run();
  EXPECT_EQ(ticks, 0);
  EXPECT_EQ(t->GetEnabled(), kTrue);
}

TEST_F(TimerTest, ATimerDroppedInsideItsOwnTickIsSafe) {
  Ref<EngineDeviceClass> e = Globals().CreateEngine();
  Ref<TimerClass> t = MakeRef<TimerClass>();
  int ticks = 0;
  // The handler captures the reference itself and clears it while the timer is still raising Tick,
  // so the timer has to be kept alive until the raise returns.
  Subscription s = t->Tick.Subscribe([&] {
    ++ticks;
    t = nullptr;  // the game's last reference
  });
  t->LetEnabled(kTrue);
  e->Run();
  // The subscription outlives the timer whose event it belongs to, so resetting it must work after
  // that event is gone.
  s.Reset();
  e->Run();
  EXPECT_EQ(ticks, 1);
  EXPECT_EQ(e->RunKVX.SubscriberCount(), 0u);
}

using WaitTest = ClockFixture;

TEST_F(WaitTest, WaitsPumpMessagesUntilTheTimeHasPassed) {
  // Stands in for passing time: each pump moves the clock on by one step, so the number of passes
  // tells how often the wait looped.
  struct Stepper : MessageSource {
    double* clock;
    double step;
    int passes = 0;
    void PumpMessages() override {
      ++passes;
      *clock += step;
    }
  };
  struct Case {
    bool seconds;
    Single amount;
    double step;
    int passes;
  };
  // A wait goes on until the elapsed time is greater than the amount. 10 ms in steps of 4 ms
  // passes 4, 8 and 12, so three passes. 1 s in steps of 0.25 stands at exactly 1 after four, so
  // it needs a fifth. An amount of 0 still pumps once, and -1 is over before the first pass.
  for (const Case& c :
       {Case{false, 10, 0.004, 3}, Case{true, 1, 0.25, 5}, Case{false, 0, 0.1, 1}, Case{true, -1, 0.1, 0}}) {
    Stepper s;
    now = 1000.0;
    s.clock = &now;
    s.step = c.step;
    MessagePump::Register(&s);
    if (c.seconds) {
      Globals().Wait_Seconds(c.amount);
    } else {
      Globals().Wait_Milliseconds(c.amount);
    }
    // The source lives on the stack of this iteration, so it must leave the pump before the
    // iteration ends.
    MessagePump::Unregister(&s);
    EXPECT_EQ(s.passes, c.passes) << c.amount;
  }
}

// A delay that is not a number (0/0) or is infinite would never end: it is refused at once.
TEST_F(WaitTest, ATimeThatIsNotFiniteIsRefused) {
  const Single nan = std::numeric_limits<Single>::quiet_NaN(), inf = std::numeric_limits<Single>::infinity();
  // Negative infinity is refused as well, although a finite negative amount simply returns without
  // pumping.
  for (Single amount : {nan, inf, -inf}) {
    SCOPED_TRACE(amount);
    EXPECT_EQ(test::ErrorOf([&] { Globals().Wait_Milliseconds(amount); }), ErrorNumber::InvalidArgument);
    EXPECT_EQ(test::ErrorOf([&] { Globals().Wait_Seconds(amount); }), ErrorNumber::InvalidArgument);
  }
}

TEST(CounterTest, ReportsEveryNthCall) {
  struct Case {
    Long duration;
    std::vector<Boolean> results;
  };
  // The count starts over after each report, so a duration of 3 reports on calls 3 and 6.
  // Durations of 1, 0 and below report on every call.
  for (const Case& c : {Case{3, {kFalse, kFalse, kTrue, kFalse, kFalse, kTrue}}, Case{1, {kTrue, kTrue}},
                        Case{0, {kTrue}}, Case{-5, {kTrue, kTrue}}}) {
    Ref<CounterClass> counter = MakeRef<CounterClass>();
    counter->Duration = c.duration;
    for (std::size_t i = 0; i < c.results.size(); ++i) {
      EXPECT_EQ(counter->Tick(), c.results[i]) << "duration " << c.duration << " call " << i + 1;
    }
  }
  Ref<CounterClass> counter = MakeRef<CounterClass>();
  counter->Duration = 3;
  counter->Tick();
  // Reset drops the one call already counted, so three more are needed before the next report.
  counter->Reset();
  EXPECT_EQ(counter->Tick(), kFalse);
  EXPECT_EQ(counter->Tick(), kFalse);
  EXPECT_EQ(counter->Tick(), kTrue);
  counter->CurrentTick = 2147483647;  // wraps instead of overflowing
  counter->Duration = 2;
  EXPECT_EQ(counter->Tick(), kFalse);
  // The wrapped count is far below the duration of 2, hence no report. The lowest value is written
  // as a subtraction because 2147483648 does not fit an int before the minus sign applies.
  EXPECT_EQ(counter->CurrentTick, -2147483647 - 1);
}

TEST(ThreadTest, RunRaisesRunObjectsAndTheTimerIsIdle) {
  Ref<ThreadClass> thread = MakeRef<ThreadClass>();
  const Ref<TimerClass>& timer = thread->ThreadTimer;  // typed: a game needs no cast
  ASSERT_TRUE(timer);
  EXPECT_TRUE(thread->GetProperty(u"ThreadTimer").ToObject() == timer);
  EXPECT_EQ(timer->GetEnabled(), kFalse);
  EXPECT_EQ(timer->tInterval, 0.0);
  int runs = 0;
  auto s = thread->RunObjects.Subscribe([&] { ++runs; });
  thread->Run();
  thread->Invoke(u"Run");
  EXPECT_EQ(runs, 2);
}

TEST(MessageBroadcastTest, PostMessageIsByReference) {
  Ref<MessageBroadcastClass> b = MakeRef<MessageBroadcastClass>();
  Variant untouched(Long{7});
  b->PostMessage(untouched);  // no subscribers
  EXPECT_EQ(untouched, Variant(Long{7}));

  // Subscribers run in the order they subscribed, and each gets what the one before left: 4
  // becomes 40, then the text "40!".
  auto first = b->MessagePosted.Subscribe([](Variant& m) { m = Variant(m.ToLong() * 10); });
  auto second = b->MessagePosted.Subscribe([](Variant& m) { m = Variant(m.ToText() + u"!"); });
  Variant message(Long{4});
  b->PostMessage(message);
  EXPECT_EQ(message, Variant(u"40!"));

  std::vector<Variant> args{Variant(Long{2})};  // the same by name
  b->Invoke(u"PostMessage", args);
  // The changed value comes back in the caller's own argument vector, so a call by name also
  // passes by reference.
  EXPECT_EQ(args[0], Variant(u"20!"));
}

}  // namespace
}  // namespace kvx
