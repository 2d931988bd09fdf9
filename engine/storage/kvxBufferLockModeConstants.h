// Lock modes of data buffers and PCK files. Locking only positions the cursor (and empties
// the store for writing); nothing else looks at the mode.
#pragma once

#include "core/Types.h"

namespace kvx {

enum kvxBufferLockModeConstants : Long {
  LM_NONE = 0,
  LM_READ = 1,
  LM_WRITE = 2,
};

}  // namespace kvx
