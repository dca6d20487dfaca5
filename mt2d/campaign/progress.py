"""The console progress of a campaign: runs done / running / failed of the
total and the time elapsed, redrawn in place on a terminal, one line per
change elsewhere (a log file, a test's pipe).  The count of running runs
comes from polling the workers, which may lag behind the results: it is
never shown above the runs not yet done."""
from __future__ import annotations

import time

from mt2d.progress import Console, bar_text, elapsed_text


class Progress:
    def __init__(self, total: int, skipped: int = 0, stream=None):
        self.total, self.done, self.failed, self.running = total, skipped, 0, 0
        self.console = Console(stream)
        self.start = time.monotonic()
        self._counts = None

    def line(self) -> str:
        return (f"{bar_text(self.done + self.failed, self.total)} {self.done}/{self.total} done, "
                f"{self.running} running, {self.failed} failed, "
                f"{elapsed_text(time.monotonic() - self.start)}")

    def update(self, running: int | None = None, done: int = 0, failed: int = 0) -> None:
        with self.console.lock:
            if running is not None:
                self.running = running
            self.done += done
            self.failed += failed
            self.running = max(0, min(self.running, self.total - self.done - self.failed))
            counts = (self.done, self.running, self.failed)
            changed, self._counts = counts != self._counts, counts
        if changed or self.console.tty:
            self.console.draw(self.line())

    def say(self, message: str) -> None:
        """A message above the bar."""
        self.console.say(message)

    def close(self) -> None:
        self.console.end_bar()
