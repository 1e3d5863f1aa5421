"""AsyncClient's calls that need a new service connection take turns: the
engine records such a request at the index the next connection will get,
so two in flight at once would take the same index and only one would be
answered.  Gathered together they all complete; a call cancelled in the
line, a cancelled call whose request went out and a call that timed out
each let the next one go; the calls that need no new connection are not
held back."""
from __future__ import annotations

import asyncio
from typing import Any, Awaitable, Callable, List, TypeVar

import pytest

import tolvane
from conftest import PASSWORDS

T = TypeVar("T")


def run(coro: Awaitable[T]) -> T:
    return asyncio.run(asyncio.wait_for(coro, 90))  # type: ignore[arg-type]


def with_alice_and_bob(server: tolvane.Server,
                       body: Callable[[tolvane.AsyncClient, tolvane.AsyncClient], Awaitable[T]]) -> T:
    async def main() -> T:
        async with tolvane.AsyncClient(timeout=15) as alice, tolvane.AsyncClient(timeout=15) as bob:
            for name, client in (("alice", alice), ("bob", bob)):
                await client.login(name, PASSWORDS[name], "127.0.0.1", server.port)
                for _ in range(1000):  # online for the server once set-up is through
                    if server.is_online(name):
                        break
                    await asyncio.sleep(0.005)
            # bob lists a city: the search by interest matches it.
            await bob.call(lambda c: c.set_directory_info("Bob", "", "", "", "", "", "Springfield", "", "", ""))
            await bob.get_profile("bob")  # answered after the server took the listing
            return await body(alice, bob)

    return run(main())


async def until(condition: Callable[[], bool], what: str) -> None:
    for _ in range(1000):
        if condition():
            return
        await asyncio.sleep(0.005)
    raise AssertionError(what)


def line_is_free(client: tolvane.AsyncClient) -> bool:
    turn = client._service_turn
    return not turn.held and turn.waiting() == 0


def test_gathered_calls_that_need_a_connection_all_complete_in_order(server):
    async def body(alice: tolvane.AsyncClient, bob: tolvane.AsyncClient) -> None:
        finished: List[str] = []

        async def noted(what: str, call: Awaitable[Any]) -> Any:
            result = await call
            finished.append(what)
            return result

        # Each of them asks for a connection of its own (the directory, the
        # chat navigation and then the room, the administration service
        # twice); all sent at once, only one would be answered.
        found, room, address, changed, formatted = await asyncio.gather(
            noted("search", alice.find_by_interest("springfield")),
            noted("join", alice.join_chat("Lounge")),
            noted("info", alice.account_info(2)),
            noted("change", alice.update_email("alice@example.org")),
            noted("info again", alice.account_info(2)),
        )
        assert found == ["bob"]
        assert (room.name, room.exchange, room.joined, alice.rooms[room.id] is room) == ("Lounge", 4, True, True)
        assert (address, changed, formatted) == ("alice@example.com", None, "alice@example.org")
        assert finished == ["search", "join", "info", "change", "info again"]  # one after the other, as asked
        assert line_is_free(alice)

        # A refusal ends its turn as an answer does.
        with pytest.raises(tolvane.AdminFailed) as refused:
            await asyncio.gather(alice.update_password("not the password", "secret9"),
                                 alice.find(city="Springfield"))
        assert (refused.value.change, refused.value.code) == (1, 2)
        await until(lambda: line_is_free(alice), "the search after the refusal did not end")
        assert await alice.find(city="Springfield") == ["bob"]

    with_alice_and_bob(server, body)


def test_calls_without_a_new_connection_are_not_held_back(server):
    async def body(alice: tolvane.AsyncClient, bob: tolvane.AsyncClient) -> None:
        assert await alice.find_by_interest("nothing like it") == []  # the directory's connection stays open
        loop = asyncio.get_running_loop()
        await alice._service_turn.take(loop, "the test")  # a call that needs a connection is under way
        try:
            waiting = asyncio.ensure_future(alice.account_info(1))
            await until(lambda: alice._service_turn.waiting() == 1, "account_info did not wait for its turn")
            # On the main connection, or on the open search connection: at once.
            assert (await alice.get_profile("bob")).user_name == "bob"
            assert await alice.find_by_email("bob@example.com") == ["bob"]
            assert await alice.find_by_interest("springfield") == ["bob"]
            await alice.send_im("bob", "not held back")
            assert not waiting.done()
        finally:
            alice._service_turn.release()
        # Its time-out counts from its request: it had all the wait.
        assert await waiting == "alice"
        assert line_is_free(alice)

    with_alice_and_bob(server, body)


