"""The buddy list as objects: the stored list at sign-on, presence kept
current (idle minutes and icon hash too), a group made on demand, removing, blocking, and the server's
refusals raised as ListError with its code."""
from __future__ import annotations

import asyncio
import hashlib
from typing import Awaitable, Callable, TypeVar

import pytest

import tolvane
from tolvane import Presence
from test_async import Clients, with_clients

T = TypeVar("T")


async def until(predicate: Callable[[], bool], timeout: float = 10.0) -> None:
    for _ in range(int(timeout / 0.01)):
        if predicate():
            return
        await asyncio.sleep(0.01)
    assert predicate()


def test_the_stored_list_and_presence(server):
    server.add_stored_buddy("alice", "Buddies", "bob")
    server.add_stored_buddy("alice", "Work", "carol")

    async def body(c: Clients) -> None:
        alice = await c.sign_on("alice")
        groups = alice.buddy_list.groups
        assert list(groups) == ["Buddies", "Work"]
        assert [b.name for b in groups["Work"]] == ["carol"]
        bob = alice.buddy_list.find("BOB")
        assert bob is not None and not bob.online and bob.presence is None
        assert "Car Ol" in alice.buddy_list and "dave" not in alice.buddy_list

        other = await c.sign_on("bob")
        await until(lambda: bob.online)
        assert bob.presence is Presence.ARRIVED and not bob.away
        await other.set_away("out")
        await until(lambda: bob.away)
        assert bob.presence is Presence.AWAY and bob.online
        await other.return_from_away()
        await until(lambda: not bob.away)
        await other.log_off()
        await until(lambda: not bob.online)
        assert bob.presence is Presence.LEFT

    with_clients(server, body)


def test_a_buddy_shows_his_idle_minutes_and_icon_hash(server):
    server.add_stored_buddy("alice", "Buddies", "bob")
    icon = b"GIF89a\x01\x00\x01\x00\x00\x00\x00;"

    async def body(c: Clients) -> None:
        alice = await c.sign_on("alice")
        bob = alice.buddy_list.find("bob")
        assert bob is not None and (bob.idle, bob.icon_hash) == (0, None)
        other = await c.sign_on("bob")
        await until(lambda: bob.online)
        assert (bob.idle, bob.icon_hash) == (0, None)
        await other.call(lambda e: e.set_idle(42))
        await until(lambda: bob.idle >= 42)
        assert bob.idle < 45 and bob.online
        await other.call(lambda e: e.update_buddy_icon(icon, False))
        await until(lambda: bob.icon_hash is not None)
        assert bob.icon_hash == hashlib.md5(icon).digest()
        assert bob.idle >= 42  # still idle
        await other.log_off()
        await until(lambda: not bob.online)
        assert (bob.idle, bob.icon_hash) == (0, None)

    with_clients(server, body)


def test_adding_makes_the_group_and_the_server_keeps_it(server):
    async def body(c: Clients) -> None:
        alice = await c.sign_on("alice")
        assert alice.buddy_list.groups == {}
        await c.sign_on("bob")
        await alice.add_buddy("bob", "Friends")
        assert list(alice.buddy_list.groups) == ["Friends"]
        bob = alice.buddy_list.find("bob")
        assert bob is not None and alice.buddy_list.group_of("bob") is alice.buddy_list.groups["Friends"]
        # The server now reports his presence.
        await until(lambda: bob.online)
        await alice.add_buddy("carol", "friends")  # the group is found as names are compared
        assert [b.name for b in alice.buddy_list.groups["Friends"]] == ["bob", "carol"]

        await alice.remove_buddy("carol")
        assert alice.buddy_list.find("carol") is None
        await alice.block("mallory")
        assert alice.buddy_list.blocked == {"mallory"}
        await alice.unblock("mallory")
        assert alice.buddy_list.blocked == set()

        # A later sign-on gets the list back from the server.
        await alice.close()
        again = await c.sign_on("alice")
        assert [(g.name, [b.name for b in g]) for g in again.buddy_list.groups.values()] == [("Friends", ["bob"])]

    with_clients(server, body)


def test_refusals_raise_list_error_with_the_servers_code(server):
    server.add_stored_buddy("alice", "Buddies", "bob")

    async def body(c: Clients) -> None:
        alice = await c.sign_on("alice")
        cases = [
            ("a buddy already in the list", alice.add_buddy("bob", "Buddies"), 0x000A),
            ("removing a buddy the list does not hold", alice.remove_buddy("carol"), 0x0002),
        ]
        for what, call, code in cases:
            with pytest.raises(tolvane.ListError) as refused:
                await call
            assert refused.value.code == code, what
        assert [b.name for b in alice.buddy_list] == ["bob"]
        with pytest.raises(tolvane.InvalidArgument, match="3 to 16 letters and digits"):
            await alice.add_buddy("dave", "Co-Workers")
        assert list(alice.buddy_list.groups) == ["Buddies"]

    with_clients(server, body)


def test_what_is_heard_of_users_off_the_list_is_bounded_oldest_forgotten():
    # A service that reports ever new names: the table of what was heard
    # keeps the newest max_heard_of; the buddies of the list keep their own.
    buddies = tolvane.BuddyList(max_heard_of=3)
    buddies.load(tolvane.IncomingBuddyList("Group [Buddies]\r\nbob\r\n", ""))
    buddies.update(tolvane.BuddyUpdate("bob", int(Presence.AWAY)))
    buddies.details(tolvane.BuddyPresence("bob", int(Presence.AWAY), 7, b"\x01"))
    for i in range(10_000):
        name = f"stranger{i}"
        buddies.update(tolvane.BuddyUpdate(name, int(Presence.ARRIVED)))
        buddies.details(tolvane.BuddyPresence(name, int(Presence.ARRIVED), i, b""))
    assert len(buddies._presence) == 3 and len(buddies._details) == 3
    bob = buddies.find("bob")
    assert bob is not None and (bob.presence, bob.idle, bob.icon_hash) == (Presence.AWAY, 7, b"\x01")

    # Added later: the newest are still known, the oldest forgotten.
    assert buddies.added("Buddies", "stranger9999").idle == 9999
    assert buddies.added("Buddies", "stranger9997").presence == Presence.ARRIVED
    forgotten = buddies.added("Buddies", "stranger0")
    assert (forgotten.presence, forgotten.idle) == (None, 0)

    # Heard of again, a name is the newest once more: it outlives older ones.
    buddies.update(tolvane.BuddyUpdate("stranger9997", int(Presence.AWAY)))
    for name in ("x1", "x2"):
        buddies.update(tolvane.BuddyUpdate(name, int(Presence.ARRIVED)))
    assert list(buddies._presence) == ["stranger9997", "x1", "x2"]
    with pytest.raises(ValueError):
        tolvane.BuddyList(max_heard_of=0)
