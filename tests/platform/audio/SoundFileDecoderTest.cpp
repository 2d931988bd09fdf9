// Sound files made by other tools (oggenc, flac, opusenc, lame) from a stereo WAV the test
// writes, decoded by SoundFileDecoder: the rate is the file's, the channels are mixed by their
// mean, and the samples match the encoder's input within the codec's loss. Damaged files are
// refused by name.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>

#include "WaveBuilder.h"
#include "core/Error.h"
#include "platform/audio/SoundFileDecoder.h"
#include "storage/DiskFile.h"
#include "support/ErrorOf.h"

namespace kvx {
namespace {

namespace fs = std::filesystem;

// Two tones, one per channel; the mono form a player hears is their mean.
struct Stereo {
  // Both channels have the same length; Mean and wav16 index them together.
  std::vector<float> left, right;
  std::vector<float> Mean() const {
    std::vector<float> out(left.size());
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = (left[i] + right[i]) / 2;
    return out;
  }
};

// The channels differ in pitch and loudness, so a decoder that kept one channel instead of
// averaging both would not match the mean.
Stereo tones(std::uint32_t rate, double seconds) {
  Stereo s;
  const std::size_t n = static_cast<std::size_t>(rate * seconds);
  for (std::size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / rate;
    // Rounded to 16 bits, as the WAV handed to the encoder holds them.
    s.left.push_back(std::round(16000 * std::sin(2 * std::numbers::pi * 440 * t)) / 32768.0f);
    s.right.push_back(std::round(9000 * std::sin(2 * std::numbers::pi * 660 * t)) / 32768.0f);
  }
  return s;
}

// Writes the plain 44-byte header followed by interleaved left and right samples. The damage test
// further down patches fields by their offset, so this layout must not shift.
std::vector<Byte> wav16(const Stereo& s, std::uint32_t rate) {
  wavtest::Bytes data;
  for (std::size_t i = 0; i < s.left.size(); ++i) {
    // The samples are whole 16-bit steps divided by 32768, so multiplying and rounding gives back
    // the exact integers.
    wavtest::put16(data, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(s.left[i] * 32768))));
    wavtest::put16(data, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(s.right[i] * 32768))));
  }
  wavtest::Bytes b;
  wavtest::put(b, "RIFF");
  // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36, plus the data.
  wavtest::put32(b, static_cast<std::uint32_t>(36 + data.size()));
  wavtest::put(b, "WAVEfmt ");
  wavtest::put32(b, 16);
  wavtest::put16(b, 1);
  wavtest::put16(b, 2);
  wavtest::put32(b, rate);
  // Bytes per second: two channels of two bytes make 4 bytes per frame.
  wavtest::put32(b, rate * 4);
  wavtest::put16(b, 4);
  wavtest::put16(b, 16);
  wavtest::put(b, "data");
  wavtest::put32(b, static_cast<std::uint32_t>(data.size()));
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

// The lag (decoded[i + lag] ~ input[i]) that best lines the two up, within +-maxLag.
long bestLag(const std::vector<float>& input, const std::vector<float>& decoded, long maxLag) {
  long best = 0;
  double bestScore = -1e300;
  const long n = static_cast<long>(input.size());
  for (long lag = -maxLag; lag <= maxLag; ++lag) {
    double score = 0;
    // The middle half avoids the edges, where codecs pad or smear, and taking each third sample
    // keeps the search over thousands of lags quick.
    for (long i = n / 4; i < 3 * n / 4; i += 3) {
      const long j = i + lag;
      if (j >= 0 && j < static_cast<long>(decoded.size())) score += input[i] * decoded[j];
    }
    if (score > bestScore) bestScore = score, best = lag;
  }
  return best;
}

// Signal-to-noise ratio in dB of decoded against input over the middle half, at that lag.
double snr(const std::vector<float>& input, const std::vector<float>& decoded, long lag) {
  double signal = 0, noise = 0;
  const long n = static_cast<long>(input.size());
  for (long i = n / 4; i < 3 * n / 4; ++i) {
    const long j = i + lag;
    // Positions outside the decoded sound count as silence, so a missing stretch adds to the noise
    // instead of being read out of bounds.
    const double d = j >= 0 && j < static_cast<long>(decoded.size()) ? decoded[j] : 0;
    signal += input[i] * input[i];
    noise += (d - input[i]) * (d - input[i]);
  }
  // The floor on the noise prevents a division by zero when both sounds are identical. A result of
  // 20 dB means the noise has a hundredth of the signal's energy.
  return 10 * std::log10(signal / std::max(noise, 1e-30));
}

// The shell exits with 0 when it finds the command; its output is discarded.
bool onPath(const std::string& tool) { return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0; }

class SoundFiles : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running at the same time out of each other's files.
    dir = fs::temp_directory_path() / ("kvx-sounds-" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
};

