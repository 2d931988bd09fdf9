// How the audio system produces sound, chosen when it is created.
//
// KVX_AUDIO selects the output: "device" (the default) plays on the machine's audio device
// and falls back to the silent output when none can be opened; "null" mixes everything but
// discards the result; "wave" mixes into a 16-bit stereo WAV file named by KVX_AUDIO_FILE.
// The null and wave outputs advance with the engine's monotonic clock, not with a sound
// card, so a test that steps the clock hears exactly that much sound.
#pragma once

#include <string>

namespace kvx {

enum class AudioOutput { Device, Null, Wave };

struct AudioOptions {
  AudioOutput output = AudioOutput::Device;
  std::string waveFile;      // the file the wave output writes; required for Wave
  unsigned mixRate = 44100;  // samples per second of the null and wave outputs

  // Reads KVX_AUDIO and KVX_AUDIO_FILE; an unknown KVX_AUDIO value raises error 5.
  static AudioOptions FromEnvironment();
};

}  // namespace kvx
