// The launcher's live check of the chosen community server: the game protocol's ping, then the server's
// status endpoint asked about the card and its car. Each check runs on a detached thread of its own and
// publishes into a record shared with the launcher; a check number decides which thread may publish, so a
// slow check of an old server or card never overwrites a newer result. The status answer is read by text
// search, without building a tree.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace vl {

struct ServerCheckResult {
    enum State : int32_t { kNone = 0, kChecking = 1, kAnswered = 2, kFailed = 3 };
    int32_t state = kNone;
    std::string message;  // why it failed; may hold "$1"
    std::string detail;   // replaces "$1"
    double ms = 0;        // the ping's time
    bool looked_up = false;
    std::string server, version, shop;
    int32_t known = -1;  // 1 known, 0 new card, -1 not said, -2 a lookup of a newly entered card is due
    int32_t cars = 0;
    int32_t tickets = 0;
    bool banned = false;
    std::string driver;
    int32_t plays = -1;
    int32_t crowns = -1;
    double last_played = -1;  // seconds since 1970
    bool has_car = false;
    int32_t model = 0, visual_model = 0, default_color = 0, custom_color = 0, wheel = 0, wheel_color = 0;
    int32_t aero = 0, bonnet = 0, wing = 0, mirror = 0, neon = 0, trunk = 0;
    int32_t plate_frame = 0, plate_frame_color = 0, plate_number = 0, aura = 0;
    std::string title, car_driver;
    int32_t level = 8;
    int32_t tune_power = 0, tune_handling = 0, car_plays = 0, story_cleared = 0, vs_stars = 0;
    bool story_complete = false;
};

// Shared by the launcher and its check threads (held by shared_ptr, so a thread outliving the launcher
// still has it). Every field is guarded by the mutex.
struct ServerCheck {
    std::mutex mutex;
    uint32_t latest = 0;  // the newest check asked for; only its thread may publish
    ServerCheckResult result;
    uint32_t result_number = 0;
    uint32_t changes = 0;  // raised on every start and every publication
};

// Percent-encoding for a URL query: letters, digits, '-', '.' and '_' pass, every other byte is %XX.
std::string query_escape(const std::string& text);
// The index of the value after `"key"`, blanks (space, line feed) and a colon; -1 when the key is absent.
// The first match anywhere in the text wins.
long json_value(const std::string& text, const std::string& key);
// The string value of the key (escapes decoded); false, with `out` unchanged, when missing or no string.
bool json_string(const std::string& text, const std::string& key, std::string& out);
// 1 for true, 0 for false, -1 otherwise or when missing.
int json_bool(const std::string& text, const std::string& key);

// What the player is told about a transport error text; sets `detail` when the text is shown as it is.
std::string check_failure_message(const std::string& error, std::string& detail);

// One check: the ping (time-out 4 s), then, when the server answered as a game server, the status request.
ServerCheckResult run_check(const std::string& server, const std::string& access_code, const std::string& chip_id,
                            bool insecure);
// Stores the result when `number` is still the newest check, with one "launcher: " log line; else nothing.
bool publish_check(ServerCheck& check, uint32_t number, const ServerCheckResult& result, const std::string& server,
                   const std::string& access_code);
// Starts the next check: with an empty server a new result (state 0) and no thread; otherwise the state
// becomes "checking" only when it was "none" (the last answer stays visible) and a detached thread runs it.
// Returns the check's number.
uint32_t start_server_check(const std::shared_ptr<ServerCheck>& check, const std::string& server,
                            const std::string& access_code, const std::string& chip_id, bool insecure);
// The record after an edit: of the server (a new result, "checking" when a server is set) or of the card
// (only the card's fields reset; `known` -2 when the new code is a valid card number).
void server_check_server_edited(ServerCheck& check, bool server_set);
void server_check_card_edited(ServerCheck& check, const std::string& access_code);

}  // namespace vl
