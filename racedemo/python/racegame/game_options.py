"""The game's command line, the same options as the C++ game's (GameOptions)."""

# The engine's surfaces: sides up to this, and no more pixels than this in all.
MAX_SIDE = 32768
MAX_PIXELS = 1 << 27
# The pace of a player's game in a window (the C++ game's kWindowCyclesPerSecond).
WINDOW_CYCLES_PER_SECOND = 30


class UsageError(Exception):
    pass


class GameOptions:
    def __init__(self):
        self.help = self.headless = self.autopilot = self.digest = self.trace = False
        self.fps = self.fullscreen = False
        self.frames = 0
        self.seed = None
        self.record = self.replay = self.data_folder = ""
        self.width, self.height = 320, 200
        self.cycles_per_second = None  # 0: as fast as the machine goes
        # Two players over the network: the host listens on host_port of every address
        # the joiner connects to join_host:join_port.
        self.host = False
        self.host_port = 0
        self.join_host = ""
        self.join_port = 0
        self.peer_timeout = 10.0

    def hosting(self):
        return self.host

    def joining(self):
        return self.join_port != 0

    def pace(self):
        """The cycles a second the game runs at: the one asked for, else 0 headless."""
        if self.cycles_per_second is not None:
            return self.cycles_per_second
        return 0.0 if self.headless else float(WINDOW_CYCLES_PER_SECOND)


def _whole(option, text, low, high):
    digits = text[1:] if text[:1] == "-" else text
    v = int(text) if digits.isascii() and digits.isdigit() else None
    if v is None or v < low or v > high:
        raise UsageError(f"{option} needs a whole number from {low} to {high}, not '{text}'")
    return v


def parse_options(args):
    o = GameOptions()
    flags = {"--help": "help", "-h": "help", "--headless": "headless", "--autopilot": "autopilot",
             "--digest": "digest", "--trace": "trace", "--fps": "fps", "--fullscreen": "fullscreen"}
    i = 0
    while i < len(args):
        a = args[i]

        def value():
            nonlocal i
            if i + 1 >= len(args):
                raise UsageError(f"{a} needs a value")
            i += 1
            return args[i]

        if a in flags:
            setattr(o, flags[a], True)
        elif a == "--frames":
            o.frames = _whole(a, value(), 1, 1_000_000_000_000)
        elif a == "--cycles-per-second":
            o.cycles_per_second = float(_whole(a, value(), 0, 10_000))
        elif a == "--host":
            # PORT (the C++ game also takes ADDRESS:PORT).
            v = value()
            address, colon, port = v.rpartition(":")
            if colon:
                # The engine's listen address is not reachable from Python.
                raise UsageError(f"--host {v}: racedemo.py listens on every address; give --host PORT")
            o.host_port = _whole(a, port, 0, 65535)
            o.host = True
        elif a == "--join":
            v = value()
            colon = v.rfind(":")
            if colon <= 0:
                raise UsageError(f"--join needs HOST:PORT, not '{v}'")
            o.join_host = v[:colon]
            o.join_port = _whole(a, v[colon + 1:], 1, 65535)
        elif a == "--peer-timeout":
            o.peer_timeout = float(_whole(a, value(), 1, 600))
        elif a == "--seed":
            # The generator takes a single-precision seed; whole numbers up to 2^24 stay exact.
            o.seed = float(_whole(a, value(), 0, 16_777_216))
        elif a in ("--record", "--replay"):
            setattr(o, a[2:], value())
        elif a == "--screenshot":
            value()
            raise UsageError("--screenshot is the C++ game's only; racedemo.py saves no pictures")
        elif a == "--data":
            o.data_folder = value()
        elif a == "--resolution":
            v = value()
            x = v.lower().find("x")
            if x < 0:
                raise UsageError(f"--resolution needs WIDTHxHEIGHT, not '{v}'")
            o.width, o.height = _whole(a, v[:x], 16, MAX_SIDE), _whole(a, v[x + 1:], 16, MAX_SIDE)
            if o.width * o.height > MAX_PIXELS:
                raise UsageError(f"--resolution {v} is {o.width * o.height} pixels; the engine draws at most "
                                 f"{MAX_PIXELS} (such as 16384x8192)")
        else:
            raise UsageError(f"unknown option '{a}' (see --help)")
        i += 1
    if o.record and o.replay and o.record == o.replay:
        raise UsageError("--record and --replay name the same file")
    if o.autopilot and o.replay:
        raise UsageError("--autopilot and --replay both want to drive; choose one")
    if o.hosting() and o.joining():
        raise UsageError("--host and --join: a game either waits for a player or joins one")
    if (o.hosting() or o.joining()) and o.replay:
        raise UsageError("--replay plays a recording alone; it cannot be played over the network")
    if o.joining() and o.seed is not None:
        raise UsageError("--seed is the host's to choose; a joining game takes the host's world")
    return o


HELP = """Usage: racedemo.py [OPTIONS]

Drive the race car over the hills with the arrow keys; Escape ends the game. Two players
play over the network: one starts the game with --host PORT, the other joins it with
--join HOST:PORT (a C++ racedemo or another racedemo.py); each drives a car of their own.
  Up, Down        accelerate forwards, backwards (faster with Shift)
  Left, Right     steer
  Space           jump
  A, Z            tilt the following camera's view up, down (within -40 to 50 degrees)

The options are the C++ racedemo's: --headless, --frames N, --autopilot, --seed N,
--record FILE, --replay FILE, --digest, --trace, --cycles-per-second N (default 30 in a
window, 0 with --headless), --host PORT, --join HOST:PORT, --peer-timeout S,
--fps, --resolution WxH, --fullscreen, --data FOLDER, --help; --screenshot is the C++
game's only. Exit status: 0 after Escape or --frames, 1 when the game cannot run, 2 for a
wrong command line.
"""
