/*
 * Keeps a running due time on the clock and sleeps until it is reached. AwaitCycle has to be
 * called once per cycle, since each call also books the next one.
 */
#include "game/CyclePacer.h"

#include <chrono>
#include <thread>

namespace racedemo {

CyclePacer::CyclePacer(double cyclesPerSecond, Clock clock, Sleep sleep)
    : rate_(cyclesPerSecond > 0 ? cyclesPerSecond : 0), clock_(std::move(clock)), sleep_(std::move(sleep)) {
  if (!clock_)
    clock_ = [] { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); };
  if (!sleep_) sleep_ = [](double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); };
}

void CyclePacer::AwaitCycle() {
  if (rate_ == 0) return;
  const double period = 1 / rate_;
  double now = clock_();
  if (!started_ || now > due_ + kMaxLag) {
    started_ = true;
    due_ = now;
  }
  // A sleep may end early (a signal): wait again for what is left.
  while (now < due_) {
    sleep_(due_ - now);
    now = clock_();
  }
  // Counted from the due time, not from now: at 30 cycles a second, a cycle 0.01 s late leaves
  // about 0.023 s to the next.
  due_ += period;
}

}  // namespace racedemo
