// LightClass: a light of the scene, in a frame of its own under the universe frame that its
// body carries, so a light is placed and turned like any body. The environment makes lights
// while the display is open and moves their frames to their bodies each cycle.
//
// The colour given to the scene is (Red, Green, Blue) / 256 x Brightness, unclamped: 256 is
// full strength and more brightens further.
#pragma once

#include "core/AutoRef.h"
#include "core/MemberTable.h"
#include "core/Object.h"
#include "core/Subscription.h"
#include "physics/BodyClass.h"
#include "platform/scene/Light.h"

namespace kvx {

enum kvxLightTypeConstants : Long {
  LT_AMBIENT = 0,
  LT_POINT = 1,
  LT_SPOT = 2,
  LT_DIRECTIONAL = 3,
  LT_PARALLELPOINT = 4,
};

class LightClass : public Object {
  KVX_OBJECT(LightClass)

 public:
  // A parallel-point light of colour 150, 150, 150 at brightness 1, with a spot cone of 45
  // and 60 degrees. Error 91 when no display is open: the light's frame belongs to its scene.
  LightClass();
  ~LightClass() override;

  AutoRef<BodyClass> Body;

  Single Brightness() const { return brightness_; }
  void LetBrightness(Single Value);
  Single Red() const { return red_; }
  void LetRed(Single Value);
  Single Green() const { return green_; }
  void LetGreen(Single Value);
  Single Blue() const { return blue_; }
  void LetBlue(Single Value);
  kvxLightTypeConstants LightType() const { return type_; }
  // Error 9 for a number outside 0..4, keeping the type it had.
  void LetLightType(kvxLightTypeConstants Value);

  // The release step (the device group shutting down): the scene light goes, and the body
  // deletes its frame.
  void ReleaseScene();

  // The scene light, empty once released.
  const Ref<scene::Light>& SceneLight() const noexcept { return light_; }

 private:
  void applyColor();

  Ref<scene::Light> light_;
  Single brightness_ = 1, red_ = 150, green_ = 150, blue_ = 150;
  kvxLightTypeConstants type_ = LT_PARALLELPOINT;
  Subscription shuttingDown_;
};

}  // namespace kvx
