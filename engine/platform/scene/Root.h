// The scene graph's root object: makes frames, meshes, faces, lights, textures, devices and
// viewports. It holds nothing itself; what it makes lives while referenced.
#pragma once

#include "core/Object.h"
#include "platform/scene/Device.h"
#include "platform/scene/Face.h"
#include "platform/scene/Frame.h"
#include "platform/scene/Light.h"
#include "platform/scene/MeshBuilder.h"
#include "platform/scene/PixelView.h"
#include "platform/scene/Texture.h"
#include "platform/scene/Viewport.h"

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
