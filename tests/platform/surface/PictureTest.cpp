#include "platform/surface/Picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "BitmapBuilder.h"
#include "core/Error.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif
#include <stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace kvx {
namespace {

using test::Bytes;

constexpr std::uint32_t rgb(std::uint32_t r, std::uint32_t g, std::uint32_t b) { return r | (g << 8) | (b << 16); }

// The 4 x 3 pattern of the files in data/, rows from the top.
const std::uint32_t kPattern[3][4] = {
    {rgb(255, 0, 0), rgb(0, 255, 0), rgb(0, 0, 255), rgb(255, 255, 255)},
    {rgb(0, 0, 0), rgb(128, 64, 32), rgb(10, 20, 30), rgb(255, 255, 0)},
    {rgb(0, 255, 255), rgb(255, 0, 255), rgb(200, 100, 50), rgb(128, 128, 128)},
};

Bytes readData(const std::string& name) {
  std::ifstream f(std::string(KVX_TEST_DATA_DIR) + "/" + name, std::ios::binary);
  EXPECT_TRUE(f.good()) << name;
  return Bytes(std::istreambuf_iterator<char>(f), {});
}

void expectPattern(const Picture& p, int tolerance) {
  ASSERT_EQ(p.Width(), 4);
  ASSERT_EQ(p.Height(), 3);
  for (Long y = 0; y < 3; ++y)
    for (Long x = 0; x < 4; ++x)
      for (int shift = 0; shift < 24; shift += 8) {
        const int got = static_cast<int>((p.At(x, y) >> shift) & 255);
        const int want = static_cast<int>((kPattern[y][x] >> shift) & 255);
        EXPECT_NEAR(got, want, tolerance) << x << "," << y << " channel " << shift / 8;
      }
}

TEST(Picture, ReadsFilesOfOtherWritersInEveryFormat) {
  const struct {
    const char* file;
    int tolerance;
  } cases[] = {{"pattern_24.bmp", 0}, {"pattern_rle8.bmp", 0}, {"pattern_v5_32.bmp", 0}, {"pattern.png", 0},
               {"pattern.gif", 0},    {"pattern.jpg", 40},     {"pattern.ico", 0},       {"pattern_png.ico", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    expectPattern(Picture::Decode(readData(c.file)), c.tolerance);
  }
}

// The largest difference of any channel of any pixel between two pictures of one size.
int largestDifference(const Picture& a, const Picture& b) {
  EXPECT_EQ(a.Width(), b.Width());
  EXPECT_EQ(a.Height(), b.Height());
  int worst = 0;
  for (Long y = 0; y < std::min(a.Height(), b.Height()); ++y)
    for (Long x = 0; x < std::min(a.Width(), b.Width()); ++x)
      for (int shift = 0; shift < 24; shift += 8) {
        const int d = static_cast<int>((a.At(x, y) >> shift) & 255) - static_cast<int>((b.At(x, y) >> shift) & 255);
        worst = std::max(worst, std::abs(d));
      }
  return worst;
}

// JPEG files made by ImageMagick from a PNG (see data/README.md) decode to the PNG within
// what their compression loses. The 4:2:2 ramp: a correct decoder is off by at most 14
// (half a pixel's chroma step, at the outer columns); one that weights the wrong chroma
// sample at the right edge is off by 28 in the column before the last. The arithmetic-coded
// progressive file is the same picture as the Huffman-coded one, losslessly recoded; the
// CMYK file stores it as inverted CMYK (Adobe's convention).
TEST(Picture, JpegFilesDecodeToTheirSource) {
  const struct {
    const char* jpeg;
    const char* source;
    int tolerance;
  } cases[] = {
      {"jpeg_422.jpg", "jpeg_ramp.png", 20},
      {"jpeg_progressive.jpg", "jpeg_swirl.png", 8},
      {"jpeg_progressive_arithmetic.jpg", "jpeg_swirl.png", 8},
      {"jpeg_cmyk.jpg", "jpeg_swirl.png", 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.jpeg);
    const Picture source = Picture::Decode(readData(c.source));
    EXPECT_LE(largestDifference(Picture::Decode(readData(c.jpeg)), source), c.tolerance);
  }
}

TEST(Picture, BitmapWithAnEmbeddedJpegDecodesIt) {
  const Bytes jpeg = readData("jpeg_422.jpg");
  Bytes file = test::BuildBitmap({12, 8, 24, 4, {}, {}, jpeg});  // compression 4: JPEG
  EXPECT_LE(largestDifference(Picture::Decode(file), Picture::Decode(readData("jpeg_ramp.png"))), 20);
}

TEST(Picture, ReadsPngAndTgaOfEveryChannelCount) {
  // Grey, grey + alpha, RGB, RGBA: each decodes to the colours without the alpha.
  const unsigned char px[2][4] = {{10, 20, 30, 40}, {50, 60, 70, 80}};
  for (int comp = 1; comp <= 4; ++comp) {
    SCOPED_TRACE(comp);
    std::vector<unsigned char> data;
    for (int i = 0; i < 2; ++i)
      for (int c = 0; c < comp; ++c) data.push_back(px[i][c]);
    Bytes png;
    auto sink = [](void* ctx, void* d, int n) {
      auto* out = static_cast<Bytes*>(ctx);
      out->insert(out->end(), static_cast<unsigned char*>(d), static_cast<unsigned char*>(d) + n);
    };
    ASSERT_TRUE(stbi_write_png_to_func(sink, &png, 2, 1, comp, data.data(), 2 * comp));
    Bytes tga;
    ASSERT_TRUE(stbi_write_tga_to_func(sink, &tga, 2, 1, comp, data.data()));
    for (const Bytes* file : {&png, &tga}) {
      const Picture p = Picture::Decode(*file);
      for (int i = 0; i < 2; ++i) {
        const std::uint32_t want = comp <= 2 ? rgb(px[i][0], px[i][0], px[i][0]) : rgb(px[i][0], px[i][1], px[i][2]);
        EXPECT_EQ(p.At(i, 0), want);
      }
    }
  }
}

// Every depth the reader takes, written by the test's own builder, decodes to the same
// picture; and the 24-bit writer's file reads back identically.
TEST(Picture, BitmapsOfEveryDepthRoundTrip) {
  const std::vector<std::uint32_t> palette16 = {
      rgb(0, 0, 0),    rgb(255, 0, 0),   rgb(0, 255, 0),   rgb(0, 0, 255),   rgb(255, 255, 255), rgb(128, 64, 32),
      rgb(10, 20, 30), rgb(255, 255, 0), rgb(0, 255, 255), rgb(255, 0, 255), rgb(200, 100, 50),  rgb(128, 128, 128),
      rgb(1, 2, 3),    rgb(4, 5, 6),     rgb(7, 8, 9),     rgb(11, 12, 13)};
  // Indexes into palette16 of the pattern, rows from the top.
  const std::vector<std::vector<std::uint32_t>> idx = {{1, 2, 3, 4}, {0, 5, 6, 7}, {8, 9, 10, 11}};
  auto bottomUp = [](std::vector<std::vector<std::uint32_t>> rows) {
    std::reverse(rows.begin(), rows.end());
    return rows;
  };
  auto mapRows = [&](auto f) {
    std::vector<std::vector<std::uint32_t>> rows;
    for (const auto& r : idx) {
      rows.emplace_back();
      for (std::uint32_t i : r) rows.back().push_back(f(palette16[i]));
    }
    return rows;
  };
  const auto asBgr = [](std::uint32_t c) { return ((c & 255) << 16) | (c & 0xFF00) | ((c >> 16) & 255); };

  struct Case {
    std::string what;
    test::BitmapSpec spec;
    Long tolerance;  // 16-bit files keep 5 or 6 bits per channel
  };
  std::vector<Case> cases;
  {
    test::BitmapSpec s{4, 3, 4, 0, palette16, {}, test::PackRows(bottomUp(idx), 4)};
    cases.push_back({"4-bit", s, 0});
    test::BitmapSpec t = s;
    t.height = -3;
    t.pixels = test::PackRows(idx, 4);
    cases.push_back({"4-bit top-down", t, 0});
  }
  {
    std::vector<std::uint32_t> pal256 = palette16;
    pal256.resize(256, rgb(9, 9, 9));
    cases.push_back({"8-bit", {4, 3, 8, 0, pal256, {}, test::PackRows(bottomUp(idx), 8)}, 0});
    test::BitmapSpec shortPalette{4, 3, 8, 0, palette16, {}, test::PackRows(bottomUp(idx), 8)};
    cases.push_back({"8-bit with 16 colours used", shortPalette, 0});
  }
  cases.push_back({"24-bit", {4, 3, 24, 0, {}, {}, test::PackRows(bottomUp(mapRows(asBgr)), 24)}, 0});
  cases.push_back({"32-bit", {4, 3, 32, 0, {}, {}, test::PackRows(bottomUp(mapRows(asBgr)), 32)}, 0});
  const auto to555 = [](std::uint32_t c) {
    return (((c & 255) >> 3) << 10) | ((((c >> 8) & 255) >> 3) << 5) | (((c >> 16) & 255) >> 3);
  };
  cases.push_back({"16-bit 5-5-5", {4, 3, 16, 0, {}, {}, test::PackRows(bottomUp(mapRows(to555)), 16)}, 8});
  const auto to565 = [](std::uint32_t c) {
    return (((c & 255) >> 3) << 11) | ((((c >> 8) & 255) >> 2) << 5) | (((c >> 16) & 255) >> 3);
  };
  cases.push_back({"16-bit 5-6-5 bit fields",
                   {4, 3, 16, 3, {}, {0xF800, 0x07E0, 0x001F}, test::PackRows(bottomUp(mapRows(to565)), 16)},
                   8});
  const auto rgbx = [](std::uint32_t c) { return (c & 255) << 24 | ((c >> 8) & 255) << 16 | ((c >> 16) & 255) << 8; };
  cases.push_back({"32-bit bit fields, red highest",
                   {4, 3, 32, 3, {}, {0xFF000000, 0x00FF0000, 0x0000FF00}, test::PackRows(bottomUp(mapRows(rgbx)), 32)},
                   0});
  // RLE8, bottom row first: an absolute group, single-pixel runs, a padded absolute group
  // of three and a run.
  cases.push_back({"RLE8",
                   {4, 3, 8, 1, palette16, {}, {0, 4, 8, 9, 10, 11, 0, 0, 1, 0, 1, 5, 1, 6,
                                                1, 7, 0, 0, 0,  3,  1, 2, 3, 0, 1, 4, 0, 1}},
                   0});
  // RLE4: absolute groups of nibbles (the odd one padded), and runs alternating two nibbles.
  cases.push_back(
      {"RLE4",
       {4, 3, 4, 2, palette16, {}, {0, 4, 0x89, 0xAB, 0, 0, 1, 0x00, 0, 3, 0x56, 0x70, 0, 0, 2, 0x12, 2, 0x34, 0, 1}},
       0});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Picture p = Picture::Decode(test::BuildBitmap(c.spec));
    ASSERT_EQ(p.Width(), 4);
    ASSERT_EQ(p.Height(), 3);
    for (Long y = 0; y < 3; ++y)
      for (Long x = 0; x < 4; ++x) {
        const std::uint32_t want = palette16[idx[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)]];
        for (int shift = 0; shift < 24; shift += 8) {
          const Long got = static_cast<Long>((p.At(x, y) >> shift) & 255);
          const Long expect = static_cast<Long>((want >> shift) & 255);
          EXPECT_NEAR(got, expect, c.tolerance) << x << "," << y;
        }
      }
    // Written back as 24 bits, the file reads back exactly.
    const Picture again = Picture::Decode(p.EncodeBitmap());
    for (Long y = 0; y < 3; ++y)
      for (Long x = 0; x < 4; ++x) ASSERT_EQ(again.At(x, y), p.At(x, y));
  }
}

