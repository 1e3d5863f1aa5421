# The event names between BEGIN GENERATED and END GENERATED lines are written
# by surface/generate.py from surface/surface.toml.
"""Tolvane for Python: the OSCAR instant-messaging client engine.

>>> import asyncio, tolvane
>>> async def main() -> None:
...     async with tolvane.AsyncClient() as client:
...         @client.on(tolvane.IncomingIM)
...         async def echo(event: tolvane.IncomingIM) -> None:
...             await client.send_im(event.user_name, event.message)
...         await client.login("alice", "secret1", "127.0.0.1", 5190)
...         await asyncio.Event().wait()

``AsyncClient`` is the asyncio client (awaitable sign-on and requests,
handlers, ``events()``, the buddy list as objects); ``Client`` the one for
scripts and threads.  The events are the dataclasses of
``tolvane.events`` (``tolvane.IncomingIM``, ...); ``Server`` is the loopback
server.
"""
from __future__ import annotations

from . import events
from .aio import AsyncClient, Profile, Room, SessionEnd
from .buddies import Buddy, BuddyList, Group, normalize
from .client import Client, Loop, Settings, Text, TextEncoding
from .errors import (AdminFailed, InvalidArgument, ListError, LoginFailed, OutOfRange, RequestFailed, RuntimeFailure,
                     SessionClosed, StateError, TolvaneClosed, TolvaneError, TransferFailed)
from .events import Event, Presence
from .server import Server
from .text import Unsupported, html_from_text, plain_text

__all__ = ["AsyncClient", "Client", "Loop", "Server", "Settings", "Text", "TextEncoding", "Profile", "Room",
           "SessionEnd", "Buddy", "BuddyList", "Group", "normalize", "Event", "Presence", "events",
           "TolvaneError", "InvalidArgument", "OutOfRange", "StateError", "RuntimeFailure", "TolvaneClosed",
           "LoginFailed", "SessionClosed", "RequestFailed", "AdminFailed", "ListError", "TransferFailed",
           "Unsupported",
           "plain_text", "html_from_text"]

# Every event class.
# BEGIN GENERATED events (from surface/surface.toml)
from .events import (LoggedIn, LoggedOff, IncomingIM, Error, LoginError, ChatJoined, ChatUpdate, ChatLeft,
                     ConnectionEstablished, ConnectionClosed, AdminResult, IncomingPacket,
                     IncomingUserNamesOnEmail, IncomingWarning, IncomingProfile, IncomingCapabilities,
                     IncomingBuddyList, BuddyUpdate, RateLimitChange, IncomingChatMessage, IncomingBuddyIcon,
                     IncomingDirectoryInfo, IncomingRendevousRequest, IncomingNoIcon, IncomingAccountInfo,
                     IncomingUsersFound, IncomingNoUsersFound, IncomingDCRequest, DCEstablished, DCRejected,
                     IncomingDCFile, IncomingDCMessage, IncomingFileTransfer, IncomingTransferComplete,
                     IncomingFileDirectoryBlocked, IncomingFileTransferProgress, FileTransferComplete,
                     FileTransferRejected, FileTransferProgress, FileTransferConnectionEstablished,
                     DataDropped, ListChangeResult, IncomingMessage, BuddyPresence, SessionEnded,
                     Reconnecting, Reconnected, AdminError, RequestError)
__all__ += ["LoggedIn", "LoggedOff", "IncomingIM", "Error", "LoginError", "ChatJoined", "ChatUpdate",
            "ChatLeft", "ConnectionEstablished", "ConnectionClosed", "AdminResult", "IncomingPacket",
            "IncomingUserNamesOnEmail", "IncomingWarning", "IncomingProfile", "IncomingCapabilities",
            "IncomingBuddyList", "BuddyUpdate", "RateLimitChange", "IncomingChatMessage", "IncomingBuddyIcon",
            "IncomingDirectoryInfo", "IncomingRendevousRequest", "IncomingNoIcon", "IncomingAccountInfo",
            "IncomingUsersFound", "IncomingNoUsersFound", "IncomingDCRequest", "DCEstablished", "DCRejected",
            "IncomingDCFile", "IncomingDCMessage", "IncomingFileTransfer", "IncomingTransferComplete",
            "IncomingFileDirectoryBlocked", "IncomingFileTransferProgress", "FileTransferComplete",
            "FileTransferRejected", "FileTransferProgress", "FileTransferConnectionEstablished",
            "DataDropped", "ListChangeResult", "IncomingMessage", "BuddyPresence", "SessionEnded",
            "Reconnecting", "Reconnected", "AdminError", "RequestError"]
# END GENERATED events
