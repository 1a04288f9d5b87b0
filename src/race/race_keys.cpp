// The race keys and the window title of a race picture.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "config/keys.h"
#include "base/switches.h"
#include "drive/kova_client.h"
#include "platform/window.h"
#include "race/race_frames.h"
#include "race/replay_player.h"

namespace vl {

namespace {

// The two switches are read on the first call and the answer is kept, so changing either one later
// in the run has no effect.
bool gear_log_on() {
    static const bool on = switch_set("VL_GEAR_LOG") || switch_set("VL_INPUT_LOG");
    return on;
}

// Both tables are indexed by the camera mode 0, 1 or 2, in the order the camera key steps through.
// `--replay-cam` uses the same numbers.
constexpr const char* kLiveCameras[3] = {"game camera", "chase camera", "side camera"};
constexpr const char* kReplayCameras[3] = {"recorded camera", "chase camera", "side camera"};

}  // namespace

void ReplayPlayer::event(const window::Event& e) {
    using window::EventType;
    if (rire) {
        // Once the window loses focus, the release of a held key may never arrive here. Dropping
        // all held keys at once keeps the gas or a steering key from sticking.
        if (e.type == EventType::unfocused) {
            keys.fill(0);
            key_down.fill(false);
            return;
        }
        if (e.type != EventType::key_down && e.type != EventType::key_up) return;
        // The table is indexed by the key code itself, so the range test guards the write. A code
        // outside the range still reaches the binding tests below.
        if (e.key_code >= 1 && e.key_code <= key::kMaxCode) key_down[static_cast<size_t>(e.key_code)] = e.type == EventType::key_down;
        const KeyBindings& b = key_bindings();
        static constexpr KeyAction kHeld[4] = {KeyAction::gas, KeyAction::brake, KeyAction::left, KeyAction::right};
        const double now = now_seconds();
        for (size_t i = 0; i < 4; ++i) {
            // Each action is worked out again from the whole key table, not from this event alone.
            // Its time moves only when the state flips, so repeats of a held key leave `key_time`
            // as it was.
            const uint8_t held = b.held(kHeld[i], key_down.data()) ? 1 : 0;
            if (held != keys[i]) key_time[i] = now;
            keys[i] = held;
        }
        if (e.type != EventType::key_down) return;
        const int mods = static_cast<int>(e.modifiers);
        if (b.is(KeyAction::shift_down, e.key_code, mods)) {
            key_time[4] = now;
            // Stops at -1: lever 3 goes to 2, 0 goes to -1, and -1 is first lifted to 0 and so
            // ends at -1 again.
            lever = std::max(lever, 0) - 1;
        } else if (b.is(KeyAction::shift_up, e.key_code, mods)) {
            key_time[4] = now;
            // Stops at 6: lever -1 goes to 0, 5 goes to 6, and 6 is first cut to 5 and so ends at
            // 6 again.
            lever = std::min(lever, 5) + 1;
        }
        static constexpr KeyAction kGears[8] = {KeyAction::gear1, KeyAction::gear2, KeyAction::gear3, KeyAction::gear4,
                                                KeyAction::gear5, KeyAction::gear6, KeyAction::gear_r, KeyAction::gear_n};
        for (KeyAction a : kGears) {
            if (!b.is(a, e.key_code, mods)) continue;
            const int g = key_gear_select(a);
            lever = g <= 5 ? g : -1;
            key_time[4] = now;
            if (gear_log_on()) std::fprintf(stderr, "drive: key %s -> lever %d\n", key_action_name(a), lever);
        }
        // Repeats count for the lever keys above but end here, so holding a key down does not
        // cycle the camera or ask for the view or a restart again and again.
        if (e.key_repeat) return;
        if (dev_controls && b.is(KeyAction::camera, e.key_code, mods)) replay_cam = (replay_cam + 1) % 3;
        if (b.is(KeyAction::view, e.key_code, mods)) view_request = true;
        if (dev_controls && b.is(KeyAction::restart, e.key_code, mods)) restart_asked = true;
        return;
    }

    if (e.type != EventType::key_down) return;
    const double jump = (e.modifiers & kModShift) ? 600 : 60;
    switch (e.key_code) {
    case key::kSpace: paused = !paused; break;
    case key::kComma:
        // Lands on a whole frame even from a blended time: 12.4 goes to 11 here and to 13 with the
        // period key. Pausing keeps the picture there.
        scene_time = std::floor(scene_time) - 1;
        paused = true;
        break;
    case key::kPeriod:
        scene_time = std::floor(scene_time) + 1;
        paused = true;
        break;
    case 'C': replay_cam = (replay_cam + 1) % 3; break;
    case key::kRight: scene_time += jump; break;
    case key::kLeft: scene_time -= jump; break;
    default: break;
    }
    const ReplayTrack* player = player_track_or_null(replay);
    const double first = player ? player->first : 0;
    // The lower bound is applied last, so it wins if the last frame lies before the track's first
    // one. This and the resets below run on every key press, also for keys without a case above.
    scene_time = std::max(std::min(scene_time, static_cast<double>(last_frame())), first);
    past_end = 0;
    past_end_ees = 0;
    held_time = 0;
}

std::string ReplayPlayer::title() const {
    char text[200];
    const int frame = static_cast<int>(scene_time);
    const ReplayTrack* player = player_track_or_null(replay);
    const double speed = player ? player->lookup(frame).speed / 0.926 : 0.0;
    // Keeps the index inside the three camera names whatever `replay_cam` holds.
    const int cam = std::clamp(replay_cam, 0, 2);
    if (rire) {
        const bool ended = !client || !client->running();
        std::snprintf(text, sizeof text, "vorlyn - drive frame %d%s, %s, %.0f km/h, gear %d", frame,
                      ended ? " (ended, R = new race)" : "", kLiveCameras[cam], speed, lever);
    } else {
        // Stays -1 unless the camera lookup fills it in, and then the title leaves the shot out.
        int shot = -1;
        replay.camera(frame, replay_cam, &shot);
        char shot_text[24] = "";
        if (shot >= 0) std::snprintf(shot_text, sizeof shot_text, " shot %d", shot);
        std::snprintf(text, sizeof text, "vorlyn - replay frame %d / %d%s, %s%s, %.0f km/h", frame,
                      player ? player->last : -1, paused ? " (paused)" : "", kReplayCameras[cam], shot_text, speed);
    }
    return text;
}

}  // namespace vl
