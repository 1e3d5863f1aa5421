"""The room bot and the file bot as child processes, talked to by a client
signed on to the loopback server."""
from __future__ import annotations

import os
import queue
import signal
import subprocess
import sys
import threading
from pathlib import Path
from typing import Any, List, Tuple

import pytest

EXAMPLES = Path(os.environ.get("TOLVANE_EXAMPLES", Path(__file__).resolve().parents[2] / "examples")) / "python"


def start(script: str, server: Any, *extra: str) -> Tuple["subprocess.Popen[str]", "queue.Queue[str]"]:
    env = dict(os.environ, TOLVANE_PASSWORD="secret3")
    bot = subprocess.Popen([sys.executable, str(EXAMPLES / script), "--server", f"127.0.0.1:{server.port}",
                            "--user", "carol", *extra], stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env,
                           text=True)
    lines: "queue.Queue[str]" = queue.Queue()

    def read() -> None:
        assert bot.stdout is not None
        for text in bot.stdout:
            lines.put(text.rstrip("\n"))

    threading.Thread(target=read, daemon=True).start()
    return bot, lines


def expect_line(lines: "queue.Queue[str]", prefix: str, timeout: float = 15.0) -> str:
    seen: List[str] = []
    while True:
        try:
            text = lines.get(timeout=timeout)
        except queue.Empty:
            pytest.fail(f"no line starting {prefix!r}; saw {seen}")
        seen.append(text)
        if text.startswith(prefix):
            return text


def stop(bot: "subprocess.Popen[str]") -> str:
    if bot.poll() is None:
        bot.send_signal(signal.SIGINT)
        try:
            bot.wait(timeout=10)
        except subprocess.TimeoutExpired:
            bot.kill()
            bot.wait()
    assert bot.stderr is not None
    return bot.stderr.read()


def test_room_bot_greets_answers_and_leaves(server, sign_on):
    bot, lines = start("room_bot.py", server, "--room", "bot den")
    try:
        expect_line(lines, "joined bot den")
        alice = sign_on("alice")
        alice.join_chat("bot den", 4)
        room = alice.wait_for("ChatJoined").room_id
        greeting = alice.wait_for("IncomingChatMessage", timeout=15)
        assert (greeting.user_name, greeting.message) == ("carol", "Welcome, alice!")

        alice.send_chat_message(room, "!who")
        said = alice.wait_for("IncomingChatMessage", where=lambda e: e.message.startswith("In the room"))
        assert said.message == "In the room: alice, carol"

        alice.send_chat_message(room, "!profile nobody")
        refused = alice.wait_for("IncomingChatMessage", where=lambda e: e.message.startswith("nobody"))
        assert "User Not Online" in refused.message

        alice.send_chat_message(room, "!bye")
        assert alice.wait_for("IncomingChatMessage", where=lambda e: e.message == "Bye!")
        left = alice.wait_for("ChatUpdate", where=lambda e: e.user_name == "carol" and not e.in_room)
        assert left.room_id == room
        assert bot.wait(timeout=15) == 0
    finally:
        errors = stop(bot)
    assert "Traceback" not in errors


def test_file_bot_sends_on_request_and_keeps_what_it_is_offered(server, sign_on, tmp_path):
    share = tmp_path / "share.bin"
    share.write_bytes(os.urandom(150_000))
    inbox = tmp_path / "inbox"
    inbox.mkdir()
    bot, lines = start("file_bot.py", server, "--share", str(share), "--inbox", str(inbox))
    try:
        expect_line(lines, "ready as carol")
        alice = sign_on("alice")

        alice.send_im("carol", "send")
        offer = alice.wait_for("IncomingFileTransfer", timeout=15)
        assert (offer.user_name, offer.file_name, offer.bytes) == ("carol", "share.bin", 150_000)
        alice.accept_file(str(tmp_path / "received.bin"))
        told = alice.wait_for("IncomingIM", where=lambda e: e.message.startswith("sent"), timeout=30)
        assert told.message == "sent share.bin (150000 bytes)"
        assert (tmp_path / "received.bin").read_bytes() == share.read_bytes()
        expect_line(lines, "sent share.bin to alice")

        mine = tmp_path / "notes.txt"
        mine.write_bytes(b"notes for carol\n" * 1000)
        alice.send_file("carol", str(mine), "notes.txt", "for you", mine.stat().st_size, alice.main_local_address())
        got = alice.wait_for("IncomingIM", where=lambda e: e.message.startswith("got"), timeout=30)
        assert got.message == "got notes.txt (16000 bytes)"
        assert (inbox / "notes.txt").read_bytes() == mine.read_bytes()
        expect_line(lines, "got notes.txt from alice")
    finally:
        errors = stop(bot)
    assert bot.returncode == 0 and "Traceback" not in errors


@pytest.mark.parametrize("script, extra", [("room_bot.py", ["--room", "x"]),
                                           ("file_bot.py", ["--share", __file__, "--inbox", "."])])
def test_bots_refuse_a_missing_password_and_a_wrong_one(server, script, extra):
    command = [sys.executable, str(EXAMPLES / script), "--server", f"127.0.0.1:{server.port}", "--user", "carol",
               *extra]
    env = {k: v for k, v in os.environ.items() if k != "TOLVANE_PASSWORD"}
    done = subprocess.run(command, env=env, capture_output=True, text=True, timeout=30)
    assert done.returncode == 2 and "TOLVANE_PASSWORD" in done.stderr
    done = subprocess.run(command, env=dict(env, TOLVANE_PASSWORD="wrong"), capture_output=True, text=True,
                          timeout=30)
    assert done.returncode == 1 and "sign-on failed" in done.stderr and "Traceback" not in done.stderr
