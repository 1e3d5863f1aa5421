"""The engine's events as dataclasses, one class per event, named as the
engine names them.  Protocol text arrives as ``bytes`` (one byte per
character, unchanged); numbers as ``int``; flags as ``bool``.

``IncomingPacket`` is the only mutable one: a callback may change its
``index`` and ``data``, and the engine goes on with what the callback leaves.
"""
from __future__ import annotations

from dataclasses import dataclass
from typing import ClassVar, Dict, Type


class Event:
    """Base of every event; ``name`` is the engine's name of the event."""

    name: ClassVar[str] = ""


@dataclass(frozen=True)
class LoggedIn(Event):
    """1. Sign-on set-up completed; the screen name as the server formats it."""
    name: ClassVar[str] = "LoggedIn"
    user_name: bytes


@dataclass(frozen=True)
class LoggedOff(Event):
    """2. Signed off (LogOff, or the main service connection closed); the login name."""
    name: ClassVar[str] = "LoggedOff"
    user_name: bytes


@dataclass(frozen=True)
class IncomingIM(Event):
    """3. An instant message arrived."""
    name: ClassVar[str] = "IncomingIM"
    user_name: bytes
    message: bytes


@dataclass(frozen=True)
class Error(Event):
    """4. A SNAC error reply, or the icon socket failed (\"BART ERROR:...\")."""
    name: ClassVar[str] = "Error"
    description: bytes


@dataclass(frozen=True)
class LoginError(Event):
    """5. The authorization server refused the sign-on, with its code."""
    name: ClassVar[str] = "LoginError"
    error_code: int


@dataclass(frozen=True)
class ChatJoined(Event):
    """6. A chat room was joined; its id is the connection index of the room."""
    name: ClassVar[str] = "ChatJoined"
    room_name: bytes
    room_exchange: int
    room_id: int


@dataclass(frozen=True)
class ChatUpdate(Event):
    """7. Someone entered (true) or left (false) a room."""
    name: ClassVar[str] = "ChatUpdate"
    room_id: int
    user_name: bytes
    in_room: bool


@dataclass(frozen=True)
class ChatLeft(Event):
    """8. The host left a room."""
    name: ClassVar[str] = "ChatLeft"
    room_id: int
    user_name: bytes


@dataclass(frozen=True)
class ConnectionEstablished(Event):
    """9. A server connection finished connecting."""
    name: ClassVar[str] = "ConnectionEstablished"
    index: int


@dataclass(frozen=True)
class ConnectionClosed(Event):
    """10. The remote side closed the connection at that index."""
    name: ClassVar[str] = "ConnectionClosed"
    index: int


@dataclass(frozen=True)
class AdminResult(Event):
    """11. Result of an account administration request (or an icon upload: 5, true)."""
    name: ClassVar[str] = "AdminResult"
    type: int
    success: bool


@dataclass
class IncomingPacket(Event):
    """12. Every frame of 10 bytes or more from a server connection, header included, before it is interpreted.  Both arguments may be changed: the engine goes on with the index and frame the handler leaves."""
    name: ClassVar[str] = "IncomingPacket"
    index: int
    data: bytes


@dataclass(frozen=True)
class IncomingUserNamesOnEmail(Event):
    """13. Screen names registered under an e-mail address (each followed by CR LF)."""
    name: ClassVar[str] = "IncomingUserNamesOnEmail"
    email_address: bytes
    user_names: bytes
    user_count: int


@dataclass(frozen=True)
class IncomingWarning(Event):
    """14. The own warning level changed (percent)."""
    name: ClassVar[str] = "IncomingWarning"
    new_warning_level: int


@dataclass(frozen=True)
class IncomingProfile(Event):
    """15. Another user's profile, away message and online time (seconds)."""
    name: ClassVar[str] = "IncomingProfile"
    user_name: bytes
    profile: bytes
    away_message: bytes
    online_time: int


@dataclass(frozen=True)
class IncomingCapabilities(Event):
    """16. Another user's capabilities as text (\"Direct IM, Buddy Icon\")."""
    name: ClassVar[str] = "IncomingCapabilities"
    user_name: bytes
    capabilities: bytes


@dataclass(frozen=True)
class IncomingBuddyList(Event):
    """17. The server-stored list: groups with members, and blocked users."""
    name: ClassVar[str] = "IncomingBuddyList"
    buddy_list: bytes
    blocked_users: bytes


@dataclass(frozen=True)
class BuddyUpdate(Event):
    """18. A buddy arrived or changed (1), left (2), is away (3), other class (4)."""
    name: ClassVar[str] = "BuddyUpdate"
    user_name: bytes
    update_type: int


@dataclass(frozen=True)
class RateLimitChange(Event):
    """19. The server changed the rate state."""
    name: ClassVar[str] = "RateLimitChange"
    rate_type: int
    is_rated: bool


@dataclass(frozen=True)
class IncomingChatMessage(Event):
    """20. A message in a chat room."""
    name: ClassVar[str] = "IncomingChatMessage"
    room_id: int
    user_name: bytes
    message: bytes


