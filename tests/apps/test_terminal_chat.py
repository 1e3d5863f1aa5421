"""`tolvane chat` on a terminal: alice runs in a tmux pane (a real
pseudo-terminal, whose screen tmux renders for us), bob on the other side is
a `tolvane chat` child process driven through a pipe.  Keys go in as a
person types them (arrow keys, Tab, Enter); what the screen shows is read
back with capture-pane.
"""
from __future__ import annotations

import os
import queue
import re
import shutil
import signal
import subprocess
import tempfile
import threading
import time
from pathlib import Path

import pytest

PROGRAM = os.environ["TOLVANE_PROGRAM"]
SERVER = os.environ["TOLVANE_SERVER_PROGRAM"]
WAIT = 10
TIME = r"\d\d:\d\d "


class Child:
    def __init__(self, args, env=None, stdin=subprocess.DEVNULL):
        self.proc = subprocess.Popen(args, stdin=stdin, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                     env=env, text=True, encoding="utf-8", errors="replace")
        self.lines: "queue.Queue[str]" = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for text in self.proc.stdout:
            self.lines.put(text.rstrip("\n"))

    def expect(self, pattern, timeout=WAIT):
        deadline = time.monotonic() + timeout
        seen = []
        while True:
            try:
                text = self.lines.get(timeout=max(deadline - time.monotonic(), 0.01))
            except queue.Empty:
                pytest.fail(f"no line matching {pattern!r}; saw {seen[-15:]}")
            if re.search(pattern, text):
                return text
            seen.append(text)

    def say(self, *commands):
        for c in commands:
            self.proc.stdin.write(c + "\n")
        self.proc.stdin.flush()

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()


class Pane:
    """alice's `tolvane chat` in a tmux session of its own."""

    def __init__(self, server, env):
        self.socket = tempfile.mktemp(prefix="tolvane-tmux-")
        self.log = Path(tempfile.mktemp(prefix="tolvane-pane-"))
        command = " ".join([f"{k}={v}" for k, v in env.items()] +
                           [PROGRAM, "chat", "--server", server, "--user", "alice"])
        self.tmux("new-session", "-d", "-x", "110", "-y", "40", command)
        self.tmux("pipe-pane", "-o", f"cat >> {self.log}")

    def tmux(self, *args):
        return subprocess.run(["tmux", "-S", self.socket, *args], check=True, capture_output=True, text=True,
                              timeout=WAIT).stdout

    def keys(self, *keys):
        self.tmux("send-keys", *keys)

    def type(self, text):
        self.tmux("send-keys", "-l", text)

    def screen(self, colours=False):
        args = ["capture-pane", "-p"] + (["-e"] if colours else [])
        return self.tmux(*args)

    def lines(self):
        return [line for line in self.screen().split("\n") if line.strip()]

    def wait_for(self, what, test, timeout=WAIT):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            screen = self.screen()
            if test(screen):
                return screen
            time.sleep(0.05)
        pytest.fail(f"the screen never showed {what}:\n{self.screen()}")

    def close(self):
        subprocess.run(["tmux", "-S", self.socket, "kill-server"], capture_output=True, timeout=WAIT)
        for path in (self.socket, self.log):
            try:
                os.unlink(path)
            except OSError:
                pass


@pytest.fixture
def world():
    folder = Path(tempfile.mkdtemp(prefix="tolvane-terminal-"))
    server = Child([SERVER, "--address", "127.0.0.1", "--port", "0", "--no-rate-limits"])
    address = server.expect(r"^127\.0\.0\.1:\d+$")
    bob = Child([PROGRAM, "chat", "--server", address, "--user", "bob", "--text", "utf8"],
                env=dict(os.environ, TOLVANE_PASSWORD="secret2"), stdin=subprocess.PIPE)
    bob.expect(r"^LoggedIn\tbob$")
    panes = []

    def alice(**env):
        base = {"TOLVANE_PASSWORD": "secret1", "TERM": "xterm-256color", "LANG": "C.UTF-8"}
        pane = Pane(address, {**base, **env})
        panes.append(pane)
        pane.wait_for("the sign-on", lambda s: re.search(TIME + r"LoggedIn alice", s))
        return pane

    yield {"alice": alice, "bob": bob, "folder": folder}
    for pane in panes:
        pane.close()
    bob.say("/quit")
    bob.stop()
    server.stop()
    shutil.rmtree(folder, ignore_errors=True)


