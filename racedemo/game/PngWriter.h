// PNG files of 8-bit RGB pixels, for the game's screenshots. The image data goes into
// uncompressed deflate blocks: a screenshot is written once, so size matters less than a
// writer small enough to check by eye.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace racedemo {

// pixels: width * height packed values R + 256 G + 65536 B, rows from the top.
std::vector<std::uint8_t> EncodePng(int width, int height, const std::vector<std::uint32_t>& pixels);
// Raises std::runtime_error naming the file when it cannot be written.
void WritePng(const std::string& path, int width, int height, const std::vector<std::uint32_t>& pixels);

}  // namespace racedemo
