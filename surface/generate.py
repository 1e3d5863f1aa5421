#!/usr/bin/env python3
"""Writes every list of Tolvane's control interface from surface/surface.toml.

    python3 surface/generate.py            rewrite what is out of date
    python3 surface/generate.py --check    only report it (exit status 1)

Each target is a whole file (its first line says it is generated) or a part
of a hand-written file between a "BEGIN GENERATED <part>" line and the next
"END GENERATED <part>" line; the marker lines themselves are kept.  A
report names the file and the part and shows the difference, so an entry
the table lacks, or one the file lacks, can be seen by name.

The table format is described at the top of surface.toml.  Python 3.11 or
later (tomllib), nothing outside the standard library.
"""
from __future__ import annotations

import argparse
import difflib
import keyword
import re
import sys
import tomllib
from dataclasses import dataclass, field
from pathlib import Path
from typing import Callable, Dict, List, Optional, Sequence, Tuple

ROOT = Path(__file__).resolve().parent.parent
TABLE = ROOT / "surface" / "surface.toml"
# What the first lines of every target say.
NOTE = "surface/generate.py"


class SurfaceError(Exception):
    """The table is not usable; the message names the entry."""


# ---- the table -----------------------------------------------------------------

EVENT_KINDS = ("text", "int", "int32", "bool", "int&", "text&")
METHOD_KINDS = ("text", "int", "int32", "bool", "list")
RETURN_KINDS = ("text", "int", "bool")
PROPERTY_TYPES = ("bool", "text", "int")
SETTING_TYPES = ("text", "size", "number")
# The C++ type of a number setting (key "cpp") and the largest value C and
# Python may set (key "max" lowers it).
NUMBER_TYPES = {"int": 2**31 - 1, "bool": 1, "std::size_t": 2**64 - 1, "std::uint32_t": 2**32 - 1}
# A number setting may instead choose one of a few: its cpp names an enum of
# include/tolvane/ (written there by hand) and its key "values" lists the
# enum's values in order, which C and Python set as 0, 1, ...
ENUM_VALUE = re.compile(r"^[A-Z][A-Za-z0-9]*$")
ARG = re.compile(r"^(?P<kind>\S+) (?P<cpp>[A-Za-z_]\w*) (?P<c>[a-z_][a-z0-9_]*)(?: = (?P<default>.+))?$")
IDENT = re.compile(r"^[A-Z][A-Za-z0-9]*$")
SNAKE = re.compile(r"^[a-z][a-z0-9_]*$")


@dataclass
class Arg:
    kind: str
    cpp: str
    c: str
    default: Optional[str] = None  # "" for the empty text, digits for a number


@dataclass
class Event:
    name: str
    doc: str
    args: List[Arg]
    c: str
    c_doc: Optional[str] = None
    py_bytes: List[str] = field(default_factory=list)  # texts that stay bytes in Python
    own_line: bool = False  # its event line is written by hand (src/engine/event_lines.cpp)

    @property
    def mutable(self) -> bool:
        return any(a.kind.endswith("&") for a in self.args)


@dataclass
class Method:
    name: str
    section: str
    args: List[Arg]
    c: str
    py: str
    py_doc: str
    returns: Optional[str] = None
    const: bool = False
    doc: Optional[str] = None
    c_doc: Optional[str] = None
    c_thunk: bool = True
    py_aliases: List[str] = field(default_factory=list)
    py_bytes: List[str] = field(default_factory=list)  # texts (and "returns") that stay bytes in Python


@dataclass
class Property:
    name: str
    type: str
    c: str
    py: str
    py_doc: str
    read_only: bool = False
    doc: Optional[str] = None
    py_bytes: bool = False  # a text property that stays bytes in Python


@dataclass
class Setting:
    name: str
    type: str
    code: int
    doc: str
    py: str
    constant: str  # TOLVANE_SETTING_... or TOLVANE_LIMIT_...
    default: Optional[str] = None
    c_doc: Optional[str] = None
    refuse_empty: Optional[str] = None
    cpp: str = "std::size_t"  # the C++ type of a size or number setting
    max: int = 2**64 - 1      # the largest value C and Python may set
    py_bytes: bool = False    # a text setting that stays bytes in Python
    values: List[str] = field(default_factory=list)  # an enum's values, 0 upwards

    @property
    def enum(self) -> bool:
        return bool(self.values)

    @property
    def numeric(self) -> bool:
        return self.type != "text"


@dataclass
class Surface:
    events: List[Event]
    properties: List[Property]
    sections: List[Tuple[str, List[Method]]]
    settings: List[Setting]

    @property
    def methods(self) -> List[Method]:
        return [m for _, ms in self.sections for m in ms]


def snake(name: str) -> str:
    """SendICBMMessage -> send_icbm_message, MD5Login -> md5_login."""
    parts = re.findall(r"[A-Z]+[0-9]+|[A-Z]+(?=[A-Z][a-z])|[A-Z]?[a-z]+[0-9]*|[A-Z]+|[0-9]+", name)
    return "_".join(p.lower() for p in parts)


def _keys(where: str, entry: dict, required: Sequence[str], optional: Sequence[str]) -> None:
    for key in required:
        if key not in entry:
            raise SurfaceError(f"{where}: no {key}")
    for key in entry:
        if key not in required and key not in optional:
            raise SurfaceError(f"{where}: unknown key {key!r}")


def _text(where: str, entry: dict, key: str) -> Optional[str]:
    value = entry.get(key)
    if value is None:
        return None
    if not isinstance(value, str) or not value.strip():
        raise SurfaceError(f"{where}: {key} must be a text that is not empty")
    return value.strip("\n")


