"""AsyncClient against the loopback server: sign-on and its failures, each
awaitable request with its answer and its refusal, time-outs and
cancellation, handlers (plain and async), events() beside wait_for, rooms
and file transfer."""
from __future__ import annotations

import asyncio
import logging
import os
import socket
from typing import Any, AsyncIterator, Awaitable, Callable, List, Tuple, TypeVar

import pytest

import tolvane
from conftest import PASSWORDS

T = TypeVar("T")


def run(coro: Awaitable[T]) -> T:
    return asyncio.run(asyncio.wait_for(coro, 60))  # type: ignore[arg-type]


class Clients:
    """AsyncClients signed on to the server, closed at the end."""

    def __init__(self, server: tolvane.Server) -> None:
        self.server = server
        self.made: List[tolvane.AsyncClient] = []

    async def sign_on(self, name: str, **options: Any) -> tolvane.AsyncClient:
        client = tolvane.AsyncClient(**options)
        self.made.append(client)
        assert await client.login(name, PASSWORDS[name], "127.0.0.1", self.server.port) == name
        for _ in range(1000):  # the server counts him online once set-up is through
            if self.server.is_online(name):
                break
            await asyncio.sleep(0.005)
        return client

    async def close(self) -> None:
        for client in self.made:
            await client.close()


def with_clients(server: tolvane.Server, body: Callable[[Clients], Awaitable[T]]) -> T:
    async def main() -> T:
        clients = Clients(server)
        try:
            return await body(clients)
        finally:
            await clients.close()

    return run(main())


def closed_port() -> int:
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return int(s.getsockname()[1])


def test_login_answers_signs_off_on_close_and_refusals_raise(server):
    async def main() -> None:
        async with tolvane.AsyncClient() as alice:
            assert not alice.logged_in
            assert await alice.login("alice", "secret1", "127.0.0.1", server.port, md5=False) == "alice"
            assert alice.logged_in and alice.user_name == "alice"
        assert alice.closed and not alice.logged_in
        for _ in range(500):
            if not server.is_online("alice"):
                break
            await asyncio.sleep(0.01)
        assert not server.is_online("alice")

        cases: List[Tuple[str, bool, int, int, str]] = [
            ("wrong password, MD5", True, server.port, 1, "invalid screen name or password"),
            ("wrong password, roasted", False, server.port, 5, "do not match"),
            ("closed port", True, closed_port(), 1000, "127.0.0.1:"),
        ]
        for what, md5, port, code, reason in cases:
            async with tolvane.AsyncClient() as bob:
                with pytest.raises(tolvane.LoginFailed) as failed:
                    await bob.login("bob", "not his", "127.0.0.1", port, md5=md5)
                assert (failed.value.code, reason in failed.value.reason) == (code, True), what
                assert not bob.logged_in, what

        # Settings this engine does not have are refused by name, before anything is sent.
        async with tolvane.AsyncClient() as carol:
            if not tolvane.Settings.has("proxy"):
                with pytest.raises(tolvane.Unsupported, match="proxy"):
                    await carol.login("carol", "secret3", "127.0.0.1", server.port, proxy="socks5://127.0.0.1:1")
                assert not server.is_online("carol")

    run(main())


def test_requests_return_their_answers_or_raise_the_refusal(server):
    async def body(c: Clients) -> None:
        alice, bob = await c.sign_on("alice"), await c.sign_on("bob")
        await bob.set_profile("<b>Bob</b> \u2713")
        await bob.get_profile("bob")  # his own query is answered after the change: the server has it
        profile = await alice.get_profile("B o b")
        assert (profile.user_name, profile.profile, profile.away_message) == ("bob", "<b>Bob</b> \u2713", "")
        await bob.set_away("fishing \U0001F41F")
        assert await bob.get_away_message("bob") == "fishing \U0001F41F"
        assert await alice.get_away_message("bob") == "fishing \U0001F41F"
        assert {"Direct IM", "File Transfer", "Chat"} <= set(await alice.get_capabilities("bob"))
        with pytest.raises(tolvane.RequestFailed) as refused:
            await alice.get_profile("nobody")
        assert refused.value.reason == "User Not Online"

        assert await alice.find_by_email("bob@example.com") == ["bob"]
        assert await alice.find_by_email("nobody@example.com") == []
        assert await alice.find_by_interest("basket weaving") == []
        assert await alice.find(first_name="Nobody", city="Nowhere") == []
        with pytest.raises(TypeError):
            await alice.find(shoe_size="9")  # type: ignore[arg-type]
        assert await alice.account_info(2) == "alice@example.com"
        assert await alice.account_info(1) == "alice"
        with pytest.raises(ValueError):
            await alice.account_info(7)

        # What was refused (change) and the server's reason (code), as a table.
        refusals = [
            ("wrong old password", lambda: alice.update_password("not the password", "secret9"), 1, 2),
            ("a format of another name", lambda: alice.update_user_name_format("Bob"), 3, 1),
            ("no e-mail address", lambda: alice.update_email("not an address"), 2, 0x23),
        ]
        for what, change, kind, code in refusals:
            with pytest.raises(tolvane.AdminFailed) as admin:
                await change()
            assert (admin.value.change, admin.value.code) == (kind, code), what
            assert admin.value.reason in str(admin.value), what
        await alice.update_password("secret1", "secret9")
        await alice.update_password("secret9", "secret1")

        assert await alice.get_buddy_icon("bob") is None

    with_clients(server, body)


