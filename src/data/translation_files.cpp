/*
 * Finds the folder that holds the translations and feeds its JSON files, one after another, into
 * the zh-CN table. lang_read_folder passes each file's text to lang_read_text, which walks the
 * outer object with a Json cursor and lets read_entry collect one member at a time. An entry
 * reaches lang_table_add only after its object was read without an error, so a malformed byte
 * costs the entry it is in and what follows, not the ones before. The folder override is the one
 * piece of state kept between calls.
 */
#include "data/translation_files.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "base/paths.h"
#include "base/switches.h"
#include "base/text.h"
#include "data/files.h"
#include "data/folders.h"
#include "data/lang.h"

namespace vl {

namespace fs = std::filesystem;

namespace {

std::string g_lang_dir;

// A hash written in hexadecimal: the digits from the start; none gives 0.
uint32_t hex_hash(const std::string& s) {
    uint32_t v = 0;
    for (char c : s) {
        const int d = hex_digit(c);
        if (d < 0) break;
        // Four bits per digit, so "1f" gives 31; with more than eight digits the upper ones are
        // shifted out and the last eight remain.
        v = v << 4 | static_cast<uint32_t>(d);
    }
    return v;
}

// Appends one code point as one to four bytes: six bits go in each continuation byte, the rest in
// the lead byte. U+4E2D becomes E4 B8 AD.
void put_utf8(std::string& out, uint32_t c) {
    if (c <= 0x7F) {
        out += static_cast<char>(c);
    } else if (c <= 0x7FF) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18 & 0x07));
        out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// A reading cursor over one file's text; `ok` turns false at the first malformed value.
struct Json {
    std::string_view s;
    // Never passes s.size(), because each step forward follows a check of what is left; the
    // subtraction in hex4 relies on it and would wrap otherwise.
    size_t pos = 0;
    bool ok = true;

    bool at_end() const { return pos >= s.size(); }
    char peek() const { return at_end() ? '\0' : s[pos]; }
    void ws() {
        while (!at_end() && (s[pos] == ' ' || s[pos] == '\t' || s[pos] == '\n' || s[pos] == '\r')) ++pos;
    }

    uint32_t hex4() {
        if (s.size() - pos < 4) {
            pos = s.size();
            ok = false;
            return 0;
        }
        uint32_t v = 0;
        for (size_t i = 0; i < 4; ++i) {
            const int d = hex_digit(s[pos + i]);
            if (d < 0) break;
            v = v << 4 | static_cast<uint32_t>(d);
        }
        pos += 4;
        return v;
    }

    std::string string() {
        std::string out;
        if (peek() != '"') {
            ok = false;
            return out;
        }
        ++pos;
        while (!at_end()) {
            const char c = s[pos++];
            if (c == '"') return out;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (at_end()) break;
            const char e = s[pos++];
            switch (e) {
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    uint32_t code = hex4();
                    if (!ok) return out;
                    if (code >= 0xD800 && code <= 0xDBFF && s.size() - pos >= 6 && s[pos] == '\\' &&
                        s[pos + 1] == 'u') {
                        pos += 2;
                        // Joins a surrogate pair in one step; the constant takes off both
                        // surrogate bases and adds 0x10000. D83D DE00 gives 0x360F400 + 0xDE00 -
                        // 0x35FDC00 = 0x1F600.
                        code = code * 1024 + hex4() - 0x35FDC00u;
                    }
                    put_utf8(out, code);
                    break;
                }
                default: out += e;
            }
        }
        ok = false;  // no closing quote
        return out;
    }

    // Passes over a value of any kind. A number or word ends before the comma or bracket behind
    // it, which is left for the caller; an array or object ends after its own closing bracket.
    // Strings go through string(), so a bracket in quotes does not change the depth.
    void skip_value() {
        if (peek() == '"') {
            string();
            return;
        }
        int depth = 0;
        while (ok && !at_end()) {
            const char c = s[pos];
            if (c == '"') {
                string();
                continue;
            }
            if (c == '[' || c == '{') {
                ++depth;
            } else if (c == ']' || c == '}') {
                if (depth == 0) return;
                if (--depth == 0) {
                    ++pos;
                    return;
                }
            } else if (c == ',' && depth == 0) {
                return;
            }
            ++pos;
        }
    }
};

