"""`tolvane web` in a real browser: headless Chromium driven by Selenium,
against the loopback server (tolvane-server), with bob on the other side as
a `tolvane chat` child process driven through its standard input.

One flow per feature, in order, sharing one browser tab signed on as alice:
sign-on (a wrong password first), the buddy list (adding bob, seeing him
come online with his icon), instant messages both ways with non-ASCII text,
hostile HTML and typing notices, a chat room, files both ways with the
progress bar, a cross-origin WebSocket refused, and 10,000 incoming
messages in one conversation.  Screenshots go to TOLVANE_ARTIFACTS; with
TOLVANE_UPDATE_SCREENSHOT=1 the README's screenshot (docs/web-client.png) is
written too.  The timings and the page's memory are printed, not asserted.
"""
from __future__ import annotations

import http.server
import json
import os
import queue
import re
import shutil
import struct
import subprocess
import tempfile
import threading
import time
import urllib.request
import zlib
from pathlib import Path

import pytest
from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait

PROGRAM = os.environ["TOLVANE_PROGRAM"]
SERVER = os.environ["TOLVANE_SERVER_PROGRAM"]
ARTIFACTS = Path(os.environ.get("TOLVANE_ARTIFACTS", tempfile.gettempdir())) / "web-client"
README_SCREENSHOT = Path(__file__).resolve().parents[2] / "docs" / "web-client.png"
WAIT = 15


def escaped(text: str) -> str:
    """A text as the program's event lines write it in the UTF-8 text mode:
    characters as they are, but controls and the backslash escaped."""
    out = []
    for ch in text:
        if ch == "\\":
            out.append("\\\\")
        elif ord(ch) < 0x20 or 0x7F <= ord(ch) <= 0x9F:
            out.extend(f"\\x{b:02X}" for b in ch.encode("utf-8"))
        else:
            out.append(ch)
    return "".join(out)


