#include "config/config_write.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "base/crumb.h"
#include "base/file_replace.h"
#include "base/paths.h"
#include "base/text.h"
#include "config/config.h"

namespace fs = std::filesystem;

namespace vl {

namespace {

bool has_line_break(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }

// Why a change cannot be written, or empty. A line break would add arbitrary lines; a comment marker would
// be cut off when the file is read again.
std::string refusal(const ConfigEntry& e) {
    const std::string name = "[" + ascii_lower(e.section) + "] " + ascii_lower(e.key);
    if (has_line_break(e.section) || has_line_break(e.key)) return name + ": a name contains a line break";
    if (e.remove) return {};
    if (has_line_break(e.value)) return name + ": the value contains a line break";
    if (config_comment_at(e.value) != std::string::npos)
        return name + ": the value contains \" #\" or \" ;\", which the file would read as a comment";
    return {};
}

// The text written for a value: quoted when the reader would otherwise trim or unquote it.
std::string stored_value(const std::string& v) {
    const bool outer_space = !v.empty() && (config_trim(v).size() != v.size());
    const bool outer_quotes = v.size() >= 2 && v.front() == '"' && v.back() == '"';
    return (outer_space || outer_quotes) ? "\"" + v + "\"" : v;
}

struct FileLines {
    std::vector<std::string> lines;
    bool crlf = false;
};

// False when the file exists but cannot be read (writing would lose it).
bool read_lines(const std::string& path, FileLines& out) {
    std::string text;
    if (!read_whole(path, text)) {
        std::error_code ec;
        return !fs::exists(path, ec) && !ec;
    }
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        const bool last = end == std::string::npos;
        if (last) end = text.size();
        std::string line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
            out.crlf = true;
        }
        out.lines.push_back(std::move(line));
        pos = end + 1;
    }
    return true;
}

bool starts_with_bom(const std::string& s) { return s.compare(0, 3, "\xEF\xBB\xBF") == 0; }

// Applies one entry; appends the changes it makes to `changes`. A key written more than once is changed
// where the reader takes it from: its last line in the section (the reader keeps the last value).
void apply_entry(FileLines& f, const ConfigEntry& e, std::vector<std::string>& changes) {
    const std::string sec = ascii_lower(e.section);
    const std::string key = ascii_lower(e.key);
    const std::string value = stored_value(e.value);
    const std::string line_text = key + " = " + value;
    auto& lines = f.lines;

    std::string current = "game";
    bool seen = false;
    size_t insert_at = 0;
    size_t key_line = std::string::npos;
    for (size_t i = 0; i < lines.size();) {
        std::string t = config_trim(lines[i]);
        if (i == 0 && starts_with_bom(t)) t = config_trim(t.substr(3));
        if (!t.empty() && t[0] == '[' && t.find(']') != std::string::npos) {
            current = ascii_lower(config_trim(t.substr(1, t.find(']') - 1)));
            if (current == sec) {
                seen = true;
                insert_at = i + 1;
            }
            ++i;
            continue;
        }
        if (current != sec || t.empty() || t[0] == '#' || t[0] == ';') {
            ++i;
            continue;
        }
        insert_at = i + 1;
        const size_t eq = t.find('=');
        if (eq == std::string::npos || ascii_lower(config_trim(t.substr(0, eq))) != key) {
            ++i;
            continue;
        }
        if (!e.remove) {
            key_line = i++;
            continue;
        }
        changes.push_back("[" + sec + "] " + key + " removed");
        if (i == 0 && starts_with_bom(lines[0])) {
            lines[0] = "\xEF\xBB\xBF";
            ++i;
        } else {
            lines.erase(lines.begin() + static_cast<long>(i));
        }
    }
    if (key_line != std::string::npos) {
        const std::string& old = lines[key_line];
        const size_t old_eq = old.find('=');
        const size_t comment = config_comment_at(old, old_eq);
        std::string updated = old.substr(0, old_eq + 1) + " " + value;
        if (comment != std::string::npos) updated += old.substr(comment);
        if (updated != old) {
            lines[key_line] = updated;
            changes.push_back("[" + sec + "] " + line_text);
        }
        return;
    }
    if (e.remove) return;

    changes.push_back("[" + sec + "] " + line_text);
    if (seen) {
        lines.insert(lines.begin() + static_cast<long>(insert_at), line_text);
    } else if (sec == "game") {
        // A byte-order mark must stay the first bytes of the file: the reader skips it only there.
        const bool bom = !lines.empty() && starts_with_bom(lines[0]);
        if (bom) lines[0].erase(0, 3);
        lines.insert(lines.begin(), {"[game]", line_text, ""});
        if (bom) lines[0].insert(0, "\xEF\xBB\xBF");
    } else {
        if (!lines.empty() && !config_trim(lines.back()).empty()) lines.push_back("");
        lines.push_back("[" + sec + "]");
        lines.push_back(line_text);
    }
}

// Writes the lines to a new, exclusively created file beside `path` (its folder made when missing) and
// renames it over `path`.
bool write_lines(const std::string& path, const FileLines& f, std::string& error) {
    std::string out;
    const char* eol = f.crlf ? "\r\n" : "\n";
    for (const std::string& line : f.lines) out.append(line).append(eol);
    const FileReplace r = replace_file(path, out, MissingFolder::made);
    std::error_code ec;
    // A linked settings file is replaced where its link points, so that folder is the one named.
    if (r.step == FileReplace::create)
        error = "cannot create a temporary file in " + fs::absolute(r.file, ec).parent_path().string() + ": " +
                std::strerror(r.error);
    else if (r.step == FileReplace::write)
        error = "cannot write " + r.temp + ": " + std::strerror(r.error);
    else if (r.step == FileReplace::rename)
        error = "cannot replace " + r.file + ": " + std::strerror(r.error);
    else if (!r)
        error = replace_failure(r);
    return static_cast<bool>(r);
}

void log_changes(const std::string& path, const std::vector<std::string>& changes) {
    if (changes.empty()) return;
    const std::string name = fs::path(path).filename().string();
    if (name != "vorlyn.ini") {
        crumb("%s: %zu values written", name.c_str(), changes.size());
        return;
    }
    for (size_t i = 0; i < changes.size() && i < 8; ++i) crumb("config: %s", changes[i].c_str());
    if (changes.size() > 8) crumb("config: and %zu more settings", changes.size() - 8);
}

bool fail(const std::string& path, const std::string& why, std::string* error) {
    std::fprintf(stderr, "vorlyn: settings not saved to %s: %s\n", path.c_str(), why.c_str());
    if (error) *error = why;
    return false;
}

}  // namespace

bool config_set_many(const std::string& path, const std::vector<ConfigEntry>& entries, std::string* error) {
    for (const ConfigEntry& e : entries) {
        const std::string why = refusal(e);
        if (!why.empty()) return fail(path, why, error);
    }
    FileLines f;
    if (!read_lines(path, f)) return fail(path, "the file cannot be read", error);
    std::vector<std::string> changes;
    for (const ConfigEntry& e : entries) apply_entry(f, e, changes);
    std::string why;
    if (!write_lines(path, f, why)) return fail(path, why, error);
    log_changes(path, changes);
    return true;
}

bool config_set(const std::string& path, const std::string& section, const std::string& key,
                const std::string& value, std::string* error) {
    return config_set_many(path, {ConfigEntry{section, key, value, false}}, error);
}

}  // namespace vl
