"""``Server``: the loopback OSCAR server, for tests and demos."""
from __future__ import annotations

import atexit
import ctypes
import weakref
from typing import Any, Mapping, Optional

from . import _native
from .errors import TolvaneClosed, error_for

DEFAULT_ACCOUNTS = {"alice": "secret1", "bob": "secret2"}

_live_servers: "weakref.WeakSet[Server]" = weakref.WeakSet()


@atexit.register
def _stop_everything() -> None:
    for server in list(_live_servers):
        try:
            server.stop()
        except Exception:
            pass


def _b(value: Any) -> bytes:
    return value.encode("latin-1") if isinstance(value, str) else bytes(value)


class Server:
    """The loopback OSCAR server on a thread of its own: the authorization
    service, the main service and chat rooms, by default on 127.0.0.1 and a
    free port.  ``accounts`` maps names to passwords (alice/secret1 and
    bob/secret2 when not given).

    >>> with Server() as server:
    ...     client.login("alice", "secret1", server.address, server.port)
    """

    def __init__(self, accounts: Optional[Mapping[Any, Any]] = None, port: int = 0,
                 address: str = "127.0.0.1") -> None:
        self._lib = _native.loopback()
        handle = ctypes.c_void_p()
        self._check(self._lib.tolvane_server_start(address.encode("ascii"), port, ctypes.byref(handle)))
        self._handle: Optional[int] = handle.value
        self.address = address
        _live_servers.add(self)
        for name, password in (DEFAULT_ACCOUNTS if accounts is None else accounts).items():
            self.add_account(name, password)

    def _check(self, status: int) -> None:
        if status:
            raise error_for(status, _native.take_error(self._lib))

    def _require(self) -> int:
        if self._handle is None:
            raise TolvaneClosed("the server is stopped")
        return self._handle

    @property
    def port(self) -> int:
        """The authorization port."""
        return int(self._lib.tolvane_server_port(self._require()))

    def add_account(self, name: Any, password: Any) -> None:
        """Registers an account (bytes or str)."""
        n, p = _b(name), _b(password)
        self._check(self._lib.tolvane_server_add_account(self._require(), n, len(n), p, len(p)))

    def add_stored_buddy(self, owner: Any, group: Any, buddy: Any) -> None:
        """Puts ``buddy`` into ``owner``'s server-stored list (in ``group``, made
        when missing); from ``owner``'s next sign-on the server reports
        ``buddy``'s presence to them."""
        o, g, b = _b(owner), _b(group), _b(buddy)
        self._check(self._lib.tolvane_server_add_stored_buddy(self._require(), o, len(o), g, len(g), b, len(b)))

    def is_online(self, name: Any) -> bool:
        """Whether the user is signed on to the main service."""
        n = _b(name)
        return bool(self._lib.tolvane_server_is_online(self._require(), n, len(n)))

    def stop(self) -> None:
        """Closes every connection and the listeners."""
        handle, self._handle = self._handle, None
        if handle is not None:
            self._lib.tolvane_server_stop(handle)

    def __enter__(self) -> "Server":
        return self

    def __exit__(self, *exc: Any) -> None:
        self.stop()

    def __del__(self) -> None:
        try:
            self.stop()
        except Exception:
            pass
