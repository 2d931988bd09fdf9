// States of a NetSocketClass. A new socket is in none of them (0).
#pragma once

#include "core/Types.h"

namespace kvx {

enum kvxNetSocketStateConstants : Long {
  NS_DISCONNECTED = 1,
  NS_WAITING = 2,
  NS_CONNECTED = 3,
};

}  // namespace kvx
