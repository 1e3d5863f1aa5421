"""The control interface declared once (surface/surface.toml): the check
names what a table or a file lacks, a bad table is refused naming its
entry, and a new entry at the end of the table reaches every list."""
from __future__ import annotations

import copy
import re
import shutil
import subprocess
import sys
import tomllib
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "surface"))
sys.dont_write_bytecode = True  # nothing written into the source tree

import generate  # noqa: E402

RAW = tomllib.loads((ROOT / "surface" / "surface.toml").read_text(encoding="utf-8"))

# The files that hold a list of the events, and of the methods.
EVENT_FILES = {"include/tolvane/events.hpp", "include/tolvane/event_lines.hpp", "include/tolvane/tolvane.h",
               "src/capi/event_table.hpp", "python/tolvane/_native.py", "python/tolvane/events.py",
               "apps/README.md", "python/tolvane/__init__.py"}
METHOD_FILES = {"include/tolvane/tolvane.hpp", "include/tolvane/tolvane.h", "src/capi/methods.cpp",
                "python/tolvane/_native.py", "python/tolvane/client.py"}


def raw_table() -> dict:
    return copy.deepcopy(RAW)


def method(raw: dict, name: str) -> dict:
    return next(m for section in raw["section"] for m in section["method"] if m["name"] == name)


def stale(raw: dict, root: Path = ROOT) -> dict:
    """File -> its report paragraph, for each file out of date against raw."""
    files = generate.expected(generate.parse(raw), root)
    return {paragraph.split(" is out of date")[0]: paragraph for paragraph in generate.report(files, limit=400)}


def copy_targets(into: Path) -> None:
    for target in generate.TARGETS:
        (into / target.path).parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(ROOT / target.path, into / target.path)


def test_the_committed_files_follow_the_table():
    assert stale(raw_table()) == {}


def test_an_event_or_a_method_the_table_lacks_is_named_in_every_file_that_lists_it():
    raw = raw_table()
    raw["event"] = [e for e in raw["event"] if e["name"] != "IncomingNoIcon"]
    report = stale(raw)
    assert set(report) == EVENT_FILES
    for name, paragraph in report.items():
        removed = [line for line in paragraph.splitlines() if line.startswith("-") and not line.startswith("---")]
        assert any("IncomingNoIcon" in line or "incoming_no_icon" in line for line in removed), name

    raw = raw_table()
    for section in raw["section"]:
        section["method"] = [m for m in section["method"] if m["name"] != "SetAway"]
    report = stale(raw)
    assert set(report) == METHOD_FILES
    for name, paragraph in report.items():
        assert "SetAway" in paragraph or "set_away" in paragraph, name


def test_an_entry_a_file_lacks_is_named(tmp_path):
    copy_targets(tmp_path)
    header = tmp_path / "include/tolvane/tolvane.h"
    text = header.read_text(encoding="utf-8")
    line = "  void (*incoming_no_icon)(void* user, const char* user_name, size_t user_name_len);\n"
    assert line in text
    header.write_text(text.replace(line, ""), encoding="utf-8")
    report = stale(raw_table(), tmp_path)
    assert list(report) == ["include/tolvane/tolvane.h"]
    assert "+" + line.rstrip("\n") in report["include/tolvane/tolvane.h"].splitlines()

    # The program run by ctest says the same and fails; the run without
    # --check writes the file back.
    check = subprocess.run([sys.executable, str(ROOT / "surface/generate.py"), "--check", "--root", str(tmp_path)],
                           capture_output=True, text=True, timeout=60)
    assert check.returncode == 1
    assert "include/tolvane/tolvane.h is out of date" in check.stderr and "incoming_no_icon" in check.stderr
    write = subprocess.run([sys.executable, str(ROOT / "surface/generate.py"), "--root", str(tmp_path)],
                           capture_output=True, text=True, timeout=60)
    assert write.returncode == 0 and "wrote include/tolvane/tolvane.h" in write.stdout
    assert header.read_text(encoding="utf-8") == (ROOT / "include/tolvane/tolvane.h").read_text(encoding="utf-8")


def test_a_file_without_its_markers_is_named(tmp_path):
    copy_targets(tmp_path)
    events = tmp_path / "python/tolvane/events.py"
    events.write_text(events.read_text(encoding="utf-8").replace("# END GENERATED events\n", ""), encoding="utf-8")
    with pytest.raises(generate.SurfaceError, match=r"python/tolvane/events.py: needs .*END GENERATED events"):
        generate.expected(generate.parse(raw_table()), tmp_path)