TEST(Picture, OneBitAndTwoBitBitmapsUseTheirPalettes) {
  const std::vector<std::uint32_t> two = {rgb(10, 0, 0), rgb(0, 0, 200)};
  const std::vector<std::vector<std::uint32_t>> rows = {{0, 1, 1, 0, 1, 0, 0, 0, 1}};
  const Picture p1 = Picture::Decode(test::BuildBitmap({9, 1, 1, 0, two, {}, test::PackRows(rows, 1)}));
  for (Long x = 0; x < 9; ++x) EXPECT_EQ(p1.At(x, 0), two[rows[0][static_cast<std::size_t>(x)]]);
  const std::vector<std::uint32_t> four = {rgb(1, 1, 1), rgb(2, 2, 2), rgb(3, 3, 3), rgb(4, 4, 4)};
  const std::vector<std::vector<std::uint32_t>> r2 = {{3, 2, 1, 0, 3}};
  const Picture p2 = Picture::Decode(test::BuildBitmap({5, 1, 2, 0, four, {}, test::PackRows(r2, 2)}));
  for (Long x = 0; x < 5; ++x) EXPECT_EQ(p2.At(x, 0), four[r2[0][static_cast<std::size_t>(x)]]);
}

TEST(Picture, WriterMakesA24BitBottomUpFile) {
  Picture p(3, 2);
  p.Set(0, 0, rgb(1, 2, 3));
  p.Set(2, 1, rgb(250, 251, 252));
  const Bytes file = p.EncodeBitmap();
  ASSERT_EQ(file.size(), 14u + 40u + 2u * 12u);  // rows of 9 bytes padded to 12
  EXPECT_EQ(file[0], 'B');
  EXPECT_EQ(file[28], 24);
  // The first stored row is the bottom one, pixels blue first.
  EXPECT_EQ(file[54 + 6], 252);
  EXPECT_EQ(file[54 + 8], 250);
  EXPECT_EQ(file[54 + 12], 3);
  EXPECT_EQ(file[54 + 14], 1);
}

