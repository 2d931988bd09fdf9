// Whether a sound instance is playing.
#pragma once

#include <cstdint>

namespace kvx {

enum class kvxSoundStatusConstants : std::int32_t {
  SS_STOPPED = 0,
  SS_PLAYING = 1,
};

}  // namespace kvx
