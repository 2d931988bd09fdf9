#include "platform/audio/WaveData.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "WaveBuilder.h"
#include "core/Error.h"

namespace kvx {
namespace {

using namespace wavtest;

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
        // The chunk declares 16 bytes, so there is no extra size to read: the two bytes after
        // the record are the next chunk's name.
        ImportCase{"NotRiffFallsBackToSearch", searchOnly(), kMono16, kSamples16}),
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

// Descriptions name where the fault is and quote nothing of the data: every character is
// printable ASCII.
void expectPlainText(const std::string& text) {
  for (char c : text) {
    EXPECT_TRUE(c >= 0x20 && c < 0x7F) << "byte " << int(static_cast<unsigned char>(c)) << " in: " << text;
  }
}

struct RefusedCase {
  const char* name;
  Bytes file;
  const char* fragment;  // the reason and where, as the description gives them
};

class WaveRefused : public testing::TestWithParam<RefusedCase> {};

TEST_P(WaveRefused, RaisesInvalidFormatNamingWhere) {
  try {
    WaveData::Parse(GetParam().file);
    FAIL() << "imported";
  } catch (const Error& e) {
    EXPECT_EQ(e.Number(), ErrorNumber::InvalidFileFormat) << e.what();
    EXPECT_NE(std::string(e.what()).find("WAV"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find(GetParam().fragment), std::string::npos) << e.what();
    expectPlainText(e.what());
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

// The 16-bit mono record with one field changed.
Bytes mono16With(void (*change)(WaveFormat&)) {
  WaveFormat f = kMono16;
  change(f);
  return wavFile(fmtBody(f), kSamples16);
}

// A record cut to 14 bytes: the last field (bits per sample) is missing, and reading 16 bytes
// would take it from the next chunk's name.
Bytes shortFmt() {
  Bytes body = fmtBody(kMono16);
  body.resize(14);
  return wavFile(body, kSamples16);
}

Bytes searchOnlyDeclaring(std::uint32_t declared) {
  Bytes b;
  put(b, "junkfmt ");
  put32(b, declared);
  Bytes f = fmtBody(kMono16);
  b.insert(b.end(), f.begin(), f.end());
  put(b, "data");
  put32(b, static_cast<std::uint32_t>(kSamples16.size()));
  b.insert(b.end(), kSamples16.begin(), kSamples16.end());
  return b;
}

// Offsets count from the first byte of the data: a file's first chunk header is at 12 and
// its record at 20, so the record's fields sit at 20 (tag), 22 (channels), 24 (rate),
// 32 (block align), 34 (bits) and, extensible, 38 (valid bits) and 44 (sub-format).
INSTANTIATE_TEST_SUITE_P(
    Files, WaveRefused,
    testing::Values(
        RefusedCase{"Empty", {}, "no \"fmt\" chunk in its 0 bytes"},
        RefusedCase{"NoFmt", riff({chunk("data", kSamples16)}), "no \"fmt\" chunk in its 28 bytes"},
        RefusedCase{"FmtAtTheVeryEnd", fmtAtTheEnd(), "offset 28: the format record after \"fmt\" runs past the end"},
        RefusedCase{"FmtRecordCutShort",
                    [] {
                      Bytes b;
                      put(b, "fmt ");
                      put32(b, 16);
                      put(b, "abcd");
                      return b;
                    }(),
                    "offset 0: the format record"},
        RefusedCase{"NoData", riff({chunk("fmt ", fmtBody(kMono16)), listChunk("nothing")}),
                    "offset 12: no \"data\" chunk after \"fmt\""},
        RefusedCase{"DataOnlyBeforeFmt", riff({chunk("data", kSamples16), chunk("fmt ", fmtBody(kMono16))}),
                    "offset 28: no \"data\""},
        RefusedCase{"DataWithoutLength",
                    [] {
                      Bytes b = riff({chunk("fmt ", fmtBody(kMono16))});
                      put(b, "data");
                      put16(b, 1);
                      return b;
                    }(),
                    "offset 36: the \"data\" chunk has no length"},
        RefusedCase{"LengthPastEnd", lengthPastEnd(9), "offset 36: the sample length 9 runs past the end (52 bytes)"},
        RefusedCase{"LengthNegativeAsSigned", lengthPastEnd(0x80000000u), "offset 36: the sample length 2147483648"},
        RefusedCase{"LengthAllOnes", lengthPastEnd(0xFFFFFFFFu), "offset 36: the sample length 4294967295"},
        // Used to import, with the bits per sample read from the letters "da".
        RefusedCase{"FmtChunkShorterThanARecord", shortFmt(),
                    "offset 12: the \"fmt \" chunk holds 14 bytes, fewer than the 16"},
        RefusedCase{"SearchedFmtDeclaresFewerThanARecord", searchOnlyDeclaring(12),
                    "offset 4: the \"fmt\" chunk declares 12 bytes"},
        RefusedCase{"NoChannels", mono16With([](WaveFormat& f) { f.channels = 0; }), "offset 22: the format has no"},
        RefusedCase{"RateZero", mono16With([](WaveFormat& f) { f.samplesPerSec = 0; }), "offset 24: the sample rate"},
        RefusedCase{"BlockAlignNotAFrame", mono16With([](WaveFormat& f) { f.blockAlign = 4; }),
                    "offset 32: the block align 4 does not match 1 channels of 16 bits (2)"},
        RefusedCase{"ExtensibleRecordTooShort",
                    [] {
                      Bytes body = fmtBody(formatOf(WaveFormat::kExtensible, 1, 24, 48000));
                      put16(body, 0);
                      return wavFile(body, {1, 2, 3});
                    }(),
                    "offset 20: the extensible format record holds 18 bytes, fewer than 40"},
        RefusedCase{"ValidBitsPastTheContainer", wavFile(extensibleBody(1, 24, 28, WaveFormat::kPcm), {1, 2, 3}),
                    "offset 38: the valid bits per sample 28"}),
    [](const testing::TestParamInfo<RefusedCase>& i) { return std::string(i.param.name); });

// Sound that is well formed but compressed, or in sample sizes the engine does not convert,
// is refused when imported with error 5 naming its format.
class WaveUnsupported : public testing::TestWithParam<RefusedCase> {};

TEST_P(WaveUnsupported, RaisesInvalidArgumentNamingTheFormat) {
  try {
    WaveData::Parse(GetParam().file);
    FAIL() << "imported";
  } catch (const Error& e) {
    EXPECT_EQ(e.Number(), ErrorNumber::InvalidArgument) << e.what();
    EXPECT_NE(std::string(e.what()).find(GetParam().fragment), std::string::npos) << e.what();
    expectPlainText(e.what());
  }
}

// A compressed record as tools write it: 4-bit samples in blocks of 256 bytes.
Bytes compressed(std::uint16_t tag, std::uint16_t bits = 4) {
  return wavFile(fmtBody(WaveFormat{tag, 1, 22050, 11100, 256, bits, 0}), Bytes(256, 0x11));
}

INSTANTIATE_TEST_SUITE_P(
    Files, WaveUnsupported,
    testing::Values(
        RefusedCase{"MicrosoftAdpcm", compressed(2), "compressed Microsoft ADPCM format (format tag 2) (at offset 20)"},
        RefusedCase{"ALaw", compressed(6, 8), "A-law format (format tag 6)"},
        RefusedCase{"MuLaw", compressed(7, 8), "mu-law format (format tag 7)"},
        RefusedCase{"ImaAdpcm", compressed(0x11), "IMA ADPCM format (format tag 17)"},
        RefusedCase{"Mp3", compressed(0x55, 0), "MPEG layer 3 (MP3) format (format tag 85)"},
        RefusedCase{"UnknownTag", compressed(0x1234), "in format tag 4660 (at offset 20)"},
        RefusedCase{"ExtensibleMuLaw", wavFile(extensibleBody(1, 8, 8, 7), Bytes(16, 0x7F)),
                    "mu-law format (format tag 7) (at offset 44)"},
        RefusedCase{"ExtensibleForeignSubFormat", wavFile(extensibleBody(1, 16, 16, 1, 48000, true), Bytes(16, 0)),
                    "sub-format that stands for no standard format tag (at offset 44)"},
        RefusedCase{"TwelveBitPcm", wavFile(fmtBody(WaveFormat{1, 1, 8000, 16000, 2, 12, 0}), Bytes(16, 0)),
                    "PCM samples of 12 bits (at offset 34)"},
        RefusedCase{"SixteenBitFloat", wavFile(fmtBody(formatOf(3, 1, 16, 8000)), Bytes(16, 0)),
                    "floating-point samples of 16 bits"}),
    [](const testing::TestParamInfo<RefusedCase>& i) { return std::string(i.param.name); });

// ---- wider formats become 32-bit float ---------------------------------------------------

Bytes pcm24(std::initializer_list<std::int32_t> values) {
  Bytes b;
  for (auto v : values) put24(b, v);
  return b;
}

Bytes pcm32(std::initializer_list<std::int64_t> values) {
  Bytes b;
  for (auto v : values) put32(b, static_cast<std::uint32_t>(v));
  return b;
}

Bytes floats(std::initializer_list<float> values) {
  Bytes b;
  for (auto v : values) putFloat(b, v);
  return b;
}

Bytes doubles(std::initializer_list<double> values) {
  Bytes b;
  for (auto v : values) putDouble(b, v);
  return b;
}

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

struct ConversionCase {
  const char* name;
  Bytes file;
  std::uint16_t channels;
  std::uint32_t rate;
  std::vector<float> expected;  // compared bit for bit
};

class WaveConversion : public testing::TestWithParam<ConversionCase> {};

TEST_P(WaveConversion, GivesExactFloatSamples) {
  const ConversionCase& c = GetParam();
  WaveData w = WaveData::Parse(c.file);
  const auto block = static_cast<std::uint16_t>(c.channels * 4);
  EXPECT_EQ(w.Format(), (WaveFormat{WaveFormat::kIeeeFloat, c.channels, c.rate, c.rate * block, block, 32, 0}));
  ASSERT_EQ(w.Samples().size(), c.expected.size() * 4);
  for (std::size_t i = 0; i < c.expected.size(); ++i) {
    float got = 0;
    std::memcpy(&got, w.Samples().data() + 4 * i, 4);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(got), std::bit_cast<std::uint32_t>(c.expected[i]))
        << "sample " << i << ": " << got << " instead of " << c.expected[i];
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, WaveConversion,
    testing::Values(
        // 24-bit PCM v is v / 2^23, exactly.
        ConversionCase{"Pcm24Mono",
                       wavFile(fmtBody(pcm(1, 24, 44100)), pcm24({0, 1, -1, 8388607, -8388608, 0x123456})),
                       1,
                       44100,
                       {0.0f, 0x1p-23f, -0x1p-23f, 0x1.fffffcp-1f, -1.0f, 0x123456p-23f}},
        // 32-bit PCM v is v / 2^31 rounded to the nearest single, ties to even.
        ConversionCase{"Pcm32Stereo",
                       wavFile(fmtBody(pcm(2, 32, 96000)),
                               pcm32({-2147483648LL, 2147483647, 1, 0x40000040, 0x400000C0, -0x40000000})),
                       2,
                       96000,
                       {-1.0f, 1.0f, 0x1p-31f, 0.5f, 0x1.000004p-1f, -0.5f}},
        // Finite floats as they are, beyond full scale and subnormal too; NaN is silence and
        // infinities full scale.
        ConversionCase{"Float32",
                       wavFile(fmtBody(formatOf(3, 1, 32, 48000)),
                               floats({0.25f, -0.0f, 1.5f, 0x1p-149f, kNaN, kInf, -kInf})),
                       1,
                       48000,
                       {0.25f, -0.0f, 1.5f, 0x1p-149f, 0.0f, 1.0f, -1.0f}},
        ConversionCase{"Float64",
                       wavFile(fmtBody(formatOf(3, 1, 64, 48000)), doubles({0.1, -0.75, 1e300, -1e300, 1e-50, -1.0})),
                       1,
                       48000,
                       {0x1.99999ap-4f, -0.75f, 1.0f, -1.0f, 0.0f, -1.0f}},
        ConversionCase{"ExtensiblePcm24With20ValidBits",
                       wavFile(extensibleBody(1, 24, 20, WaveFormat::kPcm), pcm24({0x7FFFF0, -0x800000, 0x10})),
                       1,
                       48000,
                       {0x7ffff0p-23f, -1.0f, 0x10p-23f}},
        ConversionCase{"ExtensibleFloatStereo",
                       wavFile(extensibleBody(2, 32, 32, WaveFormat::kIeeeFloat), floats({0.5f, -0.5f, 0.125f, 0})),
                       2,
                       48000,
                       {0.5f, -0.5f, 0.125f, 0.0f}},
        // A trailing part of a frame is no sample.
        ConversionCase{"Pcm24StereoWithAPartFrame",
                       wavFile(fmtBody(pcm(2, 24, 22050)), Cat(pcm24({0x400000, -0x400000}), Bytes{0x01, 0x02})),
                       2,
                       22050,
                       {0.5f, -0.5f}}),
    [](const testing::TestParamInfo<ConversionCase>& i) { return std::string(i.param.name); });

TEST(WaveConversion, ExtensiblePcmOfSixteenBitsStaysAsItIs) {
  WaveData w = WaveData::Parse(wavFile(extensibleBody(2, 16, 16, WaveFormat::kPcm, 32000), kSamples16));
  EXPECT_EQ(w.Format(), pcm(2, 16, 32000));
  EXPECT_EQ(w.Samples(), kSamples16);
}

}  // namespace
}  // namespace kvx
