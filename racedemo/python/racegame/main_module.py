"""Start-up, main loop, ground probe and player controls, as the C++ game's MainModule."""
import os
import sys
import time

import kvx

from .autopilot import Autopilot
from .car_ai import OurFunctionsClass
from .camera_rules import keep_camera_above_ground, tilt_camera
from .control_keys import (GAME_KEYS, VK_A, VK_DOWN, VK_ESCAPE, VK_LEFT, VK_RIGHT, VK_SHIFT, VK_SPACE, VK_UP,
                           VK_Z, ControlKeys, KeyRecorder, KeyRecording, RecordingHeader, no_keys,
                           read_key_recording)
from .cycle_pacer import CyclePacer
from .end_requests import EndRequests
from .game_options import HELP, UsageError, parse_options
from .init_module import (DataFileError, build_world, cast_ground_ray, f32, following_camera, load_data_file,
                          set_game_engine, set_game_folder, time_of_day_seed)
from .lockstep import Lockstep
from .peer_message import FINISHED, LEFT
from .stderr_capture import StderrCapture, without_sound_library_lines
from .terrain_rules import ground_alignment
from .world_boundaries import hold_inside_world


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


def _check_output_path(option, path):
    """A file the game will write: its folder must exist and take files, and it must not be a
    folder itself. Checked before the game starts, so a long drive never ends in a failure to
    save what it was for."""
    if not path:
        return
    folder = os.path.dirname(path) or "."
    if os.path.isdir(path):
        raise UsageError(f"{option} {path}: is a folder, not a file")
    if not os.path.isdir(folder):
        raise UsageError(f"{option} {path}: the folder {folder} does not exist")
    if not os.access(folder, os.W_OK):
        raise UsageError(f"{option} {path}: the folder {folder} does not take new files")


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


def player_controls(world, keys, car_entity=1, own_camera=True):
    """A player's keys applied to their car (entity 1, or 2 for the second player) and, when it is
    theirs, the camera (camera 1)."""
    car = world.Entity[car_entity]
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
    if not own_camera:
        return
    camera = following_camera(world)
    if keys.is_down(VK_A):
        tilt_camera(camera, -1)
    if keys.is_down(VK_Z):
        tilt_camera(camera, 1)


