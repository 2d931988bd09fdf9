/*
 * Keeps a scene light and its frame in step with the properties of a light object. The constructor
 * hangs a new frame under the universe frame, puts the light into it and gives the frame to the
 * body. The setters store a value and pass it on while a scene light exists. ReleaseScene, run
 * when the device group shuts down, and the destructor take the frame out of the scene again.
 */
#include "render3d/LightClass.h"

#include "core/ClassRegistry.h"
#include "display/OutputDeviceClass_Display.h"
#include "platform/DeviceGroupBase.h"
#include "platform/scene/Frame.h"

namespace kvx {

LightClass::LightClass() {
  // Comes first, so a closed display raises its error before anything is subscribed or put into
  // the scene.
  OutputDeviceClass_Display& display = OutputDeviceClass_Display::RequireOpen("LightClass");
  if (const Ref<DeviceGroupBase> group = CurrentDeviceGroupBase())
    shuttingDown_ = group->ShuttingDown.Subscribe([this] { ReleaseScene(); });
  auto frame = MakeRef<scene::Frame>();
  display.UniverseFrame()->AddChild(frame);
  light_ = MakeRef<scene::Light>(scene::LightType::ParallelPoint, 0.5f, 0.5f, 0.5f);
  light_->SetUmbra(0.7853982f);
  light_->SetPenumbra(1.0471976f);
  // Replaces the 0.5 given above by the colour of the fields: 150 / 256 x 1 = 0.586 for each
  // component.
  applyColor();
  frame->AddLight(light_);
  Body->SetD3DFrame(frame);
}

namespace {
// The light put its frame into the scene, so it takes it out again, whoever else knows it.
void dropFrame(BodyClass& body) {
  if (const Ref<scene::Frame>& frame = body.D3DFrame)
    if (scene::Frame* parent = frame->GetParent()) parent->DeleteChild(frame.Get());
  body.DeleteD3DFrame();
}
}  // namespace

LightClass::~LightClass() {
  // Peek may give no body, and then there is no frame to take out.
  if (BodyClass* body = Body.Peek().Get()) dropFrame(*body);
}

void LightClass::applyColor() {
  // After ReleaseScene a setter changes only its field.
  if (!light_) return;
  const double b = brightness_;
  light_->SetColorRGB(static_cast<float>(red_ / 256.0 * b), static_cast<float>(green_ / 256.0 * b),
                      static_cast<float>(blue_ / 256.0 * b));
}

void LightClass::LetBrightness(Single Value) {
  brightness_ = Value;
  applyColor();
}
void LightClass::LetRed(Single Value) {
  red_ = Value;
  applyColor();
}
void LightClass::LetGreen(Single Value) {
  green_ = Value;
  applyColor();
}
void LightClass::LetBlue(Single Value) {
  blue_ = Value;
  applyColor();
}

void LightClass::LetLightType(kvxLightTypeConstants Value) {
  if (Value < LT_AMBIENT || Value > LT_PARALLELPOINT) {
    ThrowOutOfRange("light type", Value, LT_AMBIENT, LT_PARALLELPOINT);
  }
  type_ = Value;
  if (light_) light_->SetType(Value);
}

void LightClass::ReleaseScene() {
  Ref<LightClass> keep(this);  // the group's event may hold the last reference
  shuttingDown_.Reset();
  if (light_) {
    // Done before dropFrame, because the frame is reached through the body, which gives it up
    // there.
    if (const Ref<scene::Frame>& frame = Body->D3DFrame) frame->DeleteLight(light_.Get());
    light_ = nullptr;
  }
  dropFrame(*Body);
}

// Assignments by name go through the Let methods, so they reach the scene light as well.
KVX_DEFINE_MEMBERS(LightClass, Object) {
  using C = LightClass;
  return {
      Field<&C::Body>(u"Body"),
      Property<&C::Brightness, &C::LetBrightness>(u"Brightness"),
      Property<&C::Red, &C::LetRed>(u"Red"),
      Property<&C::Green, &C::LetGreen>(u"Green"),
      Property<&C::Blue, &C::LetBlue>(u"Blue"),
      Property<&C::LightType, &C::LetLightType>(u"LightType"),
  };
}

KVX_REGISTER_CLASS(LightClass)

}  // namespace kvx
