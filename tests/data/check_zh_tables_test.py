#!/usr/bin/env python3
"""The check of the zh-CN tables finds the texts however a call is written, and names each fault."""
import importlib.util
import json
import os
import sys
import tempfile
import unittest

found = importlib.util.spec_from_file_location("check", os.path.join(os.path.dirname(__file__), "check_zh_tables.py"))
check = importlib.util.module_from_spec(found)
found.loader.exec_module(check)

SOURCE = r'''#include "x.h"  // tr("an include's comment")
std::string tr(std::string_view text);
void add_row(Rows& rows, std::string id, const char* label_tr, std::vector<std::string> choices_tr,
             const char* help_tr = nullptr);
void f(bool flag) {
    o.text(tr("Line one, "
              "line two"));
    vl::tr(flag ? "Yes \"quoted\"" : "No\x21\n");
    tr("$1 s", {std::to_string(1'000)});
    const Obj tr(copy);
    x.tr(other);
    tr(made_up);
    static const char* k[] = {tr_mark("Marked")};
    add_row(rows, "id.a", "Label", {"One", "Two"}, help_var);
    add_row(rows, "id.b", label_tr, {}, "");
    tr("2");
    /* tr("a comment") */ tr(R"x(raw "text")x");
    tr(listed);
}
'''

SLOTS = """const std::vector<PadSlot>& pad_slot_list() {
    static const std::vector<PadSlot> list = {
        {"shift_up", &PadBindings::shift_up, false, false},
        {"gear1", &PadBindings::gear1, true, false},
    };
"""

TABLE = {
    "port:Line one, line two": "译文",
    'port:Yes "quoted"': "是",
    "port:$1 s": "秒",
    "port:Marked": "标记",
    "port:Label": "标签",
    "port:One": "一",
    "port:Two": "二",
    'port:raw "text"': "原文",
    "port:Shift up": "升挡",
    "port:Gear1": "1 挡",
    "port:Gone": "已删",
    "ui.key": "a game message is not ours to check",
}


class CheckZhTables(unittest.TestCase):
    def test_gathers_every_text_and_names_each_fault(self):
        with tempfile.TemporaryDirectory() as root:
            os.makedirs(os.path.join(root, "src", "ui"))
            os.makedirs(os.path.join(root, "src", "config"))
            with open(os.path.join(root, "src", "config", "pad_bindings.cpp"), "w", encoding="utf-8") as f:
                f.write(SLOTS)
            os.makedirs(os.path.join(root, "zh-CN"))
            with open(os.path.join(root, "src", "ui", "a.cpp"), "w", encoding="utf-8") as f:
                f.write(SOURCE)
            members = {}
            for key, text in TABLE.items():
                src = check.fnv1a32(key[len("port:"):].encode())
                members[key] = {"src": f"{src:08x}", "text": text}
            members['port:Yes "quoted"']["src"] = "0badf00d"  # translated from an older wording
            with open(os.path.join(root, "zh-CN", "a.json"), "w", encoding="utf-8") as f:
                json.dump(members, f, ensure_ascii=False)

            texts, _ = check.gather(os.path.join(root, "src"), {("ui/a.cpp", "listed"): "test"})
            self.assertEqual(sorted(texts), sorted(t.encode() for t in [
                "Line one, line two", 'Yes "quoted"', "No!\n", "$1 s", "Marked", "Label", "One", "Two",
                'raw "text"', "Shift up", "Gear1"]))
            self.assertEqual(texts[b"Line one, line two"], "src/ui/a.cpp:6")

            count, problems, stubs = check.check(os.path.join(root, "src"), os.path.join(root, "zh-CN"),
                                                 {("ui/a.cpp", "listed"): "test", ("ui/b.cpp", "gone"): "test"})
            self.assertEqual(count, 11)
            expected = [
                "src/ui/a.cpp:12: tr(made_up): a text made at run time",
                "src/ui/a.cpp:14: add_row(... help_var ...): argument 5 is translated",
                "src/ui/b.cpp: tr(gone) is listed",
                "no translation of 'No!\\n'",
                "'Yes \"quoted\"' (used at src/ui/a.cpp:8) was translated from another text",
                "'$1 s': the translation has the placeholders [], the text ['$1']",
                "'port:Gone' translates a text the program no longer has",
            ]
            for text in expected:
                self.assertTrue(any(text in p for p in problems), f"{text!r} in {problems}")
            self.assertEqual(len(problems), len(expected), problems)
            self.assertEqual(sorted(stubs), ["port:No!\n", 'port:Yes "quoted"'])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
