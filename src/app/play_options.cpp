/*
 * Matches one argument against two tables of names and member pointers, then against a few options
 * with rules of their own. The caller walks argv and advances its index once per argument;
 * play_option moves that index further only over a value it took. With a null `options` the index
 * moves in the same way, so a scan that only sorts arguments stays in step with one that stores
 * them.
 */
#include "app/play_options.h"

#include <cstdlib>
#include <cstring>

namespace vl {

namespace {

struct TextOption {
    const char* name;
    std::string StartOptions::*field;
};

// An option that takes a text needs one row here and a field in StartOptions; the loop in
// play_option does the rest.
constexpr TextOption kTextOptions[] = {
    {"--config", &StartOptions::config},
    {"--data", &StartOptions::data},
    {"--drive-template", &StartOptions::drive_template},
    {"--set-data", &StartOptions::set_data},
    {"--fullscreen-mode", &StartOptions::fullscreen_mode},
    {"--window-filter", &StartOptions::window_filter},
    {"--lang", &StartOptions::lang},
    {"--pack", &StartOptions::pack},
    {"--render-res", &StartOptions::render_res},
    {"--render-scale", &StartOptions::render_scale},
    {"--msaa", &StartOptions::msaa},
    {"--window-size", &StartOptions::window_size},
    {"--frame-rate", &StartOptions::frame_rate},
    {"--text", &StartOptions::text},
    {"--crash-test", &StartOptions::crash_test},
};

struct FlagOption {
    const char* name;
    bool StartOptions::*field;
};

constexpr FlagOption kFlagOptions[] = {
    {"--play", &StartOptions::play},
    {"--fullscreen", &StartOptions::fullscreen},
    {"--windowed", &StartOptions::windowed},
    {"--print-config", &StartOptions::print_config},
    {"--check-data", &StartOptions::check_data},
    {"--machine-info", &StartOptions::machine_info},
};

// The next argument, or an empty text at the end of the command line (then i stays).
std::string next(int argc, char** argv, int& i) {
    if (i + 1 < argc) return argv[++i];
    return {};
}

}  // namespace

bool play_option(int argc, char** argv, int& i, StartOptions* options) {
    const char* arg = argv[i];
    for (const TextOption& o : kTextOptions) {
        if (std::strcmp(arg, o.name) != 0) continue;
        // The value is taken before `options` is looked at, so the index moves on a null pointer
        // too. As the last argument, "--lang" stores an empty text; when an option is repeated,
        // the last value wins.
        std::string value = next(argc, argv, i);
        if (options) options->*o.field = std::move(value);
        return true;
    }
    for (const FlagOption& o : kFlagOptions) {
        if (std::strcmp(arg, o.name) != 0) continue;
        if (options) options->*o.field = true;
        return true;
    }
    if (!std::strcmp(arg, "--window-scale") || !std::strcmp(arg, "--quit-after")) {
        const double value = std::atof(next(argc, argv, i).c_str());
        // The third character tells the two names apart, 'w' or 'q'. A text that is no number
        // gives 0.
        if (options) (arg[2] == 'w' ? options->window_scale : options->quit_after) = value;
        return true;
    }
    if (!std::strcmp(arg, "--launcher") || !std::strcmp(arg, "--no-launcher")) {
        if (options) options->launcher = arg[2] == 'l' ? 1 : 0;
        return true;
    }
    if (!std::strcmp(arg, "--self-update")) {
        std::string value;
        // The value is optional here, so an argument beginning with '-' is left to be read as the
        // next option: "--self-update --play" sets both flags.
        if (i + 1 < argc && argv[i + 1][0] != '-') value = argv[++i];
        if (options) {
            options->self_update = true;
            options->self_update_arg = std::move(value);
        }
        return true;
    }
    return false;
}

}  // namespace vl
