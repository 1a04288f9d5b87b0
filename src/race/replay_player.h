// The race session: one race, live or replayed. So far the state the application shell reads and writes;
// driving, replaying and drawing races come with the rest of the race-session subsystem. Until then no race
// is ever set up (the race source stays empty), no option is taken and nothing advances.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "net/link_config.h"

namespace vl {

namespace window {
struct Event;
}

class ReplayPlayer {
public:
    // One option of a race's option list; true when the session takes it (values through `next`).
    // None are taken yet.
    bool parse_arg(const std::string& arg, const std::function<std::string()>& next);
    // A window event for the live drive (nothing drives yet).
    void event(const window::Event& e);
    // The same as an unfocused window event: every held input is let go.
    void unfocused();
    // Live: n logic steps; replay: n/60 s. Only meaningful with a race source.
    void advance_frames(int n);
    // Moves a replay's position by `speed` frames.
    void advance_scene(double speed);
    // The window title of a race picture.
    std::string title() const;
    // The play state recorded at the frame; -1 without a recording.
    int32_t play_state(int64_t frame) const;

    std::string source;           // the replay file or drive configuration; empty: no race set up
    int32_t replay_mode = 0;      // 1: a scene replay
    bool speed_on = false;        // the replay speed switch
    double speed = 1.0;
    double scene_frame = 0;       // the scene time in frames
    bool paused = false;
    bool link_on = false;         // the LAN link settings of the configuration are in use
    net::LinkConfig link_config;  // [versus] of the configuration
};

}  // namespace vl
