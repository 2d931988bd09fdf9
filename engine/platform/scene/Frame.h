// A frame of the scene graph: a node with a placement relative to its parent, child frames,
// visuals (mesh builders, and textures shown as decals) and lights. A frame without a parent is
// a scene root; its background colour is what viewports of cameras in that scene clear to.
//
// Placement operations take a reference frame: the values are understood in that frame's
// coordinates (null means the scene root's, i.e. world coordinates).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/Object.h"
#include "platform/scene/Light.h"
#include "platform/scene/MeshBuilder.h"
#include "platform/scene/PickRecord.h"
#include "platform/scene/SceneMath.h"
#include "platform/scene/Texture.h"

namespace kvx::scene {

enum class Combine { Replace, Before, After };

class Frame : public Object {
 public:
  struct Visual {
    Ref<MeshBuilder> mesh;  // exactly one of the two is set
    Ref<Texture> decal;
  };

  Frame();
  ~Frame() override;
  StringView ClassName() const override;

  // Hierarchy. AddChild moves the child from its old parent keeping its world placement;
  // adding an ancestor of this frame raises error 5. DeleteChild of a frame that is not a child
  // does nothing and returns false.
  void AddChild(const Ref<Frame>& child);
  bool DeleteChild(const Frame* child);
  Frame* GetParent() const { return parent_; }
  const std::vector<Ref<Frame>>& GetChildren() const { return children_; }
  Frame* GetScene();  // the root of this frame's tree

  // Visuals: the same visual may be added to many frames. DeleteVisual removes one occurrence
  // and returns false, changing nothing, when the visual is not there.
  void AddVisual(const Ref<MeshBuilder>& mesh);
  void AddVisual(const Ref<Texture>& decal);
  // For callers holding a plain object: a mesh builder or a texture, error 13 otherwise.
  void AddVisual(const Ref<Object>& visual);
  bool DeleteVisual(const Object* visual);
  const std::vector<Visual>& GetVisuals() const { return visuals_; }
  // How many decal visuals all frames of the process show now.
  static long DecalVisualsShown() noexcept;

  void AddLight(const Ref<Light>& light);
  bool DeleteLight(const Light* light);
  const std::vector<Ref<Light>>& GetLights() const { return lights_; }

  // 0xRRGGBB (the alpha byte is ignored).
  void SetSceneBackground(std::uint32_t rgb) { background_ = rgb & 0xFFFFFF; }
  void SetSceneBackgroundRGB(float r, float g, float b);
  std::uint32_t GetSceneBackground() const;  // of the scene's root; black when never set

  // Placement.
  void SetPosition(const Frame* reference, Vec3 position);
  Vec3 GetPosition(const Frame* reference) const;
  // The frame's z axis along direction and its y axis as near to up as is perpendicular to it.
  // A zero direction keeps the z axis at the reference's z axis; an up parallel to the direction
  // takes the reference's y axis (or its x axis when that is parallel too).
  void SetOrientation(const Frame* reference, Vec3 direction, Vec3 up);
  void GetOrientation(const Frame* reference, Vec3& direction, Vec3& up) const;
  // Rotation by theta radians about axis. After: about the axis in the parent's coordinates,
  // applied after the current placement (the position turns too). Before: about the axis in
  // the frame's own coordinates, the position kept. Replace: the rotation alone, at the origin.
  void AddRotation(Combine combine, Vec3 axis, float theta);
  void SetTransform(const Affine& local) {
    local_ = local;
    placementChanged();
  }
  const Affine& GetTransform() const { return local_; }  // relative to the parent
  Affine WorldTransform() const;

  // The engine's frame placement in one call: pitch, yaw and roll in degrees (pitch 90 level,
  // 0 up; yaw 0 towards world -Y, 90 towards +X; roll banks to the left) and a world position
  // (X east, Y south, Z up), placed relative to reference. The frame's z axis becomes the
  // forward direction, its y axis the up direction, mapped to scene axes (x = Y, y = Z, z = X).
  // A frame under a scene root placed relative to that root again with the same values (bit
  // for bit), while neither it nor the root was placed otherwise, is left as it is: the world
  // places every body's frame each cycle, and most bodies stand still.
  void PlaceFromOrientation(const Frame* reference, float pitch, float yaw, float roll, float worldX, float worldY,
                            float worldZ);
  // The same, also giving what GetOrientation(reference, direction, up) gives right after it:
  // a ray placed again and again at one turn reads its direction back without composing the
  // world transforms again.
  void PlaceFromOrientation(const Frame* reference, float pitch, float yaw, float roll, float worldX, float worldY,
                            float worldZ, Vec3& direction, Vec3& up);

  // Casts a ray given in reference's coordinates against the visuals of this frame and all
  // frames below it. Results nearest first; flags from PickFlags. Decals are not picked.
  std::vector<PickRecord> RayPick(const Frame* reference, Vec3 origin, Vec3 direction, int flags) const;
  // The first record RayPick would give (with skip's visual left out), written to out, whose
  // vectors keep their storage from call to call; false, out unchanged, when nothing is hit.
  bool RayPickNearest(const Frame* reference, Vec3 origin, Vec3 direction, int flags, PickRecord& out,
                      PickSkip skip = {}) const;

 private:
  static Affine worldOf(const Frame* f) { return f ? f->WorldTransform() : Affine{}; }
  struct Turn;
  static std::optional<Turn>& lastTurn();
  Turn& place(const Frame* reference, float pitch, float yaw, float roll, float worldX, float worldY, float worldZ);
  // Every change of local_ goes through here: it counts the frame's placements, and a change
  // matters to picks only where it moves a visual.
  void placementChanged();
  struct PickCache;
  const PickCache& pickCache() const;

  Frame* parent_ = nullptr;  // non-owning: the parent owns this frame
  std::vector<Ref<Frame>> children_;
  std::vector<Visual> visuals_;
  std::vector<Ref<Light>> lights_;
  Affine local_;
  // Changes of local_, and what the last PlaceFromOrientation under a root was given, with the
  // counts of the frame and of its parent just after it (placedAt_ is never reached before).
  std::uint64_t placements_ = 0;
  std::uint64_t placedAt_ = ~std::uint64_t{0}, placedParentAt_ = 0;
  std::uint32_t placedValues_[6] = {};
  std::optional<std::uint32_t> background_;
  // The pick structure over the visuals of this frame's tree, built on the first pick after a
  // change anywhere in the scenes.
  mutable std::unique_ptr<PickCache> pickCache_;
};

}  // namespace kvx::scene
