#!/usr/bin/env python3
"""An echo bot on Tolvane's AsyncClient.

    TOLVANE_PASSWORD=secret echo_bot.py --server HOST[:PORT] --user NAME [--md5] [--room ROOM]

Signs on (the password comes from TOLVANE_PASSWORD), answers every instant
message with its text (as HTML that shows it as it is; automatic replies
get no answer), joins ROOM (on exchange 4) when given and greets
everyone who enters it.  Each event it handles is printed as one line on
standard output: the event's name and its fields separated by TAB, control
characters, backslashes and bytes that are not UTF-8 written as \\xHH and
\\\\ (as the tolvane program prints them).  Ctrl-C signs off and ends it.

From the build tree: PYTHONPATH=build/python examples/python/echo_bot.py ...
"""
from __future__ import annotations

import argparse
import asyncio
import dataclasses
import os
import signal
import sys
from typing import Tuple

import tolvane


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
        value = value.decode("utf-8", "surrogateescape")
    if not isinstance(value, str):
        return str(value)
    out = []
    for ch in value:
        code = ord(ch)
        if ch == "\\":
            out.append("\\\\")
        elif code < 0x20 or code == 0x7F:
            out.append(f"\\x{code:02X}")
        elif 0xDC80 <= code <= 0xDCFF:  # a byte that is not UTF-8
            out.append(f"\\x{code - 0xDC00:02X}")
        else:
            out.append(ch)
    return "".join(out)


def line(event: tolvane.Event) -> str:
    values = [getattr(event, f.name) for f in dataclasses.fields(event)]
    return "\t".join([event.name] + [escape(v) for v in values])


async def run(args: argparse.Namespace, password: str) -> int:
    host, port = parse_server(args.server)
    async with tolvane.AsyncClient() as client:
        done = asyncio.Event()
        asyncio.get_running_loop().add_signal_handler(signal.SIGINT, done.set)

        @client.on(tolvane.IncomingMessage)
        async def echo(event: tolvane.IncomingMessage) -> None:
            print(line(event), flush=True)
            if not event.auto_response:  # never answer an automatic reply
                await client.send_im(event.sender, tolvane.html_from_text(event.text))

        @client.on(tolvane.ChatUpdate)
        async def greet(event: tolvane.ChatUpdate) -> None:
            print(line(event), flush=True)
            room = client.rooms.get(event.room_id)
            if room is not None and event.in_room and tolvane.normalize(event.user_name) != tolvane.normalize(
                    client.user_name or ""):
                await room.say(f"Hello, {event.user_name}!")

        @client.on(tolvane.LoggedOff)
        def gone(event: tolvane.LoggedOff) -> None:
            print(line(event), flush=True)
            done.set()

        client.on(tolvane.IncomingChatMessage, lambda event: print(line(event), flush=True))

        try:
            name = await client.login(args.user, password, host, port, md5=args.md5)
        except tolvane.LoginFailed as failed:
            print(f"LoginError\t{failed.code}\t{escape(failed.reason)}", flush=True)
            return 1
        print(f"LoggedIn\t{escape(name)}", flush=True)
        if args.room:
            room = await client.join_chat(args.room, 4)
            print(f"ChatJoined\t{escape(room.name)}\t{room.exchange}\t{room.id}", flush=True)
        await done.wait()
        return 0 if client.logged_in else 1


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
    return asyncio.run(run(args, password))


if __name__ == "__main__":
    sys.exit(main())
