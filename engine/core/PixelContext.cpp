/*
 * Resolves a drawing-context handle through one process-wide function pointer, which SetLookup
 * installs and FromHandle calls. While no lookup is installed, every handle raises the same
 * InvalidArgument error as an unknown one.
 */
#include "core/PixelContext.h"

#include <string>

#include "core/Error.h"

namespace kvx {

namespace {
PixelContext::Lookup& lookupSlot() noexcept {
  static PixelContext::Lookup lookup = nullptr;
  return lookup;
}
}  // namespace

PixelContext& PixelContext::FromHandle(Long handle) {
  const Lookup lookup = lookupSlot();
  PixelContext* context = lookup ? lookup(handle) : nullptr;
  if (!context) ThrowError(ErrorNumber::InvalidArgument, "Invalid drawing-context handle " + std::to_string(handle));
  return *context;
}

void PixelContext::SetLookup(Lookup lookup) noexcept { lookupSlot() = lookup; }

}  // namespace kvx
