#include "core/Clock.h"

#include <chrono>
#include <ctime>

namespace kvx {

namespace {
std::function<double()>& source() {
  static std::function<double()> s;
  return s;
}
}  // namespace

double Clock::Now() {
  if (auto& s = source()) return s();
  using namespace std::chrono;
  // Starts at the time of day when the clock is first read and then runs on monotonically,
  // past midnight without wrapping: code that compares against a zero "last time" (a fresh
  // timer) sees a large elapsed time, as it would with a time-of-day clock.
  static const double origin = TimeOfDaySeconds();
  static const steady_clock::time_point start = steady_clock::now();
  return origin + duration<double>(steady_clock::now() - start).count();
}

std::string Clock::TimeOfDayText() {
  std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  char buf[32];
  std::strftime(buf, sizeof buf, "%X", &local);  // the locale's time format
  return buf;
}

double Clock::TimeOfDaySeconds() {
  using namespace std::chrono;
  auto now = system_clock::now();
  std::time_t t = system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  double frac = duration<double>(now.time_since_epoch()).count();
  frac -= static_cast<double>(static_cast<long long>(frac));
  return local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + frac;
}

void Clock::SetSourceForTesting(std::function<double()> s) { source() = std::move(s); }

}  // namespace kvx
