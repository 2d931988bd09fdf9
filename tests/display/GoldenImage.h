// Golden images of the back buffer: the surface is written as a PNG into a folder of the
// build's temporary files and compared, with a tolerance, with the reference of the same
// name in tests/display/data. KVX_UPDATE_GOLDEN=1 writes the reference instead (look at it
// before committing it).
#pragma once

#include <string>

namespace kvx {
class Surface;
}

namespace kvx::test {

// Empty when the surface matches the reference; otherwise what differs.
std::string CompareWithGolden(const std::string& name, const Surface& surface, int tolerance = 0, int outliers = 0);

}  // namespace kvx::test
