"""The three ways events arrive (callbacks, a blocking iterator, async for),
calls from inside callbacks, IncomingPacket's writable frame, diagnostics
in logging, the queue's bound and closing with events pending."""
from __future__ import annotations

import asyncio
import logging
import threading
import time

import pytest

import tolvane
from tolvane import events


def wait_until(predicate, timeout=10.0):
    deadline = time.monotonic() + timeout
    while not predicate():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.01)
    return True


def test_callbacks_run_on_the_loop_and_may_call_the_client(sign_on, caplog):
    alice, bob = sign_on("alice"), sign_on("bob")
    seen = []
    threads = set()

    @bob.on("IncomingIM")
    def raises_first(event):
        raise RuntimeError("a broken handler")

    @bob.on(events.IncomingIM)
    def echo(event):
        threads.add(threading.get_ident())
        seen.append(event.message)
        # A call from inside a callback runs at once, on the loop's thread.
        assert bob.loop.in_thread()
        bob.send_im(event.user_name, "echo " + event.message)

    everything = []
    bob.on("*", lambda e: everything.append(e.name))

    with caplog.at_level(logging.ERROR, logger="tolvane"):
        alice.send_im("bob", b"one")
        alice.send_im("bob", b"two")
        assert alice.wait_for("IncomingIM").message == "echo one"
        assert alice.wait_for("IncomingIM").message == "echo two"
    assert seen == ["one", "two"]
    assert threads == {bob.loop._ident}
    # The "*" handler runs after echo, which may have been answered already.
    assert wait_until(lambda: everything.count("IncomingIM") == 2)
    # The raising handler was reported each time, and the events went on.
    assert sum("a broken handler" in r.getMessage() or (r.exc_info and "a broken handler" in str(r.exc_info[1]))
               for r in caplog.records) == 2

    bob.off("IncomingIM", echo)
    alice.send_im("bob", b"three")
    bob.wait_for("IncomingIM", where=lambda e: e.message == "three")
    assert seen == ["one", "two"]


def test_blocking_iterator_and_next_event(sign_on):
    alice, bob = sign_on("alice"), sign_on("bob")
    for text in (b"a", b"b", b"c"):
        alice.send_im("bob", text)
    got = []
    for event in bob:
        if isinstance(event, events.IncomingIM):
            got.append(event.message)
            if len(got) == 3:
                break
    assert got == ["a", "b", "c"]
    assert bob.next_event(timeout=5).name == "IncomingMessage"  # the last one's, after its IncomingIM
    with pytest.raises(TimeoutError):
        bob.next_event(timeout=0.05)


def test_async_for(sign_on):
    alice, bob = sign_on("alice", text_encoding="bytes"), sign_on("bob")

    async def main():
        async def collect():
            got = []
            async for event in bob.events():
                if event.name == "IncomingIM":
                    got.append(event.message)
                    if len(got) == 2:
                        return got
            return got

        task = asyncio.create_task(collect())
        await asyncio.sleep(0)
        alice.send_im("bob", b"\x00async")
        alice.send_im("bob", b"\xffio")
        return await asyncio.wait_for(task, 10)

    # 0xFF under the ASCII label reads as Windows-1252.
    assert asyncio.run(main()) == ["\x00async", "\u00ffio"]


def test_incoming_packet_frame_is_writable_and_diagnostics_reach_logging(sign_on, caplog):
    alice, bob = sign_on("alice"), sign_on("bob")

    @bob.on("IncomingPacket")
    def rewrite(event):
        if b"REWRITE-ME" in event.data:
            event.data = event.data.replace(b"REWRITE-ME", b"rewritten!")
        elif b"BREAK-ME" in event.data:
            event.data = event.data[:6 + 10 + 4]  # a message cut short after its cookie

    alice.send_im("bob", b"REWRITE-ME")
    assert bob.wait_for("IncomingIM").message == "rewritten!"

    with caplog.at_level(logging.WARNING, logger="tolvane"):
        alice.send_im("bob", b"BREAK-ME")
        alice.send_im("bob", b"after")
        assert bob.wait_for("IncomingIM").message == "after"
    assert any(r.name == "tolvane" and "dropped a frame" in r.getMessage() for r in caplog.records)


def drain(client):
    got = []
    while True:
        try:
            got.append(client.next_event(timeout=0.2))
        except TimeoutError:
            return got


@pytest.mark.parametrize("queue_packets", [False, True])
def test_packets_are_queued_only_on_request(server, make_client, queue_packets):
    client = make_client(queue_packets=queue_packets)
    client.login("alice", "secret1", "127.0.0.1", server.port)
    names = []
    while not names or names[-1] != "LoggedIn":
        names.append(client.next_event(timeout=10).name)
    assert ("IncomingPacket" in names) == queue_packets
    if queue_packets:
        assert names.index("IncomingPacket") < names.index("LoggedIn")


