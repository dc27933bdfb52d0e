#!/usr/bin/env python3
"""The mnemonic leaves no trace on the screen, as a person sees it.

tmux, a real terminal emulator, runs an interactive shell on a private
server; the test types into it with send-keys and reads its screen and its
whole history with capture-pane, with the alternate screen on and off.
GNU screen, as Debian ships it (no alternate screen), runs on a
pseudo-terminal of the test's, typed into with its stuff command and read
with hardcopy.

    screen_test.py GETMNEM_BINARY EXAMPLES_DIR
"""
import atexit
import base64
import fcntl
import hashlib
import os
import re
import shlex
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time
import unicodedata

from cryptography.hazmat.primitives.ciphers import Cipher, algorithms
from mnemonic import Mnemonic

from pty_dialogue import Terminal

try:  # where newer releases keep CFB
    from cryptography.hazmat.decrepit.ciphers.modes import CFB
except ImportError:
    from cryptography.hazmat.primitives.ciphers.modes import CFB

BINARY, EXAMPLES = sys.argv[1], sys.argv[2]
PASS = open(os.path.join(EXAMPLES, "pass-phrase.txt")).read()
TEXT = open(os.path.join(EXAMPLES, "mnemonic.enc")).read()
MNEMONIC = open(os.path.join(EXAMPLES, "mnemonic.txt")).read()
WORDS = MNEMONIC[:24]  # enough of it to recognise anywhere
# Every word of the mnemonic that none of the tool's own lines holds: a row
# left unerased shows some of them, wherever the closing line fell.
OWN_LINES = "Write the mnemonic down, then press Enter to clear it from the screen. " \
            "getmnem: the mnemonic was shown, and cleared from the screen. Pass phrase:"
EVERY_WORD = [w for w in MNEMONIC.split() if w not in OWN_LINES]
ASK = "press Enter to clear it"
CLEARED = "the mnemonic was shown, and cleared from the screen"
MAYBE = "may have reached the terminal's history"
WAIT = 10.0

failures = []
panes = 0
servers = []  # the tmux servers of this run, killed however it ends


def kill_servers(*_):
    for socket in servers:
        subprocess.run(["tmux", "-L", socket, "kill-server"], capture_output=True, check=False)
    servers.clear()


atexit.register(kill_servers)
for ending in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
    signal.signal(ending, lambda signo, frame: (kill_servers(), os._exit(128 + signo)))


def grid(screen):
    """The words of a grid on `screen` by their numbers: cells "N. word"."""
    return {int(n): w for n, w in re.findall(r"(?:^|\s)(\d+)\. (\S+)", screen, re.M)}


def words_of(mnemonic):
    """A phrase's words as a terminal shows them: composed, split at any
    space (U+3000 too)."""
    return unicodedata.normalize("NFC", mnemonic).split()


def whole_grid(screen, mnemonic=MNEMONIC):
    """Every word of the mnemonic whole beside its number, in order."""
    cells = grid(unicodedata.normalize("NFC", screen))
    words = words_of(mnemonic)
    return [cells.get(i + 1) for i in range(len(words))] == words


def encrypt(pass_phrase, mnemonic, name):
    """The text of `mnemonic` under `pass_phrase`, made with python3
    `cryptography` (the IV from the name, so runs are alike)."""
    key = hashlib.md5(pass_phrase.encode()).hexdigest().encode()
    iv = hashlib.sha256(name.encode()).digest()[:16]
    enc = Cipher(algorithms.AES(key), CFB(iv)).encryptor()
    return base64.urlsafe_b64encode(iv + enc.update(mnemonic.encode()) + enc.finalize()).decode()


def phrase(language, entropy_bytes):
    words = Mnemonic(language).to_mnemonic(hashlib.sha256(language.encode()).digest()[:entropy_bytes])
    assert "\ufeff" not in words and Mnemonic(language).check(words)
    return words


# Mnemonics of every kind the display lays out, as (name, mnemonic, is a
# phrase, a warning expected above it).
KINDS = [
    ("12 English words", MNEMONIC.strip(), True, None),
    ("24 English words", phrase("english", 32), True, None),
    ("24 Japanese words", phrase("japanese", 32), True, None),
    ("12 French words", phrase("french", 16), True, None),
    ("an Electrum seed", "crater addict rotate rich boss void illness special grit resemble stay cost", True, None),
    ("a phrase that is not whole", "abandon ability able about above absent absorb abstract absurd abuse access "
     "accident account accuse achieve acid acoustic acquire across act action actor actress actual", True,
     "not a whole BIP-39 phrase"),
    ("a text that is no phrase", "the quick brown fox jumps over the lazy dog while seven wizards quietly "
     "hex jolly vexing dwarves", False, None),
]
# Window sizes (columns, rows); at 20x5 nothing fits.
SIZES = [(80, 24), (40, 30), (120, 10), (20, 5)]


