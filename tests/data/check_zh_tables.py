#!/usr/bin/env python3
"""The zh-CN tables hold every text of the program's own, and hold it as it is now.

Gathers the English texts that reach vl::tr in src/ and checks each against the "port:" members of the
zh-CN JSON files: a text without a member, a member whose "src" is not the FNV-1a hash of its text (the
text was reworded since it was translated), a translation that lost or gained a "$n" placeholder, and a
member no text uses any more all fail, each named.

The texts are the string literals (escapes decoded, adjacent literals joined) of:
  - the first argument of every call of tr;
  - every tr_mark call, which marks a text kept in a table or passed on that tr translates later;
  - the arguments of calls of functions whose parameter at that place is named "..._tr";
  - the pad slots' labels, which bind_pretty makes from the slot names of the pad binding table.
A tr call whose first argument holds no literal must be listed in RUN_TIME below with where its texts come
from, so that a new one cannot slip past; a listed call that is gone fails too.

usage: check_zh_tables.py SRC_DIR TABLE_DIR [--stubs]
  --stubs  print members for the missing and reworded texts (empty "text") to paste into a table
"""
import json
import os
import re
import sys

# tr calls whose text is made at run time: (file under src/, the argument without spaces) -> where its
# texts are gathered from.
RUN_TIME = {
    ("data/lang.cpp", "text"): "tr(text, args) itself",
    ("overlay/settings_items.cpp", "label_tr"): "_tr parameters",
    ("overlay/settings_items.cpp", "help_tr"): "_tr parameters",
    ("overlay/settings_items.cpp", "choice_tr"): "_tr parameters",
    ("overlay/settings_items.cpp", "placeholder_tr"): "_tr parameters",
    ("overlay/settings_panel_draw.cpp", "settings_tab_name(static_cast<Tab>(i))"): "tr_mark in kTabNames",
    ("overlay/settings_panel_draw.cpp", "keeping?kKeep[j]:kLeave[j]"): "tr_mark in kKeep and kLeave",
    ("overlay/key_page_draw.cpp", "KeyPage::lines()[static_cast<size_t>(line)].heading"): "tr_mark in lines()",
    ("input/key_page.cpp", "key_action_label(as_action(action))"): "tr_mark in the key action table",
    ("input/key_page.cpp", "explanation(action)"): "tr_mark in explanation()",
    ("input/binding_pages.cpp", "out"): "bind_pretty: the pad slots' labels",
    ("app/hooks.cpp", "reason"): "tr_mark in the flow's title refusals",
    ("launcher/launcher_draw.cpp", "r.message"): "tr_mark in the server check's failures",
    ("launcher/launcher_draw.cpp", "reason"): "tr_mark in the updater's reasons",
    ("service/crash_start.cpp", "kExplanation"): "tr_mark in kExplanation",
    ("service/pack_import.cpp", "a"): "tr_mark in the import's refusal details",
    ("service/pack_import.cpp", "o.message"): "_tr parameter of refuse",
}

# Words before "name(" that make it a declaration or a member, not a call of the free function.
CALL_CONTEXT = {"return", "else", "co_return", "co_yield", "throw", "case", "do"}


def fnv1a32(data):
    h = 0x811C9DC5
    for b in data:
        h = ((h ^ b) * 16777619) & 0xFFFFFFFF
    return h


class Literal:
    def __init__(self, data, line):
        self.data = data  # the bytes, escapes decoded
        self.line = line


_SIMPLE_ESCAPES = {"n": 10, "t": 9, "r": 13, "b": 8, "f": 12, "v": 11, "a": 7, "0": 0, "\\": 92, "'": 39,
                   '"': 34, "?": 63}