// One member's object; a field name without ":" ends it quietly.
LangEntry read_entry(Json& j, const std::string& key) {
    LangEntry e;
    e.key = key;
    ++j.pos;  // "{"
    while (j.ok) {
        j.ws();
        if (j.at_end()) {
            j.ok = false;
            break;
        }
        if (j.peek() == '}') {
            ++j.pos;
            break;
        }
        // Commas are skipped wherever a name may start, so a doubled or trailing one does no harm.
        if (j.peek() == ',') {
            ++j.pos;
            continue;
        }
        const std::string name = j.string();
        if (!j.ok) break;
        j.ws();
        if (j.peek() != ':') break;
        ++j.pos;
        j.ws();
        const bool known = name == "src" || name == "text" || name == "src_ja" || name == "text_ja";
        // A known name with a value that is not a string is skipped too, which leaves the field as
        // it was.
        if (!known || j.peek() != '"') {
            j.skip_value();
            continue;
        }
        std::string value = j.string();
        if (name == "src") e.src = hex_hash(value);
        else if (name == "text") e.text = std::move(value);
        else if (name == "src_ja") e.src_ja = hex_hash(value);
        else e.text_ja = std::move(value);
    }
    return e;
}

}  // namespace

void set_lang_dir(const std::string& path) { g_lang_dir = path; }

std::string lang_dir() {
    if (!g_lang_dir.empty()) return g_lang_dir;
    const std::string env = env_text("VL_LANG_DIR");
    if (!env.empty()) return env;
    const std::string exe = exe_dir();
    if (!exe.empty()) {
        // The install folder is the program's folder, or the folder holding its application bundle.
        const fs::path p(exe);
        fs::path install = p;
        // A program in /x/Game.app/Contents/MacOS has /x as its install folder, so a lang folder
        // beside the bundle is tried before the one in its Resources.
        if (p.filename() == "MacOS" && p.parent_path().filename() == "Contents" &&
            p.parent_path().parent_path().extension() == ".app")
            install = p.parent_path().parent_path().parent_path();
        for (const fs::path& dir : {install / "lang", p / "lang", p / ".." / "Resources" / "lang"})
            if (is_dir(dir)) return dir.string();
    }
#ifdef VL_LANG_SOURCE_DIR
    return VL_LANG_SOURCE_DIR;
#else
    return exe.empty() ? "lang" : (fs::path(exe) / "lang").string();
#endif
}

std::vector<std::string> lang_json_files(const std::string& folder) { return files_ending_with(folder, ".json"); }

size_t lang_read_folder(const std::string& folder) {
    const std::vector<std::string> files = lang_json_files(folder);
    for (const std::string& path : files) {
        const std::vector<uint8_t> bytes = read_file(path);
        lang_read_text(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
    // Counts the files listed, including those whose text was rejected.
    return files.size();
}

void lang_read_text(const std::string& path, std::string_view text) {
    Json j{text};
    j.ws();
    if (j.peek() != '{') {
        std::fprintf(stderr, "lang: %s: not a JSON object\n", path.c_str());
        return;
    }
    ++j.pos;
    while (j.ok) {
        j.ws();
        if (j.peek() == '}') return;
        if (j.peek() == ',') {
            ++j.pos;
            continue;
        }
        // At the end of the text string() finds no quote and fails, so an outer object without its
        // closing brace ends in the error message below.
        const std::string key = j.string();
        if (!j.ok) break;
        j.ws();
        if (j.peek() != ':') return;
        ++j.pos;
        j.ws();
        if (j.peek() != '{') {
            j.skip_value();
            continue;
        }
        const LangEntry e = read_entry(j, key);
        if (!j.ok) break;
        lang_table_add(e);
    }
    std::fprintf(stderr, "lang: %s: JSON error near byte %zu\n", path.c_str(), j.pos);
}

}  // namespace vl