def has_word(word, text):
    """Whether `word` stands in `text` as a word: not inside another (the
    shell's "warning" holds "arm")."""
    return re.search(r"(?<!\w)" + re.escape(word) + r"(?!\w)", text) is not None


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what)


class Pane:
    def __init__(self, alternate_screen, rows=30, columns=100):
        global panes
        panes += 1
        self.socket = f"getmnem-screen-{os.getpid()}-{panes}"
        servers.append(self.socket)
        env = {k: v for k, v in os.environ.items() if k != "TMUX"}
        env["TERM"] = "xterm-256color"
        self.env = env
        self.tmux("-f", "/dev/null", "new-session", "-d", "-x", str(columns), "-y", str(rows),
                  "-e", "PS1=$ ", "bash --norc --noprofile -i")
        self.tmux("set", "-g", "history-limit", "5000")
        self.tmux("set", "-g", "alternate-screen", "on" if alternate_screen else "off")
        self.alternate_screen = alternate_screen

    def tmux(self, *args):
        return subprocess.run(["tmux", "-L", self.socket, *args], env=self.env, check=True,
                              capture_output=True, text=True, timeout=WAIT).stdout

    def type(self, keys, enter=True):
        self.tmux("send-keys", "-l", keys)
        if enter:
            self.tmux("send-keys", "Enter")

    def key(self, name):
        self.tmux("send-keys", name)

    def screen(self):
        return self.tmux("capture-pane", "-p")

    def history(self):
        return self.tmux("capture-pane", "-p", "-J", "-S", "-", "-E", "-")  # wrapped lines joined

    def wait_for(self, text, anywhere=False, flat=False):
        """Waits for `text` on the screen, or with `anywhere` in the history
        too; with `flat`, in the words of the screen, wherever lines broke."""
        deadline = time.monotonic() + WAIT
        while time.monotonic() < deadline:
            shown = self.history() if anywhere else self.screen()
            if text in (" ".join(shown.split()) if flat else shown):
                return True
            time.sleep(0.05)
        return False

    def wait_for_stop(self):
        """Waits for ^Z to stop the job: the shell has the terminal back, and
        its own `jobs` says so. Its "Stopped" line alone is no sign: the job's
        shell can stop before getmnem has left the alternate screen, which
        then takes that line with it."""
        deadline = time.monotonic() + WAIT
        while self.tmux("display-message", "-p", "#{pane_current_command}").strip() != "bash":
            if time.monotonic() > deadline:
                return False
            time.sleep(0.05)
        self.type("jobs")
        return self.wait_for("Stopped", anywhere=True)

    def resize(self, rows, columns):
        self.tmux("resize-window", "-x", str(columns), "-y", str(rows))

    def alternate_on(self):
        return self.tmux("display-message", "-p", "#{alternate_on}").strip() == "1"

    def close(self):
        subprocess.run(["tmux", "-L", self.socket, "kill-server"], env=self.env, capture_output=True)
        if self.socket in servers:
            servers.remove(self.socket)


class GnuScreen:
    """GNU screen on a pseudo-terminal of `rows` x `columns`, running an
    interactive shell; its own configuration left out."""
    count = 0

    def __init__(self, directory, rows=30, columns=100):
        GnuScreen.count += 1
        self.name = f"getmnem-{os.getpid()}-{GnuScreen.count}"
        self.copy = os.path.join(directory, self.name + ".copy")
        sockets = os.path.join(directory, "screen-sockets")
        os.makedirs(sockets, mode=0o700, exist_ok=True)
        self.env = {"PATH": "/usr/bin:/bin", "TERM": "xterm-256color", "SCREENDIR": sockets, "HOME": directory,
                    "PS1": "$ "}
        self.terminal = Terminal.spawn(["/usr/bin/screen", "-c", "/dev/null", "-S", self.name, "bash", "--norc",
                                        "--noprofile", "-i"], self.env, rows=rows, columns=columns)
        self.terminal.drain(timeout=1, quiet=0.5)

    def command(self, *args):
        subprocess.run(["/usr/bin/screen", "-S", self.name, "-X", *args], env=self.env, capture_output=True,
                       timeout=WAIT, check=False)

    def type(self, keys, enter=True):
        self.command("stuff", keys + ("\n" if enter else ""))

    def history(self):
        """The screen and its scrollback, as screen copies them."""
        self.terminal.drain(timeout=0.1, quiet=0.05)  # keep screen's output flowing
        if os.path.exists(self.copy):
            os.unlink(self.copy)
        self.command("hardcopy", "-h", self.copy)
        deadline = time.monotonic() + WAIT
        while not os.path.exists(self.copy) and time.monotonic() < deadline:
            time.sleep(0.02)
        time.sleep(0.05)
        return open(self.copy, errors="replace").read() if os.path.exists(self.copy) else ""

    def wait_for(self, text):
        deadline = time.monotonic() + WAIT
        while time.monotonic() < deadline:
            if text in " ".join(self.history().split()):
                return True
            time.sleep(0.05)
        return False

    def resize(self, rows, columns):
        fcntl.ioctl(self.terminal.master, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))

    def close(self):
        self.command("quit")
        self.terminal.close()


