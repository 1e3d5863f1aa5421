"""``AsyncClient``: the engine for asyncio.

    async with tolvane.AsyncClient() as client:
        await client.login("alice", "secret1", "127.0.0.1", 5190)
        profile = await client.get_profile("bob")

The engine runs on its loop's thread, as for :class:`tolvane.Client`; every
event comes back to the asyncio loop that uses the client, where handlers
run, requests are answered and ``events()`` yields.
"""
from __future__ import annotations

import asyncio
import collections
import inspect
import logging
import os
import secrets
from dataclasses import dataclass
from typing import (Any, AsyncIterator, Awaitable, Callable, Deque, Dict, List, Optional, Sequence, Set, Tuple,
                    Type, TypeVar, Union, overload)

from . import events as ev
from .buddies import BuddyList, normalize
from .client import Client, Loop, Settings, Text, TextEncoding, _Closed, _event_name
from .errors import (LOGIN_REASONS, AdminFailed, ListError, LoginFailed, RequestFailed, SessionClosed, StateError,
                     TolvaneClosed, TolvaneError, TransferFailed)
from .events import Event
from .text import Unsupported

logger = logging.getLogger("tolvane")

E = TypeVar("E", bound=Event)
R = TypeVar("R")
AnyHandler = Callable[[Any], Optional[Awaitable[Any]]]
Progress = Callable[[int, int], Any]

#: The requests the engine sends for a call, as (family, request id): a
#: service's error reply repeats both (RequestError), so a refusal goes to
#: the call it refuses.  None: any request id of that family.
Requests = Tuple[Tuple[int, Optional[int]], ...]
_SERVICE_ASK: Tuple[int, Optional[int]] = (0x0001, None)  # 01,04 on the main connection: a service's connection
_USER_INFO: Requests = ((0x0002, 0x216E0015),)  # 02,15
_EMAIL_SEARCH: Requests = ((0x000A, 0x00000002),)  # 0A,02
_INTEREST_SEARCH: Requests = ((0x000F, 0x72840002), _SERVICE_ASK)  # 0F,02 by interest
_INFORMATION_SEARCH: Requests = ((0x000F, 0x00000002), _SERVICE_ASK)  # 0F,02 by fields
_ROOM_JOIN: Requests = ((0x000D, None), _SERVICE_ASK)  # 0D,08 and the room's 01,04


@dataclass(frozen=True)
class Profile:
    """Another user's information (``get_profile``)."""

    user_name: str
    profile: str
    away_message: str
    online_time: int  #: seconds signed on


@dataclass(frozen=True)
class SessionEnd:
    """Why a session ended for good (``wait_closed``): the server's code
    when it said why (``SessionEnded``), the refusal code of a
    reconnection's sign-on, or 0; and the reason in words."""

    code: int
    reason: str


#: The refusals of a sign-on after which the engine stops reconnecting (no
#: such name, a wrong password, an invalid, deleted or suspended account).
_ACCOUNT_REFUSALS = frozenset({0x0001, 0x0004, 0x0005, 0x0007, 0x0008, 0x0011})


class _SessionMark:
    """Put in the event queue by the engine's thread after a lost
    connection: every event the engine raised along with the loss (its
    Reconnecting, when it reconnects) is ahead of it."""


class Room:
    """A chat room the client is in (``join_chat``): ``name``, ``exchange``,
    ``id`` (the engine's room id) and ``occupants`` (the screen names in it,
    kept current)."""

    def __init__(self, client: "AsyncClient", name: str, exchange: int, room_id: int) -> None:
        self._client = client
        self.name = name
        self.exchange = exchange
        self.id = room_id
        self.occupants: Set[str] = set()
        #: False once the client left the room.
        self.joined = True

    async def say(self, text: Text) -> None:
        """Says ``text`` in the room."""
        await self._client._engine(lambda c: c.send_chat_message(self.id, text))

    async def leave(self, *, timeout: Optional[float] = None) -> None:
        """Leaves the room; returns once the engine has."""
        if not self.joined:
            return

        def check(event: Event) -> Any:
            return None if isinstance(event, ev.ChatLeft) and event.room_id == self.id else _PASS

        await self._client._request("leave", check, lambda c: c.leave_chat(self.id), timeout)

    def __repr__(self) -> str:
        return f"Room({self.name!r}, exchange={self.exchange}, id={self.id}, occupants={sorted(self.occupants)})"


class _Pass:
    """A waiter's answer for an event that does not concern it."""


class _Progressed(_Pass):
    """A waiter's answer for an event that shows its request going on."""


_PASS = _Pass()
_PROGRESS = _Progressed()
Check = Callable[[Event], Any]


class _Refusal:
    """The service's error replies a request takes: those of its requests
    (``requests``), handed to ``handle`` (their text), which returns
    ``_PASS``, a result, or raises."""

    def __init__(self, requests: Requests, handle: Callable[[str], Any]) -> None:
        self.requests = requests
        self.handle = handle

    def takes(self, event: "ev.RequestError") -> bool:
        request_id = event.request_id & 0xFFFFFFFF
        return any(family == event.family and (wanted is None or wanted == request_id)
                   for family, wanted in self.requests)


class _Waiter:
    """A request waiting for its answer: ``check`` sees each event and
    returns ``_PASS``, a result, or raises the request's failure;
    ``on_error`` takes the service's error replies to its requests (None:
    it takes none)."""

    def __init__(self, call: str, future: "asyncio.Future[Any]", check: Check,
                 on_error: Optional[_Refusal]) -> None:
        self.call = call
        self.future = future
        self.check = check
        self.on_error = on_error
        self.touched = False  # an event showed progress (send_file)


def _refused(call: str, requests: Requests) -> _Refusal:
    def fail(reason: str) -> Any:
        raise RequestFailed(call, reason)

    return _Refusal(requests, fail)


