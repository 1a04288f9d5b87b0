// The play options of vorlyn's command line: what a player or a script may give on a normal run.
#pragma once

#include <string>

namespace vl {

struct StartOptions {
    std::string config;
    std::string data;
    std::string drive_template;
    std::string set_data;
    std::string fullscreen_mode;
    std::string window_filter;
    std::string lang;
    std::string pack;
    std::string render_res;
    std::string render_scale;
    std::string msaa;
    std::string window_size;
    std::string frame_rate;
    std::string text;
    bool play = false;
    bool fullscreen = false;
    bool windowed = false;
    bool print_config = false;
    bool check_data = false;
    bool machine_info = false;
    double window_scale = 0;
    double quit_after = 0;  // seconds; 0 = never
    int launcher = -1;      // -1 not given, 1 --launcher, 0 --no-launcher
    bool developer = false;  // some argument is not a play option
    bool headless = false;   // a picture-only run: no window shown, no dialogs
    std::string crash_test;
    bool self_update = false;
    std::string self_update_arg;
};

// Recognises argv[i] as a play option, storing it in `options` (when not null) and stepping `i` over the
// value it took. Values are taken whatever they look like; nothing is checked here.
bool play_option(int argc, char** argv, int& i, StartOptions* options);

}  // namespace vl
