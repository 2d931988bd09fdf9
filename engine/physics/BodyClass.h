// BodyClass: the physical state of whatever moves in the world (entity instances, cameras,
// lights, the audio listener). Position, orientation, velocity (InertiaVector: X, Y, Z per
// cycle and Pitch, Yaw, Roll degrees per cycle), mass, extent and drag; once per cycle its
// owner calls Run, which moves it and refreshes the box the collision pass reads.
//
// Ownership: the owner (entity, camera, light, listener) holds the body; the body holds its
// parts and its scene frame. A frame handed over with SetD3DFrame makes the body listen to
// the current device group (holding a reference to it) and let go of the frame itself when
// the group closes or shuts down. The destructor removes the frame from the universe frame,
// as DeleteD3DFrame does, and raises nothing.
//
// No operation raises an error of its own: object arguments that are Nothing give error 91,
// errors of the parts and of PCK files reach the caller. Load checks the whole record
// before it changes anything.
#pragma once

#include "core/AutoRef.h"
#include "core/MemberTable.h"
#include "core/Object.h"
#include "core/Watched.h"
#include "core/Subscription.h"
#include "geometry/Orientation3DClass.h"
#include "geometry/Point3DClass.h"
#include "geometry/RectClass.h"
#include "geometry/Vector3DClass.h"
#include "physics/kvxCompassDirectionConstants.h"
#include "physics/kvxPlaneConstants.h"

namespace kvx {

class PCKFileClass;
namespace scene {
class Frame;
}

class BodyClass : public Object {
  KVX_OBJECT(BodyClass)

  BodyClass();
  ~BodyClass() override;

  Watched<Ref<scene::Frame>> D3DFrame;              // the body's node in the scene graph, or Nothing
  AutoRef<Vector3DClass> BodyDragFactors;   // per component; all six 1 at creation
  AutoRef<Vector3DClass> BodyForceVector;   // target velocities of the body's own force
  Single BodyForceFactor = 0;               // 0 switches the own force off
  AutoRef<Point3DClass> Position;           // (1, 1, 1) at creation
  AutoRef<Orientation3DClass> Orientation;  // pitch 90, yaw 0, roll 0
  AutoRef<Vector3DClass> InertiaVector;     // the velocity
  Single MassDiv = 1;                       // 1 / mass, 0 for mass 0; set through MassAmount
  AutoRef<RectClass> BodyRect;              // extent relative to Position
  AutoRef<RectClass, true> TranslatedBodyRect;   // BodyRect at the position Run started from
  Boolean Immobile = kFalse;                // owners skip Run, ambient force and drag
  AutoRef<Point3DClass> LastPosition;       // position before the last Run, rounded
  AutoRef<Orientation3DClass> LastOrientation;
  AutoRef<RectClass> LastTranslatedBodyRect;

  // ApplyForceVector towards a velocity of SpeedFactor along the facing (angles untouched).
  void ApplyForceInNativeOrientation(Single SpeedFactor, Single ForceFactor);
  Single MassAmount() const { return mass_; }
  void LetMassAmount(Single Mass);
  // Length of the linear velocity; the angular components do not count.
  Single Inertia() const;
  // The vector's six components are target velocities: each component of the inertia moves
  // by target * MassDiv * ForceFactor towards its target and stops on it, and one already at
  // or past its target in the direction of the step is left alone.
  void ApplyForceVector(const Ref<Vector3DClass>& Vector, Single ForceFactor);
  // Each inertia component is multiplied by its factor and by MassDiv.
  void ApplyDrag(const Ref<Vector3DClass>& DragFactor);
  // Places this body at oPosition turned by Body's pitch and yaw and moved to Body's
  // position, facing Body's angles plus oOrientation's (not wrapped).
  void SetRelativeToBody(const Ref<BodyClass>& Body, const Ref<Point3DClass>& oPosition,
                         const Ref<Orientation3DClass>& oOrientation);
  void StopBody();
  // Copies one coordinate or angle of Body; any other Plane does nothing.
  void AlignToBody(kvxPlaneConstants Plane, const Ref<BodyClass>& Body);
  // Diagonals move the full distance on both axes; any other direction does nothing.
  void MoveInCompassDirection(kvxCompassDirectionConstants CompassDirection, Single Distance);
  // A new body with this one's physics (drag, box, mass, own force, Immobile); position,
  // orientation, inertia, the Last fields and the frame start at their defaults.
  Ref<BodyClass> CreateInstance() const;
  Ref<PCKFileClass> Save() const;
  void Load(const Ref<PCKFileClass>& File);
  void LookAt(const Ref<BodyClass>& TargetBody);
  Ref<Point3DClass> GetPredictedPosition(Long Cycles) const;
  Ref<Orientation3DClass> GetPredictedOrientation(Long Cycles) const;
  // Distance / Inertia rounded half to even; 0 when either is 0 or the result does not fit.
  Long PredictCyclesToDistance(Single Distance) const;
  // The integration step: moves by the inertia, records where it was (LastPosition rounded
  // to whole numbers), puts TranslatedBodyRect at that rounded old position, turns by the
  // angular inertia, then applies the own force and BodyDragFactors. Immobile is the
  // callers' business.
  void Run();
  // Places the scene frame from Orientation and Position; nothing without a frame.
  void UpdateD3DFrame();
  // Takes Frame as the body's frame; a frame subscribes the body to the device group's
  // Closed and ShuttingDown, Nothing drops that subscription.
  void SetD3DFrame(const Ref<scene::Frame>& Frame);
  // A new frame under the universe frame; with no display open, a frame of its own scene.
  void CreateD3DFrame();
  // Copies the other body's coordinates and angles.
  void EqualPositionAndOrientation(const Ref<BodyClass>& Body);
  // Every active entity of the current world is drawn towards (Pull) or driven away from
  // (Push) this body with a target speed Speed and force factor Power. An entity at this
  // very position, this body's own entity included, has no direction and gets no force.
  void Pull(Single Speed, Single Power);
  void Push(Single Speed, Single Power);
  // Removes the frame from the universe frame and forgets it; nothing without a frame.
  void DeleteD3DFrame();

 private:
  void applyTowards(Single speed, Single power);

  Single mass_ = 1;
  Subscription closed_;
  Subscription shuttingDown_;
};

}  // namespace kvx
