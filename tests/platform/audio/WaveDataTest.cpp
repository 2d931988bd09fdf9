#include "platform/audio/WaveData.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Error.h"

namespace kvx {
namespace {

using Bytes = std::vector<Byte>;

void put(Bytes& b, std::string_view text) { b.insert(b.end(), text.begin(), text.end()); }
void put32(Bytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<Byte>(v >> (8 * i)));
}
void put16(Bytes& b, std::uint16_t v) {
  b.push_back(static_cast<Byte>(v));
  b.push_back(static_cast<Byte>(v >> 8));
}

WaveFormat pcm(std::uint16_t channels, std::uint16_t bits, std::uint32_t rate) {
  const auto block = static_cast<std::uint16_t>(channels * bits / 8);
  return WaveFormat{WaveFormat::kPcm, channels, rate, rate * block, block, bits, 0};
}

Bytes chunk(std::string_view id, const Bytes& body) {
  Bytes c;
  put(c, id);
  put32(c, static_cast<std::uint32_t>(body.size()));
  c.insert(c.end(), body.begin(), body.end());
  if (body.size() % 2) c.push_back(0);
  return c;
}

Bytes fmtBody(const WaveFormat& f) {
  Bytes b;
  put16(b, f.formatTag);
  put16(b, f.channels);
  put32(b, f.samplesPerSec);
  put32(b, f.avgBytesPerSec);
  put16(b, f.blockAlign);
  put16(b, f.bitsPerSample);
  return b;
}

Bytes riff(const std::vector<Bytes>& chunks) {
  Bytes inner;
  put(inner, "WAVE");
  for (const Bytes& c : chunks) inner.insert(inner.end(), c.begin(), c.end());
  Bytes file;
  put(file, "RIFF");
  put32(file, static_cast<std::uint32_t>(inner.size()));
  file.insert(file.end(), inner.begin(), inner.end());
  return file;
}

Bytes listChunk(std::string_view text) {
  Bytes body;
  put(body, "INFOICMT");
  put32(body, static_cast<std::uint32_t>(text.size()));
  put(body, text);
  return chunk("LIST", body);
}

const Bytes kSamples16 = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
const Bytes kSamples8 = {0x80, 0x90, 0xA0, 0x70, 0x60};

struct ImportCase {
  const char* name;
  Bytes file;
  WaveFormat format;
  Bytes samples;
};

class WaveImport : public testing::TestWithParam<ImportCase> {};

TEST_P(WaveImport, TakesExactlyItsFormatAndSamples) {
  const ImportCase& c = GetParam();
  WaveData w = WaveData::Parse(c.file);
  EXPECT_EQ(w.Format(), c.format);
  EXPECT_EQ(w.Samples(), c.samples);
}

const WaveFormat kMono16 = pcm(1, 16, 22050);
const WaveFormat kMono8 = pcm(1, 8, 11025);
const WaveFormat kStereo16 = pcm(2, 16, 44100);

// A headerless blob with the two chunk names in it: no RIFF structure, so only the search
// finds them (its format record's extra size is the two bytes that follow the record).
Bytes searchOnly() {
  Bytes b;
  put(b, "junkfmt ");
  put32(b, 16);
  Bytes f = fmtBody(kMono16);
  b.insert(b.end(), f.begin(), f.end());
  put(b, "data");
  put32(b, static_cast<std::uint32_t>(kSamples16.size()));
  b.insert(b.end(), kSamples16.begin(), kSamples16.end());
  return b;
}

WaveFormat withExtra(WaveFormat f, std::uint16_t extra) {
  f.extraSize = extra;
  return f;
}

INSTANTIATE_TEST_SUITE_P(
    Files, WaveImport,
    testing::Values(
        ImportCase{"PlainPcm", riff({chunk("fmt ", fmtBody(kMono16)), chunk("data", kSamples16)}), kMono16, kSamples16},
        ImportCase{"ListBetweenFmtAndData",
                   riff({chunk("fmt ", fmtBody(kMono16)), listChunk("made by hand"), chunk("data", kSamples16)}),
                   kMono16, kSamples16},
        ImportCase{
            "ListTextSaysData",
            riff({chunk("fmt ", fmtBody(kMono16)), listChunk("with metadata inside"), chunk("data", kSamples16)}),
            kMono16, kSamples16},
        ImportCase{"EightBitMonoOddLength", riff({chunk("fmt ", fmtBody(kMono8)), chunk("data", kSamples8)}), kMono8,
                   kSamples8},
        ImportCase{"SixteenBitStereo", riff({chunk("fmt ", fmtBody(kStereo16)), chunk("data", kSamples16)}), kStereo16,
                   kSamples16},
        ImportCase{"EighteenByteFmtKeepsExtraSize",
                   riff({chunk("fmt ",
                               [] {
                                 Bytes b = fmtBody(kMono16);
                                 put16(b, 0);
                                 return b;
                               }()),
                         chunk("data", kSamples16)}),
                   kMono16, kSamples16},
        ImportCase{"DataBeforeFmtIsSkipped",
                   riff({chunk("data", {9, 9}), chunk("fmt ", fmtBody(kMono16)), chunk("data", kSamples16)}), kMono16,
                   kSamples16},
        ImportCase{"NotRiffFallsBackToSearch", searchOnly(), withExtra(kMono16, 0x6164 /* "da" */), kSamples16}),
    [](const testing::TestParamInfo<ImportCase>& i) { return std::string(i.param.name); });

TEST(WaveImportMend, WalkAndSearchDisagreeOnlyWhereTheSearchTakesTextForSamples) {
  // The comment's text reads as a "data" chunk of 4 bytes, "abcd".
  const std::string text("metadata\x04\0\0\0abcd", 16);
  const Bytes file = riff({chunk("fmt ", fmtBody(kMono16)), listChunk(text), chunk("data", kSamples16)});
  WaveData walked = WaveData::Parse(file);
  EXPECT_TRUE(walked.ChunksWalked());
  EXPECT_EQ(walked.Samples(), kSamples16);

  // The same file with a broken RIFF length in its LIST chunk is no longer walkable; the
  // search then finds "data" inside the text, which is what the walk protects against.
  Bytes broken = file;
  const std::size_t list = 12 + 8 + 16;
  broken[list + 4] = 0xFF;
  broken[list + 5] = 0xFF;
  WaveData searched = WaveData::Parse(broken);
  EXPECT_FALSE(searched.ChunksWalked());
  EXPECT_EQ(searched.Samples(), (Bytes{'a', 'b', 'c', 'd'}));
}

struct RefusedCase {
  const char* name;
  Bytes file;
};

class WaveRefused : public testing::TestWithParam<RefusedCase> {};

TEST_P(WaveRefused, RaisesInvalidFormat) {
  try {
    WaveData::Parse(GetParam().file);
    FAIL() << "imported";
  } catch (const Error& e) {
    EXPECT_EQ(e.Number(), ErrorNumber::InvalidFileFormat);
    EXPECT_NE(std::string(e.what()).find("WAV"), std::string::npos) << e.what();
  }
}

Bytes fmtAtTheEnd() {
  Bytes b = riff({chunk("data", kSamples16)});
  put(b, "fmt");
  return b;
}

Bytes lengthPastEnd(std::uint32_t declared) {
  Bytes b = riff({chunk("fmt ", fmtBody(kMono16))});
  put(b, "data");
  put32(b, declared);
  b.insert(b.end(), kSamples16.begin(), kSamples16.end());
  return b;
}

INSTANTIATE_TEST_SUITE_P(
    Files, WaveRefused,
    testing::Values(RefusedCase{"Empty", {}}, RefusedCase{"NoFmt", riff({chunk("data", kSamples16)})},
                    RefusedCase{"FmtAtTheVeryEnd", fmtAtTheEnd()},
                    RefusedCase{"FmtRecordCutShort",
                                [] {
                                  Bytes b;
                                  put(b, "fmt ");
                                  put32(b, 16);
                                  put(b, "abcd");
                                  return b;
                                }()},
                    RefusedCase{"NoData", riff({chunk("fmt ", fmtBody(kMono16)), listChunk("nothing")})},
                    RefusedCase{"DataOnlyBeforeFmt",
                                riff({chunk("data", kSamples16), chunk("fmt ", fmtBody(kMono16))})},
                    RefusedCase{"DataWithoutLength",
                                [] {
                                  Bytes b = riff({chunk("fmt ", fmtBody(kMono16))});
                                  put(b, "data");
                                  put16(b, 1);
                                  return b;
                                }()},
                    RefusedCase{"LengthPastEnd", lengthPastEnd(9)},
                    RefusedCase{"LengthNegativeAsSigned", lengthPastEnd(0x80000000u)},
                    RefusedCase{"LengthAllOnes", lengthPastEnd(0xFFFFFFFFu)}),
    [](const testing::TestParamInfo<RefusedCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace kvx
