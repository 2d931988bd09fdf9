"""The keys the game reads, as the state of one cycle, and the file that records them."""
VK_SHIFT, VK_ESCAPE, VK_SPACE = 16, 27, 32
VK_LEFT, VK_UP, VK_RIGHT, VK_DOWN = 37, 38, 39, 40
VK_A, VK_Z = 65, 90

# The game's keys in the order a recording lists them.
GAME_KEYS = (VK_ESCAPE, VK_UP, VK_DOWN, VK_LEFT, VK_RIGHT, VK_SHIFT, VK_SPACE, VK_A, VK_Z)
HEADER = "racedemo key states 1"
LEGEND = "keys: Escape Up Down Left Right Shift Space A Z"


class ControlKeys:
    """Which of the game's keys are down."""
    __slots__ = ("down",)

    def __init__(self):
        self.down = set()

    def is_down(self, key):
        return key in self.down

    def set(self, key, is_down):
        if key not in GAME_KEYS:
            raise ValueError(f"not a key of the game: {key}")
        if is_down:
            self.down.add(key)
        else:
            self.down.discard(key)


class KeyRecorder:
    """A recording written as the game runs, so a drive cut short keeps the cycles it ran."""

    def __init__(self, path):
        self.path = path
        try:
            self.out = open(path, "w", encoding="ascii", newline="\n")
        except OSError:
            raise RuntimeError(f"{path}: cannot be created for the recording") from None
        self.out.write(HEADER + "\n" + LEGEND + "\n")

    def add(self, keys):
        self.out.write("".join("1" if keys.is_down(k) else "0" for k in GAME_KEYS) + "\n")

    def finish(self):
        self.out.close()


def read_key_recording(path):
    try:
        with open(path, "rb") as f:
            lines = f.read().decode("ascii", "replace").split("\n")
    except OSError:
        raise RuntimeError(f"{path}: cannot be opened for the replay") from None
    if lines and lines[-1] == "":
        lines.pop()
    if not lines or lines[0] != HEADER:
        raise RuntimeError(f'{path}: is not a key recording of this game (line 1 should read "{HEADER}")')
    if len(lines) < 2 or lines[1] != LEGEND:
        raise RuntimeError(f'{path}: line 2 should list the keys as "{LEGEND}"')
    cycles = []
    for number, line in enumerate(lines[2:], start=3):
        line = line.rstrip("\r")
        if len(line) != len(GAME_KEYS) or set(line) - {"0", "1"}:
            raise RuntimeError(f"{path}: line {number} should be {len(GAME_KEYS)} digits 0 or 1, one per key")
        keys = ControlKeys()
        for k, digit in zip(GAME_KEYS, line):
            keys.set(k, digit == "1")
        cycles.append(keys)
    return cycles