def test_time_outs_and_cancellation_leave_the_engine_working(server):
    async def body(c: Clients) -> None:
        alice, bob = await c.sign_on("alice"), await c.sign_on("bob")
        # Nothing is read while paused: the answer cannot come in time.
        alice.engine.pause_reading(True)
        with pytest.raises(TimeoutError, match=r"get_profile\(\): no answer within 0.3 s"):
            await alice.get_profile("bob", timeout=0.3)
        alice.engine.pause_reading(False)
        assert (await alice.get_profile("bob")).user_name == "bob"
        # The answer to the request that timed out answered that one; the
        # second answer is let in before reading stops again (answers are
        # matched by their kind, not by request).
        await asyncio.sleep(0.5)

        alice.engine.pause_reading(True)
        task = asyncio.ensure_future(alice.get_profile("bob"))
        await asyncio.sleep(0.05)
        task.cancel()
        with pytest.raises(asyncio.CancelledError):
            await task
        assert alice._waiters == []
        alice.engine.pause_reading(False)
        assert (await alice.get_profile("bob")).user_name == "bob"
        # Waiting before the send: send_im returns once the message has left,
        # which may be after it arrived.
        arrival = asyncio.ensure_future(alice.wait_for(tolvane.IncomingIM, timeout=10))
        await asyncio.sleep(0)
        await bob.send_im("alice", "still here")
        assert (await arrival).message == "still here"

        with pytest.raises(TimeoutError):
            await alice.wait_for(tolvane.IncomingWarning, timeout=0.1)

    with_clients(server, body)


def test_handlers_plain_and_async_and_events_beside_wait_for(server, caplog):
    async def body(c: Clients) -> None:
        alice, bob = await c.sign_on("alice"), await c.sign_on("bob")
        plain: List[str] = []
        answered: List[str] = []

        @bob.on(tolvane.IncomingIM)
        def broken(event: tolvane.IncomingIM) -> None:
            raise RuntimeError("a broken plain handler")

        @bob.on("IncomingIM")
        async def broken_async(event: tolvane.IncomingIM) -> None:
            raise RuntimeError("a broken async handler")

        bob.on(tolvane.IncomingIM, lambda event: plain.append(event.message))

        @bob.on(tolvane.IncomingIM)
        async def echo(event: tolvane.IncomingIM) -> None:
            await asyncio.sleep(0.01)
            await bob.send_im(event.user_name, "echo " + event.message)
            answered.append(event.message)

        async def collect(n: int) -> List[str]:
            got: List[str] = []
            async for event in alice.events():
                if isinstance(event, tolvane.IncomingIM):
                    got.append(event.message)
                    if len(got) == n:
                        break
            return got

        collector = asyncio.ensure_future(collect(2))
        with caplog.at_level(logging.ERROR, logger="tolvane"):
            # wait_for takes the answer; events() still sees it.
            answer = asyncio.ensure_future(
                alice.wait_for(tolvane.IncomingIM, where=lambda e: e.message == "echo one"))
            await asyncio.sleep(0)
            await alice.send_im("bob", "one")
            first = await answer
            await alice.send_im("bob", "two")
            assert await asyncio.wait_for(collector, 10) == ["echo one", "echo two"]
        assert first.message == "echo one"
        assert plain == ["one", "two"] and answered == ["one", "two"]
        messages = " ".join(r.getMessage() + str(r.exc_info[1] if r.exc_info else "") for r in caplog.records)
        assert messages.count("a broken plain handler") == 2 and messages.count("a broken async handler") == 2

        with pytest.raises(ValueError):
            bob.on("NoSuchEvent", lambda event: None)

    with_clients(server, body)


