// The main of every test executable: tests run on the headless window, audio and SDL video
// back ends unless the environment already names others, so no test needs a display or a
// sound card, whether it runs under CTest or by hand.
#include <gtest/gtest.h>

#include <cstdlib>

#include "support/ThreadSanitizer.h"

int main(int argc, char** argv) {
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  setenv("KVX_AUDIO", "null", 0);
  setenv("KVX_WINDOW", "headless", 0);
  if (kvx::test::kThreadSanitizer) {
    // OpenAL Soft probes every back end it has when the engine opens its loopback device; its
    // PulseAudio probe starts a thread that locks a mutex PulseAudio allocated on this one,
    // and the sanitizer, which cannot see inside that uninstrumented library, reports a race
    // there. Only OpenAL's null back end is offered, so nothing of PulseAudio runs.
    setenv("ALSOFT_DRIVERS", "null", 0);
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
