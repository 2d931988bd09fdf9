/*
 * Passes opening and closing straight to the device; System returns a reference to the device's
 * own member, so it must not outlive the device.
 */
#include "audio/internal/AudioDeviceControl.h"

#include "audio/OutputDeviceClass_Audio.h"

namespace kvx {

void AudioDeviceControl::Open(OutputDeviceClass_Audio& device, Ref<AudioSystem> system, const void* window) {
  device.open(std::move(system), window);
}

void AudioDeviceControl::Close(OutputDeviceClass_Audio& device) noexcept { device.close(); }

const Ref<AudioSystem>& AudioDeviceControl::System(const OutputDeviceClass_Audio& device) noexcept {
  return device.system_;
}

}  // namespace kvx
