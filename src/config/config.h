// vorlyn.ini: where it is looked for, how it is parsed, and typed reads of its values.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace vl {

struct AppConfig {
    std::string file;  // absolute, normalised path of the file read; empty when none was read
    std::map<std::string, std::map<std::string, std::string>> sections;  // lower-case names -> values
    std::vector<std::string> warnings;  // problems met while reading, each beginning with the file's path

    bool has(const std::string& section, const std::string& key) const;
    std::string get(const std::string& section, const std::string& key, const std::string& def = {}) const;
    // The value as a path: "~" expanded, relative paths taken from the file's folder, normalised.
    std::string path(const std::string& section, const std::string& key) const;
    // 1/on/true/yes and 0/off/false/no, any case; anything else gives the default.
    bool flag(const std::string& section, const std::string& key, bool def) const;
    // The whole value as a finite number; anything else (trailing text, "nan", "inf") gives the default.
    double number(const std::string& section, const std::string& key, double def) const;
};

// The folder the program is installed in (the folder holding an application bundle, else exe_dir()).
std::string install_dir();
// Files to try, in order: the explicit path alone; else $VORLYN_CONFIG alone; else install_dir()/vorlyn.ini
// and user_dir()/vorlyn.ini.
std::vector<std::string> config_candidates(const std::string& explicit_path);
// Loads the first existing candidate. False (with the message) only when a required file is missing or a
// found file cannot be read.
bool config_load(const std::string& explicit_path, AppConfig& config, std::string& error);
// Parses the whole text into config (which the caller starts empty); always true.
bool config_parse(const std::string& text, const std::string& path, AppConfig& config);

// White space as the configuration reader trims it (space, tab, CR, LF, vertical tab, form feed).
std::string config_trim(const std::string& s);
// Offset of the earliest inline-comment marker (" #", "\t#", " ;", "\t;") at or after `from`, or npos.
size_t config_comment_at(const std::string& s, size_t from = 0);

}  // namespace vl