@dataclass(frozen=True)
class IncomingBuddyIcon(Event):
    """21. A buddy icon arrived."""
    name: ClassVar[str] = "IncomingBuddyIcon"
    user_name: bytes
    icon_data: bytes


@dataclass(frozen=True)
class IncomingDirectoryInfo(Event):
    """22. Directory information of a user."""
    name: ClassVar[str] = "IncomingDirectoryInfo"
    user_name: bytes
    first_name: bytes
    last_name: bytes
    middle_name: bytes
    maiden_name: bytes
    country_abrev: bytes
    state: bytes
    city: bytes
    nick_name: bytes
    zip: bytes
    address: bytes


@dataclass(frozen=True)
class IncomingRendevousRequest(Event):
    """23. A rendezvous proposal for a feature the engine does not carry itself."""
    name: ClassVar[str] = "IncomingRendevousRequest"
    request_id: bytes
    user_name: bytes
    user_class: bytes
    user_status: bytes
    ip: bytes
    port: int
    extension_data: bytes


@dataclass(frozen=True)
class IncomingNoIcon(Event):
    """24. A fetched icon reply that holds no complete image."""
    name: ClassVar[str] = "IncomingNoIcon"
    user_name: bytes


@dataclass(frozen=True)
class IncomingAccountInfo(Event):
    """25. Account information: 1 formatted name, 2 e-mail, 3 registration status."""
    name: ClassVar[str] = "IncomingAccountInfo"
    info: bytes
    type: int


@dataclass(frozen=True)
class IncomingUsersFound(Event):
    """26. Directory search results (each name followed by CR LF)."""
    name: ClassVar[str] = "IncomingUsersFound"
    users: bytes


@dataclass(frozen=True)
class IncomingNoUsersFound(Event):
    """27. A directory search found nobody."""
    name: ClassVar[str] = "IncomingNoUsersFound"


@dataclass(frozen=True)
class IncomingDCRequest(Event):
    """28. A direct IM proposal arrived."""
    name: ClassVar[str] = "IncomingDCRequest"
    user_name: bytes


@dataclass(frozen=True)
class DCEstablished(Event):
    """29. A direct IM connection is up."""
    name: ClassVar[str] = "DCEstablished"
    user_name: bytes


@dataclass(frozen=True)
class DCRejected(Event):
    """30. A direct IM proposal was cancelled or refused."""
    name: ClassVar[str] = "DCRejected"
    user_name: bytes


@dataclass(frozen=True)
class IncomingDCFile(Event):
    """31. A file embedded in a direct IM."""
    name: ClassVar[str] = "IncomingDCFile"
    user_name: bytes
    file_name: bytes
    file: bytes


@dataclass(frozen=True)
class IncomingDCMessage(Event):
    """32. A direct IM message."""
    name: ClassVar[str] = "IncomingDCMessage"
    user_name: bytes
    message: bytes


@dataclass(frozen=True)
class IncomingFileTransfer(Event):
    """33. A single-file transfer proposal."""
    name: ClassVar[str] = "IncomingFileTransfer"
    user_name: bytes
    file_name: bytes
    bytes: int


@dataclass(frozen=True)
class IncomingTransferComplete(Event):
    """34. Declared for hosts written against the original interface; never raised."""
    name: ClassVar[str] = "IncomingTransferComplete"
    file_data: bytes


@dataclass(frozen=True)
class IncomingFileDirectoryBlocked(Event):
    """35. A file proposal for several files, which the engine does not take."""
    name: ClassVar[str] = "IncomingFileDirectoryBlocked"
    user_name: bytes


@dataclass(frozen=True)
class IncomingFileTransferProgress(Event):
    """36. Receiving progress of a file."""
    name: ClassVar[str] = "IncomingFileTransferProgress"
    percent: int
    bytes_in: int


@dataclass(frozen=True)
class FileTransferComplete(Event):
    """37. A file transfer ended."""
    name: ClassVar[str] = "FileTransferComplete"


@dataclass(frozen=True)
class FileTransferRejected(Event):
    """38. A file transfer was cancelled by the peer."""
    name: ClassVar[str] = "FileTransferRejected"
    user_name: bytes


@dataclass(frozen=True)
class FileTransferProgress(Event):
    """39. Sending progress of a file."""
    name: ClassVar[str] = "FileTransferProgress"
    percent: int
    bytes_out: int


@dataclass(frozen=True)
class FileTransferConnectionEstablished(Event):
    """40. The receiver of a file connected."""
    name: ClassVar[str] = "FileTransferConnectionEstablished"


@dataclass(frozen=True)
class DataDropped(Event):
    """41. Data could not be sent because the connection is not up."""
    name: ClassVar[str] = "DataDropped"
    index: int
    data: bytes


# Every event class by its name, in the engine's order.
EVENT_TYPES: Dict[str, Type[Event]] = {cls.name: cls for cls in Event.__subclasses__()}

__all__ = ["Event", "EVENT_TYPES"] + list(EVENT_TYPES)
