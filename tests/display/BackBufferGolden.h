// Golden images of a surface (the back buffer) in tests/display/data; see
// support/GoldenImage.h for the comparison and KVX_UPDATE_GOLDEN.
#pragma once

#include <string>

namespace kvx {
class Surface;
}

namespace kvx::test {

// Empty when the surface matches the reference of that name; otherwise what differs.
std::string CompareWithGolden(const std::string& name, const Surface& surface, int tolerance = 0, int outliers = 0);

}  // namespace kvx::test
