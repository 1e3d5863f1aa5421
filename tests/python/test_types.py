"""Arguments are checked in Python before the engine sees them: integers
against 32 bits (OverflowError) and the wire (ValueError), types
(TypeError), texts in the chosen text mode; refusals name the Python call.
The events and results are importable classes."""
from __future__ import annotations

import dataclasses

import pytest

import tolvane


@pytest.mark.parametrize("call, error, message", [
    (lambda c: c.join_chat("room", 2**31), OverflowError, "join_chat(): exchange = 2147483648 does not fit in 32 bits"),
    (lambda c: c.set_idle(-2**40), OverflowError, "set_idle(): minutes = -1099511627776 does not fit"),
    (lambda c: c.kill_connection(2**64), OverflowError, "kill_connection(): con_index"),
    (lambda c: c.join_chat("room", 70000), tolvane.OutOfRange, "join_chat(): chat exchange outside 0..65535"),
    (lambda c: c.login("alice", "pw", "127.0.0.1", 65536), tolvane.OutOfRange, "login(): port outside 0..65535"),
    (lambda c: c.get_buddy_icon("bob", "icons.test", 0), tolvane.OutOfRange, "get_buddy_icon(): port out of range"),
    (lambda c: c.send_im("x" * 256, "hi"), tolvane.OutOfRange, "send_im(): 256 bytes exceed 255"),
    (lambda c: c.join_chat("room", "4"), TypeError, "join_chat(): exchange must be an int, not str"),
    (lambda c: c.join_chat("room", True), TypeError, "exchange must be an int, not bool"),
    (lambda c: c.send_im(123, "hi"), TypeError, "expected str or bytes, got int"),
    (lambda c: c.send_buddy_list("bob", "Buddies", "carol"), TypeError, "a sequence of texts, not one text"),
])
def test_arguments_are_checked_and_refusals_name_the_call(make_client, call, error, message):
    client = make_client()
    with pytest.raises(error) as raised:
        call(client)
    assert message in str(raised.value)
    assert "Prefix" not in str(raised.value) and "Build" not in str(raised.value)
    assert client.width == 32  # the client goes on


def test_settings_are_checked(make_client):
    client = make_client()
    with pytest.raises(ValueError, match="cannot be negative"):
        client.settings.icon_reply_limit = -1
    with pytest.raises(OverflowError):
        client.settings.icon_reply_limit = 2**64
    with pytest.raises(TypeError):
        client.settings.icon_reply_limit = "big"
    with pytest.raises(tolvane.OutOfRange, match=r"^settings.keep_alive_seconds: keep_alive_seconds above 86400"):
        client.settings.keep_alive_seconds = 86401
    client.settings.keep_alive_seconds = 86400
    assert client.settings.keep_alive_seconds == 86400
    with pytest.raises(tolvane.InvalidArgument, match="^settings.roasting_table: "):
        client.settings.roasting_table = b""
    with pytest.raises(AttributeError, match="no setting 'no_such_setting'"):
        client.settings.no_such_setting = 1
    assert tolvane.Settings.has("icon_web_host") and not tolvane.Settings.has("no_such_setting")


def test_text_modes(make_client):
    assert make_client().text_encoding == "utf8"
    latin = make_client(text_encoding="bytes")
    latin.settings.default_profile = "caf\u00e9"
    assert latin.settings.default_profile == "caf\u00e9"
    with pytest.raises(UnicodeEncodeError):
        latin.settings.default_profile = "\u2713"
    utf8 = make_client()
    utf8.settings.default_profile = "\u2713 \U0001F600"
    assert utf8.settings.default_profile == "\u2713 \U0001F600"
    utf8.settings.default_profile = b"\xff"  # bytes pass as they are, and come back as they went
    assert utf8.settings.default_profile.encode("utf-8", "surrogateescape") == b"\xff"
    with pytest.raises(ValueError, match="text_encoding"):
        tolvane.Client(text_encoding="latin-9")  # type: ignore[arg-type]


def test_events_and_results_are_plain_classes():
    assert tolvane.IncomingIM is tolvane.events.IncomingIM
    event = tolvane.IncomingIM("bob", "hi")
    assert event.name == "IncomingIM" and dataclasses.is_dataclass(event)
    assert [f.type for f in dataclasses.fields(tolvane.IncomingBuddyIcon)] == ["str", "bytes"]
    assert [f.type for f in dataclasses.fields(tolvane.IncomingPacket)] == ["int", "bytes"]
    assert tolvane.Presence(3) is tolvane.Presence.AWAY
    with pytest.raises(dataclasses.FrozenInstanceError):
        event.message = "changed"  # type: ignore[misc]
    failed = tolvane.LoginFailed(5)
    assert (failed.code, failed.reason) == (5, "the screen name and password do not match")
    assert isinstance(failed, tolvane.TolvaneError)
    refused = tolvane.ListError("add_buddy", "bob", 3)
    assert (refused.code, refused.name, refused.reason) == (3, "bob", "the item is already in the list")


def test_html_helpers_are_the_engines():
    cases = [  # (html, plain text)
        ("<b>caf&#233;</b><br>\u2713 &lt;ok&gt;", "caf\u00e9\n\u2713 <ok>"),
        ("<p>para</p><div>block</div>end", "para\nblock\nend"),
        ("&#150;&#x80; &apos;&nbsp;", "\u2013\u20ac '\u00a0"),
        ("x <b>bold</b> <i unterminated &amp; more", "x bold <i unterminated & more"),
        (b"<i>h\xc3\xa9</i>", "h\u00e9"),
    ]
    for html, text in cases:
        assert tolvane.plain_text(html) == text
    assert tolvane.html_from_text("a < b & \"c\" 'd'\r\ne\n\U0001F600") == \
        "a &lt; b &amp; &quot;c&quot; &#39;d&#39;<br>e<br>\U0001F600"
    for text in ["<script>alert('x')</script>", "one\ntwo", "&amp;", "h\u00e9 \U0001F600"]:
        assert tolvane.plain_text(tolvane.html_from_text(text)) == text
    with pytest.raises(TypeError, match="plain_text"):
        tolvane.plain_text(3)  # type: ignore[arg-type]
