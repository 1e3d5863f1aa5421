"""The exceptions of the package: one per status code of the C interface."""
from __future__ import annotations

from typing import Dict, Type


class TolvaneError(Exception):
    """A call the engine refused; ``status`` is the C interface's code and
    ``message`` the engine's text."""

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
