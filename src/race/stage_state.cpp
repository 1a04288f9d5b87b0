// The state of a race picture that moves once per logic frame, not once per picture: head-light halos and
// strobes, the race line's guide lights, the course's keep-out and junction state and its view, the stage
// fog, the goal view and the head-light group. Each operation remembers the last frame it stepped and steps
// frame by frame from there with each frame's own data, starting over on a jump back, a long jump ahead or
// a camera-mode change, so that pictures at any rate, paused or blended, see the same state.
//
// Shade and ambient zones, ZOZIV gates, stage gimmicks and the screen tone are in stage_env.cpp. Traffic-car
// lamps are stepped here once their effect exists; until then traffic cars keep the scene's light.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "base/bytes.h"
#include "base/switches.h"
#include "gpu/draw_list.h"
#include "gpu/mirror_camera.h"
#include "models/car.h"
#include "models/course.h"
#include "race/car_fx_passes.h"
#include "race/race_frames.h"
#include "race/replay_player.h"

namespace vl {

namespace {

constexpr int kHudPlayResult = 3;  // HUD slots of the trace kinds 19, 26, 37, 40 and 41
constexpr int kHudJunctionSelect = 1;
constexpr int kHudDecideLine = 9;
constexpr int kHudGoalLine = 11;
constexpr int kHudSplitLine = 12;

// Null means no valid record for that frame, which callers treat as a normal case. The slot is not
// checked, and the pointer leads into the replay's own storage, so it must not outlive a change to
// that list.
const uint8_t* hud_record(const Replay& r, int slot, int frame) {
    if (frame < 0 || size_t(frame) >= r.hud_ok[slot].size() || !r.hud_ok[slot][frame] ||
        size_t(frame) >= r.hud[slot].size())
        return nullptr;
    return r.hud[slot][frame].data();
}

// Reads six floats from the start of the record. A missing record becomes an empty optional, so
// hud_record's result can be passed straight in.
std::optional<RaceLine::Segment> segment(const uint8_t* rec) {
    if (!rec) return std::nullopt;
    RaceLine::Segment s;
    for (int i = 0; i < 6; ++i) s[i] = f32_at(rec, 4 * i);
    return s;
}

// The mirror camera of a mirror record: its field of view when it lies strictly between 0.1 and 3, else
// the mirror's 0.450295; its near distance when above 0, else 5.
HeadLightHalos::Mirror halo_mirror(const float* rec) {
    const float fov = rec[16] > 0.1f && rec[16] < 3.0f ? rec[16] : 0.450295f;
    const float near = rec[17] > 0 ? rec[17] : 5.0f;
    const MirrorCamera c = mirror_camera(rec, fov, near);
    return {c.view, c.eye};
}

// Bit 1 of the flags picks the recorded mirror and comes before bit 0, the calculated one: flags 3
// give the recorded one. If the chosen list is too short the result is null, with no turn to the
// other list.
const std::array<float, 20>* frame_mirror(const Replay& r, int frame) {
    if (frame < 0 || size_t(frame) >= r.mirror_flags.size()) return nullptr;
    const uint8_t flags = r.mirror_flags[frame];
    const auto* list = (flags & 2) ? &r.mirror_rec : (flags & 1) ? &r.mirror_calc : nullptr;
    return list && size_t(frame) < list->size() ? &(*list)[frame] : nullptr;
}

}  // namespace

bool shadow_frame_off() {
    static const bool off = switch_is("VL_SHADOW_FRAME", "car");
    return off;
}

bool ReplayPlayer::car_lamps_here() {
    static const bool on = switch_is("VL_EES_CAR_LAMPS", "on");
    return on;
}

// Picks the car model for a slot in order: the player's car, a car made for the slot, the shared
// car of the rival's model, then the fallback. Empty entries in either map are passed over. The
// reference is to a car owned elsewhere, so don't keep it across changes to those maps.
Car& ReplayPlayer::car_of(int slot, const ReplayTrack* track, Car& fallback) {
    Car& player = player_car ? *player_car : fallback;
    Car* chosen = nullptr;
    if (slot == replay.player) {
        chosen = &player;
    } else if (auto s = slot_cars.find(slot); s != slot_cars.end() && s->second) {
        chosen = s->second.get();
    } else if (auto m = model_cars.find(rival_model(slot, track)); m != model_cars.end() && m->second) {
        chosen = m->second.get();
    } else {
        chosen = &fallback;
    }
    chosen->share_rim_textures(player, replay.from_scene == 1);
    return *chosen;
}

// Works in two stages: whole logic frames are stepped up to this one, then halos and strobes are
// set for the picture's own moment, which may lie between two frames. Only the first stage moves
// the remembered frame on.
void ReplayPlayer::step_lamps(Course& course, Car& car, int frame) {
    static const bool halo_scan = switch_set("VL_HALO_SCAN");
    const ReplayTrack& player = player_track_of(replay);
    const bool night = course.night;
    head_halos.load();
    // A gap of 600 frames is still stepped through; 601 starts over, as do a step back and a
    // change of camera mode.
    const bool lamps_over = lamps_frame < 0 || frame < lamps_frame || frame - lamps_frame > 600 || lamps_cam != replay_cam;
    reset_lamp_fx(*this, lamps_over);
    if (lamps_over) {
        head_halos.reset();
        lamps_first_person = -1;
        // One before the first frame, so that the loop below begins with the track's first frame
        // itself.
        lamps_frame = player.first - 1;
        lamps_cam = replay_cam;
    }

    // The head-light inputs of a frame: the drawn cars with their own headlights flag, then (for the
    // picture's own frame) the traffic.
    auto halo_cars = [&](int i, bool blended, bool with_traffic) {
        std::vector<HeadLightHalos::CarIn> cars;
        const std::vector<int> slots = replay.cars_drawn(i, replay_solo);
        for (size_t k = 0; k < slots.size(); ++k) {
            const ReplayTrack* t = track_of(replay, slots[k]);
            if (!t) continue;
            const Car& c = car_of(slots[k], t, car);
            const ReplayFrame f = blended ? view_pose(*t, i) : t->lookup(i);
            cars.push_back({raised(f.pose, 0.5f), c.config.car, c.config.aero, f.flag_362 != 0, 0, uint32_t(k)});
        }
        if (with_traffic) {
            const std::vector<ReplayTraffic> traffic = blended ? view_traffic(i) : replay.traffic(i);
            for (const ReplayTraffic& tr : traffic) {
                const std::string name = traffic_model_of(tr.model);
                if (!name.empty()) cars.push_back({raised(tr.pose, 0.3f), name, 0, true, 1, 0});
            }
        }
        return cars;
    };

    // Noted before the loop so that the end of the method can tell whether a new frame was
    // stepped.
    const int before = lamps_frame;
    for (int i = std::max(lamps_frame + 1, player.first); i <= frame; ++i) {
        const ReplayCamera cam = replay.camera(i, replay_cam);
        // The last argument reports a switch between first-person and outside view since the
        // previous frame. While lamps_first_person is -1 there is no previous frame, so the first
        // step after a reset is not taken for a switch.
        step_lamp_fx(*this, car, i, frame, night, lamps_first_person >= 0 && lamps_first_person != (first_person_at(i) ? 1 : 0));
        lamps_first_person = first_person_at(i) ? 1 : 0;
        const std::array<float, 20>* rec = frame_mirror(replay, i);
        HeadLightHalos::Mirror mirror{};
        if (rec) mirror = halo_mirror(rec->data());
        // Traffic joins only on the final frame of the run, which spares gathering it for frames
        // that are merely caught up.
        head_halos.update(halo_cars(i, false, i == frame), cam.view, cam.eye, night, i == frame || halo_scan,
                          rec ? &mirror : nullptr, uint32_t(i));
        if (halo_scan) {
            const size_t n = head_halos.groups[2].size() + head_halos.groups[3].size() + head_halos.groups[4].size();
            std::fprintf(stderr, "halo frame %d: %zu mirror sprites\n", i, n / 6);
        }
    }
    lamps_frame = frame;

    // Strobes of the police car, for the picture's own pose and camera.
    const bool blended = shown_fraction > 0 && frame == shown_frame;
    const ReplayCamera pic = blended ? view_camera : replay.camera(frame, replay_cam);
    std::array<float, 20> mirror_out{};
    const float* mirror_rec = view_mirror(frame, mirror_out);
    HeadLightHalos::Mirror mirror{};
    if (mirror_rec) mirror = halo_mirror(mirror_rec);
    std::vector<StroboHalos::CarIn> strobe_cars;
    for (const int slot : replay.cars_drawn(frame, replay_solo)) {
        const ReplayTrack* t = track_of(replay, slot);
        if (!t) continue;
        const Car& c = car_of(slot, t, car);
        if (c.config.car != "PLC_E89P") continue;
        // The last value is the number of frames the car has been present, counting this one. At
        // frame 10, with the player's track from 0 and the car's from 4, it is 7.
        strobe_cars.push_back({raised(view_pose(*t, frame).pose, 0.5f), c.config.car, c.config.aero,
                               frame + 1 - std::max(player.first, t->first)});
    }
    for (StroboHalos& s : strobes) {
        s.load();
        s.update(strobe_cars, pic.view, pic.eye, night, mirror_rec ? &mirror : nullptr);
    }

    if (blended) {
        // The same moment drawn again, as when paused, keeps the halos already built.
        if (lamps_built_at == shown_at) return;
        lamps_built_at = shown_at;
        view_lamp_fx(*this, car, frame, pic, night, true);
        head_halos.rebuild(halo_cars(frame, true, true), pic.view, pic.eye, night, mirror_rec ? &mirror : nullptr,
                           uint32_t(frame));
        lamps_view_blended = true;
        return;
    }
    // Clears the remembered moment, so that the next blended picture is built even if it falls on
    // the same time as the last.
    lamps_built_at = -1;
    view_lamp_fx(*this, car, frame, pic, night, false);
    // If the last picture was blended and no frame was stepped since, the halos still hold the
    // blended poses and are rebuilt from the frame's own. Had a frame been stepped, the loop would
    // already have replaced them.
    if (lamps_view_blended && before == frame) {
        const std::array<float, 20>* rec = frame_mirror(replay, frame);
        HeadLightHalos::Mirror own{};
        if (rec) own = halo_mirror(rec->data());
        head_halos.rebuild(halo_cars(frame, false, true), pic.view, pic.eye, night, rec ? &own : nullptr,
                           uint32_t(frame));
    }
    lamps_view_blended = false;
}

namespace {

Vec3 traffic_position(const ReplayTraffic& t) { return {t.pose.m[12], t.pose.m[13], t.pose.m[14]}; }

float distance2(const Vec3& a, const Vec3& b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

// One frame's lights from the previous frame's: each car takes over the light of the nearest unmatched
// car of the same model that was within 60 units, else it snaps to its own light at once.
std::vector<TrafficLight> step_traffic_lights(const std::vector<ReplayTraffic>& before,
                                              const std::vector<TrafficLight>& lights,
                                              const std::vector<ReplayTraffic>& now, const ShadeZones& shade,
                                              const Lighting& scene) {
    std::vector<TrafficLight> out(now.size());
    // Lights belong to cars by index, so only the part covered by both lists can be matched.
    const size_t candidates = std::min(before.size(), lights.size());
    std::vector<bool> taken(candidates, false);
    for (size_t i = 0; i < now.size(); ++i) {
        const Vec3 at = traffic_position(now[i]);
        int match = -1;
        // This is 60 squared, since distances are compared without the root. The test is strict: a
        // car exactly 60 away is not matched.
        float best = 3600;
        for (size_t j = 0; j < candidates; ++j) {
            if (taken[j] || before[j].model != now[i].model) continue;
            const float d2 = distance2(traffic_position(before[j]), at);
            if (d2 < best) {
                best = d2;
                match = int(j);
            }
        }
        if (match >= 0) {
            // A light goes to one car at most. Cars are served in list order, so an earlier car
            // can take a light that a later one is nearer to.
            taken[size_t(match)] = true;
            out[i] = lights[size_t(match)];
        }
        const bool shaded = shade.triangles != 0 && shade.find({at.x, at.y + 0.3f, at.z}, -1) != nullptr;
        out[i].step(shaded, scene, match < 0);
    }
    return out;
}

}  // namespace

// Returns null when easing is switched off or the frame is negative. Otherwise the pointer leads
// to a member that a call for another frame overwrites, so use it before asking again.
const std::vector<TrafficLight>* ReplayPlayer::traffic_lights(int frame, const Lighting& scene) {
    static const bool off = switch_is("VL_TRAFFIC_EASE", "off");
    static const bool scan = switch_set("VL_TRAFFIC_EASE_SCAN");
    if (off || frame < 0) return nullptr;
    const std::vector<ReplayTraffic>& now = replay.traffic(frame);
    // The count is compared as well as the frame, because the lights are read by the traffic's
    // index and must match it one to one.
    if (traffic_lamps_frame == frame && traffic_lamps.size() == now.size()) return &traffic_lamps;
    // The usual case in playback: one step on from the frame before. Other jumps rebuild the
    // lights from earlier frames.
    if (frame >= 1 && traffic_lamps_frame == frame - 1 && traffic_lamps.size() == replay.traffic(frame - 1).size()) {
        traffic_lamps = step_traffic_lights(replay.traffic(frame - 1), traffic_lamps, now, shade_zones, scene);
    } else {
        // Frame 100 starts at 70, where the cars snap to their own light, and then takes 30 eased
        // steps. Up to frame 30, or when scanning, it starts at frame 0.
        const int s = frame <= 30 || scan ? 0 : frame - 30;
        std::vector<TrafficLight> lights = step_traffic_lights({}, {}, replay.traffic(s), shade_zones, scene);
        for (int k = s + 1; k <= frame; ++k)
            lights = step_traffic_lights(replay.traffic(k - 1), lights, replay.traffic(k), shade_zones, scene);
        if (scan) {
            const Vec3 eye = replay.camera(frame, replay_cam).eye;
            for (size_t i = 0; i < now.size(); ++i) {
                const Vec3 at = traffic_position(now[i]);
                const bool shaded = shade_zones.triangles != 0 && shade_zones.find({at.x, at.y + 0.3f, at.z}, -1);
                const float base = scene.sun_col[0] * (shaded ? 0.4f : 1.0f);
                // Lists just the cars whose red is still more than one hundredth away from the
                // value they are easing towards.
                if (!(std::fabs(lights[i].colour[0] - base) > 0.01f * std::fabs(base))) continue;
                const float dx = at.x - eye.x, dz = at.z - eye.z;
                std::fprintf(stderr, "traffic ease frame %d: car %zu type %d at %.0f from the camera, red %.3f -> %.3f\n",
                             frame, i, now[i].type, double(std::sqrt(dx * dx + dz * dz)), double(lights[i].colour[0]),
                             double(base));
            }
        }
        traffic_lamps = std::move(lights);
    }
    traffic_lamps_frame = frame;
    return &traffic_lamps;
}

// Must run before set_shadow_frame for the same car, which reads the shadow_base set here. In full
// light the lighting itself is left as it came.
void ReplayPlayer::apply_shade(int slot, int frame, Car& car, Lighting& lighting) {
    const ShadeLight sl = shade_light(slot, frame);
    car.shadow_base = sl.level * kShadeDepth;
    if (sl.level == 1 && sl.direct == 1) return;
    // Scales from the sun's colour, not from light_col, so calling it twice does not darken the
    // light twice.
    for (int i = 0; i < 4; ++i) lighting.light_col[i] = lighting.sun_col[i] * sl.direct;
    // The main light's direction bends with the shade level too.
    sl.light_dir(lighting.light_dir, kShadeDepth, lighting.light_dir);
}

// Without a valid contact record for the frame the car's shadow frame is left unchanged. Slots
// outside 0 to 3 are turned away before the effects list is indexed.
void ReplayPlayer::set_shadow_frame(int slot, int frame, Car& car, const Mat4& pose) {
    if (slot < 0 || slot > 3 || frame < 0 || shadow_frame_off()) return;
    const std::vector<ReplayEffect>& list = replay.effects[slot];
    if (size_t(frame) >= list.size() || !list[frame].flags[2]) return;
    Vec3 corners[4];
    for (int k = 0; k < 4; ++k)
        corners[k] = {list[frame].values[3 * k], list[frame].values[3 * k + 1] + 0.5f, list[frame].values[3 * k + 2]};
    const ReplayTrack* track = track_of(replay, slot);
    // Corners are blended only if the next frame has contacts too; otherwise this frame's are used
    // as they are. The next frame's heights get the same 0.5 lift, or the corners would sink as
    // the fraction grows.
    if (track && shown_fraction > 0 && frame == shown_frame && pose_blended(*track, frame) &&
        size_t(frame) + 1 < list.size() && list[frame + 1].flags[2]) {
        const float t = shown_fraction;
        for (int k = 0; k < 4; ++k) {
            const float* n = &list[frame + 1].values[3 * k];
            corners[k].x += (n[0] - corners[k].x) * t;
            corners[k].y += (n[1] + 0.5f - corners[k].y) * t;
            corners[k].z += (n[2] - corners[k].z) * t;
        }
    }
    car.set_shadow_frame_from_contacts(corners, to_dmat(pose), car.shadow_base);
}

void ReplayPlayer::update_clip(Course& course, int frame, const Vec3& view) {
    static const bool keepout_log = switch_is("VL_KEEPOUT_LOG", "2");
    static const bool junction_log = switch_set("VL_JUNCTION_LOG");
    static int keepout_logged = INT_MIN;
    const ReplayTrack& player = player_track_of(replay);
    // Without a car on this frame the view position stands in for it.
    const Vec3 car = has_car_at(player, frame) ? drawn_position(player, frame) : view;
    CourseClip::set_ending_event(replay.scene_folder.find("ESeries_Ending") != std::string::npos);
    step_stage_env(course, frame, view);

    // Frames outside the record, or without bit 0 set, give 0 and 0, so an old keep-out does not
    // linger on the course.
    auto keepout = [&](int f, int& behind, int& ahead) {
        behind = ahead = 0;
        if (f < 0 || size_t(f) >= replay.place_ok.size() || !(replay.place_ok[f] & 1)) return;
        behind = replay.place[f][1];
        ahead = replay.place[f][2];
    };
    int behind = 0, ahead = 0;
    keepout(frame, behind, ahead);
    course.set_keepout(behind, ahead);
    // Each frame is logged once per run: the next call goes on after the last one logged. As pb
    // and pa start at -1, each batch prints its first frame unless both values are -1.
    if (keepout_log && frame > keepout_logged) {
        int pb = -1, pa = -1;
        for (int k = keepout_logged == INT_MIN ? 0 : keepout_logged + 1; k <= frame; ++k) {
            int b = 0, a = 0;
            keepout(k, b, a);
            if (b != pb || a != pa) std::fprintf(stderr, "keepout: frame %d behind %d, ahead %d\n", k, b, a);
            pb = b;
            pa = a;
        }
        keepout_logged = frame;
    }

    // Both junction records are taken from the frame before, so frame 0 has neither. Without a
    // select record the state is 6.
    const uint8_t* select = frame >= 1 ? hud_record(replay, kHudJunctionSelect, frame - 1) : nullptr;
    const uint8_t* line = frame >= 1 ? hud_record(replay, kHudDecideLine, frame - 1) : nullptr;
    const int state = select ? Course::jct_select_state(i32_at(select, 4), i32_at(select, 8)) : 6;
    float line_floats[9];
    if (line)
        for (int i = 0; i < 9; ++i) line_floats[i] = f32_at(line, 4 * i);
    course.set_junction(state, line ? line_floats : nullptr);
    if (junction_log) {
        // Rebuilds the runs from frame 0 on each call. A run is printed when the type changes or
        // the current frame is reached; frames without a decide line have type -1 and are not
        // printed.
        int run_type = -2, run_first = 0;
        for (int k = 0; k <= frame; ++k) {
            int type = -1;
            if (k < frame && hud_record(replay, kHudDecideLine, k)) {
                const uint8_t* s = hud_record(replay, kHudJunctionSelect, k);
                type = Course::jct_select_state(s ? i32_at(s, 4) : 0, s ? i32_at(s, 8) : 0);
            }
            if (k == frame || type != run_type) {
                if (run_type >= 0) std::fprintf(stderr, "junction: frames %d..%d type %d\n", run_first, k - 1, run_type);
                run_type = type;
                run_first = k;
            }
        }
        if (select || line) {
            const Vec3 at = has_car_at(player, frame) ? position_of(player.lookup(frame).pose) : Vec3{};
            std::fprintf(stderr, "junction: frame %d select %d (%d, %d) line %d car %.0f,%.0f,%.0f\n", frame,
                         select ? int(select[0]) : -1, select ? i32_at(select, 4) : 0, select ? i32_at(select, 8) : 0,
                         line ? 1 : 0, double(at.x), double(at.y), double(at.z));
        }
    }

    if (exe_draw_order()) course.update_view(view, car);
}

void ReplayPlayer::step_race_line(int frame) {
    const ReplayTrack& player = player_track_of(replay);
    race_line.load();
    // Unlike the lamps, a long jump ahead does not start over here; the frames between are stepped
    // one by one.
    if (race_line_frame < 0 || frame < race_line_frame || race_line_cam != replay_cam) {
        race_line.reset();
        race_line_goal = false;
        race_line_frame = player.first - 1;
        race_line_cam = replay_cam;
    }
    for (int i = std::max(race_line_frame + 1, player.first); i <= frame; ++i) {
        // Once play state 8 is seen the flag stays set until the next reset. It is set before the
        // step, so the line already gets it on that very frame.
        if (replay.play_state(i) == 8) race_line_goal = true;
        race_line.step(segment(hud_record(replay, kHudGoalLine, i)), segment(hud_record(replay, kHudSplitLine, i)),
                       !race_line_goal, replay.camera(i, replay_cam).eye);
        race_line_frame = i;
    }
}

bool ReplayPlayer::goal_shown(int frame) const {
    static const bool on = switch_is("VL_GOAL_SHOWN", "on");
    if (!on || frame < 0 || replay.play_state(frame) != 8) return false;
    if (replay.mode == 5) return false;
    if (replay.mode != 4) return true;
    // In mode 4 the verdict comes from the whole stretch of state 8: walk back to its start, then
    // let the first result record found decide. A first value of 0 shows the goal view; with no
    // record yet it stays hidden.
    int start = frame;
    while (start > 0 && replay.play_state(start - 1) == 8) --start;
    for (int k = start; k <= frame; ++k)
        if (const uint8_t* rec = hud_record(replay, kHudPlayResult, k)) return i32_at(rec, 0) == 0;
    return false;
}

// Bit 1 is set in first person, bit 0 when the lights were off on one of the last 30 frames.
// Lights last off 5 frames ago in first person give group 3.
int ReplayPlayer::headlight_group_at(int frame) const {
    static const bool log = switch_set("VL_HEADLIGHT_LOG");
    const ReplayTrack& player = player_track_of(replay);
    int since_off = -1;
    // The search stops at the track's first frame. It looks 31 frames back, but a find at 31 no
    // longer sets the bit.
    for (int i = 1; i <= 31 && i <= frame - player.first; ++i)
        if (has_car_at(player, frame - i) && !player.lookup(frame - i).flag_362) {
            since_off = i;
            break;
        }
    const bool first_person = first_person_at(frame);
    int group = (first_person ? 2 : 0) + (since_off >= 1 && since_off <= 30 ? 1 : 0);
    // The mask keeps a forced value within the four groups: 5 becomes 1.
    if (const auto forced = switch_int("VL_HEADLIGHT_GROUP")) group = *forced & 3;
    if (log)
        std::fprintf(stderr, "headlights frame %d: group %d (since off %d, first person %d)\n", frame, group,
                     since_off, first_person ? 1 : 0);
    return group;
}

void ReplayPlayer::update_fog(Course& course, Lighting& lighting) {
    static const bool fixed = switch_is("VL_FOG", "fixed");
    static const bool log = switch_set("VL_FOG_LOG");
    FogSurface& fog = course.fog_surface;
    if (fixed || fog.tris.empty()) return;
    // A blended picture uses its shown frame; otherwise the scene time is cut to a whole frame and
    // held to the newest one there is.
    const int f = view_blending ? shown_frame : std::min(newest_frame, int(scene_time));
    const ReplayCamera cam = replay.camera(f, replay_cam);
    int found = fog.update(cam.eye, cam.view, 3);
    // On the same or the next frame, parts the camera misses simply keep their last values, so no
    // search is needed.
    if ((f != fog_frame && f != fog_frame + 1) || replay_cam != fog_cam) {
        // A jump: the parts this camera misses come from the nearest earlier camera that sees them.
        const int first = player_track_of(replay).first;
        for (int k = f - 1; k >= first && found != 3; --k) {
            const ReplayCamera c = replay.camera(k, replay_cam);
            // Asks only for the parts still missing, so that an older camera cannot overwrite what
            // a nearer one found. The walk ends when both bits are set.
            found |= fog.update(c.eye, c.view, 3 & ~found);
        }
        // Parts that no camera back to the first frame has seen are reset, so nothing carries over
        // from before the jump.
        if (found != 3) fog.reset(3 & ~found);
    }
    fog_frame = f;
    fog_cam = replay_cam;
    fog.apply(lighting, 3);
    if (log) std::fprintf(stderr, "fog frame %d: %s\n", f, fog.describe().c_str());
}

// Asks the limit for the frame after the current one, counting held time and frames past the end.
// At scene time 99.4 with neither, it asks for 100 and holds if the answer is 99 or less. Without
// a limit function the race is not held.
bool ReplayPlayer::race_held() const {
    if (!frame_limit) return false;
    const int limit = frame_limit(int(scene_time + held_time) + past_end + 1);
    return int(scene_time) >= limit;
}

}  // namespace vl
