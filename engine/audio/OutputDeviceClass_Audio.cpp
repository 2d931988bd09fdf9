#include "audio/OutputDeviceClass_Audio.h"

#include "core/EngineBase.h"
#include "core/Error.h"
#include "platform/scene/Frame.h"

#include <string_view>

namespace kvx {

namespace {
// Not a counted reference: the device group owns the device; its close clears this.
WeakRef<OutputDeviceClass_Audio>& currentDevice() noexcept {
  static WeakRef<OutputDeviceClass_Audio> current;
  return current;
}

AudioVector toAudio(scene::Vec3 v) { return AudioVector{v.x, v.y, v.z}; }
}  // namespace

Ref<OutputDeviceClass_Audio> CurrentAudioDevice() noexcept { return currentDevice().Get(); }

KVX_DEFINE_MEMBERS(OutputDeviceClass_Audio, Object) {
  using C = OutputDeviceClass_Audio;
  return {
      Field<&C::DeviceGroup>(u"DeviceGroup"),
      Field<&C::Body>(u"Body"),
      Field<&C::DXListener>(u"DXListener"),
      Method<&C::SetVolumeToDistanceFallFactor>(u"SetVolumeToDistanceFallFactor"),
      Property<&C::GetDistanceFadeFactor, &C::LetDistanceFadeFactor>(u"DistanceFadeFactor"),
      ReadOnlyProperty<&C::IsSilent>(u"IsSilent"),
  };
}

OutputDeviceClass_Audio::OutputDeviceClass_Audio() { subscribe(); }

OutputDeviceClass_Audio::~OutputDeviceClass_Audio() {
  close();
  DeviceGroup = nullptr;
}

void OutputDeviceClass_Audio::subscribe() {
  if (runKVX_.IsActive()) return;
  if (const Ref<EngineBase> engine = CurrentEngineBase())
    runKVX_ = engine->RunKVX.SubscribeWithoutHolding([this] { followBody(); });
}

SoundListener& OutputDeviceClass_Audio::listener() const {
  if (!DXListener) ThrowNothing("OutputDeviceClass_Audio is not open: it has no DXListener");
  return *DXListener;
}

void OutputDeviceClass_Audio::SetVolumeToDistanceFallFactor(Single Factor) { listener().SetRolloffFactor(Factor); }

Single OutputDeviceClass_Audio::GetDistanceFadeFactor() const {
  return static_cast<Single>(listener().GetRolloffFactor());
}

Boolean OutputDeviceClass_Audio::IsSilent() const noexcept {
  return ToBoolean(system_ && !system_->IsClosed() && std::string_view(system_->OutputKind()) == "silent");
}

void OutputDeviceClass_Audio::open(Ref<AudioSystem> system, const void* window) {
  close();
  if (!system) system = AudioSystem::Create();
  // Everything that can fail comes before the device changes.
  system->SetCooperativeLevel(window, 0);
  Ref<SoundListener> l = system->GetListener();
  l->SetRolloffFactor(kOpenRolloff);
  currentDevice() = this;
  Body->CreateD3DFrame();
  system_ = std::move(system);
  DXListener = std::move(l);
  // A device made before the engine still follows its body once one runs.
  subscribe();
}

void OutputDeviceClass_Audio::close() noexcept {
  if (currentDevice().Live() == this) currentDevice() = nullptr;
  if (!DXListener && !system_) return;
  DXListener = nullptr;
  // The universe frame goes with the display; the next open makes the frame again.
  if (Body.IsSet()) Body->DeleteD3DFrame();
  if (system_) system_->Close();
  system_ = nullptr;
}

void OutputDeviceClass_Audio::followBody() {
  if (!DXListener) return;
  Ref<OutputDeviceClass_Audio> keep(this);
  const Ref<BodyClass> body = Body.Get();
  // A body the game put in place of the first one gets its frame here.
  if (!body->D3DFrame) body->CreateD3DFrame();
  body->UpdateD3DFrame();
  const Ref<scene::Frame> frame = body->D3DFrame;
  scene::Vec3 front;
  scene::Vec3 up;
  frame->GetOrientation(frame->GetParent(), front, up);
  DXListener->SetOrientation(toAudio(front), toAudio(up));
  const Point3DClass& p = *body->Position;
  DXListener->SetPosition(AudioVector{p.Y, p.Z, p.X});
}

}  // namespace kvx
