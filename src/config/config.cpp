/*
 * Finds the settings file, parses it into a map of sections and keys, and answers typed questions
 * about the values. config_load takes the paths from config_candidates in order and hands the text
 * of the first existing file to config_parse, which fills the sections and collects warnings.
 * Section and key names are lowered both when stored and when looked up, so their case does not
 * matter. The readers return a default or an empty string instead of failing, and path() also
 * needs the file name that config_parse recorded.
 */
#include "config/config.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "base/paths.h"
#include "base/switches.h"
#include "base/text.h"
#include "data/folders.h"

namespace fs = std::filesystem;

namespace vl {

namespace {

// Holding "\r" here is what makes files with CRLF line ends work: lines are split at "\n" and the
// rest is trimmed off.
constexpr const char* kSpace = " \t\r\n\v\f";

// The value part of a key line: trimmed, inline comment cut, surrounding quotes removed.
std::string clean_value(const std::string& raw) {
    // The comment is cut before the quotes are looked at, so that in "a b" ; note the closing
    // quote becomes the last character and the value is a b.
    std::string v = config_trim(raw);
    const size_t cut = config_comment_at(v);
    if (cut != std::string::npos) v = config_trim(v.substr(0, cut));
    // One pair of quotes is removed and the inside is not trimmed again, so quotes can keep outer
    // spaces. The size test stops a lone quote from counting as both ends.
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    return v;
}

}  // namespace

std::string config_trim(const std::string& s) {
    const size_t b = s.find_first_not_of(kSpace);
    if (b == std::string::npos) return {};
    const size_t e = s.find_last_not_of(kSpace);
    return s.substr(b, e - b + 1);
}

size_t config_comment_at(const std::string& s, size_t from) {
    // A marker needs white space before it: "a#b" has none, "a #b" gives 1. Comparing i + 1 with
    // the size keeps an empty string from wrapping below zero.
    for (size_t i = from; i + 1 < s.size(); ++i)
        if ((s[i] == ' ' || s[i] == '\t') && (s[i + 1] == '#' || s[i + 1] == ';')) return i;
    return std::string::npos;
}

std::string install_dir() {
    const std::string exe = exe_dir();
    if (exe.empty()) return exe;
    const fs::path p(exe);
    const fs::path contents = p.parent_path();
    const fs::path bundle = contents.parent_path();
    // With the program in /apps/V.app/Contents/MacOS this gives /apps, the folder beside which
    // users put their files.
    if (p.filename() == "MacOS" && contents.filename() == "Contents" && bundle.extension() == ".app")
        return bundle.parent_path().string();
    return exe;
}

std::vector<std::string> config_candidates(const std::string& explicit_path) {
    if (!explicit_path.empty()) return {explicit_path};
    const std::string env = env_text("VORLYN_CONFIG");
    if (!env.empty()) return {env};
    std::vector<std::string> out;
    const std::string inst = install_dir();
    if (!inst.empty()) out.push_back((fs::path(inst) / "vorlyn.ini").string());
    out.push_back((fs::path(user_dir()) / "vorlyn.ini").string());
    return out;
}

bool config_load(const std::string& explicit_path, AppConfig& config, std::string& error) {
    config = AppConfig{};
    // The same two conditions that make config_candidates return a single path; the two must stay
    // in step, or a missing file would be reported or ignored wrongly.
    const bool required = !explicit_path.empty() || !env_text("VORLYN_CONFIG").empty();
    for (const std::string& candidate : config_candidates(explicit_path)) {
        if (!is_file(candidate)) {
            if (required) {
                error = "config file " + candidate + " not found";
                return false;
            }
            continue;
        }
        std::string text;
        // A file that exists but cannot be read ends the search with an error, even when it was
        // optional and another candidate follows.
        if (!read_whole(candidate, text)) {
            error = "config file " + candidate + " could not be read";
            return false;
        }
        std::error_code ec;
        fs::path abs = fs::absolute(candidate, ec);
        if (ec) abs = candidate;
        config_parse(text, abs.lexically_normal().string(), config);
        return true;
    }
    // No file at all is a success: config stays empty, file included, and the readers give their
    // defaults.
    return true;
}

bool config_parse(const std::string& text, const std::string& path, AppConfig& config) {
    config.file = path;
    // Keys that stand before the first section line belong to [game].
    std::string section = "game";
    size_t line_no = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string raw = text.substr(pos, end - pos);
        pos = end + 1;
        ++line_no;
        // A UTF-8 byte order mark would otherwise stick to the first section or key and spoil its
        // name.
        if (line_no == 1 && raw.compare(0, 3, "\xEF\xBB\xBF") == 0) raw.erase(0, 3);
        const std::string t = config_trim(raw);
        if (t.empty() || t[0] == '#' || t[0] == ';') continue;
        const std::string where = path + ":" + std::to_string(line_no) + ": ";
        if (t[0] == '[') {
            const size_t close = t.find(']');
            if (close == std::string::npos) {
                config.warnings.push_back(where + "bad section line: " + t);
                continue;
            }
            section = ascii_lower(config_trim(t.substr(1, close - 1)));
            continue;
        }
        const size_t eq = t.find('=');
        if (eq == std::string::npos) {
            config.warnings.push_back(where + "not key = value: " + t);
            continue;
        }
        // The first "=" splits the line, so a value may contain more of them. A repeated key takes
        // its last value, and a section that appears twice is merged.
        config.sections[section][ascii_lower(config_trim(t.substr(0, eq)))] = clean_value(t.substr(eq + 1));
    }
    return true;
}

