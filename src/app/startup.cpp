/*
 * Takes the process from its command line to a configured program. startup() runs the steps in a
 * fixed order, and they leave their results in G, in the settings of other modules or in the root
 * folder passed between them. The configuration is loaded first because the later steps read it;
 * then come the game folder and its check, language and packs, the network and last the play
 * set-up. A step that cannot go on ends the run on the spot, and so do the one-shot tools, each as
 * soon as what it needs is ready.
 */
#include "app/startup.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/failure.h"
#include "app/keep_settings.h"
#include "app/log_bound.h"
#include "app/network_choice.h"
#include "app/startup_steps.h"
#include "app/ui_text_hooks.h"
#include "base/output_files.h"
#include "base/switches.h"
#include "config/window_modes.h"
#include "config/config.h"
#include "config/config_example.h"
#include "config/config_write.h"
#include "config/drive_feel.h"
#include "config/game_root.h"
#include "config/keys.h"
#include "config/options.h"
#include "data/car_ids.h"
#include "data/folders.h"
#include "data/packs.h"
#include "data/region.h"
#include "drive/race_save.h"
#include "flow/card/card_files.h"
#include "input/ffb_options.h"
#include "config/pad_kinds.h"
#include "launcher/shift_key.h"
#include "service/keychip.h"
#include "flow/card/card_identity.h"
#include "service/presence.h"
#include "platform/desktop.h"
#include "service/crash_notes.h"
#include "service/crash_run.h"
#include "service/data_check.h"
#include "service/updater.h"
#include "data/lang.h"
#include "ui/lang_packs.h"
#include "ui/text_filter.h"