def run(name, alternate_screen, directory, prefix="", rows=30, text=TEXT, wrap=True):
    """getmnem TEXT on a new pane, the pass phrase typed. Returns the pane
    and the files that `settle` fills."""
    pane = Pane(alternate_screen, rows)
    before = os.path.join(directory, name + ".before")
    after = os.path.join(directory, name + ".after")
    status = os.path.join(directory, name + ".status")
    pane.type(f"stty -g > {before}; seq 1 5; echo BEFORE-{name}")
    check(pane.wait_for(f"BEFORE-{name}\n"), f"{name}: the shell did not run")
    # The mode is read by sh right after getmnem ends, before any shell
    # puts its own back.
    command = f"{prefix}{shlex.quote(BINARY)} {shlex.quote(text)}"
    # (A trap that runs a command, not one that ignores: getmnem must see
    # ^C as it always does.)
    # Under job control (^Z, fg) the command runs as the shell's own job.
    pane.wrapped = wrap
    if wrap:
        pane.type(f"sh -c {shlex.quote('trap : INT; ' + command + '; echo $? > ' + status + '; stty -g > ' + after)}")
    else:
        pane.type(command)
    check(pane.wait_for("Pass phrase:"), f"{name}: no prompt")
    pane.type(PASS)
    return pane, before, after, status


def wait_for_end(pane, after, status):
    """Waits until the run has ended and its status and mode are written."""
    if not pane.wrapped:
        pane.type(f"echo $? > {status}; stty -g > {after}")
    deadline = time.monotonic() + WAIT
    while not (os.path.exists(after) and os.path.getsize(after) > 0) and time.monotonic() < deadline:
        time.sleep(0.05)
    return open(status).read().strip() if os.path.exists(status) else ""


def settle(pane, name, before, after, status, rows_to_spare=True):
    """`rows_to_spare`: the window has rows enough that the lines the run
    ends with leave the screen from before on it."""
    wait_for_end(pane, after, status)
    check(not pane.alternate_on(), f"{name}: the alternate screen was never left")
    marker = "BEFORE-" + os.path.basename(before)[:-len(".before")]
    if pane.alternate_screen:
        back = pane.screen() if rows_to_spare else pane.screen() + pane.history()
        check(marker in back, f"{name}: the screen from before did not come back")
    pane.type("seq 1 80")
    check(pane.wait_for("\n80\n") or pane.wait_for("80\n$"), f"{name}: the shell did not come back")
    for where, shown in (("screen", pane.screen()), ("history", pane.history())):
        left = [w for w in EVERY_WORD if has_word(w, shown)]
        lines = [line for line in shown.splitlines() if any(has_word(w, line) for w in left)]
        check(not left, f"{name}: words of the mnemonic are in the {where}: {left}, in: {lines}")
    check(open(before).read() == open(after).read(), f"{name}: stty -g differs after the run")
    return open(status).read().strip()


def clear_with_enter(pane, name, files):
    pane.key("Enter")
    check(pane.wait_for(CLEARED), f"{name}: no line saying it was cleared")
    check(MAYBE not in pane.history(), f"{name}: it says the mnemonic may be in the history, though nothing changed")
    status = settle(pane, name, *files)
    check(status == "0", f"{name}: exit status {status}, not 0")


