/*
 * Extracts parameters from Lua files by text search, without running any Lua. A reader loads the
 * file through read_file, finds a name, cuts out the brace block or short stretch of text that
 * belongs to it, and hands that slice to numbers_in. Counts and finiteness are checked before
 * results are stored, so a refused value does not reach the caller's output. Most readers remove
 * line comments first; read_pivot keeps them, because it finds its line by the comment. A file
 * that cannot be read yields empty text and ends like one lacking the name.
 */
#include "data/lua_params.h"

#include <cmath>
#include <cstdlib>
#include <sstream>

#include "data/files.h"

namespace vl {

namespace {

constexpr size_t npos = std::string::npos;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The C library's classes of the byte, as the game's own scanner sees it (the "C" locale).
bool is_word_byte(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || c == '.' || c == '_';
}

template <class T, class Convert>
std::vector<T> scan_numbers(std::string_view text, Convert convert) {
    // The C conversions stop at a zero byte, so the text is cut there and nothing behind it is
    // scanned.
    const size_t zero = text.find('\0');
    if (zero != npos) text = text.substr(0, zero);
    // A terminated copy: the C conversion never reads past the text it was given.
    const std::string copy(text);
    const char* s = copy.c_str();
    const size_t n = copy.size();
    std::vector<T> out;
    for (size_t i = 0; i < n;) {
        const char c = s[i];
        // A number may start anywhere, even inside a word: "x1 = -.5" yields 1 and -0.5. Callers
        // therefore have to pass a slice in which names with digits do not matter. A "+" is passed
        // over as an ordinary byte, so "+5" still gives 5.
        const bool start =
            is_digit(c) || ((c == '.' || c == '-') && i + 1 < n && (is_digit(s[i + 1]) || s[i + 1] == '.'));
        if (!start) {
            ++i;
            continue;
        }
        char* end = nullptr;
        const T v = convert(s + i, &end);
        // Text such as ".." passes the start test although the conversion reads nothing from it;
        // stepping one byte on keeps the loop moving.
        if (end > s + i) {
            out.push_back(v);
            i = static_cast<size_t>(end - s);
        } else {
            ++i;
        }
    }
    return out;
}

std::string text_of(const std::string& path) {
    const std::vector<uint8_t> bytes = read_file(path);
    return std::string(bytes.begin(), bytes.end());
}

// Out-of-range numbers convert to infinities; a reader refuses them rather than handing them on.
bool all_finite(const std::vector<float>& v, size_t count) {
    for (size_t i = 0; i < count && i < v.size(); ++i)
        if (!std::isfinite(v[i])) return false;
    return true;
}

// Lua line comments removed; the newline that ends each comment stays.
std::string strip_comments(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        if (text[i] == '-' && i + 1 < text.size() && text[i + 1] == '-') {
            const size_t eol = text.find('\n', i);
            // A comment on the last line has no newline, so everything from its dashes to the end
            // is dropped.
            if (eol == npos) break;
            i = eol;
            continue;
        }
        out.push_back(text[i++]);
    }
    return out;
}

// The "}" that balances the "{" at `open`, or npos.
size_t closing_brace(std::string_view text, size_t open) {
    // text[open] has to be the opening brace itself, which brings depth to 1. In "{a{b}c}" depth
    // runs 1, 2, 1, 0 and index 6 is returned.
    long depth = 0;
    for (size_t i = open; i < text.size(); ++i) {
        if (text[i] == '{') {
            ++depth;
        } else if (text[i] == '}') {
            if (--depth == 0) return i;
        }
    }
    return npos;
}

// The brace block (braces included) after the first occurrence of the name at or after `from`; empty when
// there is none or it never closes.
std::string_view block_after(std::string_view text, size_t from, std::string_view name) {
    const size_t at = text.find(name, from);
    if (at == npos) return {};
    const size_t open = text.find('{', at);
    if (open == npos) return {};
    const size_t close = closing_brace(text, open);
    if (close == npos) return {};
    return text.substr(open, close - open + 1);
}

size_t skip_blanks(std::string_view text, size_t i) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    return i;
}

