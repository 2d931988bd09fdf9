// VisualSetInstanceClass: one entity's place in its visual set. It keeps the current state,
// frame and cycle count, and keeps the current frame's model shown as the one visual of the
// body's scene frame, swapping it when the frame changes.
//
// The visual of a model is its mesh for MT_POLYGONS and its decal image's texture otherwise.
// The instance remembers the visual it put into the frame and takes out exactly that one, so
// a template edited in the meantime never leaves a stale visual behind.
#pragma once

#include "core/MemberTable.h"
#include "core/Object.h"
#include "physics/BodyClass.h"
#include "visuals/VisualSetBaseClass.h"

namespace kvx {

class PCKFileClass;
class VisualSetFrameClass;

class VisualSetInstanceClass : public Object {
  KVX_OBJECT(VisualSetInstanceClass)

 public:
  VisualSetInstanceClass() = default;
  // Ends like the release step when it was never released: the visual leaves the frame and
  // the body's frame is deleted.
  ~VisualSetInstanceClass() override;

  Ref<BodyClass> Body;
  Ref<VisualSetBaseClass> BaseVisualSet;
  Long State = 0;
  Long Frame = 0;
  Long DurationCount = 0;  // cycles counted for the current frame, from 1

  // Where Run stops counting (a frame that long never ends anyway), so the count never
  // overflows and every count Run leaves loads back.
  static constexpr Long kLargestDurationCount = 2147483646;
  Boolean Visible = kFalse;

  // Starts the set at state 1, frame 1 on the body, which makes its scene frame for it.
  void Init(const Ref<BodyClass>& nBody, const Ref<VisualSetBaseClass>& VisSet);
  // Starts VisSet at state 1, frame 1; Visible is kept.
  void ChangeVisualSet(const Ref<VisualSetBaseClass>& VisSet);
  // One engine cycle: the count grows; a visible instance leaves a frame shown for its
  // Duration (at least 1) cycles; an invisible one takes its visual out of the frame.
  void Run();
  // Takes the visual out for a moment (a ray cast from the entity) and puts it back; Visible
  // is not touched, so repeated calls neither stack nor show the visual twice.
  void SetTemporaryVisible();
  void SetTemporaryInvisible();

  // The record: State, Frame, DurationCount (32-bit) and Visible and the attached flag
  // (booleans), 16 bytes. Load reads them and takes BaseVisSet as the set; when the body has
  // a scene frame, what it shows follows the loaded frame. A damaged record, one naming a
  // frame BaseVisSet lacks (attached or not) or one whose DurationCount is outside 0 to
  // kLargestDurationCount raises error 321 and changes nothing.
  Ref<PCKFileClass> Save() const;
  void Load(const Ref<PCKFileClass>& File, const Ref<VisualSetBaseClass>& BaseVisSet);

  // The release step, run once by the entity when it is destroyed (and by the destructor
  // when nobody did): the visual leaves the frame, the body deletes its scene frame, Body
  // and BaseVisualSet are cleared.
  void ReleaseStep();

  // Whether the current visual is meant to be in the body's frame.
  bool IsAttached() const { return attached_; }
  // The visual in the body's frame when hiding it for a moment and showing it again would leave
  // the frame exactly as it is (it is the frame's last visual and still the current one), so a
  // ray from this entity may look past it instead; null otherwise.
  const Object* VisualHiddenInPlace() const;

 private:
  // The visual of state s, frame f of set (the group errors for positions outside them).
  // The frame is held by the set's groups: valid until they change.
  static const VisualSetFrameClass& frameOf(const VisualSetBaseClass& set, Long s, Long f);
  static ObjectRef visualOf(const VisualSetBaseClass& set, Long s, Long f);
  ObjectRef currentVisual() const;
  void attachCurrent();
  void detach();

  bool attached_ = false;
  bool released_ = false;
  ObjectRef shown_;  // the visual put into the body's frame, if any
};

}  // namespace kvx
