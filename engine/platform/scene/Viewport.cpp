/*
 * Turns a camera frame, a rectangle on the device's surface and two depth planes into the
 * parameters of one rendered frame, and maps single points between world and screen. Both drawing
 * calls go through draw: fillParams sets the camera, projection and clip rectangle, SceneWalk
 * flattens the frame tree into items and lights, and the device's renderer gets these with the
 * raster target. The viewport stores no derived values, so a changed camera, plane or rectangle
 * counts from the next call.
 */
#include "platform/scene/Viewport.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "core/Error.h"
#include "platform/scene/FrameRenderer.h"
#include "platform/scene/RenderTypes.h"

namespace kvx::scene {

namespace {

// Collects the draw items and lights of a frame tree, in depth-first order.
struct SceneWalk {
  std::vector<DrawItem> items;
  std::vector<WorldLight> lights;
  Vec3 ambient;

  void visit(const Frame& f, const Affine& parentWorld) {
    const Affine world = f.GetTransform().Then(parentWorld);
    for (const auto& v : f.GetVisuals()) {
      // Items borrow raw pointers from the tree, so the scene must stay alive and unchanged until
      // the render call that uses them returns.
      if (v.mesh)
        items.push_back({&v.mesh->Data(), nullptr, world});
      else
        items.push_back({nullptr, v.decal.Get(), world});
    }
    for (const auto& l : f.GetLights()) {
      if (l->GetType() == LightType::Ambient) {
        ambient += l->GetColor();
        continue;
      }
      // A penumbra narrower than the umbra is widened to it, giving a hard-edged cone: umbra 0.6
      // and penumbra 0.4 both become cos(0.3). The angles span the full cone, hence the halving.
      const float inner = l->GetUmbra(), outer = std::max(l->GetPenumbra(), inner);
      lights.push_back({l->GetType(), l->GetColor(), world.origin, Normalize(world.row[2]), std::cos(inner * 0.5f),
                        std::cos(outer * 0.5f), l->GetRange(), l->GetAttenuation()});
    }
    for (const auto& c : f.GetChildren()) visit(*c, world);
  }
};

// Draws near items before far ones, so that the depth test rejects hidden pixels before they
// are shaded. Nothing is blended and the depth test is strict, so the order changes only the
// work, not the image (bar exact depth ties between different items).
void sortNearestFirst(std::vector<DrawItem>& items, const Affine& view) {
  std::vector<std::pair<float, DrawItem>> keyed;
  keyed.reserve(items.size());
  for (const DrawItem& it : items) {
    Vec3 c = it.world.origin;
    if (it.mesh && !it.mesh->box.Empty()) c = it.world.Apply((it.mesh->box.min + it.mesh->box.max) * 0.5f);
    keyed.emplace_back(view.Apply(c).z, it);
  }
  // Stable, so items at equal depth keep their tree order and ties come out the same in each
  // frame.
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (std::size_t i = 0; i < items.size(); ++i) items[i] = keyed[i].second;
}

}  // namespace

Viewport::Viewport(const Ref<Device>& device, const Ref<Frame>& camera, int x, int y, int width, int height)
    : device_(device), camera_(camera) {
  if (!device_) ThrowNothing("device");
  if (!camera_) ThrowNothing("camera frame");
  Configure(x, y, width, height);
}

StringView Viewport::ClassName() const { return u"SceneViewport"; }

void Viewport::Configure(int x, int y, int width, int height) {
  if (width < 1 || height < 1) ThrowError(ErrorNumber::InvalidArgument, "viewport: empty rectangle");
  x_ = x, y_ = y, w_ = width, h_ = height;
}

void Viewport::SetCamera(const Ref<Frame>& camera) {
  if (!camera) ThrowNothing("camera frame");
  camera_ = camera;
}

void Viewport::SetFront(float front) {
  // The negated comparisons also reject NaN. Since each plane is checked against the other's
  // current value, moving both from 1..100 to 200..500 needs SetBack first.
  if (!(front > 0) || !(front < back_)) ThrowError(ErrorNumber::InvalidArgument, "viewport: front plane out of range");
  front_ = front;
}

void Viewport::SetBack(float back) {
  if (!(back > front_)) ThrowError(ErrorNumber::InvalidArgument, "viewport: back plane not beyond the front plane");
  back_ = back;
}

void Viewport::SetField(float field) {
  if (!(field > 0)) ThrowError(ErrorNumber::InvalidArgument, "viewport: field must be positive");
  field_ = field;
}

// Pixels per unit of x/z, set so that a slope of field_ reaches the edge of the shorter side: 640
// by 480 with field 0.5 gives 480, and slope 0.5 lands 240 pixels from the centre.
float Viewport::scale() const { return static_cast<float>(std::min(w_, h_)) * 0.5f / field_; }

std::uint16_t Viewport::background() const {
  const std::uint32_t bg = camera_->GetSceneBackground();
  return Pack565((bg >> 16) & 255, (bg >> 8) & 255, bg & 255);
}

// The result points into p's pixelLights, so p must outlive it and that list must be complete
// before this is called.
RasterTarget Viewport::target(const RenderParams& p) {
  const PixelView& t = device_->GetTarget();
  return {t.pixels,
          t.pitch,
          device_->DepthRow(0),
          t.width,
          p.clipX0,
          p.clipX1,
          device_->GetDither(),
          p.pixelLights.data(),
          static_cast<int>(p.pixelLights.size()),
          p.centerX,
          p.centerY,
          1.0f / p.scale};
}

void Viewport::Clear() {
  RenderParams p;
  fillParams(p);
  if (p.clipX0 >= p.clipX1 || p.clipY0 >= p.clipY1) return;
  const PixelView& t = device_->GetTarget();
  device_->Renderer().FillColour(t.pixels, t.pitch, p.clipX0, p.clipY0, p.clipX1, p.clipY1, background());
  device_->ClearDepth(p.clipX0, p.clipY0, p.clipX1, p.clipY1);
}

// Leaves the ambient light, both light lists and the band layout for draw to fill in; Clear needs
// only the clip rectangle.
void Viewport::fillParams(RenderParams& p) const {
  const PixelView& t = device_->GetTarget();
  p.view = camera_->WorldTransform().Inverse();
  p.front = front_;
  p.back = back_;
  p.scale = scale();
  p.centerX = static_cast<float>(x_) + static_cast<float>(w_) * 0.5f;
  p.centerY = static_cast<float>(y_) + static_cast<float>(h_) * 0.5f;
  // A rectangle partly off the surface is cut to it: x -10 and width 100 give columns 0 to 90. One
  // wholly outside gives start >= end, which callers test before drawing.
  p.clipX0 = std::max(0, x_);
  p.clipY0 = std::max(0, y_);
  p.clipX1 = std::min(t.width, x_ + w_);
  p.clipY1 = std::min(t.height, y_ + h_);
  const float halfW = static_cast<float>(w_) * 0.5f, halfH = static_cast<float>(h_) * 0.5f;
  // Triangles reaching beyond three half-widths are clipped; closer ones are only scissored,
  // which keeps screen coordinates small without clipping most edge-crossing triangles.
  p.guardX = 3 * halfW / p.scale;
  p.guardY = 3 * halfH / p.scale;
  // Two pixels wider than the viewport, so a mesh just touching the edge is kept. At width 640 and
  // scale 480 the cull slope is 322 / 480, about 0.67, against a guard slope of 2.
  p.cullX = (halfW + 2) / p.scale;
  p.cullY = (halfH + 2) / p.scale;
  const int shade = device_->GetShade();
  p.shade = shade == ShadeMode::Flat ? Shade::Flat : (shade == ShadeMode::Gouraud ? Shade::Gouraud : Shade::PerPixel);
  p.lighting = device_->GetLightsOn();
  p.wireframe = !device_->GetSolidFill();
}

void Viewport::Render(const Frame& scene) { draw(scene, false); }

void Viewport::ClearAndRender(const Frame& scene) { draw(scene, true); }

void Viewport::draw(const Frame& scene, bool clear) {
  RenderParams p;
  fillParams(p);
  if (p.clipX0 >= p.clipX1 || p.clipY0 >= p.clipY1) return;
  SceneWalk walk;
  const Frame* parent = scene.GetParent();
  // Starting from the parent's world transform puts a subtree where it would stand if the whole
  // tree were drawn.
  walk.visit(scene, parent ? parent->WorldTransform() : Affine{});
  p.ambient = walk.ambient;
  p.lights = std::move(walk.lights);
  if (p.shade == Shade::PerPixel)
    for (const WorldLight& w : p.lights) {
      if (w.type == LightType::ParallelPoint) continue;
      // Moved to camera space because the raster stage rebuilds each pixel's position there;
      // p.lights still holds all the lights in world space.
      const Vec3 dir = Normalize(p.view.ApplyVector(w.direction));
      p.pixelLights.push_back(
          {w.type, w.color, p.view.Apply(w.position), -dir, dir, w.cosInner, w.cosOuter, w.range, w.attenuation});
    }
  if (!p.wireframe) sortNearestFirst(walk.items, p.view);
  FrameRenderer& r = device_->Renderer();
  p.bandHeight = r.BandHeight(p.clipY1 - p.clipY0, p.clipX1 - p.clipX0);
  // Rounds up so a last, shorter band covers the remaining rows: 480 rows in bands of 64 make 8.
  p.bands = (p.clipY1 - p.clipY0 + p.bandHeight - 1) / p.bandHeight;
  if (clear) device_->ClearDepth(p.clipX0, p.clipY0, p.clipX1, p.clipY1);
  // Asked after this call's own ClearDepth, so the answer passed to the renderer takes that clear
  // into account.
  const bool clearDepth = device_->TakeDepthClear(p.clipX0, p.clipY0, p.clipX1, p.clipY1);
  const std::uint16_t colour = background();
  r.Render(p, walk.items, target(p), clearDepth, clear ? &colour : nullptr);
}

// Returns homogeneous coordinates: x / w and y / w are pixels, and z / w runs from 0 at the front
// plane to 1 at the back. With planes 1 and 5, depth 2 gives z = 1.25 and z / w = 0.625. Nothing
// is divided by w here, so a point at camera depth 0 raises no error.
Vec4 Viewport::Transform(Vec3 world) const {
  Vec3 c = camera_->WorldTransform().Inverse().Apply(world);
  const float s = scale();
  const float cx = static_cast<float>(x_) + static_cast<float>(w_) * 0.5f;
  const float cy = static_cast<float>(y_) + static_cast<float>(h_) * 0.5f;
  return {cx * c.z + c.x * s, cy * c.z - c.y * s, (c.z - front_) * back_ / (back_ - front_), c.z};
}

Vec3 Viewport::InverseTransform(Vec4 v) const {
  if (v.w == 0) ThrowError(ErrorNumber::DivisionByZero, "viewport: inverse transform of a point at w = 0");
  const float s = scale();
  const float cx = static_cast<float>(x_) + static_cast<float>(w_) * 0.5f;
  const float cy = static_cast<float>(y_) + static_cast<float>(h_) * 0.5f;
  const float sx = v.x / v.w, sy = v.y / v.w, zn = v.z / v.w;
  // Solves Transform's z / w for the camera depth: with planes 1 and 5, 0.625 gives denom 2.5 and
  // z = 5 / 2.5 = 2. The denominator reaches 0 at z / w = 1.25, the limit as depth grows without
  // bound.
  const float denom = back_ - zn * (back_ - front_);
  if (denom == 0) ThrowError(ErrorNumber::DivisionByZero, "viewport: inverse transform of a point at infinite depth");
  const float z = back_ * front_ / denom;
  // y is negated because screen rows count downwards while camera y points up.
  Vec3 c{(sx - cx) * z / s, -(sy - cy) * z / s, z};
  return camera_->WorldTransform().Apply(c);
}

}  // namespace kvx::scene
