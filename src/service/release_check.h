// The release check: once per run, in the background, the release feed is asked for the newest release;
// the answer is kept as one shared record (the launcher, the pause menu and the self-update read it) and
// stored in update_check.json, which stands in for a failed check for up to seven days.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "config/config.h"

namespace vl {

struct UpdateInfo {
    int32_t state = 0;  // 0 no check, 1 checking, 2 a newest release is known, 3 failed
    std::string current;        // this program's version (empty in a development build)
    std::string latest;         // the newest release's tag
    std::string page_url;       // its web page (https only)
    std::string asset_url;      // this platform's package
    std::string asset_name;
    std::string manifest_url;   // "vorlyn-update.json"
    std::string signature_url;  // "vorlyn-update.json.sig"
    std::vector<std::string> notes;  // at most six lines of release notes
    bool newer = false;
    bool from_cache = false;
};

// This program's version: VL_UPDATE_VERSION when set (empty unless it is "v" and a digit first), else the
// version built in (empty in a development build).
std::string program_version();
// -1, 0 or 1: the order of two versions read as four numbers ("v" optional, suffixes ignored).
int compare_versions(const std::string& a, const std::string& b);
// At most max_lines display lines of Markdown release notes.
std::vector<std::string> release_note_lines(const std::string& text, size_t max_lines);
// Whether a release asset is this platform's package.
bool platform_asset(const std::string& name);
// The feed asked: VL_UPDATE_URL when set and not empty, else the built-in feed.
std::string release_feed_url();

// Starts the check in the background (only the first call of a run does anything); returns at once.
void update_check_start(const AppConfig& config);
// A copy of the shared record.
UpdateInfo update_info();
// The blocking check for the command line: no cache, nothing published. error receives the failure text.
UpdateInfo update_check_now(std::string* error);

namespace detail {
// One check as both forms make it (the background form falls back to and refreshes update_check.json).
UpdateInfo release_check_ask(const std::string& url, UpdateInfo info, bool background, std::string* error);
// Why no check is made ("off ([network] update_check = off)", ...); empty when one is made.
std::string release_no_check_reason(const AppConfig& config, const std::string& current);
// For tests: the clock the cache's age is measured with (null: the system's).
void release_check_clock(int64_t (*now)());
}  // namespace detail

}  // namespace vl
