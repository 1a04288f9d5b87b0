// libFuzzer target: the card file's parser. It never reads past the text, stops with one of its known
// errors or a whole value, and every string it reads comes back unchanged when written escaped and read
// again.
#include <cstring>
#include <string>

#include "flow/card/card_parse.h"
#include "fuzz/fuzz_files.h"

namespace {

// The parser's complete set of messages as far as this target is concerned. They are compared as
// whole strings, so a new or reworded message has to be entered here too or the target reports it
// as unknown.
const char* const kErrors[] = {"too deep", "value expected", "',' or ']' expected", "',' or '}' expected",
                               "':' expected", "string expected", "unexpected character", "unterminated string",
                               "bad escape", "short \\u escape", "bad \\u escape"};

// Only quotes and backslashes are escaped. Control characters and other bytes go in raw, so the
// parser has to accept them inside a string.
std::string escaped(const std::string& bytes) {
    std::string out = "\"";
    for (const char c : bytes) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

void check_strings(const vl::card_parse::J& v, int depth) {
    const auto round_trip = [](const std::string& bytes) {
        const std::string text = escaped(bytes);
        vl::card_parse::Parser p(text.data(), text.data() + text.size());
        vl::card_parse::J back;
        // The position must also be at the very end, which catches a string closed too early by a
        // badly escaped quote.
        if (!p.value(back, 0) || back.kind != vl::card_parse::J::kString || back.s != bytes || p.p != text.data() + text.size())
            vl::test::fuzz_broken("card_parse", "a string does not survive writing and reading");
    };
    if (depth > vl::card_parse::Parser::kMaxDepth) vl::test::fuzz_broken("card_parse", "a tree deeper than the limit");
    if (v.kind == vl::card_parse::J::kString) round_trip(v.s);
    for (const vl::card_parse::J& item : v.a) check_strings(item, depth + 1);
    for (const auto& [key, value] : v.o) {
        round_trip(key);
        check_strings(value, depth + 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    vl::card_parse::Parser p(text.data(), text.data() + text.size());
    vl::card_parse::J root;
    const bool ok = p.value(root, 0);
    // Checked before the result is looked at, so it holds for failures as well. A success may stop
    // short of the end, because one whole value is enough.
    if (p.p < text.data() || p.p > text.data() + text.size())
        vl::test::fuzz_broken("card_parse", "the position left the text");
    if (ok) {
        if (!p.error.empty()) vl::test::fuzz_broken("card_parse", "an error on success: " + p.error);
        check_strings(root, 0);
        return 0;
    }
    for (const char* e : kErrors)
        if (p.error == e) return 0;
    vl::test::fuzz_broken("card_parse", "an unknown error: " + p.error);
}
