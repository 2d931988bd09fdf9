/*
 * Turns sound data held in a PCK file into one platform buffer, then hands out playing copies of
 * it. Both imports need an open audio device and differ in how they decode the data; they share
 * the step that creates and fills the buffer. Making an instance needs that buffer to be present
 * and still open, so an import comes first and has to be repeated after its device closes.
 */
#include "audio/SoundBaseClass.h"

#include "audio/OutputDeviceClass_Audio.h"
#include "audio/SoundInstanceClass.h"
#include "audio/internal/AudioDeviceControl.h"
#include "core/ClassRegistry.h"
#include "core/Error.h"
#include "platform/audio/AudioSystem.h"
#include "platform/audio/SoundBuffer3D.h"
#include "platform/audio/SoundFileDecoder.h"
#include "platform/audio/WaveData.h"
#include "core/StringUtil.h"
#include "storage/PCKFileClass.h"

namespace kvx {

KVX_DEFINE_MEMBERS(SoundBaseClass, Object) {
  using C = SoundBaseClass;
  return {
      Field<&C::Name>(u"Name"),
      Field<&C::DXBuffer>(u"DXBuffer"),
      Field<&C::ClipDistance>(u"ClipDistance"),
      Method<&C::ImportWAVSound>(u"ImportWAVSound"),
      Method<&C::ImportSound>(u"ImportSound"),
      Method<&C::CreateInstance>(u"CreateInstance"),
      Method<&C::Save>(u"Save"),
      Method<&C::Load>(u"Load"),
  };
}
KVX_REGISTER_CLASS(SoundBaseClass)

void SoundBaseClass::ImportWAVSound(const Ref<PCKFileClass>& File) {
  if (!File) ThrowNothing("SoundBaseClass.ImportWAVSound was given no PCK file");
  const Ref<OutputDeviceClass_Audio> device = CurrentAudioDevice();
  if (!device || !AudioDeviceControl::System(*device))
    ThrowNothing("SoundBaseClass.ImportWAVSound: no audio device is open");
  const WaveData wave = WaveData::Parse(File->Bytes());
  // Assigned last: an error while parsing, creating or filling leaves the earlier buffer in place.
  DXBuffer = bufferOf(*device, wave.Format(), wave.Samples());
}

void SoundBaseClass::ImportSound(const Ref<PCKFileClass>& File) {
  if (!File) ThrowNothing("SoundBaseClass.ImportSound was given no PCK file");
  const Ref<OutputDeviceClass_Audio> device = CurrentAudioDevice();
  if (!device || !AudioDeviceControl::System(*device))
    ThrowNothing("SoundBaseClass.ImportSound: no audio device is open");
  const SoundFileDecoder sound = SoundFileDecoder::Decode(File->Bytes(), ToUtf8(File->Filename));
  DXBuffer = bufferOf(*device, sound.Format(), sound.SampleBytes());
}

Ref<SoundBuffer> SoundBaseClass::bufferOf(OutputDeviceClass_Audio& device, const WaveFormat& format,
                                          std::span<const Byte> samples) {
  // The buffer size is 32 bits wide: without this check 4294967296 bytes would narrow to 0.
  if (samples.size() > UINT32_MAX) ThrowError(ErrorNumber::InvalidArgument, "the sound is too long for a buffer");
  Ref<SoundBuffer> buffer = AudioDeviceControl::System(device)->CreateSoundBuffer(format, static_cast<std::uint32_t>(samples.size()));
  buffer->Fill(samples);
  return buffer;
}

Ref<SoundInstanceClass> SoundBaseClass::CreateInstance(const Ref<BodyClass>& Body) {
  if (!DXBuffer) ThrowNothing("SoundBaseClass has no DXBuffer: import its WAV data before CreateInstance");
  // The base still holds its buffer after the device closes, so having one is not enough to
  // duplicate it.
  if (!DXBuffer->IsOpen()) {
    ThrowNothing("SoundBaseClass: the audio device its sound was imported on has closed; import it again");
  }
  // Duplicated on the system DXBuffer belongs to, which need not be the current device's.
  Ref<SoundBuffer> copy = DXBuffer->System()->DuplicateSoundBuffer(DXBuffer);
  // Each instance takes ClipDistance as it stands now; a later change reaches only instances made
  // after it. At zero or less the copy's distance limit is not touched.
  if (ClipDistance > 0) copy->Get3D()->SetMaxDistance(ClipDistance);
  Ref<SoundInstanceClass> instance = MakeRef<SoundInstanceClass>();
  instance->Body = Body;
  instance->Attach(std::move(copy));
  return instance;
}

Ref<PCKFileClass> SoundBaseClass::Save() const { return nullptr; }

void SoundBaseClass::Load(const Ref<PCKFileClass>& /*File*/) {}

}  // namespace kvx
