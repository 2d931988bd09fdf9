"""The built-in driver: presses the player's keys to drive round a circle about the middle."""
import math

from .control_keys import ControlKeys, VK_LEFT, VK_RIGHT, VK_SHIFT, VK_UP

_DEGREE = math.pi / 180
_LOOK_AHEAD, _DEAD_BAND, _CRUISE_BAND = 25.0, 3.0, 12.0


def _wrap360(a):
    a = math.fmod(a, 360)
    return a + 360 if a < 0 else a


class Autopilot:
    def __init__(self, centre_x, centre_y, radius):
        self.cx, self.cy, self.radius = centre_x, centre_y, radius

    def aim_yaw(self, x, y, yaw):
        around = math.atan2(x - self.cx, -(y - self.cy)) / _DEGREE
        aim = (around + _LOOK_AHEAD) * _DEGREE
        tx, ty = self.cx + self.radius * math.sin(aim), self.cy - self.radius * math.cos(aim)
        return _wrap360(math.atan2(tx - x, -(ty - y)) / _DEGREE)

    def drive(self, x, y, yaw):
        turn = _wrap360(self.aim_yaw(x, y, yaw) - yaw)
        if turn > 180:
            turn -= 360
        keys = ControlKeys()
        keys.set(VK_UP, True)
        keys.set(VK_RIGHT, turn > _DEAD_BAND)
        keys.set(VK_LEFT, turn < -_DEAD_BAND)
        keys.set(VK_SHIFT, abs(turn) < _CRUISE_BAND)
        return keys
