// Golden-image comparison of a 5-6-5 picture against a PNG file in a test data folder. The
// executable that includes this compiles stb_image and stb_image_write once in one of its
// sources (STB_IMAGE_IMPLEMENTATION, STB_IMAGE_WRITE_IMPLEMENTATION).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wshadow"
#endif
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace kvx::test {

// Writes the picture as <temporary folder>/<folder>/<name>.png and compares it with
// <dataDir>/<name>.png: every channel within `tolerance` (8-bit steps) on all but `outliers`
// pixels. With KVX_UPDATE_GOLDEN=1 in the environment the reference is rewritten. Returns an
// empty string on a match, else what differs.
inline std::string CompareGoldenPixels(const std::string& name, const std::string& dataDir, const std::string& folder,
                                       const std::uint16_t* pixels, int w, int h, int pitch, int tolerance,
                                       int outliers) {
  std::vector<unsigned char> rgb(static_cast<size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::uint16_t p = pixels[static_cast<size_t>(y) * pitch + x];
      const unsigned r5 = p >> 11, g6 = (p >> 5) & 63, b5 = p & 31;
      unsigned char* out = &rgb[(static_cast<size_t>(y) * w + x) * 3];
      out[0] = static_cast<unsigned char>((r5 << 3) | (r5 >> 2));
      out[1] = static_cast<unsigned char>((g6 << 2) | (g6 >> 4));
      out[2] = static_cast<unsigned char>((b5 << 3) | (b5 >> 2));
    }
  // Actual images go to a folder of their own, never into the source tree.
  const auto where = std::filesystem::temp_directory_path() / folder;
  std::filesystem::create_directories(where);
  const std::string actual = (where / (name + ".png")).string();
  stbi_write_png(actual.c_str(), w, h, 3, rgb.data(), w * 3);
  const std::string golden = dataDir + "/" + name + ".png";
  const char* update = std::getenv("KVX_UPDATE_GOLDEN");
  if (update && std::string(update) == "1") {
    stbi_write_png(golden.c_str(), w, h, 3, rgb.data(), w * 3);
    return {};
  }
  int gw = 0, gh = 0, gc = 0;
  unsigned char* ref = stbi_load(golden.c_str(), &gw, &gh, &gc, 3);
  if (!ref) return "no reference image " + golden;
  std::string result;
  if (gw != w || gh != h) {
    result = "reference size differs";
  } else {
    int bad = 0;
    for (size_t i = 0; i < rgb.size(); i += 3) {
      bool off = false;
      for (int c = 0; c < 3; ++c) off |= std::abs(int(rgb[i + c]) - int(ref[i + c])) > tolerance;
      bad += off;
    }
    if (bad > outliers) result = std::to_string(bad) + " pixels differ from " + golden + " (actual image: " + actual + ")";
  }
  stbi_image_free(ref);
  return result;
}

}  // namespace kvx::test
