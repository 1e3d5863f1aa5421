# The tables, properties and methods between BEGIN GENERATED and END
# GENERATED lines are written by surface/generate.py from surface/surface.toml.
"""``Client`` (one signed-on user, for scripts and threads) and ``Loop`` (the
thread that runs engines).  ``tolvane.AsyncClient`` builds on them."""
from __future__ import annotations

import asyncio
import atexit
import collections
import ctypes
import itertools
import logging
import re
import threading
import time
import weakref
from ctypes import POINTER, byref, c_char, c_int, c_size_t, c_void_p
from typing import (Any, AsyncIterator, Callable, Deque, Dict, FrozenSet, Iterator, List, Literal, Optional,
                    Sequence, Tuple, Type, TypeVar, Union, overload)

from . import _native
from ._native import lib as _lib
from .errors import TolvaneClosed, TolvaneError, error_for
from .events import EVENT_TYPES, Event, IncomingPacket, argument_kinds

logger = logging.getLogger("tolvane")

# What is still open when the interpreter exits is closed first, so no
# callback reaches a finalizing interpreter.
_live_clients: "weakref.WeakSet[Client]" = weakref.WeakSet()
_live_loops: "weakref.WeakSet[Loop]" = weakref.WeakSet()


@atexit.register
def _close_everything() -> None:
    for client in list(_live_clients):
        try:
            client.close()
        except Exception:
            pass
    for loop in list(_live_loops):
        try:
            loop.close()
        except Exception:
            pass


#: A text argument: ``str`` (sent as UTF-8; Latin-1 in the ``"bytes"`` text
#: mode) or bytes, passed unchanged.
Text = Union[str, bytes, bytearray, memoryview]
#: How texts pass between Python and the engine (``Client(text_encoding=...)``).
TextEncoding = Literal["utf8", "bytes"]
E = TypeVar("E", bound=Event)
R = TypeVar("R")
Handler = Callable[[Any], Any]

_INT32 = (-(2**31), 2**31 - 1)


class _Codec:
    """str <-> the engine's byte strings.  ``utf8``: UTF-8, with bytes that are
    not valid UTF-8 (a screen name, a message under an old charset) carried as
    lone surrogates, so a text handed out goes back unchanged; ``bytes``: one
    character per byte (Latin-1)."""

    def __init__(self, name: TextEncoding) -> None:
        if name not in ("utf8", "bytes"):
            raise ValueError(f"text_encoding must be 'utf8' or 'bytes', not {name!r}")
        self.name = name
        self._encoding, self._errors = ("utf-8", "surrogateescape") if name == "utf8" else ("latin-1", "strict")

    def encode(self, value: Text) -> bytes:
        if isinstance(value, str):
            return value.encode(self._encoding, self._errors)
        if isinstance(value, (bytes, bytearray, memoryview)):
            return bytes(value)
        raise TypeError(f"expected str or bytes, got {type(value).__name__}")

    def decode(self, data: bytes) -> str:
        return data.decode(self._encoding, self._errors)


_UTF8 = _Codec("utf8")


def _binary(value: Text) -> bytes:
    """Binary data: bytes as they are, str one byte per character (Latin-1)."""
    if isinstance(value, str):
        return value.encode("latin-1")
    if isinstance(value, (bytes, bytearray, memoryview)):
        return bytes(value)
    raise TypeError(f"expected bytes, got {type(value).__name__}")


def _checked_int(call: str, label: str, value: Any) -> int:
    if isinstance(value, bool) or not isinstance(value, int):
        raise TypeError(f"{call}(): {label} must be an int, not {type(value).__name__}")
    if not _INT32[0] <= value <= _INT32[1]:
        raise OverflowError(f"{call}(): {label} = {value} does not fit in 32 bits")
    return value


# An engine message names its own routine ("PrefixByteLen: 300 bytes exceed
# 255"); a Python caller is told the call instead.
_ROUTINE = re.compile(r"^(?:[A-Z][A-Za-z0-9]*: )+")


def _python_message(call: str, message: str, setting: Optional[str] = None) -> str:
    text = _ROUTINE.sub("", message)
    if setting is not None:  # the engine names a setting as C++ does
        parts = setting.split("_")
        text = text.replace(parts[0] + "".join(p.title() for p in parts[1:]), setting)
        return f"{call}: {text}"
    return f"{call}(): {text}"


class Loop:
    """An engine loop on a thread of its own.

    Every engine call runs on this thread: :meth:`call` hands a function to
    it and waits for its result (or exception); from the loop's own thread
    (inside an event callback) it runs the function at once.  Clients that
    call each other from their callbacks should share one loop
    (``Client(loop=shared)``): a callback that calls a client of another
    loop waits for that loop.
    """

    def __init__(self) -> None:
        ptr = _lib.tolvane_loop_new()
        if not ptr:
            raise MemoryError("tolvane_loop_new failed")
        self._ptr: Optional[int] = ptr
        self._tasks: Dict[int, Callable[[], None]] = {}
        self._ids = itertools.count(1)
        self._lock = threading.Lock()
        self._closed = False
        self._task_fn = _native.TASK_FN(self._run_task)
        self._ident: Optional[int] = None
        started = threading.Event()

        def run() -> None:
            self._ident = threading.get_ident()
            started.set()
            _lib.tolvane_loop_run(ptr)

        self._thread = threading.Thread(target=run, name="tolvane-loop", daemon=True)
        self._thread.start()
        started.wait()
        self._clients: "weakref.WeakSet[Client]" = weakref.WeakSet()
        _live_loops.add(self)

    @property
    def handle(self) -> Optional[int]:
        """The ``tolvane_loop*`` of the C interface (None once closed)."""
        return self._ptr

    @property
    def closed(self) -> bool:
        """Whether :meth:`close` was called."""
        return self._closed

    def in_thread(self) -> bool:
        """Whether the calling thread is the loop's thread."""
        return threading.get_ident() == self._ident

    def post(self, fn: Callable[[], None]) -> None:
        """Runs ``fn`` on the loop's thread later, without waiting."""
        with self._lock:
            if self._closed:
                raise TolvaneClosed("the loop is closed")
            key = next(self._ids)
            self._tasks[key] = fn
        status = _lib.tolvane_loop_post(self._ptr, self._task_fn, c_void_p(key))
        if status:
            with self._lock:
                self._tasks.pop(key, None)
            raise error_for(status, _native.take_error())

    def call(self, fn: Callable[[], R]) -> R:
        """Runs ``fn`` on the loop's thread and returns its result or raises
        its exception in the caller."""
        if self.in_thread():
            return fn()
        done = threading.Event()
        box: List[Any] = [None, None]

        def task() -> None:
            try:
                box[0] = fn()
            except BaseException as e:  # handed to the caller
                box[1] = e
            finally:
                done.set()

        self.post(task)
        # A loop closed meanwhile never runs the task: give up then.
        while not done.wait(0.2):
            if self._closed and not self._thread.is_alive():
                raise TolvaneClosed("the loop was closed before the call ran")
        if box[1] is not None:
            raise box[1]
        result: R = box[0]
        return result

    def _run_task(self, key: Optional[int]) -> None:
        with self._lock:
            fn = self._tasks.pop(key or 0, None)
        if fn is None:
            return
        try:
            fn()
        except Exception:
            logger.exception("a task on the tolvane loop raised")

    def close(self) -> None:
        """Closes the clients still on the loop, stops the thread and frees
        the loop."""
        if self.in_thread():
            raise RuntimeError("a loop cannot be closed from its own thread")
        for client in list(self._clients):
            client.close()
        with self._lock:
            if self._closed:
                return
            self._closed = True
        _lib.tolvane_loop_stop(self._ptr)
        self._thread.join()
        _lib.tolvane_loop_free(self._ptr)
        self._ptr = None

    def __enter__(self) -> "Loop":
        return self

    def __exit__(self, *exc: object) -> None:
        self.close()