def _args(where: str, raw: object, kinds: Sequence[str]) -> List[Arg]:
    if not isinstance(raw, list):
        raise SurfaceError(f"{where}: args must be a list")
    args: List[Arg] = []
    for text in raw:
        m = ARG.match(text) if isinstance(text, str) else None
        if m is None:
            raise SurfaceError(f"{where}: argument {text!r} is not \"KIND CppName c_name [= DEFAULT]\"")
        arg = Arg(m["kind"], m["cpp"], m["c"], m["default"])
        if arg.kind not in kinds:
            raise SurfaceError(f"{where}: argument {arg.cpp} has the kind {arg.kind!r} (one of {', '.join(kinds)})")
        if keyword.iskeyword(arg.c) or arg.c in ("engine", "user", "packet", "out", "out_len"):
            raise SurfaceError(f"{where}: argument {arg.cpp} cannot be called {arg.c!r} in C and Python")
        if arg.default is not None:
            if arg.kind == "text" and arg.default != '""':
                raise SurfaceError(f"{where}: argument {arg.cpp}: a text defaults only to \"\"")
            if arg.kind in ("int", "int32") and not re.fullmatch(r"-?\d+", arg.default):
                raise SurfaceError(f"{where}: argument {arg.cpp}: a number defaults to digits")
            if arg.kind not in ("text", "int", "int32"):
                raise SurfaceError(f"{where}: argument {arg.cpp}: a {arg.kind} has no default")
        elif args and args[-1].default is not None:
            raise SurfaceError(f"{where}: argument {arg.cpp} follows one with a default")
        if any(a.c == arg.c or a.cpp == arg.cpp for a in args):
            raise SurfaceError(f"{where}: two arguments are called {arg.cpp} / {arg.c}")
        args.append(arg)
    return args


def _py_bytes(where: str, entry: dict, args: Sequence[Arg], returns_text: bool) -> List[str]:
    """The texts of an event or method that Python hands out and takes as
    bytes (binary data, not text): argument names, and "returns" for a
    method's text result."""
    names = entry.get("py_bytes", [])
    if not isinstance(names, list) or not all(isinstance(n, str) for n in names):
        raise SurfaceError(f"{where}: py_bytes must be a list of argument names")
    texts = {a.c for a in args if a.kind in ("text", "text&", "list")} | ({"returns"} if returns_text else set())
    for n in names:
        if n not in texts:
            raise SurfaceError(f"{where}: py_bytes names {n!r}, which is not one of its texts")
    return list(names)


def _py_bytes_flag(where: str, entry: dict, is_text: bool) -> bool:
    value = entry.get("py_bytes", False)
    if not isinstance(value, bool) or (value and not is_text):
        raise SurfaceError(f"{where}: py_bytes is true only for a text")
    return value


def _name(where: str, entry: dict) -> str:
    name = entry.get("name")
    if not isinstance(name, str) or not IDENT.match(name):
        raise SurfaceError(f"{where}: the name {name!r} is not a C++ name in mixed case")
    return name


def load(path: Path = TABLE) -> Surface:
    """The table at path, checked; SurfaceError names what is wrong."""
    try:
        raw = tomllib.loads(path.read_text(encoding="utf-8"))
    except tomllib.TOMLDecodeError as e:
        raise SurfaceError(f"{path.name}: {e}") from None
    return parse(raw)


def parse(raw: dict) -> Surface:
    """The table as tomllib reads it, checked; SurfaceError names the entry
    that is wrong."""
    _keys("the table", raw, ("event", "property", "section", "setting"), ())

    events: List[Event] = []
    for i, entry in enumerate(raw["event"], 1):
        where = f"event {i}"
        name = _name(where, entry)
        where = f"event {i} ({name})"
        _keys(where, entry, ("name", "doc", "args"), ("c", "c_doc", "py_bytes", "own_line"))
        args = _args(where, entry["args"], EVENT_KINDS)
        if any(a.kind.endswith("&") for a in args):
            # The C face hands such an event a tolvane_packet, which holds
            # an index and a frame.
            if [a.kind for a in args] != ["int&", "text&"]:
                raise SurfaceError(f"{where}: changeable arguments (&) are a frame: int& then text&")
            if any(e.mutable for e in events):
                raise SurfaceError(f"{where}: only one event has changeable arguments (&)")
        own_line = entry.get("own_line", False)
        if not isinstance(own_line, bool):
            raise SurfaceError(f"{where}: own_line must be true or false")
        events.append(Event(name, _text(where, entry, "doc") or "", args, entry.get("c", snake(name)),
                            _text(where, entry, "c_doc"), _py_bytes(where, entry, args, False), own_line))

    properties: List[Property] = []
    for i, entry in enumerate(raw["property"], 1):
        name = _name(f"property {i}", entry)
        where = f"property {i} ({name})"
        _keys(where, entry, ("name", "type", "py_doc"), ("read_only", "doc", "c", "py", "py_bytes"))
        if entry["type"] not in PROPERTY_TYPES:
            raise SurfaceError(f"{where}: the type {entry['type']!r} is not one of {', '.join(PROPERTY_TYPES)}")
        c = entry.get("c", snake(name))
        properties.append(Property(name, entry["type"], c, entry.get("py", c), _text(where, entry, "py_doc") or "",
                                   bool(entry.get("read_only", False)), _text(where, entry, "doc"),
                                   _py_bytes_flag(where, entry, entry["type"] == "text")))

    sections: List[Tuple[str, List[Method]]] = []
    for s, section in enumerate(raw["section"], 1):
        _keys(f"section {s}", section, ("title", "method"), ())
        if not isinstance(section["title"], str) or not section["title"]:
            raise SurfaceError(f"section {s}: the title must be a text")
        methods: List[Method] = []
        for i, entry in enumerate(section["method"], 1):
            name = _name(f"section {s} ({section['title']}), method {i}", entry)
            where = f"method {name}"
            _keys(where, entry, ("name", "args", "py_doc"),
                  ("returns", "const", "doc", "c_doc", "c", "c_thunk", "py", "py_aliases", "py_bytes"))
            returns = entry.get("returns")
            if returns is not None and returns not in RETURN_KINDS:
                raise SurfaceError(f"{where}: returns {returns!r}, not one of {', '.join(RETURN_KINDS)}")
            c = entry.get("c", snake(name))
            aliases = entry.get("py_aliases", [])
            if not isinstance(aliases, list) or not all(isinstance(a, str) for a in aliases):
                raise SurfaceError(f"{where}: py_aliases must be a list of names")
            args = _args(where, entry["args"], METHOD_KINDS)
            methods.append(Method(name, section["title"], args, c,
                                  entry.get("py", c), _text(where, entry, "py_doc") or "", returns,
                                  bool(entry.get("const", False)), _text(where, entry, "doc"),
                                  _text(where, entry, "c_doc"), bool(entry.get("c_thunk", True)), aliases,
                                  _py_bytes(where, entry, args, returns == "text")))
        sections.append((section["title"], methods))

    settings: List[Setting] = []
    for i, entry in enumerate(raw["setting"], 1):
        name = entry.get("name")
        if not isinstance(name, str) or not re.fullmatch(r"[a-z][A-Za-z0-9]*", name):
            raise SurfaceError(f"setting {i}: the name {name!r} is not a member name in camel case")
        where = f"setting {i} ({name})"
        _keys(where, entry, ("name", "type", "code", "doc"),
              ("default", "c_doc", "refuse_empty", "cpp", "max", "py_bytes", "values"))
        kind = entry["type"]
        if kind not in SETTING_TYPES:
            raise SurfaceError(f"{where}: the type {kind!r} is not one of {', '.join(SETTING_TYPES)}")
        if not isinstance(entry["code"], int) or isinstance(entry["code"], bool) or entry["code"] < 0:
            raise SurfaceError(f"{where}: the code must be a number from 0")
        if kind == "size":
            if not name.endswith("Limit"):
                raise SurfaceError(f"{where}: a size setting is a limit; its name ends with Limit")
            constant = "TOLVANE_LIMIT_" + snake(name[: -len("Limit")]).upper()
        elif kind == "number":
            constant = "TOLVANE_LIMIT_" + snake(name).upper()
        else:
            constant = "TOLVANE_SETTING_" + snake(name).upper()
        cpp = entry.get("cpp", "int" if kind == "number" else "std::size_t")
        values = entry.get("values", [])
        if kind != "number" and ("cpp" in entry or "max" in entry or "values" in entry):
            raise SurfaceError(f"{where}: only a number setting has cpp, max and values")
        if "values" in entry:
            if not isinstance(values, list) or len(values) < 2 or not all(
                    isinstance(v, str) and ENUM_VALUE.match(v) for v in values) or len(set(values)) != len(values):
                raise SurfaceError(f"{where}: values must be two or more names in mixed case, each once")
            if not isinstance(cpp, str) or not IDENT.match(cpp) or cpp in NUMBER_TYPES:
                raise SurfaceError(f"{where}: a setting with values has the C++ enum that holds them as cpp")
            if "max" in entry:
                raise SurfaceError(f"{where}: a setting with values has no max (its last value is)")
        elif kind == "number" and cpp not in NUMBER_TYPES:
            raise SurfaceError(f"{where}: the C++ type {cpp!r} is not one of {', '.join(NUMBER_TYPES)}"
                               " (or an enum with values)")
        top = len(values) - 1 if values else NUMBER_TYPES.get(cpp, 2**64 - 1)
        most = entry.get("max", top)
        if not isinstance(most, int) or isinstance(most, bool) or not 0 <= most <= top:
            raise SurfaceError(f"{where}: max must be a number from 0 to {top}")
        settings.append(Setting(name, kind, entry["code"], _text(where, entry, "doc") or "", snake(name), constant,
                                entry.get("default"), _text(where, entry, "c_doc"),
                                _text(where, entry, "refuse_empty"), cpp, most,
                                _py_bytes_flag(where, entry, kind == "text"), list(values)))

    surface = Surface(events, properties, sections, settings)
    _check_names(surface)
    return surface


