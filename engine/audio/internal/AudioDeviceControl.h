// What only the device group (and the engine's own sound classes) do to the audio device:
// open it on an audio system, close it, and reach that system. Kept out of the device's
// installed header, so that no game can open a device beside its group's.
#pragma once

#include "core/Ref.h"

namespace kvx {

class AudioSystem;
class OutputDeviceClass_Audio;

class AudioDeviceControl {
 public:
  // Opens on `system`, or, when none is given, on a new audio system of the output
  // KVX_AUDIO names. `window` is the display's window, for the cooperation level.
  static void Open(OutputDeviceClass_Audio& device, Ref<AudioSystem> system = nullptr, const void* window = nullptr);
  static void Close(OutputDeviceClass_Audio& device) noexcept;
  // Nothing while closed.
  static const Ref<AudioSystem>& System(const OutputDeviceClass_Audio& device) noexcept;
};

}  // namespace kvx
