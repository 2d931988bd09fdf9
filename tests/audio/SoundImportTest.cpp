// Sound bases made by ImportSound: what the platform plays (mono float at the file's rate),
// heard as the same sound ImportWAVSound gives, channels mixed by their mean, instances on the
// one decoded buffer, and refusals that keep the old sound.
#include <gtest/gtest.h>

#include "audio/SoundTestSupport.h"
#include "core/Error.h"
#include "support/ErrorOf.h"

namespace kvx {
namespace {

using test::SoundWorld;

class SoundImport : public SoundWorld {
 protected:
  // The energy heard from a base played once at the listener's front.
  std::pair<double, double> heard(const Ref<SoundBaseClass>& base, double seconds) {
    Ref<SoundInstanceClass> s = base->CreateInstance(bodyAt(0, -1, 0));
    s->Play(kFalse);
    cycle(seconds);
    auto e = energy(mix(), start_, start_ + seconds);
    start_ += seconds;
    return e;
  }
  double start_ = 0;
};

TEST_F(SoundImport, AWavSoundsAsImportWAVSoundMakesItAndStereoIsTheMeanOfItsChannels) {
  const auto samples = test::ToneSamples(440, 0.3, kToneRate, 20000);
  auto wavBase = MakeRef<SoundBaseClass>();
  wavBase->ImportWAVSound(test::WavFile(test::Mono16(kToneRate), samples));
  auto base = MakeRef<SoundBaseClass>();
  base->ImportSound(test::WavFile(test::Mono16(kToneRate), samples));
  ASSERT_TRUE(base->DXBuffer);
  EXPECT_EQ(base->DXBuffer->Format(),
            (WaveFormat{WaveFormat::kIeeeFloat, 1, kToneRate, 4 * kToneRate, 4, 32, 0}));
  EXPECT_EQ(base->DXBuffer->ByteCount(), samples.size() * 2);

  // The same tone on both channels of a stereo file, then on the left only (half as loud:
  // a quarter of the energy).
  std::vector<Byte> both, leftOnly;
  for (std::size_t i = 0; i + 1 < samples.size(); i += 2) {
    for (int k = 0; k < 2; ++k) both.insert(both.end(), {samples[i], samples[i + 1]});
    leftOnly.insert(leftOnly.end(), {samples[i], samples[i + 1], 0, 0});
  }
  const WaveFormat stereo{WaveFormat::kPcm, 2, kToneRate, 4 * kToneRate, 4, 16, 0};
  auto bothBase = MakeRef<SoundBaseClass>();
  bothBase->ImportSound(test::WavFile(stereo, both));
  auto leftBase = MakeRef<SoundBaseClass>();
  leftBase->ImportSound(test::WavFile(stereo, leftOnly));
  EXPECT_EQ(bothBase->DXBuffer->Format().channels, 1);

  const auto reference = heard(wavBase, 0.5);
  const auto ours = heard(base, 0.5);
  const auto fromBoth = heard(bothBase, 0.5);
  const auto fromLeft = heard(leftBase, 0.5);
  const double ref = reference.first + reference.second;
  ASSERT_GT(ref, 1e9);
  EXPECT_NEAR((ours.first + ours.second) / ref, 1.0, 1e-3);
  EXPECT_NEAR((fromBoth.first + fromBoth.second) / ref, 1.0, 1e-3);
  EXPECT_NEAR((fromLeft.first + fromLeft.second) / ref, 0.25, 1e-3);
}

TEST_F(SoundImport, InstancesShareTheOneDecodedBuffer) {
  auto base = MakeRef<SoundBaseClass>();
  base->ImportSound(test::WavFile(test::Mono16(kToneRate), test::ToneSamples(440, 0.2, kToneRate)));
  auto a = base->CreateInstance(bodyAt(0, -1, 0));
  auto b = base->CreateInstance(bodyAt(0, 1, 0));
  // Duplicates share their samples, so the base's buffer can no longer be refilled: nothing
  // was decoded or copied per instance.
  EXPECT_EQ(a->DXBuffer->Format(), base->DXBuffer->Format());
  EXPECT_EQ(b->DXBuffer->ByteCount(), base->DXBuffer->ByteCount());
  EXPECT_EQ(test::ErrorOf([&] { base->DXBuffer->Fill(std::vector<Byte>(4, 0)); }), 5);
}

TEST_F(SoundImport, DamagedFilesAreRefusedByNameAndKeepTheOldSound) {
  auto base = MakeRef<SoundBaseClass>();
  base->ImportSound(test::WavFile(test::Mono16(kToneRate), test::ToneSamples(440, 0.1, kToneRate)));
  const Ref<SoundBuffer> kept = base->DXBuffer;
  std::vector<Byte> flacHeaderOnly{'f', 'L', 'a', 'C', 0, 0, 0, 34};
  flacHeaderOnly.resize(20, 0xFF);
  EXPECT_TRUE(test::RaisesNaming(321, u"Broken.flac", [&] {
    base->ImportSound(MakeRef<PCKFileClass>(u"Broken.flac", std::move(flacHeaderOnly)));
  }));
  EXPECT_TRUE(test::RaisesNaming(321, u"Junk.ogg", [&] {
    base->ImportSound(MakeRef<PCKFileClass>(u"Junk.ogg", std::vector<Byte>(300, 'O')));
  }));
  EXPECT_EQ(base->DXBuffer.Get(), kept.Get());
  EXPECT_EQ(test::ErrorOf([&] { base->ImportSound(nullptr); }), 91);
  AudioDeviceControl::Close(*device);
  EXPECT_EQ(test::ErrorOf([&] {
              base->ImportSound(test::WavFile(test::Mono16(kToneRate), test::ToneSamples(440, 0.1, kToneRate)));
            }),
            91);
}

}  // namespace
}  // namespace kvx
