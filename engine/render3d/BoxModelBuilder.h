// The box model builder behind ModelClass.MakeCube: six four-sided polygons on the sides of an
// axis-aligned box, each with its own texture, coordinates that repeat the texture by the
// side's size, and all faces turned outwards, or inwards to be seen from inside.
#pragma once

#include <array>

#include "core/Types.h"
#include "core/Ref.h"

namespace kvx {

class ModelClass;
class RectClass;

class BoxModelBuilder {
 public:
  // Texture indexes into the model's TextureGroup, in the order the sides are added.
  struct Textures {
    Long ceiling, floor, left, right, front, back;
  };

  // Adds the ceiling, floor, left, right, front and back in that order. Every side repeats
  // its texture by the width and height of the ceiling's image (one repeat per
  // width / TextureSizeRatio units); a ceiling texture that names no image of the group, or
  // one of width or height 0, raises error 5 before anything is added.
  static void Build(ModelClass& model, const Ref<RectClass>& box, Single textureSizeRatio, Boolean facesInverted,
                    const Textures& textures);
};

}  // namespace kvx
