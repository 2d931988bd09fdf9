"""Start-up, main loop, ground probe and player controls, as the C++ game's MainModule."""
import os
import sys
import time

import kvx

from .autopilot import Autopilot
from .car_ai import OurFunctionsClass
from .control_keys import (GAME_KEYS, VK_A, VK_DOWN, VK_ESCAPE, VK_LEFT, VK_RIGHT, VK_SHIFT, VK_SPACE, VK_UP,
                           VK_Z, ControlKeys, KeyRecorder, read_key_recording)
from .game_options import HELP, UsageError, parse_options
from .init_module import (DataFileError, build_world, cast_ground_ray, f32, following_camera, load_data_file,
                          set_game_engine, set_game_folder)
from .terrain_rules import ground_alignment


def _is_car(entity):
    return bool(entity.Properties.Property[1])


def _ground_height(entity):
    return f32(entity.Properties.Property[2])


def _read_keys(keyboard):
    keys = ControlKeys()
    state = keyboard.KeyState
    for k in GAME_KEYS:
        keys.set(k, state[k])
    return keys


def _press_keys(keyboard, keys):
    """Keys the driver or a replay presses go into the keyboard, read as a player's."""
    state = keyboard.KeyState
    for k in GAME_KEYS:
        if k != VK_ESCAPE:
            state[k] = keys.is_down(k)


def _check_engine_sound():
    sound = kvx.SoundBaseClass()
    try:
        sound.ImportWAVSound(load_data_file("TankSound.Wav"))
    except kvx.Error as e:
        raise DataFileError("TankSound.Wav", "is not a sound the engine can play: " + e.description) from e


_JUMP_LIFT = f32(0.001)


def ground_probe(world, entity):
    """Keeps a car on the ground, and records the ground height as its property 2."""
    hit = cast_ground_ray(world, entity).Intersected
    if not hit.IntersectsAnything:
        return
    ground = hit.IntersectionPoint.Z
    body = entity.Body
    if ground >= body.Position.Z:
        body.Position.Z = ground
        body.InertiaVector.Z = 0
        body.Orientation.DivTowardsOrientation(ground_alignment(hit.IntersectionOrientation, body.Orientation), 0.5)
        drag = kvx.Vector3DClass()
        drag.SetProperties(0.7, 0.7, 0, 0.7, 0.7, 0)
        body.ApplyDrag(drag)
    entity.Properties.Property[2] = kvx.Single(ground)


def player_controls(world, keys):
    """The player's keys applied to the car (entity 1) and the camera (camera 1)."""
    car = world.Entity[1]
    body = car.Body
    if _ground_height(car) == body.Position.Z:
        shift = keys.is_down(VK_SHIFT)

        def drive(speed):
            # Along the heading only: the car's own pitch would push into or out of the ground.
            orientation = body.Orientation
            pitch = orientation.Pitch
            orientation.Pitch = 90
            body.ApplyForceInNativeOrientation(speed, 0.5)
            orientation.Pitch = pitch

        def steer(yaw):
            turn = kvx.Vector3DClass()
            turn.Yaw = yaw
            body.ApplyForceVector(turn, 0.3)

        reversing = keys.is_down(VK_DOWN)
        if keys.is_down(VK_UP):
            drive(120.0 if shift else 70.0)
        if reversing:
            drive(-120.0 if shift else -70.0)
        # Reversing turns the car the other way for the same key, as a car's wheels do.
        if keys.is_down(VK_LEFT):
            steer(6.0 if reversing else -6.0)
        if keys.is_down(VK_RIGHT):
            steer(-6.0 if reversing else 6.0)
        if keys.is_down(VK_SPACE):
            body.Position.Z = f32(body.Position.Z + _JUMP_LIFT)
            jump = kvx.Vector3DClass()
            jump.Z = 25
            body.ApplyForceVector(jump, 99)
    view = following_camera(world).FollowRelativeOrientation
    if keys.is_down(VK_A):
        view.Pitch = view.Pitch - 5
    if keys.is_down(VK_Z):
        view.Pitch = view.Pitch + 5