class _Turns:
    """One call at a time, in the order the calls asked: ``take`` returns
    once the caller's turn has come, ``release`` hands it to the next one
    waiting.  A caller cancelled while it waits leaves the line; ``fail``
    ends the wait of every caller still in it."""

    def __init__(self) -> None:
        self._line: Deque[Tuple["asyncio.Future[None]", str]] = collections.deque()
        self._held = False

    @property
    def held(self) -> bool:
        return self._held

    def waiting(self) -> int:
        """How many callers wait for their turn."""
        return sum(1 for fut, _ in self._line if not fut.done())

    async def take(self, aloop: asyncio.AbstractEventLoop, call: str) -> None:
        if not self._held and not self._line:
            self._held = True
            return
        fut: "asyncio.Future[None]" = aloop.create_future()
        entry = (fut, call)
        self._line.append(entry)
        try:
            await fut
        except BaseException:
            if entry in self._line:
                self._line.remove(entry)
            elif fut.done() and not fut.cancelled() and fut.exception() is None:
                self.release()  # given the turn, then cancelled before it ran
            raise

    def release(self) -> None:
        while self._line:
            fut, _ = self._line.popleft()
            if not fut.done():
                fut.set_result(None)  # the turn passes on: still held
                return
        self._held = False

    def fail(self, error: Callable[[str], BaseException]) -> None:
        line, self._line = self._line, collections.deque()
        for fut, call in line:
            if not fut.done():
                fut.set_exception(error(call))


