/*
 * Runs one step of the whole program flow, from pending menu requests to the scene or race on
 * screen. flow_step first settles requests and the versus presence, then merges keyboard, pad and
 * script into one FlowInput, derives the presses from it and hands it to G.flow.step. After that
 * it advances whichever scene, event or batch race was already running when the step began. The
 * helpers share G and the FlowContext, where small request numbers carry work from one step to the
 * next. The order matters: presses need the complete held state, and scenes are stepped after the
 * flow has had its say.
 */
#include "app/flow_step.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "app/event_scenes.h"
#include "app/events.h"
#include "app/hooks.h"
#include "app/race_end.h"
#include "app/scene_load.h"
#include "audio/sys_sound.h"
#include "base/switches.h"
#include "base/text.h"
#include "config/keys.h"
#include "data/folders.h"
#include "data/lang.h"
#include "drive/kova_client.h"
#include "flow/card/card_strings.h"
#include "flow/results/race_handover.h"
#include "gpu/prefetch.h"
#include "hud/event_scene_layer.h"
#include "input/menu_input.h"
#include "input/pad_map.h"
#include "input/pad_poll.h"
#include "net/versus_messages.h"
#include "overlay/overlay.h"
#include "overlay/profiler.h"
#include "screens/versus/versus_presence.h"
#include "screens/attract/test_settings.h"
#include "service/crash_notes.h"