# What tolvane.Client has besides the generated members.
PY_CLIENT_OWN = {"close", "closed", "loop", "on", "off", "next_event", "events", "wait_for", "queued", "settings",
                 "text_encoding"}


def _check_names(s: Surface) -> None:
    """Every name a language sees is given once."""
    def once(kind: str, names: List[Tuple[str, str]]) -> None:
        seen: Dict[str, str] = {}
        for name, owner in names:
            if name in seen:
                raise SurfaceError(f"{owner} and {seen[name]} both use the {kind} {name!r}")
            seen[name] = owner

    once("event name", [(e.name, f"event {e.name}") for e in s.events])
    for e in s.events:
        if any(a.c == "name" for a in e.args):
            raise SurfaceError(f"event {e.name}: an argument cannot be called 'name' (every Python event has one)")
    once("C event field", [(e.c, f"event {e.name}") for e in s.events])
    members = [(p.name, f"property {p.name}") for p in s.properties] + [(m.name, f"method {m.name}")
                                                                         for m in s.methods]
    once("C++ name", members)
    c_functions = []
    for p in s.properties:
        c_functions.append(("tolvane_get_" + p.c, f"property {p.name}"))
        if not p.read_only:
            c_functions.append(("tolvane_set_" + p.c, f"property {p.name}"))
    c_functions += [("tolvane_" + m.c, f"method {m.name}") for m in s.methods]
    once("C function", c_functions)
    python = []
    for p in s.properties:
        python += [(p.py, f"property {p.name}"), (p.name, f"property {p.name}")]
    for m in s.methods:
        python += [(m.py, f"method {m.name}")] + [(n, f"method {m.name}") for n in dict.fromkeys(
            [m.name] + m.py_aliases) if n != m.py]
    once("Python name", python)
    for name, owner in python:
        if name in PY_CLIENT_OWN or name.startswith("_"):
            raise SurfaceError(f"{owner}: the Python name {name!r} is one Client has of its own")
    for kind, group in (("text", [x for x in s.settings if not x.numeric]),
                        ("number", [x for x in s.settings if x.numeric])):
        once(f"{kind} setting code", [(str(x.code), f"setting {x.name}") for x in group])
    once("setting name", [(x.name, f"setting {x.name}") for x in s.settings])


# ---- helpers -------------------------------------------------------------------

CPP_TYPES = {"text": "const std::string&", "int": "int", "int32": "std::int32_t", "bool": "bool",
             "list": "const std::vector<std::string>&", "int&": "int&", "text&": "std::string&"}
CPP_RETURNS = {None: "void", "text": "std::string", "int": "int", "bool": "bool"}
PY_TYPES = {"text": "Text", "int": "int", "int32": "int", "bool": "bool", "list": "Sequence[Text]"}
PY_KINDS = {"text": "s", "int": "i", "int32": "i", "bool": "b", "list": "l"}
PY_RETURNS = {None: "None", "text": "bytes", "int": "int", "bool": "bool"}
PY_RUNNERS = {None: "_run", "text": "_run_bytes", "int": "_run_int", "bool": "_run_bool"}
FIELD_TYPES = {"text": "bytes", "int": "int", "int32": "int", "bool": "bool", "int&": "int", "text&": "bytes"}


