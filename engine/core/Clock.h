// The engine's one clock: monotonic seconds (it never wraps at midnight), used by waits,
// timers, frame counting and socket deadlines. Tests replace the source to step time by hand.
#pragma once

#include <functional>
#include <string>

namespace kvx {

class Clock {
 public:
  // Seconds, starting at the time of day of the first reading and never decreasing.
  static double Now();
  // The wall-clock time of day as text ("HH:MM:SS"), for the debug file only.
  static std::string TimeOfDayText();
  // Seconds since local midnight, the seed of a new engine's random generator.
  static double TimeOfDaySeconds();

  // Replaces the monotonic source; an empty function restores the real clock.
  static void SetSourceForTesting(std::function<double()> source);
};

}  // namespace kvx