class Game:
    """One run of the game, cycle by cycle."""

    def __init__(self, options, out=sys.stdout):
        self.options = options
        self.out = out
        self.start = time.monotonic()
        self.replay = []
        self.recorder = None
        self.engine = None
        self.world = None
        self.cycle = 0
        self.collisions = 0
        self.escape_tapped = False
        self.first_frame_seconds = 0.0

    def start_up(self):
        o = self.options
        if o.headless:
            os.environ.update(KVX_WINDOW="headless", KVX_AUDIO="null", SDL_VIDEODRIVER="dummy")
        set_game_folder(o.data_folder or os.path.dirname(os.path.abspath(__file__)))
        if o.replay:
            self.replay = read_key_recording(o.replay)
        if o.record:
            self.recorder = KeyRecorder(o.record)

        self.engine = kvx.Globals.CreateEngine(OurFunctionsClass())
        set_game_engine(self.engine)
        devices = self.engine.DeviceGroup
        devices.OpenDevices("Environment", o.width, o.height, 16, o.fullscreen, False)
        _check_engine_sound()

        self.terrain = build_world(o.seed is not None, o.seed or 0.0)
        world = self.world = self.engine.Environment

        # The listener hears from where the camera looks: it shares the camera body's parts.
        audio = devices.Audio
        audio.SetVolumeToDistanceFallFactor(0.005)
        camera_body = following_camera(world).Body
        audio.Body.Position = camera_body.Position
        audio.Body.Orientation = camera_body.Orientation

        if o.trace:
            for i in range(2, world.ActiveEntityInstancesGroup.Count + 1):
                at = world.Entity[i].Body.Position
                self.out.write(f"tree {i} {at.X:.2f} {at.Y:.2f} {at.Z:.2f}\n")
            self.out.flush()
        self.collision_watch = world.Entity[1].CollidedWithEntity.subscribe(self._count_collision)
        self.display = devices.Display
        self.keyboard = devices.Keyboard
        self.escape_watch = self.keyboard.KeyDown.subscribe(self._watch_escape)
        box = world.EnvironmentBoundaries
        self.driver = Autopilot(box.Right / 2.0, box.Bottom / 2.0, 6000)

    def _count_collision(self, other):
        self.collisions += 1

    def _watch_escape(self, key):
        if key.value == VK_ESCAPE:
            self.escape_tapped = True

    def run_cycle(self):
        """One cycle of the main loop; False (nothing run) when the game ends instead."""
        o = self.options
        if o.frames and self.cycle >= o.frames:
            return False
        cycle = self.cycle + 1
        if not o.replay:
            escape = bool(self.keyboard.KeyState[VK_ESCAPE]) or self.escape_tapped
        else:
            escape = cycle > len(self.replay) or self.replay[cycle - 1].is_down(VK_ESCAPE)
        if escape:
            if self.recorder:
                last = ControlKeys()
                last.set(VK_ESCAPE, True)
                self.recorder.add(last)
            return False

        world = self.world
        self.engine.Run()
        world.Run()
        for i in range(1, world.ActiveEntityInstancesGroup.Count + 1):
            entity = world.Entity[i]
            if _is_car(entity):
                ground_probe(world, entity)

        if o.replay:
            _press_keys(self.keyboard, self.replay[cycle - 1])
        elif o.autopilot:
            car = world.Entity[1].Body
            _press_keys(self.keyboard, self.driver.drive(car.Position.X, car.Position.Y, car.Orientation.Yaw))
        keys = _read_keys(self.keyboard)
        keys.set(VK_ESCAPE, False)
        if self.recorder:
            self.recorder.add(keys)
        player_controls(world, keys)

        world.UpdateScene()
        try:
            world.RenderAllCameras()
        except kvx.Error:
            pass  # a frame that fails to render is skipped
        self.display.Flip(True)
        if cycle == 1:
            self.first_frame_seconds = time.monotonic() - self.start
        self.cycle = cycle

        if o.trace:
            car = world.Entity[1]
            body = car.Body
            eye = following_camera(world).Body
            p, r, e = body.Position, body.Orientation, eye.Position
            self.out.write(f"trace {cycle} {p.X:.2f} {p.Y:.2f} {p.Z:.2f} {r.Yaw:.1f} {r.Pitch:.1f} {r.Roll:.1f} "
                           f"{_ground_height(car):.2f} {e.X:.2f} {e.Y:.2f} {e.Z:.2f} {self.collisions}\n")
            self.out.flush()
        if o.digest:
            self.out.write(f"{cycle} {kvx.WorldDigest.Of(world):016x}\n")
        return True

    def finish(self):
        seconds = time.monotonic() - self.start
        if self.options.fps:
            rate = self.cycle / seconds if seconds > 0 else 0.0
            self.out.write(f"frames per second: {rate:.1f} ({self.cycle} frames in {seconds:.2f} s; "
                           f"first frame after {1000 * self.first_frame_seconds:.1f} ms)\n")
        self.end_engine()
        if self.recorder:
            self.recorder.finish()
        return self.cycle, seconds

    def end_engine(self):
        if self.engine is None:
            return
        try:
            self.engine.Shutdown()
        except kvx.Error:
            pass
        self.collision_watch = self.escape_watch = None
        self.world = self.keyboard = self.display = self.terrain = None
        self.engine = None
        set_game_engine(None)


def main(args, out=sys.stdout, err=sys.stderr):
    program = "racedemo.py"
    try:
        options = parse_options(args)
    except UsageError as e:
        err.write(f"{program}: {e}\n")
        return 2
    if options.help:
        out.write(HELP)
        return 0
    game = Game(options, out)
    try:
        game.start_up()
        while game.run_cycle():
            pass
        game.finish()
        return 0
    except DataFileError as e:
        err.write(f"{program}: data file {e}\n")
    except kvx.Error as e:
        err.write(f"{program}: error {e.number}: {e.description}\n")
    except RuntimeError as e:
        err.write(f"{program}: {e}\n")
    finally:
        game.end_engine()
    return 1
