"""The game's command line, the same options as the C++ game's."""


class UsageError(Exception):
    pass


class GameOptions:
    def __init__(self):
        self.help = self.headless = self.autopilot = self.digest = self.trace = False
        self.fps = self.fullscreen = False
        self.frames = 0
        self.seed = None
        self.record = self.replay = self.screenshot = self.data_folder = ""
        self.width, self.height = 320, 200


def _whole(option, text, low, high):
    try:
        v = int(text, 10)
    except ValueError:
        v = None
    if v is None or not text.lstrip("-").isdigit() or v < low or v > high:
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
        elif a == "--seed":
            o.seed = float(_whole(a, value(), 0, 16_777_216))
        elif a in ("--record", "--replay", "--screenshot"):
            setattr(o, a[2:], value())
        elif a == "--data":
            o.data_folder = value()
        elif a == "--resolution":
            v = value()
            x = v.lower().find("x")
            if x < 0:
                raise UsageError(f"--resolution needs WIDTHxHEIGHT, not '{v}'")
            o.width, o.height = _whole(a, v[:x], 16, 16384), _whole(a, v[x + 1:], 16, 16384)
        else:
            raise UsageError(f"unknown option '{a}' (see --help)")
        i += 1
    if o.record and o.replay and o.record == o.replay:
        raise UsageError("--record and --replay name the same file")
    if o.autopilot and o.replay:
        raise UsageError("--autopilot and --replay both want to drive; choose one")
    return o


HELP = """Usage: racedemo.py [OPTIONS]

Drive the race car over the hills with the arrow keys; Escape ends the game.
The options are the C++ racedemo's (--headless, --frames N, --autopilot, --seed N,
--record FILE, --replay FILE, --digest, --trace, --fps, --resolution WxH, --fullscreen,
--data FOLDER, --help); --screenshot is the C++ game's only.
"""