def _drop_doc(raw):
    del raw["event"][3]["doc"]


def _kind(raw):
    raw["event"][0]["args"] = ["float strUserName user_name"]


def _twice(raw):
    raw["event"].append(copy.deepcopy(raw["event"][2]))


def _c_clash(raw):
    method(raw, "KillConnection")["c"] = "send_packet"


def _py_clash(raw):
    method(raw, "SetAway")["py"] = "send_im"


def _py_own(raw):
    method(raw, "LogOff")["py"] = "close"


def _code(raw):
    next(x for x in raw["setting"] if x["name"] == "talkAddress")["code"] = 0


def _default_first(raw):
    method(raw, "SetTyping")["args"] = ['text strUserName user_name = ""', "int intStatus status"]


def _changeable_method(raw):
    method(raw, "SetTyping")["args"] = ["text& strUserName user_name"]


def _unknown_key(raw):
    method(raw, "LogOff")["retruns"] = "bool"


def _py_bytes_unknown(raw):
    method(raw, "SendPacket")["py_bytes"] = ["payload"]


def _py_bytes_number(raw):
    next(x for x in raw["property"] if x["name"] == "Width")["py_bytes"] = True


def _event_field_name(raw):
    raw["event"][0]["args"] = ["text strName name"]


def _limit_name(raw):
    next(x for x in raw["setting"] if x["name"] == "iconReplyLimit")["name"] = "iconReplyBytes"


@pytest.mark.parametrize("spoil, message", [
    (_drop_doc, "event 4 (Error): no doc"),
    (_kind, "event 1 (LoggedIn): argument strUserName has the kind 'float'"),
    (_twice, "event IncomingIM and event IncomingIM both use the event name 'IncomingIM'"),
    (_c_clash, "method KillConnection and method SendPacket both use the C function 'tolvane_send_packet'"),
    (_py_clash, "method SetAway and method SendICBMMessage both use the Python name 'send_im'"),
    (_py_own, "method LogOff: the Python name 'close' is one Client has of its own"),
    (_code, "setting talkAddress and setting serviceWebHost both use the text setting code '0'"),
    (_default_first, "method SetTyping: argument intStatus follows one with a default"),
    (_changeable_method, "method SetTyping: argument strUserName has the kind 'text&'"),
    (_unknown_key, "method LogOff: unknown key 'retruns'"),
    (_limit_name, "setting 3 (iconReplyBytes): a size setting is a limit; its name ends with Limit"),
    (_py_bytes_unknown, "method SendPacket: py_bytes names 'payload', which is not one of its texts"),
    (_py_bytes_number, "property 7 (Width): py_bytes is true only for a text"),
    (_event_field_name, "event LoggedIn: an argument cannot be called 'name'"),
])
def test_a_bad_table_is_refused_naming_the_entry(spoil, message):
    raw = raw_table()
    spoil(raw)
    with pytest.raises(generate.SurfaceError) as refused:
        generate.parse(raw)
    assert message in str(refused.value)