def decode_escapes(body):
    out = bytearray()
    i = 0
    while i < len(body):
        c = body[i]
        if c != "\\":
            out += c.encode("utf-8", "surrogateescape")
            i += 1
            continue
        e = body[i + 1]
        if e == "x":
            m = re.match(r"[0-9a-fA-F]+", body[i + 2:])
            out.append(int(m.group(0), 16) & 0xFF)
            i += 2 + len(m.group(0))
        elif e in "01234567":
            m = re.match(r"[0-7]{1,3}", body[i + 1:])
            out.append(int(m.group(0), 8) & 0xFF)
            i += 1 + len(m.group(0))
        elif e in "uU":
            n = 4 if e == "u" else 8
            out += chr(int(body[i + 2:i + 2 + n], 16)).encode("utf-8")
            i += 2 + n
        else:
            out.append(_SIMPLE_ESCAPES[e])
            i += 2
    return bytes(out)


_TOKEN = re.compile(r"""
    (?P<ws>\s+)
  | (?P<comment>//[^\n]*|/\*.*?\*/)
  | (?P<pp>\#(?:\\\n|[^\n])*)
  | (?P<raw>(?:u8|[uUL])?R"(?P<delim>[^(\s\\]{0,16})\((?P<rawbody>.*?)\)(?P=delim)")
  | (?P<str>(?:u8|[uUL])?"(?P<body>(?:\\.|[^"\\\n])*)")
  | (?P<chr>(?:u8|[uUL])?'(?:\\.|[^'\\\n])+')
  | (?P<num>\.?[0-9](?:[eEpP][+-]|'[0-9A-Za-z_]|[0-9A-Za-z_.])*)
  | (?P<id>[A-Za-z_][A-Za-z_0-9]*)
  | (?P<op>::|->|.)
""", re.S | re.X)


def tokens(text):
    """(kind, value, line) of a C++ source; adjacent string literals become one "str" token of bytes."""
    out = []
    line = 1
    for m in _TOKEN.finditer(text):
        kind = m.lastgroup  # the outer group: it closes after the ones nested in it
        at = line
        if kind in ("ws", "comment", "pp", "raw"):
            line += m.group(0).count("\n")
        if kind in ("ws", "comment", "pp"):
            continue
        if kind in ("raw", "str"):
            data = (m.group("rawbody").encode("utf-8", "surrogateescape") if kind == "raw"
                    else decode_escapes(m.group("body")))
            if out and out[-1][0] == "str":
                out[-1] = ("str", out[-1][1] + data, out[-1][2])
            else:
                out.append(("str", data, at))
            continue
        out.append((kind, m.group(0), at))
    return out


_OPEN = {"(": ")", "[": "]", "{": "}"}


def call_args(toks, i):
    """The arguments (token lists) of the call whose "(" is toks[i], and the index after its ")"."""
    args, cur, depth = [], [], 0
    j = i + 1
    while j < len(toks):
        kind, v, _ = toks[j]
        if kind == "op" and v in _OPEN:
            depth += 1
        elif kind == "op" and v in (")", "]", "}"):
            if depth == 0:
                if cur or args:
                    args.append(cur)
                return args, j + 1
            depth -= 1
        elif kind == "op" and v == "," and depth == 0:
            args.append(cur)
            cur = []
            j += 1
            continue
        cur.append(toks[j])
        j += 1
    return args, j


def calls(toks, name):
    """(index of the name, arguments) of each call of the free function `name`."""
    for i, (kind, v, _) in enumerate(toks):
        if kind != "id" or v != name or i + 1 >= len(toks) or toks[i + 1][1] != "(":
            continue
        if i > 0:
            pk, pv, _ = toks[i - 1]
            if pk == "op" and pv in (".", "->", "~"):
                continue
            if pk == "id" and pv not in CALL_CONTEXT:
                continue  # a declaration: "std::string tr(...)", "Obj tr(copy)"
        args, _ = call_args(toks, i + 1)
        yield i, args


def literals(arg):
    return [Literal(v, line) for kind, v, line in arg if kind == "str"]


def spelled(arg):
    return "".join(v if kind != "str" else '"..."' for kind, v, _ in arg)