def c_params(args: Sequence[Arg]) -> List[str]:
    out: List[str] = []
    for a in args:
        if a.kind == "text":
            out += [f"const char* {a.c}", f"size_t {a.c}_len"]
        elif a.kind == "list":
            out += [f"const char* const* {a.c}", f"const size_t* {a.c}_lens", f"size_t {a.c}_count"]
        elif a.kind == "int32":
            out.append(f"int32_t {a.c}")
        else:
            out.append(f"int {a.c}")
    return out


def c_out(returns: Optional[str]) -> List[str]:
    return {None: [], "text": ["char** out", "size_t* out_len"], "int": ["int* out"], "bool": ["int* out"]}[returns]


def c_prototype(m: Method) -> str:
    engine = "const tolvane_engine* engine" if m.const else "tolvane_engine* engine"
    return f"int tolvane_{m.c}(" + ", ".join([engine] + c_params(m.args) + c_out(m.returns)) + ")"


def cpp_param(a: Arg, with_default: bool = True) -> str:
    text = f"{CPP_TYPES[a.kind]} {a.cpp}"
    if with_default and a.default is not None:
        text += " = " + a.default
    return text


def wrap_call(head: str, items: Sequence[str], tail: str, width: int = 110, pad: Optional[str] = None) -> List[str]:
    """head + items joined by ", " + tail, on one line when it fits, otherwise
    broken after commas, the next lines starting with pad (default: aligned
    after head)."""
    one = head + ", ".join(items) + tail
    if len(one) <= width or not items:
        return [one]
    pad = " " * len(head) if pad is None else pad
    lines: List[str] = []
    line = head
    for i, item in enumerate(items):
        piece = item + (", " if i + 1 < len(items) else tail)
        if line not in (head, pad) and len(line + piece.rstrip()) > width:
            lines.append(line.rstrip())
            line = pad
        line += piece
    lines.append(line.rstrip())
    return lines


def wrap_words(text: str, width: int, first: str, rest: str) -> List[str]:
    words = text.split()
    lines: List[str] = []
    line = first
    for word in words:
        if line.strip() and len(line) + 1 + len(word) > width and line not in (first, rest):
            lines.append(line)
            line = rest + word
        else:
            line = line + (" " if line not in (first, rest) else "") + word
    lines.append(line)
    return lines


def comment(doc: Optional[str], indent: str = "  ") -> List[str]:
    return [f"{indent}// {line}".rstrip() for line in doc.splitlines()] if doc else []


def c_comment(head: str, doc: Optional[str], indent: str = "") -> List[str]:
    """/* head: doc */ over as many lines as doc has."""
    if not doc:
        return [f"{indent}/* {head} */"]
    lines = doc.splitlines()
    out = [f"{indent}/* {head}: {lines[0]}"] + [f"{indent} * {line}" for line in lines[1:]]
    out[-1] += " */"
    return out


def py_string(text: str, indent: str) -> str:
    """A docstring: its own line breaks, continued at indent."""
    body = text.replace("\\", "\\\\").replace('"', '\\"')
    return '"""' + ("\n" + indent).join(body.splitlines()) + '"""'


def section_rule(title: str, indent: str = "  ", width: int = 79) -> str:
    head = f"{indent}// --- {title} "
    return head + "-" * max(3, width - len(head))


# ---- renderers: C++ headers ----------------------------------------------------------


def events_hpp(s: Surface) -> str:
    out: List[str] = []
    for number, e in enumerate(s.events, 1):
        doc = e.doc.splitlines()
        out += comment(f"{number}. {doc[0]}\n" + "\n".join(doc[1:]) if len(doc) > 1 else f"{number}. {doc[0]}")
        params = [cpp_param(a) for a in e.args]
        if not e.args:
            out.append(f"  virtual void {e.name}() {{}}")
            continue
        body = ", ".join(f"(void){a.cpp}" for a in e.args) + ";"
        one = f"  virtual void {e.name}(" + ", ".join(params) + ") { " + body + " }"
        if len(one) <= 100:
            out.append(one)
            continue
        out += wrap_call(f"  virtual void {e.name}(", params, ") {", 100)
        out += wrap_call("    ", [f"(void){a.cpp}" for a in e.args], ";", 100)
        out.append("  }")
    return "\n".join(out) + "\n"


def tolvane_hpp(s: Surface) -> str:
    out: List[str] = []
    for n, (title, methods) in enumerate(s.sections):
        if n:
            out.append("")
        out.append(section_rule(title))
        if n == 0:
            for p in s.properties:
                out += comment(p.doc)
                kind = {"bool": "bool", "int": "int", "text": "std::string"}[p.type]
                out.append(f"  {kind} {p.name}() const;")
                if not p.read_only:
                    value = "const std::string& value" if p.type == "text" else f"{kind} value"
                    out.append(f"  void {p.name}({value});")
        for m in methods:
            out += comment(m.doc)
            head = f"  {CPP_RETURNS[m.returns]} {m.name}("
            out += wrap_call(head, [cpp_param(a) for a in m.args], ") const;" if m.const else ");", 100)
    return "\n".join(out) + "\n"


def settings_hpp(s: Surface) -> str:
    out: List[str] = []
    for x in s.settings:
        out += comment(x.doc)
        kind = "std::string" if x.type == "text" else x.cpp
        out.append(f"  {kind} {x.name}" + (f" = {x.default};" if x.default is not None else ";"))
    return "\n".join(out) + "\n"


def event_names_hpp(s: Surface) -> str:
    names = [f'"{e.name}"' for e in s.events]
    lines = wrap_call(f"inline constexpr std::array<std::string_view, {len(names)}> kEventNames = {{", names,
                      "};", 110, "    ")
    return "\n".join(lines) + "\n"