def png(width: int, height: int, rgb: tuple) -> bytes:
    """A small solid-colour PNG."""
    def chunk(kind: bytes, data: bytes) -> bytes:
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    rows = b"".join(b"\x00" + bytes(rgb) * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


class Child:
    """A child process whose standard output is read line by line."""

    def __init__(self, args, env=None, stdin=subprocess.DEVNULL):
        self.proc = subprocess.Popen(args, stdin=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                     env=env, text=True, encoding="utf-8", errors="replace")
        self.lines: "queue.Queue[str]" = queue.Queue()
        self.errors: list = []
        threading.Thread(target=self._read, daemon=True).start()
        threading.Thread(target=self._read_errors, daemon=True).start()

    def _read(self):
        for text in self.proc.stdout:
            self.lines.put(text.rstrip("\n"))

    def _read_errors(self):
        for text in self.proc.stderr:
            self.errors.append(text.rstrip("\n"))

    def expect(self, pattern: str, timeout: float = WAIT) -> str:
        """The next line matching pattern (a regular expression)."""
        deadline = time.monotonic() + timeout
        seen = []
        while True:
            left = deadline - time.monotonic()
            try:
                text = self.lines.get(timeout=max(left, 0.01))
            except queue.Empty:
                pytest.fail(f"no line matching {pattern!r} within {timeout} s; saw {seen[-20:]}; "
                            f"stderr {self.errors[-10:]}")
            if re.search(pattern, text):
                return text
            seen.append(text)

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()


class Bob(Child):
    """bob, signed on with `tolvane chat`: commands go to its input."""

    def __init__(self, server_address: str):
        env = dict(os.environ, TOLVANE_PASSWORD="secret2")
        super().__init__([PROGRAM, "chat", "--server", server_address, "--user", "bob", "--packets", "--text", "utf8",
                          "--no-pacing"],
                         env=env, stdin=subprocess.PIPE)

    def say(self, *commands: str):
        for c in commands:
            self.proc.stdin.write(c + "\n")
        self.proc.stdin.flush()

    def stop(self):
        try:
            self.say("/quit")
            self.proc.wait(timeout=5)
        except (OSError, ValueError, subprocess.TimeoutExpired):
            pass
        super().stop()


# --- fixtures -------------------------------------------------------------------


@pytest.fixture(scope="module")
def world():
    """The loopback server, `tolvane web` and a folder for files."""
    folder = Path(tempfile.mkdtemp(prefix="tolvane-web-test-"))
    ARTIFACTS.mkdir(parents=True, exist_ok=True)
    server = Child([SERVER, "--address", "127.0.0.1", "--port", "0", "--no-rate-limits"])
    address = server.expect(r"^127\.0\.0\.1:\d+$")
    web = Child([PROGRAM, "web", "--listen", "127.0.0.1:0", "--server", address, "--upload-limit", "16777216"])
    url = web.expect(r"^Listening\t").split("\t")[1]
    yield {"server": address, "url": url, "folder": folder, "web": web}
    web.stop()
    server.stop()
    shutil.rmtree(folder, ignore_errors=True)


@pytest.fixture(scope="module")
def browser(world):
    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
    profile = tempfile.mkdtemp(prefix="tolvane-chromium-")
    for arg in ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", f"--user-data-dir={profile}", "--disable-dev-shm-usage",
                "--window-size=1280,800", "--enable-precise-memory-info", "--js-flags=--expose-gc",
                "--lang=en-US"]:
        options.add_argument(arg)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    service = Service(shutil.which("chromedriver") or "/usr/bin/chromedriver")
    driver = webdriver.Chrome(service=service, options=options)
    driver.set_script_timeout(30)
    # The last messages the page received, for the failure messages.
    driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": """
        window.__received = [];
        window.WebSocket = class extends window.WebSocket {
          constructor(...args) {
            super(...args);
            this.addEventListener("message", (e) => {
              window.__received.push(String(e.data).slice(0, 300));
              if (window.__received.length > 40) window.__received.shift();
            });
          }
        };"""})
    yield driver
    driver.quit()
    shutil.rmtree(profile, ignore_errors=True)


@pytest.fixture(scope="module")
def bob(world):
    b = Bob(world["server"])
    yield b
    b.stop()


def wait(browser, condition, timeout=WAIT, what="condition"):
    try:
        return WebDriverWait(browser, timeout, poll_frequency=0.02).until(lambda d: condition(d), message=what)
    except Exception:
        received = browser.execute_script("return window.__received || [];")
        print(f"\nwaiting for {what}: the page's last messages:\n  " + "\n  ".join(received))
        raise


def by_label(browser, text, scope=None):
    """The input that the visible label with this text names."""
    root = scope or browser
    for label in root.find_elements(By.TAG_NAME, "label"):
        if label.text.strip() == text and label.is_displayed():
            target = label.get_attribute("for")
            return browser.find_element(By.ID, target) if target else label.find_element(By.TAG_NAME, "input")
    raise AssertionError(f"no visible label {text!r}")


def active_pane(browser):
    return browser.find_element(By.CSS_SELECTOR, ".pane:not([hidden])")


def shot(browser, name):
    browser.save_screenshot(str(ARTIFACTS / f"{name}.png"))


def mark_ms(browser, name):
    return browser.execute_script(
        "const e = performance.getEntriesByName(arguments[0]); return e.length ? e[e.length - 1].startTime : null;",
        name)


# --- the flows --------------------------------------------------------------------


def test_sign_on_shows_the_reason_of_a_failure_then_the_buddy_list(world, browser):
    browser.get(world["url"])
    wait(browser, lambda d: d.find_element(By.ID, "signon-form").is_displayed(), what="the sign-on form")
    form_ms = mark_ms(browser, "formShown")
    assert by_label(browser, "Server").get_attribute("value") == world["server"]

    by_label(browser, "Screen name").send_keys("alice")
    by_label(browser, "Password").send_keys("not-her-password")
    browser.find_element(By.XPATH, "//button[normalize-space()='Sign on']").click()
    error = wait(browser, lambda d: d.find_element(By.ID, "signon-error").is_displayed() and
                 d.find_element(By.ID, "signon-error"), what="the sign-on error")
    assert "password is wrong" in error.text
    # The password never comes back: the field is emptied, and the page holds it nowhere.
    assert by_label(browser, "Password").get_attribute("value") == ""
    assert "not-her-password" not in browser.page_source
    shot(browser, "01-sign-on-refused")

    by_label(browser, "Password").send_keys("secret1")
    wait(browser, lambda d: d.find_element(By.ID, "signon-button").is_enabled(), what="the button back")
    browser.find_element(By.XPATH, "//button[normalize-space()='Sign on']").click()
    wait(browser, lambda d: d.find_element(By.ID, "app-view").is_displayed(), what="the buddy list")
    wait(browser, lambda d: mark_ms(d, "buddyListShown") is not None, what="the buddy list drawn")
    list_ms = mark_ms(browser, "buddyListShown") - mark_ms(browser, "signOnStart")
    assert browser.find_element(By.ID, "my-name").text == "alice"
    assert "secret1" not in "\n".join(world["web"].errors)
    print(f"\npage load to the sign-on form: {form_ms:.0f} ms (target 300 ms)")
    print(f"sign-on to the buddy list shown: {list_ms:.0f} ms (target 500 ms)")


def test_a_buddy_added_comes_online_with_his_icon(world, browser, bob):
    by_label(browser, "Buddy name").send_keys("bob")
    by_label(browser, "Group").send_keys("Friends")
    browser.find_element(By.XPATH, "//button[normalize-space()='Add buddy']").click()
    buddy = wait(browser, lambda d: d.find_element(By.CSS_SELECTOR, '.buddy[data-key="bob"]'), what="bob listed")
    assert "Friends" in browser.find_element(By.ID, "buddy-list").text

    bob.expect(r"^LoggedIn\tbob$")
    icon = world["folder"] / "bob.png"
    icon.write_bytes(png(48, 48, (70, 130, 220)))
    bob.say(f"/icon {icon}")
    bob.expect(r"^AdminResult\t5\ttrue$")
    wait(browser, lambda d: "online" in buddy.get_attribute("class"), what="bob online")
    img = buddy.find_element(By.CSS_SELECTOR, "img.icon")
    wait(browser, lambda d: img.is_displayed() and img.get_attribute("src").startswith("data:image/png;base64,"),
         what="bob's icon")

    bob.say("/idle 5")
    wait(browser, lambda d: "idle 5 min" in buddy.text, what="bob idle")
    bob.say("/idle 0", "/away Out to lunch")
    wait(browser, lambda d: "away" in buddy.get_attribute("class"), what="bob away")
    bob.say("/back")
    wait(browser, lambda d: "online" in buddy.get_attribute("class") and "away" not in buddy.text, what="bob back")

    # alice's own icon and away message.
    mine = world["folder"] / "alice.png"
    mine.write_bytes(png(48, 48, (220, 90, 60)))
    by_label(browser, "Buddy icon").send_keys(str(mine))
    wait(browser, lambda d: "icon is published" in d.find_element(By.ID, "status").text, what="alice's icon")
    by_label(browser, "Away message").send_keys("Back in five")
    browser.find_element(By.ID, "away-button").click()
    # The away message reaches the server through alice's engine while bob
    # asks: ask again (a bounded number of times) until the answer has it.
    for _ in range(20):
        bob.say("/profile alice 2")
        if "Back in five" in bob.expect(r"^IncomingProfile\talice\t"):
            break
        time.sleep(0.25)
    else:
        pytest.fail("bob never read alice's away message")
    back = wait(browser, lambda d: d.find_element(By.ID, "back-button").is_displayed() and
                d.find_element(By.ID, "back-button"), what="the button to come back")
    back.click()
    wait(browser, lambda d: not back.is_displayed(), what="alice back")
    shot(browser, "02-buddy-online")


def test_instant_messages_both_ways_with_non_ascii_text_sanitised_html_and_typing(world, browser, bob):
    hello = "<b>Grüße</b> aus Köln, 你好 👋 <img src=x onerror=\"document.title='owned'\"><script>document.title='owned'</script>"
    bob.say(f"/msg alice {hello}")
    pane = wait(browser, lambda d: active_pane(d), what="the conversation")
    line = wait(browser, lambda d: pane.find_element(By.CSS_SELECTOR, ".log .line:not(.outgoing)"), what="bob's line")
    assert re.match(r"^\d\d:\d\d bob Grüße aus Köln, 你好 👋", line.text), line.text
    text = line.find_element(By.CSS_SELECTOR, ".text")
    assert text.find_element(By.TAG_NAME, "b").text == "Grüße"
    assert text.find_elements(By.TAG_NAME, "img") == [] and text.find_elements(By.TAG_NAME, "script") == []
    assert browser.title != "owned"

    # bob types: alice sees it.
    bob.say("/typing alice 2")
    typing = pane.find_element(By.CSS_SELECTOR, ".typing")
    wait(browser, lambda d: typing.text == "bob is typing…", what="bob typing")

    # alice types: bob's engine gets the typing notices (04,14).
    message = by_label(browser, "Message", pane)
    message.send_keys("Smörgåsbord")
    bob.expect(r"^IncomingPacket\t1\t.*\\x00\\x04\\x00\\x14")
    reply = "Smörgåsbord & ☕ <i>at noon</i>?"
    message.send_keys(Keys.CONTROL, "a")
    message.send_keys(reply, Keys.ENTER)
    sent_html = reply.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
    assert bob.expect(r"^IncomingIM\talice\t") == "IncomingIM\talice\t" + escaped(sent_html)
    mine = wait(browser, lambda d: pane.find_element(By.CSS_SELECTOR, ".log .line.outgoing"), what="alice's line")
    assert mine.text.endswith("alice " + reply)
    assert message.get_attribute("value") == ""
    bob.say("/msg alice Great, see you there!")
    wait(browser, lambda d: len(pane.find_elements(By.CSS_SELECTOR, ".log .line")) >= 3, what="bob's answer")
    wait(browser, lambda d: typing.text == "", what="typing cleared by his message")
    shot(browser, "03-conversation")
    if os.environ.get("TOLVANE_UPDATE_SCREENSHOT") == "1":
        README_SCREENSHOT.parent.mkdir(parents=True, exist_ok=True)
        browser.save_screenshot(str(README_SCREENSHOT))


def test_a_chat_room_with_occupants_and_messages(browser, bob):
    by_label(browser, "Room").send_keys("Tolvane Lounge", Keys.ENTER)
    pane = wait(browser, lambda d: active_pane(d).find_element(By.CSS_SELECTOR, ".title").text == "Tolvane Lounge"
                and active_pane(d), what="the room")
    bob.say("/join Tolvane Lounge")
    bob.expect(r"^ChatJoined\tTolvane Lounge\t4\t")
    occupants = pane.find_element(By.CSS_SELECTOR, ".occupants")
    wait(browser, lambda d: "bob" in occupants.text.split("\n"), what="bob in the room")
    bob.say("/say Hallo zusammen — ça va?")
    wait(browser, lambda d: "bob Hallo zusammen — ça va?" in pane.find_element(By.CSS_SELECTOR, ".log").text,
         what="bob's room message")
    by_label(browser, "Message", pane).send_keys("Très bien, merci", Keys.ENTER)
    assert bob.expect(r"^IncomingChatMessage\t\d+\talice\t").endswith(escaped("Très bien, merci"))
    shot(browser, "04-chat-room")
    bob.say("/leave")
    wait(browser, lambda d: "bob" not in occupants.text.split("\n"), what="bob left")


def test_files_both_ways_with_the_progress_bar(world, browser, bob):
    # alice -> bob: chosen in the page, uploaded, offered, accepted by bob.
    browser.find_element(By.CSS_SELECTOR, '.buddy[data-key="bob"]').click()
    pane = active_pane(browser)
    assert pane.find_element(By.CSS_SELECTOR, ".title").text == "bob"
    outgoing = world["folder"] / "report-ü.bin"
    outgoing.write_bytes(os.urandom(3 * 1024 * 1024 + 17))
    pane.find_element(By.CSS_SELECTOR, ".file-input").send_keys(str(outgoing))
    bob.expect(r"^IncomingFileTransfer\talice\t" + re.escape(escaped("report-ü.bin")) + r"\t3145745$")
    received = world["folder"] / "bob-got.bin"
    bob.say(f"/acceptfile {received}")
    bob.expect(r"^FileTransferComplete$", timeout=60)
    assert received.read_bytes() == outgoing.read_bytes()
    bar = pane.find_element(By.CSS_SELECTOR, ".transfer-progress")
    wait(browser, lambda d: bar.get_attribute("value") == bar.get_attribute("max") and
         "complete" in pane.find_element(By.CSS_SELECTOR, ".transfer-text").text, what="the bar full")
    assert int(bar.get_attribute("data-updates")) >= 3
    assert bar.is_displayed()
    shot(browser, "05-file-sent")

    # bob -> alice: offered, accepted in the page, saved through its link.
    incoming = world["folder"] / "holiday.bin"
    incoming.write_bytes(os.urandom(2 * 1024 * 1024 + 5))
    bob.say(f"/sendfile alice {incoming} photos")
    accept = wait(browser, lambda d: pane.find_element(By.XPATH, ".//button[normalize-space()='Accept']"),
                  what="the offer")
    assert "bob offers holiday.bin (2.0 MiB)" in pane.text
    accept.click()
    bob.expect(r"^FileTransferComplete$", timeout=60)
    link = wait(browser, lambda d: pane.find_element(By.CSS_SELECTOR, "a.download"), what="the Save link")
    with urllib.request.urlopen(link.get_attribute("href"), timeout=WAIT) as answer:
        assert answer.headers["Content-Disposition"].startswith('attachment; filename="holiday.bin"')
        assert answer.read() == incoming.read_bytes()
    assert bar.get_attribute("value") == bar.get_attribute("max")

    # A declined offer: bob hears of it.
    bob.say(f"/sendfile alice {incoming}")
    decline = wait(browser, lambda d: [b for b in pane.find_elements(By.XPATH, ".//button[normalize-space()='Decline']")
                                       if b.is_enabled()][0], what="the second offer")
    decline.click()
    bob.expect(r"^FileTransferRejected\talice$")
    shot(browser, "06-file-received")


def test_a_websocket_from_another_origin_is_refused(world, browser):
    # A valid token, taken from a page load, offered from another origin.
    with urllib.request.urlopen(world["url"], timeout=WAIT) as page:
        token = re.search(r'name="tolvane-token" content="([0-9a-f]+)"', page.read().decode()).group(1)

    class Page(http.server.BaseHTTPRequestHandler):
        timeout = 5  # the browser's spare connections send nothing

        def do_GET(self):
            body = b"<!doctype html><title>elsewhere</title>"
            self.send_response(200)
            self.send_header("Content-Type", "text/html")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *args):
            pass

    with http.server.ThreadingHTTPServer(("127.0.0.1", 0), Page) as other:
        other.daemon_threads = True
        threading.Thread(target=other.serve_forever, daemon=True).start()
        tab = browser.current_window_handle
        browser.switch_to.new_window("tab")
        try:
            browser.get(f"http://127.0.0.1:{other.server_address[1]}/")
            ws = world["url"].replace("http://", "ws://") + "ws?token=" + token
            outcome = browser.execute_async_script("""
                const done = arguments[arguments.length - 1];
                const socket = new WebSocket(arguments[0]);
                socket.onopen = () => done("open");
                socket.onerror = () => done("refused");
                setTimeout(() => done("no answer"), 5000);""", ws)
        finally:
            browser.close()
            browser.switch_to.window(tab)
            other.shutdown()
    assert outcome == "refused"


def test_ten_thousand_incoming_messages_keep_the_page_flat(browser, bob):
    browser.find_element(By.CSS_SELECTOR, '.buddy[data-key="bob"]').click()
    pane = active_pane(browser)
    log = pane.find_element(By.CSS_SELECTOR, ".log")

    def send_and_measure(first, count):
        bob.say(*[f"/msg alice message number {n} of the flood" for n in range(first, first + count)])
        last = f"message number {first + count - 1} of the flood"
        started = time.monotonic()
        wait(browser, lambda d: d.execute_script(
            "const l = arguments[0].lastElementChild; return l ? l.textContent : '';", log).endswith(last),
            timeout=120, what=f"message {first + count - 1}")
        elapsed = time.monotonic() - started
        heap = browser.execute_script("if (window.gc) { gc(); gc(); } return performance.memory.usedJSHeapSize;")
        lines = browser.execute_script("return arguments[0].childElementCount;", log)
        nodes = browser.execute_script("return document.getElementsByTagName('*').length;")
        return heap, lines, nodes, elapsed

    heap1, lines1, nodes1, t1 = send_and_measure(0, 1000)
    heap2, lines2, nodes2, t2 = send_and_measure(1000, 9000)
    assert lines2 == 1000
    # Still responsive: typing goes in and out at once.
    by_label(browser, "Message", pane).send_keys("still here", Keys.ENTER)
    bob.expect(r"^IncomingIM\talice\tstill here$", timeout=30)
    print(f"\nafter 1,000 incoming messages: JS heap {heap1 / 1048576:.1f} MiB, {lines1} lines, {nodes1} elements "
          f"({t1:.1f} s)")
    print(f"after 10,000 incoming messages: JS heap {heap2 / 1048576:.1f} MiB, {lines2} lines, {nodes2} elements "
          f"({t2:.1f} s); heap ratio {heap2 / heap1:.2f}")
    shot(browser, "07-after-10000")


def test_removing_a_buddy(browser):
    from selenium.webdriver.common.action_chains import ActionChains
    buddy = browser.find_element(By.CSS_SELECTOR, '.buddy[data-key="bob"]')
    ActionChains(browser).move_to_element(buddy).perform()
    buddy.find_element(By.CSS_SELECTOR, "button.remove").click()
    wait(browser, lambda d: not d.find_elements(By.CSS_SELECTOR, '.buddy[data-key="bob"]'), what="bob gone")
    wait(browser, lambda d: d.find_element(By.ID, "status").text == "bob removed", what="the removal told")
