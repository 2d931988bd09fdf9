/*
 * Factory methods that each make a new object with MakeRef and return the reference, leaving
 * argument checks to the constructors and setters they call.
 */
#include "platform/scene/Root.h"

namespace kvx::scene {

StringView Root::ClassName() const { return u"SceneRoot"; }

Ref<Frame> Root::CreateFrame(const Ref<Frame>& parent) {
  auto f = MakeRef<Frame>();
  if (parent) parent->AddChild(f);
  return f;
}

Ref<MeshBuilder> Root::CreateMeshBuilder() { return MakeRef<MeshBuilder>(); }

Ref<Face> Root::CreateFace() { return MakeRef<Face>(); }

Ref<Light> Root::CreateLightRGB(int type, float r, float g, float b) {
  // The caller's type is a plain number while this constructor call passes a LightType, so the
  // light starts as ambient and SetType replaces that before it is returned.
  auto l = MakeRef<Light>(LightType::Ambient, r, g, b);
  l->SetType(type);
  return l;
}

Ref<Texture> Root::CreateTextureFromSurface(const PixelView& surface) { return MakeRef<Texture>(surface); }

Ref<Device> Root::CreateDeviceFromSurface(const PixelView& backBuffer) { return MakeRef<Device>(backBuffer); }

Ref<Viewport> Root::CreateViewport(const Ref<Device>& device, const Ref<Frame>& camera, int x, int y, int width,
                                   int height) {
  return MakeRef<Viewport>(device, camera, x, y, width, height);
}

}  // namespace kvx::scene
