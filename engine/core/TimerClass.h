// A timer that ticks at most once per engine cycle, when its interval has elapsed since the
// last tick. It listens to the engine's per-cycle event (through EngineBase, so that object
// threads, which hand one to the game, can hold it) only while enabled with true.
#pragma once

#include "core/Event.h"
#include "core/MemberTable.h"
#include "core/Object.h"

namespace kvx {

class TimerClass : public Object {
  KVX_OBJECT(TimerClass)

  // The interval in seconds.
  double tInterval = 0;

  // Milliseconds: tInterval x 1000 to the nearest integer (halves to even).
  Long GetInterval() const;
  void LetInterval(Long milliseconds);

  Boolean GetEnabled() const noexcept { return enabled_; }
  // -1 subscribes to the current engine's cycle (replacing an earlier subscription), 0 drops
  // the subscription, any other value is stored and changes nothing else.
  void LetEnabled(Boolean value);

  void RaiseTick();

  Event<> Tick{this};

  // The time of the last tick on the engine clock; tests read it.
  double LastTickTime() const noexcept { return lastTick_; }

 private:
  void onEngineCycle();

  Boolean enabled_ = kFalse;
  double lastTick_ = 0;
  Subscription cycle_;
};

}  // namespace kvx
