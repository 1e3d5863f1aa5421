# The event classes between BEGIN GENERATED and END GENERATED lines are
# written by surface/generate.py from surface/surface.toml.
"""The engine's events as dataclasses, one class per event, named as the
engine names them: ``tolvane.IncomingIM``, ``tolvane.BuddyUpdate``, ...
Texts arrive as ``str``; binary data (frames, cookies, icons, files) as
``bytes``; numbers as ``int``; flags as ``bool``.

``IncomingPacket`` is the only mutable one: a callback may change its
``index`` and ``data``, and the engine goes on with what the callback leaves.
"""
from __future__ import annotations

import enum
from dataclasses import dataclass, fields
from typing import Any, ClassVar, Dict, Type


class Event:
    """Base of every event; ``name`` is the engine's name of the event (that
    of its class unless the class names it)."""

    name: ClassVar[str] = ""

    def __init_subclass__(cls, **kwargs: Any) -> None:
        super().__init_subclass__(**kwargs)
        if "name" not in vars(cls):
            cls.name = cls.__name__


class Presence(enum.IntEnum):
    """What a ``BuddyUpdate`` says (its ``update_type``)."""

    ARRIVED = 1        #: signed on, or his information changed
    LEFT = 2           #: signed off
    AWAY = 3           #: away (or idle)
    CLASS_CHANGED = 4  #: another user class


# How each field type arrives from the engine: "t" a text (pointer and
# length, decoded), "s" binary data (pointer and length), "i" an integer,
# "b" a boolean passed as an integer.
_KINDS = {"str": "t", "bytes": "s", "int": "i", "bool": "b"}


def argument_kinds(cls: Type[Event]) -> str:
    """The kinds of the engine's arguments for an event class, one letter per
    field in order ("t" text, "s" binary data, "i" integer, "b" boolean)."""
    return "".join(_KINDS[str(f.type)] for f in fields(cls))


# BEGIN GENERATED events (from surface/surface.toml)
@dataclass(frozen=True)
class LoggedIn(Event):
    """1. Sign-on set-up completed; the screen name as the server formats it."""
    user_name: str


@dataclass(frozen=True)
class LoggedOff(Event):
    """2. Signed off (LogOff, or the main service connection closed); the login name."""
    user_name: str


@dataclass(frozen=True)
class IncomingIM(Event):
    """3. An instant message arrived."""
    user_name: str
    message: str


@dataclass(frozen=True)
class Error(Event):
    """4. A SNAC error reply, or the icon socket failed (\"BART ERROR:...\")."""
    description: str


@dataclass(frozen=True)
class LoginError(Event):
    """5. The authorization server refused the sign-on, with its code."""
    error_code: int


@dataclass(frozen=True)
class ChatJoined(Event):
    """6. A chat room was joined; its id is the connection index of the room."""
    room_name: str
    room_exchange: int
    room_id: int


@dataclass(frozen=True)
class ChatUpdate(Event):
    """7. Someone entered (true) or left (false) a room."""
    room_id: int
    user_name: str
    in_room: bool


@dataclass(frozen=True)
class ChatLeft(Event):
    """8. The host left a room."""
    room_id: int
    user_name: str


@dataclass(frozen=True)
class ConnectionEstablished(Event):
    """9. A server connection finished connecting."""
    index: int


@dataclass(frozen=True)
class ConnectionClosed(Event):
    """10. The remote side closed the connection at that index."""
    index: int


@dataclass(frozen=True)
class AdminResult(Event):
    """11. Result of an account administration request (or an icon upload: 5, true)."""
    type: int
    success: bool


@dataclass
class IncomingPacket(Event):
    """12. Every frame of 10 bytes or more from a server connection, header included, before it is interpreted.  Both arguments may be changed: the engine goes on with the index and frame the handler leaves."""
    index: int
    data: bytes


@dataclass(frozen=True)
class IncomingUserNamesOnEmail(Event):
    """13. Screen names registered under an e-mail address (each followed by CR LF)."""
    email_address: str
    user_names: str
    user_count: int


