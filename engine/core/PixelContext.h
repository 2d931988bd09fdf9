// The pixels behind a drawing-context handle, for the classes below the surface platform
// that are handed one (a colour's ReadFromPixel and DrawToPixel). The surface platform's
// drawing contexts implement this and install the lookup; colours are packed values
// R + 256 G + 65536 B.
#pragma once

#include "core/Types.h"

namespace kvx {

class PixelContext {
 public:
  // Writes one pixel; a pixel outside the target is left alone.
  virtual void SetPixelV(Long x, Long y, Long color) = 0;
  // The pixel as a packed colour, or -1 (all bits set) outside the target.
  virtual Long GetPixel(Long x, Long y) const = 0;

  // The context of a handle while its surface has it out; error 5 for a handle that names
  // none.
  static PixelContext& FromHandle(Long handle);

  // The surface platform's lookup from handles to live contexts; nullptr for a handle that
  // names none.
  using Lookup = PixelContext* (*)(Long handle) noexcept;
  static void SetLookup(Lookup lookup) noexcept;

 protected:
  // Contexts are owned and ended as the objects that implement this; never through it.
  ~PixelContext() = default;
};

}  // namespace kvx