class _Closed:
    """What the queue hands out once it is closed and empty."""


_CLOSED = _Closed()


class _EventQueue:
    """A bounded queue of events between the loop's thread and consumers
    (threads or asyncio tasks); no event is ever let go.  At ``bound`` events
    the engine pauses its reading until half of them have been taken.  While
    a consumer waits for one kind of event (``get`` with ``where``) reading
    goes on up to twice the bound, since what it waits for may be behind the
    others; there reading pauses again (a warning tells so) until events are
    taken or the wait ends."""

    def __init__(self, bound: int, on_full: Callable[[], None], on_drained: Callable[[], None]) -> None:
        self._items: Deque[Event] = collections.deque()
        self._cond = threading.Condition()
        self._bound = bound
        self._on_full = on_full
        self._on_drained = on_drained
        self._paused = False
        self._closed = False
        self._searching = 0
        self._warned = False  # of a full queue during the present search
        self._taken = 0  # events taken so far (they shift the indices)
        self._waiters: List[Tuple[asyncio.AbstractEventLoop, "asyncio.Future[None]"]] = []

    def __len__(self) -> int:
        with self._cond:
            return len(self._items)

    def _limit(self) -> int:
        return 2 * self._bound if self._searching else self._bound

    def put(self, event: Event) -> None:
        with self._cond:
            if self._closed:
                return
            self._items.append(event)
            # Paused again at every event over the limit: a resume posted
            # before may still be on its way to the loop.
            full = len(self._items) >= self._limit()
            if full:
                self._paused = True
                if self._searching and not self._warned:
                    self._warned = True
                    logger.warning("the event queue holds %d events while wait_for looks for another kind: "
                                   "reading pauses until events are taken", len(self._items))
            self._cond.notify_all()
            self._wake_async()
        if full:
            self._on_full()

    def _wake_async(self) -> None:
        waiters, self._waiters = self._waiters, []
        for aloop, fut in waiters:
            try:
                aloop.call_soon_threadsafe(_finish, fut)
            except RuntimeError:  # that asyncio loop is closed
                pass

    def _take(self, at: int) -> Event:
        event = self._items[at]
        del self._items[at]
        self._taken += 1
        if self._paused and len(self._items) <= self._limit() // 2:
            self._paused = False
            self._on_drained()
        return event

    def get(self, timeout: Optional[float], where: Optional[Callable[[Event], bool]] = None) -> Union[Event, _Closed]:
        """The first queued event (that ``where`` accepts; the others stay
        queued, in order)."""
        deadline = None if timeout is None else time.monotonic() + timeout
        seen = 0
        counted = False
        with self._cond:
            taken = self._taken
            try:
                while True:
                    for at in range(seen, len(self._items)):
                        if where is None or where(self._items[at]):
                            return self._take(at)
                    seen = len(self._items)
                    if self._closed:
                        return _CLOSED
                    left = None if deadline is None else deadline - time.monotonic()
                    if left is not None and left <= 0:
                        raise TimeoutError("no event within the timeout")
                    if where is not None and not counted:
                        counted = True
                        self._searching += 1
                        if self._paused and len(self._items) < self._limit():
                            self._paused = False
                            self._on_drained()
                    self._cond.wait(left)
                    if self._taken != taken:  # others took events: the indices moved
                        seen, taken = 0, self._taken
            finally:
                if counted:
                    self._searching -= 1
                    if not self._searching:
                        self._warned = False

    async def aget(self) -> Union[Event, _Closed]:
        aloop = asyncio.get_running_loop()
        while True:
            with self._cond:
                if self._items:
                    return self._take(0)
                if self._closed:
                    return _CLOSED
                fut: "asyncio.Future[None]" = aloop.create_future()
                self._waiters.append((aloop, fut))
            await fut

    def close(self) -> None:
        with self._cond:
            self._closed = True
            self._cond.notify_all()
            self._wake_async()


def _finish(fut: "asyncio.Future[None]") -> None:
    if not fut.done():
        fut.set_result(None)


