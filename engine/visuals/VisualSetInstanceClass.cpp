#include "visuals/VisualSetInstanceClass.h"

#include "core/ClassRegistry.h"
#include "platform/scene/Frame.h"
#include "render3d/internal/Records.h"
#include "visuals/internal/GroupLoad.h"
#include "visuals/VisualSetFrameClass.h"
#include "visuals/VisualSetStateClass.h"

namespace kvx {

VisualSetInstanceClass::~VisualSetInstanceClass() {
  if (!released_ && Body) {
    if (shown_ && Body->D3DFrame) Body->D3DFrame->DeleteVisual(shown_.Get());
    Body->DeleteD3DFrame();
  }
}

const VisualSetFrameClass& VisualSetInstanceClass::frameOf(const VisualSetBaseClass& set, Long s, Long f) {
  // A shared template may have had a state or frame set to Nothing since the last step.
  const auto* state = visualsets::MemberPointer<VisualSetStateClass>(*set.StateGroup, s, "state");
  if (!state) ThrowNothing("state " + std::to_string(s) + " of the visual set");
  const auto* frame = visualsets::MemberPointer<VisualSetFrameClass>(*state->FrameGroup, f, "frame");
  if (!frame) ThrowNothing("frame " + std::to_string(f) + " of the visual set's state " + std::to_string(s));
  return *frame;
}

ObjectRef VisualSetInstanceClass::visualOf(const VisualSetBaseClass& set, Long s, Long f) {
  const ModelClass& model = *frameOf(set, s, f).Model;
  if (model.ModelType == MT_POLYGONS) return model.MeshBuilder;
  if (!model.Decal) return {};
  return model.Decal->D3DTexture;
}

ObjectRef VisualSetInstanceClass::currentVisual() const {
  if (!BaseVisualSet) ThrowNothing("the visual set instance plays no visual set");
  return visualOf(*BaseVisualSet, State, Frame);
}

void VisualSetInstanceClass::attachCurrent() {
  ObjectRef visual = currentVisual();
  if (!Body) ThrowNothing("the visual set instance has no body");
  if (Body->D3DFrame && visual) Body->D3DFrame->AddVisual(visual);
  shown_ = visual;
  attached_ = true;
}

void VisualSetInstanceClass::detach() {
  // Taking out what is not there leaves the frame as it is.
  if (shown_ && Body && Body->D3DFrame) Body->D3DFrame->DeleteVisual(shown_.Get());
  shown_ = nullptr;
  attached_ = false;
}

void VisualSetInstanceClass::Init(const Ref<BodyClass>& nBody, const Ref<VisualSetBaseClass>& VisSet) {
  if (!nBody) ThrowNothing("Init was given Nothing instead of a body");
  if (!VisSet) ThrowNothing("Init was given Nothing instead of a visual set");
  detach();
  BaseVisualSet = VisSet;
  State = 1;
  Frame = 1;
  DurationCount = 1;
  Body = nBody;
  released_ = false;
  Body->CreateD3DFrame();
  attachCurrent();
  Visible = kTrue;
}

void VisualSetInstanceClass::ChangeVisualSet(const Ref<VisualSetBaseClass>& VisSet) {
  if (!VisSet) ThrowNothing("ChangeVisualSet was given Nothing instead of a visual set");
  visualOf(*VisSet, 1, 1);  // a set without a first frame is refused before anything changes
  detach();
  State = 1;
  Frame = 1;
  DurationCount = 1;
  BaseVisualSet = VisSet;
  attachCurrent();
}

void VisualSetInstanceClass::Run() {
  if (DurationCount < kLargestDurationCount) ++DurationCount;
  if (Visible) {
    if (!BaseVisualSet) ThrowNothing("the visual set instance plays no visual set");
    // Read before the step changes the scene frame (the set's groups hold the frame).
    const VisualSetFrameClass& frame = frameOf(*BaseVisualSet, State, Frame);
    const Long duration = frame.Duration, nextStateIndex = frame.NextStateIndex, nextFrameIndex = frame.NextFrameIndex;
    if (duration < DurationCount) {
      DurationCount = 1;
      const Long nextState = nextStateIndex > 0 ? nextStateIndex : State;
      const Long nextFrame = nextFrameIndex > 0 ? nextFrameIndex : Frame;
      // A final frame that was hidden comes back at its step too: otherwise an entity of one
      // frame, hidden once, would never be seen again.
      if (nextStateIndex > 0 || nextFrameIndex > 0 || !attached_) {
        visualOf(*BaseVisualSet, nextState, nextFrame);  // a next index past the groups changes nothing
        detach();
        State = nextState;
        Frame = nextFrame;
        attachCurrent();
      }
    }
  } else if (attached_) {
    detach();
  }
}

const Object* VisualSetInstanceClass::VisualHiddenInPlace() const {
  if (!attached_ || !shown_ || !Body || !Body->D3DFrame) return nullptr;
  const auto& visuals = Body->D3DFrame->GetVisuals();
  if (visuals.empty()) return nullptr;
  const Object* last = visuals.back().mesh ? static_cast<const Object*>(visuals.back().mesh.Get())
                                           : static_cast<const Object*>(visuals.back().decal.Get());
  if (last != shown_.Get()) return nullptr;
  // Only the first occurrence leaves the frame when it is hidden: it must be the last one too.
  for (size_t i = 0; i + 1 < visuals.size(); ++i)
    if (visuals[i].mesh.Get() == last || static_cast<const Object*>(visuals[i].decal.Get()) == last) return nullptr;
  try {
    return currentVisual().Get() == shown_.Get() ? shown_.Get() : nullptr;
  } catch (...) {  // NOLINT(bugprone-empty-catch): a template edited since; the slow way then
    return nullptr;
  }
}

void VisualSetInstanceClass::SetTemporaryInvisible() {
  if (attached_) detach();
}

void VisualSetInstanceClass::SetTemporaryVisible() {
  if (!attached_) attachCurrent();
}

Ref<PCKFileClass> VisualSetInstanceClass::Save() const {
  auto file = MakeRef<PCKFileClass>();
  file->LockFile(LM_WRITE);
  for (const Variant& v : {Variant(State), Variant(Frame), Variant(DurationCount), Variant(Visible),
                           Variant(ToBoolean(attached_))})
    file->PutVariable(v);
  file->UnlockFile();
  return file;
}

void VisualSetInstanceClass::Load(const Ref<PCKFileClass>& File, const Ref<VisualSetBaseClass>& BaseVisSet) {
  if (!File) ThrowNothing("Load was given Nothing instead of a PCK file");
  Long state = 0, frame = 0, count = 0;
  Boolean visible = kFalse, attached = kFalse;
  ObjectRef visual;
  records::Reading("visual set instance", [&] {
    records::ReadValues(*File, state, frame, count, visible, attached);
    if (count < 0 || count > kLargestDurationCount) {
      ThrowError(ErrorNumber::InvalidFileFormat, "Damaged visual set instance record: DurationCount " +
                                                     std::to_string(count) + " is outside 0 to " +
                                                     std::to_string(kLargestDurationCount));
    }
    // Checked whether attached or not: the first visible Run would look the frame up.
    if (BaseVisSet) {
      ObjectRef named = visualOf(*BaseVisSet, state, frame);
      if (attached) visual = std::move(named);
    }
  });
  // The frame shown so far leaves the body's frame, and the loaded one takes its place.
  detach();
  State = state;
  Frame = frame;
  DurationCount = count;
  Visible = visible;
  BaseVisualSet = BaseVisSet;
  attached_ = attached != 0;
  if (attached_ && Body && Body->D3DFrame && visual) {
    Body->D3DFrame->AddVisual(visual);
    shown_ = visual;
  }
}

void VisualSetInstanceClass::ReleaseStep() {
  if (released_) return;
  released_ = true;
  detach();
  if (Body) Body->DeleteD3DFrame();
  Body = nullptr;
  BaseVisualSet = nullptr;
}

KVX_DEFINE_MEMBERS(VisualSetInstanceClass, Object) {
  using C = VisualSetInstanceClass;
  return {
      Field<&C::Body>(u"Body"),
      Field<&C::BaseVisualSet>(u"BaseVisualSet"),
      Field<&C::State>(u"State"),
      Field<&C::Frame>(u"Frame"),
      Field<&C::DurationCount>(u"DurationCount"),
      Field<&C::Visible>(u"Visible"),
      Method<&C::Init>(u"Init"),
      Method<&C::ChangeVisualSet>(u"ChangeVisualSet"),
      Method<&C::Run>(u"Run"),
      Method<&C::SetTemporaryVisible>(u"SetTemporaryVisible"),
      Method<&C::SetTemporaryInvisible>(u"SetTemporaryInvisible"),
      Method<&C::Save>(u"Save"),
      Method<&C::Load>(u"Load"),
  };
}

KVX_REGISTER_CLASS(VisualSetInstanceClass)

}  // namespace kvx
