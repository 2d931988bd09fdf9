// What models ask of their images, by name: images are the display's, and a model holds
// them only through its TextureGroup and Decal.
#pragma once

#include "core/MemberName.h"
#include "core/Object.h"
#include "platform/scene/Texture.h"

namespace kvx::imagecalls {

// The image's texture, or empty when it holds none.
Ref<scene::Texture> TextureOf(Object& image);
void Lock(Object& image);
void Unlock(Object& image);
String NameOf(Object& image);
Long WidthOf(Object& image);
Long HeightOf(Object& image);

}  // namespace kvx::imagecalls