def test_cancelled_calls_let_the_next_one_go(server):
    async def body(alice: tolvane.AsyncClient, bob: tolvane.AsyncClient) -> None:
        # Nothing is read while paused: the first call's request is out and
        # unanswered, the others wait in line.
        alice.engine.pause_reading(True)
        first = asyncio.ensure_future(alice.account_info(2))
        in_line = asyncio.ensure_future(alice.join_chat("Lounge"))
        after = asyncio.ensure_future(alice.find_by_interest("springfield"))
        await until(lambda: alice._service_turn.waiting() == 2, "the calls did not wait in line")
        in_line.cancel()
        with pytest.raises(asyncio.CancelledError):
            await in_line
        assert alice._service_turn.waiting() == 1

        # The first one's request went out: cancelled, it keeps the turn
        # until the engine has its answer, so the search's request cannot
        # take the index the first one's connection is coming to.
        first.cancel()
        with pytest.raises(asyncio.CancelledError):
            await first
        await asyncio.sleep(0.2)
        assert alice._service_turn.waiting() == 1 and not after.done()
        alice.engine.pause_reading(False)
        assert await after == ["bob"]
        assert line_is_free(alice) and alice._waiters == []
        # The room was never asked for; asked now, it is joined.
        assert not alice.rooms
        assert (await alice.join_chat("Lounge")).name == "Lounge"

    with_alice_and_bob(server, body)


def test_a_call_that_times_out_lets_the_next_one_go(server):
    async def body(alice: tolvane.AsyncClient, bob: tolvane.AsyncClient) -> None:
        loop = asyncio.get_running_loop()
        alice.engine.pause_reading(True)
        slow = asyncio.ensure_future(alice.update_email("alice@example.net", timeout=0.3))
        queued = asyncio.ensure_future(alice.account_info(2))
        await until(lambda: alice._service_turn.waiting() == 1, "account_info did not wait for its turn")
        with pytest.raises(TimeoutError, match=r"update_email\(\): no answer within 0.3 s"):
            await slow
        # Its request keeps the turn for its late answer: the redirect on its
        # way would open the next call's connection with its cookie.
        await asyncio.sleep(0.1)
        assert alice._service_turn.waiting() == 1 and not queued.done()
        alice.engine.pause_reading(False)
        # The late answer let the next one go; the change was made.
        assert await queued == "alice@example.net"
        assert line_is_free(alice) and alice._waiters == []

        # No late answer at all: the turn goes on one more time-out later.
        alice.engine.pause_reading(True)
        slow = asyncio.ensure_future(alice.account_info(1, timeout=0.3))
        queued = asyncio.ensure_future(alice.find(city="Springfield"))
        await until(lambda: alice._service_turn.waiting() == 1, "find did not wait for its turn")
        with pytest.raises(TimeoutError):
            await slow
        timed_out = loop.time()
        await until(lambda: [w.call for w in alice._waiters] == ["find"] and alice._service_turn.waiting() == 0,
                    "find did not get its turn")  # the request given up is forgotten
        assert loop.time() - timed_out >= 0.25
        assert not queued.done()
        queued.cancel()  # both redirects are on their way now: one of them is answered
        with pytest.raises(asyncio.CancelledError):
            await queued

    with_alice_and_bob(server, body)


def test_calls_in_line_fail_when_the_session_ends(server):
    async def body(alice: tolvane.AsyncClient, bob: tolvane.AsyncClient) -> None:
        alice.engine.pause_reading(True)
        calls = [asyncio.ensure_future(alice.account_info(1)), asyncio.ensure_future(alice.join_chat("Lounge")),
                 asyncio.ensure_future(alice.find(city="Springfield"))]
        await until(lambda: alice._service_turn.waiting() == 2, "the calls did not wait in line")
        await alice.log_off(timeout=10)  # the engine's own LoggedOff: nothing need be read
        alice.engine.pause_reading(False)
        for call in calls:
            with pytest.raises(tolvane.SessionClosed):
                await call
        assert line_is_free(alice)

    with_alice_and_bob(server, body)
