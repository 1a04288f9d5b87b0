#include "flow/results/race_handover.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/switches.h"
#include "base/text.h"
#include "audio/sys_sound.h"
#include "data/lang.h"
#include "flow/driver/flow.h"
#include "flow/driver/menu_layer.h"
#include "flow/card/ghost_files.h"
#include "flow/server/server_play.h"
#include "gpu/arena.h"
#include "ui/ui_renderer.h"

namespace vl {

namespace {

constexpr float kFadeSeconds = 0.5f;  // 1/30 of the picture per 60 Hz step

// The value after `key` up to the next ',' or the end; empty when the key is absent.
bool value_after(const std::string& text, const char* key, std::string& value) {
    const size_t at = text.find(key);
    if (at == std::string::npos) return false;
    const size_t from = at + std::strlen(key);
    const size_t end = text.find(',', from);
    value = text.substr(from, end == std::string::npos ? std::string::npos : end - from);
    return true;
}

void read_log(FlowContext& c, const std::string& text) {
    std::memset(c.race_log, 0, sizeof c.race_log);
    const size_t at = text.find("log=");
    c.race_log_valid = at != std::string::npos;
    if (!c.race_log_valid) return;
    size_t i = at + 4;
    for (size_t n = 0; n < sizeof c.race_log && i + 1 < text.size(); ++n, i += 2) {
        const int hi = hex_digit(text[i]), lo = hex_digit(text[i + 1]);
        if (hi < 0 || lo < 0) break;
        c.race_log[n] = static_cast<uint8_t>(hi * 16 + lo);
    }
}

void read_leads(FlowContext& c, const std::string& text) {
    c.lead_first = 0;
    c.leads[0] = c.leads[1] = c.leads[2] = 0;
    c.lead_count = 0;
    const size_t at = text.find("lead=");
    if (at == std::string::npos) return;
    const char* p = text.c_str() + at + 5;
    while (c.lead_count < 3) {
        char* end = nullptr;
        const float v = std::strtof(p, &end);
        if (end == p) break;
        c.leads[c.lead_count++] = v;
        if (*end != '/') break;
        p = end + 1;
    }
    c.lead_first = c.leads[0];
}

}  // namespace

bool read_test_race_result(FlowContext& c, const std::string& text) {
    c.race_rank = std::atoi(text.c_str());
    c.race_time_up = text.find("timeup") != std::string::npos;
    c.race_retired = text.find("retire") != std::string::npos;
    c.race_goal = !c.race_time_up && !c.race_retired;
    if (const size_t comma = text.find(','); comma != std::string::npos && comma + 1 < text.size() &&
                                             std::isdigit(static_cast<unsigned char>(text[comma + 1])))
        c.race_distance = std::atoi(text.c_str() + comma + 1);
    std::string value;
    if (value_after(text, "ep=", value)) {
        c.mode = 1;
        c.story_episode = value;
    }
    if (value_after(text, "ta=", value)) {
        c.mode = 2;
        c.ta_course = value;
        c.night = text.find("night") != std::string::npos ? 1 : 0;
        c.race_time_ms = 600000;
    }
    const size_t zoziv = text.find("zoziv=");
    c.zoziv_count = zoziv == std::string::npos ? 0 : std::atoi(text.c_str() + zoziv + 6);
    read_log(c, text);
    c.race_log[24] = c.race_time_up ? 1 : 0;
    c.race_log[25] = c.race_retired ? 1 : 0;
    read_leads(c, text);
    return text.find("rear") != std::string::npos;
}

void Flow::hand_over() {
    race_pending = false;
    context.race_handed_over = true;  // until the race comes back to the flow
    ++races_handed_over;
    end_screen();
    screen_name = "race";
    if (const std::string result = env_text("VL_FLOW_RACE_RESULT"); !result.empty()) {
        context.continue_race = false;
        const bool rear = read_test_race_result(context, result);
        std::fprintf(stderr, "flow: frame %d: race result rank %d%s%s (VL_FLOW_RACE_RESULT)\n", frame,
                     context.race_rank, context.race_time_up ? ", time up" : "", context.race_retired ? ", retire" : "");
        net_start_play(context);  // in the mode the result named
        if (race_over_hook && race_over_hook(context, rear))
            racing = true;  // the rear event scene runs in the race's place and ends with race_finished
        else
            race_finished();
        return;
    }
    // The continue screen never asks for a race itself: the race its yes leads to counts as the continue.
    const std::string origin = context.continue_race ? std::string("continue") : race_from;
    context.continue_race = false;
    net_start_play(context);
    racing = start_race_hook && start_race_hook(context);
    std::fprintf(stderr, "flow: frame %d: race %s\n", frame, racing ? "started" : "could not start");
    // Only a race that really started is counted in the bookkeeping: not a given result, nor a race that
    // could not start (it earns nothing).
    if (racing && race_counted_hook) race_counted_hook(origin, context);
    // A race that did not start earns nothing: unless the race side already sent the flow elsewhere, it
    // goes back to the title as a race that did not load does.
    if (!racing && screen_name == "race") race_not_started();
}

void Flow::race_not_started() {
    std::fprintf(stderr, "flow: frame %d: back to title (from race, the race did not start)\n", frame);
    context.clear_race_result();
    to_title_return();
}

void Flow::to_title_return() {
    title_from = screen_name;
    context.continue_race = false;  // the play ends here
    race_pending = racing = false;
    context.race_handed_over = false;
    settings_requested = false;
    drop_race_files(context);  // a race left here has no result to keep its files for
    switch_to("title_return");
}

void Flow::race_finished() {
    racing = false;
    context.race_handed_over = false;
    context.race_done = true;
    fade_white = false;
    fade_state = 4;
    fade_level = 1;
    fade_step = 1.0f / 30;
    switch_to("post_race");
}

void Flow::race_abandoned() {
    std::fprintf(stderr, "flow: frame %d: back to title: the race was ended by the player (no result)\n", frame);
    title_from = "race";
    race_pending = racing = false;
    context.race_handed_over = false;
    context.race_done = false;
    context.race_rank = -1;
    fade_state = 3;
    fade_level = 1;
    fade_white = false;
    drop_race_files(context);  // the race stopped before this: what it wrote goes with it
    switch_to("title_return");
}

int Flow::title_state(std::string* why) const {
    const auto refuse = [why](const char* reason) {
        if (why) *why = reason;
        return 0;
    };
    const std::string& s = screen_name;
    if (s == "attract" || s == "event_attract") return refuse(tr_mark("This is the title screen."));
    if (s == "save_card" || s == "game_over" || s == "title_return" || s == "custom_color" ||
        s == "delete_copy_car" || s == "copycar_play" || s == "event_game_over")
        return refuse(tr_mark("The play is ending: the title comes next."));
    if (s == "test_mode") return refuse(tr_mark("The test mode has its own exit."));
    if (rival_frames >= 0) return refuse(tr_mark("A challenger is coming in."));
    if (context.store_event) return refuse(tr_mark("Not during the store event."));
    if (context.mode == 4 && !context.race_done) return refuse(tr_mark("Not during a versus."));
    if (!racing && (context.results_shown || context.title_after_results)) return 2;
    return 1;
}

void Flow::return_to_title() {
    const int state = title_state(nullptr);
    if (state == 1) {
        std::fprintf(stderr, "flow: frame %d: back to title (from %s%s)\n", frame, screen_name.c_str(),
                     race_pending ? ", the race not started" : "");
        to_title_return();
    } else if (state == 2 && !context.title_after_results) {
        std::fprintf(stderr, "flow: frame %d: back to title after the results (from %s)\n", frame,
                     screen_name.c_str());
        context.title_after_results = true;
    }
}

void Flow::intruded() {
    race_pending = racing = false;
    context.race_handed_over = false;
    context.race_done = false;
    context.mode = 4;
    context.vs_presence = 4;
    drop_race_files(context);  // a ghost race prepared but not raced: the versus must not write there
    audio::sys_sound().bgm(4, 0);
    std::fprintf(stderr, "flow: frame %d: challenged (sync_id 4): rival message, then the versus\n", frame);
    switch_to("rival_msg");
}

void Flow::intrude_during_race() {
    if (rival_frames >= 0) return;
    context.vs_presence = 4;
    rival_frames = 0;
    audio::sys_sound().bgm(4, 0);
    fade_state = 1;
    fade_level = 0;
    fade_white = false;
    {
        GpuKeep keep;
        rival_layer = std::make_unique<MenuLayer>();
        if (rival_layer->load("DRIVE/battle_mode/B091_01_RIVAL_MSG00", 10))
            rival_layer->in();
        else
            rival_layer.reset();
    }
    std::fprintf(stderr, "flow: frame %d: challenged during the race (sync_id 4): rival message over the race\n",
                 frame);
}

void Flow::intruded_after_race() {
    rival_frames = -1;
    rival_layer.reset();
    race_pending = racing = false;
    context.race_handed_over = false;
    context.race_done = false;
    context.mode = 4;
    drop_race_files(context);  // the race the challenger ended has no result to keep its files for
    std::fprintf(stderr, "flow: frame %d: rival message and fade over: race ended, versus (sync_id 5)\n", frame);
    if (fade_state != 1) fade_in(kFadeSeconds);
    switch_to("versus_wait");
}

void Flow::draw_race_overlay(const RenderTarget& target) {
    if (rival_frames < 0) return;
    GpuKeep keep;
    if (fade_level > 0 && renderer) renderer->fill(target, {0, 0, 0, fade_level});
    if (rival_layer) rival_layer->draw(target);
}

void race_rival_step(Flow& flow) {
    if (flow.rival_frames < 0) return;
    if (flow.rival_layer) flow.rival_layer->tick();
    if (flow.rival_frames == 150 && flow.rival_layer) flow.rival_layer->out();
    if (flow.rival_frames == 2 && flow.fade_state != 3) flow.fade_out(kFadeSeconds, false);
    ++flow.rival_frames;
}

}  // namespace vl