// True for a key with an empty value too; get() then returns the empty string and not its default.
bool AppConfig::has(const std::string& section, const std::string& key) const {
    const auto s = sections.find(ascii_lower(section));
    return s != sections.end() && s->second.count(ascii_lower(key)) != 0;
}

std::string AppConfig::get(const std::string& section, const std::string& key, const std::string& def) const {
    const auto s = sections.find(ascii_lower(section));
    if (s == sections.end()) return def;
    const auto k = s->second.find(ascii_lower(key));
    return k == s->second.end() ? def : k->second;
}

std::string AppConfig::path(const std::string& section, const std::string& key) const {
    std::string v = get(section, key);
    if (v.empty()) return v;
    if (v == "~" || v.rfind("~/", 0) == 0 || v.rfind("~\\", 0) == 0) {
        const std::string home = env_text("HOME");
        // The slash stays in the remainder: with HOME=/home/u, "~/x" becomes /home/u/x. Without
        // HOME it becomes ./x, which is then taken from the file's folder below.
        v = (home.empty() ? std::string(".") : home) + v.substr(1);
    }
    fs::path p(v);
    if (!p.has_root_directory() && !file.empty()) {
        std::error_code ec;
        fs::path dir = fs::absolute(fs::path(file), ec).parent_path();
        p = dir / p;
    }
    return lexically_normal(p.string());
}

bool AppConfig::flag(const std::string& section, const std::string& key, bool def) const {
    const std::string v = ascii_lower(get(section, key));
    if (v == "1" || v == "on" || v == "true" || v == "yes") return true;
    if (v == "0" || v == "off" || v == "false" || v == "no") return false;
    return def;
}

double AppConfig::number(const std::string& section, const std::string& key, double def) const {
    const std::string v = get(section, key);
    if (v.empty()) return def;
    char* end = nullptr;
    const double d = std::strtod(v.c_str(), &end);
    // strtod stops at the first character it cannot use, so "12px" ends early and gives the
    // default.
    if (end != v.c_str() + v.size()) return def;
    // Callers clamp or convert to integers: a non-finite value is never a usable setting.
    if (!std::isfinite(d)) return def;
    return d;
}

}  // namespace vl
