// The stage environment of a race picture: shade and car-ambient zones lighting the cars, the screen tone,
// the stage gimmicks, the ZOZIV gates and the stage sounds. Each is read once per race with the stage and
// stepped frame by frame from the race's first frame, so that pictures at any rate and replays scrubbed
// back and forth see the same state.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/bytes.h"
#include "base/switches.h"
#include "models/course.h"
#include "race/race_frames.h"
#include "race/replay_player.h"

namespace vl {

namespace {

// A frame on which the track has no car counts as outside the zones, so no position is looked up
// for it.
bool in_zone(const ShadeZones& zones, const ReplayTrack& t, int frame) {
    return has_car_at(t, frame) && zones.find(drawn_position(t, frame), -1) != nullptr;
}

}  // namespace

// The switch is read once, at the first call, and the answer then stays for the whole run. The
// value "on" also passes here and has a further meaning in step_stage_env.
bool tone_on() {
    static const bool on = !switch_is("VL_SCREEN_TONE", "off");
    return on;
}

bool gimmick_on() {
    static const bool on = !switch_is("VL_GIMMICK", "off");
    return on;
}

void prefetch_stage_env(const std::string& stage) {
    if (stage.empty()) return;
    prefetch_zones(stage, {{"SHADOW", ""}, {"TUNNEL", ""}, {"EFFECT", "SET_CA"}, {"EFFECT", "SET_PE"},
                           {"EFFECT", "EF_Lens"}, {"EFFECT", "EF_Sakura"}, {"EFFECT", "EF_MomijiCar"},
                           {"EFFECT", "EF_OldleafCar"}, {"EFFECT", "Tire"}});
    if (gimmick_on()) StageGimmick::prefetch(stage);
}

// Returns false both for an empty name and for a stage already held, so a repeated call costs
// nothing. True means a load was tried, even if it found no zones.
bool ReplayPlayer::load_tunnel_zones(const std::string& stage) {
    if (stage.empty() || stage == tunnel_stage) return false;
    tunnel_stage = stage;
    if (tunnel_zones.init(stage, "TUNNEL", "") != 0)
        std::fprintf(stderr, "replay: %zu TUNNEL zone triangles\n", size_t(tunnel_zones.triangles));
    return true;
}

void ReplayPlayer::load_stage_env(Course& course) {
    const std::string& stage = course.stage;
    prefetch_stage_env(stage);
    if (shade_zones.init(stage, "SHADOW", "") != 0)
        std::fprintf(stderr, "replay: %zu SHADOW zone triangles\n", size_t(shade_zones.triangles));
    if (ambient_zones.init(stage) != 0)
        std::fprintf(stderr, "replay: %zu SET_CA zone triangles\n", size_t(ambient_zones.zones.triangles));
    load_tunnel_zones(stage);
    if (tone_on()) screen_tone.load(stage);
    // Makes the next zoziv_unlocked call start the gates afresh. It stands before the gimmick test
    // because step_stage_env steps the gates even with gimmicks switched off.
    zoziv_frame = -1;
    if (!gimmick_on()) return;
    // Gives the three sets id ranges 100000 apart, so set 1 counts from 100000 and set 2 from
    // 200000. A set has to stay below 100000 ids to keep clear of the next.
    static constexpr int32_t kIdBase[3] = {0, 100000, 200000};
    for (int k = 0; k < 3; ++k) {
        StageGimmick* g = gimmick_sets[size_t(k)];
        if (!g) continue;
        // The course is loaded afresh for every race, so the models are registered again even on the same stage.
        g->stage.clear();
        g->load(course, stage, k, kIdBase[k]);
        std::function<bool(int32_t, int32_t)> unlock;
        // The callback keeps a bare pointer to this player, so a set must not call it after the
        // player is gone. Without a ZOZIV course it stays empty.
        if (zoziv_course >= 0) unlock = [this](int32_t frame, int32_t gate) { return zoziv_unlocked(frame, gate); };
        g->set_zoziv(zoziv_course, std::move(unlock));
    }
}

// Tests a point 0.3 above the pose's origin. With no shade triangles loaded the answer is false
// without a lookup.
bool ReplayPlayer::shade_at(const Mat4& pose) const {
    if (shade_zones.triangles == 0) return false;
    Vec3 at = position_of(pose);
    at.y += 0.3f;
    return shade_zones.find(at, -1) != nullptr;
}

// Keeps nothing between calls: the light is worked out again from a short run of earlier frames,
// so frames may be asked for in any order.
ShadeLight ReplayPlayer::shade_light(int slot, int frame) {
    const ReplayTrack* track = track_of(replay, slot);
    if (!track || track->frames.empty() || shade_zones.triangles == 0) return {};
    const int first = player_track_of(replay).first;
    // Goes back 40 frames at most, and not before the player's first frame. For frame 100 of a
    // track starting at 0, frame 60 sets the starting light and frames 61 to 100 are stepped.
    const int s = std::max(frame - 40, first);
    ShadeLight light;
    // A car already in a zone at the starting frame begins fully shaded instead of fading in from
    // daylight.
    if (in_zone(shade_zones, *track, s)) light = {0.3f, 0.0f};
    if (first >= frame) return light;
    for (int i = s + 1; i <= frame; ++i) light.step(in_zone(shade_zones, *track, i));
    return light;
}

void ReplayPlayer::apply_car_ambient(int slot, int frame, int section, Lighting& lighting) {
    static const bool off = switch_is("VL_CAR_AMBIENT", "off");
    const ReplayTrack* track = track_of(replay, slot);
    if (off || !track || track->frames.empty() || ambient_zones.zones.triangles == 0) return;
    float amb[3] = {lighting.light_amb[0], lighting.light_amb[1], lighting.light_amb[2]};
    // With a scene folder the zone's ambient applies at once, from this frame alone; the easing
    // below is for races.
    if (!replay.scene_folder.empty()) {
        if (has_car_at(*track, frame)) ambient_zones.target(drawn_position(*track, frame), section, amb);
    } else {
        const float scene[3] = {amb[0], amb[1], amb[2]};
        // After 120 steps that each keep nine tenths of the gap, about 0.000003 of it is left, so
        // the choice of starting value no longer shows.
        const int s = std::max(frame - 120, player_track_of(replay).first);
        if (has_car_at(*track, s)) ambient_zones.target(drawn_position(*track, s), section, amb);
        for (int i = s + 1; i <= frame; ++i) {
            // The target starts again from the scene's own ambient on each frame, so a frame
            // without a car eases back towards it instead of holding the last zone.
            float t[3] = {scene[0], scene[1], scene[2]};
            if (has_car_at(*track, i)) ambient_zones.target(drawn_position(*track, i), section, t);
            // Closes a tenth of the remaining gap per frame: going from 0 to 1 gives 0.1, then
            // 0.19, then 0.271.
            for (int k = 0; k < 3; ++k) amb[k] += (t[k] - amb[k]) * 0.1f;
        }
    }
    std::copy(amb, amb + 3, lighting.light_amb);
}

// Steps the gates forward up to the frame asked for and notes the frame on which each was passed.
// A question about an earlier frame is answered from those notes, so scrubbing back needs no
// second run.
bool ReplayPlayer::zoziv_unlocked(int frame, int gate) {
    static const bool log = switch_set("VL_ZOZIV_LOG");
    if (gate < 0 || gate > 7 || zoziv_course < 0) return false;
    const int first = player_track_of(replay).first;
    if (zoziv_frame < 0) {
        zoziv.init(zoziv_course, replay.stage.find("_NGT") != std::string::npos);
        zoziv_frame = first - 1;
        // INT_MAX stands for a gate not passed, which keeps the comparison at the end false for
        // it.
        zoziv_unlock.fill(INT_MAX);
        zoziv_flashes.clear();
    }
    for (int i = std::max(zoziv_frame + 1, 0); i <= frame; ++i) {
        const size_t f = size_t(i);
        // A frame lacking its race info or meter record leaves the gates as they were. It still
        // counts as stepped afterwards and is not tried again.
        if (f >= replay.race_info_ok.size() || !replay.race_info_ok[f] || f >= replay.race_info.size() ||
            f >= replay.meter_ok.size() || !replay.meter_ok[f] || f >= replay.meter.size())
            continue;
        // Scales the stored distance from thousandths of a metre to metres: 250000 becomes 250.
        const float distance = f32_at(replay.race_info[f].data(), 12) * 0.001f;
        const float speed = f32_at(replay.meter[f].data(), 8);
        // The check can move on to the next gate, so the current one is noted first. A pass is
        // stored under that number, while a missed gate keeps INT_MAX.
        const int before = zoziv.next_gate;
        const bool passed = zoziv.check(distance, speed);
        if (passed) zoziv_unlock[size_t(before)] = i;
        if (i >= first && first >= 0) {
            const size_t k = size_t(i - first);
            // Flashes are indexed from the player's first frame; frames skipped for lack of
            // records are filled with -1 to keep the index in step.
            if (zoziv_flashes.size() <= k) zoziv_flashes.resize(k + 1, -1.0f);
            zoziv_flashes[k] = zoziv.flash;
        }
        if (log && zoziv.next_gate != before)
            std::fprintf(stderr, "zoziv: frame %d camera %d at %.0f m to the goal, %.2f km/h: %s\n", i, before,
                         double(distance), double(speed), passed ? "OK" : "NG");
    }
    // The maximum keeps the progress already made when an earlier frame is asked for; otherwise
    // frames would be stepped twice.
    zoziv_frame = std::max(zoziv_frame, frame);
    return frame >= zoziv_unlock[size_t(gate)];
}

void ReplayPlayer::step_stage_env(Course& course, int frame, const Vec3& view) {
    static const bool gimmick_log = switch_set("VL_GIMMICK_LOG");
    static const bool tone_log = switch_set("VL_TONE_LOG");
    const ReplayTrack& player = player_track_of(replay);
    // Gives the car's position and the first section visible from that frame's camera, or -1 when
    // none is. Without a car it returns false and leaves both outputs untouched.
    auto probe = [&](int f, Vec3& at, int& section) {
        if (!has_car_at(player, f)) return false;
        at = drawn_position(player, f);
        const std::vector<int32_t> seen = replay.visible_sections(replay.camera(f, replay_cam).eye, f);
        section = seen.empty() ? -1 : seen.front();
        return true;
    };
    // Called for its stepping, not its answer: the gates and flashes reach this frame even if no
    // gimmick asks about them.
    if (zoziv_course >= 0) zoziv_unlocked(frame, 0);
    const bool gimmicks = std::any_of(gimmick_sets.begin(), gimmick_sets.end(),
                                      [](const StageGimmick* g) { return g && !g->actors.empty(); });
    if (gimmick_on() && gimmicks) {
        for (size_t k = 0; k < gimmick_sets.size(); ++k)
            if (gimmick_sets[k]) gimmick_sets[k]->update(course, player.first, frame, probe, k == 0 ? Vec3{} : view);
        if (gimmick_log)
            std::fprintf(stderr, "frame %d %s rail_runner %s pattern_runner %s\n", frame,
                         gimmick_sets[0] ? gimmick_sets[0]->describe().c_str() : "",
                         gimmick_sets[1] ? gimmick_sets[1]->describe().c_str() : "",
                         gimmick_sets[2] ? gimmick_sets[2]->describe().c_str() : "");
    }
    // In a race the tone runs unless switched off, but with a scene folder it needs the switch set
    // to "on".
    if (tone_on() && !screen_tone.sets.empty() && (replay.scene_folder.empty() || switch_is("VL_SCREEN_TONE", "on"))) {
        screen_tone.update(player.first, frame, probe);
        if (tone_log) std::fprintf(stderr, "frame %d %s\n", frame, screen_tone.describe().c_str());
    }
}

void ReplayPlayer::step_stage_sound() {
    static const bool off = switch_is("VL_STAGE_SOUND", "off");
    static const bool log = switch_set("VL_STAGE_SOUND_LOG");
    if (off) return;
    // The sounds are loaded again only when the stage name changes, so calling this on each step
    // is cheap.
    if (!replay.stage.empty() && replay.stage != stage_sound_stage) {
        stage_sound_stage = replay.stage;
        stage_sound.load(replay.stage);
    }
    const ReplayTrack* player = player_track_or_null(replay);
    if (stage_sound.sets.empty() || !player || player->first < 0) return;
    auto probe = [&](int f, Vec3& at, int& section, Vec3& listener) {
        if (!has_car_at(*player, f)) return false;
        at = drawn_position(*player, f);
        listener = replay.camera(f, replay_cam).eye;
        const std::vector<int32_t> seen = replay.visible_sections(listener, f);
        section = seen.empty() ? -1 : seen.front();
        return true;
    };
    // Steps up to the last frame the track holds, not to the frame of a picture, and plays what
    // fell due on the way.
    for (const StageSound::Play& p : stage_sound.update(player->first, player->last, probe)) {
        audio.stage_se(p.tone, p.volume);
        if (log) std::fprintf(stderr, "stage_sound: frame %d RACE %d vol %.4f\n", player->last, p.tone, double(p.volume));
    }
}

}  // namespace vl