def event_writer_hpp(s: Surface) -> str:
    out: List[str] = []
    for e in s.events:
        if e.own_line:
            out.append(f"  // {e.name}: declared below, written by hand.")
            continue
        params = [cpp_param(a) for a in e.args]
        call = f'Write("{e.name}", {{' + ", ".join(a.cpp for a in e.args) + "});"
        if e.mutable:
            call = "if (withPackets_) " + call
        one = f"  void {e.name}(" + ", ".join(params) + ") override { " + call + " }"
        if len(one) <= 110:
            out.append(one)
            continue
        out += wrap_call(f"  void {e.name}(", params, ") override {", 110)
        out += wrap_call(f'    Write("{e.name}", {{', [a.cpp for a in e.args], "});", 110) if not e.mutable else \
            [f"    {call}"]
        out.append("  }")
    return "\n".join(out) + "\n"


# ---- renderers: the C header ------------------------------------------------------


def c_event_fields(s: Surface) -> str:
    out: List[str] = []
    for e in s.events:
        if e.c_doc:
            out += c_comment(e.name, e.c_doc, "  ")
        if e.mutable:
            values: List[str] = []
            for a in e.args:
                values += [f"int {a.c}"] if a.kind == "int&" else [f"const char* {a.c}", f"size_t {a.c}_len"]
            params = ["void* user", "tolvane_packet* packet"] + values
        else:
            params = ["void* user"] + c_params(e.args)
        out.append(f"  void (*{e.c})(" + ", ".join(params) + ");")
    return "\n".join(out) + "\n"


def _enum(entries: List[Tuple[str, int, Optional[str]]]) -> List[str]:
    if not any(doc for _, _, doc in entries):
        return [f"  {name} = {code}" + ("," if i + 1 < len(entries) else "")
                for i, (name, code, _) in enumerate(entries)]
    width = max(len(f"  {name} = {code}") for name, code, _ in entries) + 2
    out = []
    for i, (name, code, doc) in enumerate(entries):
        text = f"  {name} = {code}" + ("," if i + 1 < len(entries) else "")
        out.append((text.ljust(width) + f"/* {doc} */") if doc else text)
    return out


def c_setting_codes(s: Surface) -> str:
    return "\n".join(_enum([(x.constant, x.code, x.c_doc) for x in sorted(s.settings, key=lambda x: x.code)
                            if x.type == "text"])) + "\n"


def c_limit_codes(s: Surface) -> str:
    return "\n".join(_enum([(x.constant, x.code, x.c_doc) for x in sorted(s.settings, key=lambda x: x.code)
                            if x.numeric])) + "\n"


def _enum_constant(x: Setting, value: str) -> str:
    return f"TOLVANE_{snake(x.name).upper()}_{snake(value).upper()}"


def c_setting_values(s: Surface) -> str:
    entries = [(_enum_constant(x, v), i, None) for x in s.settings if x.enum for i, v in enumerate(x.values)]
    if not entries:
        return ""
    return "\n".join(["enum {"] + _enum(entries) + ["};"]) + "\n"


def c_property_prototypes(s: Surface) -> str:
    out: List[str] = []
    for p in s.properties:
        get_out = "char** out, size_t* out_len" if p.type == "text" else "int* out"
        out.append(f"TOLVANE_API int tolvane_get_{p.c}(const tolvane_engine* engine, {get_out});")
        if not p.read_only:
            value = "const char* value, size_t value_len" if p.type == "text" else "int value"
            out.append(f"TOLVANE_API int tolvane_set_{p.c}(tolvane_engine* engine, {value});")
    return "\n".join(out) + "\n"


def c_method_prototypes(s: Surface) -> str:
    out: List[str] = []
    for m in s.methods:
        out += c_comment(m.name, m.c_doc)
        out.append(f"TOLVANE_API {c_prototype(m)};")
    return "\n".join(out) + "\n"


# ---- renderers: the C interface's sources -------------------------------------------


def _cpp_value(a: Arg) -> str:
    if a.kind == "text":
        return f"Bytes({a.c}, {a.c}_len)"
    if a.kind == "list":
        return f"ByteList({a.c}, {a.c}_lens, {a.c}_count)"
    if a.kind == "bool":
        return f"{a.c} != 0"
    return a.c


def _store(returns: Optional[str], call: str) -> str:
    if returns == "text":
        return f"Store({call}, out, out_len);"
    if returns == "bool":
        return f"*Required(out) = {call} ? 1 : 0;"
    if returns == "int":
        return f"*Required(out) = {call};"
    return f"{call};"