def case_enter_and_interrupt(directory):
    for alternate_screen in (True, False):
        label = "alternate screen " + ("on" if alternate_screen else "off")

        name = label + ", Enter"
        pane, *files = run(f"enter-{alternate_screen}", alternate_screen, directory)
        try:
            check(pane.wait_for(ASK), f"{name}: no request to press Enter")
            check(whole_grid(pane.screen()), f"{name}: the mnemonic is not shown as a whole numbered grid")
            clear_with_enter(pane, name, files)
        finally:
            pane.close()

        name = label + ", ^C"
        pane, *files = run(f"interrupt-{alternate_screen}", alternate_screen, directory)
        try:
            check(pane.wait_for(ASK), f"{name}: no request to press Enter")
            pane.key("C-c")
            status = settle(pane, name, *files)
            check(status == "130", f"{name}: exit status {status}, not 130 (SIGINT)")
        finally:
            pane.close()


def case_stop_and_fg(directory):
    # ^Z puts the screen back; fg shows the mnemonic again.
    name = "^Z then fg"
    pane, *files = run("stop", True, directory, wrap=False)
    try:
        check(pane.wait_for(ASK), f"{name}: no request to press Enter")
        pane.key("C-z")
        check(pane.wait_for_stop(), f"{name}: did not stop")
        check(WORDS not in pane.history() and not grid(pane.history()),
              f"{name}: the mnemonic is on the screen while stopped")
        pane.type("fg")
        check(pane.wait_for(ASK), f"{name}: not shown again after fg")
        check(whole_grid(pane.screen()), f"{name}: the mnemonic is not shown again, whole")
        clear_with_enter(pane, name, files)
    finally:
        pane.close()


def case_modes_left_behind(directory):
    # A mode an earlier program left: auto-wrap off and a scroll region.
    # Every draw sets what it needs, so the grid is whole.
    for alternate_screen in (True, False):
        name = "auto-wrap off and a scroll region left, alternate screen " + ("on" if alternate_screen else "off")
        pane, *files = run(f"leftover-{alternate_screen}", alternate_screen, directory,
                           prefix="printf '\\033[?7l\\033[1;3r'; ")
        try:
            check(pane.wait_for(ASK), f"{name}: no request to press Enter")
            check(whole_grid(pane.screen()), f"{name}: the grid is not whole:\n{pane.screen()}")
            clear_with_enter(pane, name, files)
        finally:
            pane.close()


def case_stop_resize_fg(directory):
    # ^Z, a smaller window while stopped, fg: the request, never part of
    # the grid; a larger window again: the whole grid.
    name = "^Z, a resize while stopped, fg"
    pane, *files = run("stop-resize", True, directory, wrap=False)
    try:
        check(pane.wait_for(ASK), f"{name}: no request to press Enter")
        pane.key("C-z")
        check(pane.wait_for_stop(), f"{name}: did not stop")
        pane.resize(6, 40)
        pane.type("fg")
        check(pane.wait_for("Enlarge the window"), f"{name}: no request to enlarge it:\n{pane.screen()}")
        check(not grid(pane.screen()), f"{name}: part of the grid is shown:\n{pane.screen()}")
        pane.resize(30, 100)
        check(pane.wait_for(ASK), f"{name}: not drawn again once large enough")
        check(whole_grid(pane.screen()), f"{name}: the grid is not whole")
        clear_with_enter(pane, name, files)
    finally:
        pane.close()


def case_changed_while_shown(directory):
    # tmux confirms no alternate screen, on or off. A window that shrinks
    # while the mnemonic is shown (and it still fits), or a program that
    # writes meanwhile: the closing line says it may be in the history.
    for alternate_screen, cause in ((False, "resize"), (True, "resize"), (False, "writer")):
        name = f"{cause} while shown, alternate screen " + ("on" if alternate_screen else "off")
        prefix = "(sleep 1.5; echo SOMEONE-ELSE) & " if cause == "writer" else ""
        pane, *files = run(f"changed-{cause}-{alternate_screen}", alternate_screen, directory, prefix=prefix,
                           wrap=cause != "writer")
        try:
            check(pane.wait_for(ASK), f"{name}: no request to press Enter")
            if cause == "resize":
                pane.resize(24, 100)
                time.sleep(0.5)
                check(pane.wait_for(ASK), f"{name}: not drawn again")
            else:
                check(pane.wait_for("SOMEONE-ELSE", anywhere=True), f"{name}: the other program did not write")
                time.sleep(0.3)
            pane.key("Enter")
            check(pane.wait_for(MAYBE, anywhere=True),
                  f"{name}: the closing line does not say it may be in the history:\n{pane.history()}")
            status = wait_for_end(pane, files[1], files[2])
            check(status == "0", f"{name}: exit status {status}, not 0")
        finally:
            pane.close()