TEST_F(SoundFiles, EncodedByOtherToolsDecodeToTheInputMixedToMono) {
  struct Case {
    const char* tool;
    const char* out;
    const char* command;  // {in} and {out} are replaced
    // Used for the input and expected again after decoding, hence 48000 for Opus, which decodes at
    // 48 kHz.
    std::uint32_t rate;
    bool lossless;
    double minSnr;  // dB, lossy codecs only
  };
  const Case cases[] = {
      {"flac", "t.flac", "flac -s -f -o {out} {in}", 22050, true, 0},
      {"oggenc", "t.ogg", "oggenc -Q -q 6 -o {out} {in}", 44100, false, 25},
      {"opusenc", "t.opus", "opusenc --quiet --bitrate 128 {in} {out}", 48000, false, 25},
      {"lame", "t.mp3", "lame --quiet -b 192 {in} {out}", 44100, false, 25},
  };
  std::string missing;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tool);
    if (!onPath(c.tool)) {
      // A missing encoder does not end the loop; the others are still checked, and the names
      // collected here are reported as a skip at the end.
      missing += std::string(" ") + c.tool;
      continue;
    }
    const Stereo input = tones(c.rate, 1.0);
    const fs::path in = dir / "in.wav", out = dir / c.out;
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before the encoder opens it.
    std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(wav16(input, c.rate).data()),
                                              static_cast<std::streamsize>(wav16(input, c.rate).size()));
    std::string command = c.command;
    // The numbers 4 and 5 are the lengths of the placeholders. Each is found by name, so a command
    // may hold them in either order.
    command.replace(command.find("{in}"), 4, in.string());
    command.replace(command.find("{out}"), 5, out.string());
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::vector<Byte> bytes = DiskFile::ReadWholeNative(out.string());
    const SoundFileDecoder sound = SoundFileDecoder::Decode(bytes, c.out);
    EXPECT_EQ(sound.Format().channels, 1);
    EXPECT_EQ(sound.Format().formatTag, WaveFormat::kIeeeFloat);
    EXPECT_EQ(sound.Format().samplesPerSec, c.rate);
    EXPECT_EQ(sound.FileChannels(), 2);
    const std::vector<float> mono = input.Mean();
    if (c.lossless) {
      ASSERT_EQ(sound.Samples().size(), mono.size());
      // The mean of two 16-bit samples moves in steps of half of 1/32768, about 0.000015, so this
      // tolerance rejects an error of even one such step.
      for (std::size_t i = 0; i < mono.size(); ++i) ASSERT_NEAR(sound.Samples()[i], mono[i], 1e-6f) << i;
      continue;
    }
    // Lossy codecs may add or trim samples at the ends, so the length may differ by 3000 samples,
    // about 68 ms at 44100 Hz.
    EXPECT_NEAR(static_cast<double>(sound.Samples().size()), static_cast<double>(mono.size()), 3000.0);
    // Codec delay shifts the sound, and comparing without lining it up first would count that
    // shift as noise.
    const long lag = bestLag(mono, sound.Samples(), 3000);
    EXPECT_LE(std::abs(lag), 3000);
    EXPECT_GT(snr(mono, sound.Samples(), lag), c.minSnr) << "lag " << lag;
  }
  if (!missing.empty()) GTEST_SKIP() << "not on this machine (scripts/setup installs them):" << missing;
}

TEST_F(SoundFiles, AWavReadsExactlyAndDamagedFilesAreRefusedByName) {
  const Stereo input = tones(8000, 0.25);
  const std::vector<Byte> wav = wav16(input, 8000);
  const SoundFileDecoder sound = SoundFileDecoder::Decode(wav, "t.wav");
  ASSERT_EQ(sound.Samples().size(), input.left.size());
  EXPECT_FLOAT_EQ(sound.Samples()[123], input.Mean()[123]);

  struct Case {
    const char* name;
    std::vector<Byte> bytes;
  };
  // Twenty bytes end just after the size of the format chunk, before any of its fields.
  std::vector<Byte> truncatedHeader(wav.begin(), wav.begin() + 20);
  std::vector<Byte> noFrames(wav.begin(), wav.begin() + 44);
  // Bytes 40 to 43 hold the data size, so this is a well-formed header that announces no samples.
  noFrames[40] = noFrames[41] = noFrames[42] = noFrames[43] = 0;
  std::vector<Byte> zeroRate = wav;
  // Bytes 24 to 27 hold the sample rate; the samples themselves stay intact.
  zeroRate[24] = zeroRate[25] = zeroRate[26] = zeroRate[27] = 0;
  const Case cases[] = {{"empty.ogg", {}},
                        {"text.flac", std::vector<Byte>(200, 'x')},
                        {"cut.wav", truncatedHeader},
                        {"silent.wav", noFrames},
                        {"norate.wav", zeroRate}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each call checks one piece of text, so the decoding is run twice: once for the reason and
    // once for the file name. The names are plain ASCII, so widening them character by character
    // gives correct UTF-16.
    EXPECT_TRUE(test::RaisesNaming(321, u"cannot be read", [&] { SoundFileDecoder::Decode(c.bytes, c.name); }));
    EXPECT_TRUE(test::RaisesNaming(321, std::u16string(c.name, c.name + std::strlen(c.name)),
                                   [&] { SoundFileDecoder::Decode(c.bytes, c.name); }));
  }
}

}  // namespace
}  // namespace kvx