class Settings:
    """The engine's settings (``client.settings``): values that belong to the
    service rather than to the protocol.  The texts read as ``str`` (the
    roasting table as bytes) and take str or bytes; the limits
    (``icon_reply_limit``, ``direct_im_payload_limit``) are numbers of
    bytes, the other numbers as their names say."""

    # BEGIN GENERATED settings (from surface/surface.toml)
    _IDS = {"service_web_host": 0, "icon_web_host": 1, "talk_address": 2, "roasting_table": 3,
            "default_profile": 4, "tls_ca_file": 10, "tls_server_name": 11, "proxy": 12}
    _LIMITS = {"icon_reply_limit": 0, "direct_im_payload_limit": 1, "keep_alive_seconds": 2,
               "connect_timeout_seconds": 3, "peer_handshake_seconds": 4, "transfer_idle_seconds": 5,
               "proposal_lifetime_seconds": 6, "icon_fetch_seconds": 7, "max_queued_snacs": 10,
               "multi_connection": 11, "reconnect": 12, "pacing": 13, "text_encoding": 20, "tls": 30}
    _BYTES: FrozenSet[str] = frozenset({"roasting_table"})
    # END GENERATED settings

    def __init__(self, client: "Client") -> None:
        object.__setattr__(self, "_client", client)

    @staticmethod
    def has(name: str) -> bool:
        """Whether the engine has the setting ``name`` (a Python name)."""
        return name in Settings._IDS or name in Settings._LIMITS

    def __getattr__(self, name: str) -> Any:
        client: Client = object.__getattribute__(self, "_client")
        if name in Settings._LIMITS:
            which = Settings._LIMITS[name]
            value = ctypes.c_uint64()
            client._run(lambda h: int(_lib.tolvane_get_limit(h, which, ctypes.byref(value))))
            return value.value
        if name not in Settings._IDS:
            raise AttributeError(f"the engine has no setting {name!r}")
        which = Settings._IDS[name]
        data = client._run_bytes(lambda h, out, size: int(_lib.tolvane_get_setting(h, which, out, size)))
        return data if name in Settings._BYTES else client._codec.decode(data)

    def __setattr__(self, name: str, value: Any) -> None:
        client: Client = object.__getattribute__(self, "_client")
        call = f"settings.{name}"
        if name in Settings._LIMITS:
            which = Settings._LIMITS[name]
            if isinstance(value, bool):
                value = int(value)
            if not isinstance(value, int):
                raise TypeError(f"{call} must be an int, not {type(value).__name__}")
            if value < 0:
                raise ValueError(f"{call} cannot be negative")
            if value >= 2**64:
                raise OverflowError(f"{call} = {value} does not fit in 64 bits")
            number = value
            try:
                client._run(lambda h: int(_lib.tolvane_set_limit(h, which, number)))
            except TolvaneError as e:
                raise type(e)(_python_message(call, e.message, name), e.status) from None
            return
        if name not in Settings._IDS:
            raise AttributeError(f"the engine has no setting {name!r}")
        which = Settings._IDS[name]
        data = _binary(value) if name in Settings._BYTES else client._codec.encode(value)
        try:
            client._run(lambda h: int(_lib.tolvane_set_setting(h, which, data, len(data))))
        except TolvaneError as e:
            raise type(e)(_python_message(call, e.message, name), e.status) from None

    def __dir__(self) -> List[str]:
        return list(Settings._IDS) + list(Settings._LIMITS)


