/*
 * Reads JSON by recursive descent with one shared cursor: value() picks a branch by the first byte
 * after blanks, calls itself for elements and member values, and leaves strings and keys to str().
 * Each successful step leaves pos just behind what it consumed. A failure clears ok and unwinds
 * through ordinary returns, handing back a partly filled value. Bytes behind the first complete
 * value are not examined. Separate helpers write string literals and load a file as text.
 */
#include "data/json.h"

#include <locale.h>

#include <cstdlib>
#include <cstring>

#include "base/paths.h"

namespace vl {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Numbers are read in the C locale whatever the process's locale is.
locale_t c_locale() {
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return loc;
}

// Four bytes read as strtoul reads them in base 16 (stopping at the first byte that is no digit).
uint32_t hex4(const char* p) {
    // The added zero keeps strtoul from running on into digits behind the escape. Fewer valid
    // digits give the value read so far, "12G4" giving 0x12, while the caller still steps over all
    // four bytes.
    char buf[5] = {p[0], p[1], p[2], p[3], 0};
    return static_cast<uint32_t>(std::strtoul(buf, nullptr, 16));
}

// Encodes one code point in one to four bytes, six bits to each continuation byte: 0x20AC becomes
// E2 82 AC.
void append_utf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | ((cp >> 18) & 0x07));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

const JVal* JVal::member(const std::string& name) const {
    // The returned pointer leads into the members vector, so it is valid only while that vector is
    // left unchanged.
    for (const auto& [key, value] : members)
        if (key == name) return &value;
    return nullptr;
}

void JParse::skip_space() {
    while (pos < input.size() && is_space(input[pos])) ++pos;
}

bool JParse::fail() {
    ok = false;
    return false;
}

JVal JParse::value(int depth) {
    JVal v;
    skip_space();
    // The outermost value has depth 0, so nesting down to depth 32 is read and 33 fails, which
    // bounds the recursion on the stack.
    if (depth > kMaxDepth || pos >= input.size()) {
        fail();
        return v;
    }
    const char c = input[pos];
    if (c == '"') {
        v.kind = JVal::kString;
        v.text = str();
        return v;
    }
    if (c == '[' || c == '{') {
        const bool array = c == '[';
        const char close = array ? ']' : '}';
        v.kind = array ? JVal::kArray : JVal::kObject;
        ++pos;
        for (;;) {
            // The closing bracket is looked for before each element, which is what permits "[1,]"
            // and "[1 2]". A comma with no element before it, as in "[,1]", fails inside value().
            // At the end of the input the element or key read fails, so an unclosed bracket ends
            // the loop too.
            skip_space();
            if (pos < input.size() && input[pos] == close) {
                ++pos;
                return v;
            }
            if (array) {
                v.items.push_back(value(depth + 1));
            } else {
                if (pos >= input.size() || input[pos] != '"') {
                    fail();
                    return v;
                }
                std::string key = str();
                if (!ok) return v;
                skip_space();
                if (pos >= input.size() || input[pos] != ':') {
                    fail();
                    return v;
                }
                ++pos;
                JVal member = value(depth + 1);
                v.members.emplace_back(std::move(key), std::move(member));
            }
            // Needed on every round: a failed read may leave pos where it was, and without this
            // return the loop would retry the same byte forever.
            if (!ok) return v;
            skip_space();
            if (pos < input.size() && input[pos] == ',') ++pos;
        }
    }
    if (c == '-' || (c >= '0' && c <= '9')) {
        const char* start = input.c_str() + pos;
        char* end = nullptr;
        // The fixed locale matters here: under one with a decimal comma, strtod would stop at the
        // point in "1.5". The conversion is also wider than JSON's grammar, so "01" reads as 1 and
        // "0x10" as 16.
        const double d = strtod_l(start, &end, c_locale());
        if (end == start) {
            fail();  // a lone "-": nothing read, so nothing to try again
            return v;
        }
        v.kind = JVal::kNumber;
        v.number = d;
        pos += static_cast<uint64_t>(end - start);
        return v;
    }
    for (const char* literal : {"true", "false", "null"}) {
        const size_t n = std::strlen(literal);
        if (input.compare(pos, n, literal) == 0) {
            pos += n;
            return v;
        }
    }
    fail();
    return v;
}

std::string JParse::str() {
    std::string out;
    const size_t n = input.size();
    ++pos;  // the opening quote
    while (pos < n && input[pos] != '"') {
        const char c = input[pos++];
        if (c != '\\') {
            out += c;
            continue;
        }
        if (pos >= n) {  // a backslash as the very last byte
            out += c;
            break;
        }
        const char e = input[pos++];
        switch (e) {
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'u': {
            // With fewer than four bytes left the escape is given up: the "u" is kept and the
            // remaining bytes are read as ordinary text.
            if (n - pos < 4) {
                out += 'u';
                break;
            }
            uint32_t cp = hex4(input.c_str() + pos);
            pos += 4;
            if (cp >= 0xD800 && cp <= 0xDBFF && n - pos >= 6 && input[pos] == '\\' && input[pos + 1] == 'u') {
                const uint32_t low = hex4(input.c_str() + pos + 2);
                pos += 6;
                // Joins a surrogate pair in one step; the constant is 0xD800 * 1024 + 0xDC00 -
                // 0x10000. For D83D DE00 the result is 0x1F600.
                cp = cp * 1024 + low - 0x35FDC00u;
            }
            append_utf8(out, cp);
            break;
        }
        default: out += e;
        }
    }
    if (pos >= n) {
        fail();
        return out;
    }
    ++pos;  // the closing quote
    return out;
}

std::string json_quote(const std::string& text) {
    static const char kHex[] = "0123456789abcdef";
    std::string out = "\"";
    // The bytes must be unsigned: with a signed char, UTF-8 bytes from 0x80 up would be negative
    // and pass the test for control bytes below 0x20.
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c < 0x20) {
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::string read_text(const std::string& path) {
    std::string text;
    return read_whole(path, text) ? text : std::string();
}

}  // namespace vl
