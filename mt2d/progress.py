"""What a command is doing, as it goes, on the error stream (the standard
output keeps the command's results): one line per stage, and a bar where
it loops over sites, runs or pictures.

On a terminal the bar is redrawn in place; elsewhere (a log file, a pipe)
it is written as whole lines, one per tenth of the loop at most, so that
the log stays short and never holds carriage returns.
"""
from __future__ import annotations

import sys
import threading
import time
from typing import Callable, Iterable, Iterator, TypeVar

BAR = 30
T = TypeVar("T")


def bar_text(done: int, total: int, width: int = BAR) -> str:
    filled = width * min(done, total) // max(total, 1)
    return f"[{'#' * filled}{'.' * (width - filled)}]"


def elapsed_text(seconds: float) -> str:
    """1.2 s, 59.9 s, 1:02, 1:02:03."""
    if seconds < 60:
        return f"{seconds:.1f} s"
    s = int(seconds)
    return f"{s // 60}:{s % 60:02d}" if s < 3600 else f"{s // 3600}:{s // 60 % 60:02d}:{s % 60:02d}"


class Console:
    """Lines on a stream, with one line (the bar) that a terminal redraws in
    place under them."""

    def __init__(self, stream=None):
        self.stream = stream if stream is not None else sys.stderr
        self.tty = bool(getattr(self.stream, "isatty", lambda: False)())
        self.lock = threading.Lock()
        self.bar = ""                       # the bar shown on a terminal, "" when none

    def say(self, message: str) -> None:
        """A line (above the bar on a terminal)."""
        with self.lock:
            if self.tty and self.bar:
                self.stream.write("\r\033[K" + message + "\n" + self.bar)
            else:
                self.stream.write(message + "\n")
            self.stream.flush()

    def draw(self, text: str) -> None:
        """The bar: redrawn in place on a terminal, a line elsewhere."""
        with self.lock:
            if self.tty:
                self.stream.write("\r\033[K" + text)
                self.bar = text
            else:
                self.stream.write(text + "\n")
            self.stream.flush()

    def end_bar(self) -> None:
        """The bar stays as it is; later lines go under it."""
        with self.lock:
            if self.tty and self.bar:
                self.stream.write("\n")
                self.stream.flush()
            self.bar = ""


class Progress:
    """The stages and loops of one command, timed from its start."""

    def __init__(self, command: str, stream=None, clock: Callable[[], float] = time.monotonic):
        self.command = command
        self.console = Console(stream)
        self.clock = clock
        self.start = clock()

    def elapsed(self) -> str:
        return elapsed_text(self.clock() - self.start)

    def stage(self, text: str) -> None:
        self.console.say(f"{self.command}: {text} [{self.elapsed()}]")

    def each(self, items: Iterable[T], what: str, name: Callable[[T], str] = str) -> Iterator[T]:
        """The items, with a bar of how many of them are done; `name` gives
        the item being worked on."""
        items = list(items)
        total, shown = len(items), -1
        for k, item in enumerate(items):
            if self.console.tty or 10 * k >= 10 * shown + total or k == 0:
                self._draw(what, k, total, f"{name(item)} ...")
                shown = k
            yield item
        self._draw(what, total, total, "done")
        self.console.end_bar()

    def _draw(self, what: str, done: int, total: int, doing: str) -> None:
        self.console.draw(f"{self.command}: {what} {bar_text(done, total)} {done}/{total} {doing} "
                          f"[{self.elapsed()}]")


class Quiet(Progress):
    """A Progress that writes nothing (library calls, tests)."""

    def __init__(self):
        super().__init__("")

    def stage(self, text: str) -> None:
        pass

    def _draw(self, what: str, done: int, total: int, doing: str) -> None:
        pass
