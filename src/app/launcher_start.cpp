#include "app/launcher_start.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "app/network_choice.h"
#include "app/race_orchestration.h"
#include "app/startup_steps.h"
#include "base/switches.h"
#include "base/text.h"
#include "data/folders.h"
#include "data/lang.h"
#include "flow/card/card_files.h"
#include "gpu/render_target.h"
#include "gpu/resolution.h"
#include "input/pad_poll.h"
#include "flow/card/card_identity.h"
#include "launcher/launcher.h"
#include "overlay/overlay.h"
#include "platform/window.h"
#include "service/crash_notes.h"
#include "service/release_check.h"
#include "ui/utf8_codes.h"

namespace vl {

namespace {

double steady_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A cleared stage-sized picture to draw the launcher into (the menus' target, made again on a new size).
const RenderTarget& cleared_picture() {
    const RenderRes& res = render_res();
    refit_render_target(G.flow_target, res.width, res.height, gfx::PixelFormat::rgba8, false, 1);
    gfx::PassAction clear;
    clear.colors[0].clear_value[0] = clear.colors[0].clear_value[1] = clear.colors[0].clear_value[2] = 0;
    clear.colors[0].clear_value[3] = 1;
    gfx::begin_pass(render_target_pass(G.flow_target, clear));
    gfx::end_pass();
    return G.flow_target;
}

// The launcher's own test hooks, each read once and matched against the paced picture number:
// VL_LAUNCHER_TEXT "N:TEXT|..." types TEXT at picture N; VL_LAUNCHER_CLICK "N:X:Y,..." moves the mouse to
// stage point X, Y and presses the left button there (no release) at picture N; VL_LAUNCHER_SHOT
// "N:PATH,..." saves picture N as a PNG file. Items that do not parse are skipped.
struct TimedItem {
    long long picture = 0;
    std::string what;
};

std::vector<TimedItem> timed_items(const char* name, char sep) {
    std::vector<TimedItem> items;
    for (const std::string& item : split_fields(env_text(name), sep)) {
        const size_t colon = item.find(':');
        if (colon != std::string::npos)
            items.push_back({std::atoll(item.substr(0, colon).c_str()), item.substr(colon + 1)});
    }
    return items;
}

struct Click {
    long long picture = 0;
    float x = 0, y = 0;
};

std::vector<Click> clicks_of(const char* name) {
    std::vector<Click> clicks;
    for (const std::string& item : split_commas(env_text(name))) {
        Click c;
        if (std::sscanf(item.c_str(), "%lld:%f:%f", &c.picture, &c.x, &c.y) == 3) clicks.push_back(c);
    }
    return clicks;
}

void test_input(Launcher& l, long long picture) {
    static const std::vector<TimedItem> texts = timed_items("VL_LAUNCHER_TEXT", '|');
    static const std::vector<Click> clicks = clicks_of("VL_LAUNCHER_CLICK");
    for (const TimedItem& t : texts) {
        if (t.picture != picture) continue;
        for (uint32_t code : utf8_codes(t.what)) {
            window::Event e;
            e.type = window::EventType::char_;
            e.char_code = code;
            l.event(e, -1, -1);
        }
        std::fprintf(stderr, "vorlyn: picture %lld: typed \"%s\" (VL_LAUNCHER_TEXT)\n", picture, t.what.c_str());
    }
    for (const Click& c : clicks) {
        if (c.picture != picture) continue;
        window::Event move;
        move.type = window::EventType::mouse_move;
        l.event(move, c.x, c.y);
        window::Event down;
        down.type = window::EventType::mouse_down;
        down.mouse_button = window::kMouseLeft;
        l.event(down, c.x, c.y);
        std::fprintf(stderr, "vorlyn: picture %lld: click %.0f,%.0f (VL_LAUNCHER_CLICK)\n", picture, double(c.x),
                     double(c.y));
    }
}

// VL_LAUNCHER_CHECK_WAIT: a server check that this picture's step started, and a release check under way, are
// waited for (each up to about 30 seconds) before the picture is drawn, so that a test's inputs and pictures
// meet their outcomes at fixed pictures. `changes_before` is the record's change counter before the step: its
// start raises it by one, its publication by one more.
void wait_for_started_check(const Launcher& l, uint32_t latest_before, uint32_t changes_before) {
    static const bool wait = switch_set("VL_LAUNCHER_CHECK_WAIT");
    if (!wait) return;
    const auto published = [&] {
        std::lock_guard<std::mutex> lock(l.check->mutex);
        return l.check->latest == latest_before || l.check->result.state == Launcher::Result::kNone ||
               l.check->changes - changes_before >= 2;
    };
    for (int i = 0; i < 30000 && !published(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The release check the start began, too: the update box is there (or not) from the first picture on.
    for (int i = 0; i < 30000 && update_info().state == 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void test_shots(const RenderTarget& picture, long long number) {
    static const std::vector<TimedItem> shots = timed_items("VL_LAUNCHER_SHOT", ',');
    for (const TimedItem& s : shots)
        if (s.picture == number && save_rt(picture, s.what, true))
            std::fprintf(stderr, "launcher: picture %lld saved to %s\n", number, s.what.c_str());
}

// The player started: the choice goes into the configuration file and the network, its card becomes the
// run's card, and the menus begin.
void hand_over(Launcher& l) {
    std::string report;
    if (!l.save(&report)) overlay().notice(tr("could not write the settings to $1", {l.config_path}), 6);
    g_launch_cfg = l.choice;
    apply_network(l.choice);
    G.access_code = l.choice.access_code;
    set_card_log_code(G.access_code);
    crash_set("access_code", id_tail(G.access_code));
    G.card_file = l.choice.card_file.empty() ? std::string("none") : l.choice.card_file;
    // The key that started is not held in the menus.
    std::fill(std::begin(G.keys_down), std::end(G.keys_down), false);
    std::fprintf(stderr, "vorlyn: card %s, offline %s (the launcher's choice)\n", id_tail(G.access_code).c_str(),
                 G.card_file == "none" ? "the built-in card" : hide_code(G.card_file, G.access_code).c_str());
    l.close();
    init_flow();
}

}  // namespace

void launcher_open_first() {
    const std::string config_path = G.config.file.empty() ? user_dir() + "/vorlyn.ini" : G.config.file;
    const CardChoice card = card_choice(G.config);
    launcher().open(G.config, config_path, card.by_code ? std::string() : card.file);
}

void launcher_picture(const PresentFrame& frame) {
    Launcher& l = launcher();
    const double now = steady_seconds();
    PadRaw pad;
    pad_poll_raw(pad);
    l.pad(pad, now);
    test_input(l, G.pictures);
    uint32_t latest = 0, changes = 0;
    {
        std::lock_guard<std::mutex> lock(l.check->mutex);
        latest = l.check->latest;
        changes = l.check->changes;
    }
    l.tick(now);
    wait_for_started_check(l, latest, changes);
    l.offscreen();
    const RenderTarget& picture = cleared_picture();
    l.draw(overlay(), now);
    // The launcher's drawing goes into the picture first, so that the margins of a window wider than the
    // stage repeat its edges rather than the cleared black.
    overlay().flush(picture);
    const RenderTarget& shown = fill_stage_edges(picture, G.present);
    present(shown, frame, G.present);
    test_shots(shown, G.pictures);
    ++G.picture_count;
    if (l.quit) {
        std::fputs("launcher: quit\n", stderr);
        l.close();
        window::request_quit();
    } else if (l.started) {
        hand_over(l);
    }
}

}  // namespace vl
