/*
 * Raises Tick from the engine's cycle: enabling subscribes onEngineCycle to the current engine's
 * RunKVX, and each notification compares the clock with the last tick. A cycle raises at most one
 * Tick, however many intervals have passed.
 */
#include "core/TimerClass.h"

#include "core/ClassRegistry.h"
#include "core/Clock.h"
#include "core/EngineBase.h"

namespace kvx {

KVX_DEFINE_MEMBERS(TimerClass, Object) {
  using C = TimerClass;
  return {
      EventMember<&C::Tick>(u"Tick"),
      Field<&C::tInterval>(u"tInterval"),
      Property<&C::GetInterval, &C::LetInterval>(u"Interval"),
      Property<&C::GetEnabled, &C::LetEnabled>(u"Enabled"),
      Method<&C::RaiseTick>(u"RaiseTick"),
  };
}
KVX_REGISTER_CLASS(TimerClass)

Long TimerClass::GetInterval() const { return Variant(tInterval * 1000.0).ToLong(); }

// The interval is kept in seconds: 250 is stored as 0.25.
void TimerClass::LetInterval(Long milliseconds) { tInterval = milliseconds / 1000.0; }

void TimerClass::LetEnabled(Boolean value) {
  enabled_ = value;
  if (value == kTrue) {
    // Dropped first so that enabling twice leaves one subscription; with no current engine the
    // timer counts as enabled but gets no cycles.
    cycle_.Reset();
    if (const Ref<EngineBase> engine = CurrentEngineBase()) {
      cycle_ = engine->RunKVX.Subscribe([this] { onEngineCycle(); });
    }
  } else if (value == kFalse) {
    cycle_.Reset();
  }
}

void TimerClass::RaiseTick() { Tick.Raise(); }

void TimerClass::onEngineCycle() {
  Ref<TimerClass> keep(this);  // a Tick handler may drop the game's last reference
  if (Clock::Now() - lastTick_ > tInterval) {
    // The next interval counts from this moment, not from when the tick was due.
    lastTick_ = Clock::Now();
    Tick.Raise();
  }
}

}  // namespace kvx
