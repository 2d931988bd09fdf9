#include "platform/surface/Color565.h"

#include <gtest/gtest.h>

namespace kvx {
namespace {

struct Case {
  Long packed;  // R + 256 G + 65536 B
  std::uint16_t pixel;
  Long back;  // what the pixel widens to
};

TEST(Color565, ConvertsATableOfColoursBothWays) {
  const Case cases[] = {
      {0x000000, 0x0000, 0x000000},  // black
      {0xFFFFFF, 0xFFFF, 0xFFFFFF},  // white reads back 255, 255, 255
      {0x0000FF, 0xF800, 0x0000FF},  // pure red: the low byte is red, red is the top field
      {0x00FF00, 0x07E0, 0x00FF00},  // pure green
      {0xFF0000, 0x001F, 0xFF0000},  // pure blue
      {0x808080, 0x8410, 0x848284},  // grey: the low bits are the high bits replicated
      {0x070307, 0x0000, 0x000000},  // below one step of each field: black
      {0x080408, 0x0821, 0x080408},  // exactly one step of each field
      {0x0F070F, 0x0821, 0x080408},  // the low bits are dropped, not rounded
      {0x123456, 0x51A2, 0x103452}, {0x7F000000 | 0x00FF00, 0x07E0, 0x00FF00},  // the high byte does not count
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.packed);
    EXPECT_EQ(Color565::FromPacked(c.packed), c.pixel);
    EXPECT_EQ(Color565::ToPacked(c.pixel), c.back);
  }
}

TEST(Color565, EveryPixelSurvivesARoundTrip) {
  for (std::uint32_t p = 0; p <= 0xFFFF; ++p) {
    const auto pixel = static_cast<std::uint16_t>(p);
    ASSERT_EQ(Color565::FromPacked(Color565::ToPacked(pixel)), pixel) << p;
  }
}

TEST(Color565, SplitsAndJoinsTheFields) {
  const std::uint16_t p = Color565::FromFields(17, 42, 9);
  EXPECT_EQ(Color565::Red5(p), 17);
  EXPECT_EQ(Color565::Green6(p), 42);
  EXPECT_EQ(Color565::Blue5(p), 9);
  EXPECT_EQ(Color565::Red8(Color565::FromFields(31, 0, 0)), 255);
  EXPECT_EQ(Color565::Green8(Color565::FromFields(0, 63, 0)), 255);
}

}  // namespace
}  // namespace kvx