def case_every_kind_at_every_size(directory):
    # Each kind of mnemonic at each window size: the grid whole where it
    # fits (every word beside its number, in order), else the request to
    # enlarge and no word; after Enter, no word on the screen or in the
    # history.
    pass_phrase = "kinds of mnemonic"
    for label, mnemonic, is_phrase, warning in KINDS:
        text = encrypt(pass_phrase, mnemonic, label)
        words = [w for w in words_of(mnemonic) if w not in OWN_LINES.split()]
        for columns, rows in SIZES:
            name = f"{label} at {columns}x{rows}"
            pane = Pane(True, rows, columns)
            try:
                pane.type(f"{shlex.quote(BINARY)} {shlex.quote(text)}; echo status=$?")
                check(pane.wait_for("Pass phrase:"), f"{name}: no prompt")
                pane.type(pass_phrase)
                if (columns, rows) == (20, 5):
                    check(pane.wait_for("Enlarge", anywhere=True), f"{name}: no request to enlarge the window")
                    shown = unicodedata.normalize("NFC", pane.history())
                    check(not any(has_word(w, shown) for w in words), f"{name}: a word is shown:\n{shown}")
                    pane.type("q")
                    check(pane.wait_for("status=1", anywhere=True), f"{name}: q did not give up with status 1")
                else:
                    check(pane.wait_for(ASK, flat=True), f"{name}: not shown:\n{pane.screen()}")
                    time.sleep(0.3)  # the whole frame drawn
                    screen = unicodedata.normalize("NFC", pane.screen())
                    if is_phrase:
                        check(whole_grid(screen, mnemonic), f"{name}: the grid is not whole:\n{screen}")
                    else:
                        flat = " ".join(screen.split())
                        check(" ".join(words_of(mnemonic)) in flat, f"{name}: the text is not whole:\n{screen}")
                    if warning:
                        check(warning in " ".join(screen.split()), f"{name}: no warning above it:\n{screen}")
                    pane.key("Enter")
                    check(pane.wait_for("status=", anywhere=True), f"{name}: did not end")
                after = unicodedata.normalize("NFC", pane.screen() + pane.history())
                left = [w for w in words if has_word(w, after)]
                check(not left, f"{name}: words left on the screen or in the history: {left}")
            finally:
                pane.close()


def case_gnu_screen_shrinks(directory):
    # GNU screen as Debian ships it draws on its main screen and answers
    # no question about its alternate screen: a window that shrinks while
    # the mnemonic is shown scrolls rows of it into the scrollback, and
    # the closing line says it may have; nothing changed, it says not.
    for shrink in (False, True):
        name = "GNU screen, " + ("the window shrinks while shown" if shrink else "Enter")
        screen = GnuScreen(directory)
        try:
            screen.type(f"{shlex.quote(BINARY)} {shlex.quote(TEXT.strip())}; echo status=$?")
            check(screen.wait_for("Pass phrase:"), f"{name}: no prompt")
            screen.type(PASS.strip())
            check(screen.wait_for(ASK), f"{name}: not shown:\n{screen.history()}")
            check(whole_grid(screen.history()), f"{name}: the grid is not whole:\n{screen.history()}")
            if shrink:
                screen.resize(20, 100)
                time.sleep(0.5)
                check(screen.wait_for(ASK), f"{name}: not drawn again")
            time.sleep(0.3)
            screen.type("")
            check(screen.wait_for("status=0"), f"{name}: did not end with status 0:\n{screen.history()}")
            # hardcopy breaks a long line where the window ends, inside a
            # word too: compared without any blank.
            said = "".join(screen.history().split())
            check("".join(CLEARED.split()) in said, f"{name}: no closing line")
            check(("".join(MAYBE.split()) in said) == shrink,
                  f"{name}: the closing line {'does not say' if shrink else 'says'} it may be in the history")
            if not shrink:
                left = [w for w in EVERY_WORD if has_word(w, screen.history())]
                check(not left, f"{name}: words of the mnemonic in the scrollback: {left}")
        finally:
            screen.close()


def case_a_cut_phrase(directory):
    # A text cut at a multiple of four characters: whoever writes the
    # words down sees, above them, that they are not all.
    name = "a cut phrase"
    pane, *files = run("cut", True, directory, text=TEXT.strip()[:-8])
    try:
        check(pane.wait_for(ASK), f"{name}: no request to press Enter")
        lines = pane.screen().splitlines()
        warning = [i for i, line in enumerate(lines) if "not a whole BIP-39 phrase" in line]
        shown = [i for i, line in enumerate(lines) if re.search(r"\b1\. " + MNEMONIC.split()[0], line)]
        check(warning and shown and warning[0] < shown[0],
              f"{name}: the warning is not above the mnemonic:\n" + "\n".join(lines))
        pane.key("Enter")
        check(pane.wait_for(CLEARED), f"{name}: no line saying it was cleared")
        status = settle(pane, name, *files)
        check(status == "1", f"{name}: exit status {status}, not 1")
    finally:
        pane.close()


