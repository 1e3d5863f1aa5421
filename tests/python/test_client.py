"""Two clients on the loopback server: sign-on, messages with every byte
value (the bytes text mode) and with any character (UTF-8), presence, a chat
room, the properties and errors."""
from __future__ import annotations

import pytest

import tolvane
from tolvane import events

ALL_BYTES = bytes(range(256))


@pytest.mark.parametrize("md5", [False, True], ids=["roasted", "md5"])
def test_sign_on_right_and_wrong_password(server, make_client, md5):
    good = make_client()
    good.md5_login = md5
    good.login("alice", "secret1", "127.0.0.1", server.port)
    assert good.wait_for("LoggedIn") == events.LoggedIn("alice")
    assert good.main_local_address() == "127.0.0.1"

    bad = make_client()
    bad.md5_login = md5
    bad.login(b"bob", b"not his", "127.0.0.1", server.port)
    refused = bad.wait_for(events.LoginError)
    assert refused.error_code == (1 if md5 else 5)


def test_instant_messages_carry_every_byte_both_ways(sign_on):
    # The bytes text mode: every byte passes, a text is one character per byte.
    alice, bob = sign_on("alice", text_encoding="bytes"), sign_on("bob", md5=True, text_encoding="bytes")
    payload = b"\x00\xff" + ALL_BYTES + b"\x00"
    alice.send_im("bob", payload)
    got = bob.wait_for("IncomingIM")
    assert (got.user_name, got.message.encode("latin-1")) == ("alice", payload)
    assert isinstance(got.message, str)

    # str is Latin-1: one byte per character, U+00FF included.
    bob.SendICBMMessage("alice", "caf\u00e9 \u00ff\x00!")
    back = alice.wait_for(events.IncomingIM)
    assert back.message.encode("latin-1") == b"caf\xe9 \xff\x00!"
    with pytest.raises(UnicodeEncodeError):
        alice.send_im("bob", "\u20ac")


def test_texts_are_utf8_str_both_ways(sign_on):
    alice, bob = sign_on("alice"), sign_on("bob")
    text = "h\u00e9llo \u2713 \U0001F600 \x00!"
    alice.send_im("bob", text)
    got = bob.wait_for(events.IncomingIM)
    assert (got.user_name, got.message) == ("alice", text)
    # Bytes that are not UTF-8 are refused in the UTF-8 mode, and nothing
    # goes out; a client in the bytes mode sends them as they are, labelled
    # ASCII, and the UTF-8 one reads them as senders mean them (Windows-1252).
    with pytest.raises(tolvane.InvalidArgument, match="invalid UTF-8"):
        alice.send_im("bob", b"caf\xe9")
    carol = sign_on("carol", text_encoding="bytes")
    carol.send_im("bob", b"caf\xe9")
    odd = bob.wait_for(events.IncomingIM, where=lambda e: e.user_name == "carol").message
    assert odd == "caf\u00e9"
    bob.send_im("carol", odd)  # goes as ISO-8859-1: one byte a character in the bytes mode
    assert carol.wait_for(events.IncomingIM).message == "caf\u00e9"


def test_presence_arrival_away_and_departure(server, sign_on):
    server.add_stored_buddy("alice", "Buddies", "bob")
    alice = sign_on("alice")
    bob = sign_on("bob")
    assert alice.wait_for("BuddyUpdate", where=lambda e: e.update_type == 1).user_name.lower() == "bob"
    assert server.is_online("bob")
    bob.set_away("gone fishing")
    alice.wait_for("BuddyUpdate", where=lambda e: e.update_type == 3)
    bob.log_off()
    assert bob.wait_for("LoggedOff") == events.LoggedOff("bob")
    alice.wait_for("BuddyUpdate", where=lambda e: e.update_type == 2)


