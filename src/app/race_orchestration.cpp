/*
 * Sets up the flow when the program starts, turns its context (card, car, mode, rivals) into a
 * race, and clears a race away again. init_flow installs the hooks through which the flow calls
 * back into this code, settles the card and the options, and enters the first screen last. A race
 * starts in start_flow_race, which tries an event scene first and otherwise has start_race build
 * an option list, parse it into the replay and the HUD, and load the scene. reset_scene rebuilds
 * those objects in place, so what must pass from one race to the next waits in G.orch.
 */
#include "app/race_orchestration.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <new>

#include "app/startup_steps.h"
#include "app/app.h"
#include "app/event_scenes.h"
#include "app/race_prep.h"
#include "app/scene_load.h"
#include "audio/sound_device.h"
#include "audio/sound_tables.h"
#include "audio/sys_sound.h"
#include "base/crumb.h"
#include "base/switches.h"
#include "data/car_ids.h"
#include "data/lang.h"
#include "data/folders.h"
#include "drive/drive_lookup.h"
#include "drive/road_probe.h"
#include "flow/results/ghost_ramps.h"
#include "flow/card/card_files.h"
#include "flow/card/card_in.h"
#include "flow/card/card.h"
#include "flow/driver/flow_race.h"
#include "flow/driver/net_wait.h"
#include "flow/results/race_option_list.h"
#include "flow/server/server_session.h"
#include "fx/menu_car_aura.h"
#include "gpu/arena.h"
#include "gpu/prefetch.h"
#include "gpu/render_target.h"
#include "gpu/resolution.h"
#include "models/plate.h"
#include "net/client.h"
#include "net/local_link.h"
#include "net/trial_nodes.h"
#include "net/versus_match.h"
#include "overlay/overlay.h"
#include "overlay/profiler.h"
#include "screens/attract/test_settings.h"
#include "service/crash_notes.h"