def tr_params(sources):
    """(file or None, function name) -> positions of its parameters named "..._tr", from the declarations in
    src/: a function declared in a header is known everywhere, one declared in a source file only there."""
    out = {}
    for rel, toks in sources.items():
        for i in range(1, len(toks) - 1):
            if toks[i][0] != "id" or toks[i + 1][1] != "(" or toks[i - 1][0] != "id":
                continue
            if toks[i - 1][1] in CALL_CONTEXT:
                continue
            args, _ = call_args(toks, i + 1)
            for n, arg in enumerate(args):
                cut = next((k for k, t in enumerate(arg) if t[1] == "="), len(arg))  # before a default value
                names = [v for kind, v, _ in arg[:cut] if kind == "id"]
                if len(names) >= 2 and names[-1].endswith("_tr"):
                    out.setdefault((None if rel.endswith(".h") else rel, toks[i][1]), set()).add(n)
    return out


def slot_labels(src_dir):
    """bind_pretty's labels of the pad slots: the name with "_" as " " and its first letter upper-cased."""
    rel = os.path.join("config", "pad_bindings.cpp")
    try:
        with open(os.path.join(src_dir, rel), encoding="utf-8") as f:
            text = f.read()
    except OSError:
        return []
    out = []
    for m in re.finditer(r'\{"([a-z0-9_]+)", &PadBindings::', text):
        label = m.group(1).replace("_", " ")
        out.append((label[:1].upper() + label[1:], f"{rel}:{text.count(chr(10), 0, m.start()) + 1}"))
    return out


def read_sources(src_dir):
    """The tokens of the sources in src/ that may give tr a text: those that call tr or tr_mark, declare a
    parameter "..._tr", or call a function that does. Reading only those keeps the check quick."""
    texts = {}
    for root, _, files in os.walk(src_dir):
        for name in files:
            if name.endswith((".cpp", ".h")):
                path = os.path.join(root, name)
                with open(path, encoding="utf-8", errors="surrogateescape") as f:
                    texts[os.path.relpath(path, src_dir)] = f.read()
    declaring = {rel: tokens(text) for rel, text in texts.items() if re.search(r"\w_tr\b", text)}
    names = sorted({name for _, name in tr_params(declaring)} | {"tr", "tr_mark"})
    wanted = re.compile(r"\b(?:" + "|".join(map(re.escape, names)) + r")\s*\(")
    sources = dict(declaring)
    for rel, text in texts.items():
        if rel not in sources and wanted.search(text):
            sources[rel] = tokens(text)
    return sources


def gather(src_dir, run_time):
    """English text (bytes) -> the first place it is met; and what was found wrong while gathering."""
    sources = read_sources(src_dir)
    texts, problems, seen = {}, [], set()

    def add(lits, rel):
        for lit in lits:
            if needs_translation(lit.data):
                texts.setdefault(lit.data, f"src/{rel}:{lit.line}")

    params = tr_params(sources)
    for rel, toks in sorted(sources.items()):
        for i, args in calls(toks, "tr"):
            if not args:
                continue
            if literals(args[0]):
                add(literals(args[0]), rel)
                continue
            key = (rel, spelled(args[0]))
            if key in run_time:
                seen.add(key)
            else:
                problems.append(f"src/{rel}:{toks[i][2]}: tr({key[1]}): a text made at run time: give it a literal, "
                                f"or mark its texts with tr_mark and list the call in {os.path.basename(__file__)}")
        for _, args in calls(toks, "tr_mark"):
            add(literals(args[0]) if args else [], rel)
        for fn in sorted({name for _, name in params}):
            positions = params.get((rel, fn)) or params.get((None, fn))
            if not positions:
                continue
            for i, args in calls(toks, fn):
                for n in sorted(positions):
                    if n >= len(args):
                        continue
                    ids = [v for kind, v, _ in args[n] if kind == "id"]
                    if literals(args[n]):
                        add(literals(args[n]), rel)
                    elif ids and not ids[-1].endswith("_tr"):
                        problems.append(f"src/{rel}:{toks[i][2]}: {fn}(... {spelled(args[n])} ...): argument {n + 1} "
                                        "is translated: pass a literal")
    slots = slot_labels(src_dir)
    if not slots:
        problems.append("src/config/pad_bindings.cpp: no pad slots found: bind_pretty's labels are not gathered")
    for label, where in slots:
        if needs_translation(label.encode()):
            texts.setdefault(label.encode(), f"src/{where}")
    for key in sorted(set(run_time) - seen):
        problems.append(f"src/{key[0]}: tr({key[1]}) is listed in {os.path.basename(__file__)} but no longer there")
    return texts, problems


