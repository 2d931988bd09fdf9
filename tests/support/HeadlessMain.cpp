// The main of every test executable: tests run on the headless window, audio and SDL video
// back ends unless the environment already names others, so no test needs a display or a
// sound card, whether it runs under CTest or by hand.
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  setenv("KVX_AUDIO", "null", 0);
  setenv("KVX_WINDOW", "headless", 0);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
