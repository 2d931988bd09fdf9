#include "audio/SoundBaseClass.h"

#include "audio/OutputDeviceClass_Audio.h"
#include "audio/SoundInstanceClass.h"
#include "audio/internal/AudioDeviceControl.h"
#include "core/ClassRegistry.h"
#include "core/Error.h"
#include "platform/audio/AudioSystem.h"
#include "platform/audio/SoundBuffer3D.h"
#include "platform/audio/WaveData.h"
#include "storage/PCKFileClass.h"

namespace kvx {

KVX_DEFINE_MEMBERS(SoundBaseClass, Object) {
  using C = SoundBaseClass;
  return {
      Field<&C::Name>(u"Name"),
      Field<&C::DXBuffer>(u"DXBuffer"),
      Field<&C::ClipDistance>(u"ClipDistance"),
      Method<&C::ImportWAVSound>(u"ImportWAVSound"),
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
  Ref<SoundBuffer> buffer = AudioDeviceControl::System(*device)->CreateSoundBuffer(
      wave.Format(), static_cast<std::uint32_t>(wave.Samples().size()));
  buffer->Fill(wave.Samples());
  DXBuffer = std::move(buffer);
}

Ref<SoundInstanceClass> SoundBaseClass::CreateInstance(const Ref<BodyClass>& Body) {
  if (!DXBuffer) ThrowNothing("SoundBaseClass has no DXBuffer: import its WAV data before CreateInstance");
  if (!DXBuffer->IsOpen()) {
    ThrowNothing("SoundBaseClass: the audio device its sound was imported on has closed; import it again");
  }
  Ref<SoundBuffer> copy = DXBuffer->System()->DuplicateSoundBuffer(DXBuffer);
  if (ClipDistance > 0) copy->Get3D()->SetMaxDistance(ClipDistance);
  Ref<SoundInstanceClass> instance = MakeRef<SoundInstanceClass>();
  instance->Body = Body;
  instance->Attach(std::move(copy));
  return instance;
}

Ref<PCKFileClass> SoundBaseClass::Save() const { return nullptr; }

void SoundBaseClass::Load(const Ref<PCKFileClass>& /*File*/) {}

}  // namespace kvx
