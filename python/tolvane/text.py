"""The engine's HTML helpers: ``plain_text(html)`` reads a message body as
plain text (tags removed, entities decoded, ``<br>`` and ``</p>`` as line
breaks) and ``html_from_text(text)`` makes a text safe to send as HTML
(``<``, ``>``, ``&`` and quotes escaped, line breaks as ``<br>``)."""
from __future__ import annotations

from ctypes import POINTER, byref, c_char, c_char_p, c_int, c_size_t
from typing import Any, Callable, Optional

from . import _native
from .errors import TolvaneError, error_for


class Unsupported(TolvaneError, NotImplementedError):
    """The engine this package runs on lacks what the call needs."""


def _helper(name: str) -> Optional[Callable[..., Any]]:
    fn = getattr(_native.lib, name, None)
    if fn is None:
        return None
    fn.argtypes = [c_char_p, c_size_t, POINTER(POINTER(c_char)), POINTER(c_size_t)]
    fn.restype = c_int
    return fn  # type: ignore[no-any-return]


def _convert(call: str, c_name: str, value: str) -> str:
    fn = _helper(c_name)
    if fn is None:
        raise Unsupported(f"{call}(): this engine has no {c_name}")
    data = value.encode("utf-8", "surrogateescape")
    out = POINTER(c_char)()
    size = c_size_t(0)
    status = fn(data, len(data), byref(out), byref(size))
    if status:
        raise error_for(status, _native.take_error())
    return _native.take_bytes(out, size.value).decode("utf-8", "surrogateescape")


def plain_text(html: str) -> str:
    """The plain text of an HTML body."""
    return _convert("plain_text", "tolvane_plain_text", html)


def html_from_text(text: str) -> str:
    """A text as HTML that shows it as it is."""
    return _convert("html_from_text", "tolvane_html_from_text", text)


__all__ = ["plain_text", "html_from_text", "Unsupported"]
