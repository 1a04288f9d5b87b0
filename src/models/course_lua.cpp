/*
 * Reads the data part of Lua source, without running it, into a map from top-level names to
 * values. A single cursor moves through the text: file() finds each "name = value", value() picks
 * a reader by the first character, and tables call back into value() for their contents. Kinds 1,
 * 2 and 3 mark numbers, strings and tables; any other expression becomes a default LuaVal. A
 * reader that returns false makes the enclosing tables fail too, and the top-level name is then
 * left out.
 */
#include "models/course_lua.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "data/files.h"

namespace vl::course_lua {

namespace {

// The cast matters because the character functions are undefined for negative values, which a
// plain char can hold for bytes above 127.
bool name_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
bool word_start(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }

// Holds only a view, so the text must outlive the reader. Names and strings are copied out of it.
class LuaReader {
public:
    explicit LuaReader(std::string_view text) : t_(text) {}

    LuaFile file() {
        LuaFile out;
        for (;;) {
            skip();
            if (at_end()) break;
            if (!name_char(t_[i_])) {
                skip_line();
                continue;
            }
            const std::string name = word();
            skip();
            // A single "=" is an assignment, while "==" is not. A later assignment to the same
            // name replaces the earlier one.
            if (peek('=') && !peek('=', 1)) {
                ++i_;
                LuaVal v;
                if (value(v)) out[name] = std::move(v);
            } else {
                skip_line();
            }
        }
        return out;
    }

private:
    bool at_end() const { return i_ >= t_.size(); }
    bool peek(char c, size_t ahead = 0) const { return i_ + ahead < t_.size() && t_[i_ + ahead] == c; }

    // White space and comments between tokens.
    void skip() {
        while (!at_end()) {
            const char c = t_[i_];
            if (std::isspace(static_cast<unsigned char>(c))) {
                ++i_;
            } else if (c == '-' && peek('-', 1)) {
                // The comparison can't start past the end, since the peek has just confirmed the
                // second dash. A block comment that never closes swallows the rest of the text.
                if (t_.compare(i_ + 2, 2, "[[") == 0) {
                    const size_t close = t_.find("]]", i_ + 4);
                    i_ = close == std::string_view::npos ? t_.size() : close + 2;
                } else {
                    skip_line();
                }
            } else {
                break;
            }
        }
    }

    void skip_line() {
        const size_t eol = t_.find('\n', i_);
        i_ = eol == std::string_view::npos ? t_.size() : eol + 1;
    }

    std::string word() {
        const size_t from = i_;
        while (!at_end() && name_char(t_[i_])) ++i_;
        return std::string(t_.substr(from, i_ - from));
    }

    bool value(LuaVal& v) {
        skip();
        if (at_end()) return false;
        const char c = t_[i_];
        if (std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.') return number(v);
        if (c == '"' || c == '\'') return string(v, c);
        if (c == '{') return table(v);
        // Words such as true or nil are consumed but not told apart. Any other character is
        // stepped over, so the caller always moves forward.
        v = LuaVal{};
        if (word_start(c)) {
            word();
        } else {
            ++i_;
        }
        return true;
    }

    bool number(LuaVal& v) {
        // strtod needs a terminated buffer; a number is short, so copy a bounded window.
        const size_t n = std::min<size_t>(t_.size() - i_, 256);
        const std::string window(t_.substr(i_, n));
        char* end = nullptr;
        const double d = std::strtod(window.c_str(), &end);
        // A lone sign or dot is no number; the cursor then stays where it was.
        if (end == window.c_str()) return false;
        i_ += static_cast<size_t>(end - window.c_str());
        v = LuaVal{};
        v.kind = 1;
        v.number = d;
        return true;
    }

    // The text ends at the next quote of the same sort, so 'a"b' keeps its inner quote. An
    // unclosed string moves the cursor to the end, which also ends the parse.
    bool string(LuaVal& v, char quote) {
        const size_t close = t_.find(quote, i_ + 1);
        if (close == std::string_view::npos) {
            i_ = t_.size();
            return false;
        }
        v = LuaVal{};
        v.kind = 2;
        v.text = std::string(t_.substr(i_ + 1, close - i_ - 1));
        i_ = close + 1;
        return true;
    }

    bool table(LuaVal& v) {
        ++i_;  // "{"
        // A table nested deeper than any game file goes fails rather than running the stack out.
        if (depth_ >= kMaxDepth) return false;
        // The count drops again even when the body fails, so later tables start from the right
        // level. 200 nested tables are accepted and the 201st fails.
        ++depth_;
        const bool ok = table_body(v);
        --depth_;
        return ok;
    }

    // Named entries go to `fields` and the others to `items`, each in source order: {1, 2; x = 3}
    // gives two items and one field. `v` is written only once the closing brace is found.
    bool table_body(LuaVal& v) {
        LuaVal t;
        t.kind = 3;
        for (;;) {
            skip();
            while (!at_end() && (t_[i_] == ',' || t_[i_] == ';')) {
                ++i_;
                skip();
            }
            if (at_end()) return false;
            if (t_[i_] == '}') {
                ++i_;
                v = std::move(t);
                return true;
            }
            if (word_start(t_[i_])) {
                const size_t start = i_;
                const std::string name = word();
                skip();
                if (peek('=')) {
                    ++i_;
                    LuaVal f;
                    if (!value(f)) return false;
                    t.fields.emplace_back(name, std::move(f));
                    continue;
                }
                // The word was not a field name, so the cursor goes back and value() reads it as a
                // plain item.
                i_ = start;
            }
            LuaVal item;
            if (!value(item)) return false;
            t.items.push_back(std::move(item));
        }
    }

    static constexpr int kMaxDepth = 200;
    std::string_view t_;
    size_t i_ = 0;
    int depth_ = 0;
};

}  // namespace

// The pointer refers into this value's own list and holds only while that list is unchanged. It is
// null when no field has the name.
const LuaVal* LuaVal::field(std::string_view name) const {
    for (const auto& [n, v] : fields)
        if (n == name) return &v;
    return nullptr;
}

LuaFile parse_lua(std::string_view text) { return LuaReader(text).file(); }

LuaFile read_lua(const std::string& path) {
    const std::vector<uint8_t> bytes = read_file(path);
    return parse_lua(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Converting a double outside the target range is undefined, so the limits are handled before the
// cast: 3e9 gives 2147483647 and NaN gives 0. Fractions are cut toward zero, so -3.9 gives -3.
int32_t lua_int(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

}  // namespace vl::course_lua
