// Holds the game's cycle to a steady rate, so the car's speed is the game's and not the
// machine's: the world advances one step per cycle whatever the rate, so the pace changes how
// fast a player sees the world move, never what it does.
//
// Each cycle is due a whole period after the one before it; a cycle that comes early waits
// for its time. A cycle that comes late runs at once and the ones after it close the gap, so
// the average rate holds; a cycle more than kMaxLag late (the process was stopped, a frame took
// far too long) starts the schedule again from now instead of running a burst of cycles to
// catch up, which would make the car leap.
#pragma once

#include <functional>

namespace racedemo {

class CyclePacer {
 public:
  // Seconds on a monotonic clock, and a wait of the given seconds.
  using Clock = std::function<double()>;
  using Sleep = std::function<void(double)>;

  static constexpr double kMaxLag = 0.25;

  // cyclesPerSecond 0 (or less) never waits: the game runs as fast as the machine goes.
  // Without a clock or a sleep the process's steady clock and a thread sleep serve.
  explicit CyclePacer(double cyclesPerSecond, Clock clock = {}, Sleep sleep = {});

  // Waits until the next cycle is due; the first cycle is due at once.
  void AwaitCycle();
  double CyclesPerSecond() const { return rate_; }

 private:
  double rate_;
  Clock clock_;
  Sleep sleep_;
  bool started_ = false;
  double due_ = 0;  // when the cycle awaited next may start
};

}  // namespace racedemo
