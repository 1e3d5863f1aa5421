"""send_im returns once the message has left: against the loopback server
with its rate limits (on by default), a burst fills the engine's queue and
the awaited message returns only when the queue behind it has drained; a
time-out says the message has not left yet (it still goes)."""
from __future__ import annotations

import asyncio
import time
from typing import List

import pytest

import tolvane
from test_async import Clients, with_clients

MAIN = 1


def test_send_im_returns_when_the_message_has_left_after_pacing(server):
    async def body(c: Clients) -> None:
        alice, bob = await c.sign_on("alice"), await c.sign_on("bob")
        got: List[str] = []
        bob.on(tolvane.IncomingIM, lambda event: got.append(event.message))

        # On an idle connection it leaves at once.
        started = time.monotonic()
        await alice.send_im("bob", "first")
        assert time.monotonic() - started < 1
        assert alice.engine.queued_snacs(MAIN) == 0

        # A burst, handed to the engine without waiting, fills the queue (from
        # a full IM class about seven IMs leave at once).
        for i in range(8):
            alice.engine.send_im("bob", f"burst {i}")
        queued = alice.engine.queued_snacs(MAIN)
        assert queued > 0, "the server's rate limits must hold the burst back for this test to mean anything"
        sent_before = alice.engine.sent_snacs(MAIN)

        started = time.monotonic()
        await alice.send_im("bob", "last", timeout=60)
        took = time.monotonic() - started
        assert alice.engine.queued_snacs(MAIN) == 0, "returned before the queue drained"
        assert alice.engine.sent_snacs(MAIN) - sent_before == queued + 1
        assert took > 0.5, f"returned after {took:.2f} s: too soon for a paced message"
        for _ in range(500):
            if "last" in got:
                break
            await asyncio.sleep(0.01)
        assert got == ["first"] + [f"burst {i}" for i in range(8)] + ["last"]

        # The levels are low now: the next one waits its turn, beyond a short time-out.
        with pytest.raises(TimeoutError, match=r"send_im\(\): the message has not left within 0.2 s"):
            await alice.send_im("bob", "late", timeout=0.2)
        assert alice._waiters == []
        for _ in range(3000):
            if "late" in got:
                break
            await asyncio.sleep(0.01)
        assert got[-1] == "late"

    with_clients(server, body)


def test_send_im_without_a_connection_says_so(server):
    async def main() -> None:
        async with tolvane.AsyncClient() as alice:
            with pytest.raises(tolvane.StateError, match="not sent"):
                await alice.send_im("bob", "nobody hears this")

    asyncio.run(asyncio.wait_for(main(), 30))
