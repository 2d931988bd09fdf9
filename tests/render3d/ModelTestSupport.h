// Helpers of the model and visual-set tests: an image stand-in that offers what models ask of
// their images by name, and error capture.
#pragma once

#include <vector>

#include "core/Error.h"
#include "support/ErrorOf.h"
#include "core/MemberTable.h"
#include "core/Object.h"
#include "platform/scene/Texture.h"

namespace kvx::test {

// Offers Name, Width, Height, OriginX, OriginY, D3DTexture, LockTexture and UnlockTexture, as
// the display's images do; its pixels are one colour.
class StandInImage : public Object {
  KVX_OBJECT(StandInImage)

 public:
  StandInImage() = default;
  StandInImage(String name, Long width, Long height, std::uint16_t color = 0xF800);

  String Name;
  Long Width = 0, Height = 0, OriginX = 0, OriginY = 0;
  Ref<scene::Texture> D3DTexture;
  int locks = 0, unlocks = 0;

  void LockTexture();
  void UnlockTexture();

 private:
  std::vector<std::uint16_t> pixels_;
};


}  // namespace kvx::test
