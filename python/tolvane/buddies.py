"""The server-stored buddy list as objects: ``BuddyList`` holds ``Group``s
of ``Buddy``s, filled from ``IncomingBuddyList`` and kept current by
``BuddyUpdate`` and ``BuddyPresence``.  ``AsyncClient.buddy_list`` is one."""
from __future__ import annotations

from dataclasses import dataclass, field
from typing import Dict, Iterator, List, Optional, Set, Tuple, TypeVar

from .events import BuddyPresence, BuddyUpdate, IncomingBuddyList, Presence


def normalize(name: str) -> str:
    """A screen name as the service compares names: blanks removed, lower
    case ("Al Ice" and "alice" are one user)."""
    return name.replace(" ", "").lower()


@dataclass
class Buddy:
    """A screen name of the list, and what his presence last said."""

    name: str
    #: The last presence kind the service reported (None: none yet).
    presence: Optional[Presence] = None
    #: Minutes idle when last reported (0: not idle, or offline).
    idle: int = 0
    #: The hash of his buddy icon when last reported (None: none named);
    #: ``AsyncClient.get_buddy_icon`` fetches the icon itself.
    icon_hash: Optional[bytes] = None

    @property
    def online(self) -> bool:
        """Signed on (as far as the service has told)."""
        return self.presence is not None and self.presence != Presence.LEFT

    @property
    def away(self) -> bool:
        """Away (or idle)."""
        return self.presence == Presence.AWAY


@dataclass
class Group:
    """A group of the list and its buddies, by name in the list's order."""

    name: str
    buddies: Dict[str, Buddy] = field(default_factory=dict)

    def __iter__(self) -> Iterator[Buddy]:
        return iter(self.buddies.values())

    def __len__(self) -> int:
        return len(self.buddies)

    def find(self, name: str) -> Optional[Buddy]:
        key = normalize(name)
        return next((b for b in self.buddies.values() if normalize(b.name) == key), None)


def parse_buddy_list(text: str) -> List[Tuple[str, List[str]]]:
    """The groups and members of ``IncomingBuddyList.buddy_list``: a
    "Group [NAME]" line, then one member per line, for each group."""
    groups: List[Tuple[str, List[str]]] = []
    for line in text.split("\r\n"):
        if line.startswith("Group [") and line.endswith("]"):
            groups.append((line[len("Group ["):-1], []))
        elif line and groups:
            groups[-1][1].append(line)
    return groups


V = TypeVar("V")


def _remember(table: Dict[str, V], key: str, value: V, bound: int) -> None:
    """Sets ``table[key]`` as its newest entry; past ``bound`` entries the
    oldest are forgotten."""
    if key in table:
        del table[key]
    table[key] = value
    while len(table) > bound:
        del table[next(iter(table))]


class BuddyList:
    """The stored list: ``groups`` (name -> :class:`Group`, in the list's
    order) and ``blocked`` (the names blocked).  Presence reaches the
    buddies as it arrives, and a buddy added later takes on what was last
    heard of him: of the last ``max_heard_of`` users heard of (4096 by
    default; the one heard of longest ago is forgotten first), so a service
    that reports ever new names does not make it grow without end."""

    def __init__(self, max_heard_of: int = 4096) -> None:
        if max_heard_of < 1:
            raise ValueError("max_heard_of must be at least 1")
        self.groups: Dict[str, Group] = {}
        self.blocked: Set[str] = set()
        self.max_heard_of = max_heard_of
        self._presence: Dict[str, Presence] = {}
        self._details: Dict[str, Tuple[int, Optional[bytes]]] = {}  # idle minutes, icon hash
        #: Whether the service sent the list (after sign-on).
        self.received = False

    def __iter__(self) -> Iterator[Buddy]:
        """Every buddy, group by group."""
        for group in self.groups.values():
            yield from group

    def __contains__(self, name: object) -> bool:
        return isinstance(name, str) and self.find(name) is not None

    def find(self, name: str) -> Optional[Buddy]:
        """The buddy with that screen name (in whichever group), or None."""
        for group in self.groups.values():
            found = group.find(name)
            if found is not None:
                return found
        return None

    def group_of(self, name: str) -> Optional[Group]:
        """The group that holds the buddy, or None."""
        return next((g for g in self.groups.values() if g.find(name) is not None), None)

    def group(self, name: str) -> Optional[Group]:
        """The group with that name (compared as screen names are), or None."""
        key = normalize(name)
        return next((g for g in self.groups.values() if normalize(g.name) == key), None)

    # --- kept current by the client ---------------------------------------------

    def load(self, event: IncomingBuddyList) -> None:
        """Takes the whole list the service sent."""
        groups: Dict[str, Group] = {}
        for group_name, members in parse_buddy_list(event.buddy_list):
            group = groups.setdefault(group_name, Group(group_name))
            for member in members:
                group.buddies[member] = self._heard_of(member)
        # Groups made this login that have no member yet are not in the
        # service's report: keep them.
        for name, group in self.groups.items():
            if name not in groups and not group.buddies:
                groups[name] = group
        self.groups = groups
        self.blocked = {line for line in event.blocked_users.split("\r\n") if line}
        self.received = True

    def update(self, event: BuddyUpdate) -> None:
        """Takes a presence change."""
        try:
            kind = Presence(event.update_type)
        except ValueError:
            return
        key = normalize(event.user_name)
        _remember(self._presence, key, kind, self.max_heard_of)
        if kind == Presence.LEFT:
            self._details.pop(key, None)
        for group in self.groups.values():
            found = group.find(event.user_name)
            if found is not None:
                found.presence = kind
                if kind == Presence.LEFT:
                    found.idle, found.icon_hash = 0, None

    def details(self, event: BuddyPresence) -> None:
        """Takes an arrival's details (idle minutes, icon hash)."""
        idle, icon_hash = max(0, event.idle_minutes), event.icon_hash or None
        _remember(self._details, normalize(event.user_name), (idle, icon_hash), self.max_heard_of)
        for group in self.groups.values():
            found = group.find(event.user_name)
            if found is not None:
                found.idle, found.icon_hash = idle, icon_hash

    def forget_presence(self) -> None:
        """Signed off: nobody's presence is known any more."""
        self._presence.clear()
        self._details.clear()
        for buddy in self:
            buddy.presence, buddy.idle, buddy.icon_hash = None, 0, None

    def _heard_of(self, name: str) -> Buddy:
        """A buddy that takes on what was last heard of him."""
        idle, icon_hash = self._details.get(normalize(name), (0, None))
        return Buddy(name, self._presence.get(normalize(name)), idle, icon_hash)

    def added_group(self, name: str) -> Group:
        return self.groups.setdefault(name, Group(name))

    def added(self, group: str, name: str) -> Buddy:
        buddy = self._heard_of(name)
        self.added_group(group).buddies[name] = buddy
        return buddy

    def removed(self, name: str) -> None:
        for group in self.groups.values():
            found = group.find(name)
            if found is not None:
                del group.buddies[found.name]

    def __repr__(self) -> str:
        inside = ", ".join(f"{g.name!r}: {[b.name for b in g]}" for g in self.groups.values())
        return f"BuddyList({{{inside}}}, blocked={sorted(self.blocked)})"
