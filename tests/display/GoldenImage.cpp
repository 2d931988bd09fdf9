/*
 * Converts a surface to 8-bit RGB, saves that as the actual picture, and then either overwrites
 * the reference or counts the pixels that differ from it. The stb implementations are compiled in
 * here as static functions, so they cannot clash with another copy in the same program. The
 * outcome is returned as text, which lets a test compare it with the empty string and print the
 * reason on failure.
 */
#include "GoldenImage.h"

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/surface/Color565.h"
#include "platform/surface/Surface.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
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

std::string CompareWithGolden(const std::string& name, const Surface& surface, int tolerance, int outliers) {
  const int w = surface.Width(), h = surface.Height();
  std::vector<unsigned char> rgb(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const auto p = surface.Row(y)[x];
      // Rows are packed without padding: at width 320, pixel (2, 1) starts at byte (320 + 2) * 3 =
      // 966.
      unsigned char* o = &rgb[(static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) * 3];
      o[0] = static_cast<unsigned char>(Color565::Red8(p));
      o[1] = static_cast<unsigned char>(Color565::Green8(p));
      o[2] = static_cast<unsigned char>(Color565::Blue8(p));
    }
  const auto folder = std::filesystem::temp_directory_path() / "kvx-display-images";
  std::filesystem::create_directories(folder);
  const std::string actual = (folder / (name + ".png")).string();
  stbi_write_png(actual.c_str(), w, h, 3, rgb.data(), w * 3);
  const std::string golden = std::string(KVX_TEST_DATA_DIR) + "/" + name + ".png";
  const char* update = std::getenv("KVX_UPDATE_GOLDEN");
  if (update && std::string(update) == "1") {
    stbi_write_png(golden.c_str(), w, h, 3, rgb.data(), w * 3);
    return {};
  }
  int gw = 0, gh = 0, gc = 0;
  // Asking for 3 channels gives ref the layout of rgb whatever the file stores; gc merely receives
  // the file's own channel count.
  unsigned char* ref = stbi_load(golden.c_str(), &gw, &gh, &gc, 3);
  if (!ref) return "no reference image " + golden;
  std::string result;
  if (gw != w || gh != h) {
    result = "the reference " + golden + " has another size";
  } else {
    int bad = 0;
    for (std::size_t i = 0; i < rgb.size(); i += 3) {
      bool off = false;
      // A pixel counts once, however many of its channels are off.
      for (int c = 0; c < 3; ++c) off |= std::abs(int(rgb[i + c]) - int(ref[i + c])) > tolerance;
      bad += off;
    }
    if (bad > outliers) result = std::to_string(bad) + " pixels differ from " + golden + " (actual: " + actual + ")";
  }
  stbi_image_free(ref);
  return result;
}

}  // namespace kvx::test