namespace vl {

// Decided at the end of play_run(); it stays false for headless runs and for runs that do not
// play.
bool g_launcher_on = false;

namespace {

// The file that keeps the game folder: the configuration read, else a new one in the user folder.
std::string keeping_file() { return G.config.file.empty() ? user_dir() + "/vorlyn.ini" : G.config.file; }

// Every argument that is not a play option makes a developer run; "--shot" and "--paint-out" make pictures
// without a window.
void read_command_line(int argc, char** argv, StartOptions& options) {
    for (int i = 1; i < argc; ++i) {
        if (play_option(argc, argv, i, &options)) continue;
        // One such argument is enough, whatever play options stand beside it; startup() then plays
        // only when options.play is set too.
        options.developer = true;
        if (!std::strcmp(argv[i], "--shot") || !std::strcmp(argv[i], "--paint-out")) options.headless = true;
    }
    // These switches make a run headless without making it a developer run, so with no other
    // arguments G.play still becomes true.
    if (switch_set("VL_ROAD_PROBE") || switch_set("VL_AS_SWEEP")) options.headless = true;
}

// A start from the desktop has no terminal: standard error goes to a new ~/.vorlyn/vorlyn.log, kept within
// its bound through the run, and a run that ends before its first picture says so in a dialog.
void log_to_file() {
    // The error_code form does not throw. If the folder cannot be made, the open below fails too
    // and standard error is not redirected.
    std::error_code ec;
    std::filesystem::create_directories(user_dir(), ec);
    detach_console();
    const std::string path = log_path();
    crash_log_file(path);
    // Opened beside standard error first, so that a log that cannot be opened leaves it where it was. In
    // append mode, which the helpers' inherited standard error shares: every writer goes on at the log's end
    // after it is cut.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
    if (fd >= 0) {
        // What is still buffered has to go to the old target before dup2 swaps the descriptor
        // beneath the stream.
        std::fflush(stderr);
        // The copy made by dup2 does not carry O_CLOEXEC, so helpers inherit the log as their
        // standard error, while the first descriptor is not passed on and is closed below.
        if (dup2(fd, STDERR_FILENO) >= 0) {
            std::setvbuf(stderr, nullptr, _IONBF, 0);
            log_bound_start(path);
        }
        ::close(fd);
    }
    // Registered even when the log could not be opened. It runs on a return from main or
    // std::exit, not when a signal kills the process.
    std::atexit(exit_dialog);
}

// A configuration that does not load ends the run here. The crash notes come after the load
// because they copy what it put into G.config.
void load_configuration(const StartOptions& options) {
    std::string error;
    if (!config_load(options.config, G.config, error)) fatal(error, g_dialogs);
    crash_set("config", G.config.file);
    crash_note_config(G.config);
}

// Placed before the search for the game folder, so neither tool depends on game data being found.
// The self-update's result becomes the exit status.
void one_shot_tools_after_config(const StartOptions& options) {
    if (!options.crash_test.empty()) crash_test(options.crash_test);
    if (options.self_update) std::exit(self_update_cli(options.self_update_arg));
}

// G.test_config becomes true when the run names its own configuration, by option or by
// VORLYN_CONFIG. The option returns at once and leaves the network settings as read; otherwise
// quiet_run_offline decides. This has to come before lan_link() and network(), which read
// G.config, and play_run() later uses G.test_config to leave the user's card files unmoved.
void quiet_run_network(const StartOptions& options) {
    if (!options.config.empty()) {
        G.test_config = true;
        return;
    }
    G.test_config = !env_text("VORLYN_CONFIG").empty();
    if (quiet_run_offline(G.config, G.quiet_window, G.test_config, switch_set("VL_ALLOW_USER_NETWORK")))
        std::fprintf(stderr,
                     "vorlyn: a headless run on the user's own config (%s): offline (no [network] server; --config "
                     "FILE names a test config, VL_ALLOW_USER_NETWORK=1 keeps it)\n",
                     G.config.file.c_str());
}

// G.options is built once from the configuration, then its parts are assigned to the modules that
// use them. A later change to G.options alone does not reach those modules; it must be assigned
// again.
void options_and_bindings() {
    G.options = options_from_config(G.config);
    key_bindings() = G.options.keys;
    pad_bindings() = G.options.pad;
    wheel_bindings() = G.options.wheel;
    drive_feel() = G.options.feel;
    if (!set_cabinet_region(G.options.region)) {
        std::fprintf(stderr, "vorlyn: [game] region %s is not a region (JP-01..JP-47, ARG, USA ...): auto\n",
                     G.options.region.c_str());
        // The cabinet falls back to auto, but G.options.region keeps the text as it was written in
        // the file.
        set_cabinet_region("auto");
    }
    // Filled by position, so the values must stay in the order in which FfbOptions declares its
    // fields; two swapped values of one type would still compile.
    ffb_options() = FfbOptions{G.options.ffb,         G.options.ffb_strength, G.options.ffb_spring,
                               G.options.ffb_damper,  G.options.ffb_reverse,  G.options.rumble,
                               G.options.rumble_strength, G.options.rumble_triggers};
    if (!G.config.file.empty()) std::fprintf(stderr, "vorlyn: config %s\n", G.config.file.c_str());
    for (const std::string& w : G.config.warnings) std::fprintf(stderr, "vorlyn: %s\n", w.c_str());
}

// Runs after options_and_bindings() so that the command line overrides the file's values in
// G.options.
void frame_rate_and_text(const StartOptions& options) {
    if (!options.frame_rate.empty() && !parse_frame_rate(options.frame_rate, G.options.frame_rate))
        std::fprintf(stderr, "vorlyn: unknown frame rate %s (60, 120, display)\n", options.frame_rate.c_str());
    UiTextFilter filter = kUiTextPixels;
    if (!options.text.empty()) {
        if (parse_ui_text_filter(options.text, filter))
            G.options.text = ui_text_filter_name(filter);
        else
            std::fprintf(stderr, "vorlyn: unknown text %s (pixels, smooth)\n", options.text.c_str());
    }
    // Parses whichever name now stands: the option's if it was known, else the file's. With
    // "smooth" given over "pixels" in the file, G.options.text was replaced above and smooth is
    // set here. If the file's name is unknown as well, the filter is not touched.
    if (parse_ui_text_filter(G.options.text, filter)) set_ui_text_filter(filter);
}

// The folder is tested before anything is written, so a wrong one cannot replace a good entry in
// the file.
[[noreturn]] void set_data(const std::string& folder) {
    std::string reason;
    if (!is_game_root(folder, &reason)) fatal(folder + " is not the game data folder (" + reason + ")", g_dialogs);
    const std::string target = keeping_file();
    // Made absolute because a later start may run from another working directory, where a relative
    // folder would point elsewhere.
    const std::string value = absolute_normal(folder);
    // Only the [game] data line is written (a missing file gets that alone); the writer logs why it failed.
    if (!config_set(target, "game", "data", value)) fatal("could not write " + target, g_dialogs);
    std::fprintf(stderr, "vorlyn: data = %s written to %s\n", value.c_str(), target.c_str());
    std::exit(0);
}

// Asks "Choose Again" / "Quit" about a folder that is not the game data.
void not_the_game_folder(const std::string& chosen, const std::string& detail) {
    // Answer 0, the first button, returns to the caller's loop for another choice; any other
    // answer quits.
    if (ask("vorlyn", chosen + " is not the game data folder.", {"Choose Again", "Quit"}, detail) != 0)
        quit_at_start();
}

// A folder the file cannot hold whole is refused by the writer (which logs why) and used for this run only.
void keep_chosen_root(const std::string& cfgpath, const std::string& root, bool log_failure) {
    // A failed write does not stop the run, as the callers go on with root. log_failure is true
    // for the first start's question and false for a folder chosen after an incomplete check.
    if (keep_game_root(cfgpath, root))
        std::fprintf(stderr, "vorlyn: data = %s written to %s\n", root.c_str(), cfgpath.c_str());
    else if (log_failure)
        std::fprintf(stderr, "vorlyn: could not write %s (the folder is used for this run only)\n", cfgpath.c_str());
}

// The first start: no game folder anywhere, so the player is asked for it and it is kept in the file.
std::string ask_for_game_folder(const std::string& message, const std::string& cfgpath) {
    std::fprintf(stderr, "vorlyn: %s\nvorlyn: first start: asking for the folder\n", message.c_str());
    const std::string welcome =
        "vorlyn plays from the game's own files: the K4X20JPA07 folder (with data, data_jp and "
        "Jz6Kova_Release_IDL0.dll). Choose that folder; vorlyn keeps it in " + cfgpath + ".";
    const std::string detail = message +
                               "\n\nvorlyn must be allowed to read the folder and everything in it. Game data in a "
                               "folder of your own (such as ~/Games, or another disk) is the simplest choice.";
    if (ask("Welcome to vorlyn", welcome, {"Choose Folder...", "Quit"}, detail) != 0) quit_at_start();
    // The loop is left with a folder that passes is_game_root or by quitting. A cancelled picker
    // leads to a shorter question and then to the picker again.
    while (true) {
        std::string chosen, why;
        if (!pick_folder("vorlyn: the game data",
                         "Choose the K4X20JPA07 folder (the one with data, data_jp and Jz6Kova_Release_IDL0.dll)",
                         chosen)) {
            if (ask("vorlyn", "No folder chosen.", {"Choose Folder...", "Quit"}) != 0) quit_at_start();
            continue;
        }
        if (is_game_root(chosen, &why)) {
            const std::string root = absolute_normal(chosen);
            keep_chosen_root(cfgpath, root, true);
            return root;
        }
        not_the_game_folder(chosen, why + ".\nThe folder to choose is K4X20JPA07: it has data, data_jp and "
                                          "Jz6Kova_Release_IDL0.dll.");
    }
}

// Tries the option and the configuration first and asks the player only when both fail and
// game_folder_fatal allows it; a run that must not ask ends with the message instead.
std::string find_game_folder(const StartOptions& options) {
    std::string root, reason;
    std::vector<std::string> tried;
    if (resolve_game_root(options.data, G.config, root, reason, tried)) return root;
    const std::string cfgpath = keeping_file();
    const std::string message = game_folder_message(reason, tried, cfgpath);
    if (game_folder_fatal(reason, G.play, options.headless, options)) fatal(message, g_dialogs);
    root = ask_for_game_folder(message, cfgpath);
    // Set even if the write failed. cfgpath was fixed before the question, so the file named in
    // the dialog, the file written and the one recorded here are the same.
    G.config.file = cfgpath;
    return root;
}

// The option wins over everything: with VL_DATA_CHECK=0 and options.check_data set, the check
// still runs. Without the option all four conditions must hold. data_check() and pack_check() both
// ask here, so they are switched on and off together; G.play must already be set.
bool checks_on(const StartOptions& options) {
    if (options.check_data) return true;
    return env_text("VL_DATA_CHECK") != "0" && G.config.flag("game", "data_check", true) && G.play &&
           !options.headless;
}

// A file of an unknown size does not count: 0 missing, 0 empty and 3 of an unknown size is
// reported but still complete, so the game starts.
bool incomplete(const DataCheck& c) { return c.missing > 0 || c.empty > 0; }

// The first check and each one after a new choice go through here, so every result is both kept
// and logged.
DataCheck run_data_check(const std::string& root) {
    DataCheck check = check_game_data(root);
    keep_data_check(check);
    std::fprintf(stderr, "vorlyn: data check: %u files, %u missing, %u empty, %u of an unknown size (%.0f ms)\n",
                 check.files, check.missing, check.empty, check.odd_size, check.check_ms);
    return check;
}

// Incomplete game data never starts the game: the player picks another folder or quits.
void incomplete_data_prompt(std::string& root, DataCheck check) {
    // A cancelled picker or a wrong folder leaves root and check as they were, so the same
    // question comes back.
    while (incomplete(check)) {
        const std::string summary = data_check_summary(check);
        const std::string details = data_check_details(check, 60);
        std::fprintf(stderr, "vorlyn: %s\n%s", summary.c_str(), details.c_str());
        if (ask("The game data is incomplete", root + "\n\n" + summary, {"Choose Another Folder...", "Quit"},
                details) != 0)
            quit_at_start();
        std::string chosen, why;
        if (!pick_folder("vorlyn: the game data",
                         "Choose the complete K4X20JPA07 folder (the one with data, data_jp and "
                         "Jz6Kova_Release_IDL0.dll)",
                         chosen))
            continue;
        if (!is_game_root(chosen, &why)) {
            not_the_game_folder(chosen, why + ".");
            continue;
        }
        // root is the caller's own string, so from here on the run has the new folder. If that one
        // is incomplete too, the next question is about it.
        root = absolute_normal(chosen);
        check = run_data_check(root);
        // Only a complete folder is written to the file; an incomplete one is never kept for the
        // next start.
        if (!incomplete(check)) {
            const std::string cfgpath = keeping_file();
            keep_chosen_root(cfgpath, root, false);
            G.config.file = cfgpath;
        }
    }
}

void data_check(const StartOptions& options, std::string& root) {
    if (!checks_on(options)) return;
    if (const std::string note = prepare_game_file_list(G.config.path("game", "data_list")); !note.empty())
        std::fprintf(stderr, "vorlyn: %s\n", note.c_str());
    const DataCheck check = run_data_check(root);
    const bool listed = check.missing || check.empty || check.odd_size;
    // The check as a tool never opens the prompt. Incomplete data ends with status 1; otherwise it
    // returns so that startup() can check the packs as well before it ends the run.
    if (options.check_data) {
        const std::string details = listed ? data_check_details(check, 260) : "";
        std::fprintf(stderr, "vorlyn: %s\n%s", data_check_summary(check).c_str(), details.c_str());
        if (incomplete(check)) std::exit(1);
        return;
    }
    if (!incomplete(check)) {
        if (listed)
            std::fprintf(stderr, "vorlyn: %s\n%s", data_check_summary(check).c_str(),
                         data_check_details(check, 20).c_str());
        return;
    }
    incomplete_data_prompt(root, check);
}

void packs_and_language(const StartOptions& options) {
    install_ui_text_hooks();
    std::vector<std::string> dirs{user_dir() + "/packs", exe_dir() + "/packs"};
    // Added only when it differs from the program's folder, so that the same packs folder is not
    // listed twice.
    if (install_dir() != exe_dir()) dirs.push_back(install_dir() + "/packs");
    set_game_pack_dirs(dirs);

    // The option goes before the environment, and the environment before the file; the language
    // below follows the same order. An option of ja beats VL_LANG=en and a file with zh-CN.
    set_lang_packs(!options.pack.empty()       ? options.pack
                   : switch_set("VL_PACK") ? env_text("VL_PACK")
                                           : G.config.get("game", "pack"));

    UiLang language = kUiEnglish;
    const std::string text = !options.lang.empty()     ? options.lang
                             : switch_set("VL_LANG") ? env_text("VL_LANG")
                                                     : G.config.get("game", "language", "en");
    // An empty text skips the parse, which keeps English without a line in the log.
    if (!text.empty() && !ui_lang_parse(text, language))
        std::fprintf(stderr, "vorlyn: unknown language %s (ja, en, zh-CN)\n", text.c_str());
    if (G.config.get("game", "cjk_font") == "ttf") set_lang_cjk_ttf_all(true);
    set_ui_lang(language);
    apply_lang_packs(language);
    // Stores the name of the language in use, so that G.options also reflects a choice made by
    // option or environment.
    G.options.language = ui_lang_name(language);
    if (language != kUiEnglish) std::fprintf(stderr, "vorlyn: language %s\n", ui_lang_name(language));
}

// True when every active pack is complete (or the check did not run).
bool pack_check(const StartOptions& options, const std::string& root) {
    if (!checks_on(options)) return true;
    bool all_right = true;
    const size_t limit = options.check_data ? 260 : 20;
    for (const PackCheck& pack : check_game_packs(root)) {
        std::fprintf(stderr, "vorlyn: %s\n", pack_check_summary(pack).c_str());
        for (size_t i = 0; i < pack.problems.size() && i < limit; ++i)
            std::fprintf(stderr, "  %s\n", pack.problems[i].c_str());
        // The verdict rests on the counts, not on the lines printed, so problems beyond the limit
        // still count. It sets the exit status of a check run; a play run only logs it.
        if (pack.missing || pack.wrong_size) all_right = false;
    }
    return all_right;
}

// Empty entries are skipped, which leaves the work folder, drive template and ffmpeg choice as
// they were.
void folders_and_tools(const StartOptions& options) {
    const std::string work = G.config.path("game", "work");
    if (!work.empty()) set_work_dir(work);
    const std::string drive = drive_template_choice(options.drive_template, G.config);
    if (!drive.empty()) set_drive_template(drive);
    const std::string ffmpeg = G.config.get("game", "ffmpeg");
    // A VL_FFMPEG that is already set wins over the file. "none" and "off" are passed on as words;
    // any other value goes through G.config.path, which would take those words for file names.
    if (!ffmpeg.empty() && !switch_set("VL_FFMPEG"))
        setenv("VL_FFMPEG", ffmpeg == "none" || ffmpeg == "off" ? ffmpeg.c_str() : G.config.path("game", "ffmpeg").c_str(),
               1);
}

// G.pace_log stays null when no path is given or the file does not open, so writers must test it.
// Rows must keep to the column order of the header line.
void open_pace_log() {
    const std::string path = env_text("VL_PACE_LOG");
    if (path.empty()) return;
    G.pace_log = output_open(path, "w", "vorlyn: VL_PACE_LOG");
    if (!G.pace_log) return;
    // Line by line: a run that hangs, is killed or crashes leaves every picture it paced.
    std::setvbuf(G.pace_log, nullptr, _IOLBF, 0);
    std::fputs("# picture t dt_wall dt_sokol dt_unfiltered steps\n", G.pace_log);
}

void lan_link() {
    // VL_VERSUS_MULTICAST=off keeps a run off the shared multicast group unless its command line says
    // otherwise: test runs side by side on one machine would take each other for cabinets on the link.
    if (env_text("VL_VERSUS_MULTICAST") == "off" && !G.replay.multicast_given) {
        G.replay.link_config.multicast = false;
        // Marks the choice as given, so that it counts like one from the command line.
        G.replay.multicast_given = true;
    }
    // Without a link configuration the function ends here, so [versus] trial has no effect on its
    // own.
    if (!link_config_from(G.config, G.replay.config_link)) return;
    G.replay.config_link_set = true;
    if (G.config.flag("versus", "trial", false)) G.flow.context.versus_trial = true;
}

// Fills g_launch_cfg, which crash_reports() reads, and G.access_code, which play_run() uses to
// find the card; both must therefore run later.
void network(bool quiet) {
    g_launch_cfg = launch_choice_from_config(G.config);
    heartbeat_init(G.config, quiet);
    // Only G.access_code gets the default when the configured code is not valid; g_launch_cfg
    // keeps the code as configured.
    G.access_code = valid_access_code(g_launch_cfg.access_code) ? g_launch_cfg.access_code : default_access_code();
    set_card_log_code(G.access_code);
    apply_network(g_launch_cfg);
    crash_set("access_code", id_tail(G.access_code));
}

void crash_reports(bool crash_report_run) {
    if (!crash_report_run) return;
    crash_set("keychip", id_tail(keychip(G.config)));
    // A run with a quiet window must not stop at a question nobody sees, unless VL_TEST_DIALOG
    // asks for it.
    const bool may_ask = !G.quiet_window || switch_set("VL_TEST_DIALOG");
    crash_reports_at_start(G.config, g_launch_cfg.online, g_launch_cfg.server, may_ask);
    // Comes after the reports step, so that nothing recorded for this run can be taken for
    // something an earlier run left.
    crash_run_begin();
}

void play_run(const StartOptions& options) {
    G.use_flow = true;
    G.flow_start = G.config.get("game", "start");
    if (G.flow_start.empty()) G.flow_start = "attract";  // "start =" left empty is the default
    const CardChoice card = card_choice(G.config);
    G.card_by_code = card.by_code;
    if (!card.by_code) G.card_file = card.file;
    if (G.card_by_code) {
        // The move changes the user's own card files, so headless runs, developer runs and runs on
        // a test configuration leave them alone.
        if (!options.headless && !options.developer && !G.test_config) card_migrate_legacy(G.access_code, nullptr);
        G.card_file = card_file_in_play(G.access_code);  // the older file while its move is not done
    }
    std::fprintf(stderr, "vorlyn: card %s, offline %s\n", id_tail(G.access_code).c_str(),
                 G.card_file == "none" ? "the built-in card" : hide_code(G.card_file, G.access_code).c_str());
    // A headless run stops here: no update check and no launcher.
    if (options.headless) {
        g_launcher_on = false;
        return;
    }
    update_check_start(G.config);
    if (!G.quiet_window) updater_startup();
    g_launcher_on = launcher_first(options, G.config, launcher_shift_held());
    if (g_launcher_on) std::fprintf(stderr, "vorlyn: launcher first\n");
}

// A tool's answer on standard output, then the end of the run: status 0 once all of it reached its file,
// else 1 with a line.
[[noreturn]] void print_and_exit(const std::string& answer) {
    // Cleared so that a value found below stems from this output and not from an earlier call.
    errno = 0;
    std::fputs(answer.c_str(), stdout);
    // fputs may only fill the buffer, so a full disk can show first at the flush; ferror also
    // catches a write that failed before it.
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) std::exit(0);
    std::fprintf(stderr, "vorlyn: could not write standard output (%s)\n",
                 errno ? std::strerror(errno) : "some of it was lost");
    std::exit(1);
}

}  // namespace

