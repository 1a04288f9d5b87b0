// The live drive: starting the logic client, the input record of each step and one live step.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "base/bytes.h"
#include "base/switches.h"
#include "data/folders.h"
#include "base/paths.h"
#include "drive/kova_client.h"
#include "drive/trace_log.h"
#include "input/ffb.h"
#include "net/local_link.h"
#include "race/race_frames.h"
#include "race/replay_player.h"

namespace vl {

namespace {

namespace fs = std::filesystem;

// The offset is in bytes and isn't checked, so callers must leave room for four bytes. Copying
// avoids reading a float through a byte pointer.
float f32_of(const InputRecord& r, size_t at) {
    float v;
    std::memcpy(&v, r.data() + at, 4);
    return v;
}

void put_f32(InputRecord& r, size_t at, float v) { std::memcpy(r.data() + at, &v, 4); }
void put_i32(InputRecord& r, size_t at, int32_t v) { std::memcpy(r.data() + at, &v, 4); }

}  // namespace

// An unset switch and an unknown value both give native; the unknown one is also reported.
bool ReplayPlayer::default_native_sim() {
    const std::string v = env_text("VL_DRIVE_SIM");
    if (v.empty() || v == "native") return true;
    if (v == "helper") return false;
    std::fprintf(stderr, "VL_DRIVE_SIM takes native or helper (not %s): native\n", v.c_str());
    return true;
}

// Every record of the live logic comes through here. The link record is set aside for the link
// code, each new one replacing the last, and stays out of the replay.
void ReplayPlayer::take_record(uint16_t kind, uint16_t sub, uint32_t frame, const uint8_t* payload,
                               uint32_t length) {
    if (kind == kTraceLink) {
        own_link_record.assign(payload, payload + length);
        link_record_pending = true;
        return;
    }
    // Folded steps share a frame with an earlier step, so the replay's numbers run behind the
    // logic's: with 3 steps folded, logic frame 500 is stored as 497. Sound and force feedback get
    // the logic's own number.
    replay.add_record(kind, sub, frame >= folded_steps ? frame - folded_steps : 0, payload, length);
    audio.record(kind, sub, frame, payload, length);
    ffb_record(kind, sub, frame, payload, length);
}

// The sink holds a bare pointer to this player, so it must not be called once the player is gone.
RecordSink ReplayPlayer::record_sink() {
    return [this](uint16_t kind, uint16_t sub, uint32_t frame, const uint8_t* payload, uint32_t length) {
        take_record(kind, sub, frame, payload, length);
    };
}

bool ReplayPlayer::start_client() {
    // The host program is never looked for relative to the working folder (whoever starts the program
    // controls that folder).
    if (helper_path.empty()) helper_path = default_helper();

    // The template has no log behind it, so its list of recorded inputs stays empty.
    recorded_inputs.clear();
    if (source_path != kBuiltinTemplate)
        for (const CGameInput& g : kova_log_inputs(source_path)) {
            InputRecord r;
            g.to_bytes(r.data());
            recorded_inputs.push_back(r);
        }
    recorded_index = 0;
    input.fill(0);
    put_i32(input, 16, 1);
    if (source_path == kBuiltinTemplate) input[14] = input[15] = 0xFF;
    // The first recorded input becomes the base record, so the bytes that next_input doesn't set
    // keep the log's values.
    if (!recorded_inputs.empty()) input = recorded_inputs.front();
    step = 0;
    feel = DriveFeelState{};
    rire_clock = 0;

    // The paths and the choice of simulation are set on the new client before start is called
    // further down.
    client = std::make_unique<KovaRire>();
    client->set_native_wanted(native);
    client->set_trail(absolute_path(trail_path));
    client->set_sampling_out(absolute_path(sampling_out));
    for (int k = 0; k < 4; ++k)
        client->set_phantom(k, absolute_path(phantom_paths[static_cast<size_t>(k)].first),
                            absolute_path(phantom_paths[static_cast<size_t>(k)].second));
    client->set_run_out(absolute_path(run_out), absolute_path(habit_out));

    // The replay's records and the fold count are reset together, and before the client starts:
    // its sink can add records during start, and their frame numbers depend on folded_steps.
    replay.begin_records();
    folded_steps = 0;
    waiting_steps = 0;
    replay.source = source_path;
    replay.story_episode = replay.car_type = replay.gearbox = replay.ta_stage = 0;

    const std::string module = absolute_path(game_root() + "/Jz6Kova_Release_IDL0.dll");
    const std::string work = absolute_path(work_dir());
    std::string config_path = source_path;

    // A versus race must be agreed before the logic starts. State 0 begins the matching and state
    // 2 means it is already settled and is only applied. Otherwise versus_step runs until it
    // returns non-zero, with the link polled between tries; a negative result ends the start.
    if (versus_players >= 1) {
        if (versus_state == 0 && !versus_begin()) return false;
        if (versus_state == 2) versus_apply();
        if (versus_state != 2) {
            int matched = 0;
            while ((matched = versus_step()) == 0)
                if (link) link->poll(16);
            if (matched < 1) return false;
        }
        client->set_link_play(true);
    }

    std::string temporary;
    if (drive_options.any() || source_path == kBuiltinTemplate) {
        // A config path given by the options is kept. Otherwise the name carries the process id,
        // so that two programs using one work folder don't write the same file, and the file is
        // removed after the start.
        config_path = !drive_options.config_out.empty()
                          ? drive_options.config_out
                          : work + "/drive_config_" + std::to_string(static_cast<long>(getpid())) + ".bin";
        if (drive_options.config_out.empty()) temporary = config_path;
        std::error_code ec;
        fs::create_directories(fs::path(config_path).parent_path(), ec);
        if (!write_drive_config(source_path, drive_options, config_path, drive_setup)) return false;
        std::fprintf(stderr, "drive: %s -> %s\n", drive_setup.description.c_str(), config_path.c_str());
    }
    config_path = absolute_path(config_path);

    // A drive fed from recorded inputs isn't saved as a new race.
    if (replay_inputs)
        race_save.finish();
    else
        race_save.begin(config_path);

    if (!drive_options.keep_carryover) restore_carryover(work);

    const bool ok = client->start(absolute_path(helper_path), module, work, config_path, record_sink());
    if (ok && link && link->is_open()) link_after_step();
    // Removed whether or not the start succeeded, so the client must have finished with the file
    // by the time start returns.
    if (!temporary.empty()) {
        std::error_code ec;
        fs::remove(temporary, ec);
    }
    return ok;
}

// Gives the input of the next step from one of three sources: the recorded inputs, the fixed hold
// values, or keys and pad passed through the feel model. Only the last advances step, the clock by
// which key spans are measured.
InputRecord ReplayPlayer::next_input() {
    if (replay_inputs) {
        if (recorded_index < recorded_inputs.size()) return recorded_inputs[recorded_index++];
        // Once the recorded inputs run out, the drive goes on with the base record and with gas,
        // brake and steering at zero.
        InputRecord r = input;
        put_f32(r, 0, 0);
        put_f32(r, 4, 0);
        put_f32(r, 8, 0);
        return r;
    }
    // A view request lasts for one input: it is cleared as soon as it is read, so a single press
    // isn't repeated in later steps.
    const uint8_t view = view_request ? 1 : 0;
    view_request = false;

    InputRecord r = input;
    r[13] = view;
    put_i32(r, 20, lever);
    if (hold) {
        put_f32(r, 0, hold_values[0]);
        put_f32(r, 4, hold_values[1]);
        put_f32(r, 8, hold_values[2]);
        return r;
    }

    std::array<uint8_t, 4> held = keys;
    // Spans are half open: one with first 10 and end 20 holds its key on steps 10 to 19. They add
    // to the keys really held and don't release any.
    for (const KeySpan& s : key_spans)
        if (s.first <= step && step < s.end && s.key >= 0 && s.key < 4) held[static_cast<size_t>(s.key)] = 1;

    float speed = 0;
    const ReplayTrack* player = player_track_or_null(replay);
    // The speed comes from the newest frame the logic has produced and stays 0 before there is
    // one. Dividing by 0.926 turns it into km/h, so a stored 92.6 is 100.
    if (player && player->last >= 0 && static_cast<size_t>(player->last) < player->frames.size() &&
        player->frames[static_cast<size_t>(player->last)].has_car)
        speed = player->frames[static_cast<size_t>(player->last)].speed / 0.926f;

    DriveFeelState::In in;
    in.gas = held[0];
    in.brake = held[1];
    in.left = held[2];
    in.right = held[3];
    in.speed = speed;
    in.stick_on = pad.connected;
    in.stick_raw = pad.wheel && pad.steer_rire;
    in.stick = pad.steer;
    feel.step(in, drive_feel());
    float gas = feel.gas, brake = feel.brake;
    const float steer = feel.steer;
    if (pad.connected) {
        // A pedal past its small dead zone starts from a minimum: half gas gives 0.2 + 0.4 = 0.6
        // and half brake 0.26 + 0.37 = 0.63. The larger of pedal and key wins, so either can be
        // used.
        if (pad.gas > 0.01f) gas = std::max(gas, 0.2f + 0.8f * pad.gas);
        if (pad.brake > 0.01f) brake = std::max(brake, 0.26f + 0.74f * pad.brake);
    }
    if (switch_set("VL_STEER_LOG"))
        std::fprintf(stderr, "drive: step %d keys %d%d%d%d %.1f km/h -> gas %.4f brake %.4f steer %+.4f (VL_STEER_LOG)\n",
                     step, held[0], held[1], held[2], held[3], static_cast<double>(speed), static_cast<double>(gas),
                     static_cast<double>(brake), static_cast<double>(steer));
    ++step;

    put_f32(r, 0, gas);
    put_f32(r, 4, brake);
    put_f32(r, 8, steer);

    if (switch_set("VL_INPUT_LOG")) {
        static constexpr const char* kNames[5] = {"gas", "brake", "left", "right", "gear"};
        const float values[5] = {gas, brake, keys[2] ? 1.0f : 0.0f, keys[3] ? 1.0f : 0.0f, static_cast<float>(lever)};
        const double now = now_seconds();
        const int frame = (player ? player->last : -1) + 1;
        for (size_t i = 0; i < 5; ++i) {
            // Only changes are logged. The key's time is cleared once it has been reported, so
            // further changes from the same press, such as a gas ramp, show -1 ms.
            if (values[i] == logged_input[i]) continue;
            logged_input[i] = values[i];
            const double ms = key_time[i] == 0 ? -1.0 : (now - key_time[i]) * 1000.0;
            std::fprintf(stderr, "drive: input %s %g at step %d, %.2f ms after the key\n", kNames[i],
                         static_cast<double>(values[i]), frame, ms);
            key_time[i] = 0;
        }
    }
    return r;
}

void ReplayPlayer::scan_tracks() {
    for (ReplayTrack& t : replay.tracks) t.extend(static_cast<int>(replay.max_frame));
}

// Runs before the client's step. When the logic has waited long enough, the last frame is folded
// and folded_steps goes up, so the coming records land on that same frame: with the newest frame
// at 300 and nothing folded yet, logic frame 301 is stored as 300 again. Returns whether that
// happened.
bool ReplayPlayer::begin_live_step() {
    // Counts the steps in a row during which link_news hasn't changed.
    quiet_steps = link_news == link_news_stepped ? quiet_steps + 1 : 0;
    link_news_stepped = link_news;
    if (waiting_steps < kWaitKeptSteps || !replay.fold_last(replay.max_frame)) return false;
    ++folded_steps;
    return true;
}

void ReplayPlayer::end_live_step(bool kept_on_last_frame) {
    // The race states in which the own race runs: the countdown, racing, rolling after the time-up and the
    // step after a forced finish. In every other the logic waits for its rivals, or its race is over and the
    // session races on only for them.
    constexpr uint32_t kRunning = 1u << 1 | 1u << 2 | 1u << 4 | 1u << 9;
    if (kept_on_last_frame) held_time += 1;
    // The two fields read below end at byte 0x3C, so a shorter record leaves the waiting state as
    // it was.
    if (own_link_record.size() < 0x3C) return;
    const int32_t frame = i32_at(own_link_record, 0x34), state = i32_at(own_link_record, 0x38);
    // The logic stood still in this step if its own frame number is the same as after the step
    // before.
    logic_at_link_wait = frame == own_link_frame_before;
    own_link_frame_before = frame;
    // The range test comes first because shifting a 32-bit value by 32 or more is undefined. State
    // 4 has its bit set and counts as running; state 3 doesn't.
    const bool running = state >= 0 && state < 32 && (kRunning >> state & 1) != 0;
    // One step that both advances and is in a running state sets the count back to 0, which ends
    // the folding.
    waiting_steps = logic_at_link_wait || !running ? waiting_steps + 1 : 0;
}

// One live step in a fixed order: link, fold, logic, link again, then tracks and sound. Returns
// false when there is no client or its step failed, and the sound isn't stepped then.
bool ReplayPlayer::rire_step(const InputRecord& in) {
    const bool linked = link && link->is_open();
    if (linked && client) link_before_step();
    bool ok = false;
    if (client) {
        // Without an open link nothing is folded by a step.
        const bool kept_on_last_frame = linked && begin_live_step();
        ok = client->step(CGameInput::from_bytes(in.data()), record_sink());
        if (ok) {
            if (linked) {
                link_after_step();
                end_live_step(kept_on_last_frame);
            }
            race_save.step(in.data());
        }
    }
    // Done after a failed step too, so that records which arrived before the failure still reach
    // the tracks. The frame number read below depends on it.
    scan_tracks();

    const ReplayTrack* player = player_track_or_null(replay);
    const int last = player ? player->last : -1;
    if (ok && switch_set("VL_GEAR_LOG")) gear_log(in, last);
    if (!ok) return false;

    // The race sound echoes while the player's car is inside one of the stage's TUNNEL zones.
    load_tunnel_zones(replay.stage);
    audio.tunnel = in_tunnel(last) ? 1 : 0;
    // A stage sound this frame triggers goes out with the race sound's step of the same frame.
    step_stage_sound();

    const int state = replay.play_state(last);
    audio.phase = state == 7 || state == 8;
    // Comes last, since the tunnel flag, the phase and the stage sound of this frame must be set
    // before the sound is stepped.
    audio.step(CGameInput::from_bytes(in.data()));
    return true;
}

bool ReplayPlayer::in_tunnel(int frame) const {
    static const bool log = switch_set("VL_TUNNEL_LOG");
    const ReplayTrack* player = player_track_or_null(replay);
    if (!player || !has_car_at(*player, frame) || tunnel_zones.triangles == 0) return false;
    Vec3 at = player->position(frame);
    at.y += 0.5f;
    const bool inside = tunnel_zones.find(at, -1) != nullptr;
    if (log)
        std::fprintf(stderr, "tunnel: %d %.1f %.1f %.1f %d\n", frame, double(at.x), double(at.y), double(at.z),
                     inside ? 1 : 0);
    return inside;
}

void ReplayPlayer::gear_log(const InputRecord& in, int f) const {
    const int state = replay.play_state(f);
    float speed = 0, rev = 0;
    int32_t gear = 0;
    if (f >= 0 && static_cast<size_t>(f) < replay.meter.size() && replay.meter_ok[static_cast<size_t>(f)]) {
        const auto& m = replay.meter[static_cast<size_t>(f)];
        std::memcpy(&speed, m.data() + 8, 4);
        std::memcpy(&rev, m.data() + 12, 4);
        std::memcpy(&gear, m.data() + 20, 4);
    }
    int contact = -1;
    // The contact value is taken from the frame before the one logged.
    if (f >= 1 && static_cast<size_t>(f - 1) < replay.contact.size() && replay.object_ok[static_cast<size_t>(f - 1)])
        contact = replay.contact[static_cast<size_t>(f - 1)];
    int32_t lever_in = 0;
    std::memcpy(&lever_in, in.data() + 20, 4);
    std::fprintf(stderr,
                 "gear: frame %d state %d in %.3f %.3f %+.3f lever %d -> %.1f km/h rev %.3f gear %d contact %d traffic %zu\n",
                 f, state < 0 ? 255 : state, static_cast<double>(f32_of(in, 0)), static_cast<double>(f32_of(in, 4)),
                 static_cast<double>(f32_of(in, 8)), lever_in, static_cast<double>(speed), static_cast<double>(rev),
                 gear, contact, replay.traffic(f).size());
    const ReplayTrack* player = player_track_or_null(replay);
    if (!player) return;
    const Vec3 p = player->position(f);
    for (size_t slot = 0; slot < replay.tracks.size(); ++slot) {
        const ReplayTrack& t = replay.tracks[slot];
        if (&t == player || f < 0 || static_cast<size_t>(f) >= t.frames.size() || !t.frames[static_cast<size_t>(f)].has_car)
            continue;
        // Elements 12 and 14 of the pose are the ground position. Ten units make a metre, so dx
        // 300 and dz 400 are logged as 50.0 m; height is ignored.
        const Mat4& m = t.frames[static_cast<size_t>(f)].pose;
        const double dx = m.m[12] - p.x, dz = m.m[14] - p.z;
        std::fprintf(stderr, "gear:   car %zu type %d at %.1f m (dx %.1f dz %.1f)\n", slot, t.car_type,
                     std::sqrt(dx * dx + dz * dz) / 10, dx / 10, dz / 10);
    }
}

}  // namespace vl