@dataclass(frozen=True)
class IncomingWarning(Event):
    """14. The own warning level changed (percent)."""
    new_warning_level: int


@dataclass(frozen=True)
class IncomingProfile(Event):
    """15. Another user's profile, away message and online time (seconds)."""
    user_name: str
    profile: str
    away_message: str
    online_time: int


@dataclass(frozen=True)
class IncomingCapabilities(Event):
    """16. Another user's capabilities as text (\"Direct IM, Buddy Icon\")."""
    user_name: str
    capabilities: str


@dataclass(frozen=True)
class IncomingBuddyList(Event):
    """17. The server-stored list: groups with members, and blocked users."""
    buddy_list: str
    blocked_users: str


@dataclass(frozen=True)
class BuddyUpdate(Event):
    """18. A buddy arrived or changed (1), left (2), is away (3), other class (4)."""
    user_name: str
    update_type: int


@dataclass(frozen=True)
class RateLimitChange(Event):
    """19. The server changed the rate state."""
    rate_type: int
    is_rated: bool


@dataclass(frozen=True)
class IncomingChatMessage(Event):
    """20. A message in a chat room."""
    room_id: int
    user_name: str
    message: str


@dataclass(frozen=True)
class IncomingBuddyIcon(Event):
    """21. A buddy icon arrived."""
    user_name: str
    icon_data: bytes


@dataclass(frozen=True)
class IncomingDirectoryInfo(Event):
    """22. Directory information of a user."""
    user_name: str
    first_name: str
    last_name: str
    middle_name: str
    maiden_name: str
    country_abrev: str
    state: str
    city: str
    nick_name: str
    zip: str
    address: str


@dataclass(frozen=True)
class IncomingRendevousRequest(Event):
    """23. A rendezvous proposal for a feature the engine does not carry itself."""
    request_id: bytes
    user_name: str
    user_class: bytes
    user_status: bytes
    ip: str
    port: int
    extension_data: bytes


@dataclass(frozen=True)
class IncomingNoIcon(Event):
    """24. A fetched icon reply that holds no complete image."""
    user_name: str


@dataclass(frozen=True)
class IncomingAccountInfo(Event):
    """25. Account information: 1 formatted name, 2 e-mail, 3 registration status."""
    info: str
    type: int


@dataclass(frozen=True)
class IncomingUsersFound(Event):
    """26. Directory search results (each name followed by CR LF)."""
    users: str


@dataclass(frozen=True)
class IncomingNoUsersFound(Event):
    """27. A directory search found nobody."""


@dataclass(frozen=True)
class IncomingDCRequest(Event):
    """28. A direct IM proposal arrived."""
    user_name: str


@dataclass(frozen=True)
class DCEstablished(Event):
    """29. A direct IM connection is up."""
    user_name: str


@dataclass(frozen=True)
class DCRejected(Event):
    """30. A direct IM proposal was cancelled or refused."""
    user_name: str


@dataclass(frozen=True)
class IncomingDCFile(Event):
    """31. A file embedded in a direct IM."""
    user_name: str
    file_name: str
    file: bytes


@dataclass(frozen=True)
class IncomingDCMessage(Event):
    """32. A direct IM message."""
    user_name: str
    message: str


@dataclass(frozen=True)
class IncomingFileTransfer(Event):
    """33. A single-file transfer proposal."""
    user_name: str
    file_name: str
    bytes: int


@dataclass(frozen=True)
class IncomingTransferComplete(Event):
    """34. Declared for hosts written against the original interface; never raised."""
    file_data: bytes


@dataclass(frozen=True)
class IncomingFileDirectoryBlocked(Event):
    """35. A file proposal for several files, which the engine does not take."""
    user_name: str


@dataclass(frozen=True)
class IncomingFileTransferProgress(Event):
    """36. Receiving progress of a file."""
    percent: int
    bytes_in: int


@dataclass(frozen=True)
class FileTransferComplete(Event):
    """37. A file transfer ended."""


@dataclass(frozen=True)
class FileTransferRejected(Event):
    """38. A file transfer was cancelled by the peer."""
    user_name: str


