// The key script for unattended runs: VL_KEY_SCRIPT holds timed inputs (key chords, typed text, mouse
// moves, clicks and wheel turns, the scripted gamepad's buttons and stick) at absolute picture numbers or
// relative to the picture at which the menu flow entered a named screen. Keyboard and mouse inputs go
// through the program's own event entry, so a scripted input takes exactly the path of a real one.
//
// Items are separated by ",", each WHEN ":" ACTION, WHEN being [SCREEN ["#" VISIT] "+"] START ["-" END]:
//   120:Enter   mode_select#2+30-90:PadA   10:Type=a%2Cb   5:Click@680/384   5:Wheel@680/384/-3   7:PadStick3
//   40-60:PadSteer (a connected wheel turned, e.g. one of VL_PAD_FAKE)
// A wait on the race logic counts pictures of its own, and the program's stand still: its items name it as the
// screen "wait_start", "wait_step", "wait_catch_up" or "wait_end" (VISIT: which wait of that kind in the run),
// their times in the wait's pictures; a key still down when its wait ends goes up with the next picture.
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "config/keys.h"

namespace vl {

// One timed input.
struct ScriptKey {
    std::string screen;  // the screen whose entry the times count from; empty: absolute times
    int32_t visit = 1;   // which entry of that screen counts (1: the first)
    int64_t start = 0, end = 1;  // pictures: down at start, up at end
    std::string name;    // the action as written
    KeyChord chord;
    int32_t pad_button = -1;  // the scripted pad's button 0..13, -1 none
    int32_t pad_stick = 0;    // stick position 1..6, 0 none
    bool pad_steer = false;   // a connected wheel turned well to the right
    int32_t mouse = 0;        // 0 none, 1 move, 2 left click, 3 right click, 4 middle click, 5 wheel
    float mouse_x = 0, mouse_y = 0;  // stage units (1360x768)
    float wheel = 0;
    std::string text;
    bool typing = false;
    bool down = false;
    bool done = false;
};

// The inputs of a script text; each unreadable item is logged ("cannot read") and skipped. A script that
// uses the pad switches the scripted pad on.
std::vector<ScriptKey> parse_key_script(const std::string& text);

// A parsed script and the last scripted mouse position.
class KeyScript {
public:
    explicit KeyScript(std::vector<ScriptKey> keys) : keys_(std::move(keys)) {}
    // Presses and releases what is due at G.pictures (screen entries first recorded).
    void run();
    // The same for picture `picture` (from 1) of the `visit`-th wait shown as the screen `wait`.
    void run_wait(const std::string& wait, int32_t visit, int64_t picture);
    const std::vector<ScriptKey>& keys() const { return keys_; }

private:
    void send(const ScriptKey& k, bool pressed);
    std::vector<ScriptKey> keys_;
    bool mouse_known_ = false;
    float last_x_ = 0, last_y_ = 0;  // window pixels
};

// Once per picture: the script of VL_KEY_SCRIPT (read once); nothing when it is unset.
void key_script();
// Once per picture of a wait (KeyScript::run_wait).
void key_script_wait(const std::string& wait, int32_t visit, int64_t picture);
// Whether a screen name of a script is one of a wait's.
bool script_wait_screen(const std::string& screen);
// Records the screen shown now ("launcher", "event", "race" or the flow's screen) once per picture, and
// each change with the picture it happened at.
void script_track_screens();

}  // namespace vl