def test_a_new_event_and_setting_at_the_end_reach_every_list():
    raw = raw_table()
    number = len(raw["event"]) + 1
    code = max(x["code"] for x in raw["setting"] if x["type"] != "text") + 1
    raw["event"].append({"name": "IncomingNudge", "doc": "A buddy nudged the user.",
                         "args": ["text strUserName user_name", "int32 lngStrength strength"]})
    raw["setting"].append({"name": "nudgeLimit", "type": "size", "code": code, "default": "3",
                           "doc": "How many nudges a minute are passed on."})
    surface = generate.parse(raw)
    files = generate.expected(surface, ROOT)
    wanted = {name: new for name, (_, new) in files.items()}

    header = wanted["include/tolvane/tolvane.h"]
    fields = header[header.index("typedef struct tolvane_events {"):header.index("} tolvane_events;")]
    # The new entry comes last in the C table, so hosts built before it keep
    # their layout.
    assert fields.rstrip().splitlines()[-2] == (
        "  void (*incoming_nudge)(void* user, const char* user_name, size_t user_name_len, int32_t strength);")
    assert f"TOLVANE_LIMIT_NUDGE = {code}" in header
    assert f"  // {number}. A buddy nudged the user.\n  virtual void IncomingNudge(const std::string& strUserName, " \
           "std::int32_t lngStrength) {" in wanted["include/tolvane/events.hpp"]
    assert 'Write("IncomingNudge", {strUserName, lngStrength});' in wanted["include/tolvane/event_lines.hpp"]
    assert "if (table_.incoming_nudge) table_.incoming_nudge(user_, user_name.data(), user_name.size(), strength);" \
        in wanted["src/capi/event_table.hpp"]
    assert "case TOLVANE_LIMIT_NUDGE: return static_cast<std::uint64_t>(s.nudgeLimit);" in wanted["src/capi/methods.cpp"]
    assert '("incoming_nudge", CFUNCTYPE(None, c_void_p, c_void_p, c_size_t, c_int32)),' \
        in wanted["python/tolvane/_native.py"]
    assert (f'class IncomingNudge(Event):\n    """{number}. A buddy nudged the user."""\n    user_name: str\n'
            "    strength: int\n") in wanted["python/tolvane/events.py"]
    assert f'"nudge_limit": {code}}}' in wanted["python/tolvane/client.py"]
    assert "std::size_t nudgeLimit = 3;" in wanted["include/tolvane/settings.hpp"]
    assert f"The event names are the {number} events" in wanted["apps/README.md"]


def test_a_number_setting_has_its_type_and_its_bound_in_c() -> None:
    raw = tomllib.loads((ROOT / "surface" / "surface.toml").read_text())
    code = max(x["code"] for x in raw["setting"] if x["type"] != "text") + 1
    raw["setting"].append({"name": "nudgeOn", "type": "number", "cpp": "bool", "code": code, "default": "true",
                           "doc": "Whether nudges are passed on."})
    raw["setting"].append({"name": "nudgeSeconds", "type": "number", "code": code + 1, "default": "5", "max": 60,
                           "doc": "Seconds between nudges."})
    wanted = {name: new for name, (_, new) in generate.expected(generate.parse(raw), ROOT).items()}
    assert "bool nudgeOn = true;" in wanted["include/tolvane/settings.hpp"]
    assert "int nudgeSeconds = 5;" in wanted["include/tolvane/settings.hpp"]
    methods = wanted["src/capi/methods.cpp"]
    assert "s.nudgeOn = value != 0;" in methods
    assert 'if (value > 60u) throw std::out_of_range("nudgeSeconds above 60");' in methods
    assert f"TOLVANE_LIMIT_NUDGE_SECONDS = {code + 1}" in wanted["include/tolvane/tolvane.h"]
    for bad in ({"cpp": "double"}, {"max": -1}, {"max": 2**40}):
        broken = tomllib.loads((ROOT / "surface" / "surface.toml").read_text())
        broken["setting"].append({"name": "nudgeSeconds", "type": "number", "code": code, "doc": "x", **bad})
        with pytest.raises(generate.SurfaceError, match="nudgeSeconds"):
            generate.parse(broken)


def test_texts_are_str_in_python_and_binary_data_stays_bytes() -> None:
    raw = raw_table()
    raw["event"].append({"name": "IncomingSticker", "doc": "A sticker arrived.", "py_bytes": ["image"],
                         "args": ["text strUserName user_name", "text strImage image"]})
    raw["section"][-1]["method"].append({"name": "SendSticker", "py_doc": "Send a sticker.", "py_bytes": ["image"],
                                         "args": ["text strUserName user_name", "text strImage image"]})
    wanted = {name: new for name, (_, new) in generate.expected(generate.parse(raw), ROOT).items()}
    assert "class IncomingSticker(Event):" in wanted["python/tolvane/events.py"]
    assert "    user_name: str\n    image: bytes\n" in wanted["python/tolvane/events.py"]
    client = wanted["python/tolvane/client.py"]
    assert "    def send_sticker(self, user_name: Text, image: Text) -> None:" in client
    assert ('self._invoke(self._run, "send_sticker", _lib.tolvane_send_sticker, "sx", ("user_name", "image"), '
            "user_name, image)") in client
    # A text result is str, one listed in py_bytes bytes; integers are checked.
    assert "    def main_local_address(self) -> str:" in client
    assert "    def get_group_flag(self, name: Text) -> bytes:" in client
    assert '_lib.tolvane_join_chat, "si", ("room_name", "exchange"), room_name, exchange)' in client
    assert '_BYTES: FrozenSet[str] = frozenset({"roasting_table"})' in client