// The "=" of the first whole-word assignment to the name, or npos.
size_t assignment_of(std::string_view text, std::string_view name) {
    for (size_t at = text.find(name); at != npos; at = text.find(name, at + 1)) {
        // Refuses a hit that is the tail of a longer name: for "size", neither "maxsize =" nor
        // "car.size =" counts. The other end needs no such test, because only blanks may stand
        // before the "=", which rules out "size2 =".
        if (at > 0 && is_word_byte(text[at - 1])) continue;
        const size_t eq = skip_blanks(text, at + name.size());
        if (eq < text.size() && text[eq] == '=') return eq;
    }
    return npos;
}

// How far a table reaches: for "{ {1,2}, {3} }", kFlat stops at the first "}" and gives 1, 2,
// while kBalanced goes to the matching brace and gives 1, 2, 3.
enum class TableRead { kFlat, kBalanced };

std::vector<float> read_table(const std::string& path, const std::string& name, TableRead how) {
    const std::string text = strip_comments(text_of(path));
    if (text.empty()) return {};
    const size_t eq = assignment_of(text, name);
    if (eq == npos) return {};
    const size_t open = text.find('{', eq);
    if (open == npos) return {};
    const size_t close = how == TableRead::kFlat ? text.find('}', eq) : closing_brace(text, open);
    // In flat mode the search for "}" starts at the "=", so it may find one ahead of the "{". The
    // name's own value then ended before any table began, and nothing is returned.
    if (close == npos || close < open) return {};
    std::vector<float> out = numbers_in(std::string_view(text).substr(open + 1, close - open - 1));
    // A single number out of float range refuses the whole table, so the positions of the
    // remaining values never shift.
    if (!all_finite(out, out.size())) return {};
    return out;
}

std::string trim_comment(std::string_view s) {
    size_t b = 0;
    while (b < s.size() && (s[b] == ' ' || s[b] == '\t')) ++b;
    // The carriage return is trimmed as well, since getline leaves it on lines ending in CR LF and
    // the name comparison is exact.
    size_t e = s.size();
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r' || s[e - 1] == '\n')) --e;
    return std::string(s.substr(b, e - b));
}

}  // namespace

// Unlike strip_comments, this removes "--[[ ]]" blocks whole, including their line breaks:
// "a--[[b]]c" becomes "ac". A line comment keeps its newline, and an unclosed block takes the rest
// of the text with it.
std::string lua_code(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        if (text.compare(i, 2, "--") != 0) {
            out.push_back(text[i++]);
        } else if (text.compare(i + 2, 2, "[[") == 0) {
            const size_t close = text.find("]]", i + 4);
            i = close == std::string::npos ? text.size() : close + 2;
        } else {
            const size_t eol = text.find('\n', i);
            i = eol == std::string::npos ? text.size() : eol;
        }
    }
    return out;
}

std::vector<float> numbers_in(std::string_view text) {
    // strtof rounds the decimal text to float once; going through a double could round twice.
    return scan_numbers<float>(text, [](const char* s, char** end) { return std::strtof(s, end); });
}

std::vector<double> doubles_in(std::string_view text) {
    return scan_numbers<double>(text, [](const char* s, char** end) { return std::strtod(s, end); });
}

bool read_lua_number(const std::string& path, const std::string& name, float& out) {
    const std::string text = strip_comments(text_of(path));
    if (text.empty()) return false;
    for (size_t at = text.find(name); at != npos; at = text.find(name, at + 1)) {
        const size_t eq = skip_blanks(text, at + name.size());
        if (eq >= text.size() || text[eq] != '=') continue;
        // Only the 32 bytes behind the "=" are scanned and the first number there wins. When they
        // hold none, the read fails at this assignment without trying a later one.
        const std::vector<float> v = numbers_in(std::string_view(text).substr(eq + 1, 32));
        if (v.empty() || !std::isfinite(v[0])) return false;
        out = v[0];
        return true;
    }
    return false;
}

std::vector<float> read_lua_table(const std::string& path, const std::string& name) {
    return read_table(path, name, TableRead::kFlat);
}

std::vector<float> read_lua_block(const std::string& path, const std::string& name) {
    return read_table(path, name, TableRead::kBalanced);
}

