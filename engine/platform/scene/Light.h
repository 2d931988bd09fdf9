// A light of the scene graph. It shines from the frame it is added to: a point or spot light
// sits at the frame's origin, a directional or spot light points along the frame's z axis, an
// ambient light lights everything evenly. Lights anywhere in the rendered frame tree light all
// of it.
#pragma once

#include "core/Object.h"
#include "platform/scene/SceneMath.h"

namespace kvx::scene {

// The same numbering as the engine's light types.
enum class LightType { Ambient = 0, Point = 1, Spot = 2, Directional = 3, ParallelPoint = 4 };

class Light : public Object {
 public:
  Light(LightType type, float r, float g, float b);
  StringView ClassName() const override;

  // Raises error 9 for a number outside 0..4.
  void SetType(int type);
  LightType GetType() const { return type_; }
  // Components on a 0..1 scale; values above 1 brighten (they are not clamped).
  void SetColorRGB(float r, float g, float b) { color_ = {r, g, b}; }
  Vec3 GetColor() const { return color_; }
  // Full cone angles in radians: full strength inside the umbra, fading to nothing at the edge
  // of the penumbra. A penumbra narrower than the umbra is taken as equal to it.
  void SetUmbra(float radians) { umbra_ = radians; }
  void SetPenumbra(float radians) { penumbra_ = radians; }
  float GetUmbra() const { return umbra_; }
  float GetPenumbra() const { return penumbra_; }
  // Distance beyond which point and spot lights give nothing (unlimited by default), and the
  // attenuation 1 / (constant + linear d + quadratic d^2) (1, 0, 0 by default: none).
  void SetRange(float range) { range_ = range; }
  float GetRange() const { return range_; }
  void SetAttenuation(float constant, float linear, float quadratic) { att_ = {constant, linear, quadratic}; }
  Vec3 GetAttenuation() const { return att_; }

 private:
  LightType type_;
  Vec3 color_;
  float umbra_ = 0.7853982f;
  float penumbra_ = 1.0471976f;
  float range_ = 3.4e38f;
  Vec3 att_{1, 0, 0};
};

}  // namespace kvx::scene
