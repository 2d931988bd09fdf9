"""The ways a player ends the game besides Escape (the C++ game's EndRequests): the window's
close button and SIGINT or SIGTERM. The game asks at the start of each cycle."""
import signal


class EndRequests:
    def __init__(self, display):
        self.requested = False
        self._old = {s: signal.signal(s, self._note) for s in (signal.SIGINT, signal.SIGTERM)}
        self._close = display.CloseRequested.subscribe(self._on_close)

    def _note(self, signum, frame):
        self.requested = True

    def _on_close(self, cancel):
        if not cancel.value:
            self.requested = True

    def close(self):
        """Puts the signals' earlier handlers back and stops listening."""
        for s, old in self._old.items():
            signal.signal(s, old)
        self._old = {}
        self._close = None
