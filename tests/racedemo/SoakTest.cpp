// A long drive with the built-in driver: 20,000 cycles without an error, the car kept on
// the ground (never sunk into it, off it only briefly over bumps), and the process's memory
// flat once the first cycles have warmed up. Under LeakSanitizer the run also shows that
// nothing outlives the engine's shutdown.
#include <gtest/gtest.h>

#include <unistd.h>
#include <fstream>
#include <sstream>

#include "game/MainModule.h"

namespace {

// AddressSanitizer holds freed blocks in quarantine, and ThreadSanitizer keeps growing
// metadata for the addresses threads share and a history of their accesses, so resident
// memory keeps growing by design under either; the plain build measures it, and the leak
// check of the ASan build covers what outlives the engine.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kMemoryIsMeasurable = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kMemoryIsMeasurable = false;
#else
constexpr bool kMemoryIsMeasurable = true;
#endif
#else
constexpr bool kMemoryIsMeasurable = true;
#endif

// Resident memory in KiB.
long ResidentKiB() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

}  // namespace

TEST(Soak, AutopilotDrives20000CyclesOnTheGroundWithFlatMemory) {
  racedemo::GameOptions o;
  o.headless = true;
  o.autopilot = true;
  o.seed = 3;
  o.frames = 20000;
  o.dataFolder = RACEDEMO_DATA_DIR;
  std::ostringstream out;
  racedemo::Game g(o, out);
  g.Start();
  const auto car = g.World()->Entity(1);
  long warm = 0, peak = 0;
  int airborne = 0, longestAirborne = 0, run = 0;
  double travelled = 0, lastX = car->Body->Position->X, lastY = car->Body->Position->Y;
  while (g.Cycle()) {
    const float z = car->Body->Position->Z;
    const float ground = car->Properties->Property(2).ToSingle();
    ASSERT_GE(z, ground - 0.01f) << "sunk into the ground at cycle " << g.Cycles();
    if (z != ground) {
      ++airborne;
      longestAirborne = std::max(longestAirborne, ++run);
    } else {
      run = 0;
    }
    travelled += std::hypot(car->Body->Position->X - lastX, car->Body->Position->Y - lastY);
    lastX = car->Body->Position->X, lastY = car->Body->Position->Y;
    if (g.Cycles() == 2000) warm = ResidentKiB();
    if (g.Cycles() > 2000) peak = std::max(peak, ResidentKiB());
  }
  EXPECT_EQ(g.Cycles(), 20000);
  EXPECT_LT(airborne, 20000 / 10);
  EXPECT_LT(longestAirborne, 120);
  // A lap of the track is about 38,000 units; the driver makes several.
  EXPECT_GT(travelled, 100000);
  // Whatever the first cycles allocate for good, the next 18,000 add nothing that stays.
  if (kMemoryIsMeasurable) {
    EXPECT_LT(peak - warm, 4096) << "resident memory grew from " << warm << " KiB to " << peak << " KiB";
  }
  g.Finish();
}
