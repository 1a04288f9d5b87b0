#!/usr/bin/env python3
"""Groups a target's sources for a unity build so that no name of one file can meet a name of another.

Usage: unity_groups.py <target> <size> <apart-file> <out.cmake> <source>...

A unity group compiles several .cpp files as one translation unit, so what each file keeps to itself
(anonymous namespaces, statics, file-level types and constants, using-directives) reaches the files after it.
A clash is a compile error at best and a quietly different overload at worst, so two files stay apart when
- a name one declares at file level is used by the other, or declared by a header the other includes;
- the headers they include declare one name in two different headers (two declarations that never met);
- they open different namespaces with using-directives;
- the pair is listed in <apart-file> ("src/a/x.cpp tests/b/y.cpp" per line).
A file that defines a macro is never grouped: the macro would reach the files after it.
"""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
INCLUDE_ROOTS = [os.path.join(ROOT, "src"), os.path.join(ROOT, "tests")]
SKIP_WORDS = {"TEST", "TEST_F", "TEST_P", "TYPED_TEST", "namespace", "extern", "template", "return", "if", "for",
              "while", "switch", "operator", "static_assert", "main", "const", "static", "inline", "constexpr",
              "bool", "char", "int", "long", "short", "unsigned", "signed", "float", "double", "void", "auto",
              "sizeof", "alignof", "decltype", "noexcept", "explicit", "typename", "requires", "delete", "default"}
DECL_KINDS = re.compile(r"^(?:template\s*<[^>]*>\s*)?(?:struct|class|union|enum(?:\s+class)?)\s+(\w+)")
NAME_BEFORE = re.compile(r"(~?\w+)\s*(\(|=|\{|\[|;)")
PLAIN_USINGS = {"vl", "std::chrono_literals", "std::literals", "std::string_literals"}

_scans = {}


def scan(path):
    """(names declared at file level, identifiers used, namespaces opened, defines a macro, project includes,
    the names among the first that are functions)."""
    if path in _scans:
        return _scans[path]
    try:
        text = open(path, encoding="utf-8", errors="replace").read()
    except OSError:
        _scans[path] = (set(), set(), frozenset(), True, [], set())
        return _scans[path]
    text = re.sub(r"/\*.*?\*/", "", text, flags=re.S)
    usings = frozenset(n for n in re.findall(r"using\s+namespace\s+([\w:]+)\s*;", text) if n not in PLAIN_USINGS)
    # Unqualified identifiers outside comments, strings and include lines: what a name of another file could meet.
    code = re.sub(r'//[^\n]*|^\s*#\s*include[^\n]*|"(?:[^"\\\n]|\\.)*"', "", text, flags=re.M)
    used = set(re.findall(r"(?<![\w.])(?<!::)(?<!->)[A-Za-z_]\w*", code))
    names, functions, includes, macro = set(), set(), [], False
    for line in text.splitlines():
        m = re.match(r'\s*#\s*include\s+"([^"]+)"', line)
        if m:
            includes.append(resolve(m.group(1), os.path.dirname(path)))
            continue
        if not line or line[0] in " \t}{#/)":
            macro = macro or line.startswith("#define")
            continue
        line = re.sub(r"//.*", "", line)
        if DECL_KINDS.match(line) and re.match(r"^[^{(=]*;\s*$", line):
            continue  # a forward declaration declares nothing new
        m = DECL_KINDS.match(line) or re.match(r"^using\s+(\w+)\s*=", line) or \
            re.match(r"^namespace\s+(\w+)\s*=", line)
        if m:
            names.add(m.group(1))
            continue
        if line.startswith(("using namespace", "namespace", "extern \"C\"")):
            continue
        if re.match(r"^(?:static\s+|inline\s+|constexpr\s+|const\s+)+", line):
            # Every declarator of "constexpr int a = 1, b = 2;".
            names.update(re.findall(r"(\w+)\s*=(?!=)", line.split("(")[0] if "(" in line.split("=")[0] else line))
        head = re.split(r"\)|<<|\"", line, maxsplit=1)[0]
        m = NAME_BEFORE.search(head)
        if m and head[max(0, m.start(1) - 2):m.start(1)] != "::":
            if m.group(1) not in SKIP_WORDS and not m.group(1).isupper():
                names.add(m.group(1))
                if m.group(2) == "(":
                    functions.add(m.group(1))
    _scans[path] = (names, used, usings, macro, [i for i in includes if i], functions)
    return _scans[path]


def resolve(name, here):
    for base in [here] + INCLUDE_ROOTS:
        path = os.path.normpath(os.path.join(base, name))
        if os.path.isfile(path):
            return path
    return None


def headers_of(path):
    """Every project header the file includes, directly or not."""
    seen, todo = set(), list(scan(path)[4])
    while todo:
        h = todo.pop()
        if h not in seen:
            seen.add(h)
            todo.extend(scan(h)[4])
    return seen


class Unit:
    def __init__(self, path):
        self.path = path
        self.names, used, self.usings, self.macro, _, functions = scan(path)
        self.header_names = {}  # name -> the headers declaring it
        for h in headers_of(path):
            for n in scan(h)[0]:
                self.header_names.setdefault(n, set()).add(h)
        # The functions it defines that its headers declare are not its own to keep.
        self.names = self.names - (functions & set(self.header_names))
        self.reach = used | set(self.header_names)

    def short(self):
        return os.path.relpath(self.path, ROOT)


def clash(a, b, apart):
    if a.names & b.reach or b.names & a.reach:
        return True
    if a.usings and b.usings and a.usings != b.usings:
        return True
    for n in set(a.header_names) & set(b.header_names):
        if a.header_names[n] != b.header_names[n]:
            return True
    return (a.short(), b.short()) in apart


def main():
    target, size, apart_file, out = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
    apart = set()
    if os.path.exists(apart_file):
        for line in open(apart_file):
            parts = line.split("#")[0].split()
            if len(parts) == 2:
                apart.update({(parts[0], parts[1]), (parts[1], parts[0])})
    groups = []
    for src in sorted(s for s in sys.argv[5:] if s.endswith(".cpp")):
        unit = Unit(os.path.abspath(src))
        if unit.macro:
            continue
        for g in groups:
            if len(g) < size and not any(clash(unit, other, apart) for other in g):
                g.append(unit)
                break
        else:
            groups.append([unit])
    lines = []
    for i, g in enumerate(groups):
        if len(g) > 1:
            files = " ".join('"%s"' % u.path for u in g)
            lines.append("set_source_files_properties(%s PROPERTIES UNITY_GROUP %s_%d)" % (files, target, i))
    new = "\n".join(lines) + "\n"
    if not os.path.exists(out) or open(out).read() != new:
        with open(out, "w") as f:
            f.write(new)


main()
