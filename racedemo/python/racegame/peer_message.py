"""The messages two racing games exchange over the network, one per socket message (the C++
game's PeerMessage, byte for byte, so a Python game plays against a C++ one):

  greeting  'H' "racedemo" version:u16 role:u8 seed:u32 delay:u8   (17 bytes)
  keys      'K' cycle:u32 keys:u16                                  (7 bytes)
  farewell  'B' reason:u8                                           (2 bytes)

Numbers are little-endian; a key's bit is its place in GAME_KEYS."""
import struct

from .control_keys import GAME_KEYS, ControlKeys

VERSION = 1
GREETING, KEYS, FAREWELL = ord("H"), ord("K"), ord("B")
HOST, JOINER = 1, 2
LEFT, FINISHED = 1, 2
_MAGIC = b"racedemo"
_GREETING_SIZE = 1 + len(_MAGIC) + 2 + 1 + 4 + 1
_KEY_BITS = (1 << len(GAME_KEYS)) - 1


class PeerMessageError(Exception):
    """What is not a message of this game (or not of this version of it)."""


class PeerMessage:
    def __init__(self, kind, role=HOST, seed=0, delay=0, cycle=0, keys=None, reason=LEFT, version=VERSION):
        self.kind, self.role, self.seed, self.delay = kind, role, seed, delay
        self.cycle, self.keys, self.reason, self.version = cycle, keys or ControlKeys(), reason, version

    @staticmethod
    def greeting(role, seed, delay):
        return PeerMessage(GREETING, role=role, seed=seed, delay=delay)

    @staticmethod
    def keys_of(cycle, keys):
        return PeerMessage(KEYS, cycle=cycle, keys=keys)

    @staticmethod
    def farewell(reason):
        return PeerMessage(FAREWELL, reason=reason)

    def encode(self):
        if self.kind == GREETING:
            return bytes([GREETING]) + _MAGIC + struct.pack("<HBIB", self.version, self.role, self.seed, self.delay)
        if self.kind == KEYS:
            return struct.pack("<BIH", KEYS, self.cycle, self.keys.down)
        return bytes([FAREWELL, self.reason])

    @staticmethod
    def decode(data):
        """PeerMessageError for anything that is not exactly one message of this game."""
        if not data:
            raise PeerMessageError("an empty message")

        def expect(size, what):
            if len(data) != size:
                raise PeerMessageError(f"a {what} of {len(data)} bytes instead of {size}")

        kind = data[0]
        if kind == GREETING:
            if len(data) < 1 + len(_MAGIC) + 2 or data[1:1 + len(_MAGIC)] != _MAGIC:
                raise PeerMessageError("a greeting that is not this game's")
            version = int.from_bytes(data[9:11], "little")
            if version != VERSION:
                raise PeerMessageError(f"the greeting of version {version} of the game's network play; "
                                       f"this one plays version {VERSION}")
            expect(_GREETING_SIZE, "greeting")
            _, role, seed, delay = struct.unpack("<HBIB", data[9:])
            if role not in (HOST, JOINER):
                raise PeerMessageError("a greeting from neither a host nor a joiner")
            return PeerMessage.greeting(role, seed, delay)
        if kind == KEYS:
            expect(7, "key message")
            _, cycle, down = struct.unpack("<BIH", data)
            if down & ~_KEY_BITS:
                raise PeerMessageError("keys that are not the game's")
            return PeerMessage.keys_of(cycle, ControlKeys(down))
        if kind == FAREWELL:
            expect(2, "farewell")
            if data[1] not in (LEFT, FINISHED):
                raise PeerMessageError("a farewell for no reason the game knows")
            return PeerMessage.farewell(data[1])
        raise PeerMessageError("a message of no kind this game sends")