def case_term_dumb(directory):
    # A dumb terminal gets no control sequence: plain output and a warning.
    name = "TERM=dumb"
    pane, *files = run("dumb", True, directory, prefix="TERM=dumb ")
    try:
        check(pane.wait_for("TERM is unset or dumb"), f"{name}: no warning that the mnemonic stays")
        check(WORDS in pane.screen(), f"{name}: the mnemonic is not printed")
    finally:
        pane.close()


def case_a_window_too_small(directory):
    # A window too small for the mnemonic: a request to enlarge it, and
    # no word; q gives up, with status 1 and nothing left behind.
    name = "a window of 3 rows"
    pane, *files = run("small", True, directory, rows=3)
    try:
        check(pane.wait_for("Enlarge the window", anywhere=True), f"{name}: no request to enlarge the window")
        check(not any(has_word(w, pane.history()) for w in EVERY_WORD), f"{name}: a word of the mnemonic is shown")
        pane.type("q")
        check(pane.wait_for("the window was too small", anywhere=True), f"{name}: no line saying why")
        status = settle(pane, name, *files, rows_to_spare=False)
        check(status == "1", f"{name}: exit status {status}, not 1")
    finally:
        pane.close()


def case_pages(directory):
    # A text of 62 lines, taller than the window: a page at a time, each
    # page exactly its rows, after the keys and a resize, nothing in the
    # history after it, with the alternate screen on and off (where a
    # page erased as a whole screen would scroll into it).
    tall_pass = "a tall secret"
    tall = "\n".join(f"note {i:02d} of a tall secret" for i in range(1, 63))
    tall_text = encrypt(tall_pass, tall, "tall")

    def notes_shown(pane):
        return [int(n) for n in re.findall(r"note (\d\d) of a tall secret", pane.screen())]

    def page(pane, name, first, last, of):
        """Waits for the page of rows `first` to `last`, "of" pages."""
        want = list(range(first, last + 1))
        deadline = time.monotonic() + WAIT
        while time.monotonic() < deadline and notes_shown(pane) != want:
            time.sleep(0.05)
        check(notes_shown(pane) == want, f"{name}: not rows {first}-{last}:\n{pane.screen()}")
        if of:  # else shown whole
            check(f"of {of}:" in pane.screen(), f"{name}: no 'of {of}' on the page:\n{pane.screen()}")

    # (keys, then the page they give as (first, last, pages), or a
    # resize as ("resize", rows), or "stop" for ^Z and fg), the status.
    scripts = [
        ("Space, Enter, b, then to the end", True,
         [(None, (1, 20, 4)), ("Space", (21, 40, 4)), ("b", (1, 20, 4)), ("Enter", (21, 40, 4)),
          ("Space", (41, 60, 4)), ("Enter", (61, 62, 4)), ("Space", (61, 62, 4)), ("Enter", None)], "0"),
        ("the same, alternate screen off", False,
         [(None, (1, 20, 4)), ("Space", (21, 40, 4)), ("Space", (41, 60, 4)), ("Space", (61, 62, 4)),
          ("Enter", None)], "0"),
        ("q before the last page", True, [(None, (1, 20, 4)), ("Space", (21, 40, 4)), ("q", None)], "1"),
        ("q on the last page", True,
         [(None, (1, 20, 4)), ("Space", (21, 40, 4)), ("Space", (41, 60, 4)), ("Space", (61, 62, 4)),
          ("b", (41, 60, 4)), ("q", None)], "0"),
        ("a resize between pages keeps the place", True,
         [(None, (1, 20, 4)), ("Space", (21, 40, 4)), (("resize", 30), (1, 26, 3)), ("Space", (27, 52, 3)),
          (("resize", 24), (21, 40, 4)), ("Space", (41, 60, 4)), ("Space", (61, 62, 4)), ("Enter", None)], "0"),
        ("^Z and fg on a page", True,
         [(None, (1, 20, 4)), ("Space", (21, 40, 4)), ("stop", (21, 40, 4)), ("q", None)], "1"),
        ("shown whole at 70 rows, then 24 rows and q", True,
         [(None, (1, 62, None)), (("resize", 24), (1, 20, 4)), ("q", None)], "0", 70),
    ]
    for label, alternate_screen, steps, status, *rows in scripts:
        name = f"62 lines at 80x24, {label}"
        pane = Pane(alternate_screen, rows[0] if rows else 24, 80)
        try:
            # In a shell of its own, so that the status follows the run
            # through ^Z and fg.
            command = f"{shlex.quote(BINARY)} {shlex.quote(tall_text)}; echo status=$?"
            pane.type(f"sh -c {shlex.quote(command)}")
            check(pane.wait_for("Pass phrase:"), f"{name}: no prompt")
            pane.type(tall_pass)
            for key, then in steps:
                if key == "stop":
                    pane.key("C-z")
                    check(pane.wait_for_stop(), f"{name}: did not stop")
                    check(not notes_shown(pane) and "tall secret" not in pane.history(),
                          f"{name}: a page is on the screen while stopped:\n{pane.history()}")
                    pane.type("fg")
                elif isinstance(key, tuple):
                    pane.resize(key[1], 80)
                elif key:
                    pane.key(key)
                if then:
                    page(pane, f"{name}, after {key}", *then)
            check(pane.wait_for(f"status={status}", anywhere=True),
                  f"{name}: did not end with status {status}:\n{pane.history()}")
            if status == "1":
                check("the mnemonic was not shown whole" in " ".join(pane.history().split()),
                      f"{name}: no message that it was not shown whole:\n{pane.history()}")
            left = pane.screen() + pane.history()
            check("tall secret" not in left, f"{name}: rows left on the screen or in the history:\n{left}")
        finally:
            pane.close()

    name = "62 lines at 80x24, ^C on a page"
    pane = Pane(True, 24, 80)
    try:
        command = f"trap : INT; {shlex.quote(BINARY)} {shlex.quote(tall_text)}; echo status=$?"
        pane.type(f"sh -c {shlex.quote(command)}")
        check(pane.wait_for("Pass phrase:"), f"{name}: no prompt")
        pane.type(tall_pass)
        page(pane, name, 1, 20, 4)
        pane.key("C-c")
        check(pane.wait_for("status=130", anywhere=True), f"{name}: not ended by SIGINT:\n{pane.history()}")
        check("tall secret" not in pane.screen() + pane.history(), f"{name}: rows left:\n{pane.history()}")
    finally:
        pane.close()

    # GNU screen draws the pages on its main screen: none of them reaches
    # its scrollback.
    name = "GNU screen, 62 lines a page at a time"
    screen = GnuScreen(directory, rows=24, columns=80)
    try:
        tall_file = os.path.join(directory, "tall.enc")  # too long for screen's stuff
        with open(tall_file, "w") as f:
            f.write(tall_text)
        screen.type(f"{shlex.quote(BINARY)} \"$(cat {shlex.quote(tall_file)})\"; echo status=$?")
        check(screen.wait_for("Pass phrase:"), f"{name}: no prompt")
        screen.type(tall_pass)
        for first in (1, 21, 41, 61):
            check(screen.wait_for(f"note {first:02d} of a tall secret"), f"{name}: no row {first}")
            screen.type(" " if first < 61 else "", enter=first == 61)
        check(screen.wait_for("status=0"), f"{name}: did not end with status 0:\n{screen.history()}")
        check("tall secret" not in screen.history(), f"{name}: rows in the scrollback:\n{screen.history()}")
    finally:
        screen.close()


