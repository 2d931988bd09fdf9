#include "world/internal/DecalPick.h"

#include <cmath>

namespace kvx::decalpick {

namespace {

struct Walk {
  scene::Vec3 origin, dir, right, up;
  std::vector<Ref<scene::Frame>> path;
  std::optional<Hit> best;
  scene::PickSkip skip;

  bool meets(const scene::Texture& t, scene::Vec3 centre, float& along) const {
    along = Dot(centre - origin, dir);
    if (along <= 0) return false;
    if (!t.GetDecalScale()) return false;  // a size in pixels has no size in the scene
    const int w = t.Width(), h = t.Height();
    if (w <= 0 || h <= 0 || t.GetDecalWidth() <= 0 || t.GetDecalHeight() <= 0) return false;
    const scene::Vec3 off = origin + dir * along - centre;
    // Texels per scene unit across and down; the origin texel sits on the frame's origin.
    const float tx =
        static_cast<float>(t.GetDecalOriginX()) + Dot(off, right) * static_cast<float>(w) / t.GetDecalWidth();
    const float ty =
        static_cast<float>(t.GetDecalOriginY()) - Dot(off, up) * static_cast<float>(h) / t.GetDecalHeight();
    if (!(tx >= 0 && ty >= 0 && tx < static_cast<float>(w) && ty < static_cast<float>(h))) return false;
    const std::uint16_t texel = t.Pixels()[static_cast<int>(ty) * w + static_cast<int>(tx)];
    return !(t.GetDecalTransparency() && texel == t.GetDecalTransparentColor());
  }

  void visit(const scene::Frame& f, const scene::Affine& parentWorld) {
    bool decals = false;
    for (const auto& v : f.GetVisuals()) decals = decals || v.decal;
    // Most frames show meshes and have no children: they cost one look at their visuals.
    if (!decals && f.GetChildren().empty()) return;
    const scene::Affine world = f.GetTransform().Then(parentWorld);
    path.push_back(Ref<scene::Frame>(const_cast<scene::Frame*>(&f)));
    bool skipping = &f == skip.frame;
    for (const auto& v : f.GetVisuals()) {
      float along = 0;
      if (skipping && static_cast<const Object*>(v.decal.Get()) == skip.visual) {
        skipping = false;
        continue;
      }
      if (!v.decal || !meets(*v.decal, world.origin, along)) continue;
      if (!best || along < best->distance) best = Hit{origin + dir * along, along, path};
    }
    for (const auto& c : f.GetChildren()) visit(*c, world);
    path.pop_back();
  }
};

}  // namespace

std::optional<Hit> Nearest(const scene::Frame& scene, scene::Vec3 origin, scene::Vec3 dir, scene::PickSkip skip) {
  if (scene::Frame::DecalVisualsShown() == 0) return std::nullopt;
  Walk walk;
  walk.skip = skip;
  walk.origin = origin;
  walk.dir = scene::Normalize(dir);
  // The picture's up is the scene's up as far as it is square to the ray.
  scene::Vec3 up = scene::Vec3{0, 1, 0} - walk.dir * walk.dir.y;
  if (scene::Length(up) < 1e-4f) up = scene::Vec3{0, 0, 1} - walk.dir * walk.dir.z;
  walk.up = scene::Normalize(up);
  walk.right = scene::Cross(walk.up, walk.dir);
  for (const scene::Frame* p = scene.GetParent(); p; p = p->GetParent())
    walk.path.insert(walk.path.begin(), Ref<scene::Frame>(const_cast<scene::Frame*>(p)));
  walk.visit(scene, scene.GetParent() ? scene.GetParent()->WorldTransform() : scene::Affine{});
  return walk.best;
}

}  // namespace kvx::decalpick
