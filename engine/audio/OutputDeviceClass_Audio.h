// The audio device: the 3D listener, which follows a body. Once per engine cycle (RunKVX) the
// body's scene frame is placed from the body, and the frame's front and up vectors and the
// body's position (world X, Y, Z sent as Y, Z, X) become the listener's. Sound instances
// (SoundInstanceClass) are heard relative to it.
//
// Only the device group creates it: construction subscribes to the current engine's RunKVX;
// opening (from OpenDevices) takes the audio system, creates the listener body's frame, takes the
// listener with rolloff 0.005 and makes this the current audio device; closing (from
// CloseDevices and Shutdown) releases the listener and the frame and closes the audio system,
// which silences every sound made on it. A closed device moves nothing. Closing twice does
// nothing.
//
// Ownership: the device holds its body, its listener and its audio system; DeviceGroup names
// the group without keeping it. The RunKVX subscription holds the engine, as any subscriber
// does, until the device ends.
//
// Errors: the rolloff factor outside 0..10 raises error 5; reading or setting it while the
// device is closed raises error 91; a failure of the audio system reaches the caller of OpenDevices.
#pragma once

#include "core/AutoRef.h"
#include "core/MemberTable.h"
#include "core/Object.h"
#include "core/Subscription.h"
#include "core/WeakRef.h"
#include "physics/BodyClass.h"
#include "platform/DeviceGroupBase.h"
#include "platform/audio/AudioSystem.h"
#include "platform/audio/SoundListener.h"

namespace kvx {

class OutputDeviceClass_Audio : public Object {
  KVX_OBJECT(OutputDeviceClass_Audio)

  // The rolloff the device gives the listener when it opens.
  static constexpr Single kOpenRolloff = 0.005f;

  OutputDeviceClass_Audio();
  ~OutputDeviceClass_Audio() override;

  WeakRef<DeviceGroupBase> DeviceGroup;  // set by the group while open
  AutoRef<BodyClass> Body;               // the listener's body; a game may replace it
  Ref<SoundListener> DXListener;         // while open

  // The factor by which the platform scales its lowering of a sound's volume with distance.
  void SetVolumeToDistanceFallFactor(Single Factor);
  Single GetDistanceFadeFactor() const;
  void LetDistanceFadeFactor(Single Factor) { SetVolumeToDistanceFallFactor(Factor); }

  bool IsOpen() const noexcept { return static_cast<bool>(DXListener); }
  // True while the device plays to nothing because no sound card could be opened, so that a
  // game can tell its player it is silent instead of leaving them wondering.
  Boolean IsSilent() const noexcept;

 private:
  // Opening and closing are the device group's (audio/internal/AudioDeviceControl.h).
  friend class AudioDeviceControl;
  void open(Ref<AudioSystem> system, const void* window);
  void close() noexcept;
  // One cycle of the listener: what RunKVX calls.
  void followBody();
  void subscribe();
  SoundListener& listener() const;

  Ref<AudioSystem> system_;
  Subscription runKVX_;
};

// The audio device that is open now (the last one opened), or empty. The lookup does not own
// it and reads empty once that device has closed or ended. Sound bases make their buffers on
// its audio system.
Ref<OutputDeviceClass_Audio> CurrentAudioDevice() noexcept;

}  // namespace kvx