// The caller's options are filled in here and stay readable after the return. The order of the
// steps matters, as most of them use what earlier ones left in G.
void startup(int argc, char** argv, StartOptions& options) {
    read_command_line(argc, argv, options);
    // Answered before the log, the configuration and the game folder are touched, so it works
    // without any of them.
    if (options.print_config) print_and_exit(config_example());
    // No arguments at all means play. A developer argument alone means no play, but together with
    // options.play the run still plays.
    G.play = options.play || !options.developer;
    // VL_SHOW_WINDOW has the last word, even in a headless run.
    G.quiet_window = (options.headless || switch_set("VL_QUIET_WINDOW")) && !switch_set("VL_SHOW_WINDOW");
    if (G.quiet_window) quiet_app_early();
    const bool crash_report_run = G.play && !options.headless && (!G.quiet_window || switch_set("VL_CRASH_REPORTS"));
    crash_set("run", crash_report_run ? "play" : "test");
    RaceSave::set_enabled(!options.headless);
    // Must be set before load_configuration(), whose fatal() call is the first to read it.
    g_dialogs = !options.headless && !started_from_terminal();
    if (!started_from_terminal()) log_to_file();

    load_configuration(options);
    one_shot_tools_after_config(options);
    quiet_run_network(options);
    options_and_bindings();
    frame_rate_and_text(options);
    // Comes before the search, so that the folder can be set while no valid one is known yet.
    if (!options.set_data.empty()) set_data(options.set_data);

    std::string root = find_game_folder(options);
    data_check(options, root);
    // Only now is the folder settled, since data_check() may have replaced root with another
    // choice.
    set_game_root(root);
    crash_set("data", root);
    std::fprintf(stderr, "vorlyn: game data %s\n", root.c_str());
    if (const std::string rows = load_rival_car_rows(G.config.path("game", "rival_cars")); !rows.empty())
        std::fprintf(stderr, "%s\n", rows.c_str());
    packs_and_language(options);
    const bool packs_ok = pack_check(options, root);
    // Incomplete game data has already ended the run with status 1, so 0 here means that both data
    // and packs passed.
    if (options.check_data) std::exit(packs_ok ? 0 : 1);
    if (options.machine_info) {
        print_and_exit(machine_info_json(G.config, G.config.get("network", "server"),
                                         G.config.get("network", "access_code")) +
                       "\n");
    }

    folders_and_tools(options);
    G.quit_after = options.quit_after;
    open_pace_log();
    lan_link();
    network(G.quiet_window || options.headless);
    crash_reports(crash_report_run);
    if (G.play) play_run(options);
}

}  // namespace vl