def test_chat_room(sign_on):
    alice, bob = sign_on("alice"), sign_on("bob")
    alice.join_chat("py room", 4)
    joined = alice.wait_for("ChatJoined")
    assert (joined.room_name, joined.room_exchange) == ("py room", 4)
    assert alice.get_chat_id("py room") == joined.room_id == alice.last_chat_id()

    bob.JoinChat(b"py room", 4)
    bob_room = bob.wait_for("ChatJoined").room_id
    entered = alice.wait_for("ChatUpdate", where=lambda e: e.user_name == "bob")
    assert (entered.user_name, entered.in_room) == ("bob", True)

    alice.send_chat_message(joined.room_id, "hello \x00\xff \u2713 room")
    said = bob.wait_for("IncomingChatMessage")
    assert (said.room_id, said.user_name, said.message) == (bob_room, "alice", "hello \x00\xff \u2713 room")

    bob.leave_chat(bob_room)
    bob.wait_for("ChatLeft")
    left = alice.wait_for("ChatUpdate", where=lambda e: e.user_name == "bob")
    assert (left.user_name, left.in_room) == ("bob", False)


def test_properties_settings_and_names(make_client):
    c = make_client()
    assert (c.width, c.height) == (32, 32)
    c.resize(640, 480)
    assert c.Width == 32
    for name in ("ghost", "hashed_pass", "secure_id", "md5_login", "logged_in"):
        setattr(c, name, True)
        assert getattr(c, name) is True
        setattr(c, name, False)
        assert getattr(c, name) is False
    c.MD5Login = True
    assert c.md5_login is True
    c.last_message_cookie = b"\x00\xff\x01\x02\x03\x04\x05\x06"
    assert c.LastMessageCookie == b"\x00\xff\x01\x02\x03\x04\x05\x06"

    c.settings.icon_web_host = "icons.example.net"
    assert c.settings.icon_web_host == "icons.example.net"
    assert c.settings.direct_im_payload_limit == 8 * 1024 * 1024
    c.settings.icon_reply_limit = 4096
    assert c.settings.icon_reply_limit == 4096
    with pytest.raises(ValueError):
        c.settings.icon_reply_limit = -1
    c.settings.default_profile = "<b>\x00\xff</b>"
    assert c.settings.default_profile == "<b>\x00\xff</b>"
    c.settings.roasting_table = b"\x00\xff" * 8
    assert c.settings.roasting_table == b"\x00\xff" * 8
    with pytest.raises(AttributeError):
        c.settings.no_such_setting  # noqa: B018

    # The engine's own names are the same methods.
    assert tolvane.Client.SendICBMMessage is tolvane.Client.send_im
    assert tolvane.Client.JoinChat is tolvane.Client.join_chat
    assert tolvane.Client.send_icbm_message is tolvane.Client.send_im
    assert c.get_main_group_flag() == b""
    assert c.in_file_transfer() is False


def test_failed_calls_raise_with_the_engines_message(make_client):
    c = make_client()
    with pytest.raises(tolvane.OutOfRange) as raised:
        c.send_im(b"x" * 300, b"hi")
    assert "255" in str(raised.value) and raised.value.status == 2
    # The message speaks of the Python call.
    assert str(raised.value).startswith("send_im(): ") and "PrefixByteLen" not in str(raised.value)
    with pytest.raises(tolvane.InvalidArgument):
        c.settings.roasting_table = b""
    with pytest.raises(TypeError):
        c.send_im(123, b"hi")  # type: ignore[arg-type]
    # The client still works after a failure.
    assert c.width == 32
    c.close()
    with pytest.raises(tolvane.TolvaneClosed):
        c.send_im("bob", "late")


def test_secure_transport_settings(server, make_client):
    c = make_client()
    assert (c.settings.tls, c.settings.proxy, c.settings.tls_ca_file) == (0, "", "")
    # A proxy that is no URL: login raises, without the URL's password.
    c.settings.proxy = "socks5://eve:s3cretpw@"
    with pytest.raises(tolvane.InvalidArgument) as raised:
        c.login("alice", "secret1", "127.0.0.1", server.port)
    assert "proxy URL" in str(raised.value) and "s3cret" not in str(raised.value)
    c.settings.proxy = ""
    c.settings.tls = True
    c.settings.tls_server_name = "localhost"
    assert (c.settings.tls, c.settings.tls_server_name) == (1, "localhost")
    with pytest.raises(tolvane.OutOfRange):
        c.settings.tls = 2
    # With tls on, the plain loopback server is refused: no sign-on in the clear.
    c.login("alice", "secret1", "127.0.0.1", server.port)
    assert c.wait_for("LoginError").error_code == 1003
    assert "TLS with 127.0.0.1:" in c.wait_for("Error").description
