"""A dialogue with a program on a pseudo-terminal, as a person at a terminal
would hold it: wait for what it shows, type, read to the end. Every Python
test that drives the command on a terminal does it through this.

    with Terminal.spawn([binary, text], env) as t:
        t.converse([(b"Pass phrase: ", b"secret\\n"), (b"press Enter", b"\\n")])
        status = t.finish()

Every wait is bounded (WAIT seconds unless given), so that a broken prompt
fails the test instead of hanging it.
"""
import fcntl
import os
import pty
import select
import struct
import termios
import time

WAIT = 10.0


class Terminal:
    """The test's side (the master) of a pseudo-terminal of `rows` x
    `columns`, and what came out of it so far."""

    def __init__(self, master, pid=None, slave=None, rows=40, columns=100):
        self.master = master
        self.slave = slave
        self.pid = pid
        self.transcript = b""  # all the terminal showed
        self._unread = b""     # shown since the last wait that matched
        self.ended = False
        fcntl.ioctl(master, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))

    @classmethod
    def spawn(cls, argv, env, cwd=None, search_path=False, **size):
        """`argv` run on a new pseudo-terminal, its controlling terminal."""
        pid, master = pty.fork()
        if pid == 0:
            if cwd is not None:
                os.chdir(cwd)
            (os.execvpe if search_path else os.execve)(argv[0], argv, env)
        return cls(master, pid=pid, **size)

    @classmethod
    def open(cls, **size):
        """A pseudo-terminal for a program another process starts on it
        (`name` is the path to give it)."""
        master, slave = pty.openpty()
        return cls(master, slave=slave, **size)

    @property
    def name(self):
        return os.ttyname(self.slave)

    def text(self):
        return self.transcript.decode(errors="replace").replace("\r", "")

    def mode(self):
        return termios.tcgetattr(self.master)

    def read(self, timeout):
        """What the terminal shows within `timeout`: b"" when nothing came,
        None once the other side has gone."""
        if self.ended:
            return None
        ready, _, _ = select.select([self.master], [], [], max(0.0, timeout))
        if not ready:
            return b""
        try:
            data = os.read(self.master, 65536)
        except OSError:  # the other side has closed it
            data = b""
        if not data:
            self.ended = True
            return None
        self.transcript += data
        self._unread += data
        return data

    def wait_for(self, text, timeout=WAIT):
        """Reads until `text` has appeared since the last match; whether it
        did before the end or the timeout."""
        deadline = time.monotonic() + timeout
        while text not in self._unread:
            remaining = deadline - time.monotonic()
            if remaining <= 0 or self.read(remaining) is None:
                return False
        self._unread = self._unread[self._unread.index(text) + len(text):]
        return True

    def send(self, keys):
        os.write(self.master, keys)

    def resize(self, rows, columns):
        """Changes the window's size, as a person dragging its corner does:
        the program in the foreground gets SIGWINCH."""
        fcntl.ioctl(self.master, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))

    def converse(self, dialogue, pause=0.1, timeout=WAIT):
        """For each (prompt, keys): waits for the prompt, then, once the
        program is waiting in its read, types the keys (or, when `keys` is
        a function, calls it with the terminal). Returns what went wrong,
        or None."""
        for prompt, keys in dialogue:
            if not self.wait_for(prompt, timeout):
                why = "ended" if self.ended else "timed out"
                return f"{why} before {prompt!r} on the terminal:\n{self.text()}"
            time.sleep(pause)
            if callable(keys):
                keys(self)
            else:
                self.send(keys)
        return None

    def answer(self, answers, pause=0.05, timeout=WAIT, until=None):
        """Reads to the end (or `timeout`, or until `until()` holds),
        typing an answer each time one of the prompts of `answers`
        (prompt, keys) appears, as often as it does."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline and not (until and until()):
            data = self.read(min(0.1, deadline - time.monotonic()))
            if data is None:
                return
            for prompt, keys in answers:
                if prompt in self._unread:
                    self._unread = self._unread[self._unread.index(prompt) + len(prompt):]
                    time.sleep(pause)
                    self.send(keys)

    def drain(self, timeout=WAIT, quiet=None):
        """Reads to the end, `timeout` at most; with `quiet`, stops once
        nothing has come for that long."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            data = self.read(min(quiet or 0.1, deadline - time.monotonic()))
            if data is None or (quiet and data == b""):
                return

    def finish(self, timeout=WAIT):
        """Reads to the end and reaps the program; kills it when it is
        still running past `timeout`. Returns its exit code (negative: the
        signal that ended it)."""
        self.drain(timeout)
        # A program that closed the terminal is about to exit: a moment.
        grace = time.monotonic() + (1.0 if self.ended else 0.0)
        reaped, status = os.waitpid(self.pid, os.WNOHANG)
        while reaped == 0 and time.monotonic() < grace:
            time.sleep(0.01)
            reaped, status = os.waitpid(self.pid, os.WNOHANG)
        if reaped == 0:
            os.kill(self.pid, 9)
            _, status = os.waitpid(self.pid, 0)
        self.pid = None
        return os.waitstatus_to_exitcode(status)

    def close(self):
        if self.pid is not None:
            try:
                os.kill(self.pid, 9)
            except ProcessLookupError:
                pass
            os.waitpid(self.pid, 0)
            self.pid = None
        for fd in (self.master, self.slave):
            if fd is not None:
                os.close(fd)
        self.master = self.slave = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