class Client:
    """One user of the service: the engine with Pythonic names, for scripts
    and threads (``tolvane.AsyncClient`` is the asyncio one).

    Every method of the engine is here in snake case (``send_im``,
    ``join_chat``, ``add_buddy``, ...) and under its own name
    (``SendICBMMessage``, ``JoinChat``, ...).  Texts go in as ``str`` (or
    bytes, passed unchanged) and come out as ``str``; binary data (frames,
    cookies, icons, files) is bytes.  With ``text_encoding="utf8"`` (the
    default) texts are UTF-8 for the engine; with ``"bytes"`` the engine
    passes every byte unchanged and a text is one character per byte
    (Latin-1).  A call that fails raises a :class:`tolvane.TolvaneError`
    (``OutOfRange`` and ``InvalidArgument`` are ``ValueError`` too); an
    integer that does not fit in 32 bits raises ``OverflowError``.

    Events arrive three ways:

    * callbacks: ``@client.on("IncomingIM")`` (or ``client.on(IncomingIM,
      fn)``, ``"*"`` for every event).  They run on the loop's thread, in
      order; a method called from inside one runs at once.  An exception a
      callback raises is logged (logger ``"tolvane"``) and the next event goes
      on;
    * a blocking iterator: ``for event in client``, :meth:`next_event` or
      :meth:`wait_for` (which leaves the events it passes over queued);
    * ``async for event in client.events()``.

    The iterator and ``events()`` share one queue of at most ``max_queued``
    events (``IncomingPacket`` is queued only with ``queue_packets=True``;
    nothing is queued with ``queue_events=False``).  When the queue is full
    the engine stops reading its sockets until half of it has been taken, so
    nothing is lost and memory stays bounded (the events of the frame being
    handled still arrive, so the queue may hold a few more).

    The engine's diagnostics (frames it dropped, and why) go to the logger
    ``"tolvane"`` as warnings.
    """

    def __init__(self, *, loop: Optional[Loop] = None, max_queued: int = 10_000, queue_events: bool = True,
                 queue_packets: bool = False, text_encoding: TextEncoding = "utf8") -> None:
        if max_queued < 1:
            raise ValueError("max_queued must be at least 1")
        self._codec = _Codec(text_encoding)
        self._owns_loop = loop is None
        self._loop = loop if loop is not None else Loop()
        self._handlers: Dict[str, List[Handler]] = collections.defaultdict(list)
        self._queue_events = queue_events
        self._queue_packets = queue_packets
        self._queue = _EventQueue(max_queued, self._pause, self._resume)
        self._handle: Optional[int] = None
        self._closing = False
        self._callbacks = self._make_callbacks()
        self._diagnostic_fn = _native.DIAGNOSTIC_FN(self._on_diagnostic)
        self.settings = Settings(self)
        try:
            self._loop.call(self._create)
        except BaseException:
            if self._owns_loop:
                self._loop.close()
            raise
        _live_clients.add(self)
        self._loop._clients.add(self)

    # --- life -----------------------------------------------------------------

    def _create(self) -> None:
        handle = c_void_p()
        status = _lib.tolvane_engine_new(self._loop.handle, byref(handle))
        if status:
            raise error_for(status, _native.take_error())
        _lib.tolvane_set_events(handle, byref(self._callbacks), ctypes.sizeof(self._callbacks), None)
        _lib.tolvane_set_diagnostics(handle, self._diagnostic_fn, None)
        self._handle = handle.value
        # An engine that has a text mode is told the one chosen; one that
        # has none passes every byte unchanged, which both modes handle.
        if "text_encoding" in Settings._LIMITS:
            mode = 0 if self._codec.name == "utf8" else 1
            status = _lib.tolvane_set_limit(self._handle, Settings._LIMITS["text_encoding"], mode)
            if status:
                raise error_for(status, _native.take_error())

    @property
    def text_encoding(self) -> TextEncoding:
        """How texts pass: ``"utf8"`` or ``"bytes"`` (chosen when made)."""
        return self._codec.name

    def close(self) -> None:
        """Closes every connection without further events and frees the
        engine.  Events already queued can still be taken; then the iterators
        end.  From inside a callback the engine is freed right after the
        callback returns."""
        if self._handle is None or self._closing:
            return
        self._closing = True
        if self._loop.in_thread():
            self._loop.post(self._destroy)
            return
        try:
            self._loop.call(self._destroy)
        finally:
            if self._owns_loop:
                self._loop.close()

    def _destroy(self) -> None:
        handle, self._handle = self._handle, None
        if handle is not None:
            _lib.tolvane_set_events(handle, None, 0, None)
            _lib.tolvane_set_diagnostics(handle, ctypes.cast(0, _native.DIAGNOSTIC_FN), None)
            _lib.tolvane_engine_free(handle)
        self._queue.close()

    @property
    def closed(self) -> bool:
        """Whether :meth:`close` was called."""
        return self._closing

    def __enter__(self) -> "Client":
        return self

    def __exit__(self, *exc: object) -> None:
        self.close()

    def __del__(self) -> None:
        try:
            if not self._closing and self._handle is not None and not self._loop.in_thread():
                self.close()
        except Exception:
            pass

    @property
    def loop(self) -> Loop:
        """The loop this client runs on."""
        return self._loop

    # --- running calls on the loop ---------------------------------------------

    def _on_loop(self, fn: Callable[[int], R]) -> R:
        def run() -> R:
            if self._handle is None:
                raise TolvaneClosed("the client is closed")
            return fn(self._handle)

        if self._closing and self._handle is None:
            raise TolvaneClosed("the client is closed")
        return self._loop.call(run)

    def _run(self, fn: Callable[..., int]) -> None:
        def step(h: int) -> None:
            status = fn(h)
            if status:
                raise error_for(status, _native.take_error())

        self._on_loop(step)

    def _run_bytes(self, fn: Callable[..., int]) -> bytes:
        def step(h: int) -> bytes:
            out = POINTER(c_char)()
            size = c_size_t(0)
            status = fn(h, byref(out), byref(size))
            if status:
                raise error_for(status, _native.take_error())
            return _native.take_bytes(out, size.value)

        return self._on_loop(step)

    def _run_text(self, fn: Callable[..., int]) -> str:
        return self._codec.decode(self._run_bytes(fn))

    def _run_int(self, fn: Callable[..., int]) -> int:
        def step(h: int) -> int:
            out = c_int(0)
            status = fn(h, byref(out))
            if status:
                raise error_for(status, _native.take_error())
            return out.value

        return self._on_loop(step)

    def _run_bool(self, fn: Callable[..., int]) -> bool:
        return self._run_int(fn) != 0

    def _invoke(self, runner: Callable[[Callable[..., int]], R], call: str, fn: Callable[..., int], kinds: str,
                labels: Sequence[str], *values: Any) -> R:
        """Calls the engine function ``fn`` for the Python call ``call``
        through ``runner`` (``_run``, ``_run_text``, ``_run_bytes``,
        ``_run_int`` or ``_run_bool``, which add the result pointers) with
        ``values`` in the C form their ``kinds`` name, one letter each: "s"
        a text, "x" binary data (pointer and length), "i" a 32-bit integer,
        "b" a boolean (1 or 0), "l" a list of texts (pointers, lengths,
        count).  Arguments are converted and checked here, in the caller; a
        refusal of the engine names the Python call."""
        args: List[Any] = []
        for kind, label, value in zip(kinds, labels, values):
            if kind == "s":
                data = self._codec.encode(value)
                args += [data, len(data)]
            elif kind == "x":
                data = _binary(value)
                args += [data, len(data)]
            elif kind == "l":
                if isinstance(value, (str, bytes)):
                    raise TypeError(f"{call}(): {label} must be a sequence of texts, not one text")
                items = [self._codec.encode(v) for v in value]
                args += [(ctypes.c_char_p * len(items))(*items), (c_size_t * len(items))(*map(len, items)),
                         len(items)]
            elif kind == "b":
                args.append(1 if value else 0)
            else:
                args.append(_checked_int(call, label, value))
        try:
            return runner(lambda h, *out: fn(h, *args, *out))
        except TolvaneError as e:
            if isinstance(e, TolvaneClosed):
                raise
            raise type(e)(_python_message(call, e.message), e.status) from None

    # --- events -----------------------------------------------------------------

    @overload
    def on(self, event: Union[str, Type[Event]]) -> Callable[[Handler], Handler]: ...

    @overload
    def on(self, event: Union[str, Type[Event]], handler: Handler) -> Handler: ...

    def on(self, event: Union[str, Type[Event]], handler: Optional[Handler] = None) -> Any:
        """Registers ``handler`` for an event (by name or class; ``"*"``: every
        event).  Without ``handler`` it is a decorator."""
        name = _event_name(event)

        def register(fn: Handler) -> Handler:
            self._handlers[name].append(fn)
            return fn

        return register if handler is None else register(handler)

    def off(self, event: Union[str, Type[Event]], handler: Handler) -> None:
        """Removes a handler registered with :meth:`on`."""
        self._handlers[_event_name(event)].remove(handler)

    def next_event(self, timeout: Optional[float] = None) -> Event:
        """The next queued event; raises ``TimeoutError`` when none arrives in
        time and :class:`TolvaneClosed` once the client is closed and the
        queue is empty."""
        event = self._queue.get(timeout)
        if isinstance(event, _Closed):
            raise TolvaneClosed("the client is closed")
        return event

    def __iter__(self) -> Iterator[Event]:
        """Blocks for each queued event; ends when the client is closed."""
        while True:
            event = self._queue.get(None)
            if isinstance(event, _Closed):
                return
            yield event

    async def events(self) -> AsyncIterator[Event]:
        """``async for event in client.events()``: the queued events, for
        asyncio; ends when the client is closed."""
        while True:
            event = await self._queue.aget()
            if isinstance(event, _Closed):
                return
            yield event

    @overload
    def wait_for(self, event: Type[E], timeout: float = 10.0, where: Optional[Callable[[E], bool]] = None) -> E: ...

    @overload
    def wait_for(self, event: str, timeout: float = 10.0, where: Optional[Callable[[Any], bool]] = None) -> Any: ...

    def wait_for(self, event: Union[str, Type[Event]], timeout: float = 10.0,
                 where: Optional[Callable[[Any], bool]] = None) -> Any:
        """Takes the first queued event of that kind (and matching ``where``)
        out of the queue, waiting for it, and returns it; every other event
        stays queued, in order.  Raises ``TimeoutError`` after ``timeout``
        seconds.  While it waits reading goes on until twice ``max_queued``
        events are queued, then pauses until others take events (nothing is
        ever dropped): an event further behind than that is not reached."""
        name = _event_name(event)
        got = self._queue.get(timeout, lambda e: e.name == name and (where is None or where(e)))
        if isinstance(got, _Closed):
            raise TolvaneClosed("the client is closed")
        return got

    @property
    def queued(self) -> int:
        """How many events wait in the queue."""
        return len(self._queue)

    def _pause(self) -> None:
        # On the loop's thread, from inside an event.
        if self._handle is not None:
            _lib.tolvane_pause_reading(self._handle, 1)

    def _resume(self) -> None:
        def resume() -> None:
            if self._handle is not None:
                _lib.tolvane_pause_reading(self._handle, 0)

        try:
            self._loop.post(resume)
        except TolvaneClosed:
            pass

    def _deliver(self, event: Event) -> None:
        for handler in [*self._handlers.get(event.name, ()), *self._handlers.get("*", ())]:
            try:
                handler(event)
            except Exception:
                logger.exception("a callback for %s raised", event.name)
        if self._queue_events and (self._queue_packets or event.name != "IncomingPacket"):
            self._queue.put(event)

    def _make_callbacks(self) -> _native.Events:
        table = _native.Events()
        view = _native.view
        decode = self._codec.decode
        for name, field in _native.EVENT_ORDER:
            if name == "IncomingPacket":
                continue
            cls = EVENT_TYPES[name]
            kinds = argument_kinds(cls)

            def callback(user: Any, *raw: Any, cls: Type[Event] = cls, kinds: str = kinds) -> None:
                try:
                    args: List[Any] = []
                    i = 0
                    for kind in kinds:
                        if kind == "t":
                            args.append(decode(view(raw[i], raw[i + 1])))
                            i += 2
                        elif kind == "s":
                            args.append(view(raw[i], raw[i + 1]))
                            i += 2
                        elif kind == "b":
                            args.append(bool(raw[i]))
                            i += 1
                        else:
                            args.append(raw[i])
                            i += 1
                    self._deliver(cls(*args))
                except Exception:
                    logger.exception("delivering %s failed", cls.name)

            setattr(table, field, type(getattr(table, field))(callback))

        def packet(user: Any, handle: Any, index: int, data: Optional[int], size: int) -> None:
            try:
                original = view(data, size)
                event = IncomingPacket(index, original)
                self._deliver(event)
                if event.index != index:
                    _lib.tolvane_packet_set_index(handle, _checked_int("IncomingPacket", "index", event.index))
                if event.data != original:
                    new = _binary(event.data)
                    _lib.tolvane_packet_set_data(handle, new, len(new))
            except Exception:
                logger.exception("delivering IncomingPacket failed")

        table.incoming_packet = type(table.incoming_packet)(packet)
        return table

    def _on_diagnostic(self, user: Any, index: int, source: Optional[int], source_len: int,
                       reason: Optional[int], reason_len: int) -> None:
        try:
            logger.warning("dropped a %s on connection %d: %s", _native.view(source, source_len).decode("latin-1"),
                           index, _native.view(reason, reason_len).decode("latin-1"))
        except Exception:
            pass

    # --- properties -------------------------------------------------------------

    # BEGIN GENERATED properties (from surface/surface.toml)
    @property
    def ghost(self) -> bool:
        """Whether the user signs on invisible."""
        return self._invoke(self._run_bool, "ghost", _lib.tolvane_get_ghost, "", ())

    @ghost.setter
    def ghost(self, value: bool) -> None:
        self._invoke(self._run, "ghost", _lib.tolvane_set_ghost, "b", ("value",), value)

    @property
    def hashed_pass(self) -> bool:
        """Whether the password given to login is already hashed."""
        return self._invoke(self._run_bool, "hashed_pass", _lib.tolvane_get_hashed_pass, "", ())

    @hashed_pass.setter
    def hashed_pass(self, value: bool) -> None:
        self._invoke(self._run, "hashed_pass", _lib.tolvane_set_hashed_pass, "b", ("value",), value)

    @property
    def secure_id(self) -> bool:
        """Whether a SecurID code is sent at sign-on."""
        return self._invoke(self._run_bool, "secure_id", _lib.tolvane_get_secure_id, "", ())

    @secure_id.setter
    def secure_id(self, value: bool) -> None:
        self._invoke(self._run, "secure_id", _lib.tolvane_set_secure_id, "b", ("value",), value)

    @property
    def md5_login(self) -> bool:
        """Whether to use the MD5 sign-on (else the roasted one)."""
        return self._invoke(self._run_bool, "md5_login", _lib.tolvane_get_md5_login, "", ())

    @md5_login.setter
    def md5_login(self, value: bool) -> None:
        self._invoke(self._run, "md5_login", _lib.tolvane_set_md5_login, "b", ("value",), value)

    @property
    def last_message_cookie(self) -> bytes:
        """The cookie of the last message sent (8 bytes)."""
        return self._invoke(self._run_bytes, "last_message_cookie", _lib.tolvane_get_last_message_cookie, "", ())

    @last_message_cookie.setter
    def last_message_cookie(self, value: Text) -> None:
        self._invoke(self._run, "last_message_cookie", _lib.tolvane_set_last_message_cookie, "x", ("value",), value)

    @property
    def logged_in(self) -> bool:
        """Whether the user is signed on."""
        return self._invoke(self._run_bool, "logged_in", _lib.tolvane_get_logged_in, "", ())

    @logged_in.setter
    def logged_in(self, value: bool) -> None:
        self._invoke(self._run, "logged_in", _lib.tolvane_set_logged_in, "b", ("value",), value)

    @property
    def width(self) -> int:
        """The control's width (that of its picture)."""
        return self._invoke(self._run_int, "width", _lib.tolvane_get_width, "", ())

    @property
    def height(self) -> int:
        """The control's height (that of its picture)."""
        return self._invoke(self._run_int, "height", _lib.tolvane_get_height, "", ())

    Ghost = ghost
    HashedPass = hashed_pass
    SecureID = secure_id
    MD5Login = md5_login
    LastMessageCookie = last_message_cookie
    LoggedIn = logged_in
    Width = width
    Height = height
    # END GENERATED properties

    # --- methods ----------------------------------------------------------------

    # BEGIN GENERATED methods (from surface/surface.toml)
    def resize(self, width: int, height: int) -> None:
        """Asks for a size; the control keeps that of its picture."""
        self._invoke(self._run, "resize", _lib.tolvane_resize, "ii", ("width", "height"), width, height)

    def send_packet(self, index: int, channel: int, data: Text) -> None:
        """Send one FLAP frame on connection ``index`` (the SNAC bytes as ``data``)."""
        self._invoke(self._run, "send_packet", _lib.tolvane_send_packet, "iix", ("index", "channel", "data"), index, channel, data)

    def kill_connection(self, con_index: int) -> None:
        """Close the connection at ``con_index``."""
        self._invoke(self._run, "kill_connection", _lib.tolvane_kill_connection, "i", ("con_index",), con_index)

    def main_local_address(self) -> str:
        """The local address of the main connection while it is up (empty
        otherwise): the address to propose in ``send_direct_im_request``."""
        return self._invoke(self._run_text, "main_local_address", _lib.tolvane_main_local_address, "", ())

    def queued_snacs(self, index: int) -> int:
        """How many SNACs wait on connection ``index`` for its rate class."""
        return self._invoke(self._run_int, "queued_snacs", _lib.tolvane_queued_snacs, "i", ("index",), index)

    def sent_snacs(self, index: int) -> int:
        """How many SNACs have left connection ``index`` so far (modulo 2**31, only
        growing): a SNAC sent when ``sent_snacs + queued_snacs`` was N has left
        once ``sent_snacs`` reaches N."""
        return self._invoke(self._run_int, "sent_snacs", _lib.tolvane_sent_snacs, "i", ("index",), index)

    def login(self, user_name: Text, password: Text, server: Text, port: int) -> None:
        """Sign on as ``user_name`` at ``server``:``port`` (the authorization server)."""
        self._invoke(self._run, "login", _lib.tolvane_login, "sssi", ("user_name", "password", "server", "port"), user_name, password, server, port)

    def log_off(self) -> None:
        """Sign off and close every connection (raises ``LoggedOff``)."""
        self._invoke(self._run, "log_off", _lib.tolvane_log_off, "", ())

    def set_profile(self, new_profile: Text) -> None:
        """Publish a new profile."""
        self._invoke(self._run, "set_profile", _lib.tolvane_set_profile, "s", ("new_profile",), new_profile)

    def send_im(self, user_name: Text, message: Text) -> None:
        """Send an instant message."""
        self._invoke(self._run, "send_im", _lib.tolvane_send_icbm_message, "ss", ("user_name", "message"), user_name, message)

    def set_idle(self, minutes: int) -> None:
        """Report the user idle for ``minutes`` (0: no longer idle)."""
        self._invoke(self._run, "set_idle", _lib.tolvane_set_idle, "i", ("minutes",), minutes)

    def warn_user(self, user_name: Text, anonymous: bool) -> None:
        """Warn a user, anonymously or not."""
        self._invoke(self._run, "warn_user", _lib.tolvane_warn_user, "sb", ("user_name", "anonymous"), user_name, anonymous)

    def set_away(self, message: Text) -> None:
        """Go away with ``message``."""
        self._invoke(self._run, "set_away", _lib.tolvane_set_away, "s", ("message",), message)

    def return_from_away(self) -> None:
        """Come back from away."""
        self._invoke(self._run, "return_from_away", _lib.tolvane_return_from_away, "", ())

    def set_typing(self, user_name: Text, status: int) -> None:
        """Send a typing notification (0 none, 1 typed, 2 typing)."""
        self._invoke(self._run, "set_typing", _lib.tolvane_set_typing, "si", ("user_name", "status"), user_name, status)

    def send_aim_expression(self, user_name: Text, expression: Text, message: Text) -> None:
        """Send an instant message that carries an expression."""
        self._invoke(self._run, "send_aim_expression", _lib.tolvane_send_aim_expression, "sss", ("user_name", "expression", "message"), user_name, expression, message)

    def send_icon_request(self, user_name: Text, message: Text = "") -> None:
        """Ask a user for their buddy icon."""
        self._invoke(self._run, "send_icon_request", _lib.tolvane_send_icon_request, "ss", ("user_name", "message"), user_name, message)

    def get_profile(self, user_name: Text, request_type: int) -> None:
        """Ask for a user's profile (``request_type`` 1) or away message (3)."""
        self._invoke(self._run, "get_profile", _lib.tolvane_get_profile, "si", ("user_name", "request_type"), user_name, request_type)

    def get_full_info(self, user_name: Text) -> None:
        """Ask for a user's profile, away message and online time."""
        self._invoke(self._run, "get_full_info", _lib.tolvane_get_full_info, "s", ("user_name",), user_name)

    def set_ghost_status(self, ghost: bool) -> None:
        """Become invisible (``True``) or visible."""
        self._invoke(self._run, "set_ghost_status", _lib.tolvane_set_ghost_status, "b", ("ghost",), ghost)

    def add_buddy(self, buddy: Text, group_id: Text, buddy_flag: Text) -> None:
        """Add a buddy to the server-stored list, in a group by name or id."""
        self._invoke(self._run, "add_buddy", _lib.tolvane_add_buddy, "sss", ("buddy", "group_id", "buddy_flag"), buddy, group_id, buddy_flag)

    def remove_buddy(self, buddy: Text, group_id: int, buddy_flag: int) -> None:
        """Remove a buddy from the server-stored list."""
        self._invoke(self._run, "remove_buddy", _lib.tolvane_remove_buddy, "sii", ("buddy", "group_id", "buddy_flag"), buddy, group_id, buddy_flag)

    def block_user(self, user_name: Text) -> None:
        """Block a user."""
        self._invoke(self._run, "block_user", _lib.tolvane_block_user, "s", ("user_name",), user_name)

    def unblock_user(self, user_name: Text) -> None:
        """Unblock a user."""
        self._invoke(self._run, "unblock_user", _lib.tolvane_unblock_user, "s", ("user_name",), user_name)

    def set_privacy(self, privacy_type: int) -> None:
        """Set the privacy mode."""
        self._invoke(self._run, "set_privacy", _lib.tolvane_set_privacy, "i", ("privacy_type",), privacy_type)

    def get_group_flag(self, name: Text) -> bytes:
        """The id of the named group, as text."""
        return self._invoke(self._run_bytes, "get_group_flag", _lib.tolvane_get_group_flag, "s", ("name",), name)

    def add_group(self, group_name: Text) -> None:
        """Add a group to the server-stored list (its id is known once ``ListChangeResult`` accepts it)."""
        self._invoke(self._run, "add_group", _lib.tolvane_add_group, "s", ("group_name",), group_name)

    def get_buddy_flag(self, name: Text) -> bytes:
        """The item id of the named buddy in the stored list, as 2 bytes (empty: not in the list)."""
        return self._invoke(self._run_bytes, "get_buddy_flag", _lib.tolvane_get_buddy_flag, "s", ("name",), name)

    def get_main_group_flag(self) -> bytes:
        """The id of the main group, as text."""
        return self._invoke(self._run_bytes, "get_main_group_flag", _lib.tolvane_get_main_group_flag, "", ())

    def update_password(self, old_password: Text, new_password: Text) -> None:
        """Change the account password."""
        self._invoke(self._run, "update_password", _lib.tolvane_update_password, "ss", ("old_password", "new_password"), old_password, new_password)

    def update_email(self, new_email: Text) -> None:
        """Change the account e-mail address."""
        self._invoke(self._run, "update_email", _lib.tolvane_update_email, "s", ("new_email",), new_email)

    def update_user_name_format(self, new_formatted_user_name: Text) -> None:
        """Change how the screen name is formatted."""
        self._invoke(self._run, "update_user_name_format", _lib.tolvane_update_user_name_format, "s", ("new_formatted_user_name",), new_formatted_user_name)

    def update_reg_status(self, new_stat: int) -> None:
        """Change the registration status."""
        self._invoke(self._run, "update_reg_status", _lib.tolvane_update_reg_status, "i", ("new_stat",), new_stat)

    def confirm_account(self) -> None:
        """Ask the service to confirm the account."""
        self._invoke(self._run, "confirm_account", _lib.tolvane_confirm_account, "", ())

    def get_account_info(self, req_type: int) -> None:
        """Ask for account information (1 formatted name, 2 e-mail, 3 registration status)."""
        self._invoke(self._run, "get_account_info", _lib.tolvane_get_account_info, "i", ("req_type",), req_type)

    def set_directory_info(self, first_name: Text, last_name: Text, middle_name: Text, maiden_name: Text, country_abrev: Text, state: Text, city: Text, nick_name: Text, zip: Text, street_address: Text) -> None:
        """Publish directory information."""
        self._invoke(self._run, "set_directory_info", _lib.tolvane_set_directory_info, "ssssssssss", ("first_name", "last_name", "middle_name", "maiden_name", "country_abrev", "state", "city", "nick_name", "zip", "street_address"), first_name, last_name, middle_name, maiden_name, country_abrev, state, city, nick_name, zip, street_address)

    def send_directory_info_request(self, user_name: Text) -> None:
        """Ask for a user's directory information."""
        self._invoke(self._run, "send_directory_info_request", _lib.tolvane_send_directory_info_request, "s", ("user_name",), user_name)

    def find_by_email(self, email_address: Text) -> None:
        """Find the screen names registered under an e-mail address."""
        self._invoke(self._run, "find_by_email", _lib.tolvane_find_by_email, "s", ("email_address",), email_address)

    def find_by_interest(self, interest: Text) -> None:
        """Search the directory by interest."""
        self._invoke(self._run, "find_by_interest", _lib.tolvane_find_by_interest, "s", ("interest",), interest)

    def find_by_information(self, first_name: Text, last_name: Text, middle_name: Text, maiden_name: Text, country_abrev: Text, state: Text, city: Text, nick_name: Text, zip: Text, street_address: Text) -> None:
        """Search the directory by the given fields."""
        self._invoke(self._run, "find_by_information", _lib.tolvane_find_by_information, "ssssssssss", ("first_name", "last_name", "middle_name", "maiden_name", "country_abrev", "state", "city", "nick_name", "zip", "street_address"), first_name, last_name, middle_name, maiden_name, country_abrev, state, city, nick_name, zip, street_address)

    def send_friend_invite(self, friend_name: Text, message: Text) -> None:
        """Invite a friend to the service."""
        self._invoke(self._run, "send_friend_invite", _lib.tolvane_send_friend_invite, "ss", ("friend_name", "message"), friend_name, message)

    def join_chat(self, room_name: Text, exchange: int) -> None:
        """Join (or create) a chat room on an exchange (usually 4)."""
        self._invoke(self._run, "join_chat", _lib.tolvane_join_chat, "si", ("room_name", "exchange"), room_name, exchange)

    def leave_chat(self, room_id: int) -> None:
        """Leave the chat room with that id."""
        self._invoke(self._run, "leave_chat", _lib.tolvane_leave_chat, "i", ("room_id",), room_id)

    def send_chat_message(self, room_id: int, message: Text) -> None:
        """Say something in a chat room."""
        self._invoke(self._run, "send_chat_message", _lib.tolvane_send_chat_message, "is", ("room_id", "message"), room_id, message)

    def get_chat_id(self, room_name: Text) -> int:
        """The id of a joined room by name (0: not joined)."""
        return self._invoke(self._run_int, "get_chat_id", _lib.tolvane_get_chat_id, "s", ("room_name",), room_name)

    def last_chat_id(self) -> int:
        """The id of the room joined last."""
        return self._invoke(self._run_int, "last_chat_id", _lib.tolvane_last_chat_id, "", ())

    def send_direct_im_request(self, user_name: Text, ip: Text) -> None:
        """Propose a direct IM connection."""
        self._invoke(self._run, "send_direct_im_request", _lib.tolvane_send_direct_im_request, "ss", ("user_name", "ip"), user_name, ip)

    def send_game_request(self, user_name: Text, game_name: Text, game_url: Text, message: Text) -> None:
        """Propose a game."""
        self._invoke(self._run, "send_game_request", _lib.tolvane_send_game_request, "ssss", ("user_name", "game_name", "game_url", "message"), user_name, game_name, game_url, message)

    def send_video_request(self, user_name: Text) -> None:
        """Propose a video chat."""
        self._invoke(self._run, "send_video_request", _lib.tolvane_send_video_request, "s", ("user_name",), user_name)

    def send_talk_request(self, user_name: Text) -> None:
        """Propose a voice chat."""
        self._invoke(self._run, "send_talk_request", _lib.tolvane_send_talk_request, "s", ("user_name",), user_name)

    def send_chat_invite(self, user_name: Text, message: Text, room_name: Text, room_exchange: int, join_too: bool) -> None:
        """Invite a user to a chat room."""
        self._invoke(self._run, "send_chat_invite", _lib.tolvane_send_chat_invite, "sssib", ("user_name", "message", "room_name", "room_exchange", "join_too"), user_name, message, room_name, room_exchange, join_too)

    def send_buddy_list(self, user_name: Text, group: Text, buddy_array: Sequence[Text]) -> None:
        """Send a group of buddies to a user."""
        self._invoke(self._run, "send_buddy_list", _lib.tolvane_send_buddy_list, "ssl", ("user_name", "group", "buddy_array"), user_name, group, buddy_array)

    def get_file_request(self, user_name: Text) -> None:
        """Ask a user for a file."""
        self._invoke(self._run, "get_file_request", _lib.tolvane_get_file_request, "s", ("user_name",), user_name)

    def send_file(self, user_name: Text, file_path: Text, file_name: Text, message: Text, file_bytes: int, ip: Text) -> None:
        """Offer a file to a user."""
        self._invoke(self._run, "send_file", _lib.tolvane_send_file, "ssssis", ("user_name", "file_path", "file_name", "message", "file_bytes", "ip"), user_name, file_path, file_name, message, file_bytes, ip)

    def cancel_request(self, req_id: Text, user_name: Text) -> None:
        """Cancel a rendezvous proposal."""
        self._invoke(self._run, "cancel_request", _lib.tolvane_cancel_req, "xs", ("req_id", "user_name"), req_id, user_name)

    def accept_dc(self, user_name: Text) -> None:
        """Accept a direct IM proposal."""
        self._invoke(self._run, "accept_dc", _lib.tolvane_accept_dc, "s", ("user_name",), user_name)

    def reject_dc(self, user_name: Text) -> None:
        """Refuse a direct IM proposal."""
        self._invoke(self._run, "reject_dc", _lib.tolvane_reject_dc, "s", ("user_name",), user_name)

    def send_odc2_packet(self, user_name: Text, data: Text) -> None:
        """Send raw bytes on a direct IM connection."""
        self._invoke(self._run, "send_odc2_packet", _lib.tolvane_send_odc2_packet, "sx", ("user_name", "data"), user_name, data)

    def send_dc_message(self, user_name: Text, message: Text) -> None:
        """Send a message over a direct IM connection."""
        self._invoke(self._run, "send_dc_message", _lib.tolvane_send_dc_message, "ss", ("user_name", "message"), user_name, message)

    def set_dc_typing(self, user_name: Text, status: int) -> None:
        """Send a typing notification over a direct IM connection."""
        self._invoke(self._run, "set_dc_typing", _lib.tolvane_set_dc_typing, "si", ("user_name", "status"), user_name, status)

    def send_dc_file(self, user_name: Text, file_path: Text) -> None:
        """Send a file embedded in a direct IM."""
        self._invoke(self._run, "send_dc_file", _lib.tolvane_send_dc_file, "ss", ("user_name", "file_path"), user_name, file_path)

    def close_dc_connection(self, user_name: Text) -> None:
        """Close the direct IM connection with a user."""
        self._invoke(self._run, "close_dc_connection", _lib.tolvane_close_dc_connection, "s", ("user_name",), user_name)

    def send_oft2_data(self, data: Text) -> None:
        """Send raw bytes on the file transfer connection."""
        self._invoke(self._run, "send_oft2_data", _lib.tolvane_send_oft2_data, "x", ("data",), data)

    def accept_file(self, path: Text) -> None:
        """Accept the offered file, saving it at ``path``."""
        self._invoke(self._run, "accept_file", _lib.tolvane_accept_file, "s", ("path",), path)

    def reject_file(self) -> None:
        """Refuse the offered file."""
        self._invoke(self._run, "reject_file", _lib.tolvane_reject_file, "", ())

    def in_file_transfer(self) -> bool:
        """Whether a file transfer is under way."""
        return self._invoke(self._run_bool, "in_file_transfer", _lib.tolvane_in_file_transfer, "", ())

    def update_buddy_icon(self, icon: Text, path: bool) -> None:
        """Upload a buddy icon (its bytes, or a path when ``path`` is true)."""
        self._invoke(self._run, "update_buddy_icon", _lib.tolvane_update_buddy_icon, "sb", ("icon", "path"), icon, path)

    def bart_send(self, type: int, value: Text) -> None:
        """Send a buddy-art item."""
        self._invoke(self._run, "bart_send", _lib.tolvane_bart_send, "ix", ("type", "value"), type, value)

    def get_buddy_icon(self, user_name: Text, host: Text = "", port: int = 80) -> None:
        """Fetch a user's buddy icon over the web (empty host: the settings')."""
        self._invoke(self._run, "get_buddy_icon", _lib.tolvane_get_buddy_icon, "ssi", ("user_name", "host", "port"), user_name, host, port)

    def pause_reading(self, paused: bool) -> None:
        """Stop (``True``) or resume taking data off the sockets (the event queue does this itself)."""
        self._invoke(self._run, "pause_reading", _lib.tolvane_pause_reading, "b", ("paused",), paused)

    def reading_paused(self) -> bool:
        """Whether reading is paused."""
        return self._invoke(self._run_bool, "reading_paused", _lib.tolvane_reading_paused, "", ())

    # The engine's own names.
    Resize = resize
    SendPacket = send_packet
    KillConnection = kill_connection
    MainLocalAddress = main_local_address
    QueuedSnacs = queued_snacs
    SentSnacs = sent_snacs
    Login = login
    LogOff = log_off
    SetProfile = set_profile
    SendICBMMessage = send_im
    send_icbm_message = send_im
    SetIdle = set_idle
    WarnUser = warn_user
    SetAway = set_away
    ReturnFromAway = return_from_away
    SetTyping = set_typing
    SendAIMExpression = send_aim_expression
    SendIconRequest = send_icon_request
    GetProfile = get_profile
    GetFullInfo = get_full_info
    SetGhostStatus = set_ghost_status
    AddBuddy = add_buddy
    RemoveBuddy = remove_buddy
    BlockUser = block_user
    UnblockUser = unblock_user
    SetPrivacy = set_privacy
    GetGroupFlag = get_group_flag
    AddGroup = add_group
    GetBuddyFlag = get_buddy_flag
    GetMainGroupFlag = get_main_group_flag
    UpdatePassword = update_password
    UpdateEmail = update_email
    UpdateUserNameFormat = update_user_name_format
    UpdateRegStatus = update_reg_status
    ConfirmAccount = confirm_account
    GetAccountInfo = get_account_info
    SetDirectoryInfo = set_directory_info
    SendDirectoryInfoRequest = send_directory_info_request
    FindByEmail = find_by_email
    FindByInterest = find_by_interest
    FindByInformation = find_by_information
    SendFriendInvite = send_friend_invite
    JoinChat = join_chat
    LeaveChat = leave_chat
    SendChatMessage = send_chat_message
    GetChatID = get_chat_id
    LastChatID = last_chat_id
    SendDirectIMRequest = send_direct_im_request
    SendGameRequest = send_game_request
    SendVideoRequest = send_video_request
    SendTalkRequest = send_talk_request
    SendChatInvite = send_chat_invite
    SendBuddyList = send_buddy_list
    GetFileRequest = get_file_request
    SendFile = send_file
    CancelReq = cancel_request
    cancel_req = cancel_request
    AcceptDC = accept_dc
    RejectDC = reject_dc
    SendODC2Packet = send_odc2_packet
    SendDCMessage = send_dc_message
    SetDCTyping = set_dc_typing
    SendDCFile = send_dc_file
    CloseDCConnection = close_dc_connection
    SendOFT2Data = send_oft2_data
    AcceptFile = accept_file
    RejectFile = reject_file
    InFileTransfer = in_file_transfer
    UpdateBuddyIcon = update_buddy_icon
    BARTSend = bart_send
    GetBuddyIcon = get_buddy_icon
    PauseReading = pause_reading
    ReadingPaused = reading_paused
    # END GENERATED methods


def _event_name(event: Union[str, Type[Event]]) -> str:
    name = event if isinstance(event, str) else event.name
    if name != "*" and name not in EVENT_TYPES:
        raise ValueError(f"unknown event {name!r}")
    return name