def test_a_full_events_queue_pauses_a_reader_and_never_stalls_handlers(server):
    async def body(c: Clients) -> None:
        alice = await c.sign_on("alice")
        reader = await c.sign_on("bob", max_queued=3)
        handled = await c.sign_on("carol", max_queued=3)
        seen: List[str] = []
        handled.on(tolvane.IncomingIM, lambda e: seen.append(e.message))
        # A few messages per sender: the server's rate limit drops a longer burst.
        count = 5

        async def read_slowly() -> List[str]:
            got: List[str] = []
            async for event in reader.events():
                if isinstance(event, tolvane.IncomingIM):
                    got.append(event.message)
                    await asyncio.sleep(0.05)
                    if len(got) == count:
                        return got
            return got

        task = asyncio.ensure_future(read_slowly())
        for i in range(count):
            await alice.send_im("bob", f"m{i}")
            await reader.send_im("carol", f"c{i}")
        assert await asyncio.wait_for(task, 20) == [f"m{i}" for i in range(count)]
        for _ in range(500):
            if len(seen) == count:
                break
            await asyncio.sleep(0.01)
        assert seen == [f"c{i}" for i in range(count)]

    with_clients(server, body)


def test_rooms_keep_their_occupants(server):
    async def body(c: Clients) -> None:
        alice, bob = await c.sign_on("alice"), await c.sign_on("bob")
        room = await alice.join_chat("Lounge")
        assert (room.name, room.exchange, room.joined) == ("Lounge", 4, True)
        assert alice.rooms[room.id] is room
        entered = asyncio.ensure_future(alice.wait_for(tolvane.ChatUpdate, where=lambda e: e.user_name == "bob"))
        await asyncio.sleep(0)  # wait_for sees what comes after it started
        theirs = await bob.join_chat("lounge")
        await entered
        assert room.occupants == {"alice", "bob"}
        await room.say("h\u00e9llo \u2713")
        said = await bob.wait_for(tolvane.IncomingChatMessage)
        assert (said.room_id, said.user_name, said.message) == (theirs.id, "alice", "h\u00e9llo \u2713")
        left = asyncio.ensure_future(alice.wait_for(tolvane.ChatUpdate,
                                                    where=lambda e: e.user_name == "bob" and not e.in_room))
        await asyncio.sleep(0)
        await theirs.leave()
        assert not theirs.joined and theirs.id not in bob.rooms
        await left
        assert room.occupants == {"alice"}

    with_clients(server, body)


def test_file_transfer_completes_with_progress_and_a_refusal_raises(server, tmp_path):
    async def body(c: Clients) -> None:
        alice, bob = await c.sign_on("alice"), await c.sign_on("bob")
        source = tmp_path / "photo.jpg"
        source.write_bytes(os.urandom(300_000))
        progress: List[Tuple[int, int]] = []
        received: List[Tuple[int, int]] = []

        @bob.on(tolvane.IncomingFileTransfer)
        async def take(offer: tolvane.IncomingFileTransfer) -> None:
            assert (offer.user_name, offer.file_name, offer.bytes) == ("alice", "photo.jpg", 300_000)
            saved = await bob.accept_file(tmp_path / "saved.jpg", progress=lambda p, n: received.append((p, n)))
            assert saved == str(tmp_path / "saved.jpg")

        sent = await alice.send_file("bob", source, progress=lambda p, n: progress.append((p, n)))
        assert sent == 300_000
        assert progress[-1] == (100, 300_000)
        for _ in range(500):
            if received and received[-1] == (100, 300_000):
                break
            await asyncio.sleep(0.01)
        assert received[-1] == (100, 300_000)
        assert [p for p, _ in received] == sorted(p for p, _ in received)
        assert (tmp_path / "saved.jpg").read_bytes() == source.read_bytes()

        bob.off(tolvane.IncomingFileTransfer, take)
        bob.on(tolvane.IncomingFileTransfer, lambda offer: asyncio.ensure_future(bob.reject_file()))
        with pytest.raises(tolvane.TransferFailed, match="bob"):
            await alice.send_file("bob", source, file_name="again.jpg", timeout=10)

    with_clients(server, body)


def test_a_refusal_fails_the_call_it_refuses_not_the_oldest_waiting(server):
    async def body(c: Clients) -> None:
        alice = await c.sign_on("alice")
        await c.sign_on("bob")
        # All asked before any answer is read: the search (the directory
        # service, family 0x0F, reached through a 01,04 first) is the
        # oldest, then an e-mail lookup (0x0A); the profile query (family 2)
        # is refused while both wait.
        alice.engine.pause_reading(True)
        search = asyncio.ensure_future(alice.find_by_interest("basket weaving"))
        lookup = asyncio.ensure_future(alice.find_by_email("bob@example.com"))
        await asyncio.sleep(0.05)
        refused = asyncio.ensure_future(alice.get_profile("nobody"))
        await asyncio.sleep(0.05)
        assert len(alice._waiters) == 3
        alice.engine.pause_reading(False)
        with pytest.raises(tolvane.RequestFailed) as failed:
            await refused
        assert (failed.value.call, failed.value.reason) == ("get_profile", "User Not Online")
        assert await search == []
        assert await lookup == ["bob"]
        assert (await alice.get_profile("bob")).user_name == "bob"

    with_clients(server, body)