namespace vl {

namespace {

// Framework key codes the menus read.
constexpr int kSpace = 32, kEscape = 256, kEnter = 257, kTab = 258, kBackspace = 259, kRight = 262, kLeft = 263,
              kDown = 264, kUp = 265, kPageUp = 266, kPageDown = 267, kKpEnter = 335, kLeftShift = 340,
              kRightShift = 344;

// Values taken from the environment for the whole run. An intrude_at of 0 means no forced
// challenger.
struct StepEnv {
    bool realtime = false;
    int intrude_at = 0;
    // Passed to gpu_premake_step: the first while no hand-over waits, the second, larger by
    // default, once one does.
    double budget[2] = {4, 12};
};

const StepEnv& step_env() {
    // Read once, at the first call; later changes to the environment have no effect.
    static const StepEnv env = [] {
        StepEnv e;
        e.realtime = switch_set("VL_VS_REALTIME");
        e.intrude_at = std::atoi(env_text("VL_VS_INTRUDE_AT").c_str());
        const std::string budget = env_text("VL_PREMAKE_BUDGET");
        // sscanf fills the values from the left and stops at the first that does not parse, so "6"
        // gives 6 and keeps 12 for the second.
        if (!budget.empty()) std::sscanf(budget.c_str(), "%lf,%lf", &e.budget[0], &e.budget[1]);
        return e;
    }();
    return env;
}

int64_t steady_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Holds the caller until 16.667 ms have passed since the previous call returned, about 60 steps a
// second. The first call returns at once. The time is taken again after the wait, so a late step
// is not made up by shorter ones after it.
void wait_real_time() {
    static int64_t last = 0;
    while (last != 0 && steady_ns() - last < 16667000) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    last = steady_ns();
}

// Ends the race or scene that runs and goes back to the title without a result.
void abandon(FlowContext& ctx) {
    ctx.event_path.clear();
    ctx.event_request = 0;
    G.orch.second_half_start = false;
    G.flow.race_abandoned();
}

// Two ways out. If the client takes the request, the race goes on here and nothing is torn down.
// Otherwise the race is ended on the spot: the scene is released, a retired result with no
// distance is written into the context, and the flow is told that the race finished. The result
// has to be in place before race_finished is called.
void retire_request(FlowContext& ctx) {
    if (!G.racing || G.event_scene_on) return;
    ReplayPlayer& r = G.replay;
    if (r.rire && r.client && r.client->request_retire()) {
        std::fprintf(stderr, "flow: frame %d: race: retire (the pause menu)\n", G.flow.frame);
        return;
    }
    std::fprintf(stderr, "flow: frame %d: race: retire (the pause menu): the helper's race ends here\n", G.flow.frame);
    r.end_rire();
    G.racing = false;
    crash_race_end("scene released");
    reset_scene("race", G.race_count);
    // A retire drove no distance of its own: nothing goes onto the car's odometer.
    ctx.clear_race_result();
    ctx.race_rank = 1;
    ctx.race_distance = 0;
    ctx.race_retired = true;
    race_finalize_sound(ctx);
    G.flow.race_finished();
}

// Picks the way back to the title by what is running. A rear event still finishes its race, with
// title_after_results set, so it is tested before the title state. State 2 passes the request on
// and shows a notice; state 1 drops the race, event or menu scene without a result; other states
// ignore the request.
void title_request(FlowContext& ctx) {
    if (G.orch.rear_event) {
        std::fprintf(stderr, "flow: frame %d: back to title after the results (the rear event ends)\n", G.flow.frame);
        ctx.title_after_results = true;
        G.orch.rear_event = G.racing = G.event_scene_on = false;
        reset_scene("event", G.race_count + 1);
        ctx.event_path.clear();
        race_finalize_sound(ctx);
        G.flow.race_finished();
        return;
    }
    const int state = G.flow.title_state();
    if (state == 2) {
        G.flow.return_to_title();
        overlay().notice(tr("Back to the title once the results are saved"), 3);
        return;
    }
    if (state != 1) return;
    if (G.racing && !G.event_scene_on) {
        G.replay.end_rire();
        G.racing = G.event_scene_on = false;
        crash_race_end("scene released");
        reset_scene("race", G.race_count);
        abandon(ctx);
    } else if (G.racing || G.event_scene_on) {
        G.racing = G.event_scene_on = false;
        reset_scene("event", G.race_count + 1);
        abandon(ctx);
    } else {
        // A request of 2 has a scene that flow_step is already advancing, so it must be released.
        // A request of 1 has not been started yet, and clearing the number is enough.
        if (ctx.event_request == 2) reset_scene("event", G.race_count + 1);
        ctx.event_request = 0;
        if (G.menu_scene_on) {
            reset_scene("scene", G.race_count + 1);
            G.menu_scene_on = false;
            ctx.scene_name.clear();
            // Zero is the idle state that menu_scene leaves alone; the frame range goes with it so
            // that the next scene does not start from old numbers.
            ctx.scene_request = ctx.scene_first = ctx.scene_last = ctx.scene_frame = 0;
        }
        G.flow.return_to_title();
    }
}

void menu_request(FlowContext& ctx) {
    const int request = g_menu_request;
    // Cleared before it is acted on, so one choice in the menu is carried out once.
    g_menu_request = 0;
    if (request == 2) retire_request(ctx);
    if (request == 1) title_request(ctx);
}

void bgm_level(const FlowContext& ctx, bool racing) {
    // Outlives the card: with a card volume of 4, screens after the card is gone stay at 4. The
    // attract screen plays at 2 without changing the stored level, while the test mode sets the
    // stored level back to 2.
    static int user_level = 2;
    if (const FlowCar* car = ctx.card_car()) user_level = car->setting.volume;
    if (G.flow.screen_name == "test_mode") user_level = 2;
    audio::sys_sound().bgm_level(G.flow.screen_name == "attract" && !racing ? 2 : user_level);
}

// The versus presence value (the presence text is built in presence_tick); true when the versus result
// entries took the ranks their nodes report.
bool presence(FlowContext& ctx) {
    // The attract screen puts the versus state back to rest: presence 100, no versus byte, and
    // mode 4 dropped unless a store event runs. No ranks are read here, hence false.
    if (G.flow.screen_name == "attract") {
        ctx.vs_presence = 100;
        if (ctx.mode == 4 && !ctx.store_event) ctx.mode = 0;
        ctx.versus_byte = 0;
        if (ctx.matching_state > 5) ctx.matching_state = 0;
        if (G.flow.rival_show_hook) ctx.showcase_rivals = G.flow.rival_show_hook();
        return false;
    }
    // 100 belongs to the attract screen; once a card is in on another screen it gives way to -1.
    if (ctx.vs_presence == 100 && ctx.card_in && !ctx.store_event && G.flow.screen_name != "event_attract")
        ctx.vs_presence = -1;
    // Ranks are taken over just for presence values 22 to 24 in mode 4.
    if (ctx.mode != 4 || ctx.vs_presence < 22 || ctx.vs_presence > 24) return false;
    for (FlowVersusOpponent& e : ctx.race_records_c) {
        const int node = e.words[FlowVersusOpponent::kNode];
        const int rank = G.replay.versus_status_rank(node);
        // A negative rank or 4 leaves the entry as it was. An unchanged rank is skipped too, which
        // keeps the log to real changes.
        if (rank < 0 || rank == 4 || rank == e.words[FlowVersusOpponent::kRank]) continue;
        e.words[FlowVersusOpponent::kRank] = rank;
        std::fprintf(stderr, "flow: versus entry of node %d takes rank %d (its status)\n", node, rank);
    }
    // True means that the ranks were looked up, even if no entry changed; presence_tick needs this
    // to go on in mode 4.
    return true;
}

// Sends this cabinet's presence and turns a positive answer into a challenge for the flow. The
// announcement comes before the early returns so that it also goes out during event scenes and in
// mode 4.
void presence_tick(FlowContext& ctx, bool racing, bool event_scene, bool ranks_refreshed) {
    G.replay.versus_road_announce();  // a match made keeps this cabinet heard until its race steps
    if (event_scene) return;
    // In mode 4 outside a store event, presence goes out only in steps where presence() looked up
    // the ranks.
    if (ctx.mode == 4 && !ctx.store_event && !ranks_refreshed) return;
    const std::string& screen = G.flow.screen_name;
    // 5 while racing, 3 on the two attract screens, 4 on the rest.
    const int kind = racing ? 5 : (screen == "attract" || screen == "event_attract") ? 3 : 4;
    // The car goes with the presence where the others show or count it (challengers, trial, versus result).
    const std::string car =
        screen != "attract" && versus_presence_wanted(ctx) ? versus_presence_text(ctx) : std::string();
    if (!G.replay.versus_presence_tick(ctx.vs_presence, car, kind, ctx.matching_state, ctx.chip_id))
        return;
    // The presence has been sent by now; on these screens the answer is just not taken as a
    // challenge.
    if (ctx.store_event || screen == "event_entry") return;
    if (racing)
        G.flow.intrude_during_race();
    else
        G.flow.intruded();
}

bool held_action(KeyAction a) { return key_bindings().held(a, G.keys_down); }

// Fills held[0] to held[7] in the order of kActions, the same indices that the menus use. The pad
// can add a key but not release one.
void race_keys(FlowInput& in) {
    static const KeyAction kActions[] = {KeyAction::left, KeyAction::right, KeyAction::gas,  KeyAction::brake,
                                         KeyAction::card, KeyAction::test,  KeyAction::view, KeyAction::intrude};
    for (int i = 0; i < 8; ++i) in.held[i] = held_action(kActions[i]);
    // Left wins when both directions are held.
    in.steer = in.held[0] ? -1.0f : in.held[1] ? 1.0f : 0.0f;
    PadState pad;
    if (!pad_poll(pad)) return;
    if (pad.steer < -0.5f || pad.left) in.held[0] = 1;
    if (pad.steer > 0.5f || pad.right) in.held[1] = 1;
    if (pad.gas > 0.5f) in.held[2] = 1;
    if (pad.brake > 0.5f) in.held[3] = 1;
    if (pad.card) in.held[4] = 1;
    if (pad.test) in.held[5] = 1;
    if (pad.view) in.held[6] = 1;
    if (pad.intrude) in.held[7] = 1;
    // The stronger deflection wins: a key's full 1.0 beats a pad at 0.6, while a pad at 0.3 with
    // no key held steers 0.3 without setting held[0] or held[1].
    if (std::fabs(pad.steer) > std::fabs(in.steer)) in.steer = pad.steer;
}

// A key array without the typing keys, for a screen that takes text.
void release_typing(bool* keys) {
    // Changes the caller's array, so it must be given a copy. Codes from 256 up, such as the
    // arrows, Enter and Backspace, are kept, and the screen can still be moved through and left.
    for (int c : {32, 39, 44, 45, 46, 47, 59, 61}) keys[c] = false;
    for (int c = 48; c <= 57; ++c) keys[c] = false;
    for (int c = 65; c <= 90; ++c) keys[c] = false;
}

// Adds the pad to the keys that menu_keys has already set. Digital buttons come through the bit
// table, pedals and mapped buttons through the same mapping as in a race.
void pad_menu(FlowInput& in) {
    PadRaw raw;
    if (!pad_poll_raw(raw) || !raw.connected) return;
    const PadState mapped = pad_map(raw);
    const uint32_t bits = pad_menu_bits(raw);
    // Pairs of menu bit and held index. Bit 6 appears twice because it sets both index 14 and the
    // intrude button, index 7.
    static const int kBitKeys[][2] = {{0, 8}, {1, 9}, {2, 0}, {3, 1}, {4, 10}, {5, 11}, {6, 14}, {6, 7}, {8, 12}, {9, 13}};
    for (const auto& [bit, k] : kBitKeys)
        if (bits & (1u << bit)) in.held[k] = 1;
    // Steering counts as left or right here for a wheel only; otherwise directions come from the
    // menu bits.
    if (raw.wheel) {
        if (mapped.steer < -0.5f) in.held[0] = 1;
        if (mapped.steer > 0.5f) in.held[1] = 1;
    }
    if (mapped.gas > 0.5f) in.held[2] = 1;
    if (mapped.brake > 0.5f) in.held[3] = 1;
    if (mapped.card) in.held[4] = 1;
    if (mapped.test) in.held[5] = 1;
    if (mapped.view) in.held[6] = 1;
    if (mapped.intrude) in.held[7] = 1;
    // A gear from the mapping takes precedence; the stick is read only when there is none. Gears 0
    // to 5 land on held[15] to held[20].
    if (mapped.gear >= 0 && mapped.gear <= 5) {
        in.held[15 + mapped.gear] = 1;
    } else if (raw.gamepad && !raw.wheel && !raw.rig) {
        // A gamepad's right stick as a shifter: x picks the column, up the odd gear, down the even one.
        const float x = raw.pad_axes[2], y = raw.pad_axes[3];
        // x = 0.6 gives column 4: pushed up it sets held[19], fifth gear, and pulled down
        // held[20], sixth. With x near 0 the column is 2, for third and fourth.
        const int column = x < -0.4f ? 0 : x > 0.4f ? 4 : 2;
        if (y > 0.5f) in.held[15 + column] = 1;
        if (y < -0.5f) in.held[16 + column] = 1;
    }
}

void menu_keys(FlowInput& in, MenuRepeat& repeat, bool pulses[kFlowKeyCount]) {
    // A copy, because release_typing clears entries and G.keys_down must keep the true state of
    // the keyboard.
    bool keys[512];
    for (int i = 0; i < 512; ++i) keys[i] = G.keys_down[i];
    const bool no_race = !G.flow.race_pending && !G.flow.racing;
    const bool takes_text = shell_peers().screen_wants_text();
    // Typing keys are dropped before any key is read, or typing a "w" into a name would also move
    // the selection up.
    if (no_race && takes_text) release_typing(keys);
    const auto k = [&](int code) { return keys[code]; };
    in.held[8] = k(kUp) || k('W');
    in.held[9] = k(kDown) || k('S');
    in.held[0] = k(kLeft) || k('A') || menu_binding_held(KeyAction::left, keys);
    in.held[1] = k(kRight) || k('D') || menu_binding_held(KeyAction::right, keys);
    in.held[10] = k(kEnter) || k(kKpEnter) || k(kSpace);
    const bool has_back = shell_peers().screen_has_back();
    // Escape goes back only on a screen that has a way back and with no race running or pending;
    // Backspace is not bound by this.
    in.held[11] = k(kBackspace) || (k(kEscape) && no_race && has_back);
    const bool shift = k(kLeftShift) || k(kRightShift);
    // Tab alone means the next page, held[13]; with Shift it means the previous one, held[12].
    in.held[12] = k('Q') || k(kPageUp) || (k(kTab) && shift);
    in.held[13] = k('E') || k(kPageDown) || (k(kTab) && !shift);
    in.held[14] = k(kSpace);
    in.held[2] = menu_binding_held(KeyAction::gas, keys);
    in.held[3] = menu_binding_held(KeyAction::brake, keys);
    // From the same key array: a letter typed into a name is not the card, test, view or intrude key.
    static const KeyAction kButtons[] = {KeyAction::card, KeyAction::test, KeyAction::view, KeyAction::intrude};
    for (int b = 0; b < 4; ++b) in.held[4 + b] = key_bindings().held(kButtons[b], keys);
    static const KeyAction kGears[] = {KeyAction::gear1, KeyAction::gear2, KeyAction::gear3,
                                       KeyAction::gear4, KeyAction::gear5, KeyAction::gear6};
    for (int g = 0; g < 6; ++g) in.held[15 + g] = menu_binding_held(kGears[g], keys);
    // Comes before the repeat so that directions held on the pad repeat like those on the
    // keyboard.
    pad_menu(in);
    // Up, down, left and right pulse while held.
    static const int kDirections[4] = {8, 9, 0, 1};
    for (int d = 0; d < 4; ++d) {
        const int idx = kDirections[d];
        // The counter slot is d, not the held index; a pulse lets MenuEdges report a press
        // although the key was already down.
        if (repeat.step(d, in.held[idx] != 0)) {
            in.held[idx] = 1;
            pulses[idx] = true;
        }
    }
    in.steer = in.held[0] ? -1.0f : in.held[1] ? 1.0f : 0.0f;
    PadState pad;
    // Only a wheel gives partial steering in menus; a gamepad's directions arrive as full left or
    // right.
    if (pad_poll(pad) && pad.wheel && std::fabs(pad.steer) > std::fabs(in.steer)) in.steer = pad.steer;
}

// Batch runs read no shifter, so a scripted gear press sets the lever directly: gear3 gives lever
// 2. During an event scene this is done only for a second-half start, and the gear is kept in
// G.orch instead of the replay.
void scripted_gears(const FlowInput& in, bool racing, bool event_scene, int frame) {
    if (!racing || (event_scene && !G.orch.second_half_start)) return;
    for (int g = 0; g < 6; ++g) {
        // Works on presses, not on held keys, so the lever keeps its gear until another one is
        // pressed.
        if (!in.pressed[15 + g]) continue;
        if (event_scene) {
            G.orch.second_half_lever[0] = g;
            std::fprintf(stderr, "flow: frame %d: --flow-input gear%d -> lever %d %s\n", frame, g + 1, g,
                         "(the B half's start, in its FrontEvent)");
        } else {
            G.replay.lever = g;
            const std::string where = "at drive frame " + std::to_string(session_hud_frame());
            std::fprintf(stderr, "flow: frame %d: --flow-input gear%d -> lever %d %s\n", frame, g + 1, g,
                         where.c_str());
        }
    }
}

// Switches a race outside mode 4 between presence 3, accepting challenges, and 2, refusing them.
// accept_challenges is changed together with the presence value so that the two agree.
void intrude_button(FlowContext& ctx, const FlowInput& in, bool racing) {
    if (!racing || ctx.mode == 4 || (ctx.vs_presence != 2 && ctx.vs_presence != 3)) return;
    const int peek = G.replay.versus_peek();
    // None of the bits in 0xF00 is set, for example 0x005, so accepting is withdrawn without a
    // button press. A negative peek changes nothing in either branch.
    if (peek >= 0 && (peek & 0xF00) == 0 && ctx.vs_presence == 3) {
        ctx.vs_presence = 2;
        ctx.accept_challenges = false;
        std::fputs("flow: race: only this cabinet alive on the link: sync_id 3 -> 2 (BattleSign 0)\n", stderr);
    } else if (peek > 0 && (peek & 0xF00) && in.pressed[7] &&
               G.replay.replay.play_state(session_hud_frame()) == 2) {
        // The toggle needs one of those bits, a fresh press and play state 2; holding the button
        // does not flip it back and forth.
        ctx.vs_presence = ctx.vs_presence == 2 ? 3 : 2;
        ctx.accept_challenges = ctx.vs_presence == 3;
        std::fprintf(stderr, "flow: race: Intrude button: sync_id %d (%s challenges)\n", ctx.vs_presence,
                     ctx.accept_challenges ? "accepting" : "refusing");
    }
}

// The scene frame of a scene replay: the whole replay time plus the frames past its end.
int scene_frame() {
    const ReplayPlayer& r = G.replay;
    // 41.7 with 2 frames past the end gives frame 43.
    return static_cast<int>(std::floor(r.scene_time)) + r.past_end;
}

void advance_scene_step() {
    const EventSceneLayer& layer = G.event_layer;
    G.replay.advance_scene(layer.time_scale);
}

void menu_scene_load(FlowContext& ctx, int frame) {
    const std::string folder = game_root() + "/data_jp/scene/" + ctx.scene_name;
    // Set before anything can fail: both failure paths then leave 4, whereas a remaining 1 would
    // make menu_scene load the scene again at every step. Success replaces it with 2.
    ctx.scene_request = 4;
    if (!event_scene_span(folder, ctx.scene_first, ctx.scene_last)) {
        std::fprintf(stderr, "flow: scene %s: no camera data\n", ctx.scene_name.c_str());
        return;
    }
    std::fprintf(stderr, "flow: scene: GPU resources before: %s\n", gpu_counts().text().c_str());
    fresh_scene_session(ctx);
    const std::string joined = parse_race_args(
        {"--replay", folder + "/CarData0.EES", "--replay-stream", "--replay-frame", std::to_string(ctx.scene_first)});
    std::fprintf(stderr, "flow: scene:%s\n", joined.c_str());
    // The layer is initialised only after the scene itself came up; if either fails, the partly
    // built scene is released below.
    if (init_scene() && G.event_layer.init(folder, cutin_car_name(G.car.car))) {
        install_write_hook();
        // The layer is brought to the first frame before the scene is reported as ready.
        G.event_layer.update(scene_layer_time());
        ctx.scene_frame = scene_frame();
        ctx.scene_request = 2;
        G.menu_scene_on = true;
        std::fprintf(stderr, "flow: frame %d: scene %s: frames %d..%d\n", frame, ctx.scene_name.c_str(),
                     ctx.scene_first, ctx.scene_last);
    } else {
        std::fprintf(stderr, "flow: scene %s did not load\n", ctx.scene_name.c_str());
        reset_scene("scene", G.race_count + 1);
    }
}

// Works through scene_request: 1 loads, 2 is loaded and holds still, 3 plays, 4 is over or failed,
// 5 releases the scene and returns to 0. A pending event request is handled at the end, whatever
// the menu scene does.
void menu_scene(FlowContext& ctx, bool event_scene, int event_request, int frame) {
    if (ctx.scene_request == 5) {
        if (G.menu_scene_on) reset_scene("scene", G.race_count + 1);
        G.menu_scene_on = false;
        ctx.scene_name.clear();
        ctx.scene_request = ctx.scene_first = ctx.scene_last = ctx.scene_frame = 0;
    } else if (ctx.scene_request == 3) {
        // With scene_last = 100 the scene still advances from frame 98 but not from 99; the step
        // that finds it at 99 sets 4.
        if (scene_frame() < ctx.scene_last - 1) {
            advance_scene_step();
            G.event_layer.update(scene_layer_time());
            ctx.scene_frame = scene_frame();
        } else {
            ctx.scene_request = 4;
        }
    } else if (ctx.scene_request == 1) {
        menu_scene_load(ctx, frame);
    }
    // A failed start clears the request, which would otherwise be tried again at the next step.
    if (!event_scene && event_request == 1 && !start_flow_event(ctx, true)) ctx.event_request = 0;
}

// Spends part of a step on GPU objects for the coming race. Nothing is made while a race is being
// driven; an event scene does not prevent it.
void premake(bool racing, bool event_scene) {
    RaceOrchestration& o = G.orch;
    if ((racing && !event_scene) || !o.preload_pending) return;
    const double t0 = prof::on() ? prof::now_ms() : 0;
    // Without VL_PREMAKE_BUDGET the budget rises from 4 to 12 as soon as handover_wait is above 0.
    // premake_left is updated through the pointer.
    gpu_premake_step(step_env().budget[o.handover_wait > 0 ? 1 : 0], &o.premake_left);
    if (prof::on()) prof::add("flow/premake", prof::now_ms() - t0);
}

void abandoned_preparation(bool racing, int frame) {
    RaceOrchestration& o = G.orch;
    const std::string& screen = G.flow.screen_name;
    // Back at the title with a preload still pending, the race it was meant for is not coming, so
    // its objects are released. Clearing preload_pending makes this happen once.
    if (racing || !o.preload_pending || (screen != "title_return" && screen != "attract")) return;
    o.preload_pending = o.premake_left = false;
    const unsigned left = gpu_premake_release();
    if (left != 0 || o.handover_wait != 0)
        std::fprintf(stderr, "flow: frame %d: race preload: %s; %u GPU objects not taken, the hand-over waited %d frames\n",
                     frame, "back to the title", left, o.handover_wait);
    o.handover_wait = 0;
}

// Plays the event scene to its end frame. A rear event, which follows the race, then finishes that
// race; another scene leads into start_race, after its own session has been released.
void event_scene_step(FlowContext& ctx, int frame) {
    advance_scene_step();
    // Tested after the advance, so the step that reaches the last frame goes straight to the
    // ending without another layer update.
    if (scene_frame() < G.orch.event_end_frame - 1) {
        G.event_layer.update(scene_layer_time());
        return;
    }
    G.racing = G.event_scene_on = false;
    if (G.orch.rear_event) {
        std::fprintf(stderr, "flow: frame %d: rear event over at scene frame %d\n", frame, scene_frame());
        G.orch.rear_event = false;
        reset_scene("event", G.race_count + 1);
        ctx.event_path.clear();
        race_finalize_sound(ctx);
        G.flow.race_finished();
    } else {
        std::fprintf(stderr, "flow: frame %d: event scene over at scene frame %d: the race\n", frame, scene_frame());
        reset_scene("event", G.race_count + 1);
        ctx.event_path.clear();
        start_race(ctx);
    }
}

// VL_HOLD_UP: "SCREEN+N:SECONDS", comma separated: the main thread stops for SECONDS (at most 60), once,
// at the Nth step after the flow first entered SCREEN ("race" while racing), as a long loading step or a
// stalled frame would hold it. Shows what such a step does to what runs beside it (the link's status).
// "SCREEN+N^GATE" stops it there until the gate file GATE (see VL_FLOW_GATES) exists: a run driven beside
// another program takes that step once the other has done its part, as a slower machine would.
// "SCREEN#V+N..." counts from the Vth entry of the screen instead of the first.
void hold_up(const std::string& screen, int frame) {
    struct Item {
        std::string screen;
        int visit = 1;
        int step = 0;
        double seconds = 0;
        std::string gate;
        int entered = -1;
        bool done = false;
    };
    // Parsed once. "race#2+30:1.5" becomes screen "race", visit 2, step 30 and 1.5 seconds; pieces
    // without a "+" or an end mark are dropped.
    static std::vector<Item> items = [] {
        std::vector<Item> out;
        for (const std::string& piece : split_commas(env_text("VL_HOLD_UP"))) {
            const size_t plus = piece.find('+'), end = piece.find_first_of(":^", plus);
            if (plus == std::string::npos || end == std::string::npos) continue;
            Item it;
            it.screen = piece.substr(0, plus);
            if (const size_t hash = it.screen.find('#'); hash != std::string::npos) {
                it.visit = saturated_atoi(it.screen.substr(hash + 1));
                it.screen.resize(hash);
                if (it.visit < 1) continue;
            }
            it.step = saturated_atoi(piece.substr(plus + 1, end - plus - 1));
            if (piece[end] == '^')
                it.gate = piece.substr(end + 1);
            else
                it.seconds = std::clamp(std::strtod(piece.c_str() + end + 1, nullptr), 0.0, 60.0);
            // A bare file name, as the flow input's gates are.
            if (piece[end] == '^' && (it.gate.empty() || it.gate.find('/') != std::string::npos || it.gate == ".."))
                continue;
            out.push_back(it);
        }
        return out;
    }();
    static std::string current;
    static std::vector<std::pair<std::string, int>> visits;
    int visit = 0;
    if (!items.empty()) {
        auto v = std::find_if(visits.begin(), visits.end(), [&](const auto& p) { return p.first == screen; });
        if (v == visits.end()) v = visits.insert(visits.end(), {screen, 0});
        // A visit is counted when the screen differs from that of the previous step. The sequence
        // title, race, race, title, race makes the last step visit 2 of "race".
        if (screen != current) ++v->second;
        current = screen;
        visit = v->second;
    }
    for (Item& it : items) {
        if (it.done || it.screen != screen || it.visit != visit) continue;
        // The count starts at the first step of the matching visit, so step 0 holds at once. If
        // the visit ends before the step is reached, the item stays unused, since visit numbers
        // only rise.
        if (it.entered < 0) it.entered = frame;
        if (frame - it.entered < it.step) continue;
        it.done = true;
        if (it.gate.empty()) {
            std::fprintf(stderr, "flow: frame %d: held up for %g s on %s (VL_HOLD_UP)\n", frame, it.seconds,
                         screen.c_str());
            std::this_thread::sleep_for(std::chrono::duration<double>(it.seconds));
            continue;
        }
        std::fprintf(stderr, "flow: frame %d: held up on %s until the gate %s opens (VL_HOLD_UP)\n", frame,
                     screen.c_str(), it.gate.c_str());
        // The gate ends the hold; the limit only keeps a run whose gate is never opened from hanging.
        const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(10);
        while (!G.flow_script.gate_open(it.gate) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace

// The time for the event layer keeps its fraction, unlike scene_frame. Past the end, a replay with
// from_scene 1 counts on with past_end_ees, others with whole frames.
double scene_layer_time() {
    const ReplayPlayer& r = G.replay;
    return r.scene_time + (r.replay.from_scene == 1 ? r.past_end_ees : double(r.past_end));
}

// Turns a held direction into pulses: at the first step, then at counts 29, 35, 41 and so on. That
// is a pause of 29 steps and then one pulse every 6. Releasing the direction starts the count
// again.
bool MenuRepeat::step(int direction, bool held) {
    int& n = counters_[direction];
    if (!held) {
        n = 0;
        return false;
    }
    const int count = n++;
    return count == 0 || (count >= 24 && (count - 23) % 6 == 0);
}

// Must run once a step, after all sources have been merged into held, because it compares with the
// previous call. A pulse counts as a press even when the key was already down.
void MenuEdges::apply(FlowInput& in, const bool pulses[kFlowKeyCount]) {
    for (int i = 0; i < kFlowKeyCount; ++i) in.pressed[i] = in.held[i] && (!previous_[i] || pulses[i]);
    for (int i = 0; i < kFlowKeyCount; ++i) previous_[i] = in.held[i];
    in.lever = 0;
    // The lowest held gear wins, as 1 to 6, and 0 means none. Holding held[17] gives lever 3;
    // letting go gives 0, which also counts as a change.
    for (int g = 0; g < 6 && in.lever == 0; ++g)
        if (in.held[15 + g]) in.lever = g + 1;
    in.lever_changed = in.lever != lever_;
    lever_ = in.lever;
}

void flow_step(bool batch) {
    static MenuRepeat repeat;
    static MenuEdges edges;
    FlowContext& ctx = G.flow.context;
    if (batch && step_env().realtime) wait_real_time();
    // Runs before the state is copied below, so that a race or scene ended from the menu is
    // already gone for this step.
    menu_request(ctx);

    // The step works on what held as it began: a scene or race that the flow's own step starts or asks
    // for is taken up by the next step, and this step's lines name the frame it began at.
    bool racing = G.racing, event_scene = G.event_scene_on;
    const int event_request = ctx.event_request, frame = G.flow.frame;
    audio::sys_sound().set_clock(frame);
    bgm_level(ctx, racing);
    const bool ranks_refreshed = presence(ctx);
    net::vs_set_event_mode(test_event_mode_on() ? test_settings().event_mode : 0);
    presence_tick(ctx, racing, event_scene, ranks_refreshed);

    if (racing && step_env().intrude_at > 0 && ctx.mode != 4 &&
        static_cast<int>(G.replay.scene_time) == step_env().intrude_at)
        G.flow.intrude_during_race();
    // The challenger's display must have lasted 180 steps and the fade must have reached state 3
    // before the race is taken down.
    if (racing && G.flow.rival_frames >= 180 && G.flow.fade_state == 3) {
        std::fprintf(stderr, "flow: frame %d: race ended at drive frame %d by the challenger\n", frame,
                     session_hud_frame());
        G.replay.end_rire();
        G.racing = false;
        crash_race_end("scene released");
        reset_scene("race", G.race_count);
        G.flow.intruded_after_race();
        // The copy has to follow, because the rest of this step chooses its input and scene
        // handling by it.
        racing = false;
    }

    FlowInput in;
    bool pulses[kFlowKeyCount] = {};
    // A batch run ignores keyboard and pad, which leaves the script as its only input.
    if (!batch) {
        if (racing)
            race_keys(in);
        else
            menu_keys(in, repeat, pulses);
    }
    bool script[kFlowKeyCount] = {};
    // The event scene is named first because G.racing can be set along with it.
    const std::string screen = event_scene ? "event" : racing ? "race" : G.flow.screen_name;
    G.flow_script.apply(frame, script);
    if (G.flow_script.has_screen_holds())
        G.flow_script.apply_screen(frame, screen, script);
    hold_up(screen, frame);
    // The script can press keys but not release them. It is merged before edges.apply, so scripted
    // keys produce presses too.
    for (int i = 0; i < kFlowKeyCount; ++i)
        if (script[i]) in.held[i] = 1;
    edges.apply(in, pulses);
    if (batch) scripted_gears(in, racing, event_scene, frame);
    intrude_button(ctx, in, racing);
    race_hud_set_link_sync(racing && ctx.mode != 4 && ctx.vs_presence == 3 ? 3 : 2);

    G.flow.step(in);
    // The flow's step may have started a race (or an event scene) or ended one.
    if (!racing) menu_scene(ctx, event_scene, event_request, frame);
    premake(racing, event_scene);
    abandoned_preparation(racing, frame);

    // Both must hold: the copy leaves out a scene started during this step, the live flag one that
    // the flow has just ended.
    if (event_scene && G.event_scene_on) {
        event_scene_step(ctx, frame);
    } else if (event_request == 2) {
        // A requested event scene moves on but stops one frame short of its end; the request is
        // not ended here.
        if (scene_frame() < G.orch.event_end_frame - 1) {
            advance_scene_step();
            G.event_layer.update(scene_layer_time());
        }
    } else if (batch && racing && G.racing) {
        // Each batch step advances the race by a fixed amount instead of measured time. The small
        // surplus keeps rounding from leaving it just short of a sixtieth.
        G.replay.advance(1.0 / 60 + 1e-9);
        update_hud();
        flow_check_race_end();
    }
}

}  // namespace vl