def last_line(pane):
    return pane.lines()[-1]


def test_editing_history_completion_and_lines_above_the_typed_one(world):
    alice, bob = world["alice"](), world["bob"]
    # bob writes first: his line shows with the time and sets the conversation.
    bob.say("/msg alice Hi Alice, <b>Grüße</b> aus Köln!")
    alice.wait_for("bob's message", lambda s: re.search(TIME + r"bob: Hi Alice, Grüße aus Köln!", s))
    assert last_line(alice) == "bob>"

    # Arrow keys edit the line instead of going out inside the message.
    alice.type("Helo wrld")
    alice.keys("Left", "Left", "Left", "o", "Home", "Right", "Right", "Right", "l")
    alice.keys("Enter")
    assert bob.expect(r"^IncomingIM\talice\t") == "IncomingIM\talice\tHello world"
    alice.wait_for("alice's own line", lambda s: re.search(TIME + r"alice -> bob: Hello world", s))

    # Tab completes a command, then a buddy's name; several choices are
    # completed as far as they agree and listed on a line with its time.
    alice.type("/jo")
    alice.keys("Tab")
    alice.wait_for("the choices", lambda s: re.search(TIME + r"/join  /joinx\n", s) and
                   s.rstrip().endswith("bob> /join"))
    alice.keys("C-u")
    alice.type("/lea")
    alice.keys("Tab")
    alice.wait_for("/leave completed", lambda s: s.rstrip().endswith("bob> /leave"))
    alice.keys("C-u")
    alice.type("/msg b")
    alice.keys("Tab")
    alice.wait_for("bob completed", lambda s: s.rstrip().endswith("bob> /msg bob"))

    # A message that arrives while a line is being typed goes above it, and
    # the typed line goes on unbroken.
    alice.type("half a sent")
    bob.say("/msg alice interrupting you")
    screen = alice.wait_for("the interruption", lambda s: re.search(TIME + r"bob: interrupting you", s))
    lines = [l for l in screen.split("\n") if l.strip()]
    assert re.match(TIME + r"bob: interrupting you$", lines[-2])
    assert lines[-1] == "bob> /msg bob half a sent"
    alice.type("ence")
    alice.keys("Enter")
    assert bob.expect(r"^IncomingIM\talice\t") == "IncomingIM\talice\thalf a sentence"

    # The history comes back with the arrow up.
    alice.keys("Up")
    alice.wait_for("the last line again", lambda s: s.rstrip().endswith("bob> /msg bob half a sentence"))
    alice.keys("C-u")

    # A line without a command goes to the conversation under way, non-ASCII included.
    alice.type("Smörgåsbord ☕")
    alice.keys("Enter")
    assert bob.expect(r"^IncomingIM\talice\t") == "IncomingIM\talice\tSmörgåsbord ☕"

    # Every line on the screen starts with the time (the typed line aside).
    shown = alice.lines()[:-1]
    assert shown and all(re.match(TIME, line) for line in shown), shown


