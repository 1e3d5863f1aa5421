#!/usr/bin/env python3
"""A file bot on Tolvane's AsyncClient.

    TOLVANE_PASSWORD=secret file_bot.py --server HOST[:PORT] --user NAME --share FILE --inbox DIR

Signs on and
- sends FILE to whoever sends it the instant message "send", and tells them
  when it is through ("sent NAME (N bytes)");
- accepts every file offered to it into DIR and tells the sender
  ("got NAME (N bytes)"); a second offer while one is coming in is refused.

It prints one line per transfer ("sent ..." / "got ...") and ends on Ctrl-C.
"""
from __future__ import annotations

import argparse
import asyncio
import os
import signal
import sys

import tolvane


async def run(args: argparse.Namespace, password: str) -> int:
    host, _, port = args.server.partition(":")
    async with tolvane.AsyncClient() as client:
        done = asyncio.Event()
        asyncio.get_running_loop().add_signal_handler(signal.SIGINT, done.set)
        busy = asyncio.Lock()  # the engine carries one transfer at a time

        @client.on(tolvane.IncomingMessage)
        async def on_message(event: tolvane.IncomingMessage) -> None:
            if event.auto_response:
                return
            if event.text.strip().lower() != "send":
                await client.send_im(event.sender, 'Send me "send" for the file, or offer me one.')
                return
            async with busy:
                try:
                    size = await client.send_file(event.sender, args.share, message="here it is")
                except (tolvane.TransferFailed, TimeoutError) as failed:
                    print(f"failed {event.sender}: {failed}", flush=True)
                    return
            name = os.path.basename(args.share)
            print(f"sent {name} to {event.sender}", flush=True)
            await client.send_im(event.sender, f"sent {name} ({size} bytes)")

        @client.on(tolvane.IncomingFileTransfer)
        async def on_offer(event: tolvane.IncomingFileTransfer) -> None:
            if busy.locked():
                await client.reject_file()
                return
            async with busy:
                name = os.path.basename(event.file_name) or "file"
                try:
                    path = await client.accept_file(os.path.join(args.inbox, name))
                except (tolvane.TransferFailed, TimeoutError) as failed:
                    print(f"failed {event.user_name}: {failed}", flush=True)
                    return
            print(f"got {name} from {event.user_name}", flush=True)
            await client.send_im(event.user_name, f"got {name} ({os.path.getsize(path)} bytes)")

        try:
            await client.login(args.user, password, host, int(port or 5190))
        except tolvane.LoginFailed as failed:
            print(f"file_bot: {failed}", file=sys.stderr)
            return 1
        print(f"ready as {client.user_name}", flush=True)
        client.on(tolvane.LoggedOff, lambda event: done.set())
        await done.wait()
    return 0


def main() -> int:
    parser = argparse.ArgumentParser(description="Sends a file on request and keeps the files offered to it.")
    parser.add_argument("--server", required=True, help="HOST[:PORT] of the authorization server")
    parser.add_argument("--user", required=True, help="the screen name to sign on with")
    parser.add_argument("--share", required=True, help="the file sent to whoever asks")
    parser.add_argument("--inbox", required=True, help="the folder the files offered are saved in")
    args = parser.parse_args()
    password = os.environ.get("TOLVANE_PASSWORD")
    if password is None:
        print("file_bot: set TOLVANE_PASSWORD to the password", file=sys.stderr)
        return 2
    if not os.path.isfile(args.share) or not os.path.isdir(args.inbox):
        print("file_bot: --share must be a file and --inbox a folder", file=sys.stderr)
        return 2
    return asyncio.run(run(args, password))


if __name__ == "__main__":
    sys.exit(main())
