/*
 * Hands a surface's pixels to the shared golden-image comparison.
 */
#include "BackBufferGolden.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include "platform/surface/Surface.h"
#include "support/GoldenImage.h"

namespace kvx::test {

// Pitch() counts bytes but the comparison wants the row stride in pixels, hence the division. The
// stride may exceed the width if rows are padded.
std::string CompareWithGolden(const std::string& name, const Surface& surface, int tolerance, int outliers) {
  return CompareGoldenPixels(name, KVX_TEST_DATA_DIR, "kvx-display-images", surface.Row(0), surface.Width(),
                             surface.Height(), surface.Pitch() / static_cast<int>(sizeof(Surface::Pixel)), tolerance,
                             outliers);
}

}  // namespace kvx::test