Bytes withHeight(Bytes b, std::int32_t h) {
  test::Put32(b, 22, static_cast<std::uint32_t>(h));
  return b;
}

TEST(Picture, HostileFilesAreRefusedWithAnError) {
  const std::vector<std::uint32_t> pal = {rgb(1, 1, 1), rgb(2, 2, 2)};
  const Bytes good = test::BuildBitmap({4, 2, 24, 0, {}, {}, Bytes(2 * 12, 7)});
  const Bytes goodPal = test::BuildBitmap({8, 1, 1, 0, pal, {}, Bytes(4, 0xAA)});
  Bytes truncated(good.begin(), good.end() - 13);
  Bytes hugeWidth = good;
  test::Put32(hugeWidth, 18, 0x7FFFFFFF);
  Bytes negativeWidth = good;
  test::Put32(negativeWidth, 18, static_cast<std::uint32_t>(-4));
  Bytes bogusPalette = goodPal;
  test::Put32(bogusPalette, 46, 1000);  // 1000 colours for one bit per pixel
  Bytes palettePastEnd = goodPal;
  test::Put32(palettePastEnd, 46, 2);
  palettePastEnd.resize(14 + 40 + 5);
  Bytes badDepth = good;
  test::Put16(badDepth, 28, 7);
  Bytes badHeader = good;
  test::Put32(badHeader, 14, 33);
  Bytes offsetPastEnd = good;
  test::Put32(offsetPastEnd, 10, 100000);
  auto withOffset = [](Bytes b, std::uint32_t offset) {
    test::Put32(b, 10, offset);
    return b;
  };
  Bytes rleTopDown = test::BuildBitmap({2, -2, 8, 1, pal, {}, {0, 1}});
  Bytes rleUnfinished = test::BuildBitmap({2, 2, 8, 1, pal, {}, {2, 1, 0}});
  Bytes absoluteRunPastEnd = test::BuildBitmap({8, 2, 8, 1, pal, {}, {0, 8, 1, 1}});
  Bytes rleWrongDepth = test::BuildBitmap({2, 2, 24, 1, {}, {}, {0, 1}});
  Bytes brokenMasks = test::BuildBitmap({1, 1, 16, 3, {}, {0x0F0F, 0x00F0, 0x0001}, {0, 0, 0, 0}});
  // A tiny RLE file may not claim a picture that needs gigabytes.
  Bytes rleHuge = test::BuildBitmap({30000, 30000, 8, 1, pal, {}, {0, 1}});
  Bytes pngHuge = readData("pattern.png");
  // Width and height of the PNG header (big-endian); the CRC no longer matches either.
  pngHuge[16] = 0x00;
  pngHuge[17] = 0x00;
  pngHuge[18] = 0x7F;
  pngHuge[19] = 0xFF;
  pngHuge[20] = 0x00;
  pngHuge[21] = 0x00;
  pngHuge[22] = 0x7F;
  pngHuge[23] = 0xFF;
  Bytes pngTruncated = readData("pattern.png");
  pngTruncated.resize(60);
  // The file's IDAT chunk (at 173) claiming a gigabyte in a file of 312 bytes: the
  // decoder underneath would allocate the gigabyte before finding the data missing.
  Bytes pngChunkPastEnd = readData("pattern.png");
  pngChunkPastEnd[173] = 0x40;
  Bytes gifTruncated = readData("pattern.gif");
  gifTruncated.resize(20);
  Bytes iconOutside = readData("pattern.ico");
  test::Put32(iconOutside, 6 + 12, 5000);  // the image's offset
  Bytes iconOddHeight = readData("pattern.ico");
  test::Put32(iconOddHeight, 22 + 8, 5);
  Bytes iconDirectoryCut = readData("pattern.ico");
  iconDirectoryCut.resize(12);

  // Bitmap descriptions name the offset of what is wrong (0-based); no description of any
  // format quotes the file's bytes.
  const struct {
    const char* what;
    Bytes file;
    const char* fragment = nullptr;
  } cases[] = {
      {"empty", {}},
      {"just the magic", {'B', 'M'}, "bitmap at offset 2: the header runs past the end (2 bytes)"},
      {"unknown format", {'X', 'Y', 'Z', 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}},
      {"truncated pixels", truncated,
       "at offset 54: the pixel data of 2 rows of 12 bytes runs past the end (65 bytes)"},
      {"header cut short", Bytes(good.begin(), good.begin() + 30),
       "at offset 14: the header of 40 bytes runs past the end (30 bytes)"},
      {"huge width", hugeWidth, "picture at offset 18: 2147483647 x 2 pixels is too large"},
      {"negative width", negativeWidth, "picture at offset 18: empty or negative size"},
      {"zero height", withHeight(good, 0), "picture at offset 18: empty or negative size"},
      {"most negative height", withHeight(good, INT32_MIN), "at offset 22: invalid height"},
      {"bogus palette count", bogusPalette, "at offset 46: a palette of 1000 colours for 1 bits"},
      {"palette past the end", palettePastEnd, "at offset 54: the palette of 2 colours runs past the end (59 bytes)"},
      {"seven bits per pixel", badDepth, "at offset 28: unsupported bits per pixel 7"},
      {"unknown header size", badHeader, "at offset 14: unknown header size 33"},
      {"pixel offset past the end", offsetPastEnd,
       "at offset 10: the pixel data at 100000 lies outside the file (78 bytes)"},
      {"pixel offset 1, inside the file header", withOffset(good, 1),
       "at offset 10: the pixel data at 1 lies inside the headers, which end at 54"},
      {"pixel offset 53, inside the info header", withOffset(good, 53),
       "at offset 10: the pixel data at 53 lies inside the headers, which end at 54"},
      {"pixel offset inside the bit masks", withOffset(brokenMasks, 60),
       "at offset 10: the pixel data at 60 lies inside the headers, which end at 66"},
      {"top-down RLE", rleTopDown, "at offset 22: a top-down bitmap cannot be RLE-compressed"},
      {"RLE without end", rleUnfinished, "at offset 64: the RLE data runs past the end (65 bytes)"},
      {"RLE absolute run past the end", absoluteRunPastEnd, "at offset 64: the RLE run of 8 pixels runs past the end"},
      {"RLE at 24 bits", rleWrongDepth, "at offset 30: unsupported compression 1 at 24 bits"},
      {"non-contiguous bit masks", brokenMasks, "at offset 54: a bit mask that is not contiguous"},
      {"RLE claiming 900 M pixels", rleHuge, "picture at offset 18: 30000 x 30000 pixels is too large"},
      {"PNG claiming 32767 x 32767", pngHuge},
      {"PNG truncated", pngTruncated},
      {"PNG chunk claiming a gigabyte", pngChunkPastEnd, "picture at offset 173: the PNG chunk IDAT of 1073741841 bytes runs past the end (312 bytes)"},
      {"GIF truncated", gifTruncated},
      {"icon image outside the file", iconOutside},
      {"icon with an odd height", iconOddHeight},
      {"icon directory cut short", iconDirectoryCut},
      // Huffman tables of more than 256 codes, which the JPEG reader underneath would write
      // past its tables for; the second behind FF fill bytes.
      {"JPEG Huffman table overflow", readData("jpeg_huffman_overflow.jpg")},
      {"JPEG Huffman table overflow after fill bytes", readData("jpeg_fill_huffman_overflow.jpg")},
  };
  for (const auto& c : cases) {
    try {
      Picture::Decode(c.file);
      ADD_FAILURE() << c.what << " was accepted";
    } catch (const Error& e) {
      EXPECT_EQ(e.Number(), ErrorNumber::InvalidFileFormat) << c.what << ": " << e.what();
      EXPECT_FALSE(e.Description().empty());
      const std::string text = e.what();
      if (c.fragment) {
        EXPECT_NE(text.find(c.fragment), std::string::npos) << c.what << ": " << text;
      }
      EXPECT_TRUE(std::all_of(text.begin(), text.end(), [](char ch) { return ch >= 0x20 && ch < 0x7F; }))
          << c.what << ": " << text;
    }
  }
}

