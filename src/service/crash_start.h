// Crash reports at start: before this run writes its own marker, the markers of runs that ended without
// their normal exit become "unclean-exit" reports, at most the 20 newest report ids are kept, reports of
// other runs than play runs are set aside, and the waiting ones are sent or marked by [network]
// crash_reports and the player's answer. Also the small readers the upload shares.
#pragma once

#include <map>
#include <string>

#include "config/config.h"

namespace vl {

// Once per play run, on the main thread, right before crash_run_begin. May show the consent dialog.
void crash_reports_at_start(const AppConfig& config, bool online, const std::string& server, bool may_ask);

namespace crash {

// One report (or run marker) read from disk.
struct Report {
    std::string path;
    std::string content;
    std::map<std::string, std::string> fields;  // the "key: value" header up to the first empty line
    std::string body;      // the text before the log section (the whole text without one)
    std::string log_part;  // the text after the log section's header line
};

Report parse_report(const std::string& path, const std::string& text);
// Renames the file to path + "." + state ("sent", "rejected", "local", "unsent"); logs a failure.
void mark(const std::string& path, const std::string& state);
// The bare host of a URL (no scheme, port or path).
std::string host_of(const std::string& url);
// The folder crash reports and run markers live in.
std::string crash_folder();
// The community server that takes crash reports outside online runs.
std::string builtin_crash_server();

}  // namespace crash
}  // namespace vl