class AsyncClient:
    """One user of the service, for asyncio.

    ``async with AsyncClient() as client:`` closes it at the end (signing
    off first).  Every request that the service answers is awaited and
    returns its answer or raises: :class:`tolvane.LoginFailed`,
    :class:`tolvane.RequestFailed`, :class:`tolvane.ListError`,
    :class:`tolvane.AdminFailed`, :class:`tolvane.TransferFailed`, or
    ``TimeoutError`` after ``timeout`` seconds (each call takes its own
    ``timeout=``; the client's, 30 s by default, otherwise).  A cancelled
    call leaves the engine as it was.

    Events reach, in order:

    * the buddy list (``buddy_list``), the rooms (``rooms``) and the
      requests waiting for their answer;
    * handlers: ``@client.on("IncomingIM")`` or ``@client.on(IncomingIM)``,
      a plain function (called at once) or an ``async def`` (run as a
      task); a handler that raises is logged (logger ``tolvane``) and the
      next event goes on;
    * ``async for event in client.events()``: every event from the client's
      start, ``max_queued`` at most waiting; while an iteration is under way
      a full queue pauses the engine's reading, so nothing is lost; while
      none is, the oldest are let go (a client that only has handlers never
      stalls).

    Calls that need a new service connection go out one at a time, in the
    order they were made (the engine records such a request at the index the
    next connection will get, so two in flight would take the same one and
    only one would be answered): ``account_info``, the administration
    changes, ``join_chat``, ``get_buddy_icon`` from the buddy-art service
    (not from an icon web host), and ``find_by_interest`` and ``find`` until
    the first search of their kind has been answered (the engine sends the
    later ones on that search's connection). Each waits until the call
    before it is answered or refused (or the session ends); its time-out
    counts from when its own request is sent. A call cancelled while it
    waits leaves the line at once. One that timed out or was cancelled after
    its request went out returns at once, but its request keeps the turn
    until its late answer (or refusal) comes, one more time-out at most, so
    the next request cannot take the index and the redirect its connection
    is coming to: a call waits for its turn at most twice the time-outs of
    the calls ahead. The directory searches also wait for each other (their
    answers do not say which search they answer). The other calls (messages,
    profiles, ``find_by_email``, ``room.say``, the buddy list, ...) are not
    held back; what is sent through ``client.engine`` or ``call`` takes no
    turn.

    A service's error reply (``RequestError``, with its family and request
    id) fails the oldest waiting call whose request it refuses (a profile,
    a room, a search): with requests of several services in flight, each
    refusal reaches its own call.

    The session: with ``reconnect=True`` (here or at ``login``) the engine
    signs on again after a lost connection (``Reconnecting``, then
    ``Reconnected``); ``logged_in`` is false meanwhile and the calls under
    way keep waiting.  When the session ends for good (the server ended it,
    the connection was lost with no reconnection to come, a reconnection
    was refused, ``log_off``) every call still waiting raises
    :class:`tolvane.SessionClosed` at once, and ``await
    client.wait_closed()`` returns why (a :class:`SessionEnd`).

    ``client.engine`` is the :class:`tolvane.Client` underneath, for every
    other method of the engine (its calls are quick and may be made from
    the asyncio thread).
    """

    def __init__(self, *, loop: Optional[Loop] = None, max_queued: int = 10_000, timeout: float = 30.0,
                 text_encoding: TextEncoding = "utf8", queue_events: bool = True, reconnect: bool = False) -> None:
        if timeout <= 0:
            raise ValueError("timeout must be positive")
        self.engine = Client(loop=loop, max_queued=max_queued, text_encoding=text_encoding)
        self.timeout = timeout
        self.buddy_list = BuddyList()
        #: The rooms the client is in, by room id.
        self.rooms: Dict[int, Room] = {}
        self._max_queued = max_queued
        self._queue_events = queue_events
        self._handlers: Dict[str, List[AnyHandler]] = collections.defaultdict(list)
        self._waiters: List[_Waiter] = []
        self._tasks: Set["asyncio.Task[Any]"] = set()
        self._stream: Deque[Event] = collections.deque()
        self._readers = 0
        self._dropping_told = False
        self._aloop: Optional[asyncio.AbstractEventLoop] = None
        self._pump_task: Optional["asyncio.Task[None]"] = None
        self._arrived: Optional[asyncio.Event] = None
        self._room_taken: Optional[asyncio.Event] = None
        self._closed = False
        self._pump_done = False
        self.user_name: Optional[str] = None
        #: Whether the engine signs on again after a lost connection (taken
        #: at ``login``).
        self.reconnect = reconnect
        # "off", "on", "lost" (the main connection went; whether the engine
        # reconnects is known at the next _SessionMark) or "reconnecting".
        self._session = "off"
        self._ending: Optional[SessionEnd] = None  # what SessionEnded said
        self._signing_off = False
        self._ended: Optional["asyncio.Future[SessionEnd]"] = None
        # The engine records a request that needs a new service connection
        # for the index the next connection will get, and a redirect's host
        # and cookie wait in one place: two such requests in flight would
        # take the same index, and one would go unanswered.  Those calls
        # take turns here.
        self._service_turn = _Turns()
        # The directory's answers do not say which search they answer: one
        # search at a time.
        self._search_turn = _Turns()
        # The searches ("interest", "information") whose connection is open:
        # the engine sends the next one of that kind on it, without asking
        # for a new connection.
        self._open_searches: Set[str] = set()

    # --- life -------------------------------------------------------------------

    def _start(self) -> asyncio.AbstractEventLoop:
        """Binds the client to the running asyncio loop and starts taking events."""
        aloop = asyncio.get_running_loop()
        if self._aloop is None:
            self._aloop = aloop
            self._arrived = asyncio.Event()
            self._room_taken = asyncio.Event()
            self._ended = aloop.create_future()
            self._pump_task = aloop.create_task(self._pump(), name="tolvane-events")
        elif self._aloop is not aloop:
            raise RuntimeError("an AsyncClient is used from one asyncio loop only")
        if self._closed:
            raise TolvaneClosed("the client is closed")
        return aloop

    async def __aenter__(self) -> "AsyncClient":
        self._start()
        return self

    async def __aexit__(self, *exc: object) -> None:
        await self.close()

    async def close(self) -> None:
        """Signs off (when signed on), closes the engine and ends
        ``events()``; requests still waiting raise :class:`TolvaneClosed`."""
        if self._closed:
            return
        aloop = asyncio.get_running_loop()
        try:
            if self._session != "off" or self.engine.logged_in:
                self._signing_off = True
                await self._engine(lambda c: c.log_off())
        except TolvaneError:
            pass
        self._closed = True
        if self._ended is not None and not self._ended.done():
            self._ended.set_result(SessionEnd(0, "the client was closed"))
        for waiter in self._waiters:
            if not waiter.future.done():
                waiter.future.set_exception(TolvaneClosed(f"{waiter.call}(): the client was closed"))
        for turn in (self._search_turn, self._service_turn):
            turn.fail(lambda call: TolvaneClosed(f"{call}(): the client was closed"))
        await aloop.run_in_executor(None, self.engine.close)
        if self._pump_task is not None:
            try:
                await asyncio.wait_for(self._pump_task, 10)
            except (asyncio.TimeoutError, asyncio.CancelledError):
                self._pump_task.cancel()
        for task in list(self._tasks):
            task.cancel()
        if self._tasks:
            await asyncio.gather(*self._tasks, return_exceptions=True)

    @property
    def closed(self) -> bool:
        """Whether :meth:`close` was called."""
        return self._closed

    @property
    def logged_in(self) -> bool:
        """Whether the user is signed on: from ``LoggedIn`` until the main
        connection is gone or ``log_off``; false while a reconnection is
        under way, true again from its ``Reconnected``."""
        return self._session == "on" and not self.engine.closed and self.engine.logged_in

    async def wait_closed(self, *, timeout: Optional[float] = None) -> SessionEnd:
        """Waits until the session ends for good (not while the engine
        reconnects) and returns why; at once when the last session has
        ended and no new ``login`` began."""
        self._start()
        assert self._ended is not None
        end: SessionEnd = await asyncio.wait_for(asyncio.shield(self._ended), timeout)
        return end

    # --- the engine's calls, from asyncio --------------------------------------------

    async def _engine(self, fn: Callable[[Client], R]) -> R:
        """Runs ``fn`` on the engine's thread; its result or exception comes
        back here."""
        aloop = self._start()
        fut: "asyncio.Future[R]" = aloop.create_future()

        def settle(ok: bool, value: Any) -> None:
            if not fut.done():
                if ok:
                    fut.set_result(value)
                else:
                    fut.set_exception(value)

        def task() -> None:
            try:
                result = fn(self.engine)
            except BaseException as e:  # handed to the caller
                outcome: tuple[bool, Any] = (False, e)
            else:
                outcome = (True, result)
            try:
                aloop.call_soon_threadsafe(settle, *outcome)
            except RuntimeError:  # the asyncio loop is closed
                pass

        self.engine.loop.post(task)
        return await fut

    async def call(self, fn: Callable[[Client], R]) -> R:
        """``await client.call(lambda c: c.set_idle(10))``: any method of the
        engine, run on its thread."""
        return await self._engine(fn)

    async def _request(self, call: str, check: Check, send: Callable[[Client], Any], timeout: Optional[float],
                       on_error: Optional[_Refusal] = None, idle_timeout: bool = False,
                       turns: Sequence[Tuple[_Turns, Callable[[], bool]]] = ()) -> Any:
        """Sends a request and waits for the event that answers it.  With
        ``idle_timeout`` the time-out counts from the last sign of progress.

        ``turns``: the lines the call waits in before it sends, in order,
        each with whether it is needed (asked when the turn before it has
        come); the call keeps them until it is answered or refused.  A call
        that timed out or was cancelled after it sent leaves them to its
        request, which the engine still serves, until that request's answer
        comes or one more time-out has passed."""
        aloop = self._start()
        limit = self.timeout if timeout is None else timeout
        taken: List[_Turns] = []
        try:
            for turn, needed in turns:
                if needed():
                    await turn.take(aloop, call)
                    taken.append(turn)
            if self._closed:
                raise TolvaneClosed(f"{call}(): the client was closed")
        except BaseException:
            for turn in reversed(taken):
                turn.release()
            raise
        future: "asyncio.Future[Any]" = aloop.create_future()
        waiter = _Waiter(call, future, check, on_error)
        self._waiters.append(waiter)
        posted: Optional[float] = None  # when the request was handed to the engine
        linger = False
        try:
            posted = aloop.time()
            try:
                await self._engine(send)
            except asyncio.CancelledError:
                raise
            except BaseException:
                posted = None  # refused at the call: nothing went out
                raise
            while True:
                try:
                    return await asyncio.wait_for(asyncio.shield(future), limit)
                except asyncio.TimeoutError:
                    if idle_timeout and waiter.touched:
                        waiter.touched = False
                        continue
                    raise TimeoutError(f"{call}(): no answer within {limit:g} s") from None
        except (asyncio.CancelledError, TimeoutError):
            linger = bool(taken) and posted is not None and not future.done()
            raise
        finally:
            if linger:
                task = aloop.create_task(self._linger(waiter, taken, aloop.time() + limit), name=f"tolvane-{call}")
                self._tasks.add(task)
                task.add_done_callback(self._tasks.discard)
            else:
                self._forget(waiter)
                for turn in reversed(taken):
                    turn.release()

    def _forget(self, waiter: _Waiter) -> None:
        if not waiter.future.done():
            waiter.future.cancel()
        elif not waiter.future.cancelled():
            waiter.future.exception()  # an answer nobody waits for any more: taken here
        if waiter in self._waiters:
            self._waiters.remove(waiter)

    async def _linger(self, waiter: _Waiter, turns: List[_Turns], deadline: float) -> None:
        """The turns of a call given up (timed out, cancelled), kept until
        its request is answered (or refused, or the session or client ends)
        or ``deadline``: the engine still serves the request that went out,
        and the next request must not take the index and the redirect its
        connection is coming to."""
        try:
            left = deadline - asyncio.get_running_loop().time()
            if left > 0:
                await asyncio.wait([waiter.future], timeout=left)
        finally:
            self._forget(waiter)
            for turn in reversed(turns):
                turn.release()

    # --- events -------------------------------------------------------------------------

    @overload
    def on(self, event: Type[E]) -> Callable[[Callable[[E], Any]], Callable[[E], Any]]: ...

    @overload
    def on(self, event: str) -> Callable[[AnyHandler], AnyHandler]: ...

    @overload
    def on(self, event: Type[E], handler: Callable[[E], Any]) -> Callable[[E], Any]: ...

    @overload
    def on(self, event: str, handler: AnyHandler) -> AnyHandler: ...

    def on(self, event: Union[str, Type[Event]], handler: Optional[Callable[[Any], Any]] = None) -> Any:
        """Registers a handler for an event (by name or class; ``"*"``: every
        event): a function, or an ``async def`` run as a task.  Without
        ``handler`` it is a decorator."""
        name = _event_name(event)

        def register(fn: Callable[[Any], Any]) -> Callable[[Any], Any]:
            self._handlers[name].append(fn)
            return fn

        return register if handler is None else register(handler)

    def off(self, event: Union[str, Type[Event]], handler: Callable[[Any], Any]) -> None:
        """Removes a handler registered with :meth:`on`."""
        self._handlers[_event_name(event)].remove(handler)

    async def events(self) -> AsyncIterator[Event]:
        """``async for event in client.events()``: every event, in order;
        ends when the client is closed."""
        self._start()
        assert self._arrived is not None and self._room_taken is not None
        self._readers += 1
        try:
            while True:
                if self._stream:
                    event = self._stream.popleft()
                    self._room_taken.set()
                    yield event
                    continue
                if self._pump_done:
                    return
                self._arrived.clear()
                await self._arrived.wait()
        finally:
            self._readers -= 1

    @overload
    async def wait_for(self, event: Type[E], *, where: Optional[Callable[[E], bool]] = None,
                       timeout: Optional[float] = None) -> E: ...

    @overload
    async def wait_for(self, event: str, *, where: Optional[Callable[[Any], bool]] = None,
                       timeout: Optional[float] = None) -> Any: ...

    async def wait_for(self, event: Union[str, Type[Event]], *, where: Optional[Callable[[Any], bool]] = None,
                       timeout: Optional[float] = None) -> Any:
        """The next event of that kind (and matching ``where``); every other
        event goes on to the handlers and ``events()`` as usual."""
        name = _event_name(event)

        def check(got: Event) -> Any:
            return got if got.name == name and (where is None or where(got)) else _PASS

        return await self._request("wait_for", check, lambda c: None, timeout)

    async def _pump(self) -> None:
        queue = self.engine._queue
        try:
            while True:
                event = await queue.aget()
                if isinstance(event, _Closed):
                    return
                if isinstance(event, _SessionMark):
                    if self._session == "lost":
                        self._end(self._ending or SessionEnd(0, "the connection to the server was lost"))
                    continue
                self._dispatch(event)
                if self._queue_events:
                    await self._keep(event)
        finally:
            self._pump_done = True
            if self._arrived is not None:
                self._arrived.set()

    async def _keep(self, event: Event) -> None:
        assert self._arrived is not None and self._room_taken is not None
        while len(self._stream) >= self._max_queued:
            if self._readers == 0:
                if not self._dropping_told:
                    logger.info("events() is not being read: the oldest events are let go")
                    self._dropping_told = True
                self._stream.popleft()
                continue
            # A reader is under way: wait for it (the engine's queue fills
            # meanwhile and pauses its reading).
            self._room_taken.clear()
            await self._room_taken.wait()
        self._stream.append(event)
        self._arrived.set()

    def _dispatch(self, event: Event) -> None:
        self._track(event)
        self._answer(event)
        self._follow_session(event)
        for handler in [*self._handlers.get(event.name, ()), *self._handlers.get("*", ())]:
            try:
                result = handler(event)
                if inspect.isawaitable(result):
                    task = asyncio.ensure_future(result)
                    self._tasks.add(task)
                    task.add_done_callback(self._handler_done)
            except Exception:
                logger.exception("a handler for %s raised", event.name)

    def _handler_done(self, task: "asyncio.Task[Any]") -> None:
        self._tasks.discard(task)
        if not task.cancelled() and task.exception() is not None:
            logger.error("a handler raised", exc_info=task.exception())

    def _track(self, event: Event) -> None:
        """Keeps the buddy list, the rooms and the own name current."""
        if isinstance(event, (ev.LoggedIn, ev.Reconnecting, ev.Reconnected)):
            self._open_searches.clear()  # a new session's connections are new
        if isinstance(event, ev.LoggedIn):
            self.user_name = event.user_name
        elif isinstance(event, ev.LoggedOff):
            self._open_searches.clear()
            self.buddy_list.forget_presence()
            for each in self.rooms.values():
                each.joined = False
            self.rooms.clear()
        elif isinstance(event, ev.IncomingBuddyList):
            self.buddy_list.load(event)
        elif isinstance(event, ev.BuddyUpdate):
            self.buddy_list.update(event)
        elif isinstance(event, ev.BuddyPresence):
            self.buddy_list.details(event)
        elif isinstance(event, ev.ChatJoined):
            known = self.rooms.get(event.room_id)
            if known is None or normalize(known.name) != normalize(event.room_name):
                self.rooms[event.room_id] = Room(self, event.room_name, event.room_exchange, event.room_id)
        elif isinstance(event, ev.ChatUpdate):
            room = self.rooms.get(event.room_id)
            if room is not None:
                if event.in_room:
                    room.occupants.add(event.user_name)
                else:
                    room.occupants = {n for n in room.occupants if normalize(n) != normalize(event.user_name)}
        elif isinstance(event, ev.ChatLeft):
            gone = self.rooms.pop(event.room_id, None)
            if gone is not None:
                gone.joined = False

    def _follow_session(self, event: Event) -> None:
        """The session's state from its events; the end for good fails every
        call still waiting (after the event had its chance to answer them:
        ``log_off`` waits for LoggedOff)."""
        if isinstance(event, ev.LoggedIn):
            if self._session != "reconnecting":
                self._session = "on"
        elif isinstance(event, ev.Reconnected):
            self._session = "on"
        elif isinstance(event, ev.Reconnecting):
            if self._session != "off":
                self._session = "reconnecting"
        elif isinstance(event, ev.SessionEnded):
            self._ending = SessionEnd(event.code, event.reason)
        elif isinstance(event, ev.LoginError):
            if self._session == "reconnecting" and event.error_code in _ACCOUNT_REFUSALS:
                self._end(SessionEnd(event.error_code, LOGIN_REASONS.get(event.error_code, "sign-on refused")))
        elif isinstance(event, ev.LoggedOff) and self._session != "off":
            if self._signing_off:
                self._end(self._ending or SessionEnd(0, "signed off"))
            elif self.reconnect and (self._ending is None or self._ending.code != 1):
                # The engine raised its Reconnecting (if it reconnects) along
                # with this LoggedOff; the mark comes after it.
                self._session = "lost"
                queue = self.engine._queue
                self.engine.loop.post(lambda: queue.put(_SessionMark()))  # type: ignore[arg-type]
            else:
                self._end(self._ending or SessionEnd(0, "the connection to the server was lost"))

    def _end(self, end: SessionEnd) -> None:
        self._session = "off"
        self._ending = None
        self._signing_off = False
        for waiter in self._waiters:
            if not waiter.future.done():
                waiter.future.set_exception(SessionClosed(end.code, end.reason, waiter.call))
        for turn in (self._search_turn, self._service_turn):
            turn.fail(lambda call: SessionClosed(end.code, end.reason, call))
        if self._ended is not None and not self._ended.done():
            self._ended.set_result(end)

    def _answer(self, event: Event) -> None:
        for waiter in list(self._waiters):
            if waiter.future.done():
                continue
            try:
                result = waiter.check(event)
            except BaseException as e:
                waiter.future.set_exception(e)
                continue
            if isinstance(result, _Progressed):
                waiter.touched = True
            elif not isinstance(result, _Pass):
                waiter.future.set_result(result)
        if isinstance(event, ev.RequestError):
            for waiter in self._waiters:  # the oldest first
                if waiter.on_error is None or waiter.future.done() or not waiter.on_error.takes(event):
                    continue
                try:
                    result = waiter.on_error.handle(event.description or f"error code {event.code}")
                except BaseException as e:
                    waiter.future.set_exception(e)
                else:
                    if not isinstance(result, _Pass):
                        waiter.future.set_result(result)
                break

    # --- sign-on -----------------------------------------------------------------------

    async def login(self, user_name: Text, password: Text, host: str, port: int = 5190, *, md5: bool = True,
                    tls: Optional[bool] = None, ca_file: Optional[str] = None, server_name: Optional[str] = None,
                    proxy: Optional[str] = None, reconnect: Optional[bool] = None,
                    timeout: Optional[float] = None) -> str:
        """Signs on and returns the screen name as the service formats it;
        raises :class:`tolvane.LoginFailed` (``code``, ``reason``) when the
        service refuses or the connection cannot be made.  ``tls``,
        ``ca_file``, ``server_name`` (the name the certificate must carry)
        and ``proxy`` (``socks5://host:port`` or ``http://host:port``) set
        the engine's settings of those names; ``reconnect`` sets the
        client's (see the class)."""
        wanted = {"tls": tls, "tls_ca_file": ca_file, "tls_server_name": server_name, "proxy": proxy}
        arguments = {"tls": "tls", "tls_ca_file": "ca_file", "tls_server_name": "server_name", "proxy": "proxy"}
        for setting, value in wanted.items():
            if value is not None and not Settings.has(setting):
                raise Unsupported(f"login(): this engine has no setting {setting!r}, so it cannot take "
                                  f"{arguments[setting]}=")
        failure: List[int] = []
        if reconnect is not None:
            self.reconnect = reconnect
        again = self.reconnect
        aloop = self._start()
        if self._ended is None or self._ended.done():
            self._ended = aloop.create_future()
        self._ending = None
        self._signing_off = False

        def check(event: Event) -> Any:
            if isinstance(event, ev.LoggedIn):
                return event.user_name
            if isinstance(event, ev.LoginError):
                if event.error_code < 1000:
                    raise LoginFailed(event.error_code)
                failure.append(event.error_code)  # the Error that follows tells why
                return _PASS
            if isinstance(event, ev.Error) and failure:
                raise LoginFailed(failure[0], event.description)
            return _PASS

        def send(c: Client) -> None:
            for setting, value in wanted.items():
                if value is not None:
                    setattr(c.settings, setting, value)
            c.md5_login = md5
            c.settings.reconnect = again
            c.login(user_name, password, host, port)

        name: str = await self._request("login", check, send, timeout)
        return name

    async def log_off(self, *, timeout: Optional[float] = None) -> None:
        """Signs off (and stops a reconnection under way); returns once the
        engine has (``LoggedOff``)."""
        if self._session == "off" and not self.engine.logged_in:
            return
        self._signing_off = True

        def check(event: Event) -> Any:
            return None if isinstance(event, ev.LoggedOff) else _PASS

        await self._request("log_off", check, lambda c: c.log_off(), timeout)

    # --- messages and presence -----------------------------------------------------------

    async def send_im(self, user_name: Text, text: Text, *, timeout: Optional[float] = None) -> None:
        """Sends an instant message; returns once it has left for the server,
        which may be a while after the call when the server's rate limits
        hold it back (the engine paces what it sends by them).  A time-out
        or a cancellation does not take the message back: it leaves when its
        turn comes.  The answer may arrive before it returns: a ``wait_for``
        the answer is started before the send."""
        aloop = self._start()
        limit = self.timeout if timeout is None else timeout

        def send(c: Client) -> tuple[int, int, bool]:
            before = c.sent_snacs(_MAIN) + c.queued_snacs(_MAIN)
            c.send_im(user_name, text)
            # Ours is the last one waiting, or has left already.
            waiting = c.queued_snacs(_MAIN)
            return before, c.sent_snacs(_MAIN) + waiting, waiting == 0

        before, target, left_at_once = await self._engine(send)
        if before == target:  # neither left nor waits: dropped
            raise StateError("send_im(): the message was not sent: the main connection is not up")
        if left_at_once:
            return
        future: "asyncio.Future[Any]" = aloop.create_future()
        waiter = _Waiter("send_im", future, lambda event: _PASS, None)
        self._waiters.append(waiter)  # the session's end fails it
        deadline = aloop.time() + limit
        try:
            while True:
                sent = await self._engine(lambda c: c.sent_snacs(_MAIN))
                if (sent - target) % _SENT_MODULO < _SENT_MODULO // 2:
                    return
                if future.done():
                    future.result()  # SessionClosed, TolvaneClosed
                left = deadline - aloop.time()
                if left <= 0:
                    raise TimeoutError(f"send_im(): the message has not left within {limit:g} s (rate limits)")
                await asyncio.wait([future], timeout=min(_SENT_POLL, left))
        finally:
            if not future.done():
                future.cancel()
            self._waiters.remove(waiter)

    async def set_away(self, message: Text) -> None:
        """Goes away with ``message``."""
        await self._engine(lambda c: c.set_away(message))

    async def return_from_away(self) -> None:
        """Comes back from away."""
        await self._engine(lambda c: c.return_from_away())

    async def set_profile(self, profile: Text) -> None:
        """Publishes a new profile."""
        await self._engine(lambda c: c.set_profile(profile))

    def _user_check(self, name: Text, kind: Type[E], pick: Callable[[E], Any]) -> Check:
        key = normalize(self.engine._codec.decode(self.engine._codec.encode(name)))

        def check(event: Event) -> Any:
            if isinstance(event, kind) and normalize(getattr(event, "user_name")) == key:
                return pick(event)
            return _PASS

        return check

    async def get_profile(self, user_name: Text, *, timeout: Optional[float] = None) -> Profile:
        """Another user's profile, away message and time online; raises
        :class:`tolvane.RequestFailed` ("User Not Online", ...) when the
        service refuses."""
        check = self._user_check(user_name, ev.IncomingProfile,
                                 lambda e: Profile(e.user_name, e.profile, e.away_message, e.online_time))
        profile: Profile = await self._request("get_profile", check, lambda c: c.get_full_info(user_name), timeout,
                                               _refused("get_profile", _USER_INFO))
        return profile

    async def get_away_message(self, user_name: Text, *, timeout: Optional[float] = None) -> str:
        """Another user's away message ("" when he is not away)."""
        check = self._user_check(user_name, ev.IncomingProfile, lambda e: e.away_message)
        message: str = await self._request("get_away_message", check, lambda c: c.get_full_info(user_name),
                                           timeout, _refused("get_away_message", _USER_INFO))
        return message

    async def get_capabilities(self, user_name: Text, *, timeout: Optional[float] = None) -> List[str]:
        """What another user's client can do ("Direct IM", "File Transfer",
        ... and the unknown ones as their GUIDs in hexadecimal)."""
        check = self._user_check(user_name, ev.IncomingCapabilities,
                                 lambda e: [c for c in e.capabilities.split(", ") if c])
        found: List[str] = await self._request("get_capabilities", check, lambda c: c.get_full_info(user_name),
                                               timeout, _refused("get_capabilities", _USER_INFO))
        return found

    # --- the directory -------------------------------------------------------------------

    async def find_by_email(self, email: str, *, timeout: Optional[float] = None) -> List[str]:
        """The screen names registered under an e-mail address ([] for none)."""
        wanted = email.lower()

        def check(event: Event) -> Any:
            if isinstance(event, ev.IncomingUserNamesOnEmail):
                if event.email_address.lower() == wanted:
                    return [n for n in event.user_names.split("\r\n") if n]
                if event.email_address == "ERR" and event.user_count == 0:
                    return []
            return _PASS

        def on_error(reason: str) -> Any:
            if reason == "No match":
                return _PASS  # the empty answer follows
            raise RequestFailed("find_by_email", reason)

        names: List[str] = await self._request("find_by_email", check, lambda c: c.find_by_email(email), timeout,
                                               _Refusal(_EMAIL_SEARCH, on_error))
        return names

    def _search_check(self) -> Check:
        def check(event: Event) -> Any:
            if isinstance(event, ev.IncomingUsersFound):
                return [n for n in event.users.split("\r\n") if n]
            if isinstance(event, ev.IncomingNoUsersFound):
                return []
            return _PASS

        return check

    def _search_turns(self, kind: str) -> Sequence[Tuple[_Turns, Callable[[], bool]]]:
        """A search waits for the searches before it (their answers look
        alike), then, unless its kind's connection is open, for its turn to
        ask for a new connection."""
        return ((self._search_turn, lambda: True), (self._service_turn, lambda: kind not in self._open_searches))

    async def find_by_interest(self, interest: Text, *, timeout: Optional[float] = None) -> List[str]:
        """The screen names that list an interest ([] for none)."""
        names: List[str] = await self._request("find_by_interest", self._search_check(),
                                               lambda c: c.find_by_interest(interest), timeout,
                                               _refused("find_by_interest", _INTEREST_SEARCH),
                                               turns=self._search_turns("interest"))
        self._open_searches.add("interest")
        return names

    _FIELDS = ("first_name", "last_name", "middle_name", "maiden_name", "country_abrev", "state", "city",
               "nick_name", "zip", "street_address")

    async def find(self, *, timeout: Optional[float] = None, **fields: Text) -> List[str]:
        """Searches the directory by any of ``first_name``, ``last_name``,
        ``middle_name``, ``maiden_name``, ``country_abrev``, ``state``,
        ``city``, ``nick_name``, ``zip``, ``street_address``."""
        unknown = set(fields) - set(self._FIELDS)
        if unknown:
            raise TypeError(f"find(): unknown fields {', '.join(sorted(unknown))}")
        values = [fields.get(f, "") for f in self._FIELDS]
        names: List[str] = await self._request("find", self._search_check(),
                                               lambda c: c.find_by_information(*values), timeout,
                                               _refused("find", _INFORMATION_SEARCH),
                                               turns=self._search_turns("information"))
        self._open_searches.add("information")
        return names

    def _new_connection(self) -> Sequence[Tuple[_Turns, Callable[[], bool]]]:
        return ((self._service_turn, lambda: True),)

    # --- the account ---------------------------------------------------------------------

    async def account_info(self, kind: int = 1, *, timeout: Optional[float] = None) -> str:
        """The account's formatted screen name (``kind`` 1), e-mail address
        (2) or registration status (3)."""
        if kind not in (1, 2, 3):
            raise ValueError(f"account_info(): kind is 1, 2 or 3, not {kind!r}")

        def check(event: Event) -> Any:
            return event.info if isinstance(event, ev.IncomingAccountInfo) else _PASS

        info: str = await self._request("account_info", check, lambda c: c.get_account_info(kind), timeout,
                                        turns=self._new_connection())
        return info

    async def _admin(self, call: str, change: int, send: Callable[[Client], Any], timeout: Optional[float]) -> None:
        codes: List[int] = []  # the server's, from AdminError

        def check(event: Event) -> Any:
            if isinstance(event, ev.AdminError) and event.type == change:
                codes.append(event.code)
            elif isinstance(event, ev.AdminResult) and event.type == change:
                if not event.success:
                    raise AdminFailed(call, change, codes[-1] if codes else 0)
                return None
            return _PASS

        await self._request(call, check, send, timeout, turns=self._new_connection())

    async def update_password(self, old_password: Text, new_password: Text, *,
                              timeout: Optional[float] = None) -> None:
        """Changes the password; :class:`tolvane.AdminFailed` when refused."""
        await self._admin("update_password", 1, lambda c: c.update_password(old_password, new_password), timeout)

    async def update_email(self, email: Text, *, timeout: Optional[float] = None) -> None:
        """Changes the account's e-mail address."""
        await self._admin("update_email", 2, lambda c: c.update_email(email), timeout)

    async def update_user_name_format(self, formatted: Text, *, timeout: Optional[float] = None) -> None:
        """Changes how the screen name is written (letter case and blanks)."""
        await self._admin("update_user_name_format", 3, lambda c: c.update_user_name_format(formatted), timeout)

    async def confirm_account(self, *, timeout: Optional[float] = None) -> None:
        """Asks the service to confirm the account."""
        await self._admin("confirm_account", 4, lambda c: c.confirm_account(), timeout)

    async def update_reg_status(self, status: int, *, timeout: Optional[float] = None) -> None:
        """Changes the registration status."""
        await self._admin("update_reg_status", 5, lambda c: c.update_reg_status(status), timeout)

    # --- chat rooms ----------------------------------------------------------------------

    async def join_chat(self, name: str, exchange: int = 4, *, timeout: Optional[float] = None) -> Room:
        """Joins (or makes) a room and returns it."""
        key = normalize(name)

        def check(event: Event) -> Any:
            if isinstance(event, ev.ChatJoined) and normalize(event.room_name) == key:
                return self.rooms[event.room_id]
            return _PASS

        room: Room = await self._request("join_chat", check, lambda c: c.join_chat(name, exchange), timeout,
                                         _refused("join_chat", _ROOM_JOIN), turns=self._new_connection())
        return room

    # --- buddy icons ---------------------------------------------------------------------

    async def get_buddy_icon(self, user_name: Text, *, timeout: Optional[float] = None) -> Optional[bytes]:
        """A user's buddy icon, or None when he has none (or it could not be
        had)."""
        icon = self._user_check(user_name, ev.IncomingBuddyIcon, lambda e: e.icon_data)
        none = self._user_check(user_name, ev.IncomingNoIcon, lambda e: None)

        def check(event: Event) -> Any:
            found = icon(event)
            return none(event) if isinstance(found, _Pass) else found

        # From the icon web host when there is one; from the buddy-art
        # service otherwise, whose connection the engine may have to ask for.
        web = bool(await self._engine(lambda c: c.settings.icon_web_host))
        data: Optional[bytes] = await self._request("get_buddy_icon", check, lambda c: c.get_buddy_icon(user_name),
                                                    timeout, turns=() if web else self._new_connection())
        return data

    # --- file transfer -------------------------------------------------------------------

    def _transfer_check(self, progress_kind: Type[Event], progress: Optional[Progress], result: Any) -> Check:
        def check(event: Event) -> Any:
            if isinstance(event, progress_kind):
                values = [getattr(event, f) for f in ("percent", "bytes_out", "bytes_in") if hasattr(event, f)]
                if progress is not None:
                    try:
                        progress(values[0], values[1])
                    except Exception:
                        logger.exception("a progress callback raised")
                return _PROGRESS
            if isinstance(event, ev.FileTransferComplete):
                return result
            if isinstance(event, ev.FileTransferRejected):
                raise TransferFailed(f"{event.user_name} refused or cancelled it")
            if isinstance(event, ev.Error) and event.description.startswith("file transfer of "):
                raise TransferFailed(event.description)
            return _PASS

        return check

    async def send_file(self, user_name: Text, path: Union[str, "os.PathLike[str]"], *,
                        file_name: Optional[str] = None, message: Text = "", ip: Optional[str] = None,
                        progress: Optional[Progress] = None, timeout: Optional[float] = None) -> int:
        """Offers a file and sends it once accepted; returns its size when
        the last byte is through.  ``progress(percent, bytes_sent)`` is
        called as it goes; the time-out counts from the last progress.
        Raises :class:`tolvane.TransferFailed` when the peer refuses or the
        transfer breaks off."""
        where = os.fspath(path)
        size = os.path.getsize(where)
        name = file_name if file_name is not None else os.path.basename(where)
        if ip is None:
            ip = await self._engine(lambda c: c.main_local_address())
        address = ip
        check = self._transfer_check(ev.FileTransferProgress, progress, size)
        sent: int = await self._request("send_file", check,
                                        lambda c: c.send_file(user_name, where, name, message, size, address),
                                        timeout, idle_timeout=True)
        return sent

    async def accept_file(self, path: Union[str, "os.PathLike[str]"], *, progress: Optional[Progress] = None,
                          timeout: Optional[float] = None) -> str:
        """Accepts the file offered (``IncomingFileTransfer``), saving it at
        ``path``; returns ``path`` once it is all in."""
        where = os.fspath(path)
        check = self._transfer_check(ev.IncomingFileTransferProgress, progress, where)
        saved: str = await self._request("accept_file", check, lambda c: c.accept_file(where), timeout,
                                         idle_timeout=True)
        return saved

    async def reject_file(self) -> None:
        """Refuses the file offered."""
        await self._engine(lambda c: c.reject_file())

    # --- the stored buddy list -------------------------------------------------------------

    async def _list_edit(self, call: str, name: str, item_type: int, change: int, send: Callable[[Client], Any],
                         timeout: Optional[float]) -> None:
        kind = _list_result_class()
        key = normalize(name)

        def check(event: Event) -> Any:
            if (isinstance(event, kind) and getattr(event, "change") == change
                    and getattr(event, "item_type") == item_type and normalize(getattr(event, "item_name")) == key):
                code: int = getattr(event, "code")
                if code != 0:
                    raise ListError(call, name, code)
                return None
            return _PASS

        await self._request(call, check, send, timeout)

    async def add_group(self, group: str, *, timeout: Optional[float] = None) -> None:
        """Adds a group to the stored list (nothing when it is there)."""
        if await self._engine(lambda c: c.get_group_flag(group)):
            known = self.buddy_list.group(group)
            self.buddy_list.added_group(known.name if known is not None else group)
            return
        await self._list_edit("add_group", group, _GROUP, _ADD, lambda c: getattr(c, "add_group")(group), timeout)
        self.buddy_list.added_group(group)

    async def add_buddy(self, user_name: str, group: str = "Buddies", *, timeout: Optional[float] = None) -> None:
        """Adds a buddy to the stored list in ``group``, which is made when
        the list has none of that name; :class:`tolvane.ListError` with the
        server's code when it refuses."""
        _list_result_class()
        await self.add_group(group, timeout=timeout)
        group_id = await self._engine(lambda c: c.get_group_flag(group))
        if not group_id:
            raise StateError(f"add_buddy(): the group {group!r} is not known after adding it")
        item_id = secrets.randbelow(0x7FFF) + 1
        flag = item_id.to_bytes(2, "big")
        await self._list_edit("add_buddy", user_name, _BUDDY, _ADD,
                              lambda c: c.add_buddy(user_name, group_id, flag), timeout)
        known = self.buddy_list.group(group)
        self.buddy_list.added(known.name if known is not None else group, user_name)

    async def remove_buddy(self, user_name: str, *, timeout: Optional[float] = None) -> None:
        """Removes a buddy from the stored list; :class:`tolvane.ListError`
        (code 2) when the list does not hold him."""
        _list_result_class()

        def ids(c: Client) -> tuple[bytes, bytes]:
            return getattr(c, "get_buddy_flag")(user_name), self._group_id_of(c, user_name)

        item, group = await self._engine(ids)
        if len(item) != 2 or len(group) != 2:
            raise ListError("remove_buddy", user_name, 2)
        await self._list_edit("remove_buddy", user_name, _BUDDY, _REMOVE,
                              lambda c: c.remove_buddy(user_name, int.from_bytes(group, "big"),
                                                       int.from_bytes(item, "big")), timeout)
        self.buddy_list.removed(user_name)

    def _group_id_of(self, c: Client, user_name: str) -> bytes:
        group = self.buddy_list.group_of(user_name)
        return c.get_group_flag(group.name) if group is not None else b""

    async def block(self, user_name: str, *, timeout: Optional[float] = None) -> None:
        """Blocks a user (a deny item in the stored list)."""
        _list_result_class()
        await self._list_edit("block", user_name, _DENY, _ADD, lambda c: c.block_user(user_name), timeout)
        self.buddy_list.blocked.add(user_name)

    async def unblock(self, user_name: str, *, timeout: Optional[float] = None) -> None:
        """Unblocks a user."""
        _list_result_class()
        await self._list_edit("unblock", user_name, _DENY, _REMOVE, lambda c: c.unblock_user(user_name), timeout)
        self.buddy_list.blocked = {n for n in self.buddy_list.blocked if normalize(n) != normalize(user_name)}


_MAIN = 1  # the main connection's index
_SENT_MODULO = 1 << 31  # sent_snacs counts modulo this
_SENT_POLL = 0.005  # seconds between two looks at sent_snacs


# Item types and changes of the stored list, as ListChangeResult reports them.
_BUDDY, _GROUP, _DENY = 0, 1, 3
_ADD, _UPDATE, _REMOVE = 1, 2, 3


def _list_result_class() -> Type[Event]:
    kind = ev.EVENT_TYPES.get("ListChangeResult")
    if kind is None:
        raise Unsupported("this engine does not report the stored list's answers (ListChangeResult)")
    return kind
