// The game drawn on the one-pixel span loops, as the ThreadSanitizer run draws it
// (KVX_RASTER=scalar), shows the frames the vector loops show: the same drive from the same
// seed, every presented frame compared, at the game's own size on the default threads and
// at full HD on more render threads than a small machine has cores.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <sstream>
#include <vector>

#include "display/OutputDeviceClass_Display.h"
#include "display/internal/DisplayControl.h"
#include "game/MainModule.h"
#include "platform/scene/Device.h"
#include "platform/surface/Surface.h"
#include "platform/window/Window.h"
#include "runtime/EngineDeviceClass.h"
#include "support/RasterLoops.h"

namespace {

struct DriveCase {
  int width, height;
  int frames;
  int threads;  // render threads; 0: one per core
};

// One digest (FNV-1a over the pixels) for every frame the window was shown.
std::vector<std::uint64_t> FrameDigests(const DriveCase& c, bool vector) {
  const kvx::test::RasterLoops loops(vector);
  racedemo::GameOptions o;
  o.headless = true;
  o.autopilot = true;
  o.seed = 4;
  o.frames = c.frames;
  o.width = c.width, o.height = c.height;
  o.dataFolder = RACEDEMO_DATA_DIR;
  std::ostringstream out;
  racedemo::Game game(o, out);
  game.Start();
  const kvx::Ref<kvx::OutputDeviceClass_Display>& display = game.Engine()->DeviceGroup->Display;
  display->Device3D()->SetThreadCount(c.threads);
  std::vector<std::uint64_t> digests;
  while (game.Cycle()) {
    const kvx::Ref<kvx::Surface> shown = kvx::DisplayControl::FormWindow(*display)->ReadClientArea();
    std::uint64_t h = 0xcbf29ce484222325u;
    for (kvx::Long y = 0; y < shown->Height(); ++y)
      for (kvx::Long x = 0; x < shown->Width(); ++x) h = (h ^ shown->Row(y)[x]) * 0x100000001b3u;
    digests.push_back(h);
  }
  game.Finish();
  return digests;
}

TEST(RasterPath, OnePixelLoopsShowTheFramesOfTheVectorLoops) {
  if (!kvx::test::RasterLoops(true).Vector()) GTEST_SKIP() << "no vector span loops on this processor";
  const DriveCase cases[] = {{320, 200, 150, 0}, {1920, 1080, 12, 8}};
  for (const DriveCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << ", " << c.threads << " threads");
    const std::vector<std::uint64_t> vector = FrameDigests(c, true), onePixel = FrameDigests(c, false);
    ASSERT_EQ(vector.size(), static_cast<std::size_t>(c.frames));
    ASSERT_EQ(onePixel.size(), vector.size());
    std::size_t differing = 0, first = 0;
    for (std::size_t i = vector.size(); i-- > 0;)
      if (onePixel[i] != vector[i]) ++differing, first = i + 1;
    EXPECT_EQ(differing, 0u) << "of " << vector.size() << " frames, the first that differs is frame " << first;
    // The drive moves the view: the comparison covers many different pictures.
    EXPECT_GT(std::set<std::uint64_t>(vector.begin(), vector.end()).size(), vector.size() / 2);
  }
}

}  // namespace