def capi_methods_cpp(s: Surface) -> str:
    out = [f"// Generated by {NOTE} from surface/surface.toml: do not edit.",
           "//",
           "// The settings, properties and methods of the engine, one C function each",
           "// (tolvane.h declares them).",
           '#include "capi/capi_internal.hpp"',
           "",
           "#include <limits>",
           "#include <stdexcept>",
           "#include <string>",
           "",
           "using tolvane::capi::ByteList;",
           "using tolvane::capi::Bytes;",
           "using tolvane::capi::Call;",
           "using tolvane::capi::Required;",
           "using tolvane::capi::Store;",
           "",
           "namespace {",
           "template <typename Settings>",
           "auto& SettingOf(Settings& s, int setting) {",
           "  switch (setting) {"]
    for x in s.settings:
        if x.type == "text":
            out.append(f"    case {x.constant}: return s.{x.name};")
    out += ["  }",
            '  throw std::invalid_argument("unknown setting " + std::to_string(setting));',
            "}",
            "",
            "std::uint64_t NumberOf(const tolvane::TolvaneSettings& s, int limit) {",
            "  switch (limit) {"]
    for x in s.settings:
        if x.numeric:
            out.append(f"    case {x.constant}: return static_cast<std::uint64_t>(s.{x.name});")
    out += ["  }",
            '  throw std::invalid_argument("unknown limit " + std::to_string(limit));',
            "}",
            "",
            "void SetNumber(tolvane::TolvaneSettings& s, int limit, std::uint64_t value) {",
            "  switch (limit) {"]
    for x in s.settings:
        if x.numeric:
            out += [f"    case {x.constant}:"]
            if x.enum:
                choices = ", ".join(f"{i} ({v})" for i, v in enumerate(x.values))
                out += [f'      if (value > {x.max}u) throw std::out_of_range("{x.name} is one of {choices}");',
                        f"      s.{x.name} = static_cast<tolvane::{x.cpp}>(value);",
                        "      return;"]
                continue
            if x.max < 2**64 - 1:
                out += [f'      if (value > {x.max}u) throw std::out_of_range("{x.name} above {x.max}");']
            out += [
                    f"      s.{x.name} = static_cast<{x.cpp}>(value);" if x.cpp != "bool" else
                    f"      s.{x.name} = value != 0;",
                    "      return;"]
    out += ["  }",
            '  throw std::invalid_argument("unknown limit " + std::to_string(limit));',
            "}",
            "}  // namespace",
            "",
            'extern "C" {',
            "",
            "int tolvane_get_setting(const tolvane_engine* engine, int setting, char** out, size_t* out_len) {",
            "  return Call(engine, [&](auto& e) { Store(SettingOf(e.Settings(), setting), out, out_len); });",
            "}",
            "int tolvane_set_setting(tolvane_engine* engine, int setting, const char* value, size_t value_len) {",
            "  return Call(engine, [&](auto& e) {",
            "    std::string bytes = Bytes(value, value_len);"]
    for x in s.settings:
        if x.refuse_empty:
            out += [f"    if (setting == {x.constant} && bytes.empty())",
                    f'      throw std::invalid_argument("{x.refuse_empty}");']
    out += ["    SettingOf(e.Settings(), setting) = std::move(bytes);",
            "  });",
            "}",
            "int tolvane_get_limit(const tolvane_engine* engine, int limit, uint64_t* out) {",
            "  return Call(engine, [&](auto& e) { *Required(out) = NumberOf(e.Settings(), limit); });",
            "}",
            "int tolvane_set_limit(tolvane_engine* engine, int limit, uint64_t value) {",
            "  return Call(engine, [&](auto& e) {",
            "    SetNumber(e.Settings(), limit, value);",
            "  });",
            "}",
            ""]
    for p in s.properties:
        if p.type == "text":
            out += [f"int tolvane_get_{p.c}(const tolvane_engine* engine, char** out, size_t* out_len) {{",
                    f"  return Call(engine, [&](auto& e) {{ Store(e.{p.name}(), out, out_len); }});",
                    "}"]
        else:
            value = f"e.{p.name}() ? 1 : 0" if p.type == "bool" else f"e.{p.name}()"
            out += [f"int tolvane_get_{p.c}(const tolvane_engine* engine, int* out) {{",
                    f"  return Call(engine, [&](auto& e) {{ *Required(out) = {value}; }});",
                    "}"]
        if p.read_only:
            continue
        if p.type == "text":
            out += [f"int tolvane_set_{p.c}(tolvane_engine* engine, const char* value, size_t value_len) {{",
                    f"  return Call(engine, [&](auto& e) {{ e.{p.name}(Bytes(value, value_len)); }});",
                    "}"]
        else:
            value = "value != 0" if p.type == "bool" else "value"
            out += [f"int tolvane_set_{p.c}(tolvane_engine* engine, int value) {{",
                    f"  return Call(engine, [&](auto& e) {{ e.{p.name}({value}); }});",
                    "}"]
    out.append("")
    for m in s.methods:
        if not m.c_thunk:
            out.append(f"// {c_prototype(m)}: in capi.cpp.")
            continue
        call = f"e.{m.name}(" + ", ".join(_cpp_value(a) for a in m.args) + ")"
        out += [c_prototype(m) + " {",
                f"  return Call(engine, [&](auto& e) {{ {_store(m.returns, call)} }});",
                "}"]
    out += ["", '}  // extern "C"']
    return "\n".join(out) + "\n"


def capi_event_table_hpp(s: Surface) -> str:
    out = [f"// Generated by {NOTE} from surface/surface.toml: do not edit.",
           "//",
           "// The engine's events as calls of the host's tolvane_events table; an",
           "// entry left NULL ignores its event.  Only capi.cpp includes this.",
           "#pragma once",
           "",
           '#include "capi/capi_internal.hpp"',
           "",
           "#include <cstring>",
           "",
           "namespace tolvane::capi {",
           "",
           "class TableEvents final : public TolvaneEvents {",
           " public:",
           "  // A copy of the host's table; a shorter one (from a host built against",
           "  // fewer events) leaves the later entries NULL.",
           "  void Install(const tolvane_events* table, std::size_t size, void* user) {",
           "    std::memset(&table_, 0, sizeof table_);",
           "    if (table != nullptr) std::memcpy(&table_, table, size < sizeof table_ ? size : sizeof table_);",
           "    user_ = user;",
           "  }",
           ""]
    for e in s.events:
        params = ", ".join(f"{CPP_TYPES[a.kind]} {a.c}" for a in e.args)
        out.append(f"  void {e.name}({params}) override {{")
        if e.mutable:
            values: List[str] = []
            for a in e.args:
                values += [a.c] if a.kind == "int&" else [f"{a.c}.data()", f"{a.c}.size()"]
            refs = ", ".join(f"&{a.c}" for a in e.args)
            out += [f"    if (!table_.{e.c}) return;",
                    f"    tolvane_packet packet{{{refs}}};",
                    f"    table_.{e.c}(" + ", ".join(["user_", "&packet"] + values) + ");"]
        else:
            values = []
            for a in e.args:
                if a.kind == "text":
                    values += [f"{a.c}.data()", f"{a.c}.size()"]
                elif a.kind == "bool":
                    values.append(f"{a.c} ? 1 : 0")
                else:
                    values.append(a.c)
            out.append(f"    if (table_.{e.c}) table_.{e.c}(" + ", ".join(["user_"] + values) + ");")
        out.append("  }")
    out += ["",
            " private:",
            "  tolvane_events table_{};",
            "  void* user_ = nullptr;",
            "};",
            "",
            "}  // namespace tolvane::capi"]
    return "\n".join(out) + "\n"


# ---- renderers: Python -------------------------------------------------------------


def _ctypes_event(e: Event) -> str:
    kinds = ["c_void_p"]
    if e.mutable:
        kinds.append("c_void_p")
    for a in e.args:
        kinds += {"text": ["c_void_p", "c_size_t"], "text&": ["c_void_p", "c_size_t"], "int": ["c_int"],
                  "int&": ["c_int"], "int32": ["c_int32"], "bool": ["c_int"]}[a.kind]
    return "CFUNCTYPE(None, " + ", ".join(kinds) + ")"


def py_event_fields(s: Surface) -> str:
    return "".join(f'    ("{e.c}", {_ctypes_event(e)}),\n' for e in s.events)


