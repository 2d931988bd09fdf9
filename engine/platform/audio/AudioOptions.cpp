/*
 * Turns two environment variables into AudioOptions, rejecting an unknown mode before the file
 * name is looked at.
 */
#include "platform/audio/AudioOptions.h"

#include <cstdlib>
#include <string_view>

#include "core/Error.h"

namespace kvx {

AudioOptions AudioOptions::FromEnvironment() {
  AudioOptions o;
  const char* mode = std::getenv("KVX_AUDIO");
  // getenv returns null for an unset variable, and a string_view cannot be built from null; unset
  // and empty both select the device.
  const std::string_view m = mode ? mode : "";
  if (m.empty() || m == "device") {
    o.output = AudioOutput::Device;
  } else if (m == "null") {
    o.output = AudioOutput::Null;
  } else if (m == "wave") {
    o.output = AudioOutput::Wave;
  } else {
    ThrowError(ErrorNumber::InvalidArgument,
               "KVX_AUDIO must be \"device\", \"null\" or \"wave\", not \"" + std::string(m) + "\"");
  }
  if (const char* file = std::getenv("KVX_AUDIO_FILE")) o.waveFile = file;
  return o;
}

}  // namespace kvx
