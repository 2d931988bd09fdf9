"""The built-in driver (the C++ game's Autopilot): it presses the player's keys to drive round a
circle about the middle, and steers round what stands in its way (trees, another car)."""
import math

from .control_keys import ControlKeys, VK_LEFT, VK_RIGHT, VK_SHIFT, VK_UP

_DEGREE = math.pi / 180
_LOOK_AHEAD, _DEAD_BAND, _CRUISE_BAND = 25.0, 3.0, 12.0
_BRAKING_DISTANCE = 600.0
# How far ahead it looks for obstacles, and how far to the side of its path it keeps them.
LOOK_OUT = 1200.0
CLEARANCE = 220.0


def _wrap360(a):
    a = math.fmod(a, 360)
    return a + 360 if a < 0 else a


def _yaw_towards(from_x, from_y, to_x, to_y):
    return _wrap360(math.atan2(to_x - from_x, -(to_y - from_y)) / _DEGREE)


def _turn_between(start, end):
    turn = _wrap360(end - start)
    return turn - 360 if turn > 180 else turn


def _clear_ahead(x, y, yaw, obstacles):
    """How far along the line from the car along `yaw` the nearest obstacle within CLEARANCE
    of it is (LOOK_OUT when clear that far), and that obstacle."""
    fx, fy = math.sin(yaw * _DEGREE), -math.cos(yaw * _DEGREE)
    nearest, first = LOOK_OUT, None
    for o in obstacles:
        dx, dy = o[0] - x, o[1] - y
        along = dx * fx + dy * fy
        side = dx * -fy + dy * fx
        if 0 < along < nearest and abs(side) < CLEARANCE:
            nearest, first = along, o
    return nearest, first


class Autopilot:
    def __init__(self, centre_x, centre_y, radius):
        self.cx, self.cy, self.radius = centre_x, centre_y, radius

    def aim_yaw(self, x, y):
        around = math.atan2(x - self.cx, -(y - self.cy)) / _DEGREE
        aim = (around + _LOOK_AHEAD) * _DEGREE
        return _yaw_towards(x, y, self.cx + self.radius * math.sin(aim), self.cy - self.radius * math.cos(aim))

    @staticmethod
    def avoiding_yaw(x, y, yaw, aim, obstacles):
        """The heading past the side of the nearest obstacle in its path; `aim` when clear."""
        aim_clear, on_aim = _clear_ahead(x, y, aim, obstacles)
        heading_clear, on_heading = _clear_ahead(x, y, yaw, obstacles)
        if aim_clear >= LOOK_OUT and heading_clear >= LOOK_OUT / 2:
            return aim
        blocking = on_aim if aim_clear <= heading_clear else on_heading
        best, best_clear, best_turn = aim, -1.0, 360.0
        towards = _yaw_towards(x, y, blocking[0], blocking[1])
        distance = math.hypot(blocking[0] - x, blocking[1] - y)
        aside = math.asin(2 * CLEARANCE / distance) / _DEGREE if distance > 2 * CLEARANCE else 90.0
        for side in (-1.0, 1.0):
            candidate = _wrap360(towards + side * aside)
            clear, _ = _clear_ahead(x, y, candidate, obstacles)
            turn = abs(_turn_between(yaw, candidate))
            if clear > best_clear + 1e-9 or (clear >= best_clear - 1e-9 and turn < best_turn):
                best, best_clear, best_turn = candidate, clear, turn
        return best

    def drive(self, x, y, yaw, obstacles=()):
        """The keys for this cycle; obstacles are (x, y) pairs."""
        aim = self.aim_yaw(x, y)
        heading = self.avoiding_yaw(x, y, yaw, aim, obstacles)
        turn = _wrap360(heading - yaw)
        if turn > 180:
            turn -= 360
        braking = _clear_ahead(x, y, yaw, obstacles)[0] < _BRAKING_DISTANCE and abs(turn) > _DEAD_BAND
        keys = ControlKeys()
        keys.set(VK_UP, not braking)
        keys.set(VK_RIGHT, turn > _DEAD_BAND)
        keys.set(VK_LEFT, turn < -_DEAD_BAND)
        keys.set(VK_SHIFT, heading == aim and abs(turn) < _CRUISE_BAND)
        return keys
