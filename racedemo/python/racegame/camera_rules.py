"""How the following camera may look (the C++ game's CameraRules): A and Z tilt it only within
a range where the picture stays the right way up, and it never sinks into the ground."""
from .init_module import cast_ray_down, f32

CAMERA_TILT_STEP = 5.0
LOWEST_CAMERA_TILT = -40.0
HIGHEST_CAMERA_TILT = 50.0
CAMERA_CLEARANCE = 20.0


def tilt_camera(camera, steps):
    """Tilts the following camera by `steps` steps (negative: A), held within the bounds."""
    view = camera.FollowRelativeOrientation
    # Orientations keep angles in [0, 360): read the tilt as a signed angle first.
    tilt = view.Pitch
    if tilt > 180:
        tilt = f32(tilt - 360)
    tilt = min(max(f32(tilt + f32(steps * CAMERA_TILT_STEP)), LOWEST_CAMERA_TILT), HIGHEST_CAMERA_TILT)
    view.Pitch = f32(tilt + 360) if tilt < 0 else tilt


def keep_camera_above_ground(world, camera):
    """Lifts the camera to CAMERA_CLEARANCE above the terrain under it; True when it had to.
    What stands on the terrain (trees, cars) is not ground for this."""
    eye = camera.Body.Position
    hit = cast_ray_down(world, eye.X, eye.Y, None).Intersected
    if not hit.IntersectsAnything or hit.EntityIntersected is not None:
        return False
    lowest = f32(hit.IntersectionPoint.Z + CAMERA_CLEARANCE)
    if eye.Z >= lowest:
        return False
    eye.Z = lowest
    return True