namespace vl {

namespace {

// A frame count of 0 or more marks a scripted batch. Such a run has to repeat itself, so the music
// seed, the clock, the card, the menu timers and the sound device all depend on this test.
bool scripted_run() { return G.flow_frames >= 0; }

[[noreturn]] void exit_with(int status, const std::string& line) {
    std::fputs(line.c_str(), stderr);
    std::exit(status);
}

// The flow's target lives for the whole run: it must not be recorded by a race's arena.
void remake_flow_target(int width, int height) {
    GpuKeep keep;
    destroy_render_target(G.flow_target);
    G.flow_target = make_render_target(width, height, gfx::PixelFormat::rgba8, false, 1);
}

// The mode numbers tested throughout the code are the indices here, so 1 is story and 4 is versus;
// a number outside 0..4 gives "?".
const char* mode_name(int mode) {
    static const char* const kNames[] = {"none", "story", "time attack", "ghost", "versus"};
    return mode >= 0 && mode <= 4 ? kNames[mode] : "?";
}

// The driver name: the selected car's, else the card's.
std::string driver_name(const FlowContext& ctx) {
    const FlowCar& car = *ctx.selected_car();
    return car.driver.empty() ? ctx.card.driver : car.driver;
}

// "0" is kept for a play without a card car. Ids 0 and 1 therefore both go out as "1", and any
// other id goes out as it is, such as 7 as "7".
std::string versus_car_id_arg(const FlowContext& ctx) {
    if (!ctx.card_car()) return "0";
    const int id = net_selected_car_id(ctx);
    return std::to_string(id == 0 || id == 1 ? 1 : id);
}

// The plate text of a ghost pick: name|title lines|plate text; empty without a name.
std::string ghost_plate(const FlowGhostPick& pick) {
    if (pick.driver.empty()) return {};
    std::string lines;
    // Title lines are joined by a newline inside the middle field, with none before the first:
    // driver X, lines A and B and plate text P give "X|A", a newline, then "B|P".
    for (const std::string& line : title_lines(pick.title)) lines += (lines.empty() ? "" : "\n") + line;
    return pick.driver + "|" + lines + "|" + pick.plate_text;
}

// The car's status text for the race: its own, or one made for the overriding tune.
std::string race_car_status(const FlowContext& ctx, const FlowCar& car) {
    // A negative override means none is set, and one equal to the car's own tune changes nothing;
    // both keep the stored text. With power 5 and handling 3, an override of power 6 alone makes a
    // copy with 6 and 3 and builds its text, while the car itself stays as it was.
    const bool own = (ctx.tune_power_override < 0 || ctx.tune_power_override == car.tune_power) &&
                     (ctx.tune_handling_override < 0 || ctx.tune_handling_override == car.tune_handling);
    if (own) return car.status;
    FlowCar tuned = car;
    if (ctx.tune_power_override >= 0) tuned.tune_power = ctx.tune_power_override;
    if (ctx.tune_handling_override >= 0) tuned.tune_handling = ctx.tune_handling_override;
    return car_status_text(tuned);
}

// An empty value drops the name as well. A name left alone would make the parser take the next
// option's name as its value, so options without a value are pushed directly instead.
void add_option(std::vector<std::string>& list, const char* name, const std::string& value) {
    if (value.empty()) return;
    list.push_back(name);
    list.push_back(value);
}

// The ghosts to race: the list, or the single pick when the list holds fewer than two.
std::vector<FlowGhostPick> ghost_picks(const FlowContext& ctx) {
    // The result holds at least one pick, which lets race_option_list take the front one
    // unchecked.
    if (ctx.picks.size() < 2) return {ctx.pick};
    return ctx.picks;
}

void fill_rival_cars(const FlowContext& ctx) {
    // A versus returns before the list is cleared, so the rival cars already in it stay. Story and
    // time attack empty it, and a ghost battle fills it anew from the picks.
    if (ctx.mode == 4) return;
    G.rival_cars.clear();
    if (ctx.mode != 3) return;
    size_t n = 0;
    for (const FlowGhostPick& pick : ghost_picks(ctx)) {
        const CarConfig c = menu_car_config(ghost_pick_car(pick, *ctx.selected_car()));
        std::fprintf(stderr, "flow: race: ghost %zu drawn as %s colour %d aero %d wheel %d,%d wing %d bonnet %d%s\n",
                     ++n, c.car.c_str(), c.color, c.aero, c.wheel, c.wheel_color, c.wing, c.bonnet,
                     pick.look.empty() ? " (no look: stock)" : "");
        G.rival_cars.push_back(c);
    }
}

// The player's car configuration from the selected car.
void take_selected_car(const FlowCar& car) {
    // The car's name has to be set before apply_card_plate runs, because the aero kit is looked up
    // by that name. An empty name or a negative colour keeps what G.car already has, but the
    // custom colour is taken over in each case.
    if (!car.player_car.empty()) G.car.car = car.player_car;
    if (car.color >= 0) G.car.color = car.color;
    G.car.custom_color = car.custom_color;
    apply_card_plate(car);
}

// Closes the preparation once the race's scene has loaded (or failed to).
void close_preparation(const char* what) {
    RaceOrchestration& o = G.orch;
    // With no preparation pending there is nothing to close, so callers need not ask first.
    // Clearing the flag makes a second call do nothing.
    if (!o.preload_pending) return;
    o.preload_pending = o.premake_left = false;
    const unsigned left = gpu_premake_release();
    if (left != 0 || o.handover_wait != 0)
        std::fprintf(stderr, "flow: frame %d: race preload: %s; %u GPU objects not taken, the hand-over waited %d frames\n",
                     G.flow.frame, what, left, o.handover_wait);
    o.handover_wait = 0;
}

// The versus-step hook's option list, given to the session alone.
void versus_session_options(FlowContext& ctx) {
    std::vector<std::string> list = ctx.drive_args();
    if (ctx.card_in) add_option(list, "--versus-driver", driver_name(ctx));
    add_option(list, "--versus-car-id", versus_car_id_arg(ctx));
    add_option(list, "--versus-record", versus_record_arg(ctx));
    add_option(list, "--versus-car", versus_car_arg(ctx));
    // next() moves i itself, so a value that was consumed is not looked at again as an option. For
    // {"--versus-car-id", "7"} the parser calls next() at i = 0, i becomes 1, and the loop goes on
    // at 2. At the end of the list next() gives an empty string. The session's answer is not
    // looked at, since the list also holds race options.
    for (size_t i = 0; i < list.size(); ++i) {
        const std::function<std::string()> next = [&]() -> std::string {
            return i + 1 < list.size() ? list[++i] : std::string();
        };
        G.replay.parse_arg(list[i], next);
    }
}

int versus_step_hook(FlowContext& ctx) {
    ReplayPlayer& r = G.replay;
    // The options are read only on the first step: state 0 alone would read them again on every
    // step spent waiting for the relay, hence the second condition.
    if (r.versus_state == 0 && !r.versus_relay_wait) versus_session_options(ctx);
    // This test comes after the options, since they can set the number of players. With fewer than
    // one there is no versus to step.
    if (r.versus_players < 1) return -1;
    if (r.versus_state == 0) {
        // A relay that has not answered yet is asked again on the next step: the menus go on meanwhile.
        r.versus_relay_wait = r.versus_link_pending();
        if (r.versus_relay_wait) return 0;
        // A match that cannot begin leaves state -1, so later steps neither read the options nor
        // try to begin again. The step below still runs and gives the answer.
        if (!r.versus_begin()) r.versus_state = -1;
    }
    if (r.versus_state == 1 && r.link) r.link->poll(0);
    return r.versus_step();
}

// A given result (no race was run) ends a linked match as a raced one does: sync id 22, and a fresh session
// on the same link, which announces the result phase again (the matched one sends no presence).
void versus_result_given(FlowContext& ctx) {
    ctx.vs_presence = 22;
    std::fputs("flow: versus race over: sync_id 22 (GID_SYNC_VS_RACE_END)\n", stderr);
    close_preparation("the result was given");
    reset_scene("race", G.race_count);
}

bool trial_nodes_hook(net::TrialNodes& nodes) {
    if (!G.replay.versus_trial_nodes(nodes)) return false;
    const int own = nodes.own_node;
    // Only a node number from 0 to 3 has an entry to fill. With any other number the list goes
    // back as the link gave it, still with true.
    if (own >= 0 && own < 4) {
        net::TrialNode& n = nodes.nodes[own];
        const FlowContext& ctx = G.flow.context;
        const std::string& screen = G.flow.screen_name;
        n.present = true;
        n.sync_id = ctx.vs_presence;
        // Racing is tested first, so a race gives 5 whatever screen name the flow holds; otherwise
        // the two attract screens give 3 and every other screen 4.
        n.activity = G.racing ? 5 : (screen == "attract" || screen == "event_attract") ? 3 : 4;
        n.event_mode = net::vs_event_mode();
        // What this cabinet publishes of the trial: its matching state and the card's chip.
        n.count = ctx.matching_state;
        n.text = ctx.chip_id;
    }
    return true;
}

void install_hooks() {
    Flow& f = G.flow;
    f.start_race_hook = start_flow_race;
    f.preload_hook = race_preload;
    f.preload_ready_hook = race_preload_ready;
    // True means that a rear event has started, and the episode's closing sound step is then left
    // out here. race_over keeps the same order after a race that was driven. For a versus the old
    // scene is cleared before either.
    f.race_over_hook = [](FlowContext& ctx, bool rear) {
        if (ctx.mode == 4) versus_result_given(ctx);
        if (rear && start_rear_event(ctx)) return true;
        race_finalize_sound(ctx);
        return false;
    };
    f.versus_step_hook = versus_step_hook;
    // A match is handed out only in states 1 and 2, and null in any other. The pointer still
    // belongs to the replay, which reset_scene destroys, so a caller must fetch it again rather
    // than keep it.
    f.versus_match_hook = []() -> net::VersusMatch* {
        const int s = G.replay.versus_state;
        return s == 1 || s == 2 ? G.replay.versus.get() : nullptr;
    };
    f.versus_peek_hook = [] { return G.replay.versus_peek(); };
    f.versus_peek_nodes_hook = [](uint32_t nodes) { return G.replay.versus_peek(nodes); };
    f.rival_show_hook = [] { return rival_shows_of(G.replay.versus_link_rivals()); };
    f.trial_nodes_hook = trial_nodes_hook;
    f.event_mode_hook = test_event_mode_on;
    f.bookkeeping_hook = test_bookkeeping_frame;
    f.race_counted_hook = [](const std::string& origin, const FlowContext& ctx) {
        test_bookkeeping_race(origin, ctx.mode, ctx.card_in, ctx.store_event);
    };
    net_install_flow(f);
}

// --card-file, or the card of the access code in a normal run.
std::string chosen_card_path() {
    // "none" turns the card off, and a named file wins over the access code even in a script. A
    // script that names no file plays without a card, so a batch does not depend on the card of
    // whoever runs it.
    if (G.card_file == "none") return {};
    if (!G.card_file.empty()) return G.card_file;
    return scripted_run() ? std::string() : card_file_for(G.access_code);
}

void flow_options(FlowContext& ctx) {
    if (!G.flow_mode.empty()) {
        if (G.flow_mode == "story") ctx.mode = 1;
        else if (G.flow_mode == "ta") ctx.mode = 2;
        else if (G.flow_mode == "ghost") ctx.mode = 3;
        // A versus is entered from the link, not from the mode select: only its course is given here.
        else if (G.flow_mode != "versus")
            exit_with(2, "bad --flow-mode " + G.flow_mode + " (story, ta, ghost or versus)\n");
    }
    // The mode must be settled before this point, because it decides which field takes the course.
    // A versus is recognised by the start screen or by the mode's name, as ctx.mode is not set for
    // it above. With no mode given, the course falls through to the story episode unless the
    // context already holds mode 2 or 3.
    if (!G.flow_course.empty()) {
        if (G.flow_start == "versus" || G.flow_mode == "versus") {
            ctx.versus_course = G.flow_course;
        } else if (ctx.mode == 3) {
            // The default rival, raced on the ramp asked for.
            if (!flow_set_ghost_ramp(ctx, G.flow_course))
                exit_with(2, "bad --flow-course " + G.flow_course + ": not a ghost battle ramp\n");
            ctx.versus_course = G.flow_course;
        } else if (ctx.mode == 2) {
            ctx.ta_course = G.flow_course;
        } else {
            ctx.story_episode = G.flow_course;
        }
    }
    // Started at the versus, the cabinets the link lists race: without the trial that counts them, a match
    // for two would take the first two that meet and leave the others to match apart.
    if (G.flow_start == "versus") {
        const net::LinkConfig link = G.replay.versus_link_config();
        if (link.relay.empty() && !link.multicast && !link.peers.empty()) {
            // This cabinet counts as one player and the sum is held to 2..4: one peer gives 2,
            // three give 4, and five would give 6 but are held at 4.
            ctx.versus_players = std::clamp(1 + int(link.peers.size()), 2, 4);
            std::fprintf(stderr, "flow: versus of %d players: this cabinet and its %zu unicast peer(s)\n",
                         int(ctx.versus_players), link.peers.size());
        }
    }
    if (!G.flow_time.empty()) {
        // Day is 0 and night is 1, while -1 marks a word that is neither and ends the run with
        // status 2. The story has its own override field, and the other modes write the plain
        // night setting.
        int zone = -1;
        if (G.flow_time == "day") zone = 0;
        if (G.flow_time == "night") zone = 1;
        if (zone < 0) exit_with(2, "bad --flow-time " + G.flow_time + " (day or night)\n");
        (ctx.mode == 1 ? ctx.story_night_override : ctx.night) = zone;
    }
}

void test_mode_files() {
    const std::string env = env_text("VL_TEST_BOOKKEEPING");
    // A bookkeeping file named in the environment wins in both kinds of run. Only a normal run
    // falls back to files in the user's folder; a script without the variable gets no bookkeeping
    // path, so it leaves the player's counts alone.
    std::string bookkeeping = env, config;
    if (!scripted_run()) {
        if (bookkeeping.empty()) bookkeeping = user_dir() + "/bookkeeping.ini";
        config = G.config.file.empty() ? user_dir() + "/vorlyn.ini" : G.config.file;
    } else if (G.test_config) {
        config = G.config.file;  // a script reads and writes only a configuration it named
    }
    test_mode_setup(config, bookkeeping);
}

// The first screens from which the play comes to the card screen, which touches the card again and tells
// the player what it finds.
bool card_touched_later(const std::string& first) {
    for (const char* name : {"attract", "event_attract", "card", "title_return", "warning", "test_mode", "settings",
                             "trial_matching"})
        if (first == name) return true;
    return false;
}

// The card touch at the start failed (the card in play by another program, a damaged file, the server's
// refusal): the play goes on without the card, and nothing is written to its file. A first screen past the
// card touch has the player told here, in the card screen's words.
void start_without_the_card(FlowContext& ctx) {
    ctx.card_in = false;
    card_let_go(ctx);
    std::string said = card_error_text(ctx.card_error);
    // When the error has no text of its own, its number is told, such as "card error 7". A touch
    // that failed without an error number is told as "no answer".
    if (said.empty()) said = ctx.card_error != 0 ? "card error " + std::to_string(ctx.card_error) : "no answer";
    std::fprintf(stderr, "flow: the card was not read at the start (%s): the play goes on without the card, nothing "
                 "is written to it\n", said.c_str());
    if (card_touched_later(G.flow_start)) return;
    overlay().notice(tr("Card not read ($1): the play goes on without the card, nothing is saved to it", {said}), 10);
}

}  // namespace

void init_flow() {
    const RenderRes& res = render_res();
    remake_flow_target(res.width, res.height);
    // A script seeds the music choice with 0 and so gets the same choices on each run; a normal
    // run takes the time.
    audio::set_bgm_random_seed(scripted_run() ? 0u : static_cast<uint32_t>(std::time(nullptr)));
    install_hooks();
    install_menu_aura();  // the menus' 3D cars carry their aura
    set_event_double_distance_hook(test_event_double_distance);

    FlowContext& ctx = G.flow.context;
    ctx.clock_base = scripted_run() ? 0 : static_cast<int64_t>(std::time(nullptr));  // a batch keeps the fixed clock
    // The switch fixes the presence before the first screen, and only the value 3 also lets
    // challenges in.
    if (const auto presence = switch_int("VL_VS_PRESENCE")) {
        ctx.vs_presence = *presence;
        ctx.accept_challenges = ctx.vs_presence == 3;
    }
    ctx.card_path = chosen_card_path();
    if (G.play && !net::enabled() && !ctx.card_path.empty() && !ctx.card_ready) {
        std::error_code ec;
        if (!std::filesystem::exists(ctx.card_path, ec)) {
            ctx.card = FlowCard::new_card(0, 0);
            // Marking the card ready also skips the card touch below, which would look for a file
            // that does not exist yet. This block is for play without the network only, since
            // otherwise the server has the card.
            ctx.card_ready = true;
            std::fprintf(stderr, "flow: card %s: no file yet: a new card (written when its first car is entered)\n",
                         hide_code(ctx.card_path, G.access_code).c_str());
        }
    }
    net::set_headless(scripted_run());
    if (!ctx.card_ready && (!ctx.card_path.empty() || net::enabled())) card_touch(ctx);
    // The server's card is in before the first screen, which may read it at once (a run started at "versus").
    if (net::enabled()) net_wait(ctx, true);
    // This is asked after the network wait, so that a refusal from the server counts just like a
    // damaged file. Both the error number and the failed touch are needed, as a touch may fail
    // without a number.
    if (ctx.card_error != 0 || ctx.touch_failed) start_without_the_card(ctx);
    if (ctx.card_reread >= 0) {
        ctx.card_reread = -1;
        ctx.card_reread_count = 0;
        std::fputs("flow: net: the card is read again at the card touch\n", stderr);
    }
    test_mode_files();

    // A script gets the arcade timers unless its configuration names a setting. This has to come
    // before the next line, which turns the option into the running state.
    if (scripted_run() && !G.config.has("game", "menu_timers")) G.options.menu_timers = "arcade";
    set_menu_timers_run(G.options.menu_timers != "off");
    if (!menu_timers_run()) std::fputs("flow: menu timers off (the TIME countdowns stand still)\n", stderr);

    // The course and mode options go in after the card, so they have the last word over what the
    // card touch left in the context, and before the start, whose first screen may already use
    // them.
    flow_options(ctx);

    audio::SysSound& sound = audio::sys_sound();
    sound.flow_clock = true;
    sound.set_clock(0);
    // Only a normal run opens the sound device; a script can run on a machine that has none.
    if (!scripted_run()) {
        sound_device_keep_open(true);
        sound_device_open();
    }
    // The start comes last because the screen it enters may read the card, the options, the timers
    // and the hooks at once. A refused screen ends the run with status 1.
    if (!G.flow.start(G.flow_start)) exit_with(1, "flow: the start screen \"" + G.flow_start + "\" is refused\n");
}

bool start_flow_race(FlowContext& ctx) {
    // When the event scene starts, true is returned without any race loaded. When it does not, its
    // path is cleared and the race starts directly.
    if (!ctx.event_path.empty() && start_flow_event(ctx, false)) return true;
    ctx.event_path.clear();
    return start_race(ctx);  // a race that did not load must not leave the flow waiting for its end
}

std::vector<std::string> race_option_list(FlowContext& ctx) {
    std::vector<std::string> list = ctx.drive_args();
    const FlowCar& car = *ctx.selected_car();
    const bool versus = ctx.mode == 4, ghost = ctx.mode == 3;
    const std::string driver = driver_name(ctx);
    if (ctx.card_in) add_option(list, "--driver-name", driver);
    if (versus && ctx.card_in) add_option(list, "--versus-driver", driver);
    if (versus) {
        add_option(list, "--versus-car-id", versus_car_id_arg(ctx));
        add_option(list, "--versus-record", versus_record_arg(ctx));
        add_option(list, "--versus-car", versus_car_arg(ctx));
    }
    if (ctx.card_in) {
        const std::vector<std::string> lines = title_lines(car.title);
        // Only the first title line is sent. A car without a title gives an empty value, and
        // add_option then leaves the option out.
        add_option(list, "--driver-title", lines.empty() ? std::string() : lines.front());
        add_option(list, "--car-status", race_car_status(ctx, car));
        add_option(list, "--driver-class", car_class_text(car.level));
    }
    add_option(list, "--story-card", story_card_arg(ctx));
    add_option(list, "--ta-records", ta_records_arg(ctx));
    add_option(list, "--ta-ranking", ta_ranking_arg(ctx));
    if (ghost && ctx.card_in) add_option(list, "--dressup-point", std::to_string(car.dressup_point));
    if (ghost) {
        const std::vector<FlowGhostPick> picks = ghost_picks(ctx);
        static const char* const kPlates[] = {"--ghost-plate", "--ghost-plate2", "--ghost-plate3"};
        // There are three plate options, so a fourth pick would get none. A pick without a
        // driver's name leaves out its own option, and the others keep their numbers: with the
        // second unnamed, the third still goes to "--ghost-plate3".
        for (size_t k = 0; k < picks.size() && k < 3; ++k) add_option(list, kPlates[k], ghost_plate(picks[k]));
        add_option(list, "--ghost-place", pick_region_text(picks.front().region_id, picks.front().place));
        list.push_back("--ghost-white-in");
    }
    // The carry-over is used up by being listed. Building the list therefore changes state: a
    // second call for the same race would come out without it.
    if (G.orch.carryover_next) {
        list.insert(list.end(), {"--drive-carryover", "keep"});
        G.orch.carryover_next = false;
    }
    return list;
}

bool start_race(FlowContext& ctx) {
    ++G.race_count;
    const std::string before = gpu_counts().text();
    std::fprintf(stderr, "flow: race %d: GPU resources before: %s\n", G.race_count, before.c_str());
    crumb("race %d: GPU resources before: %s", G.race_count, before.c_str());
    // Opened before the options and the scene, so that the GPU resources made for the race are
    // recorded from the start and reset_scene can release them together.
    G.arena.open();

    const FlowCar car = *ctx.selected_car();
    const std::string joined = parse_race_args(race_option_list(ctx));
    std::fprintf(stderr, "flow: race:%s\n", joined.c_str());

    RaceOrchestration& o = G.orch;
    // suspended_race saved the lever before the A half's replay was destroyed. It is put into the
    // new replay only after the options are parsed, so that no option can overwrite it. The lever
    // counts from 0: 2 is logged as "gear 3", and a negative value as "neutral".
    if (o.second_half_start) {
        o.second_half_start = false;
        G.replay.lever = o.second_half_lever[0];
        G.replay.pad_last_gear = o.second_half_lever[1];
        const int lever = o.second_half_lever[0];
        const std::string gear = lever < 0 ? std::string("neutral") : "gear " + std::to_string(lever + 1);
        std::fprintf(stderr, "flow: race: the gear lever from the A half: %d (%s)\n", lever, gear.c_str());
    }
    crash_race_begin(std::string(mode_name(ctx.mode)) + ", car " + car.player_car + "," + joined);

    G.replay.dev_controls = false;
    fill_rival_cars(ctx);
    take_selected_car(car);

    // Making objects ahead stops before the scene loads. close_preparation then releases those the
    // load did not take, and it runs for a failed load too, so nothing stays pending for the next
    // race.
    gpu_premake_stop();
    const bool loaded = ghost_race_fits(ctx) && init_scene();  // a ghost race off its course never reaches the logic
    close_preparation(loaded ? "the race loaded" : "the race did not load");
    if (!loaded) {
        // A race whose files do not load ends here (its message is logged); the flow goes back to the title.
        std::fprintf(stderr, "flow: race %d: the race did not load: back to the title\n", G.race_count);
        crash_race_end("the scene did not load");
        // Even a failed load may have made part of the scene, and this releases it. The result is
        // cleared as well, so that an earlier race's result is not carried back to the title.
        // G.racing is not set on this path.
        reset_scene("race", G.race_count);
        G.flow.context.clear_race_result();
        G.flow.return_to_title();
        return false;
    }
    // Set only once the scene is complete, because flow_check_race_end does nothing while it is
    // false.
    G.racing = true;
    return true;
}

std::string parse_race_args(const std::vector<std::string>& args) {
    std::string joined;
    for (size_t i = 0; i < args.size(); ++i) {
        joined += " " + args[i];
        const std::function<std::string()> supply = option_value_supplier(args, i);
        // The supplier moves i only when it really hands out a value, so comparing i before and
        // after tells whether there is one to log. The list {"--driver-name", "X"} gives "
        // --driver-name X", and the leading space is why the log line has none after its colon.
        const std::function<std::string()> next = [&]() -> std::string {
            const size_t before = i;
            std::string value = supply();
            if (i != before) joined += " " + value;
            return value;
        };
        // Copied because i may stand on the value once the parser returns, while the message below
        // needs the option's name. The HUD is asked only about options the replay did not take.
        const std::string option = args[i];
        if (!G.replay.parse_arg(option, next) && !G.hud.parse_arg(option, next))
            std::fprintf(stderr, "flow: race option %s not taken\n", option.c_str());
    }
    return joined;
}

void apply_card_plate(const FlowCar& car) {
    // Initialised on the first call only, this keeps the car as it stood before any card's parts
    // were applied. The fields below go back to it each time, so that one car's parts do not stay
    // on the next: after a car with wing 3, a car with wing 0 gets the command line's wing and not
    // 3.
    static const CarConfig command_line = G.car;
    CarConfig& c = G.car;
    c.aero = command_line.aero;
    c.bonnet = command_line.bonnet;
    c.neon = command_line.neon;
    c.wing = command_line.wing;
    c.mirror = command_line.mirror;
    c.trunk = command_line.trunk;
    c.wheel = command_line.wheel;
    c.wheel_color = command_line.wheel_color;
    c.gt_wing = command_line.gt_wing;
    c.plate.frame = command_line.plate.frame;
    c.plate.frame_color = command_line.plate.frame_color;

    if (car.neon != 0) c.neon = car.neon;
    if (car.wing != 0) c.wing = car.wing;
    if (car.bonnet != 0) c.bonnet = car.bonnet;
    if (car.mirror != 0) c.mirror = car.mirror;
    if (car.trunk != 0) c.trunk = car.trunk;
    // Wheel and colour change together. A card without a wheel keeps both from the command line,
    // even if it holds a wheel colour.
    if (car.wheel != 0) {
        c.wheel = car.wheel;
        c.wheel_color = car.wheel_color;
    }
    // The card's number is turned into a kit for this very car, so c.car must already name the
    // selected one.
    if (car.aero != 0) c.aero = dressup_aero_kit(car_id_of(c.car), car.aero);
    if (!car.gt_wing.empty()) c.parse_gt_wing(car.gt_wing);

    const std::string plate = car_plate(car);
    if (!parse_plate(plate, c.plate)) std::fprintf(stderr, "flow: bad plate \"%s\" on the card, ignored\n", plate.c_str());
    // Frames are numbered 1 to 4. Any other number keeps the frame and frame colour restored
    // above.
    if (car.plate_frame >= 1 && car.plate_frame <= 4) {
        c.plate.frame = car.plate_frame;
        c.plate.frame_color = car.plate_frame_color;
    }
    if (!car.window_sticker.empty() && !parse_window_sticker(car.window_sticker, c.plate))
        std::fprintf(stderr, "flow: bad window_sticker \"%s\" on the card, ignored\n", car.window_sticker.c_str());
}

void reset_scene(const std::string& what, int number) {
    // The link is taken out before the replay that holds it is destroyed, so that the other
    // cabinets stay connected from one race to the next.
    std::unique_ptr<net::LocalLink> link = G.replay.take_lan_link();
    // Each object is destroyed and built again at the same address, so references to these members
    // of G stay usable while their contents return to the defaults. Pointers to anything the old
    // objects owned do not survive this.
    G.replay.~ReplayPlayer();
    new (&G.replay) ReplayPlayer();
    G.hud.~HudLayer();
    new (&G.hud) HudLayer();
    G.event_layer.~EventSceneLayer();
    new (&G.event_layer) EventSceneLayer();
    G.main_car.~Car();
    new (&G.main_car) Car();
    G.course_model.~Course();
    new (&G.course_model) Course();

    G.lighting = day_lighting();
    // These handles are blanked because the arena releases the race's textures below, and none of
    // them may go on naming a released one.
    G.env_backdrop = GpuTexture{};
    G.env_static_texture = GpuTexture{};
    G.scene_env = GpuTexture{};
    G.traffic = Traffic{};
    G.post_params = G.night ? kNightPost : PostParams{};
    G.course.clear();

    // The release comes after the objects that used the resources are gone. The command line's
    // race options are then parsed again, since the new replay and HUD know nothing of them, and
    // the saved link goes in last so that it replaces any link the options set.
    const unsigned released = G.arena.release();
    parse_race_args(G.race_args);
    if (link) G.replay.link = std::move(link);
    if (G.clip_given) G.course_model.use_clip = false;

    const std::string now = gpu_counts().text();
    std::fprintf(stderr, "flow: %s %d: released %u GPU resources, now: %s\n", what.c_str(), number, released, now.c_str());
    crumb("%s %d: released %u GPU resources, now %s", what.c_str(), number, released, now.c_str());
}

void race_finalize_sound(FlowContext& ctx) {
    if (ctx.mode != 1 || ctx.story_episode.empty()) return;
    const int index = story_episode_index(ctx);
    // Only episode indices ending in 09 stop the music here: 109 and 209 do, 110 and 119 do not.
    if (index % 100 != 9) return;
    audio::sys_sound().bgm_stop(0);
    std::fprintf(stderr, "flow: frame %d: episode index %d: stopBGM(0) (RaceManager Finalize)\n", G.flow.frame, index);
}

std::string versus_record_arg(const FlowContext& ctx) {
    const FlowCar* car = ctx.card_car();
    if (!car) return "0,0,0";
    char text[96];
    // The fields are stars, wins in a row, rank level, an item flag, colour and custom colour.
    // versus_results reads an opponent's record in this order (0 stars, 3 item, 4 colour, 5 custom
    // colour), so the two must change together. A colour below 0 is sent as 0. Six ints of up to
    // 11 characters, with commas and the end mark, take at most 72 of the 96 bytes.
    std::snprintf(text, sizeof text, "%d,%d,%d,%d,%d,%d", car->vs.star_count, car->vs.wins_in_row, vs_rank_level(car->vs.medals),
                  car->has_item(15, 2) ? 1 : 0, car->color < 0 ? 0 : car->color, car->custom_color);
    return text;
}

std::string versus_car_arg(const FlowContext& ctx) {
    const FlowCar* car = ctx.card_car();
    if (!car) return {};
    const int id = std::atoi(versus_car_id_arg(ctx).c_str());
    const std::string bytes = net_car_bytes(*car, driver_name(ctx), id);
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    // An option value is text, so each byte goes out as two lowercase digits, the high half first:
    // 0xA7 becomes "a7". Reading the bytes as unsigned keeps the table index within 0..15 for
    // bytes of 0x80 and above.
    for (unsigned char b : bytes) {
        hex += kHex[b >> 4];
        hex += kHex[b & 15];
    }
    return hex;
}

void road_probe_debug() {
    if (!switch_set("VL_ROAD_PROBE")) return;
    const std::string text = env_text("VL_ROAD_PROBE");
    const size_t first = text.find(';');
    // Without a first semicolon the second search is skipped, because first + 1 would wrap round
    // to 0 and search from the beginning. "A;1,2;10,5,3" names stage A, sections 1 and 2 and one
    // point.
    const size_t second = first == std::string::npos ? first : text.find(';', first + 1);
    if (second == std::string::npos) {
        std::fputs("VL_ROAD_PROBE: expected STAGE;s1,s2,...;x,y,z;...\n", stderr);
        std::exit(2);
    }
    const std::string stage = text.substr(0, first);
    // Section numbers up to the first text that is not one.
    std::vector<int32_t> sections;
    const char* at = text.c_str() + first + 1;
    const char* const end = text.c_str() + second;
    while (at < end) {
        char* after = nullptr;
        const long n = std::strtol(at, &after, 10);
        if (after == at || after > end) break;
        sections.push_back(static_cast<int32_t>(n));
        at = after;
        // A number followed by anything but a comma is still kept, but ends the list: "3,5x,7"
        // gives sections 3 and 5.
        if (at < end && *at != ',') break;
        if (at < end) ++at;
    }
    RoadProbe probe;
    add_road(probe, stage, sections);
    std::fprintf(stderr, "road_probe: %zu triangles in %zu sections\n", probe.tris.size(), sections.size());
    size_t start = second + 1;
    while (start < text.size()) {
        size_t stop = text.find(';', start);
        if (stop == std::string::npos) stop = text.size();
        const std::string point = text.substr(start, stop - start);
        start = stop + 1;
        float x = 0, y = 0, z = 0;
        // A point without three readable numbers is passed over and the next one is tried.
        if (std::sscanf(point.c_str(), "%f,%f,%f", &x, &y, &z) != 3) continue;
        float height = 0;
        const bool road = probe.height_below(x, y, z, 5.0f, height);
        std::fprintf(stderr, "road_probe %g %g %g: %s %g (point - road %g)\n", x, y, z, road ? "road" : "none", height,
                     y - height);
    }
    // The probe takes the place of the normal run, so the program ends here once the points are
    // answered.
    std::exit(0);
}

void render_flow_stage() {
    const RenderRes& res = render_res();
    // A changed render resolution is noticed here, on the next picture, and the target is made
    // anew before anything is drawn into it.
    if (G.flow_target.width != res.width || G.flow_target.height != res.height) remake_flow_target(res.width, res.height);
    gfx::PassAction clear;
    clear.colors[0].clear_value[0] = clear.colors[0].clear_value[1] = clear.colors[0].clear_value[2] = 0;
    clear.colors[0].clear_value[3] = 1;
    // An empty pass clears the target to opaque black first, so that where a screen draws nothing
    // the previous picture does not show through.
    gfx::begin_pass(render_target_pass(G.flow_target, clear));
    gfx::end_pass();
    {
        prof::Lap lap("flow/draw");
        G.flow.draw(G.flow_target);
    }
    prof::gpu_split("flow");
}

}  // namespace vl