def test_a_number_setting_that_chooses_one_of_an_enum_s_values() -> None:
    raw = raw_table()
    code = max(x["code"] for x in raw["setting"] if x["type"] != "text") + 1
    raw["setting"].append({"name": "nudgeStyle", "type": "number", "cpp": "NudgeStyle", "code": code,
                           "values": ["Quiet", "Loud", "Shake"], "default": "NudgeStyle::Loud",
                           "doc": "How nudges are shown."})
    wanted = {name: new for name, (_, new) in generate.expected(generate.parse(raw), ROOT).items()}
    assert "NudgeStyle nudgeStyle = NudgeStyle::Loud;" in wanted["include/tolvane/settings.hpp"]
    methods = wanted["src/capi/methods.cpp"]
    # C and Python set it by the value's number, and nothing beyond the last.
    assert ('if (value > 2u) throw std::out_of_range("nudgeStyle is one of 0 (Quiet), 1 (Loud), 2 (Shake)");\n'
            "      s.nudgeStyle = static_cast<tolvane::NudgeStyle>(value);") in methods
    assert "case TOLVANE_LIMIT_NUDGE_STYLE: return static_cast<std::uint64_t>(s.nudgeStyle);" in methods
    header = wanted["include/tolvane/tolvane.h"]
    assert f"TOLVANE_LIMIT_NUDGE_STYLE = {code}" in header
    values = header[header.index("BEGIN GENERATED setting-values"):header.index("END GENERATED setting-values")]
    assert "TOLVANE_TEXT_ENCODING_UTF8 = 0,\n  TOLVANE_TEXT_ENCODING_BYTES = 1,\n" in values
    assert ("TOLVANE_NUDGE_STYLE_QUIET = 0,\n  TOLVANE_NUDGE_STYLE_LOUD = 1,\n"
            "  TOLVANE_NUDGE_STYLE_SHAKE = 2\n};") in values
    assert f'"nudge_style": {code}}}' in wanted["python/tolvane/client.py"]
    for bad, message in (({"values": ["Quiet"]}, "two or more names"),
                         ({"values": ["Quiet", "Quiet"]}, "each once"),
                         ({"values": ["quiet", "Loud"]}, "mixed case"),
                         ({"cpp": "int"}, "the C++ enum"),
                         ({"max": 1}, "no max")):
        broken = raw_table()
        broken["setting"].append({"name": "nudgeStyle", "type": "number", "cpp": "NudgeStyle", "code": code,
                                  "values": ["Quiet", "Loud"], "doc": "x", **bad})
        with pytest.raises(generate.SurfaceError, match="nudgeStyle.*" + re.escape(message)):
            generate.parse(broken)
    broken = raw_table()
    broken["setting"].append({"name": "nudgeText", "type": "text", "code": 99, "values": ["A", "B"], "doc": "x"})
    with pytest.raises(generate.SurfaceError, match="only a number setting"):
        generate.parse(broken)


def test_an_event_with_a_line_of_its_own_is_left_to_the_hand_written_writer() -> None:
    raw = raw_table()
    raw["event"].append({"name": "IncomingNudge", "doc": "A buddy nudged the user.", "own_line": True,
                         "args": ["text strUserName user_name"]})
    wanted = {name: new for name, (_, new) in generate.expected(generate.parse(raw), ROOT).items()}
    lines = wanted["include/tolvane/event_lines.hpp"]
    writer = lines[lines.index("BEGIN GENERATED event-writer"):lines.index("END GENERATED event-writer")]
    assert "  // IncomingNudge: declared below, written by hand.\n" in writer
    assert 'Write("IncomingNudge"' not in writer
    # Every other list has it as any event.
    assert '"IncomingNudge"}' in lines
    assert "virtual void IncomingNudge(const std::string& strUserName)" in wanted["include/tolvane/events.hpp"]
    assert "void (*incoming_nudge)(void* user" in wanted["include/tolvane/tolvane.h"]
    raw["event"][-1]["own_line"] = "yes"
    with pytest.raises(generate.SurfaceError, match="IncomingNudge.*own_line must be true or false"):
        generate.parse(raw)
