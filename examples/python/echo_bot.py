#!/usr/bin/env python3
"""An echo bot on Tolvane.

    TOLVANE_PASSWORD=secret echo_bot.py --server HOST[:PORT] --user NAME [--md5] [--room ROOM]

Signs on (the password comes from TOLVANE_PASSWORD), answers every instant
message with the same text, joins ROOM (on exchange 4) when given and greets
everyone who enters it.  Each event it handles is printed as one line on
standard output: the event's name and its arguments separated by TAB, bytes
outside printable ASCII written as \\xHH (as the tolvane program prints
them).  Ctrl-C signs off and ends it.

From the build tree: PYTHONPATH=build/python examples/python/echo_bot.py ...
"""
from __future__ import annotations

import argparse
import dataclasses
import os
import sys
from typing import Tuple

import tolvane
from tolvane import events

HANDLED = ("LoggedIn", "LoggedOff", "LoginError", "IncomingIM", "ChatJoined", "ChatUpdate", "IncomingChatMessage")


def parse_server(text: str) -> Tuple[str, int]:
    """HOST, HOST:PORT, [V6] or [V6]:PORT; the port defaults to 5190."""
    if text.startswith("["):
        host, _, rest = text[1:].partition("]")
        return host, int(rest[1:]) if rest.startswith(":") else 5190
    host, colon, port = text.rpartition(":")
    if colon and port.isdigit() and ":" not in host:
        return host, int(port)
    return text, 5190


def escape(value: object) -> str:
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, bytes):
        return "".join(chr(b) if 0x20 <= b < 0x7F and b != 0x5C else "\\\\" if b == 0x5C else f"\\x{b:02X}"
                       for b in value)
    return str(value)


def line(event: events.Event) -> str:
    values = [getattr(event, f.name) for f in dataclasses.fields(event)]  # type: ignore[arg-type]
    return "\t".join([event.name] + [escape(v) for v in values])


def main() -> int:
    parser = argparse.ArgumentParser(description="Answers every instant message with the same text.")
    parser.add_argument("--server", required=True, help="HOST[:PORT] of the authorization server (default port 5190)")
    parser.add_argument("--user", required=True, help="the screen name to sign on with")
    parser.add_argument("--md5", action="store_true", help="use the MD5 sign-on instead of the roasted one")
    parser.add_argument("--room", help="a chat room to join (exchange 4); everyone who enters is greeted")
    args = parser.parse_args()
    password = os.environ.get("TOLVANE_PASSWORD")
    if password is None:
        print("echo_bot: set TOLVANE_PASSWORD to the password", file=sys.stderr)
        return 2
    host, port = parse_server(args.server)

    client = tolvane.Client()
    me = args.user.lower().replace(" ", "").encode("latin-1")
    status = 0
    try:
        client.md5_login = args.md5
        client.login(args.user, password, host, port)
        for event in client:  # the blocking iterator; Ctrl-C ends it
            if event.name not in HANDLED:
                continue
            print(line(event), flush=True)
            if isinstance(event, events.LoggedIn) and args.room:
                client.join_chat(args.room, 4)
            elif isinstance(event, events.IncomingIM):
                client.send_im(event.user_name, event.message)
            elif isinstance(event, events.ChatUpdate) and event.in_room:
                if event.user_name.lower().replace(b" ", b"") != me:
                    client.send_chat_message(event.room_id, b"Hello, " + event.user_name + b"!")
            elif isinstance(event, (events.LoginError, events.LoggedOff)):
                status = 1
                break
    except KeyboardInterrupt:
        client.log_off()
    finally:
        client.close()
    return status


if __name__ == "__main__":
    sys.exit(main())
