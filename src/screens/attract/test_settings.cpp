/*
 * Keeps one settings record and one counters record for the whole run and moves them between
 * memory and two configuration files. A table of keys drives both the reading and the saving of
 * the settings, so the two directions cannot disagree on a name. test_mode_setup supplies the
 * paths and the snapshot that saving compares against; until it has run, both save functions find
 * empty paths and report success without writing. Callers edit the records in place, and nothing
 * reaches a file before a save is asked for. Time is counted in frames in memory and stored as
 * whole seconds.
 */
#include "screens/attract/test_settings.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "base/counts.h"
#include "config/config.h"
#include "config/config_write.h"

namespace vl {
namespace {

// One key of [test]: either an integer with its range or a switch.
struct SettingKey {
    const char* key;
    // In each row exactly one of number and flag is non-null. The code tests flag first, and lo
    // and hi matter only for numbers.
    int TestSettings::*number;
    bool TestSettings::*flag;
    int lo, hi;
};

// The size is fixed, so a new setting needs a row and a larger count; a count above the rows would
// leave an entry with a null key. Changed settings are handed to the writer in this order.
const SettingKey kKeys[16] = {
    {"game_volume", &TestSettings::game_volume, nullptr, 0, 15},
    {"attract_volume", &TestSettings::attract_volume, nullptr, 0, 15},
    {"coin_chute", &TestSettings::coin_chute, nullptr, 1, 9},
    {"card_cost", &TestSettings::card_cost, nullptr, 1, 9},
    {"game_cost", &TestSettings::game_cost, nullptr, 1, 9},
    {"continue_cost", &TestSettings::continue_cost, nullptr, 1, 9},
    {"extra_lap_cost", &TestSettings::extra_lap_cost, nullptr, 1, 9},
    {"free_play", nullptr, &TestSettings::free_play, 0, 0},
    {"pcb_id", &TestSettings::pcb_id, nullptr, 0, 3},
    {"ic_card_rw", nullptr, &TestSettings::ic_card_rw, 0, 0},
    {"ic_card_vendor", nullptr, &TestSettings::ic_card_vendor, 0, 0},
    {"steering_power", nullptr, &TestSettings::steering_power, 0, 0},
    {"wins_and_remains", nullptr, &TestSettings::wins_and_remains, 0, 0},
    {"event_mode", &TestSettings::event_mode, nullptr, 0, 4},
    {"event_mode_dist", &TestSettings::event_mode_dist, nullptr, 0, 1},
    {"event_mode_count", &TestSettings::event_mode_count, nullptr, 2, 4},
};

struct Files {
    std::string config, bookkeeping;
    TestSettings saved;       // the values last read from or written to the file: a save writes the others
    bool attract_level = false;
};

// Built on the first call, so it does not depend on the order in which static objects of other
// sources are constructed.
Files& files() {
    static Files f;
    return f;
}

// Gives both the form written to the file and the form compared with the snapshot, so a setting
// counts as changed exactly when its written text would differ.
std::string text_of(const TestSettings& s, const SettingKey& k) {
    if (k.flag) return s.*k.flag ? "on" : "off";
    return std::to_string(s.*k.number);
}

// Halves away from zero, then into the key's range (the double is finite: the reader refuses the rest).
int clamped(double v, int lo, int hi) {
    // The range test is made on the double, before the cast, because casting a double outside the
    // range of int is undefined. For game_volume, 7.5 becomes 8 and 99.6 becomes 15.
    const double r = std::round(v);
    if (r <= lo) return lo;
    if (r >= hi) return hi;
    return static_cast<int>(r);
}

void read_settings(const std::string& path) {
    AppConfig config;
    std::string error;
    if (!config_load(path, config, error) || config.file.empty()) return;
    TestSettings& s = test_settings();
    for (const SettingKey& k : kKeys) {
        // A key missing from the file keeps the value already in the record, which is the default
        // when called from setup.
        if (!config.has("test", k.key)) continue;
        if (k.flag)
            s.*k.flag = config.flag("test", k.key, s.*k.flag);
        else
            s.*k.number = clamped(config.number("test", k.key, s.*k.number), k.lo, k.hi);
    }
}

// A count as the file holds it: truncated toward zero; a missing key or a value that is not a number is 0.
int64_t count_of(const AppConfig& config, const char* key) {
    const double v = config.number("bookkeeping", key, 0);
    // The limits lie just inside the 64-bit range (about 9.22e18), so the cast below is defined. A
    // larger value becomes 0 instead of being held at the limit.
    if (v >= 9.2e18 || v <= -9.2e18) return 0;
    return static_cast<int64_t>(std::trunc(v));
}

// Seconds of the books as frames, held where the frame count would leave its range.
int64_t frames_of(int64_t seconds) { return std::clamp(seconds, INT64_MIN / 60, INT64_MAX / 60) * 60; }

// Between the 32-bit and the 64-bit range the value is held: 3000000000 becomes 2147483647.
int32_t count32(const AppConfig& config, const char* key) {
    const int64_t v = count_of(config, key);
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// A failed load leaves the counters untouched; setup has zeroed them beforehand.
void read_bookkeeping(const std::string& path) {
    AppConfig config;
    std::string error;
    if (!config_load(path, config, error) || config.file.empty()) return;
    TestBookkeeping& b = test_bookkeeping();
    b.power_frames = frames_of(count_of(config, "power_seconds"));
    b.play_frames = frames_of(count_of(config, "play_seconds"));
    b.plays = count32(config, "plays");
    b.continues = count32(config, "continues");
    b.plays_without_card = count32(config, "plays_without_card");
    b.story = count32(config, "story");
    b.ta = count32(config, "ta");
    b.ghost = count32(config, "ghost");
    b.event = count32(config, "event");
    b.versus = count32(config, "versus");
}

}  // namespace

TestSettings& test_settings() {
    static TestSettings settings;
    return settings;
}

TestBookkeeping& test_bookkeeping() {
    static TestBookkeeping counters;
    return counters;
}

// The saved snapshot is left alone, so the next save writes the defaults that differ from it.
void test_settings_reset() { test_settings() = TestSettings{}; }

// A quadratic in level / 15, with levels above 15 treated as 15. Level 1 gives about -17 dB.
float test_volume_db(int level) {
    if (level <= 0) return -99.0f;
    const float x = float(std::min(level, 15)) / 15.0f;
    return std::fmaf(std::fmaf(-20.25f, x, 42.492855f), x, -19.742857f);
}

float test_sound_level(bool attract) {
    const int v = attract ? test_settings().attract_volume : test_settings().game_volume;
    if (v == 10) return 1.0f;
    // The added 0.414 cancels the curve's value at level 10, making the gain relative to that
    // level. Level 15 gives about 2.91 dB, a gain near 1.40; level 0 gives a tiny gain, not zero.
    const float db = v < 1 ? -98.58572f : test_volume_db(v) + 0.41428635f;
    return std::pow(10.0f, db / 20.0f);
}

bool test_mode_attract_level() { return files().attract_level; }
void test_mode_set_attract_level(bool attract) { files().attract_level = attract; }

void test_mode_setup(const std::string& config_path, const std::string& bookkeeping_path) {
    Files& f = files();
    f.config = config_path;
    f.bookkeeping = bookkeeping_path;
    test_settings_reset();
    if (!config_path.empty()) read_settings(config_path);
    // Taken after clamping: a file value of 99 for game_volume is 15 in both records, so a save
    // does not rewrite it until the setting changes.
    f.saved = test_settings();
    test_bookkeeping() = TestBookkeeping{};
    if (!bookkeeping_path.empty()) read_bookkeeping(bookkeeping_path);
    const TestSettings& s = test_settings();
    std::fprintf(stderr, "test mode: settings %s (game volume %d = %.2f dB, attract %d = %.2f dB), bookkeeping %s\n",
                 config_path.empty() ? "factory (not saved)" : config_path.c_str(), s.game_volume,
                 test_volume_db(s.game_volume), s.attract_volume, test_volume_db(s.attract_volume),
                 bookkeeping_path.empty() ? "not saved" : bookkeeping_path.c_str());
}

bool test_event_mode_on() { return test_settings().event_mode > 0; }

bool test_event_double_distance() { return test_settings().event_mode > 0 && test_settings().event_mode_dist == 1; }

bool test_settings_save() {
    Files& f = files();
    if (f.config.empty()) return true;
    const TestSettings& s = test_settings();
    std::vector<ConfigEntry> entries;
    for (const SettingKey& k : kKeys) {
        const std::string now = text_of(s, k);
        if (now != text_of(f.saved, k)) entries.push_back({"test", k.key, now});
    }
    if (entries.empty()) return true;
    if (!config_set_many(f.config, entries)) {
        // The snapshot stays: the next save tries the same keys again.
        std::fprintf(stderr, "test mode: could not write %s\n", f.config.c_str());
        return false;
    }
    std::fprintf(stderr, "test mode: %zu setting(s) saved to %s\n", entries.size(), f.config.c_str());
    // Moved forward only after a successful write.
    f.saved = s;
    return true;
}

// Changes memory only; the file follows at the next race or explicit save.
void test_bookkeeping_frame(const std::string& screen) {
    TestBookkeeping& b = test_bookkeeping();
    count_add(b.power_frames, 1);
    if (screen != "test_mode" && screen != "attract") count_add(b.play_frames, 1);
}

// The counters overlap: a continued race adds to both plays and continues. An event race counts
// under event whatever its mode, and an unlisted mode adds to plays without a category. The result
// tells only whether the save worked; the counts stay raised either way.
bool test_bookkeeping_race(const std::string& origin, int mode, bool card_in, bool event) {
    TestBookkeeping& b = test_bookkeeping();
    count_add(b.plays, 1);
    if (origin == "continue") count_add(b.continues, 1);
    if (!card_in) count_add(b.plays_without_card, 1);
    if (event) {
        count_add(b.event, 1);
    } else {
        switch (mode) {
            case 1: count_add(b.story, 1); break;
            case 2: count_add(b.ta, 1); break;
            case 3: count_add(b.ghost, 1); break;
            case 4: count_add(b.versus, 1); break;
            default: break;
        }
    }
    return test_bookkeeping_save();
}

// Writes whole seconds and leaves the frame counters as they are, so 7559 frames are stored as 125
// while the odd 59 stay in memory until the program ends.
bool test_bookkeeping_save() {
    const std::string& path = files().bookkeeping;
    if (path.empty()) return true;
    const TestBookkeeping& b = test_bookkeeping();
    const auto n = [](int64_t v) { return std::to_string(v); };
    const std::vector<ConfigEntry> entries = {
        {"bookkeeping", "power_seconds", n(b.power_frames / 60)},
        {"bookkeeping", "play_seconds", n(b.play_frames / 60)},
        {"bookkeeping", "plays", n(b.plays)},
        {"bookkeeping", "continues", n(b.continues)},
        {"bookkeeping", "plays_without_card", n(b.plays_without_card)},
        {"bookkeeping", "story", n(b.story)},
        {"bookkeeping", "ta", n(b.ta)},
        {"bookkeeping", "ghost", n(b.ghost)},
        {"bookkeeping", "event", n(b.event)},
        {"bookkeeping", "versus", n(b.versus)},
    };
    return config_set_many(path, entries);
}

}  // namespace vl
