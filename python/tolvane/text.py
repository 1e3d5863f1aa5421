"""The engine's HTML helpers: ``plain_text(html)`` reads a message body as
plain text (tags removed, entities decoded, ``<br>``, ``</p>`` and ``</div>``
as line breaks) and ``html_from_text(text)`` makes a text safe to send as HTML
(``<``, ``>``, ``&``, ``"`` and ``'`` escaped, line breaks as ``<br>``).
Both take and give ``str``; a ``bytes`` argument is read as UTF-8."""
from __future__ import annotations

from ctypes import POINTER, byref, c_char, c_char_p, c_int, c_size_t
from typing import Any, Union

from . import _native
from .errors import TolvaneError, error_for


class Unsupported(TolvaneError, NotImplementedError):
    """The engine this package runs on lacks what the call needs."""


for _fn in (_native.lib.tolvane_plain_text, _native.lib.tolvane_html_from_text):
    _fn.argtypes = [c_char_p, c_size_t, POINTER(POINTER(c_char)), POINTER(c_size_t)]
    _fn.restype = c_int


def _convert(call: str, fn: Any, value: Union[str, bytes]) -> str:
    if isinstance(value, str):
        data = value.encode("utf-8", "surrogateescape")
    elif isinstance(value, (bytes, bytearray)):
        data = bytes(value)
    else:
        raise TypeError(f"{call}() takes a str or bytes, not {type(value).__name__}")
    out = POINTER(c_char)()
    size = c_size_t(0)
    status = fn(data, len(data), byref(out), byref(size))
    if status:
        raise error_for(status, _native.take_error())
    return _native.take_bytes(out, size.value).decode("utf-8", "surrogateescape")


def plain_text(html: Union[str, bytes]) -> str:
    """The plain text of an HTML body."""
    return _convert("plain_text", _native.lib.tolvane_plain_text, html)


def html_from_text(text: Union[str, bytes]) -> str:
    """A text as HTML that shows it as it is."""
    return _convert("html_from_text", _native.lib.tolvane_html_from_text, text)


__all__ = ["plain_text", "html_from_text", "Unsupported"]