# A sender keeps to a few messages per test: the loopback server may enforce
# the service's message rate, which drops a longer burst.
def test_queue_bound_pauses_reading_and_loses_nothing(sign_on):
    bound = 3
    alice = sign_on("alice", pacing=False)  # the receiver's queue is under test, not the sender's pacing
    bob = sign_on("bob", max_queued=bound)
    drain(bob)  # the sign-on's events
    count = 7
    for i in range(count):
        alice.send_im("bob", b"m%02d" % i)
    assert wait_until(lambda: bob.queued >= bound)
    assert wait_until(lambda: bob.reading_paused())
    time.sleep(0.3)  # what a reader that did not pause would have taken by now
    assert bound <= bob.queued <= bound + 1
    got = []
    for _ in range(count):  # each IncomingIM, then its IncomingMessage, in order
        im, message = bob.next_event(timeout=10), bob.next_event(timeout=10)
        assert (im.name, message.name) == ("IncomingIM", "IncomingMessage")
        assert message.text == im.message
        got.append(im.message)
    assert got == ["m%02d" % i for i in range(count)]
    assert wait_until(lambda: not bob.reading_paused())


def test_wait_for_keeps_every_other_event_and_pauses_at_twice_the_bound(sign_on, caplog):
    bound = 3
    alice = sign_on("alice", pacing=False)  # the receiver's queue is under test, not the sender's pacing
    bob = sign_on("bob", max_queued=bound)
    drain(bob)
    count = 7  # 14 events: beyond twice the bound
    for i in range(count):
        alice.send_im("bob", b"m%02d" % i)
    assert wait_until(lambda: bob.reading_paused())
    # m02 is the fifth event: reading goes on past the bound to reach it.
    assert bob.wait_for(tolvane.IncomingIM, where=lambda e: e.message == "m02", timeout=10).message == "m02"
    # What never comes: reading stops again at twice the bound, nothing is let go.
    with caplog.at_level(logging.WARNING, logger="tolvane"):
        with pytest.raises(TimeoutError):
            bob.wait_for("IncomingIM", where=lambda e: e.message == "never", timeout=1.5)
    assert any("wait_for" in r.getMessage() and "pauses" in r.getMessage() for r in caplog.records)
    assert not any("let go" in r.getMessage() for r in caplog.records)
    assert 2 * bound <= bob.queued <= 2 * bound + 1
    assert bob.reading_paused()
    time.sleep(0.3)  # a reader that did not pause would have taken more by now
    assert bob.queued <= 2 * bound + 1
    left = []
    while len(left) < 2 * count - 1:
        left.append(bob.next_event(timeout=10))
    expected = []
    for i in range(count):
        expected += [] if i == 2 else [("IncomingIM", "m%02d" % i)]
        expected += [("IncomingMessage", "m%02d" % i)]
    assert [(e.name, e.message if isinstance(e, tolvane.IncomingIM) else e.text) for e in left] == expected
    assert wait_until(lambda: not bob.reading_paused())


def test_closing_with_events_pending(server, sign_on):
    alice = sign_on("alice", pacing=False)
    bob = sign_on("bob", max_queued=2)
    drain(bob)
    for i in range(5):
        alice.send_im("bob", b"pending %d" % i)
    assert wait_until(lambda: bob.queued >= 2)
    bob.close()
    assert bob.closed
    left = list(bob)  # what was queued is still there; then the iterator ends
    assert 2 <= len(left) <= 10
    # Each message is an IncomingIM, then an IncomingMessage.
    assert [e.name for e in left] == ["IncomingIM", "IncomingMessage"] * (len(left) // 2) + ["IncomingIM"] * (len(left) % 2)
    ims = [e.message for e in left if isinstance(e, tolvane.IncomingIM)]
    assert ims == ["pending %d" % i for i in range(len(ims))]
    with pytest.raises(tolvane.TolvaneClosed):
        bob.next_event(timeout=1)
    with pytest.raises(tolvane.TolvaneClosed):
        bob.send_im("alice", "after close")
    bob.close()  # twice is harmless
    # The other clients are unaffected.
    assert wait_until(lambda: not server.is_online("bob"))
    carol = sign_on("carol")
    alice.send_im("carol", b"still here")
    assert carol.wait_for("IncomingIM").message == "still here"


def test_close_from_inside_a_callback(sign_on):
    alice, bob = sign_on("alice"), sign_on("bob")
    bob.on("IncomingIM", lambda e: bob.close())
    alice.send_im("bob", b"bye")
    assert wait_until(lambda: bob.closed and bob._handle is None)
    assert [e.name for e in bob if e.name == "IncomingIM"] == ["IncomingIM"]


def test_clients_sharing_one_loop_call_each_other_from_callbacks(server, make_client):
    loop = tolvane.Loop()
    alice, bob = make_client(loop=loop), make_client(loop=loop)
    for client, name, password in ((alice, "alice", "secret1"), (bob, "bob", "secret2")):
        client.login(name, password, "127.0.0.1", server.port)
        client.wait_for("LoggedIn")
    assert wait_until(lambda: server.is_online("alice") and server.is_online("bob"))
    answers = []

    # From bob's callback, a call on alice (same loop) runs at once.
    @bob.on("IncomingIM")
    def relay(event):
        answers.append(alice.get_chat_id("no such room"))
        bob.send_im(event.user_name, b"seen")

    alice.send_im("bob", b"hello")
    assert alice.wait_for("IncomingIM").message == "seen"
    assert answers == [0]
    loop.close()  # closes both clients first
    assert alice.closed and bob.closed
    with pytest.raises(tolvane.TolvaneClosed):
        alice.send_im("bob", "after")
