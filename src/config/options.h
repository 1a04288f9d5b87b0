// Every user setting of vorlyn.ini in typed form, how it is read from the parsed file, and how a changed
// record is written back line by line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "config/render_res.h"
#include "config/window_modes.h"
#include "config/config_write.h"
#include "config/drive_feel.h"
#include "config/keys.h"
#include "config/pad_bindings.h"
#include "config/pad_kinds.h"

namespace vl {

struct AppConfig;

struct AppOptions {
    // [window]
    bool fullscreen = false;
    FullscreenMode fullscreen_mode = FullscreenMode::native;
    ScaleFilter filter = ScaleFilter::linear;
    WinSize window_size{0, 0};     // pixels; any side of 0 or less: automatic
    bool size_in_points = false;   // window_size came from the older size or scale keys (points)
    std::string vsync = "auto";    // "auto", "off", or refreshes per picture "1".."4"
    std::string frame_rate = "60"; // "60", "120" or "display"
    std::string text = "smooth";   // bitmap text enlarged as "pixels" or "smooth"
    int32_t render_scale = 100;    // percent of the window's pixels, 25..200; 0: render_res_text holds a size
    std::string render_res_text;   // the fixed render size of the older render_res key, or empty
    int32_t msaa = 1;              // 1, 2, 4 or 8
    // [sound]
    int32_t volume = 100;
    // [keys], [pad], [wheel], [input]
    KeyBindings keys = default_key_bindings();
    PadBindings pad = default_pad_bindings();
    PadBindings wheel = default_wheel_bindings();
    DriveFeel feel;
    // [wheel]
    bool ffb = true;
    int32_t ffb_strength = 70;     // percent, 0..100
    int32_t ffb_spring = 100;      // percent, 0..200
    int32_t ffb_damper = 100;      // percent, 0..200
    bool ffb_reverse = false;
    // [pad]
    bool rumble = true;
    int32_t rumble_strength = 70;  // percent, 0..100
    bool rumble_triggers = true;
    // [ui]
    bool hints = true;
    std::string glyphs = "auto";   // "auto", "xbox", "playstation", "switch", "keyboard"
    // [window]
    std::string perf_overlay = "off";  // "off", "fps", "detailed"
    int32_t brightness = 100;      // percent, 50..150
    // [sound]
    int32_t bgm = 100, se = 100, engine = 100, car_se = 100;  // percent, 0..100
    bool mute_unfocused = false;
    // [game]
    std::string language = "en";   // as written ("en", "ja", "zh-CN" ...)
    std::string menu_timers = "off";  // "arcade" or "off"
    std::string region = "auto";   // "auto", "JP-" and two digits, or three letters, upper-case
    // [network]
    bool offline = false;
    // [versus]
    bool versus_node_set = false;  // without a node the LAN link is off
    int32_t versus_node = 0;       // 0..3
    int32_t versus_group = 1;      // 1..127
    std::string versus_peer;       // HOST[:PORT], comma separated, as written
    std::string versus_interface;  // this machine's LAN address, as written
    int32_t versus_port = 50765;   // 1..65535
    bool versus_multicast = true;
};

// The record the file describes. Never fails: each unusable value keeps its default and appends one line to
// the configuration's warnings.
AppOptions options_from_config(AppConfig& config);

// [keys], the [pad] and [wheel] slots and device settings, into the three sets (which keep what the file
// does not set). Problems are appended to the configuration's warnings; a gear key given up because
// another action took it is noted on standard error.
void bindings_from_config(AppConfig& config, KeyBindings& keys, PadBindings& pad, PadBindings& wheel);

// The 113 lines that represent a record, always the same keys in the same order.
std::vector<ConfigEntry> options_lines(const AppOptions& options);
// One action's chords for its [keys] line: "W, Up"; "none" for no chords.
std::string key_list_text(const std::vector<KeyChord>& chords);
// Writes the lines where `now` differs from `before` into the file in place: the number of lines written,
// 0 when nothing differs (the file is not touched), -1 when the write failed.
int options_save(const std::string& path, const AppOptions& now, const AppOptions& before);

}  // namespace vl
