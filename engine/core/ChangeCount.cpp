/*
 * Defines the one counter behind Now and Note, starting at 0.
 */
#include "core/ChangeCount.h"

namespace kvx {

std::atomic<std::uint64_t> ChangeCount::count_{0};

}  // namespace kvx
