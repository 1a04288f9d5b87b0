/*
 * Collects what a crash report says about the run and puts it in the crash state that the report
 * reads. crash_set keeps the notes in order and publishes them as one text, while the per-picture
 * calls update the screen, the counters and the run marker. crash_note_screen runs before
 * crash_note_rire in a picture, because it arms the timed crash test that the other fires.
 */
#include "service/crash_notes.h"

#include <cstring>
#include <map>
#include <vector>

#include "base/crumb.h"
#include "config/window_modes.h"
#include "flow/card/card_identity.h"
#include "platform/gfx.h"
#include "platform/window.h"
#include "base/crash_record.h"
#include "service/crash_run.h"
#include "service/crash_state.h"

namespace vl {

namespace {

// order holds each key of fields once, in the order of first use.
struct Notes {
    std::map<std::string, std::string> fields;
    std::vector<std::string> order;
    std::string gpu_name;
};

Notes& notes() {
    static Notes* n = new Notes;  // never destroyed: exit handlers still set and read notes
    return *n;
}

// Identities of the [network] section that reports show only by their end.
bool identity_key(const std::string& section, const std::string& key) {
    return section == "network" && (key == "access_code" || key == "chip_id" || key == "keychip");
}

}  // namespace

void crash_set(const std::string& key, const std::string& value) {
    Notes& n = notes();
    if (n.fields.find(key) == n.fields.end()) n.order.push_back(key);
    n.fields[key] = value;
    // The whole text is built anew for each change, since the report reads it as one block. Line
    // breaks inside a value become spaces, to keep one note on one line.
    std::string text;
    for (const std::string& k : n.order) {
        std::string v = n.fields[k];
        for (char& c : v)
            if (c == '\n') c = ' ';
        text += k + ": " + v + "\n";
    }
    crash::g_state.head.publish(text);
}

std::string crash_get(const std::string& key) {
    const Notes& n = notes();
    const auto it = n.fields.find(key);
    return it == n.fields.end() ? std::string() : it->second;
}

void crash_note_screen(const std::string& name) {
    crash::State& s = crash::g_state;
    // Only the 63 characters that are stored are compared; otherwise a longer name would differ
    // and be published again on every picture.
    if (std::strncmp(name.c_str(), s.screen.read(), 63) != 0) {
        s.screen.publish(name.data(), name.size() > 63 ? 63 : name.size());
        crumb("screen %s", name.empty() ? "(none)" : name.c_str());
        // Armed once: when the screen is reached at picture 500 with test_at_after 60, the test
        // falls due at 560.
        if (s.test_at[0] && name == s.test_at && s.test_at_picture.load() < 0)
            s.test_at_picture.store(g_crash_rire.picture.load(std::memory_order_relaxed) + s.test_at_after);
    }
    if (!s.marker[0]) return;
    const int64_t now = crash::now_seconds();
    const int64_t written = crash::marker_written();
    // A marker written at second 100 is renewed at 110, or from 101 on when the screen has
    // changed, so quick changes cost at most one write a second.
    if (now - written > 9 || (now > written && name != crash::marker_screen())) {
        crash::marker_screen() = name;
        crash::write_marker();
    }
}

std::string crash_screen() { return crash::g_state.screen.read(); }

void crash_note_rire(int64_t picture, int64_t race_frame, int64_t play_state) {
    g_crash_rire.picture.store(picture, std::memory_order_relaxed);
    const int64_t due = crash::g_state.test_at_picture.load();
    if (due >= 0 && picture >= due) crash_test(crash::g_state.test_at_kind);
    if (race_frame >= 0) {
        g_crash_rire.race_frame.store(race_frame, std::memory_order_relaxed);
        g_crash_rire.play_state.store(static_cast<int32_t>(play_state), std::memory_order_relaxed);
    }
}

void crash_race_begin(const std::string& name) {
    // Races count from 1, as fetch_add gives the value before the addition.
    const uint32_t n = g_crash_rire.races.fetch_add(1) + 1;
    g_crash_rire.race_open.store(1);
    g_crash_rire.race_frame.store(0, std::memory_order_relaxed);
    g_crash_rire.play_state.store(-1, std::memory_order_relaxed);
    crumb("race %u start: %s", n, name.c_str());
    crash_set("race", std::to_string(n) + ": " + name);
}

void crash_race_end(const std::string& reason) {
    // The exchange lets one end count per start; a second call finds 0 and returns.
    if (g_crash_rire.race_open.exchange(0) != 1) return;
    crumb("race %u end: %s", g_crash_rire.races.load(), reason.c_str());
    const std::string race = crash_get("race");
    // A note that already carries an end is left as it is.
    if (!race.empty() && race.find(" (ended") == std::string::npos)
        crash_set("race", race + " (ended: " + reason + ")");
}

void crash_note_config(const AppConfig& config) {
    std::string text;
    for (const auto& [section, keys] : config.sections) {
        if (section == "pad" || section == "wheel" || section == "keys") continue;
        for (const auto& [key, value] : keys)
            text += "  [" + section + "] " + key + " = " + (identity_key(section, key) ? id_tail(value) : value) + "\n";
    }
    if (text.empty()) text = "  (no vorlyn.ini: every setting at its default)\n";
    crash::g_state.settings.publish(text);
}

void crash_note_gpu() {
    const gfx::Backend backend = gfx::query_backend();
    const std::string kind = backend == gfx::Backend::gl ? "OpenGL core" : "other";
    const std::string device = gfx::is_valid() ? gfx::device_name() : std::string();
    std::string value = kind;
    if (!device.empty()) value += ", " + device;
    notes().gpu_name = gpu_display_name(device.empty() ? "?" : device) + " · " + "OpenGL";
    value += ", window " + std::to_string(window::width()) + "x" + std::to_string(window::height());
    crash_set("gpu_device", value);
    crumb("graphics: %s", value.c_str());
}

const std::string& gpu_name() { return notes().gpu_name; }

}  // namespace vl
