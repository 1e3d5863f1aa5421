"""Fixtures of the Python tests: the loopback server and clients that are
closed after each test.  Run through CTest, which sets PYTHONPATH to the
build tree's package (build/python)."""
from __future__ import annotations

import time
from typing import Callable, Iterator, List

import pytest

import tolvane

PASSWORDS = {"alice": "secret1", "bob": "secret2", "carol": "secret3"}


@pytest.fixture
def server() -> Iterator[tolvane.Server]:
    with tolvane.Server(PASSWORDS) as s:
        yield s


@pytest.fixture
def make_client() -> Iterator[Callable[..., tolvane.Client]]:
    made: List[tolvane.Client] = []

    def make(**options: object) -> tolvane.Client:
        client = tolvane.Client(**options)  # type: ignore[arg-type]
        made.append(client)
        return client

    yield make
    for client in made:
        client.close()


@pytest.fixture
def sign_on(server: tolvane.Server, make_client: Callable[..., tolvane.Client]) -> Callable[..., tolvane.Client]:
    """A client signed on as name (waits until the server has it online)."""

    def signed_on(name: str, md5: bool = False, pacing: bool = True, **options: object) -> tolvane.Client:
        client = make_client(**options)
        client.md5_login = md5
        client.settings.pacing = pacing  # False: bursts leave at once, as fast as the server takes them
        client.login(name, PASSWORDS[name], "127.0.0.1", server.port)
        client.wait_for("LoggedIn")
        # The server counts the user online once it has read the last set-up frame.
        deadline = time.monotonic() + 10
        while not server.is_online(name) and time.monotonic() < deadline:
            time.sleep(0.005)
        assert server.is_online(name)
        return client

    return signed_on