def py_event_order(s: Surface) -> str:
    return "".join(f'    ("{e.name}", "{e.c}"),\n' for e in s.events)


def _ctypes_args(args: Sequence[Arg]) -> List[str]:
    out: List[str] = []
    for a in args:
        out += {"text": ["c_char_p", "c_size_t"], "int": ["c_int"], "int32": ["c_int32"], "bool": ["c_int"],
                "list": ["POINTER(c_char_p)", "POINTER(c_size_t)", "c_size_t"]}[a.kind]
    return out


_CTYPES_OUT = {None: [], "text": ["POINTER(POINTER(c_char))", "POINTER(c_size_t)"], "int": ["POINTER(c_int)"],
               "bool": ["POINTER(c_int)"]}


def py_property_prototypes(s: Surface) -> str:
    out: List[str] = []
    for p in s.properties:
        get = _CTYPES_OUT["text" if p.type == "text" else "int"]
        out.append(f'    "tolvane_get_{p.c}": [' + ", ".join(["_E"] + get) + "],")
        if not p.read_only:
            value = ["c_char_p", "c_size_t"] if p.type == "text" else ["c_int"]
            out.append(f'    "tolvane_set_{p.c}": [' + ", ".join(["_E"] + value) + "],")
    return "\n".join(out) + "\n"


def py_method_prototypes(s: Surface) -> str:
    return "".join(f'    "tolvane_{m.c}": [' + ", ".join(["_E"] + _ctypes_args(m.args) + _CTYPES_OUT[m.returns]) +
                   "],\n" for m in s.methods)


def _field_type(a: Arg, binary: Sequence[str]) -> str:
    if a.kind in ("text", "text&"):
        return "bytes" if a.c in binary else "str"
    return FIELD_TYPES[a.kind]


def py_event_classes(s: Surface) -> str:
    out: List[str] = []
    for number, e in enumerate(s.events, 1):
        doc = f"{number}. " + " ".join(line.strip() for line in e.doc.splitlines())
        out += ["", "", "@dataclass" if e.mutable else "@dataclass(frozen=True)", f"class {e.name}(Event):",
                "    " + py_string(doc, "    ")]
        out += [f"    {a.c}: {_field_type(a, e.py_bytes)}" for a in e.args]
    return "\n".join(out[2:]) + "\n"


def _py_dict(head: str, items: List[str], tail: str, width: int = 110) -> List[str]:
    return wrap_call(head, items, tail, width)


def py_settings_ids(s: Surface) -> str:
    ordered = sorted(s.settings, key=lambda x: x.code)
    texts = [f'"{x.py}": {x.code}' for x in ordered if x.type == "text"]
    limits = [f'"{x.py}": {x.code}' for x in ordered if x.numeric]
    binary = [f'"{x.py}"' for x in ordered if x.py_bytes]
    return "\n".join(_py_dict("    _IDS = {", texts, "}") + _py_dict("    _LIMITS = {", limits, "}") +
                     _py_dict("    _BYTES: FrozenSet[str] = frozenset({", binary, "})")) + "\n"


# What a generated call hands Client._invoke: the runner that adds the result
# pointers and converts the result, and one letter per argument: "s" text
# (str as UTF-8, or Latin-1 in the bytes text mode), "x" binary data (str as
# Latin-1), "i" a 32-bit integer, "b" a boolean, "l" a list of texts.
def _py_letter(a: Arg, binary: Sequence[str]) -> str:
    if a.kind == "text" and a.c in binary:
        return "x"
    return PY_KINDS[a.kind]


def _py_runner(returns: Optional[str], binary: bool) -> Tuple[str, str]:
    """The runner and the Python type of a result."""
    if returns == "text":
        return ("_run_bytes", "bytes") if binary else ("_run_text", "str")
    return PY_RUNNERS[returns], PY_RETURNS[returns]


def _py_invoke(runner: str, name: str, c_function: str, letters: str, names: Sequence[str]) -> str:
    values = "".join(f", {n}" for n in names)
    labels = "(" + ", ".join(f'"{n}"' for n in names) + ("," if len(names) == 1 else "") + ")"
    return f'self._invoke(self.{runner}, "{name}", _lib.{c_function}, "{letters}", {labels}{values})'


def py_client_properties(s: Surface) -> str:
    out: List[str] = []
    for p in s.properties:
        runner, kind = _py_runner(p.type if p.type != "bool" else "bool", p.py_bytes)
        if p.type == "int":
            runner, kind = "_run_int", "int"
        out += ["", "    @property", f"    def {p.py}(self) -> {kind}:", "        " + py_string(p.py_doc, "        "),
                "        return " + _py_invoke(runner, p.py, f"tolvane_get_{p.c}", "", [])]
        if not p.read_only:
            if p.type == "text":
                value, letter = "Text", "x" if p.py_bytes else "s"
            else:
                value, letter = kind, PY_KINDS[p.type]
            out += ["", f"    @{p.py}.setter", f"    def {p.py}(self, value: {value}) -> None:",
                    "        " + _py_invoke("_run", p.py, f"tolvane_set_{p.c}", letter, ["value"])]
    out.append("")
    out += [f"    {p.name} = {p.py}" for p in s.properties]
    return "\n".join(out[1:]) + "\n"


def _py_default(a: Arg) -> str:
    if a.default is None:
        return ""
    return ' = ""' if a.kind == "text" else f" = {a.default}"


def py_client_methods(s: Surface) -> str:
    out: List[str] = []
    for m in s.methods:
        params = ", ".join(["self"] + [f"{a.c}: {PY_TYPES[a.kind]}{_py_default(a)}" for a in m.args])
        letters = "".join(_py_letter(a, m.py_bytes) for a in m.args)
        runner, result = _py_runner(m.returns, "returns" in m.py_bytes)
        call = _py_invoke(runner, m.py, f"tolvane_{m.c}", letters, [a.c for a in m.args])
        out += [f"    def {m.py}({params}) -> {result}:",
                "        " + py_string(m.py_doc, "        "),
                "        " + ("return " if m.returns else "") + call,
                ""]
    out.append("    # The engine's own names.")
    for m in s.methods:
        for alias in dict.fromkeys([m.name] + m.py_aliases):
            if alias != m.py:
                out.append(f"    {alias} = {m.py}")
    return "\n".join(out) + "\n"


