"""login(tls=, ca_file=, proxy=) from Python: the program's loopback server
on TLS with certificates made here by openssl, a certificate of another
authority refused with code 1003, and the sign-on through Debian's
microsocks (SOCKS5), plain and with TLS inside the tunnel."""
from __future__ import annotations

import asyncio
import os
import shutil
import socket
import subprocess
import time
from pathlib import Path
from typing import Iterator, List, Optional, Tuple

import pytest

import tolvane
from test_async import run

SOURCE = Path(__file__).resolve().parents[2]


def program() -> Path:
    build = os.environ.get("TOLVANE_BUILD_DIR")
    return (Path(build) if build else SOURCE / "build") / "bin" / "tolvane"


def openssl(*args: str, cwd: Path) -> None:
    subprocess.run(["openssl", *args], cwd=cwd, check=True, capture_output=True, timeout=60)


def make_authority(where: Path, name: str) -> Tuple[Path, Path]:
    key, cert = where / f"{name}.key", where / f"{name}.pem"
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", str(key), "-out", str(cert), "-days", "2",
            "-subj", f"/CN={name}", "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign,cRLSign", cwd=where)
    return key, cert


@pytest.fixture(scope="module")
def pki(tmp_path_factory: pytest.TempPathFactory) -> Iterator[dict[str, Path]]:
    if shutil.which("openssl") is None:
        pytest.skip("no openssl program")
    where = tmp_path_factory.mktemp("pki")
    ca_key, ca = make_authority(where, "Test CA")
    _, other_ca = make_authority(where, "Other CA")
    key, request, cert = where / "server.key", where / "server.csr", where / "server.pem"
    openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", str(key), "-out", str(request),
            "-subj", "/CN=localhost", cwd=where)
    (where / "ext.cnf").write_text("subjectAltName=IP:127.0.0.1,DNS:localhost\n"
                                   "extendedKeyUsage=serverAuth\nbasicConstraints=CA:FALSE\n")
    openssl("x509", "-req", "-in", str(request), "-CA", str(ca), "-CAkey", str(ca_key), "-CAcreateserial",
            "-out", str(cert), "-days", "2", "-extfile", "ext.cnf", cwd=where)
    yield {"ca": ca, "other_ca": other_ca, "cert": cert, "key": key}


def free_port() -> int:
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return int(s.getsockname()[1])


class Child:
    """A program run for the test, stopped at the end."""

    def __init__(self, args: List[str]) -> None:
        self.process = subprocess.Popen(args, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                        text=True)

    def stop(self) -> None:
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(10)
        for stream in (self.process.stdin, self.process.stdout, self.process.stderr):
            if stream is not None:
                stream.close()


@pytest.fixture
def tls_server(pki: dict[str, Path]) -> Iterator[int]:
    """`tolvane serve` on TLS; its authorization port."""
    child = Child([str(program()), "serve", "--listen", "127.0.0.1:0", "--account", "alice:secret1",
                   "--tls-cert", str(pki["cert"]), "--tls-key", str(pki["key"])])
    try:
        assert child.process.stdout is not None
        line = child.process.stdout.readline()  # Listening<TAB>127.0.0.1:PORT
        assert line.startswith("Listening\t127.0.0.1:"), line
        yield int(line.rsplit(":", 1)[1])
    finally:
        child.stop()


@pytest.fixture
def socks_proxy() -> Iterator[int]:
    """microsocks on a free loopback port; its port."""
    if shutil.which("microsocks") is None:
        pytest.skip("no microsocks (Debian: microsocks)")
    port = free_port()
    child = Child(["microsocks", "-i", "127.0.0.1", "-p", str(port)])
    try:
        deadline = time.monotonic() + 10
        while True:  # listening once a connection is taken
            try:
                socket.create_connection(("127.0.0.1", port), 0.5).close()
                break
            except OSError:
                assert child.process.poll() is None and time.monotonic() < deadline, "microsocks did not start"
                time.sleep(0.02)
        yield port
    finally:
        child.stop()


async def sign_on(port: int, **options: object) -> Tuple[bool, str]:
    async with tolvane.AsyncClient(timeout=20) as alice:
        name = await alice.login("alice", "secret1", "127.0.0.1", port, **options)  # type: ignore[arg-type]
        signed_on = alice.logged_in
        info = await alice.account_info(2)  # a request on the main connection, answered through it all
        assert info == "alice@example.com"
        return signed_on, name


def test_login_over_tls_verifies_the_certificate(tls_server: int, pki: dict[str, Path]):
    assert run(sign_on(tls_server, tls=True, ca_file=str(pki["ca"]))) == (True, "alice")
    # The name the certificate must carry, given: one it carries and one it does not.
    assert run(sign_on(tls_server, tls=True, ca_file=str(pki["ca"]), server_name="localhost")) == (True, "alice")

    cases: List[Tuple[str, dict[str, object]]] = [
        ("another authority", {"tls": True, "ca_file": str(pki["other_ca"])}),
        ("another name", {"tls": True, "ca_file": str(pki["ca"]), "server_name": "elsewhere.test"}),
    ]
    for what, options in cases:
        with pytest.raises(tolvane.LoginFailed) as failed:
            run(sign_on(tls_server, **options))
        assert failed.value.code == 1003, what
        assert "TLS" in failed.value.reason, (what, failed.value.reason)


def test_login_through_a_socks5_proxy(server: tolvane.Server, socks_proxy: int, tls_server: int,
                                      pki: dict[str, Path]):
    proxy = f"socks5://127.0.0.1:{socks_proxy}"
    assert run(sign_on(server.port, proxy=proxy)) == (True, "alice")
    # TLS inside the tunnel, the certificate still checked.
    assert run(sign_on(tls_server, proxy=proxy, tls=True, ca_file=str(pki["ca"]))) == (True, "alice")
    with pytest.raises(tolvane.LoginFailed) as failed:
        run(sign_on(tls_server, proxy=proxy, tls=True, ca_file=str(pki["other_ca"])))
    assert failed.value.code == 1003

    # A proxy that is not there: the connection to it is refused, and the reason names it.
    with pytest.raises(tolvane.LoginFailed) as failed:
        run(sign_on(server.port, proxy=f"socks5://127.0.0.1:{free_port()}"))
    assert failed.value.code == 1000, failed.value.reason
    assert "SOCKS5 proxy" in failed.value.reason
