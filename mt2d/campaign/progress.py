"""The console progress of a campaign: runs done / running / failed of the
total and the time elapsed, redrawn in place on a terminal, one line per
change elsewhere (a log file, a test's pipe)."""
from __future__ import annotations

import sys
import threading
import time

BAR = 30


class Progress:
    def __init__(self, total: int, skipped: int = 0, stream=None):
        self.total, self.done, self.failed, self.running = total, skipped, 0, 0
        self.stream = stream or sys.stderr
        self.tty = hasattr(self.stream, "isatty") and self.stream.isatty()
        self.start = time.monotonic()
        self._lock = threading.Lock()
        self._last = ""

    def line(self) -> str:
        elapsed = int(time.monotonic() - self.start)
        filled = BAR * (self.done + self.failed) // max(self.total, 1)
        return (f"[{'#' * filled}{'.' * (BAR - filled)}] {self.done}/{self.total} done, "
                f"{self.running} running, {self.failed} failed, "
                f"{elapsed // 3600:d}:{elapsed // 60 % 60:02d}:{elapsed % 60:02d}")

    def update(self, running: int | None = None, done: int = 0, failed: int = 0) -> None:
        with self._lock:
            if running is not None:
                self.running = running
            self.done += done
            self.failed += failed
            text = self.line()
            if self.tty:
                self.stream.write("\r" + text)
            elif text.split(",")[:3] != self._last.split(",")[:3]:
                self.stream.write(text + "\n")
            self._last = text
            self.stream.flush()

    def say(self, message: str) -> None:
        """A message above the bar."""
        with self._lock:
            self.stream.write(("\r\033[K" if self.tty else "") + message + "\n")
            if self.tty:
                self.stream.write(self._last)
            self.stream.flush()

    def close(self) -> None:
        if self.tty:
            self.stream.write("\n")
            self.stream.flush()