@dataclass(frozen=True)
class FileTransferProgress(Event):
    """39. Sending progress of a file."""
    percent: int
    bytes_out: int


@dataclass(frozen=True)
class FileTransferConnectionEstablished(Event):
    """40. The receiver of a file connected."""


@dataclass(frozen=True)
class DataDropped(Event):
    """41. Data could not be sent because the connection is not up."""
    index: int
    data: bytes


@dataclass(frozen=True)
class ListChangeResult(Event):
    """42. The server's answer to a change of the stored list (13,0E), one per item: the item's name, its type (0 buddy, 1 group, 3 deny, 4 privacy), the change (1 add, 2 update, 3 remove) and the server's status (0 done, 2 not found, 3 already there, 10 invalid, 12 the list is full, 14 authorization needed, ...).  An answer to a change the engine did not send (an icon item's, a SNAC the host sent) is not reported."""
    item_name: str
    item_type: int
    change: int
    code: int


@dataclass(frozen=True)
class IncomingMessage(Event):
    """43. An instant message (channel 1) or a direct-IM message, raised after IncomingIM or IncomingDCMessage: the sender; the plain text (PlainText of the body); the body as the host gets it (the text of IncomingIM); the charset word the wire carried (0x0000 ASCII, 0x0002 UCS-2BE, 0x0003 ISO-8859-1); whether it is an automatic reply (TLV 0x0004), whether the sender wants typing notifications (TLV 0x000B), and the server's time stamp in seconds since 1970 (TLV 0x0016; 0: none).  Its event line is IncomingMessage NAME PLAIN-TEXT CHARSET FLAGS, FLAGS being a comma list of auto, typing and time=SECONDS, or - when none holds."""
    sender: str
    text: str
    html: str
    charset: int
    auto_response: bool
    typing_wanted: bool
    timestamp: int


@dataclass(frozen=True)
class BuddyPresence(Event):
    """44. The details of a buddy's arrival or change of state (03,0B), raised after its BuddyUpdate: the name, the same type (1 online, 3 away, 4 another class), the minutes idle (TLV 0x0004 of the user info block; 0: not idle) and the hash of the buddy icon the block names (TLV 0x001D; empty: none)."""
    user_name: str
    update_type: int
    idle_minutes: int
    icon_hash: bytes


@dataclass(frozen=True)
class SessionEnded(Event):
    """45. The server ended the session and said why (the sign-off of a login that sent multiConnection), before LoggedOff: its code and a text for it (1: \"signed on from another location\"), with the page the server named appended."""
    code: int
    reason: str


@dataclass(frozen=True)
class Reconnecting(Event):
    """46. The main connection was lost (or a new sign-on failed) and reconnect is on: the engine signs on again after delayMs; attempt counts from 1, reason says what happened."""
    attempt: int
    delay_ms: int
    reason: str


@dataclass(frozen=True)
class Reconnected(Event):
    """47. A sign-on made by reconnect completed (after its LoggedIn); what the host had set has been sent again and the rooms are being joined again."""
    attempt: int


@dataclass(frozen=True)
class AdminError(Event):
    """48. An account administration change was refused with the server's error code (TLV 0x0008 of its 07,03 or 07,05 reply: 1 a format that is not the same name, 2 a wrong old password or an unusable new one, 0x23 no e-mail address, ...), raised just before its AdminResult false: the change's type as AdminResult gives it and the code."""
    type: int
    code: int


@dataclass(frozen=True)
class RequestError(Event):
    """49. A service's error reply (subtype 01 of any family but 0), raised for each one just before its Error (not for the refusal of a service request that asked for SSL, which the engine sends again without): the connection index, the family, the request id of the SNAC it refuses (the request's own, as sent; as a signed 32-bit number), the error code word and its text (that of Error; empty for a code without one, which raises no Error)."""
    index: int
    family: int
    request_id: int
    code: int
    description: str
# END GENERATED events


# Every event class by its name, in the engine's order.
EVENT_TYPES: Dict[str, Type[Event]] = {cls.name: cls for cls in Event.__subclasses__()}

__all__ = ["Event", "EVENT_TYPES", "Presence"] + list(EVENT_TYPES)
