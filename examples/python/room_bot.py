#!/usr/bin/env python3
"""A chat-room bot on Tolvane's AsyncClient.

    TOLVANE_PASSWORD=secret room_bot.py --server HOST[:PORT] --user NAME --room ROOM

Signs on, joins ROOM (exchange 4), greets everyone who enters and answers
in the room:

    !who          the names in the room
    !profile NAME the away message or profile of NAME
    !bye          leaves the room and signs off

It prints "joined ROOM" once it is in, and ends on !bye or Ctrl-C.
"""
from __future__ import annotations

import argparse
import asyncio
import os
import signal
import sys

import tolvane


async def answer(client: tolvane.AsyncClient, room: tolvane.Room, text: str, done: asyncio.Event) -> None:
    command, _, rest = text.strip().partition(" ")
    if command == "!who":
        await room.say("In the room: " + ", ".join(sorted(room.occupants, key=str.lower)))
    elif command == "!profile" and rest:
        try:
            profile = await client.get_profile(rest.strip(), timeout=10)
        except (tolvane.RequestFailed, TimeoutError) as failed:
            await room.say(f"{rest.strip()}: {failed}")
            return
        await room.say(f"{profile.user_name}: {profile.away_message or profile.profile or '(no profile)'}")
    elif command == "!bye":
        await room.say("Bye!")
        # What is said waits for the room's rate class; signing off at once
        # would drop it.
        for _ in range(200):  # ten seconds at the most
            if await client.call(lambda c: c.queued_snacs(room.id)) == 0:
                break
            await asyncio.sleep(0.05)
        await room.leave()
        done.set()


async def run(args: argparse.Namespace, password: str) -> int:
    host, _, port = args.server.partition(":")
    async with tolvane.AsyncClient() as client:
        done = asyncio.Event()
        asyncio.get_running_loop().add_signal_handler(signal.SIGINT, done.set)
        try:
            await client.login(args.user, password, host, int(port or 5190))
        except tolvane.LoginFailed as failed:
            print(f"room_bot: {failed}", file=sys.stderr)
            return 1
        room = await client.join_chat(args.room)
        print(f"joined {room.name}", flush=True)

        @client.on(tolvane.ChatUpdate)
        async def greet(event: tolvane.ChatUpdate) -> None:
            if event.room_id == room.id and event.in_room and tolvane.normalize(event.user_name) != \
                    tolvane.normalize(client.user_name or ""):
                await room.say(f"Welcome, {event.user_name}!")

        @client.on(tolvane.IncomingChatMessage)
        async def command(event: tolvane.IncomingChatMessage) -> None:
            if event.room_id == room.id and event.message.startswith("!"):
                await answer(client, room, event.message, done)

        client.on(tolvane.LoggedOff, lambda event: done.set())
        await done.wait()
    return 0


def main() -> int:
    parser = argparse.ArgumentParser(description="Greets a chat room and answers its commands.")
    parser.add_argument("--server", required=True, help="HOST[:PORT] of the authorization server")
    parser.add_argument("--user", required=True, help="the screen name to sign on with")
    parser.add_argument("--room", required=True, help="the room to join (exchange 4)")
    args = parser.parse_args()
    password = os.environ.get("TOLVANE_PASSWORD")
    if password is None:
        print("room_bot: set TOLVANE_PASSWORD to the password", file=sys.stderr)
        return 2
    return asyncio.run(run(args, password))


if __name__ == "__main__":
    sys.exit(main())