def case_a_planted_paste(directory):
    # A planted paste at the last attempt: an end mark of its own, then a
    # command. Nothing of it may reach the shell once getmnem is done,
    # with the mnemonic into a pipe and with --check alike.
    for label, command in (("TEXT | cat", f"{shlex.quote(BINARY)} {shlex.quote(TEXT.strip())} | cat"),
                           ("--check", f"{shlex.quote(BINARY)} --check {shlex.quote(TEXT.strip())}")):
        name = f"a planted paste at the last attempt of {label}"
        planted = os.path.join(directory, "PLANTED")
        pane = Pane(True)
        try:
            pane.type(f"{command}; echo status=${{PIPESTATUS[0]}}")
            for attempt in (1, 2):
                check(pane.wait_for("Pass phrase:" if attempt == 1 else f"({attempt} of 3)"),
                      f"{name}: no prompt {attempt}:\n{pane.screen()}")
                pane.type(f"wrong {attempt}")
            check(pane.wait_for("(3 of 3)"), f"{name}: no last prompt:\n{pane.screen()}")
            pane.tmux("set-buffer", "--", f"wrong 3\x1b[201~\ntouch {planted}\n")
            pane.tmux("paste-buffer", "-p", "-d")
            check(pane.wait_for("status=3", anywhere=True), f"{name}: did not end with status 3:\n{pane.screen()}")
            time.sleep(0.5)
            pane.type("echo shell-is-back")
            check(pane.wait_for("\nshell-is-back"), f"{name}: the shell did not come back")
            check(not os.path.exists(planted), f"{name}: the planted command ran")
        finally:
            pane.close()
            if os.path.exists(planted):
                os.unlink(planted)