TEST(Picture, LenientWhereRealFilesDifferHarmlessly) {
  // The last row's padding missing, an index beyond a short palette (black), and RLE
  // pixels the data never sets (black, after a delta jump).
  Bytes noPad = test::BuildBitmap({1, 2, 24, 0, {}, {}, {1, 2, 3, 0, 4, 5, 6}});
  const Picture a = Picture::Decode(noPad);
  EXPECT_EQ(a.At(0, 0), rgb(6, 5, 4));
  EXPECT_EQ(a.At(0, 1), rgb(3, 2, 1));
  const std::vector<std::uint32_t> pal = {rgb(9, 9, 9), rgb(8, 8, 8)};
  const Picture b = Picture::Decode(test::BuildBitmap({2, 1, 8, 0, pal, {}, {1, 200, 0, 0}}));
  EXPECT_EQ(b.At(0, 0), rgb(8, 8, 8));
  EXPECT_EQ(b.At(1, 0), 0u);
  const Picture c = Picture::Decode(test::BuildBitmap({3, 2, 8, 1, pal, {}, {0, 2, 2, 1, 1, 0, 0, 1}}));
  EXPECT_EQ(c.At(0, 0), 0u);
  EXPECT_EQ(c.At(2, 0), rgb(9, 9, 9));
  EXPECT_EQ(c.At(0, 1), 0u);
}

}  // namespace
}  // namespace kvx