def py_package_events(s: Surface) -> str:
    """The event classes as the package's own names, listed so that a type
    checker sees each one (``tolvane.IncomingIM``)."""
    names = [e.name for e in s.events]
    return "\n".join(wrap_call("from .events import (", names, ")", 110, "                     ") +
                     wrap_call("__all__ += [", [f'"{n}"' for n in names], "]", 110, "            ")) + "\n"


# ---- renderers: documentation ---------------------------------------------------------


def readme_event_names(s: Surface) -> str:
    names = ", ".join(f"`{e.name}`" for e in s.events)
    text = (f"The event names are the {len(s.events)} events of the engine: {names}. Their arguments are those "
            "of `TolvaneEvents` (`include/tolvane/events.hpp`), in that order. The program takes the names "
            "from the engine's event line writer (`EventNames()` in `include/tolvane/event_lines.hpp`).")
    return "\n".join(wrap_words(text, 76, "", "")) + "\n"


# ---- the targets ----------------------------------------------------------------


@dataclass
class Target:
    path: str
    part: Optional[str]  # None: the whole file
    render: Callable[[Surface], str]


TARGETS: List[Target] = [
    Target("include/tolvane/events.hpp", "events", events_hpp),
    Target("include/tolvane/tolvane.hpp", "members", tolvane_hpp),
    Target("include/tolvane/settings.hpp", "settings", settings_hpp),
    Target("include/tolvane/event_lines.hpp", "event-names", event_names_hpp),
    Target("include/tolvane/event_lines.hpp", "event-writer", event_writer_hpp),
    Target("include/tolvane/tolvane.h", "events", c_event_fields),
    Target("include/tolvane/tolvane.h", "setting-codes", c_setting_codes),
    Target("include/tolvane/tolvane.h", "limit-codes", c_limit_codes),
    Target("include/tolvane/tolvane.h", "setting-values", c_setting_values),
    Target("include/tolvane/tolvane.h", "properties", c_property_prototypes),
    Target("include/tolvane/tolvane.h", "methods", c_method_prototypes),
    Target("src/capi/methods.cpp", None, capi_methods_cpp),
    Target("src/capi/event_table.hpp", None, capi_event_table_hpp),
    Target("python/tolvane/_native.py", "event-fields", py_event_fields),
    Target("python/tolvane/_native.py", "event-order", py_event_order),
    Target("python/tolvane/_native.py", "properties", py_property_prototypes),
    Target("python/tolvane/_native.py", "methods", py_method_prototypes),
    Target("python/tolvane/events.py", "events", py_event_classes),
    Target("python/tolvane/__init__.py", "events", py_package_events),
    Target("python/tolvane/client.py", "settings", py_settings_ids),
    Target("python/tolvane/client.py", "properties", py_client_properties),
    Target("python/tolvane/client.py", "methods", py_client_methods),
    Target("apps/README.md", "event-names", readme_event_names),
]


def _splice(text: str, part: str, content: str, where: str) -> str:
    """text with the lines between part's markers replaced by content."""
    lines = text.splitlines(keepends=True)
    begin = [i for i, line in enumerate(lines) if re.search(rf"\bBEGIN GENERATED {re.escape(part)}\b", line)]
    end = [i for i, line in enumerate(lines) if re.search(rf"\bEND GENERATED {re.escape(part)}\b", line)]
    if len(begin) != 1 or len(end) != 1 or end[0] < begin[0]:
        raise SurfaceError(f"{where}: needs one 'BEGIN GENERATED {part}' line and, after it, one "
                           f"'END GENERATED {part}' line")
    return "".join(lines[: begin[0] + 1]) + content + "".join(lines[end[0]:])


def expected(surface: Surface, root: Path = ROOT, targets: Sequence[Target] = TARGETS) -> Dict[str, Tuple[str, str]]:
    """Every target file as it should be: path -> (as it is, as it should be)."""
    files: Dict[str, Tuple[str, str]] = {}
    for t in targets:
        path = root / t.path
        if t.path not in files:
            current = path.read_text(encoding="utf-8") if path.exists() else ""
            files[t.path] = (current, current)
        current, wanted = files[t.path]
        content = t.render(surface)
        if t.part is None:
            wanted = content
        else:
            if not path.exists():
                raise SurfaceError(f"{t.path}: missing (it holds the generated part {t.part})")
            wanted = _splice(wanted, t.part, content, t.path)
        files[t.path] = (current, wanted)
    for name, (_, wanted) in files.items():
        if NOTE not in "".join(wanted.splitlines(keepends=True)[:3]):
            raise SurfaceError(f"{name}: its first lines must say that {NOTE} writes (parts of) it")
    return files


def report(files: Dict[str, Tuple[str, str]], context: int = 1, limit: int = 40) -> List[str]:
    """One paragraph per file that is out of date, with the difference."""
    out: List[str] = []
    for name, (current, wanted) in files.items():
        if current == wanted:
            continue
        diff = list(difflib.unified_diff(current.splitlines(), wanted.splitlines(), f"{name} (as it is)",
                                         f"{name} (from the table)", n=context, lineterm=""))
        shown = diff[:limit] + ([f"... {len(diff) - limit} more lines"] if len(diff) > limit else [])
        out.append(f"{name} is out of date:\n" + "\n".join(shown))
    return out


def main(argv: Optional[Sequence[str]] = None) -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", action="store_true", help="change nothing; exit 1 when a file is out of date")
    parser.add_argument("--table", type=Path, default=TABLE, help="the table (default: surface/surface.toml)")
    parser.add_argument("--root", type=Path, default=ROOT, help="the source tree (default: this one)")
    args = parser.parse_args(argv)
    try:
        files = expected(load(args.table), args.root)
    except (SurfaceError, OSError) as e:
        print(f"generate.py: {e}", file=sys.stderr)
        return 2
    stale = report(files)
    if args.check:
        for paragraph in stale:
            print(paragraph, file=sys.stderr)
        if stale:
            print(f"generate.py: {len(stale)} file(s) out of date; run python3 surface/generate.py",
                  file=sys.stderr)
        return 1 if stale else 0
    for name, (current, wanted) in files.items():
        if current != wanted:
            (args.root / name).write_text(wanted, encoding="utf-8")
            print(f"wrote {name}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
