"""The keys the game reads, as the state of one cycle, and the file that records them cycle by
cycle so that a drive can be replayed exactly (the C++ game's ControlKeys)."""
VK_SHIFT, VK_ESCAPE, VK_SPACE = 16, 27, 32
VK_LEFT, VK_UP, VK_RIGHT, VK_DOWN = 37, 38, 39, 40
VK_A, VK_Z = 65, 90

# The game's keys in the order a recording lists them; a key's place is its bit in `down`.
GAME_KEYS = (VK_ESCAPE, VK_UP, VK_DOWN, VK_LEFT, VK_RIGHT, VK_SHIFT, VK_SPACE, VK_A, VK_Z)
_SLOT = {k: i for i, k in enumerate(GAME_KEYS)}
# The game has one player, or two over the network (car 1 the host's, car 2 the joiner's).
MAX_PLAYERS = 2
RECORDING_VERSION = 2
HIGHEST_SEED = 16_777_216
_TITLE = "racedemo key states "
LEGEND = "keys: Escape Up Down Left Right Shift Space A Z"


class ControlKeys:
    """Which of the game's keys are down, one bit per key in the order of GAME_KEYS."""
    __slots__ = ("down",)

    def __init__(self, down=0):
        self.down = down

    def is_down(self, key):
        return bool(self.down >> _slot(key) & 1)

    def set(self, key, is_down):
        bit = 1 << _slot(key)
        self.down = self.down | bit if is_down else self.down & ~bit

    def __eq__(self, other):
        return isinstance(other, ControlKeys) and other.down == self.down

    def __repr__(self):
        return f"ControlKeys({self.down:#x})"


def _slot(key):
    try:
        return _SLOT[key]
    except KeyError:
        raise ValueError(f"not a key of the game: {key}") from None


def no_keys():
    """Every player's keys of one cycle, none down, in the order of their cars."""
    return [ControlKeys() for _ in range(MAX_PLAYERS)]


class RecordingHeader:
    """What a recording needs besides the keys to replay its game: the seed and the cars."""

    def __init__(self, seed=0.0, players=1):
        self.seed, self.players = seed, players


class KeyRecorder:
    """A recording written as the game runs, so a drive cut short keeps the cycles it ran."""

    def __init__(self, path, header):
        self.path = path
        self.players = header.players
        try:
            self.out = open(path, "w", encoding="ascii", newline="\n")
        except OSError:
            raise RuntimeError(f"{path}: cannot be created for the recording") from None
        self.out.write(f"{_TITLE}{RECORDING_VERSION}\nseed {int(header.seed)}\nplayers {header.players}\n{LEGEND}\n")

    def add(self, keys):
        self.out.write(" ".join("".join("1" if keys[p].is_down(k) else "0" for k in GAME_KEYS)
                                for p in range(self.players)) + "\n")

    def finish(self):
        try:
            self.out.close()
        except OSError:
            raise RuntimeError(f"{self.path}: the recording could not be written completely") from None


class KeyRecording:
    def __init__(self):
        self.header = RecordingHeader()
        self.cycles = []


def _damaged(name, line, fault):
    raise RuntimeError(f"{name}: line {line} {fault}")


def _number_line(line, word, low, high, name, number):
    prefix = word + " "
    digits = line[len(prefix):] if line.startswith(prefix) else ""
    v = int(digits) if digits.isascii() and digits.lstrip("-").isdigit() and digits[:1] != "+" else -1
    if v < low or v > high:
        _damaged(name, number, f'should read "{prefix}N" with N a whole number from {low} to {high}')
    return v


def read_key_recording(path):
    try:
        with open(path, "rb") as f:
            data = f.read()
    except OSError:
        raise RuntimeError(f"{path}: cannot be opened for the replay") from None
    return parse_key_recording(data, path)


def parse_key_recording(data, name):
    """A whole recording from its bytes; RuntimeError naming `name` and the line when damaged."""
    lines = [line[:-1] if line.endswith("\r") else line for line in data.decode("latin-1").split("\n")]
    if lines and lines[-1] == "":
        lines.pop()
    current = f"{_TITLE}{RECORDING_VERSION}"
    if not lines or not lines[0].startswith(_TITLE):
        raise RuntimeError(f'{name}: is not a key recording of this game (line 1 should read "{current}")')
    if lines[0] != current:
        raise RuntimeError(f'{name}: is a recording of another version of the game ("{lines[0][:40]}"); '
                           f'this one replays "{current}"')
    recording = KeyRecording()
    if len(lines) < 2:
        _damaged(name, 2, "is missing: it should give the world's seed")
    recording.header.seed = float(_number_line(lines[1], "seed", 0, HIGHEST_SEED, name, 2))
    if len(lines) < 3:
        _damaged(name, 3, "is missing: it should give the number of players")
    players = recording.header.players = _number_line(lines[2], "players", 1, MAX_PLAYERS, name, 3)
    if len(lines) < 4 or lines[3] != LEGEND:
        _damaged(name, 4, f'should list the keys as "{LEGEND}"')
    width = players * (len(GAME_KEYS) + 1) - 1
    for number, line in enumerate(lines[4:], start=5):
        groups = line.split(" ")
        if len(line) != width or len(groups) != players or any(set(g) - {"0", "1"} for g in groups):
            more = f", for each of the {players} players, separated by a space" if players > 1 else ""
            _damaged(name, number, f"should be {len(GAME_KEYS)} digits 0 or 1, one per key{more}")
        keys = no_keys()
        for p, group in enumerate(groups):
            keys[p].down = sum(1 << i for i, digit in enumerate(group) if digit == "1")
        recording.cycles.append(keys)
    return recording
