// Sounds heard, not just set: sound bases and instances played through the loopback output,
// with the mixed samples measured.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "audio/SoundTestSupport.h"
#include "core/ClassRegistry.h"
#include "core/Error.h"
#include "core/Variant.h"
#include "platform/audio/SoundBuffer3D.h"

namespace kvx {
namespace {

using test::SoundWorld;
using S = kvxSoundStatusConstants;

// Adds nothing to SoundWorld, but every test leans on its clock: cycle() runs the engine once and
// then steps the sound. A body moved between two cycles is therefore heard at its new place from
// the start of the next one.
class SoundTest : public SoundWorld {};

TEST_F(SoundTest, ImportTakesTheFormatAndExactlyTheDataBytes) {
  const auto samples = test::ToneSamples(440, 0.1, kToneRate);
  Ref<SoundBaseClass> base = MakeRef<SoundBaseClass>();
  base->ImportWAVSound(test::WavFile(test::Mono16(kToneRate), samples));
  ASSERT_TRUE(base->DXBuffer);
  EXPECT_EQ(base->DXBuffer->Format(), test::Mono16(kToneRate));
  // The helper writes 44 bytes of headers before the samples, so equality here shows that none of
  // them ended up in the buffer.
  EXPECT_EQ(base->DXBuffer->ByteCount(), samples.size());
  // Importing again replaces the buffer; instances of the old one keep theirs.
  Ref<SoundInstanceClass> old = base->CreateInstance(bodyAt(0, 0, 0));
  // Holding a reference keeps the first buffer alive. Without it the new buffer could be given the
  // same address and the pointer comparison below would mean nothing.
  const Ref<SoundBuffer> first = base->DXBuffer;
  base->ImportWAVSound(test::WavFile(test::Mono16(11025), test::ToneSamples(220, 0.2, 11025)));
  EXPECT_NE(base->DXBuffer.Get(), first.Get());
  EXPECT_EQ(base->DXBuffer->Format().samplesPerSec, 11025u);
  EXPECT_EQ(old->DXBuffer->Format().samplesPerSec, kToneRate);
}

// WAV files of 24-bit PCM and of float samples, as other tools write them, are heard as
// their 16-bit form is.
TEST_F(SoundTest, WideSampleFormatsSoundAsTheSixteenBitFile) {
  const auto narrow = test::ToneSamples(441, 0.3, kToneRate, 20000);
  std::vector<Byte> pcm24;
  std::vector<Byte> float32;
  for (std::size_t i = 0; i + 1 < narrow.size(); i += 2) {
    // Joins two little-endian bytes; the cast brings the sign back. Bytes E0 B1 give 0xB1E0, which
    // is 45536 as an int and -20000 as a 16-bit sample.
    const auto v = static_cast<std::int16_t>(narrow[i] | narrow[i + 1] << 8);
    // Times 256 moves the sample into the upper two of three bytes, keeping its share of full
    // scale: 20000 becomes 5120000, and 5120000 / 2^23 equals 20000 / 32768. Multiplying also
    // keeps negative samples clear of a left shift.
    test::PutLE(pcm24, static_cast<std::uint32_t>(v * 256), 3);
    // Float samples run from -1 to 1, so 20000 becomes about 0.61.
    const float f = static_cast<float>(v) / 32768.0f;
    std::uint32_t bits = 0;
    std::memcpy(&bits, &f, 4);
    test::PutLE(float32, bits, 4);
  }
  const WaveFormat f16 = test::Mono16(kToneRate);
  const WaveFormat f24{WaveFormat::kPcm, 1, kToneRate, kToneRate * 3, 3, 24, 0};
  const WaveFormat f32{WaveFormat::kIeeeFloat, 1, kToneRate, kToneRate * 4, 4, 32, 0};
  std::vector<double> heard;
  // The three formats play one after another into the same mix, so each pass measures its own half
  // second, beginning at start.
  double start = 0;
  for (const auto& [format, data] : {std::pair{f16, narrow}, std::pair{f24, pcm24}, std::pair{f32, float32}}) {
    Ref<SoundBaseClass> base = MakeRef<SoundBaseClass>();
    base->ImportWAVSound(test::WavFile(format, data));
    Ref<SoundInstanceClass> s = base->CreateInstance(bodyAt(0, -1, 0));
    s->Play(kFalse);
    // Half a second outlasts the 0.3 s tone, so the sound has stopped and cannot leak into the
    // next format's window.
    cycle(0.5);
    EXPECT_EQ(s->Status(), S::SS_STOPPED);
    auto [l, r] = energy(mix(), start, start + 0.5);
    heard.push_back(l + r);
    start += 0.5;
  }
  // Makes sure the 16-bit reference was really heard before it is used as a divisor; ratios to
  // near silence would prove nothing.
  EXPECT_GT(heard[0], 1e9);
  EXPECT_NEAR(heard[1] / heard[0], 1.0, 1e-3);
  EXPECT_NEAR(heard[2] / heard[0], 1.0, 1e-3);
}

TEST_F(SoundTest, ImportRefusalsKeepTheBufferTheBaseHad) {
  Ref<SoundBaseClass> base = toneBase(440, 0.1);
  const Ref<SoundBuffer> kept = base->DXBuffer;
  struct Case {
    const char* name;
    Ref<PCKFileClass> file;
    Long error;
  };
  WaveFormat adpcm{2, 1, 22050, 11025, 512, 4, 0};
  // Twenty bytes: the fmt chunk announces 16 bytes of content and the file ends right there, with
  // neither a format nor a data chunk to read.
  std::vector<Byte> noData{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0};
  // The error number tells the kinds of refusal apart: 91 for no file object, 321 for a file that
  // cannot be read as a WAV, 5 for a well-formed file whose sample format is not taken.
  for (const Case& c : {Case{"Nothing", nullptr, 91}, Case{"Empty", MakeRef<PCKFileClass>(), 321},
                        Case{"NoData", MakeRef<PCKFileClass>(u"x", std::vector<Byte>(noData)), 321},
                        Case{"Compressed", test::WavFile(adpcm, std::vector<Byte>(64, 0)), 5}}) {
    try {
      base->ImportWAVSound(c.file);
      ADD_FAILURE() << c.name << ": imported";
    } catch (const Error& e) {
      EXPECT_EQ(e.Number(), c.error) << c.name << ": " << e.what();
    }
    // The import must fail before it touches DXBuffer; a base emptied or half replaced by a bad
    // file would show here.
    EXPECT_EQ(base->DXBuffer.Get(), kept.Get()) << c.name;
  }
  // No audio device open.
  AudioDeviceControl::Close(*device);
  try {
    base->ImportWAVSound(test::WavFile(test::Mono16(kToneRate), test::ToneSamples(440, 0.1, kToneRate)));
    ADD_FAILURE() << "imported with no device";
  } catch (const Error& e) {
    EXPECT_EQ(e.Number(), 91);
    // A missing file also raises 91, so the text has to say which of the two was absent.
    EXPECT_NE(std::string(e.what()).find("no audio device"), std::string::npos) << e.what();
  }
}

TEST_F(SoundTest, CreateInstanceSetsBodyAndBufferButNotSoundBase) {
  Ref<BodyClass> body = bodyAt(3, 4, 5);
  struct Case {
    Single clip;
    double maxDistance;
  };
  // A clip distance of zero or below means no limit, and then the 3D buffer carries
  // kNoMaxDistance; a positive one is passed on as it is.
  for (const Case& c : {Case{0, SoundBuffer::kNoMaxDistance}, Case{500, 500}, Case{-3, SoundBuffer::kNoMaxDistance}}) {
    Ref<SoundBaseClass> base = toneBase(440, 0.1, c.clip);
    Ref<SoundInstanceClass> s = base->CreateInstance(body);
    EXPECT_EQ(s->Body.Get(), body.Get());
    EXPECT_FALSE(s->SoundBase);
    ASSERT_TRUE(s->DXBuffer);
    // The instance plays through a buffer object of its own, which is what lets two instances of
    // one base play, stop and move separately.
    EXPECT_NE(s->DXBuffer.Get(), base->DXBuffer.Get());
    EXPECT_EQ(s->DXBuffer3D->Buffer().Get(), s->DXBuffer.Get());
    EXPECT_DOUBLE_EQ(s->DXBuffer3D->GetMaxDistance(), c.maxDistance) << c.clip;
    // Audio axes are the body's in another order: audio x, y, z take body Y, Z, X, so the body at
    // (3, 4, 5) is heard at (4, 5, 3).
    EXPECT_EQ(s->DXBuffer3D->GetPosition(), (AudioVector{4, 5, 3}));  // placed at once
    EXPECT_EQ(s->Status(), S::SS_STOPPED);
  }
  Ref<SoundBaseClass> empty = MakeRef<SoundBaseClass>();
  EXPECT_THROW(empty->CreateInstance(body), Error);
}

// One row of the clip test: the base's clip distance, how far ahead of the listener the sound
// stands, and whether it must be heard.
struct ClipCase {
  const char* name;
  Single clip;
  Single distance;
  bool heard;
};

class ClipDistance : public SoundWorld, public testing::WithParamInterface<ClipCase> {};

TEST_P(ClipDistance, SilentBeyondAndHeardWithin) {
  const ClipCase& c = GetParam();
  Ref<SoundBaseClass> base = toneBase(440, 1.0, c.clip);
  Ref<SoundInstanceClass> s = base->CreateInstance(bodyAt(0, -c.distance, 0));  // straight ahead
  s->Play(kTrue);
  cycle(0.5);
  auto [l, r] = energy(mix(), 0.05, 0.5);
  if (c.heard) {
    EXPECT_GT(l + r, 1e9);
  } else {
    // Exactly zero, not merely faint: past the clip distance the sound adds nothing to the mix,
    // where plain distance loss would leave a remainder.
    EXPECT_EQ(l + r, 0.0);
  }
}

// NoClipFarAway stands at the same 600 as Beyond500, so the clip distance alone decides between
// heard and silent. The names are letters and digits because gtest accepts little else in a
// parameter name.
INSTANTIATE_TEST_SUITE_P(Clip, ClipDistance,
                         testing::Values(ClipCase{"Within500", 500, 400, true}, ClipCase{"Beyond500", 500, 600, false},
                                         ClipCase{"NoClipFarAway", 0, 600, true}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(SoundTest, SoundFollowsItsBodyAcrossTheClipDistance) {
  Ref<BodyClass> body = bodyAt(0, -400, 0);
  // No variable keeps the base, and the instance does not refer to it through SoundBase, so the
  // sound has to play on from its own buffer.
  Ref<SoundInstanceClass> s = toneBase(440, 1.0, 500)->CreateInstance(body);
  s->Play(kTrue);
  cycle(0.5);
  body->Position->SetProperties(0, -600, 0);  // moves out of range
  cycle(0.5);
  body->Position->SetProperties(0, -450, 0);  // and back in
  cycle(0.5);
  const auto f = mix();
  // The windows match the three cycles of 0.5 s, each entered 0.05 s late so that the change of
  // place itself is not measured.
  EXPECT_GT(energy(f, 0.05, 0.5).first, 1e9);
  EXPECT_EQ(energy(f, 0.55, 1.0).first, 0.0);
  EXPECT_GT(energy(f, 1.05, 1.5).first, 1e9);
}

TEST_F(SoundTest, LevelFallsWithDistanceUnderTheRolloff) {
  struct Case {
    Single rolloff;
    Single near, far;
    double expectedRatio;  // energy near / far: the square of the gains' ratio
  };
  // Inverse distance loss, with full level at distance 1. For rolloff 1 the gains at 5 and 20 are
  // 1/5 and 1/20, a ratio of 4 and so 16 in energy; for rolloff 0.005 at 10 and 400 the energy
  // ratio is about 8.2.
  auto gain = [](double rolloff, double d) { return 1.0 / (1.0 + rolloff * (d - 1.0)); };
  // An expectedRatio of 0 asks for the ratio to be worked out from the gain formula; rolloff 0
  // states its 1 outright, as distance then changes nothing.
  for (const Case& c : {Case{1, 5, 20, 0}, Case{0.005f, 10, 400, 0}, Case{0, 5, 200, 1}}) {
    SCOPED_TRACE(testing::Message() << "rolloff " << c.rolloff);
    device->SetVolumeToDistanceFallFactor(c.rolloff);
    Ref<BodyClass> body = bodyAt(0, -c.near, 0);
    Ref<SoundInstanceClass> s = toneBase(440, 1.0)->CreateInstance(body);
    s->Play(kTrue);
    // The passes share one mix, so this takes the clock's reading as an offset into it; 1000 is
    // the clock's value where the mix begins. The previous pass's looping sound ended when its
    // instance went out of scope.
    const double start = loopback.Now() - 1000.0;
    cycle(0.5);
    body->Position->SetProperties(0, -c.far, 0);
    cycle(0.5);
    const auto f = mix();
    auto [nl, nr] = energy(f, start + 0.05, start + 0.5);
    auto [fl, fr] = energy(f, start + 0.55, start + 1.0);
    const double g = gain(c.rolloff, c.near) / gain(c.rolloff, c.far);
    const double expected = c.expectedRatio != 0 ? c.expectedRatio : g * g;
    EXPECT_NEAR((nl + nr) / (fl + fr), expected, expected * 0.1);
    if (c.rolloff > 0) {
      EXPECT_GT(nl + nr, fl + fr);
    }
  }
}

TEST_F(SoundTest, RightOfTheListenerIsTheRightChannelUntilItTurns) {
  Ref<SoundInstanceClass> s = toneBase(440, 1.0)->CreateInstance(bodyAt(50, 0, 0));  // east
  s->Play(kTrue);
  cycle(0.5);
  // The sound stays in the east and the listener turns, which puts it at the left hand. A mix that
  // ignored the listener's orientation would leave it on the right.
  device->Body->Orientation->SetProperties(90, 180, 0);  // yaw 180: facing south
  cycle(0.5);
  const auto f = mix();
  auto [aL, aR] = energy(f, 0.05, 0.45);
  auto [bL, bR] = energy(f, 0.55, 0.95);
  EXPECT_GT(aR, 2 * aL);
  EXPECT_GT(bL, 2 * bR);
  EXPECT_NEAR(aR / bL, 1.0, 0.05);  // the same sound, mirrored
}

TEST_F(SoundTest, PitchIsThePlaybackRate) {
  struct Case {
    Long pitch;
    double seconds;  // a one-shot of 0.5 s lasts this long
  };
  // Pitch is in samples per second and 0 stands for the file's own rate. The tone has 0.5 * 22050
  // = 11025 samples, which last 1 s at 11025 and 0.25 s at 44100.
  for (const Case& c : {Case{0, 0.5}, Case{kToneRate / 2, 1.0}, Case{kToneRate * 2, 0.25}}) {
    SCOPED_TRACE(testing::Message() << "pitch " << c.pitch);
    Ref<SoundInstanceClass> s = toneBase(441, 0.5)->CreateInstance(bodyAt(0, -1, 0));
    s->LetPitch(c.pitch);
    // After a pitch of 0 the getter answers with the rate in effect, 22050, and not with the 0
    // that was set.
    EXPECT_EQ(s->GetPitch(), c.pitch == 0 ? static_cast<Long>(kToneRate) : c.pitch);
    const double start = loopback.Now() - 1000.0;
    s->Play(kFalse);
    EXPECT_EQ(s->Status(), S::SS_PLAYING);
    // Brackets the end of the sound: still playing 0.05 s before it and stopped 0.05 s after it,
    // so for the half rate at 0.95 s and 1.05 s.
    cycle(c.seconds - 0.05);
    EXPECT_EQ(s->Status(), S::SS_PLAYING);
    cycle(0.1);
    EXPECT_EQ(s->Status(), S::SS_STOPPED);
    cycle(0.2);
    EXPECT_NEAR(lastSound(mix()) - start, c.seconds, 0.01);
  }
}

TEST_F(SoundTest, PitchOutsideTheRangeKeepsTheOldRate) {
  Ref<SoundInstanceClass> s = toneBase(440, 0.5)->CreateInstance(bodyAt(0, -1, 0));
  s->LetPitch(30000);
  // 99 and 200001 lie one step outside the accepted 100 to 200000. The error text has to name both
  // limits, and the 30000 set before must survive each refusal.
  for (Long bad : {99, 200001, -5}) {
    try {
      s->LetPitch(bad);
      ADD_FAILURE() << bad;
    } catch (const Error& e) {
      EXPECT_EQ(e.Number(), 5);
      const std::string what = e.what();
      EXPECT_NE(what.find("100"), std::string::npos) << what;
      EXPECT_NE(what.find("200000"), std::string::npos) << what;
    }
    EXPECT_EQ(s->GetPitch(), 30000);
  }
  s->LetProperty(u"Pitch", Variant(Long{12000}));
  EXPECT_EQ(s->GetProperty(u"Pitch").ToLong(), 12000);
}

TEST_F(SoundTest, LoopingPlaysOnAndAOneShotStops) {
  Ref<SoundBaseClass> base = toneBase(440, 0.25);
  Ref<SoundInstanceClass> loop = base->CreateInstance(bodyAt(0, -1, 0));
  Ref<SoundInstanceClass> once = base->CreateInstance(bodyAt(0, -1, 0));
  loop->Play(kTrue);
  once->Play(kFalse);
  EXPECT_EQ(loop->Looping, kTrue);
  EXPECT_EQ(once->Looping, kFalse);
  // Ten cycles make one second, four times the length of the tone, so the loop has wrapped several
  // times while the one-shot ended at 0.25 s.
  for (int i = 0; i < 10; ++i) cycle(0.1);
  EXPECT_EQ(loop->Status(), S::SS_PLAYING);
  EXPECT_EQ(once->Status(), S::SS_STOPPED);
  EXPECT_EQ(once->GetProperty(u"Status").ToLong(), 0);
  const auto f = mix();
  // Past the end of the samples the loop is still heard, and alone.
  auto [l, r] = energy(f, 0.8, 1.0);
  EXPECT_GT(l + r, 1e9);
  auto [bothL, bothR] = energy(f, 0.05, 0.2);
  // Energy sums grow with the window, so the 0.15 s sum is scaled by 0.2 / 0.15 to compare with
  // the 0.2 s one.
  EXPECT_NEAR((bothL + bothR) / (l + r) * 0.2 / 0.15, 4.0, 0.6);  // two in phase: four times the energy
}

// Stop rewinds: the sound is a 0.2 s tone and 0.3 s of silence, stopped 0.1 s in and played
// again at 0.3 s; from the start it sounds until 0.5 s, from where it stopped only until 0.4 s.
TEST_F(SoundTest, StopStopsAndRewindsSoTheNextPlayStartsFromTheBeginning) {
  std::vector<Byte> samples = test::ToneSamples(440, 0.2, kToneRate);
  // Appends 6615 silent samples, 13230 bytes. The cast comes before the doubling so that the byte
  // count stays a whole number of 16-bit samples.
  samples.resize(samples.size() + static_cast<std::size_t>(0.3 * kToneRate) * 2, 0);
  Ref<SoundBaseClass> base = MakeRef<SoundBaseClass>();
  base->ImportWAVSound(test::WavFile(test::Mono16(kToneRate), samples));
  Ref<SoundInstanceClass> s = base->CreateInstance(bodyAt(0, -1, 0));
  s->Play(kFalse);
  cycle(0.1);
  s->Invoke(u"Stop");
  EXPECT_EQ(s->Status(), S::SS_STOPPED);
  cycle(0.1);
  s->Stop();  // a stopped sound stops again without complaint
  cycle(0.1);
  s->Play(kFalse);
  EXPECT_EQ(s->Status(), S::SS_PLAYING);
  for (int i = 0; i < 4; ++i) cycle(0.1);
  const auto f = mix();
  const auto heard = [&](double from, double to) {
    auto [l, r] = energy(f, from, to);
    return l + r;
  };
  // This window is as long as the one at 0.42 s, so the two energies compare directly; both lie
  // well inside the tone.
  const double tone = heard(0.02, 0.08);
  EXPECT_GT(tone, 1e8);
  EXPECT_LT(heard(0.12, 0.28), tone * 1e-3);  // stopped
  EXPECT_GT(heard(0.42, 0.48), tone * 0.5);   // the tone again, from its start
  EXPECT_LT(heard(0.52, 0.68), tone * 1e-3);  // and over once it has played through
}

TEST_F(SoundTest, TwoInstancesOfOneBaseFollowTheirOwnBodies) {
  Ref<SoundBaseClass> base = toneBase(440, 1.0, 100);
  Ref<BodyClass> east = bodyAt(50, 0, 0);
  Ref<BodyClass> west = bodyAt(-50, 0, 0);
  Ref<SoundInstanceClass> a = base->CreateInstance(east);
  Ref<SoundInstanceClass> b = base->CreateInstance(west);
  a->Play(kTrue);
  b->Play(kTrue);
  cycle(0.5);
  // The clip distance is 100, so moving a body from 50 to 300 mutes its instance and leaves the
  // other one alone in the mix.
  east->Position->SetProperties(300, 0, 0);  // beyond the clip distance: only the west one
  cycle(0.5);
  west->Position->SetProperties(-300, 0, 0);
  east->Position->SetProperties(50, 0, 0);  // now only the east one
  cycle(0.5);
  EXPECT_EQ(a->DXBuffer3D->GetPosition(), (AudioVector{0, 0, 50}));
  // A sound out of range still follows its body; were its position frozen while silent, it could
  // not come back in the right place.
  EXPECT_EQ(b->DXBuffer3D->GetPosition(), (AudioVector{0, 0, -300}));
  const auto f = mix();
  auto [bothL, bothR] = energy(f, 0.05, 0.45);
  auto [westL, westR] = energy(f, 0.55, 0.95);
  auto [eastL, eastR] = energy(f, 1.05, 1.45);
  EXPECT_NEAR(bothL / bothR, 1.0, 0.1);
  EXPECT_GT(westL, 2 * westR);
  EXPECT_GT(eastR, 2 * eastL);
}

TEST_F(SoundTest, InstanceWithoutBodyFailsTheCycleNamingIt) {
  // Creating an instance without a body is allowed. The missing body is reported by the next
  // engine cycle, when the sound tries to follow it.
  Ref<SoundInstanceClass> s = toneBase(440, 0.1)->CreateInstance(nullptr);
  try {
    engine->Run();
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.Number(), 91);
    const std::string what = e.what();
    EXPECT_NE(what.find("SoundInstanceClass"), std::string::npos) << what;
    EXPECT_NE(what.find("Body"), std::string::npos) << what;
  }
  s->Body = bodyAt(0, 0, 0);
  // Giving the instance a body is enough to recover; the failed cycle leaves the engine able to
  // run.
  EXPECT_NO_THROW(engine->Run());
}

TEST_F(SoundTest, InstanceEndReleasesItsSubscriptionAndBuffers) {
  // The test compares with this count and not with zero, so whatever else already subscribes does
  // not matter.
  const std::size_t before = engine->RunKVX.SubscriberCount();
  Ref<SoundBaseClass> base = toneBase(440, 1.0);
  // A weak reference watches the buffer without keeping it alive. The base stays alive throughout,
  // so expiry also shows that it holds no reference to its instances' buffers.
  WeakRef<SoundBuffer> buffer;
  {
    Ref<SoundInstanceClass> s = base->CreateInstance(bodyAt(0, -1, 0));
    s->Play(kTrue);
    buffer = s->DXBuffer;
    EXPECT_EQ(engine->RunKVX.SubscriberCount(), before + 1);
    cycle(0.2);
  }
  EXPECT_EQ(engine->RunKVX.SubscriberCount(), before);
  EXPECT_TRUE(buffer.Expired());
  cycle(0.3);
  auto [l, r] = energy(mix(), 0.25, 0.5);
  EXPECT_EQ(l + r, 0.0);  // its sound ended with it
}

TEST_F(SoundTest, SavedSoundsAreNotKept) {
  Ref<SoundBaseClass> base = toneBase(440, 0.1);
  base->Name = u"Engine";
  EXPECT_FALSE(base->Save());
  EXPECT_TRUE(base->Invoke(u"Save").ToObject().IsNothing());
  // Loading does nothing, even from an empty file: no error, and the name and the imported sound
  // stay as they were.
  base->Load(MakeRef<PCKFileClass>());
  EXPECT_EQ(base->Name, u"Engine");
  EXPECT_TRUE(base->DXBuffer);
}

TEST_F(SoundTest, ByNameTheGameMakesAndPlaysSounds) {
  ObjectRef base = ClassRegistry::Create(u"KVX.SoundBaseClass");
  std::vector<Variant> file{
      Variant(ObjectRef(test::WavFile(test::Mono16(kToneRate), test::ToneSamples(440, 0.5, kToneRate))))};
  base->Invoke(u"ImportWAVSound", file);
  std::vector<Variant> body{Variant(ObjectRef(bodyAt(0, -2, 0)))};
  ObjectRef s = base->Invoke(u"CreateInstance", body).ToObject();
  ASSERT_TRUE(s);
  std::vector<Variant> loop{Variant(kTrue)};
  s->Invoke(u"Play", loop);
  EXPECT_EQ(s->GetProperty(u"Status").ToLong(), 1);
  EXPECT_EQ(s->GetProperty(u"Looping").ToBoolean(), kTrue);
  // One made by name has nothing to play.
  ObjectRef loose = ClassRegistry::Create(u"KVX.SoundInstanceClass");
  EXPECT_EQ(loose->GetProperty(u"Status").ToLong(), 0);
  EXPECT_THROW(loose->Invoke(u"Play", loop), Error);
  // Unlike an instance made by CreateInstance without a body, one made by name does not fail the
  // cycle.
  EXPECT_NO_THROW(engine->Run());  // and follows nothing
}

TEST_F(SoundTest, OpenCloseOpenWithSoundsPlaying) {
  Ref<SoundBaseClass> base = toneBase(440, 1.0);
  Ref<SoundInstanceClass> old = base->CreateInstance(bodyAt(0, -1, 0));
  old->Play(kTrue);
  cycle(0.3);
  AudioDeviceControl::Close(*device);
  // The closed sounds are silent and stopped; the cycle goes on without them.
  EXPECT_EQ(old->Status(), S::SS_STOPPED);
  EXPECT_NO_THROW(cycle(0.1));
  EXPECT_THROW(old->Play(kTrue), Error);
  // The base was imported before the close and cannot make instances any more, which is why the
  // tone is imported afresh after the device opens again.
  EXPECT_THROW(base->CreateInstance(bodyAt(0, 0, 0)), Error);

  AudioDeviceControl::Open(*device, loopback.OpenSystem());
  Ref<SoundBaseClass> again = toneBase(440, 1.0);
  Ref<SoundInstanceClass> fresh = again->CreateInstance(bodyAt(0, -1, 0));
  fresh->Play(kTrue);
  cycle(0.5);
  EXPECT_EQ(fresh->Status(), S::SS_PLAYING);
  auto [l, r] = energy(mix(), 0.05, 0.5);  // the new system's mix
  EXPECT_GT(l + r, 1e9);
}

TEST_F(SoundTest, ShutdownWithInstancesStillAlive) {
  Ref<SoundBaseClass> base = toneBase(440, 1.0);
  std::vector<Ref<SoundInstanceClass>> alive;
  for (int i = 0; i < 4; ++i) {
    alive.push_back(base->CreateInstance(bodyAt(static_cast<Single>(i), -1, 0)));
    alive.back()->Play(kTrue);
  }
  cycle(0.1);
  // The order is the point here: the engine shuts down and the device goes while four looping
  // instances live on, and Status must still answer without them. TearDown tests both references
  // for null, so resetting them here is fine.
  engine->Shutdown();
  AudioDeviceControl::Close(*device);
  device.Reset();
  for (auto& s : alive) EXPECT_EQ(s->Status(), S::SS_STOPPED);
  engine.Reset();
  alive.clear();  // the last references go after everything else: no leak, no use after end
}

}  // namespace
}  // namespace kvx
