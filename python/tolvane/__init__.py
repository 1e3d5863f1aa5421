"""Tolvane for Python: the OSCAR instant-messaging client engine.

>>> import tolvane
>>> client = tolvane.Client()
>>> @client.on("IncomingIM")
... def echo(event):
...     client.send_im(event.user_name, event.message)
>>> client.login("alice", "secret1", "127.0.0.1", 5190)

See ``Client`` for the methods, properties and the three ways events
arrive, ``tolvane.events`` for the events and ``Server`` for the loopback
server.
"""
from __future__ import annotations

from . import events
from .client import Client, Loop, Settings, Text
from .errors import InvalidArgument, OutOfRange, RuntimeFailure, StateError, TolvaneClosed, TolvaneError
from .events import *  # noqa: F401,F403  (every event class)
from .server import Server

__all__ = ["Client", "Loop", "Server", "Settings", "Text", "events", "TolvaneError", "InvalidArgument",
           "OutOfRange", "StateError", "RuntimeFailure", "TolvaneClosed"] + list(events.EVENT_TYPES)
