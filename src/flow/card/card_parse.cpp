/*
 * Reads JSON by recursive descent over a byte range into a tree of J values. Parser::value looks
 * at the first byte, hands strings to str, calls itself for array elements and object members, and
 * leaves whatever it does not recognise to number. The methods share one cursor, `p`, which moves
 * only over consumed input, so after a failure it marks where reading stopped.
 */
#include "flow/card/card_parse.h"

#include <cstdlib>
#include <cstring>

#include "base/text.h"
#include "ui/utf8_codes.h"

namespace vl::card_parse {

namespace {

// Four hex digits at p, or -1.
long hex4(const char* p) {
    // Does not check the range, so the caller must make sure that four bytes remain. The largest
    // result is 0xFFFF, so -1 cannot be a value.
    long v = 0;
    for (int i = 0; i < 4; ++i) {
        const int d = hex_digit(p[i]);
        if (d < 0) return -1;
        v = v * 16 + d;
    }
    return v;
}

// A set of bytes, not a grammar: "1-2" is taken as one run and strtod decides what it is worth.
bool is_number_byte(char c) {
    return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E';
}

}  // namespace

// The pointer leads into `o` and is valid only until that vector changes.
const J* J::get(const std::string& key) const {
    for (const auto& [k, v] : o)
        if (k == key) return &v;
    return nullptr;
}

// Returns false so that a caller can record the error and stop in one statement.
bool Parser::fail(const char* text) {
    if (error.empty()) error = text;
    return false;
}

void Parser::skip_ws() {
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')) ++p;
}

bool Parser::value(J& out, int depth) {
    // Each nesting level is a recursive call, so this limit bounds the stack used. Depth 64 is
    // still read, 65 fails.
    if (depth > kMaxDepth) return fail("too deep");
    skip_ws();
    if (p >= end) return fail("value expected");
    // Bounds the literal comparisons below, since the text need not be terminated.
    const size_t left = size_t(end - p);
    switch (*p) {
        case '"':
            out.kind = J::kString;
            return str(out.s);
        case '[':
            out.kind = J::kArray;
            ++p;
            skip_ws();
            // The empty array is handled before the loop, so a value must follow each comma:
            // "[1,]" fails at the bracket with "unexpected character".
            if (p < end && *p == ']') {
                ++p;
                return true;
            }
            for (;;) {
                // The new element is filled in place. Deeper calls grow only its own vectors, so
                // the reference stays valid; on failure the half-read element stays in the tree.
                if (!value(out.a.emplace_back(), depth + 1)) return false;
                skip_ws();
                if (p < end && *p == ']') {
                    ++p;
                    return true;
                }
                if (p >= end || *p != ',') return fail("',' or ']' expected");
                ++p;
            }
        case '{':
            out.kind = J::kObject;
            ++p;
            skip_ws();
            if (p < end && *p == '}') {
                ++p;
                return true;
            }
            for (;;) {
                skip_ws();
                if (p >= end || *p != '"') return fail("string expected");
                auto& member = out.o.emplace_back();
                if (!str(member.key)) return false;
                skip_ws();
                if (p >= end || *p != ':') return fail("':' expected");
                ++p;
                if (!value(member.value, depth + 1)) return false;
                skip_ws();
                if (p < end && *p == '}') {
                    ++p;
                    return true;
                }
                if (p >= end || *p != ',') return fail("',' or '}' expected");
                ++p;
            }
        default: break;
    }
    // Only the literal's bytes are consumed. In "[trueish]" the value is read as true, then "ish"
    // fails where a comma or bracket is expected.
    if (left >= 4 && std::memcmp(p, "true", 4) == 0) {
        out.kind = J::kBool;
        out.b = true;
        p += 4;
        return true;
    }
    if (left >= 5 && std::memcmp(p, "false", 5) == 0) {
        out.kind = J::kBool;
        out.b = false;
        p += 5;
        return true;
    }
    if (left >= 4 && std::memcmp(p, "null", 4) == 0) {
        out.kind = J::kNull;
        p += 4;
        return true;
    }
    return number(out);
}

bool Parser::number(J& out) {
    const char* start = p;
    if (p < end && (*p == '+' || *p == '-')) ++p;
    while (p < end && is_number_byte(*p)) ++p;
    // Any byte that starts no known value ends up here.
    if (p == start) return fail("unexpected character");
    // strtod needs a terminated copy: the text need not end after the number.
    out.kind = J::kNumber;
    out.s.assign(start, p);
    // A run without a usable number, such as "-", gives 0 and no error.
    out.n = std::strtod(out.s.c_str(), nullptr);
    return true;
}

bool Parser::unicode(std::string& out) {
    // p is just after "\u".
    if (end - p < 4) return fail("short \\u escape");
    const long v = hex4(p);
    if (v < 0) return fail("bad \\u escape");
    p += 4;
    unsigned long cp = static_cast<unsigned long>(v);
    if (v >= 0xD800 && v < 0xDC00 && end - p >= 6 && p[0] == '\\' && p[1] == 'u') {
        const long w = hex4(p + 2);
        if (w < 0) return fail("bad \\u escape");
        // The low half is taken as it comes (not checked to be one).
        cp = 0x10000 + static_cast<unsigned long>(v - 0xD800) * 0x400 + static_cast<unsigned long>(w - 0xDC00);
        p += 6;
    }
    utf8_append(out, static_cast<uint32_t>(cp));  // a bad low half wraps past 32 bits: the low ones give the bytes
    return true;
}

bool Parser::str(std::string& out) {
    // Skipped unchecked, as both callers in value have already seen the quote.
    ++p;  // the opening quote
    for (;;) {
        if (p >= end) return fail("unterminated string");
        const char c = *p++;
        if (c == '"') return true;
        if (c != '\\') {
            // Copied byte by byte; UTF-8 sequences pass intact because their bytes never equal a
            // quote or backslash.
            out += c;
            continue;
        }
        if (p >= end) return fail("bad escape");
        const char e = *p++;
        switch (e) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u':
                if (!unicode(out)) return false;
                break;
            // Steps back so that the reported position is the unknown escape letter itself.
            default: --p; return fail("bad escape");
        }
    }
}

}  // namespace vl::card_parse
