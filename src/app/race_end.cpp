#include "app/race_end.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "app/app.h"
#include "app/event_scenes.h"
#include "app/hud_marks.h"
#include "audio/sys_sound.h"
#include "base/bytes.h"
#include "base/switches.h"
#include "data/car_ids.h"
#include "data/folders.h"
#include "drive/drive_lookup.h"
#include "drive/kova_client.h"
#include "drive/replay.h"
#include "flow/card/car_sheet_ids.h"
#include "flow/results/titles.h"
#include "service/crash_notes.h"

namespace vl {

namespace {

const Replay& replay() { return G.replay.replay; }

int player_last_frame() {
    const Replay& r = replay();
    return size_t(r.player) < r.tracks.size() ? r.tracks[size_t(r.player)].last : -1;
}

const uint8_t* race_info_at(int frame) {
    const Replay& r = replay();
    if (frame < 0 || size_t(frame) >= r.race_info_ok.size() || !r.race_info_ok[size_t(frame)]) return nullptr;
    return r.race_info[size_t(frame)].data();
}

const uint8_t* meter_at(int frame) {
    const Replay& r = replay();
    if (frame < 0 || size_t(frame) >= r.meter_ok.size() || !r.meter_ok[size_t(frame)]) return nullptr;
    return r.meter[size_t(frame)].data();
}

// The record of a HUD kind (19 play result, 20 play log, 27 time attack) at a frame; null when none.
const uint8_t* hud_record_at(int kind, int frame) {
    const Replay& r = replay();
    const int slot = hud_slot_of(kind);
    if (slot < 0 || frame < 0) return nullptr;
    const auto& ok = r.hud_ok[size_t(slot)];
    if (size_t(frame) >= ok.size() || !ok[size_t(frame)]) return nullptr;
    return r.hud[size_t(slot)][size_t(frame)].data();
}

// A place among the race's four cars (0 first); a rank outside them is none (-1), so the menus never see
// what a record that is not a play result holds in its place.
int place_or_none(int rank) { return rank >= 0 && rank <= 3 ? rank : -1; }

// Whole milliseconds of a time in seconds from a logic record: 0 when it is none (0 or less, not a number)
// or lies beyond what an int holds.
int record_ms(float seconds) {
    const float ms = seconds * 1000;
    return ms > 0 && ms < 2147483648.0f ? static_cast<int>(ms) : 0;
}

// The time attack's speed cameras passed by the player's frames up to `end`; 0 in any other mode.
int speed_cameras(const FlowContext& ctx, int end) {
    if (ctx.mode != 2) return 0;
    std::vector<ZozivSample> samples;
    for (int f = 0; f <= end; ++f) {
        const uint8_t* info = race_info_at(f);
        const uint8_t* meter = meter_at(f);
        if (info && meter) samples.push_back({f32_at(info, 12) * 0.001f, f32_at(meter, 8)});
    }
    return race_zoziv_count(ctx, samples);
}

// Stops the logic and the race sound and releases the race's scene.
void release_race(const char* reason) {
    G.replay.end_rire();
    G.racing = false;
    crash_race_end(reason);
    reset_scene("race", G.race_count);
}

void suspended_race(FlowContext& ctx) {
    const std::string next = second_half_episode(ctx.story_episode);
    std::fprintf(stderr, "flow: race suspended at drive frame %d: episode %s -> %s\n", session_hud_frame(),
                 ctx.story_episode.c_str(), next.c_str());
    G.orch.second_half_lever[0] = G.replay.lever;
    G.orch.second_half_lever[1] = G.replay.pad_last_gear;
    G.orch.second_half_start = true;
    release_race("scene released");
    ctx.story_episode = next;
    const std::string folder = game_root() + "/data_jp/scene/ESeries_" + next + "/FrontEvent";
    std::error_code ec;
    ctx.event_path = ctx.event_mode && std::filesystem::exists(folder + "/CamData.EES", ec) ? folder : std::string();
    ctx.event_offset = 0;
    G.orch.carryover_next = true;
    if (!ctx.event_path.empty() && start_flow_event(ctx, false)) return;
    ctx.event_path.clear();
    start_race(ctx);
}

void versus_results(FlowContext& ctx) {
    ReplayPlayer& r = G.replay;
    ctx.race_records_a = r.versus_rival_wins();
    ctx.race_records_b.clear();
    for (const int id : r.versus_rival_car_ids()) ctx.race_records_b.push_back(static_cast<uint32_t>(id));
    ctx.race_records_c.clear();
    const std::vector<net::VsCar> cars = r.versus_rival_cars();
    const std::vector<int> nodes = r.versus_rival_nodes();
    for (size_t k = 0; k < cars.size() && k < 3; ++k) {
        const net::VsCar& car = cars[k];
        using W = FlowVersusOpponent;
        FlowVersusOpponent e;
        e.words[W::kModel] = 0;  // the replay's header word of the slot, which a live drive clears as it starts
        e.words[W::kStars] = car.record[0];
        e.words[W::kTunePower] = int32_t(car.tune_power);
        e.words[W::kTuneHandling] = int32_t(car.tune_handling);
        e.words[W::kCarId] = car.visual >= 0          ? car_id_of_visual(car.visual)
                             : car.model_key.empty() ? -1
                                                     : car_id_of_visual(car_visual_model_id(car.model_key));
        e.words[W::kMaker] = car.maker >= 0 ? car.maker : car.model_key.empty() ? -1 : versus_car_maker(car.model_key);
        e.words[W::kRank] = 4;
        e.words[W::kNode] = k < nodes.size() ? nodes[k] : -1;
        e.words[W::kColor] = car.record[4];
        e.words[W::kCustomColor] = car.record[5];
        e.owns_item = uint8_t(car.record[3] != 0);
        ctx.race_records_c.push_back(e);
    }
    ctx.vs_rank_value = 0;  // the replay's header word 4, which a live drive clears as it starts
    if (r.presence_state != 0) r.presence_state = 0;
    ctx.vs_presence = 22;
    std::fputs("flow: versus race over: sync_id 22 (GID_SYNC_VS_RACE_END)\n", stderr);
}

void race_over(FlowContext& ctx) {
    if (ctx.mode != 4 && ctx.vs_presence == 3) {
        ctx.vs_presence = 2;
        std::fputs("flow: race over: sync_id 3 -> 2 (SetIntrusion, GID_SYNC_VS_REFUSE)\n", stderr);
    }
    ctx.race_rank = place_or_none(G.hud.race_rank());
    if (G.replay.versus_ramp >= 0) ctx.race_ramp = drive_ramp_name(G.replay.versus_ramp);
    if (ctx.mode == 4) versus_results(ctx);
    const std::string rank_env = env_text("VL_FLOW_RACE_RANK");
    if (!rank_env.empty()) {
        const int rank = std::atoi(rank_env.c_str());
        std::fprintf(stderr, "flow: race rank %d taken as %d (VL_FLOW_RACE_RANK)\n", ctx.race_rank, rank);
        ctx.race_rank = rank;
    }
    const int end = std::min(player_last_frame(), session_hud_frame());
    read_race_result(ctx, end);

    std::string flags;
    if (ctx.race_goal) flags += ", goal";
    if (ctx.race_time_up) flags += ", time up";
    if (ctx.race_retired) flags += ", retire";
    std::fprintf(stderr, "flow: race over at drive frame %d (rank %d, %d km%s, %d ms, %d speed cameras)\n", end,
                 ctx.race_rank, ctx.race_distance, flags.c_str(), ctx.race_time_ms, ctx.zoziv_count);
    if (ctx.mode == 3) {
        std::fprintf(stderr, "flow: ghost battle gap %.0f mm\n", double(G.hud.race_lead()));
        if (ctx.phantom_entries > 1)
            std::fprintf(stderr, "flow: Phantom rivals' gaps %.0f / %.0f / %.0f mm (%d rivals)\n", 0.0, 0.0, 0.0,
                         ctx.phantom_entries);
    }
    release_race(("frame " + std::to_string(end) + ", rank " + std::to_string(ctx.race_rank) +
                  (ctx.race_goal ? ", goal" : ctx.race_time_up ? ", time up" : ctx.race_retired ? ", retire" : ""))
                     .c_str());
    if (!start_rear_event(ctx)) {
        race_finalize_sound(ctx);
        G.flow.race_finished();
    }
}

}  // namespace

std::string second_half_episode(const std::string& episode) {
    std::string name = episode;
    if (!name.empty() && (name.back() == 'A' || name.back() == 'a')) name.pop_back();
    return name + "B";
}

int session_hud_frame() {
    const ReplayPlayer& r = G.replay;
    return static_cast<int>(std::floor(r.scene_time + r.held_time)) + r.past_end;
}

void read_race_result(FlowContext& ctx, int end) {
    float start_distance = -1;
    for (int f = 0; f <= end; ++f)
        if (const uint8_t* info = race_info_at(f); info && f32_at(info, 12) > 0) {
            start_distance = f32_at(info, 12);
            break;
        }
    ctx.race_distance = 0;
    if (const uint8_t* info = race_info_at(end)) {
        const float end_distance = f32_at(info, 12);
        const double km = (start_distance - end_distance) * 0.000001;
        if (start_distance > 0 && end_distance < start_distance && km < 2147483648.0)
            ctx.race_distance = static_cast<int>(km);
    }
    ctx.race_goal = ctx.race_time_up = ctx.race_retired = false;
    ctx.race_time_ms = ctx.result_value = ctx.lead_count = 0;
    std::fill(std::begin(ctx.leads), std::end(ctx.leads), 0.0f);
    std::fill(std::begin(ctx.race_sections), std::end(ctx.race_sections), 0);
    ctx.race_log_valid = false;
    for (int f = 0; f <= end; ++f) {
        const int state = replay().play_state(f);
        const uint8_t* result = hud_record_at(kTracePlayResult, f);
        if ((state != 6 && state != 3 && state != 8) || !result) continue;
        // Without the HUD's movies no HUD took the place: the result record holds it all the same.
        if (ctx.race_rank < 0) ctx.race_rank = place_or_none(i32_at(result, 0));
        ctx.race_goal = result[20] != 0;
        ctx.race_time_ms = record_ms(f32_at(result, 4));
        ctx.result_value = i32_at(result, 12);
        if (const uint8_t* info = race_info_at(f)) {
            const float player = f32_at(info, 12);
            for (int k = 0; k < 3; ++k) {
                const float rival = f32_at(info, size_t(16 + 4 * k));
                if (rival >= 1e30f) break;
                ctx.leads[k] = rival - player;
                ctx.lead_count = k + 1;
                ctx.lead_first = ctx.leads[0];
            }
        }
        if (const uint8_t* log = hud_record_at(kTracePlayLog, f)) {
            ctx.race_time_up = log[24] != 0;
            ctx.race_retired = log[25] != 0;
            std::memcpy(ctx.race_log, log, sizeof ctx.race_log);
            ctx.race_log_valid = true;
        } else {
            ctx.race_time_up = state == 6;
            ctx.race_retired = state == 3;
        }
        if (const uint8_t* ta = hud_record_at(kTraceTimeAttack, f))
            for (int k = 0; k < 7; ++k) ctx.race_sections[k] = record_ms(f32_at(ta, size_t(4 + 4 * k)));
        break;
    }
    ctx.zoziv_count = speed_cameras(ctx, end);
}

void update_hud() {
    const ReplayPlayer& r = G.replay;
    if (r.source_path.empty()) {
        G.hud.update({}, 0, {});
        return;
    }
    const HudMeterGetter meter = [](int frame) -> const uint8_t* {
        if (!G.use_flow) audio::sys_sound().set_clock(frame);
        const int f = std::min(G.hud.sim_frame(frame), player_last_frame());
        return f < 0 ? nullptr : meter_at(f);
    };
    const HudFrameGetter frame_in = [](int frame) {
        const int p = std::min(G.hud.sim_frame(frame), player_last_frame());
        HudFrameIn in = hud_frame_in(replay(), p);
        hud_project_marks(in, p);
        return in;
    };
    G.hud.update(meter, session_hud_frame(), frame_in);
}

int hud_frame_limit(int frame) {
    if (!G.replay.source_path.empty()) update_hud();
    return G.hud.sim_frame(frame);
}

namespace {

constexpr int kCountdownState = 1, kTimeUpWaitState = 5, kGoalWaitState = 7;

// The race waits for rivals that have all left it: at the start (the logic's link handshake holds the
// countdown until every rival answers), at its time-up (until every rival's time is up too) or at the goal
// (until every rival has finished). None ever will. Between them the player races on alone.
bool waits_for_gone_rivals(int& state) {
    if (!G.replay.versus_left_alone()) return false;
    // The HUD's time runs past the recording's last frame while the race is held or a wait is kept on it.
    state = G.replay.replay.play_state(std::min(player_last_frame(), session_hud_frame()));
    return state <= kCountdownState || state == kTimeUpWaitState || state == kGoalWaitState;
}

const char* where_waiting(int state) {
    return state == kGoalWaitState ? "at the goal" : state == kTimeUpWaitState ? "at its time-up" : "at the start";
}

// A live race whose logic no longer runs (a step failed and nothing took the race over, link play could not go
// over to the helper, or the helper stopped answering or gave a result no race has): no frame comes any more,
// so the HUD would never see its end.
bool logic_stopped() {
    const ReplayPlayer& r = G.replay;
    return r.rire && (!r.client || !r.client->running());
}

}  // namespace

void flow_check_race_end() {
    if (!G.racing || G.event_scene_on || G.flow.rival_frames >= 0) return;
    if (!G.hud.race_finished()) {
        int state = 0;
        if (logic_stopped()) {
            std::fprintf(stderr, "flow: frame %d: the race logic stopped at drive frame %d: the race is over\n",
                         G.flow.frame, session_hud_frame());
        } else if (waits_for_gone_rivals(state)) {
            std::fprintf(stderr, "flow: frame %d: %s with every rival gone: the race is over\n", G.flow.frame,
                         where_waiting(state));
        } else {
            return;
        }
    } else if (!G.hud.race_suspended() && G.replay.versus_rival_awaits_finish()) {
        return;
    }
    FlowContext& ctx = G.flow.context;
    if (G.hud.race_suspended())
        suspended_race(ctx);
    else
        race_over(ctx);
}

}  // namespace vl