def test_a_typed_line_longer_than_the_screen_is_whole_after_a_line_arrives(world):
    alice, bob = world["alice"](), world["bob"]
    bob.say("/msg alice first")
    alice.wait_for("bob's message", lambda s: re.search(TIME + r"bob: first", s))
    # 3 rows at 110 columns, with characters of two bytes that take one column.
    typed = " ".join(f"wörd{i:02d}" for i in range(36))
    alice.type(typed)
    alice.wait_for("the typed line", lambda s: s.replace("\n", "").rstrip().endswith(typed[-20:]))
    for n in range(3):
        bob.say(f"/msg alice interruption {n}")
        alice.wait_for(f"interruption {n}", lambda s: re.search(TIME + f"bob: interruption {n}", s))
    time.sleep(0.3)
    lines = alice.lines()
    rest = [l for l in lines if not re.match(TIME, l)]
    # The typed line is the last thing on the screen, whole, and nothing of it
    # is left above the lines that arrived (the screen's rows lose the blank
    # at their ends).
    assert "".join(rest).replace(" ", "") == ("bob> " + typed).replace(" ", ""), lines
    assert all(not re.match(TIME, l) for l in lines[-len(rest):]), lines
    assert sum("interruption" in l for l in lines) == 3, lines
    alice.keys("Enter")
    assert bob.expect(r"^IncomingIM\talice\t") == "IncomingIM\talice\t" + typed


def test_help_is_grouped_by_topic(world):
    alice = world["alice"]()
    alice.type("/help")
    alice.keys("Enter")
    screen = alice.wait_for("the help", lambda s: "File transfer:" in s)
    for topic in ["Chat rooms:", "Rendezvous and direct IM:", "File transfer:"]:
        assert re.search(TIME + re.escape(topic), screen), topic
    assert re.search(TIME + r"  /sendfile NAME PATH \[TEXT\] +propose a file", screen)


def test_senders_in_colour_unless_no_color(world):
    alice, bob = world["alice"](), world["bob"]
    bob.say("/msg alice in colour")
    alice.wait_for("bob's message", lambda s: "bob: in colour" in s)
    assert re.search(r"\x1b\[3[1-6]mbob\x1b\[(0|39)m: in colour", alice.screen(colours=True))

    plain = world["alice"](NO_COLOR="1")
    bob.say("/msg alice no colour")
    plain.wait_for("bob's message", lambda s: "bob: no colour" in s)
    coloured = plain.screen(colours=True)
    line = [l for l in coloured.split("\n") if "no colour" in l][0]
    assert "\x1b[3" not in line, repr(line)


def test_the_progress_bar_has_a_status_line_of_its_own(world):
    alice, bob = world["alice"](), world["bob"]
    data = world["folder"] / "big.bin"
    data.write_bytes(os.urandom(48 * 1024 * 1024))
    alice.type(f"/sendfile bob {data}")
    alice.keys("Enter")
    bob.expect(r"^IncomingFileTransfer\talice\tbig\.bin\t")
    got = world["folder"] / "got.bin"
    bob.say(f"/acceptfile {got}")
    bob.expect(r"^IncomingFileTransferProgress\t", timeout=30)
    # bob stops reading: the transfer stalls with the bar on the screen.
    bob.proc.send_signal(signal.SIGSTOP)
    try:
        alice.type("typing on")
        screen = alice.wait_for("the status line", lambda s: re.search(r"\[#*\.+\] +\d+%", s))
        print("\n" + screen.rstrip())
        lines = [l for l in screen.split("\n") if l.strip()]
        assert re.match(r"^\[#*\.+\] +\d+%  [\d.]+ \w+ / 48\.0 MiB", lines[-2]), lines[-2:]
        assert lines[-1] == "> typing on"
        assert all(re.match(TIME, l) for l in lines[:-2]), lines
    finally:
        bob.proc.send_signal(signal.SIGCONT)
    bob.expect(r"^FileTransferComplete$", timeout=60)
    screen = alice.wait_for("the end", lambda s: re.search(TIME + "FileTransferComplete", s))
    assert not re.search(r"\[#*\.*\] +\d+%", screen), screen
    assert last_line(alice) == "> typing on"
    assert got.read_bytes() == data.read_bytes()
