// Writing settings back into a configuration file in place: only the changed keys' lines are touched;
// comments, order, unknown keys and the line-ending style stay as the user wrote them.
#pragma once

#include <string>
#include <vector>

namespace vl {

struct ConfigEntry {
    std::string section;  // any case
    std::string key;      // any case; written lower-case when a line is added
    std::string value;
    bool remove = false;  // remove every line of the key instead of writing a value
};

// Applies the entries in order and replaces the file through a temporary file in the same folder.
// A value the file format cannot hold (a line break anywhere, or an inline-comment marker " #" / " ;")
// refuses the whole write with a message; a value with outer spaces or outer double quotes is written
// quoted so that it reads back unchanged. False (with `error` set when given) when nothing was written.
bool config_set_many(const std::string& path, const std::vector<ConfigEntry>& entries,
                     std::string* error = nullptr);
bool config_set(const std::string& path, const std::string& section, const std::string& key,
                const std::string& value, std::string* error = nullptr);

}  // namespace vl