bool read_env_param(const std::string& path, bool night, float out[4]) {
    const std::string text = strip_comments(text_of(path));
    // The section is the first place where the word occurs, and the block is that of the first
    // "environment" after it. A missing or unclosed block comes back empty, yields no numbers and
    // fails the count below; numbers beyond the fourth are ignored.
    const size_t at = text.find(night ? "night" : "day");
    if (at == npos) return false;
    const std::vector<float> v = numbers_in(block_after(text, at, "environment"));
    if (v.size() < 4 || !all_finite(v, 4)) return false;
    for (int i = 0; i < 4; ++i) out[i] = v[i];
    return true;
}

bool read_pivot(const std::string& path, const std::string& object, float out[3]) {
    std::istringstream in(text_of(path));
    std::string line;
    while (std::getline(in, line)) {
        const size_t mark = line.find("--");
        // The whole comment must equal the object's name once trimmed. For "door", the line "{0.5,
        // 1, -2}, -- door" matches and gives 0.5, 1, -2, read only from the part before the
        // dashes.
        if (mark == npos || trim_comment(std::string_view(line).substr(mark + 2)) != object) continue;
        const std::vector<float> v = numbers_in(std::string_view(line).substr(0, mark));
        // The first line with the name decides: too few numbers there end the search, even if a
        // later line carries the same name.
        if (v.size() < 3 || !all_finite(v, 3)) return false;
        for (int i = 0; i < 3; ++i) out[i] = v[i];
        return true;
    }
    return false;
}

CarColor read_car_color(const std::string& path, int type) {
    CarColor color;
    const std::string text = strip_comments(text_of(path));
    if (text.empty()) return color;
    // The closing quote is part of the key, so type 1 does not match "type10".
    const std::string key = "\"type" + std::to_string(type) + "\"";
    size_t entry = npos;
    for (size_t at = text.find("name"); at != npos; at = text.find("name", at + 4)) {
        // The first quote after "name" must open the key; otherwise the search moves to the next
        // "name". With no quote left, no later entry can match either.
        const size_t quote = text.find('"', at);
        if (quote == npos) break;
        if (text.compare(quote, key.size(), key) == 0) {
            entry = at;
            break;
        }
    }
    if (entry == npos) return color;
    const std::vector<float> c = numbers_in(block_after(text, entry, "ListVec4"));
    const std::vector<float> s = numbers_in(block_after(text, entry, "ListFloat"));
    // Both lists are checked before color is touched, so a refused entry returns it as
    // constructed, not half filled. Surplus numbers are ignored.
    if (c.size() < 12 || s.size() < 4 || !all_finite(c, 12) || !all_finite(s, 4)) return color;
    for (size_t i = 0; i < 12; ++i) color.colours[i] = c[i];
    for (size_t i = 0; i < 4; ++i) color.scalars[i] = s[i];
    color.found = true;
    return color;
}

int read_kanban_param(const std::string& path, int* patterns, int* frequencies, int capacity) {
    if (capacity <= 0) return 0;
    const std::string text = strip_comments(text_of(path));
    if (text.empty()) return 0;
    const std::string_view view(text);
    // Truncating a float at or beyond 2^31 to an integer is undefined; such a value ends the list.
    constexpr float kIntLimit = 2147483648.0f;
    int count = 0;
    for (size_t at = view.find("PATTERN"); at != npos; at = view.find("PATTERN", at + 7)) {
        const size_t freq = view.find("FREQUENCY", at + 7);
        if (freq == npos) break;
        // The slice ends at FREQUENCY, so a PATTERN without a number of its own cannot borrow the
        // frequency's value.
        const std::vector<float> p = numbers_in(view.substr(at, freq - at));
        // The 32 bytes include the nine letters of the word itself, leaving 23 for the value.
        const std::vector<float> f = numbers_in(view.substr(freq, 32));
        // A pair with a missing number or one not above zero ends the list; the pairs stored
        // before it stay and are counted.
        if (p.empty() || f.empty() || !(p[0] > 0) || !(f[0] > 0)) break;
        if (!(p[0] < kIntLimit) || !(f[0] < kIntLimit)) break;
        patterns[count] = static_cast<int>(p[0]);
        frequencies[count] = static_cast<int>(f[0]);
        // Together with the early return for a capacity of zero or less, this keeps count below
        // capacity at every store.
        if (++count >= capacity) break;
    }
    return count;
}

}  // namespace vl