class Game:
    """One run of the game, cycle by cycle. Digests and traces go to out, notes for the
    player (the other player's comings and goings) to err."""

    def __init__(self, options, out=sys.stdout, err=sys.stderr):
        self.options = options
        self.out, self.err = out, err
        self.start = time.monotonic()
        self.seed = 0.0
        self.players = 1
        self.local_player = 0  # whose keys this process reads, whose car its camera follows
        self.replay = KeyRecording()
        self.recorder = None
        self.network = None
        self.leaving = LEFT  # what the other player is told at the end
        self.end_requests = None
        self.engine = None
        self.world = None
        self.obstacles = []
        self.cycle = 0
        self.collisions = 0
        self.escape_tapped = False
        self.first_frame_seconds = 0.0

    def start_up(self):
        o = self.options
        if o.headless:
            os.environ.update(KVX_WINDOW="headless", KVX_AUDIO="null", SDL_VIDEODRIVER="dummy")
        set_game_folder(o.data_folder or os.path.dirname(os.path.abspath(__file__)))
        # Everything the game will write is checked before anything starts.
        _check_output_path("--record", o.record)
        if o.replay:
            self.replay = read_key_recording(o.replay)
            recorded = self.replay.header.seed
            if o.seed is not None and o.seed != recorded:
                raise UsageError(f"--seed {int(o.seed)} contradicts {o.replay}, which was recorded with seed "
                                 f"{int(recorded)}; leave --seed out")
            self.seed, self.players = recorded, self.replay.header.players
        else:
            self.seed = o.seed if o.seed is not None else time_of_day_seed()
        # A network game meets its other player before anything opens: the joiner's world is
        # built from the host's seed.
        if o.hosting():
            self.network = Lockstep.host(o.host_port, self.seed, o.peer_timeout, self.err)
        elif o.joining():
            self.network = Lockstep.join(o.join_host, o.join_port, o.peer_timeout, self.err)
            self.seed = self.network.seed
        if self.network:
            self.players, self.local_player = 2, self.network.local_player()
        if o.record:
            self.recorder = KeyRecorder(o.record, RecordingHeader(self.seed, self.players))

        self.engine = kvx.Globals.CreateEngine(OurFunctionsClass())
        set_game_engine(self.engine)
        devices = self.engine.DeviceGroup
        # The sound library complains about every device it tries on a machine without one;
        # the player needs to know only that the game is silent.
        opening = StderrCapture()
        try:
            devices.OpenDevices("Environment", o.width, o.height, 16, o.fullscreen, False)
        except BaseException:
            self.err.write(opening.release())  # what the libraries said explains the failure
            raise
        said = opening.release()
        if devices.Audio.IsSilent:
            said = without_sound_library_lines(said)
            self.err.write("racedemo.py: no sound device could be opened; the game is silent\n")
        self.err.write(said)
        self.err.flush()
        _check_engine_sound()

        self.terrain = build_world(self.seed, self.players)
        world = self.world = self.engine.Environment
        own_car = world.Entity[self.local_player + 1]
        following_camera(world).FollowBody = own_car.Body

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
        self.collision_watch = own_car.CollidedWithEntity.subscribe(self._count_collision)
        self.display = devices.Display
        self.keyboard = devices.Keyboard
        self.escape_watch = self.keyboard.KeyDown.subscribe(self._watch_escape)
        self.end_requests = EndRequests(self.display)
        box = world.EnvironmentBoundaries
        self.driver = Autopilot(box.Right / 2.0, box.Bottom / 2.0, 6000)
        for i in range(1, world.ActiveEntityInstancesGroup.Count + 1):
            entity = world.Entity[i]
            if not _is_car(entity):
                self.obstacles.append((entity.Body.Position.X, entity.Body.Position.Y))
        # The other car is one more obstacle, wherever it is at the time.
        if self.players > 1:
            self.obstacles.append((0.0, 0.0))
        self.pacer = CyclePacer(o.pace())

    def _count_collision(self, other):
        self.collisions += 1

    def _watch_escape(self, key):
        if key.value == VK_ESCAPE:
            self.escape_tapped = True

    def driver_keys(self, player):
        """The built-in driver's keys for a player's car this cycle."""
        world = self.world
        car = world.Entity[player + 1].Body
        if self.players > 1:
            other = world.Entity[2 - player].Body.Position
            self.obstacles[-1] = (other.X, other.Y)
        return self.driver.drive(car.Position.X, car.Position.Y, car.Orientation.Yaw, self.obstacles)

    def run_cycle(self):
        """One cycle of the main loop; False (nothing run) when the game ends instead."""
        o = self.options
        if o.frames and self.cycle >= o.frames:
            self.leaving = FINISHED
            return False
        cycle = self.cycle + 1
        self.pacer.await_cycle()
        if not o.replay:
            escape = bool(self.keyboard.KeyState[VK_ESCAPE]) or self.escape_tapped
        else:
            cycles = self.replay.cycles
            escape = cycle > len(cycles) or any(k.is_down(VK_ESCAPE) for k in cycles[cycle - 1])
        if escape or self.end_requests.requested:
            if self.recorder:
                last = no_keys()
                last[self.local_player].set(VK_ESCAPE, True)
                self.recorder.add(last)
            return False

        world = self.world
        self.engine.Run()
        keys = no_keys()
        if self.network:
            # Both players' keys of this cycle before the world moves.
            if o.autopilot:
                _press_keys(self.keyboard, self.driver_keys(self.local_player))
            keys = self.network.exchange(cycle, _read_keys(self.keyboard))
        world.Run()
        for i in range(1, world.ActiveEntityInstancesGroup.Count + 1):
            entity = world.Entity[i]
            if _is_car(entity):
                hold_inside_world(world, entity)
                ground_probe(world, entity)

        if self.network:
            pass  # exchanged above
        elif o.replay and self.players > 1:
            keys = self.replay.cycles[cycle - 1]
        else:
            if o.replay:
                _press_keys(self.keyboard, self.replay.cycles[cycle - 1][0])
            elif o.autopilot:
                _press_keys(self.keyboard, self.driver_keys(0))
            keys[0] = _read_keys(self.keyboard)
        for k in keys:
            k.set(VK_ESCAPE, False)
        if self.recorder:
            self.recorder.add(keys)
        for p in range(self.players):
            player_controls(world, keys[p], p + 1, p == self.local_player)

        keep_camera_above_ground(world, following_camera(world))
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
            car = world.Entity[self.local_player + 1]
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
        if self.network:
            self.network.leave(self.leaving)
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
        if self.end_requests:
            self.end_requests.close()
            self.end_requests = None
        if self.network:
            self.network.close()
            self.network = None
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
    game = Game(options, out, err)
    try:
        game.start_up()
        while game.run_cycle():
            pass
        game.finish()
        return 0
    except UsageError as e:
        err.write(f"{program}: {e}\n")
        return 2
    except DataFileError as e:
        err.write(f"{program}: data file {e}\n")
    except kvx.Error as e:
        err.write(f"{program}: error {e.number}: {e.description}\n")
    except RuntimeError as e:
        err.write(f"{program}: {e}\n")
    finally:
        game.end_engine()
    return 1
