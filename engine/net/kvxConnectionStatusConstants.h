// Connection statuses declared by the object interface for games; the engine sets none.
#pragma once

#include "core/Types.h"

namespace kvx {

enum kvxConnectionStatusConstants : Long {
  CS_Dead = 1,
  CS_Connecting = 2,
  CS_Listening = 3,
  CS_Connected = 4,
};

}  // namespace kvx
