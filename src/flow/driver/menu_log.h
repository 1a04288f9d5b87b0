// The menu log: an opt-in trace (VL_FLOW_LOG) of the layouts the menus load and of every change of a named
// value they give them, one aligned line each, flushed at once, so that two runs compare line by line.
// Main thread only.
#pragma once

#include <cstdio>
#include <map>
#include <string>

#include "ui/as_value.h"

namespace vl {

struct MenuLog {
    FILE* file = nullptr;  // stderr or the file VL_FLOW_LOG names; null while the log is off
    int frame = 0;         // the flow's step, printed on every line
};

// The process's log, opened on first use: VL_FLOW_LOG unset = off, "1" = standard error, else a file path
// (truncated; one that cannot be opened leaves the log off).
MenuLog& menu_write_log();
// Opens a log by the rule above from a value of VL_FLOW_LOG (null: unset); for tests.
MenuLog menu_log_open(const char* value);

// A script value as the log shows it: undefined, None, True/False, integers in full, other numbers in the
// shortest %g form that reads back exactly, strings quoted with \t \n \' and \\ escaped, "<object>".
std::string menu_value_repr(const as::Value& value);

// "%7d  %-40s %s" with the frame, the scope (its last 40 characters) and the text; nothing when off.
void log_line(const std::string& scope, const std::string& text);
void log_line_to(MenuLog& log, const std::string& scope, const std::string& text);

// Logs "key = value" under the scope when the value's text differs from the last one logged for that
// scope and key in `logged` (the caller's map); nothing, and no map change, while the log is off.
void menu_log_write(const std::string& scope, const std::string& key, const as::Value& value,
                    std::map<std::string, std::string>& logged);

}  // namespace vl
