// The scene graph's root object: makes frames, meshes, faces, lights, textures, devices and
// viewports. It holds nothing itself; what it makes lives while referenced.
#pragma once

#include "core/Object.h"
#include "render3d/scene/Device.h"
#include "render3d/scene/Face.h"
#include "render3d/scene/Frame.h"
#include "render3d/scene/Light.h"
#include "render3d/scene/MeshBuilder.h"
#include "render3d/scene/PixelView.h"
#include "render3d/scene/Texture.h"
#include "render3d/scene/Viewport.h"

namespace kvx::scene {

class Root : public Object {
 public:
  StringView ClassName() const override;

  // A frame under parent, at its origin with its axes; a scene root when parent is empty.
  Ref<Frame> CreateFrame(const Ref<Frame>& parent);
  Ref<MeshBuilder> CreateMeshBuilder();
  Ref<Face> CreateFace();
  // Type numbers as LightType; colour components on a 0..1 scale.
  Ref<Light> CreateLightRGB(int type, float r, float g, float b);
  Ref<Texture> CreateTextureFromSurface(const PixelView& surface);
  Ref<Device> CreateDeviceFromSurface(const PixelView& backBuffer);
  Ref<Viewport> CreateViewport(const Ref<Device>& device, const Ref<Frame>& camera, int x, int y, int width,
                               int height);
};

}  // namespace kvx::scene
