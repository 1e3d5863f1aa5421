"""AsyncClient's session against the loopback server: a session the server
ends fails the calls under way at once and ends wait_closed; with reconnect
on, a server that goes away and comes back on its port gives Reconnecting,
Reconnected and logged_in back."""
from __future__ import annotations

import asyncio
import time
from typing import List

import pytest

import tolvane
from conftest import PASSWORDS
from test_async import run


def test_a_second_sign_on_ends_the_first_session_and_fails_its_calls_at_once(server):
    async def main() -> None:
        async with tolvane.AsyncClient() as first, tolvane.AsyncClient() as second:
            await first.login("alice", "secret1", "127.0.0.1", server.port)
            assert first.logged_in
            pending = asyncio.ensure_future(first.wait_for(tolvane.IncomingWarning, timeout=30))
            closed = asyncio.ensure_future(first.wait_closed())
            await asyncio.sleep(0.05)
            assert not pending.done() and not closed.done()

            started = time.monotonic()
            await second.login("alice", "secret1", "127.0.0.1", server.port)
            with pytest.raises(tolvane.SessionClosed) as ended:
                await pending
            assert time.monotonic() - started < 10  # not the call's 30 s
            assert (ended.value.code, ended.value.call) == (1, "wait_for")
            assert ended.value.reason.startswith("signed on from another location")
            assert isinstance(ended.value, tolvane.TolvaneError)
            assert await closed == tolvane.SessionEnd(1, ended.value.reason)
            assert not first.logged_in and second.logged_in
            # Ended before the call: a new call waits for nothing and says so.
            assert (await first.wait_closed(timeout=1)).code == 1

            # The second one's own sign-off ends its session with code 0; his
            # log_off itself returns.
            closing = asyncio.ensure_future(second.wait_closed())
            await second.log_off()
            assert await asyncio.wait_for(closing, 10) == tolvane.SessionEnd(0, "signed off")

    run(main())


def test_a_lost_connection_without_reconnect_ends_the_session(server):
    async def main() -> None:
        async with tolvane.AsyncClient() as alice:
            await alice.login("alice", "secret1", "127.0.0.1", server.port)
            pending = asyncio.ensure_future(alice.wait_for(tolvane.IncomingWarning, timeout=30))
            await asyncio.sleep(0.05)
            server.stop()
            end = await alice.wait_closed(timeout=10)
            assert end.code == 0 and "lost" in end.reason
            with pytest.raises(tolvane.SessionClosed):
                await pending
            assert not alice.logged_in

    run(main())


def test_reconnection_across_a_server_restart_on_the_same_port():
    async def main(server: tolvane.Server) -> None:
        port = server.port
        seen: List[str] = []
        async with tolvane.AsyncClient(reconnect=True) as alice:
            alice.on("*", lambda event: seen.append(event.name))
            await alice.login("alice", "secret1", "127.0.0.1", port)
            closed = asyncio.ensure_future(alice.wait_closed())
            back = asyncio.ensure_future(alice.wait_for(tolvane.Reconnected, timeout=40))
            server.stop()
            lost = await alice.wait_for(tolvane.Reconnecting, timeout=10)
            assert lost.attempt == 1 and lost.delay_ms > 0
            assert not alice.logged_in
            await asyncio.sleep(0.1)
            assert not closed.done() and not back.done()  # a reconnection is no end

            restarted = tolvane.Server(PASSWORDS, port=port)
            try:
                assert restarted.port == port
                again = await back
                assert again.attempt >= 1
                assert alice.logged_in
                assert not closed.done()
                assert seen.index("LoggedOff") < seen.index("Reconnecting") < seen.index("Reconnected")
                assert seen[seen.index("Reconnected") - 1] == "LoggedIn"
                for _ in range(500):
                    if restarted.is_online("alice"):
                        break
                    await asyncio.sleep(0.01)
                assert restarted.is_online("alice")
                await alice.log_off()
                assert await closed == tolvane.SessionEnd(0, "signed off")
            finally:
                restarted.stop()

    with tolvane.Server(PASSWORDS) as first:
        run(main(first))
