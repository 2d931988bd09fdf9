// The kinds of device a controller's analog input can name.
#pragma once

#include <cstdint>

namespace kvx {

enum class kvxDeviceConstants : std::int32_t {
  InputDevice_Nothing = 0,
  InputDevice_Mouse = 1,
  InputDevice_Keyboard = 2,
  InputDevice_Joystick = 3,
  OutputDevice_Display = 4,
  OutputDevice_Audio = 5,
};

}  // namespace kvx
