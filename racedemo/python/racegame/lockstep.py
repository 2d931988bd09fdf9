"""Two games over the network in lockstep (the C++ game's Lockstep, speaking the same
messages): each cycle both players' keys go both ways, and a cycle runs only when both
players' keys for it are in. Keys read at cycle n are sent as the keys of cycle n + delay;
the first `delay` cycles have no keys down. A peer that leaves, stops answering for the peer
timeout or sends what is not this game's message is gone: a line on `notes` says so, its
keys read as none from then on and this game plays on alone. Faults before the game starts
raise RuntimeError with the reason."""
import collections
import time

import kvx

from .control_keys import ControlKeys, HIGHEST_SEED, no_keys
from .peer_message import FAREWELL, FINISHED, GREETING, HOST, JOINER, LEFT, PeerMessage, PeerMessageError

INPUT_DELAY = 3
JOIN_WAIT = 300.0
CONNECT_WAIT = 10.0
WAIT_NOTE = 1.0
_LARGEST_MESSAGE = 64
_LONGEST_DELAY = 30
_NS_DISCONNECTED, _NS_CONNECTED = 1, 3


def _pump():
    """One short pass of the engine's message pump, which delivers the socket's events."""
    kvx.Globals.Wait_Milliseconds(1)


class Lockstep:
    def __init__(self, role, peer_timeout, notes):
        self.role, self.peer_timeout, self.notes = role, peer_timeout, notes
        self.socket = kvx.NetSocketClass()
        self.socket.MaxMessageSize = _LARGEST_MESSAGE
        self.socket.PartialMessageTimeout = peer_timeout
        self._received = self.socket.ReceivedData.subscribe(self._on_message)
        self._state = self.socket.StateChanged.subscribe(self._on_state)
        self.greeting = None
        self.fault = ""
        self.closed = self.gone = self.left = False
        self.seed = 0.0
        self.delay = INPUT_DELAY
        self.sent_up_to = 0
        self.remote_next = 1
        self.local, self.remote = collections.deque(), collections.deque()
        self.started = False  # set up from the greeting: keys are taken as they come
        self.early = []  # keys that came with the greeting, before the set-up

    def local_player(self):
        """Whose car this game drives: 0 the host's (entity 1), 1 the joiner's (entity 2)."""
        return 0 if self.role == HOST else 1

    def _on_state(self, old, now):
        if now == _NS_DISCONNECTED:
            self.closed = True

    def _say(self, line):
        self.notes.write(f"racedemo.py: {line}\n")
        self.notes.flush()

    def _wait_for(self, done, seconds, note):
        start = time.monotonic()
        noted = False
        while True:
            _pump()
            if done():
                return True
            if self.fault or self.closed or self.gone:
                return False
            waited = time.monotonic() - start
            if waited >= seconds:
                return False
            if note and not noted and waited >= WAIT_NOTE:
                self._say(note)
                noted = True

    def _why_not(self, fault, closed, stalled):
        """The words for a wait that ended without what it waited for: the peer sent what is not
        this game's (`fault` names it with {}), closed the connection, or stayed silent."""
        if self.fault:
            return fault.replace("{}", self.fault)
        return closed if self.closed else stalled

    def _fail_before_start(self, why):
        self.left = True  # nothing to say farewell to
        self.socket.Disconnect()
        raise RuntimeError(why)

    def _begin(self):
        self.local.extend(ControlKeys() for _ in range(self.delay))
        self.remote.extend(ControlKeys() for _ in range(self.delay))
        self.remote_next = self.delay + 1
        self.started = True
        early, self.early = self.early, []
        for m in early:
            if not self.fault:
                self._take_keys(m)

    @staticmethod
    def host(port, seed, peer_timeout, notes):
        """Listens on `port` of every address, takes the first player who joins and greets
        them with the seed."""
        game = Lockstep(HOST, peer_timeout, notes)
        game.seed = seed
        game.socket.Port = port
        try:
            game.socket.WaitForConnection()
        except kvx.Error as e:
            game._fail_before_start(f"cannot wait for a player on {port}: {e.description}")
        game._say(f"waiting for a second player to join on port {game.socket.LocalPort}")
        game.closed = False
        if not game._wait_for(lambda: game.socket.State == _NS_CONNECTED, JOIN_WAIT, None):
            game._fail_before_start(f"no second player joined within {int(JOIN_WAIT)} s")
        game.closed = False
        if not game._wait_for(lambda: game.greeting is not None, peer_timeout,
                              "a player connected; waiting for their greeting"):
            game._fail_before_start(game._why_not(
                "the program that joined is not this game: it sent {}",
                "the program that joined closed the connection before the game began (or sent what is not "
                "this game's, which closes it)",
                f"the program that joined did not greet within {int(peer_timeout)} s"))
        if game.greeting.role != JOINER:
            game._fail_before_start("the program that joined is another host, not a player joining")
        game._send(PeerMessage.greeting(HOST, int(seed), INPUT_DELAY))
        game._say("a second player joined; the game begins")
        game._begin()
        return game

    @staticmethod
    def join(host, port, peer_timeout, notes):
        game = Lockstep(JOINER, peer_timeout, notes)
        where = f"{host}:{port}"
        game.socket.RemoteIP = host
        game.socket.Port = port
        try:
            game.socket.AttemptConnect(CONNECT_WAIT)
        except kvx.Error as e:
            game._fail_before_start(f"cannot join {where}: {e.description}")
        if game.socket.State != _NS_CONNECTED:
            game._fail_before_start(f"cannot join {where}: no game is waiting there")
        game.closed = False
        game._send(PeerMessage.greeting(JOINER, 0, 0))
        if not game._wait_for(lambda: game.greeting is not None, peer_timeout,
                              "connected; waiting for the host to answer"):
            game._fail_before_start(game._why_not(where + " is not a racedemo host: it sent {}",
                                                  f"{where} closed the connection before the game began",
                                                  f"{where} did not answer within {int(peer_timeout)} s"))
        hello = game.greeting
        if hello.role != HOST:
            game._fail_before_start(f"{where} is another player joining, not a host")
        if not 1 <= hello.delay <= _LONGEST_DELAY or hello.seed > HIGHEST_SEED:
            game._fail_before_start(f"{where} greeted with a seed or an input delay this game cannot play")
        game.seed = float(hello.seed)
        game.delay = hello.delay
        game._say(f"joined the game at {where}")
        game._begin()
        return game

    def _send(self, message):
        buffer = kvx.DataBufferClass()
        for b in message.encode():
            buffer.PutVariable(kvx.Byte(b))
        try:
            self.socket.Send(buffer)
        except kvx.Error:
            self.closed = True  # the connection went; the next wait says so

    def _on_message(self, data):
        if self.fault or self.gone:
            return
        # Byte arrays have no Variant form: the message is read a byte at a time, each into a
        # fresh Byte (a read leaves a plain int in the box, which would read four bytes next).
        data.BufferPosition = 1
        raw = bytearray()
        for _ in range(data.Size):
            byte = kvx.ByRef(kvx.Byte(0))
            data.GetVariable(byte)
            raw.append(byte.value)
        try:
            m = PeerMessage.decode(bytes(raw))
        except PeerMessageError as e:
            self.fault = str(e)
            return
        if m.kind == GREETING:
            if self.greeting is not None:
                self.fault = "a second greeting"
            self.greeting = m
        elif m.kind == FAREWELL:
            self._gone_because("the other player's game has ended" if m.reason == FINISHED
                               else "the other player has left the game")
        elif self.greeting is None:
            self.fault = "keys before its greeting"
        elif not self.started:
            # The other side's first keys can arrive together with its greeting, before this game
            # has been set up from the greeting; they are taken once it has.
            if len(self.early) > _LONGEST_DELAY:
                self.fault = "keys further ahead than a game in step can be"
            else:
                self.early.append(m)
        else:
            self._take_keys(m)

    def _take_keys(self, m):
        if m.cycle != self.remote_next:
            self.fault = f"keys of cycle {m.cycle} where cycle {self.remote_next} was due"
        elif m.cycle > max(self.delay, self.sent_up_to) + 1 + self.delay:
            # It cannot run a cycle further without this game's keys: more is a flood.
            self.fault = f"keys of cycle {m.cycle}, further ahead than a game in step can be"
        else:
            self.remote.append(m.keys)
            self.remote_next += 1

    def _gone_because(self, why):
        if self.gone:
            return
        self.gone = True
        self._say(f"{why}; you drive on alone")
        self.left = True
        self.socket.Disconnect()

    def exchange(self, cycle, local):
        """Sends `local` (read at `cycle`) as this player's keys of cycle + delay, waits for the
        other player's keys of `cycle` and returns both players' keys of it, the host's first."""
        self.local.append(local)
        if not self.gone:
            self.sent_up_to = cycle + self.delay
            self._send(PeerMessage.keys_of(self.sent_up_to, local))
        if not self.gone and not self._wait_for(lambda: self.remote_next > cycle, self.peer_timeout,
                                                "waiting for the other player's keys..."):
            self._gone_because(self._why_not(
                "the other player sent something that is not this game's message ({})",
                "the connection to the other player was lost (their game ended, or sent what is not this "
                "game's, which closes it)",
                f"the other player has not answered for {int(self.peer_timeout)} s"))
        while self.remote_next <= cycle:
            self.remote.append(ControlKeys())
            self.remote_next += 1
        keys = no_keys()
        keys[self.local_player()] = self.local.popleft()
        keys[1 - self.local_player()] = self.remote.popleft()
        return keys

    def leave(self, reason=LEFT):
        """Says farewell and closes; later calls do nothing."""
        if self.left:
            return
        self.left = True
        if not self.closed:
            self._send(PeerMessage.farewell(reason))
        _pump()
        self.socket.Disconnect()

    def close(self):
        self.leave(LEFT)
        self._received = self._state = None