def needs_translation(data):
    """Whether a text has words or placeholders: a number alone (a choice "2", a port "50765") stays as it is."""
    return bool(re.search(rb"[A-Za-z\x80-\xff]|\$[1-9]", data))


def placeholders(text):
    return sorted(set(re.findall(r"\$[1-9]", text)))


def read_tables(table_dir):
    """"port:" key -> (file, member); and what was found wrong."""
    members, problems = {}, []

    def unique(pairs):
        seen = {}
        for k, v in pairs:
            if k in seen:
                raise ValueError(f"the member {k!r} twice")
            seen[k] = v
        return seen

    for name in sorted(os.listdir(table_dir)):
        if not name.endswith(".json"):
            continue
        path = os.path.join(table_dir, name)
        try:
            with open(path, encoding="utf-8") as f:
                table = json.load(f, object_pairs_hook=unique)
        except ValueError as e:
            problems.append(f"{path}: {e}")
            continue
        for key, member in table.items():
            if not key.startswith("port:"):
                continue
            if key in members:
                problems.append(f"{path}: {key!r} is also in {members[key][0]}")
            members[key] = (path, member)
    return members, problems


def hex_hash(text):
    """A "src" field as the program reads it: the hexadecimal digits from the start, none giving 0."""
    m = re.match(r"[0-9A-Fa-f]*", text if isinstance(text, str) else "")
    return int(m.group(0)[-8:] or "0", 16)


def check(src_dir, table_dir, run_time=None):
    """The number of texts, the problems (one line each) and stub members for the missing or reworded."""
    texts, problems = gather(src_dir, RUN_TIME if run_time is None else run_time)
    members, table_problems = read_tables(table_dir)
    problems += table_problems
    stubs = {}
    for data in sorted(texts):
        english = data.decode("utf-8", "surrogateescape")
        key = "port:" + english
        src = f"{fnv1a32(data):08x}"
        where = texts[data]
        if key not in members:
            problems.append(f"{where}: no translation of {english!r}")
            stubs[key] = {"src": src, "text": ""}
            continue
        path, member = members.pop(key)
        member = member if isinstance(member, dict) else {}
        text = member.get("text", "") if isinstance(member.get("text"), str) else ""
        if hex_hash(member.get("src", "")) != fnv1a32(data):
            problems.append(f"{path}: {english!r} (used at {where}) was translated from another text: its \"src\" is "
                            f"not {src}")
            stubs[key] = {"src": src, "text": text}
        elif not text:
            problems.append(f"{path}: {english!r} has no translation")
        elif placeholders(text) != placeholders(english):
            problems.append(f"{path}: {english!r}: the translation has the placeholders {placeholders(text)}, the "
                            f"text {placeholders(english)}")
    for key, (path, _) in sorted(members.items()):
        problems.append(f"{path}: {key!r} translates a text the program no longer has")
    return len(texts), problems, stubs


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    if len(args) != 2:
        sys.exit(__doc__)
    count, problems, stubs = check(*args)
    if "--stubs" in sys.argv:
        print(json.dumps(stubs, ensure_ascii=False, indent=2))
    for p in problems:
        print(p, file=sys.stderr)
    print(f"zh-CN tables: {count} texts of the program's own, {len(problems)} problems", file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
