"""Holds the game's cycle to a steady rate (the C++ game's CyclePacer): each cycle is due a
whole period after the one before it; a late cycle runs at once and the ones after it close
the gap, and one more than MAX_LAG late starts the schedule again from now instead of
running a burst of cycles to catch up."""
import time

MAX_LAG = 0.25


class CyclePacer:
    def __init__(self, cycles_per_second, clock=time.monotonic, sleep=time.sleep):
        """cycles_per_second 0 (or less) never waits. clock: seconds on a monotonic clock."""
        self.rate = cycles_per_second if cycles_per_second > 0 else 0.0
        self.clock, self.sleep = clock, sleep
        self.started = False
        self.due = 0.0

    def await_cycle(self):
        """Waits until the next cycle is due; the first cycle is due at once."""
        if self.rate == 0:
            return
        now = self.clock()
        if not self.started or now > self.due + MAX_LAG:
            self.started = True
            self.due = now
        while now < self.due:
            self.sleep(self.due - now)
            now = self.clock()
        self.due += 1 / self.rate
