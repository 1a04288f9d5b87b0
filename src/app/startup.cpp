#include "app/startup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/failure.h"
#include "app/window_modes.h"
#include "config/config.h"
#include "config/config_example.h"
#include "config/drive_feel.h"
#include "config/game_root.h"
#include "config/keys.h"
#include "config/options.h"
#include "data/folders.h"
#include "input/pad_kinds.h"
#include "platform/desktop.h"
#include "service/crash_notes.h"
#include "ui/lang.h"

namespace vl {

namespace {

bool env_set(const char* name) { return std::getenv(name) != nullptr; }

// The kind of run: which arguments are play options, and whether pictures are made without a window.
void read_command_line(int argc, char** argv, StartOptions& options) {
    for (int i = 1; i < argc; ++i) {
        if (play_option(argc, argv, i, &options)) continue;
        options.developer = true;
        if (!std::strcmp(argv[i], "--shot") || !std::strcmp(argv[i], "--paint-out")) options.headless = true;
    }
    if (env_set("VL_ROAD_PROBE") || env_set("VL_AS_SWEEP")) options.headless = true;
}

void load_configuration(const StartOptions& options) {
    std::string error;
    if (!config_load(options.config, G.config, error)) fatal(error, g_dialogs);
    crash_set("config", G.config.file);
    const char* env_config = std::getenv("VORLYN_CONFIG");
    G.test_config = !options.config.empty() || (env_config && *env_config);

    G.options = options_from_config(G.config);
    key_bindings() = G.options.keys;
    pad_bindings() = G.options.pad;
    wheel_bindings() = G.options.wheel;
    drive_feel() = G.options.feel;
    if (!G.config.file.empty()) std::fprintf(stderr, "vorlyn: config %s\n", G.config.file.c_str());
    for (const std::string& w : G.config.warnings) std::fprintf(stderr, "vorlyn: %s\n", w.c_str());

    if (!options.frame_rate.empty() && !parse_frame_rate(options.frame_rate, G.options.frame_rate))
        std::fprintf(stderr, "vorlyn: unknown frame rate %s (60, 120, display)\n", options.frame_rate.c_str());
}

void find_game_folder(const StartOptions& options) {
    std::string root, reason;
    std::vector<std::string> tried;
    if (!resolve_game_root(options.data, G.config, root, reason, tried)) {
        const std::string cfgpath = G.config.file.empty() ? user_dir() + "/vorlyn.ini" : G.config.file;
        std::string message = reason + ".\nLooked at:";
        for (const std::string& candidate : tried) message += "\n  " + candidate;
        message += "\nGive it with --data DIR, the ORVT_ROOT environment variable, or \"data = DIR\" under "
                   "[game] in " + cfgpath + ".";
        fatal(message, g_dialogs);
    }
    set_game_root(root);
    crash_set("data", root);
    std::fprintf(stderr, "vorlyn: game data %s\n", root.c_str());
}

void choose_language(const StartOptions& options) {
    UiLang language = kUiEnglish;
    const char* env_lang = std::getenv("VL_LANG");
    const std::string text = !options.lang.empty() ? options.lang
                             : env_lang            ? std::string(env_lang)
                                                   : G.config.get("game", "language", "en");
    if (!text.empty() && !ui_lang_parse(text, language))
        std::fprintf(stderr, "vorlyn: unknown language %s (ja, en, zh-CN)\n", text.c_str());
    set_ui_lang(language);
    G.options.language = ui_lang_name(language);
    if (language != kUiEnglish) std::fprintf(stderr, "vorlyn: language %s\n", ui_lang_name(language));
}

void open_pace_log() {
    const char* path = std::getenv("VL_PACE_LOG");
    if (!path || !*path) return;
    G.pace_log = std::fopen(path, "w");
    if (G.pace_log) std::fputs("# picture t dt_wall dt_sokol dt_unfiltered steps\n", G.pace_log);
}

}  // namespace

void startup(int argc, char** argv, StartOptions& options) {
    read_command_line(argc, argv, options);
    if (options.print_config) {
        std::fputs(config_example().c_str(), stdout);
        std::exit(0);
    }
    G.play = options.play || !options.developer;
    G.quiet_window = (options.headless || env_set("VL_QUIET_WINDOW")) && !env_set("VL_SHOW_WINDOW");
    const bool crash_report_run =
        G.play && !options.headless && (!G.quiet_window || env_set("VL_CRASH_REPORTS"));
    crash_set("run", crash_report_run ? "play" : "test");
    g_dialogs = !options.headless && !started_from_terminal();

    load_configuration(options);
    find_game_folder(options);
    choose_language(options);

    G.quit_after = options.quit_after;
    open_pace_log();
    if (G.play) {
        G.use_flow = true;
        G.flow_start = G.config.get("game", "start", "attract");
    }
}

}  // namespace vl