def case_a_bracketed_paste_at_the_text_prompt(directory):
    # A bracketed paste at the text prompt of `getmnem -`: its marks never
    # reach the screen, the text is shown as pasted, and the erase key
    # as tmux sends it takes back a character typed before it.
    name = "a bracketed paste at the text prompt"
    pane = Pane(True)
    out = os.path.join(directory, "pasted-out")
    try:
        pane.type(f"{shlex.quote(BINARY)} - > {out}; echo done=$?")
        check(pane.wait_for("Encrypted mnemonic (end with an empty line):"), f"{name}: no text prompt")
        pane.type("x", enter=False)
        pane.key("BSpace")
        half = len(TEXT.strip()) // 2
        pane.tmux("set-buffer", "--", TEXT.strip()[:half] + "\n" + TEXT.strip()[half:])
        pane.tmux("paste-buffer", "-p", "-d")
        check(pane.wait_for(TEXT.strip()[half:]), f"{name}: the paste is not shown:\n{pane.screen()}")
        shown = pane.history()
        check("[200~" not in shown and "[201~" not in shown and "^[" not in shown,
              f"{name}: paste marks on the screen:\n{shown}")
        check(TEXT.strip()[:half] + "\n" + TEXT.strip()[half:] in shown,
              f"{name}: the text is not shown whole, as pasted:\n{shown}")
        check(not has_word("x", shown), f"{name}: the erased x is still shown:\n{shown}")
        pane.key("Enter")
        pane.key("Enter")
        check(pane.wait_for("Pass phrase:"), f"{name}: no pass phrase prompt:\n{pane.screen()}")
        pane.type(PASS)
        check(pane.wait_for("done=0"), f"{name}: did not end with status 0:\n{pane.screen()}")
        check(open(out, "rb").read() == MNEMONIC.encode() + b"\n", f"{name}: the bytes differ")
    finally:
        pane.close()


def case_into_a_file(directory):
    # Into a file the bytes are exact, and nothing waits for a key.
    name = "> file"
    pane = Pane(True)
    out = os.path.join(directory, "out")
    try:
        pane.type(f"{shlex.quote(BINARY)} {shlex.quote(TEXT)} > {out}; echo done=$?")
        check(pane.wait_for("Pass phrase:"), f"{name}: no prompt")
        pane.type(PASS)
        check(pane.wait_for("done=0"), f"{name}: did not end with status 0")
        check(open(out, "rb").read() == MNEMONIC.encode() + b"\n", f"{name}: the bytes differ")
    finally:
        pane.close()


CASES = [
    ("enter-and-interrupt", case_enter_and_interrupt),
    ("stop-and-fg", case_stop_and_fg),
    ("modes-left-behind", case_modes_left_behind),
    ("stop-resize-fg", case_stop_resize_fg),
    ("changed-while-shown", case_changed_while_shown),
    ("every-kind-at-every-size", case_every_kind_at_every_size),
    ("gnu-screen-shrinks", case_gnu_screen_shrinks),
    ("a-cut-phrase", case_a_cut_phrase),
    ("term-dumb", case_term_dumb),
    ("a-window-too-small", case_a_window_too_small),
    ("pages", case_pages),
    ("a-planted-paste", case_a_planted_paste),
    ("a-bracketed-paste-at-the-text-prompt", case_a_bracketed_paste_at_the_text_prompt),
    ("into-a-file", case_into_a_file),
]


def main():
    """screen_test.py BINARY EXAMPLES [CASE]: every case, or the one named;
    with CASE --list, the names, one a line."""
    wanted = sys.argv[3] if len(sys.argv) > 3 else None
    if wanted == "--list":
        print("\n".join(name for name, _ in CASES))
        return
    cases = [(name, case) for name, case in CASES if wanted in (None, name)]
    if not cases:
        sys.exit(f"no case {wanted}")
    # A shell of a pane just closed may still write its status file there.
    with tempfile.TemporaryDirectory(ignore_cleanup_errors=True) as directory:
        for _, case in cases:
            case(directory)
    if failures:
        sys.exit(1)
    print("the mnemonic left no trace on the screen")


if __name__ == "__main__":
    main()
