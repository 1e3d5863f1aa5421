"""The echo bot as a child process: it signs on, answers a message with the
same bytes, greets who enters its room and ends cleanly on SIGINT."""
from __future__ import annotations

import os
import queue
import signal
import subprocess
import sys
import threading
from pathlib import Path

import pytest

EXAMPLES = Path(os.environ.get("TOLVANE_EXAMPLES", Path(__file__).resolve().parents[2] / "examples"))


def start_bot(server, *extra):
    env = dict(os.environ, TOLVANE_PASSWORD="secret3")
    bot = subprocess.Popen([sys.executable, str(EXAMPLES / "python" / "echo_bot.py"), "--server",
                            f"127.0.0.1:{server.port}", "--user", "carol", *extra],
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env, text=True)
    lines: "queue.Queue[str]" = queue.Queue()

    def read() -> None:
        for text in bot.stdout:  # type: ignore[union-attr]
            lines.put(text.rstrip("\n"))

    threading.Thread(target=read, daemon=True).start()
    return bot, lines


def expect_line(lines, prefix, timeout=10.0):
    seen = []
    while True:
        try:
            text = lines.get(timeout=timeout)
        except queue.Empty:
            pytest.fail(f"no line starting {prefix!r}; saw {seen}")
        seen.append(text)
        if text.startswith(prefix):
            return text


def test_echo_bot_answers_greets_and_stops_on_sigint(server, sign_on):
    bot, lines = start_bot(server, "--md5", "--room", "bot room")
    try:
        expect_line(lines, "LoggedIn\tcarol")
        expect_line(lines, "ChatJoined\tbot room\t4\t")
        # alice in the bytes mode: 0xFF goes under the ASCII label, the bot
        # reads it as Windows-1252 (U+00FF) and answers in ISO-8859-1.
        alice = sign_on("alice", text_encoding="bytes")
        alice.send_im("carol", b"ping \x00\xff\\")
        echoed = alice.wait_for("IncomingIM", where=lambda e: e.user_name == "carol")
        assert echoed.message.encode("latin-1") == b"ping \x00\xff\\"
        assert expect_line(lines, "IncomingMessage\t") == "IncomingMessage\talice\tping \\x00\u00ff\\\\\t" \
            "ping \\x00\u00ff\\\\\t0\tfalse\ttrue\t0"  # the engine asks for typing notifications

        alice.join_chat("bot room", 4)
        greeting = alice.wait_for("IncomingChatMessage")
        assert (greeting.user_name, greeting.message) == ("carol", "Hello, alice!")
        expect_line(lines, "ChatUpdate\t")

        bot.send_signal(signal.SIGINT)
        assert bot.wait(timeout=10) == 0
    finally:
        if bot.poll() is None:
            bot.kill()
            bot.wait()
    assert "Traceback" not in bot.stderr.read()  # type: ignore[union-attr]


def test_echo_bot_refused_sign_on_and_missing_password(server):
    env = {k: v for k, v in os.environ.items() if k != "TOLVANE_PASSWORD"}
    done = subprocess.run([sys.executable, str(EXAMPLES / "python" / "echo_bot.py"), "--server",
                           f"127.0.0.1:{server.port}", "--user", "carol"], env=env, capture_output=True,
                          text=True, timeout=30)
    assert done.returncode == 2 and "TOLVANE_PASSWORD" in done.stderr

    env["TOLVANE_PASSWORD"] = "wrong"
    done = subprocess.run([sys.executable, str(EXAMPLES / "python" / "echo_bot.py"), "--server",
                           f"127.0.0.1:{server.port}", "--user", "carol"], env=env, capture_output=True,
                          text=True, timeout=30)
    assert done.returncode == 1
    assert done.stdout.startswith("LoginError\t")
