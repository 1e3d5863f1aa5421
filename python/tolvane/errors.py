"""The exceptions of the package: one per status code of the C interface,
and the refusals of the service that an awaited call raises."""
from __future__ import annotations

from typing import Dict, Optional, Type


class TolvaneError(Exception):
    """A call the engine refused; ``status`` is the C interface's code and
    ``message`` the text."""

    status = 7

    def __init__(self, message: str, status: int = 0) -> None:
        super().__init__(message)
        self.message = message
        if status:
            self.status = status


class InvalidArgument(TolvaneError, ValueError):
    """TOLVANE_E_INVALID_ARGUMENT: a bad value or an unknown setting."""

    status = 1


class OutOfRange(TolvaneError, ValueError):
    """TOLVANE_E_OUT_OF_RANGE: a value or length the packet cannot carry."""

    status = 2


class StateError(TolvaneError):
    """TOLVANE_E_LOGIC: the call does not fit the engine's state."""

    status = 4


class RuntimeFailure(TolvaneError, RuntimeError):
    """TOLVANE_E_RUNTIME: a failure while carrying out the call."""

    status = 5


class TolvaneClosed(TolvaneError):
    """The client or loop is closed."""

    status = 4


# Status 3 is reserved: no call returns it.
_BY_STATUS: Dict[int, Type[TolvaneError]] = {1: InvalidArgument, 2: OutOfRange, 4: StateError, 5: RuntimeFailure}


def error_for(status: int, message: str) -> BaseException:
    """The exception for a status the C interface returned."""
    if status == 6:
        return MemoryError(message)
    return _BY_STATUS.get(status, TolvaneError)(message, status)


# --- refusals of the service ------------------------------------------------------

#: The authorization server's refusal codes, and the engine's own codes for a
#: connection that could not be made (1000 and up).
LOGIN_REASONS: Dict[int, str] = {
    0x0001: "invalid screen name or password",
    0x0002: "the service is temporarily unavailable",
    0x0003: "the sign-on was refused",
    0x0004: "incorrect screen name or password",
    0x0005: "the screen name and password do not match",
    0x0006: "the client's sign-on request was malformed",
    0x0007: "invalid account",
    0x0008: "the account was deleted",
    0x0009: "the account expired",
    0x0010: "the service is temporarily offline",
    0x0011: "the account is suspended",
    0x0016: "too many users are signed on from this address",
    0x0018: "signing on too often; try again in a few minutes",
    0x0019: "the user is too heavily warned",
    0x001B: "the client is too old for the service",
    0x001D: "signing on too often; try again in a few minutes",
    0x0020: "invalid SecurID",
    1000: "the connection was refused",
    1001: "the host was not found",
    1002: "the connection timed out",
    1003: "the TLS handshake failed",
    1004: "the proxy failed",
    1005: "the connection failed",
}


class LoginFailed(TolvaneError):
    """The sign-on did not succeed.  ``code`` is the authorization server's
    refusal code, or the engine's code for a connection that could not be
    made (1000 refused, 1001 host not found, 1002 timed out, 1003 TLS, 1004
    proxy, 1005 any other); ``reason`` says it in words (for a connection
    failure, the engine's description naming host and port)."""

    def __init__(self, code: int, reason: Optional[str] = None) -> None:
        self.code = code
        self.reason = reason or LOGIN_REASONS.get(code, f"refused with code {code}")
        super().__init__(f"sign-on failed: {self.reason} (code {code})", 5)


class SessionClosed(TolvaneError):
    """The session ended for good while the call waited for its answer (the
    server ended it, the connection was lost with no reconnection to come,
    or the client signed off); ``code`` is the server's code when it said
    why (``SessionEnded``: 1 signed on from another location, ...), the
    refusal code of a reconnection's sign-on, or 0, and ``reason`` says it
    in words."""

    def __init__(self, code: int, reason: str, call: Optional[str] = None) -> None:
        self.code = code
        self.reason = reason
        self.call = call
        where = f"{call}(): " if call else ""
        super().__init__(f"{where}the session ended: {reason} (code {code})", 4)


class RequestFailed(TolvaneError):
    """The service refused a request; ``reason`` is its error text ("User Not
    Online", "No match", ...)."""

    def __init__(self, call: str, reason: str) -> None:
        self.call = call
        self.reason = reason
        super().__init__(f"{call}(): {reason}", 5)


#: The administration service's error codes (TLV 0x0008 of its reply).
ADMIN_REASONS: Dict[int, str] = {
    0x0001: "the format does not give the same screen name",
    0x0002: "the old password is wrong or the new one cannot be used",
    0x000B: "the format is too long",
    0x0023: "that is not an e-mail address",
}


class AdminFailed(TolvaneError):
    """An account administration change was refused.  ``change`` is the
    change refused (1 password, 2 e-mail address, 3 screen-name format, 4
    account confirmation, 5 registration status); ``code`` the server's
    error code (``AdminError``: 1 the format is not the same name, 2 a wrong
    old password or an unusable new one, 0x23 no e-mail address, ...), 0
    when it gave none; ``reason`` says it in words."""

    def __init__(self, call: str, change: int, code: int = 0) -> None:
        self.call = call
        self.change = change
        self.code = code
        self.reason = ADMIN_REASONS.get(code, f"refused with code {code}" if code else "refused")
        super().__init__(f"{call}(): the service refused the change: {self.reason}", 5)


#: The stored list's answer codes (13,0E), with what they mean.
LIST_REASONS: Dict[int, str] = {
    0x0001: "the item was not accepted",
    0x0002: "the item is not in the list",
    0x0003: "the item is already in the list",
    0x000A: "the item is invalid (a buddy in a group that does not exist, or a name already listed)",
    0x000C: "the list is full",
    0x000D: "the buddy cannot be added to this list (an ICQ contact on an AIM list)",
    0x000E: "the buddy requires authorization",
}


class ListError(TolvaneError):
    """The server refused a change of the stored buddy list; ``code`` is its
    answer code (13,0E): 2 not found, 3 already there, 10 invalid, 12 the
    list is full, 14 authorization required, ..."""

    def __init__(self, call: str, name: str, code: int) -> None:
        self.call = call
        self.name = name
        self.code = code
        self.reason = LIST_REASONS.get(code, f"refused with code {code}")
        super().__init__(f"{call}({name!r}): {self.reason} (code {code})", 5)


class TransferFailed(TolvaneError):
    """A file transfer did not complete: the peer refused or cancelled it,
    or it broke off; ``reason`` says which."""

    def __init__(self, reason: str) -> None:
        self.reason = reason
        super().__init__(f"file transfer failed: {reason}", 5)
