/*
 * Stores a light's type and colour as given, and checks a numeric type against 0 to 4 before
 * converting it.
 */
#include "platform/scene/Light.h"

#include "core/Error.h"

namespace kvx::scene {

Light::Light(LightType type, float r, float g, float b) : type_(type), color_{r, g, b} {}

StringView Light::ClassName() const { return u"SceneLight"; }

void Light::SetType(int type) {
  if (type < 0 || type > 4) ThrowOutOfRange("light type", type, 0, 4);
  type_ = static_cast<LightType>(type);
}

}  // namespace kvx::scene
