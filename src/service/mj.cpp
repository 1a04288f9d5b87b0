#include "service/mj.h"

#include <cstdlib>
#include <cstring>

#include "data/json.h"
#include "ui/utf8_codes.h"

namespace vl::mj {

namespace detail {

bool Parser::fail(const char* what) {
    if (error.empty()) error = what;
    return false;
}

void Parser::skip_space() {
    while (pos < end && (*pos == ' ' || *pos == '\t' || *pos == '\n' || *pos == '\r')) ++pos;
}

bool Parser::hex4(uint32_t& code) {
    if (end - pos < 4) return fail("short \\u escape");
    code = 0;
    for (int i = 0; i < 4; ++i) {
        const char c = *pos;
        uint32_t d;
        if (c >= '0' && c <= '9')
            d = static_cast<uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'f')
            d = static_cast<uint32_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            d = static_cast<uint32_t>(c - 'A' + 10);
        else
            return fail("bad \\u escape");
        code = code * 16 + d;
        ++pos;
    }
    return true;
}

bool Parser::string(std::string& out) {
    if (pos >= end || *pos != '"') return fail("string expected");
    ++pos;
    out.clear();
    while (pos < end) {
        const char c = *pos++;
        if (c == '"') return true;
        if (c != '\\') {
            out += c;
            continue;
        }
        if (pos >= end) return fail("unterminated escape");
        const char e = *pos++;
        switch (e) {
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                uint32_t c1;
                if (!hex4(c1)) return false;
                uint32_t cp = c1;
                if (c1 >= 0xD800 && c1 <= 0xDBFF && end - pos >= 6 && pos[0] == '\\' && pos[1] == 'u') {
                    pos += 2;
                    uint32_t c2;
                    if (!hex4(c2)) return false;
                    cp = c2 >= 0xDC00 && c2 <= 0xDFFF ? 0x10000 + ((c1 - 0xD800) << 10) + (c2 - 0xDC00) : 0xFFFD;
                }
                utf8_append(out, cp);
                break;
            }
            default: out += e; break;
        }
    }
    return fail("unterminated string");
}

bool Parser::value(Value& out) {
    skip_space();
    if (pos >= end) return fail("value expected");
    const int32_t d = depth;
    if (d >= 64) return fail("nested too deep");
    depth = d + 1;
    bool ok = true;
    const size_t left = static_cast<size_t>(end - pos);
    if (*pos == '"') {
        out.kind = Value::String;
        ok = string(out.text);
    } else if (*pos == '[') {
        out.kind = Value::Array;
        ++pos;
        skip_space();
        if (pos < end && *pos == ']') {
            ++pos;
        } else {
            for (;;) {
                out.items.emplace_back();
                if (!value(out.items.back())) {
                    ok = false;
                    break;
                }
                skip_space();
                if (pos < end && *pos == ']') {
                    ++pos;
                    break;
                }
                if (pos < end && *pos == ',') {
                    ++pos;
                    continue;
                }
                ok = fail("',' or ']' expected");
                break;
            }
        }
    } else if (*pos == '{') {
        out.kind = Value::Object;
        ++pos;
        skip_space();
        if (pos < end && *pos == '}') {
            ++pos;
        } else {
            for (;;) {
                skip_space();
                std::string name;
                if (!string(name)) {
                    ok = false;
                    break;
                }
                skip_space();
                if (pos >= end || *pos != ':') {
                    ok = fail("':' expected");
                    break;
                }
                ++pos;
                out.members.emplace_back(std::move(name), Value{});
                if (!value(out.members.back().second)) {
                    ok = false;
                    break;
                }
                skip_space();
                if (pos < end && *pos == '}') {
                    ++pos;
                    break;
                }
                if (pos < end && *pos == ',') {
                    ++pos;
                    continue;
                }
                ok = fail("',' or '}' expected");
                break;
            }
        }
    } else if (left >= 4 && std::memcmp(pos, "true", 4) == 0) {
        out.kind = Value::Bool;
        out.boolean = true;
        pos += 4;
    } else if (left >= 5 && std::memcmp(pos, "false", 5) == 0) {
        out.kind = Value::Bool;
        pos += 5;
    } else if (left >= 4 && std::memcmp(pos, "null", 4) == 0) {
        pos += 4;
    } else {
        out.kind = Value::Number;
        char buf[65];
        const size_t n = left < 64 ? left : 64;
        std::memcpy(buf, pos, n);
        buf[n] = 0;
        char* stop = nullptr;
        const double v = std::strtod(buf, &stop);
        if (stop == buf) {
            ok = fail("bad value");
        } else {
            out.number = v;
            pos += stop - buf;
        }
    }
    depth = d;
    return ok;
}

}  // namespace detail

bool parse(const std::string& text, Value& out, std::string* error) {
    out = Value{};
    detail::Parser p;
    p.pos = text.data();
    p.end = text.data() + text.size();
    if (p.value(out)) return true;
    if (error) *error = p.error + " at byte " + std::to_string(p.pos - text.data());
    return false;
}

std::string quote(const std::string& text) { return json_quote(text); }

const Value* member(const Value& object, const std::string& name, Value::Kind kind) {
    if (object.kind != Value::Object) return nullptr;
    for (const auto& [key, value] : object.members)
        if (key == name) return value.kind == kind ? &value : nullptr;
    return nullptr;
}

std::string text_of(const Value& object, const std::string& name) {
    const Value* v = member(object, name, Value::String);
    return v ? v->text : std::string();
}

}  // namespace vl::mj
