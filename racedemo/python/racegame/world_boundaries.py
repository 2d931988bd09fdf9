"""The world box holds the cars: a car that would leave it through a side is set back inside
and its speed across that side reversed, as a bounce off a tree reverses it (the C++ game's
WorldBoundaries). No wall entity is made, so a drive that never reaches a side is the same
cycle for cycle as without the box. The car's own box is kept VERTEX_JITTER inside the sides,
where there is always ground under it; only the ceiling holds it from above."""
from .terrain_rules import VERTEX_JITTER


def _hold(position, speed, axis, low, high):
    at = getattr(position, axis)
    if at < low:
        setattr(position, axis, low)
        if getattr(speed, axis) < 0:
            setattr(speed, axis, -getattr(speed, axis))
        return True
    if at > high:
        setattr(position, axis, high)
        if getattr(speed, axis) > 0:
            setattr(speed, axis, -getattr(speed, axis))
        return True
    return False


def hold_inside_world(world, entity):
    """True when the entity had to be held inside (it was outside before)."""
    box = world.EnvironmentBoundaries
    body = entity.Body
    own = body.BodyRect
    at, speed = body.Position, body.InertiaVector
    edge = VERTEX_JITTER
    held = _hold(at, speed, "X", box.Left + edge - own.Left, box.Right - edge - own.Right)
    held = _hold(at, speed, "Y", box.Top + edge - own.Top, box.Bottom - edge - own.Bottom) or held
    return _hold(at, speed, "Z", float("-inf"), box.Ceiling - own.Ceiling) or held
