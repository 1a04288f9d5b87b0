// One race picture from the session's state: the mini map, the environment map and the rear mirror drawn
// into their own targets, then the main pass: the course sections streamed around the view, the player's
// head lights on the road, the course, the traffic, the race's cars with their light and shadows, and the
// effects. While the game's draw order is in force everything of the main pass goes into one deferred
// draw list, flushed once at its end.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "base/switches.h"
#include "fx/street_lamps.h"
#include "gpu/draw_list.h"
#include "gpu/env_map.h"
#include "gpu/mirror_camera.h"
#include "gpu/redraw.h"
#include "gpu/resolution.h"
#include "gpu/side_clip.h"
#include "models/car.h"
#include "models/course.h"
#include "models/traffic.h"
#include "overlay/profiler.h"
#include "race/car_fx_passes.h"
#include "race/race_frames.h"
#include "race/replay_player.h"
#include "race/wheel_fx_passes.h"
#include "stage/lamp_points.h"

namespace vl {

namespace {

// The far distance of both the main projection and the camera handed to the environment map, kept
// in one place so the two agree.
constexpr double kFar = 35700;
constexpr float kEnvAspect = 1.7708334f;

// The coordinates are widened to double before they are subtracted, so the squares and their sum
// are not rounded to float on the way.
float dist(const Vec3& a, const Vec3& b) {
    const double dx = double(a.x) - b.x, dy = double(a.y) - b.y, dz = double(a.z) - b.z;
    return float(std::sqrt(dx * dx + dy * dy + dz * dz));
}

// The eased light of traffic car i, none when the lights are off or the list is of another length.
const TrafficLight* lamp_of(const std::vector<TrafficLight>* lamps, size_t i) {
    return lamps && i < lamps->size() ? &(*lamps)[i] : nullptr;
}

}  // namespace

// The field of view is the vertical one: 90 degrees gives t = 1, so y is scaled by 1 and x by 1 /
// aspect. The -1 in `m[11]` makes w the distance in front of the eye. At z = -near the two depth
// terms cancel to 0, and at z = -kFar they add up to kFar, which divided by w gives 1.
DMat4 race_projection(double fov_degrees, double aspect, double near) {
    const double t = std::tan(fov_degrees * 3.14159265358979323846 / 180.0 / 2.0);
    DMat4 p;
    p.m[0] = 1.0 / (t * aspect);
    p.m[5] = 1.0 / t;
    p.m[10] = kFar / (near - kFar);
    p.m[14] = near * kFar / (near - kFar);
    p.m[11] = -1;
    return p;
}

namespace {

// The frame, cameras and projection every pass of a picture works with.
struct PictureView {
    int frame = 0;
    bool blended = false;
    ReplayCamera c;  // the picture's camera
    ReplayCamera s;  // the step camera: clip updates, visible sections and the effects follow whole steps
    DMat4 vp;
    DMat4 p;
};

// Chooses the frame and cameras of a picture. The mirror, the environment map and the main pass
// all call it, so they agree on the moment shown as long as the player's view state does not
// change between them.
PictureView picture_view(const ReplayPlayer& rp, float aspect) {
    PictureView v;
    // Without blending the frame is the whole part of the scene time, held back to the newest
    // frame: time 120.7 with newest frame 119 gives 119.
    v.frame = rp.view_blending ? rp.shown_frame : std::min(rp.newest_frame, int(rp.scene_time));
    // With a fraction of 0 the picture falls exactly on a step, so the step's own camera serves
    // for both `c` and `s`.
    v.blended = rp.shown_fraction > 0 && v.frame == rp.shown_frame;
    const ReplayCamera step = rp.replay.camera(v.frame, rp.replay_cam);
    v.c = v.blended ? rp.view_camera : step;
    v.s = v.blended ? step : v.c;
    v.p = race_projection(v.c.fov, aspect, v.c.near);
    // The view is applied to a point first and the projection second, so the order of the factors
    // matters.
    v.vp = v.p * v.c.view;
    return v;
}

// The mirror camera of a mirror record (its field of view and near distance when usable).
MirrorCamera record_mirror(const float* rec) {
    // The comparisons also fail for a value that is not a number, so such a record gets the fixed
    // field of view and, on the next line, the fixed near distance.
    const float fov = rec[16] > 0.1f && rec[16] < 3.0f ? rec[16] : 0.450295f;
    const float near = rec[17] > 0 ? rec[17] : 5.0f;
    return mirror_camera(rec, fov, near);
}

// Street lamps of the course's stage, read when the stage changes.
StreetLampHalos& stage_lamps(ReplayPlayer& rp, const Course& course) {
    // The stage name is the cache key. It is stored whatever `load` found, so a stage without
    // lamps is not read again for every car of every picture.
    if (rp.street_lamps_stage != course.stage) {
        rp.street_lamps = StreetLampHalos{};
        rp.street_lamps.load(course.stage);
        rp.street_lamps_stage = course.stage;
    }
    return rp.street_lamps;
}

// One car of a slot posed, lit and shadowed for a picture.
struct PosedCar {
    Car* car = nullptr;
    ReplayFrame frame;
    Mat4 pose;  // the drawn pose
    bool player = false;
    bool shown = false;
};

// Writes the slot's wheels, flags, shadow lights and shadow frame into the car itself, and returns
// the pose to draw it at. `l` starts as a copy of the picture's lighting and is then adapted to
// this car, so the changes do not leak into the next one. A slot without a track gets an empty
// frame.
PosedCar pose_car(ReplayPlayer& rp, Course& course, int slot, int f, Car& fallback, const Lighting& lighting,
                  Lighting& l) {
    PosedCar pc;
    const ReplayTrack* track = track_of(rp.replay, slot);
    pc.frame = track ? rp.view_pose(*track, f) : empty_replay_frame();
    pc.pose = raised(pc.frame.pose, 0.5f);
    pc.player = slot == rp.replay.player;
    // The player's car can be drawn in a frame whose own record hides it, when `goal_shown` says
    // so.
    pc.shown = pc.frame.shown || (pc.player && rp.goal_shown(f));
    Car& car = rp.car_of(slot, track, fallback);
    pc.car = &car;
    car.set_wheel_pose(pc.frame.wheels, pc.frame.spin, pc.frame.extra);
    car.state_flag0 = pc.frame.flag_360 != 0;
    // Only the player's car gets the replay's tuning. The others rely on the level 17 that
    // `reset_car` leaves behind.
    if (pc.player && rp.replay.has_config) {
        car.muffler_level = rp.replay.tune_power;
        car.height_level = rp.replay.tune_handling;
    }
    l = lighting;
    if (rp.replay.from_scene == 1 && !ReplayPlayer::car_lamps_here()) {
        // Black colours take the two extra lights out of the car's shading, while their directions
        // remain unit vectors pointing up.
        const float up[4] = {0, 1, 0, 0};
        std::memcpy(l.light_dir1, up, sizeof up);
        std::memcpy(l.light_dir2, up, sizeof up);
        std::fill(std::begin(l.light_col1), std::end(l.light_col1), 0.0f);
        std::fill(std::begin(l.light_col2), std::end(l.light_col2), 0.0f);
    } else {
        StreetLampHalos& lamps = stage_lamps(rp, course);
        if (!lamps.lamps.empty()) {
            const CarLampLighting lit = car_lamp_lighting(lamps, position_of(pc.pose), course.night, l);
            if (course.night) {
                // The car takes two shadow light positions here, so the count must not go above 2.
                // This happens only at night, though the lamp lighting above is worked out by day
                // as well.
                car.shadow_light_count = std::clamp(lit.count, 0, 2);
                car.shadow_lights[0] = lit.pos[0];
                car.shadow_lights[1] = lit.pos[1];
                car.shadow_lights_are_points = true;
            }
        }
    }
    rp.apply_shade(slot, f, car, l);
    rp.apply_car_ambient(slot, f, course.clip.current, l);
    rp.set_shadow_frame(slot, f, car, pc.pose);
    if (pc.player) {
        // Kept in the player object because `reset_car` clears the car's own flag right after the
        // draw, long before `log_anchors` compares the anchor.
        rp.shadow_anchor_set = car.contact_centre_set;
        if (car.contact_centre_set) rp.shadow_anchor = car.contact_centre;
    }
    return pc;
}

void log_car_light(int frame, int section, const Lighting& l) {
    std::fprintf(stderr,
                 "car light: frame %d section %d dir %.5f %.5f %.5f %.5f col %.4f %.4f %.4f amb %.4f %.4f %.4f dir1 %.5f "
                 "%.5f %.5f col1 %.5f %.5f %.5f %.5f dir2 %.5f %.5f %.5f col2 %.5f %.5f %.5f %.5f\n",
                 frame, section, l.light_dir[0], l.light_dir[1], l.light_dir[2], l.light_dir[3], l.light_col[0],
                 l.light_col[1], l.light_col[2], l.light_amb[0], l.light_amb[1], l.light_amb[2], l.light_dir1[0],
                 l.light_dir1[1], l.light_dir1[2], l.light_col1[0], l.light_col1[1], l.light_col1[2], l.light_col1[3],
                 l.light_dir2[0], l.light_dir2[1], l.light_dir2[2], l.light_col2[0], l.light_col2[1], l.light_col2[2],
                 l.light_col2[3]);
}

// After a car is drawn (or not): its anchors cleared and its per-frame state back to the defaults.
void reset_car(Car& car) {
    car.contact_centre_set = false;
    car.shadow_frame_set = false;
    car.set_wheel_pose(nullptr, nullptr, nullptr);
    car.state_flag0 = false;
    car.muffler_level = 17;
    car.height_level = 17;
}

// A world point's clip coordinates x, y and w under a view-projection.
void clip_xyw(const DMat4& vp, const Vec3& p, double& cx, double& cy, double& cw) {
    const double* m = vp.m;
    cx = m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12];
    cy = m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13];
    cw = m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15];
}

// The screen position of a world point on the 1360x768 stage; false beyond 4000 pixels or behind the eye.
bool stage_px(const DMat4& vp, const Vec3& p, double& x, double& y) {
    double cx, cy, cw;
    clip_xyw(vp, p, cx, cy, cw);
    // Written as a negated test so that a w that is not a number is refused too. `x` and `y` are
    // then left unset, so callers must check the result before reading them.
    if (!(cw > 0)) return false;
    x = cx / cw * 680.0;
    y = -cy / cw * 384.0;
    return std::fabs(x) <= 4000 && std::fabs(y) <= 4000;
}

// A point of a car's own frame in the world.
Vec3 on_pose(const Mat4& pose, const Vec3& p) { return pose_point(pose, p.x, p.y, p.z); }

// The pixel of the render target (render resolution, top-left origin) where a world point shows; false
// behind the eye or off the picture.
bool render_px(const DMat4& vp, const Vec3& p, double& x, double& y) {
    double cx, cy, cw;
    clip_xyw(vp, p, cx, cy, cw);
    if (!(cw > 0)) return false;
    const RenderRes& res = render_res();
    x = (cx / cw + 1) * 0.5 * res.width;
    y = (1 - cy / cw) * 0.5 * res.height;
    return x >= 0 && y >= 0 && x <= res.width && y <= res.height;
}

}  // namespace

// Draws the main pass. The eye and the two view values are handed back before anything is drawn,
// so the caller has them in an identity pass as well. Such a pass draws only the course and the
// traffic, in mode 3 and without the deferred list, and then returns.
void ReplayPlayer::draw(Course& course, Car& car, Traffic& traffic, const Lighting& lighting, const GpuTexture& env,
                        float aspect, bool identity_pass, int identity_base, Vec3& eye, float& view8, float& view10) {
    // Each `emplace` destroys the running lap before it starts the next, so the laps follow one
    // another without overlap. The last one ends with the method.
    std::optional<prof::Lap> lap;
    const PictureView v = picture_view(*this, aspect);
    const int f = v.frame;
    const ReplayCamera& c = v.c;
    eye = c.eye;
    view8 = float(c.view.m[8]);
    view10 = float(c.view.m[10]);
    const ReplayTrack& player = player_track_of(replay);

    lap.emplace("main/sections");
    // Visibility is asked from the step camera and not the blended one, so the set of sections
    // changes only on whole steps.
    const std::vector<int32_t> visible = replay.visible_sections(v.s.eye, f);
    const bool stream = rire || replay_stream;
    if (stream)
        for (const int32_t s : visible) course.load_section(s);
    course.visible = visible;
    update_clip(course, f, v.s.eye);
    if (stream && exe_draw_order()) {
        for (const int32_t s : course.clip.hidden) course.load_section(s);
        // Collects the visible, related and hidden sections, which this picture or the clip still
        // needs. The list may hold duplicates.
        std::vector<int> keep(visible.begin(), visible.end());
        keep.insert(keep.end(), course.clip.related.begin(), course.clip.related.end());
        keep.insert(keep.end(), course.clip.hidden.begin(), course.clip.hidden.end());
        // The neighbours of the kept sections are gathered only when the current clip section
        // changes, not for every picture. The search in `ahead` keeps each of them once.
        if (course.clip.current != clip_generation) {
            clip_generation = course.clip.current;
            std::vector<int> ahead;
            for (const int s : keep)
                for (const int32_t r : course.clip.related_sections(s))
                    if (std::find(ahead.begin(), ahead.end(), r) == ahead.end()) ahead.push_back(r);
            course.prefetch_sections(ahead, false);
        }
        course.release_sections(keep);
        course.step_loading();
        if (build_all_at_once) {  // a step frees what was released, the next builds what is pending
            // The speeds are raised to the full length of the waiting lists, so that one step can
            // get through each of them: 12 released sections give a release speed of 12. An empty
            // release list still gives 1.
            course.release_speed = int(std::max<size_t>(1, course.released.size()));
            course.create_speed = int(course.pending.size());
            course.step_loading();
            course.step_loading();
        }
        // Sets the normal speeds again, so that the raised ones above do not carry over to the
        // next picture.
        course.create_speed = Course::load_speed_create();
        course.release_speed = Course::load_speed_release();
    }

    lap.emplace("main/lists");
    if (course.night) {
        // Starts every night picture with no head lights. They come back only if the player's car
        // exists at this frame and has its flag set, so lights switched off do not linger on the
        // road.
        course.night_state = Headlights{};
        if (!switch_is("VL_HEADLIGHTS", "off") && has_car_at(player, f) && player.lookup(f).flag_362) {
            const Car& pc = car_of(replay.player, &player, car);
            // Uses the blended pose with the same half unit raise as the drawn car, so the light
            // on the road starts from where the lamps are seen.
            course.night_state = headlights_from_car(raised(view_pose(player, f).pose, 0.5f), headlight_group_at(f),
                                                     headlight_lamps(pc.config.car, pc.config.aero));
        }
    }
    DrawSink sink;
    // An identity pass is never deferred, so its early return further down cannot leave the local
    // sink installed.
    const bool deferred = !identity_pass && exe_draw_order();
    if (deferred) {
        sink.view_matrix = c.view;
        set_draw_sink(&sink);
    }

    lap.emplace("main/course");
    course.draw(v.vp, c.eye, lighting, identity_pass ? 3 : 0, -1);

    lap.emplace("main/traffic");
    // The mirror pass fills this same list with its own choice of cars, so it must be emptied
    // before the main view adds its cars.
    traffic.entries.clear();
    const std::vector<ReplayTraffic> cars_of_traffic = view_traffic(f);
    const std::vector<TrafficLight>* lamps = identity_pass ? nullptr : traffic_lights(f, lighting);
    for (size_t i = 0; i < cars_of_traffic.size(); ++i) {
        const ReplayTraffic& t = cars_of_traffic[i];
        const std::string name = traffic_model_of(t.model);
        // Skipping a model without a name does not shift the lights, because `i` still counts
        // positions in the full traffic list.
        if (name.empty()) continue;
        Vec3 middle;
        float radius = 0;
        // Outside the view: not queued at all (drawn anyway under a full redraw, for timing the saving).
        if (deferred && !full_redraw() && traffic.cull_sphere(name, t.pose, middle, radius) &&
            !sphere_visible(v.vp, middle, radius))
            continue;
        traffic.add_car(name, t.pose, t.spin, c.eye, shade_at(t.pose), lamp_of(lamps, i));
    }
    traffic.draw(v.vp, c.eye, lighting, env, identity_pass ? 3 : 0, identity_base, -1);
    if (identity_pass) return;

    lap.emplace("main/cars");
    const std::vector<int> slots = replay.cars_drawn(f, replay_solo);
    // Orders indices instead of the slots themselves, so `tails[i]` and `spots[i]` still belong to
    // `slots[i]`. With slots 0, 1, 2 and player 0 the cars are drawn as 1, 2, 0.
    std::vector<size_t> order(slots.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    if (deferred)  // the player's car goes last into the list, the others keep their order
        std::stable_partition(order.begin(), order.end(), [&](size_t i) { return slots[i] != replay.player; });
    static const bool light_log = switch_set("VL_CAR_LIGHT_LOG");
    std::vector<TailLampHalos::CarIn> tails(slots.size());
    std::vector<HeadLightSpotlights::CarIn> spots(slots.size());
    for (const size_t i : order) {
        const int s = slots[i];
        Lighting l;
        PosedCar pc = pose_car(*this, course, s, f, car, lighting, l);
        if (light_log && pc.player) log_car_light(f, course.clip.current, l);
        if (pc.shown) pc.car->draw(v.vp, to_dmat(pc.pose), c.eye, l, env, 0, -1);
        // The lamp entries are filled for hidden cars too, so both lists have one entry for each
        // slot.
        tails[i] = {pc.pose, pc.car->config.car, pc.car->config.aero, pc.frame.flag_360 != 0, 0};
        spots[i] = {pc.pose, pc.car->config.car, pc.car->config.aero, pc.frame.flag_362 != 0, pc.player};
        reset_car(*pc.car);
    }

    lap.emplace("main/effects");
    const bool night = course.night;
    spotlights.load();
    spotlights.draw(spots, v.vp, night, first_person_at(f));
    // Tyre marks, sparks, after-fire, engine blow and tyre smoke, each with the slot's step-to-blend motion.
    draw_marks_and_sparks(*this, f, v.vp, c);
    draw_exhaust_fx(*this, course, car, slots, f, v.vp, c);
    draw_tire_smoke(*this, course, f, v.vp, c);
    step_lamps(course, car, f);
    draw_lamp_fx(*this, v.vp);
    for (const ReplayTraffic& t : cars_of_traffic) {
        const std::string name = traffic_model_of(t.model);
        // Traffic is added behind the race's cars with its tail lamps marked as lit. It is raised
        // by 0.3, not by the 0.5 of the race cars, and the last value tells the two kinds apart.
        if (!name.empty()) tails.push_back({raised(t.pose, 0.3f), name, 0, true, 1});
    }
    tail_halos.load();
    tail_halos.draw(tails, v.vp, c.view, c.eye, night);
    head_halos.draw(v.vp);
    for (StroboHalos& s : strobes) s.draw(v.vp);
    stage_lamps(*this, course).draw(v.vp, c.view, c.eye);
    static const bool race_line_off = switch_is("VL_RACE_LINE", "off");
    static const bool race_line_log = switch_set("VL_RACE_LINE_LOG");
    // The race line is stepped and drawn only for replays that do not come from a scene, and only
    // while the switch leaves it on.
    if (replay.from_scene == 0 && !race_line_off) {
        step_race_line(f);
        race_line.draw(v.vp, c.view);
        if (race_line_log) std::fprintf(stderr, "frame %d %s\n", f, race_line.describe().c_str());
    }
    draw_screen_fx(*this, course, f, v.vp, v.p, c);
    step_falling_fx(f, course);
    tire_leaves.draw(v.vp, c.view);
    draw_falling_fx(*this, v.vp, c.view);
    static const bool view_log = switch_set("VL_VIEW_LOG");
    // Comes after the effects, since it compares the anchors they have just placed with the cars'
    // own points.
    if (view_log && view_blending) log_anchors(f, v.vp, slots, car);

    lap.emplace("main/flush");
    if (deferred) {
        // The sink is a local object, so its pointer must be withdrawn before the method returns.
        // Doing it before the flush also means it is no longer installed while the list is carried
        // out. Anything meant for the list has to be drawn above this point.
        set_draw_sink(nullptr);
        sink.flush();
    }
}

// Returns null when the static switch is set or either stage name is empty. Otherwise the pointer
// leads to a member that the next call overwrites. It has to run before `draw` for the course to
// have this picture's reflection.
const GpuTexture* ReplayPlayer::render_env(Course& course, const Lighting& lighting, float aspect) {
    static const bool fixed = switch_is("VL_REPLAY_ENV", "static");
    if (fixed || replay.stage.empty() || course.stage.empty()) return nullptr;
    const PictureView v = picture_view(*this, aspect);
    // The map is set up again only when the course's stage changes.
    if (course.stage != env_course) {
        env_course = course.stage;
        env_map.init(course.stage);
    }
    update_clip(course, v.frame, v.s.eye);
    MainCamera main;
    main.eye = v.c.eye;
    // Up and back are the second and third rows of the view matrix, which are the camera's axes in
    // world space. The third is called back because a right-handed view looks along its negative
    // z.
    main.up = {float(v.c.view.m[1]), float(v.c.view.m[5]), float(v.c.view.m[9])};
    main.back = {float(v.c.view.m[2]), float(v.c.view.m[6]), float(v.c.view.m[10])};
    main.fov = float(double(v.c.fov) * 3.14159265358979323846 / 180.0);
    main.aspect = aspect;
    main.far = float(kFar);
    const ReplayTrack& player = player_track_of(replay);
    Vec3 centre = v.c.eye;
    std::optional<Mat4> car_pose;
    if (has_car_at(player, v.frame)) {
        car_pose = raised(view_pose(player, v.frame).pose, 0.5f);
        const Vec3 at = position_of(*car_pose);
        // The surroundings are centred on the car while it is less than 70 units from the eye, and
        // on the eye for a more distant shot. `car_pose` is passed on in both cases.
        if (dist(at, v.c.eye) < 70) centre = at;
    }
    // The stage's mirrored reflection models, blurred, for the water and night materials of the main pass.
    env_map.render_reflection(course.side_course(), v.vp, v.c.eye, centre, lighting);
    reflection_texture = EnvMap::as_texture(env_map.refl_blur);
    // The course keeps a pointer to this member and not a copy, so the player object must stay
    // alive and in place while the course uses it.
    course.reflection = &reflection_texture;
    env_map.render_env(course.side_course(), env_camera(car_pose ? &*car_pose : nullptr, main), v.c.eye, centre,
                       lighting.fog_near);
    env_texture = EnvMap::as_texture(env_map.env);
    return &env_texture;
}

// Draws the rear view into the mirror's own target. It poses cars and fills the traffic list just
// as the main pass does, so it cleans up each car and leaves nothing that `draw` depends on in the
// traffic list.
void ReplayPlayer::render_mirror(Course& course, Car& car, Traffic& traffic, const Lighting& lighting,
                                 const GpuTexture& env, float aspect) {
    // Cleared first, so each early return leaves it false and an old mirror picture is not taken
    // for a new one.
    mirror_drawn = false;
    const PictureView v = picture_view(*this, aspect);
    const int f = v.frame;
    const ReplayTrack& player = player_track_of(replay);
    // Storage handed to `view_mirror` for the record. It has to live as long as `rec` is read, as
    // the returned pointer may lead into it.
    std::array<float, 20> mirror_out{};
    const float* rec = view_mirror(f, mirror_out);
    if (!mirror.ready || !rec || f < 0 || !has_car_at(player, f)) return;
    const MirrorCamera mcam = record_mirror(rec);
    update_clip(course, f, v.s.eye);
    const Vec3 at = position_of(raised(view_pose(player, f).pose, 0.5f));
    // Same rule as in `render_env`: the car when it is within 70 units of the eye, else the eye.
    const Vec3 centre = dist(at, v.c.eye) < 70 ? at : v.c.eye;
    step_lamps(course, car, f);
    mirror.render(course.side_course(), mcam, v.c.eye, centre, [&](const DMat4& mv, const Vec3& meye) {
        for (const int s : replay.cars_drawn(f, replay_solo)) {
            const ReplayTrack* track = track_of(replay, s);
            if (s != replay.player) {
                if (!track) continue;
                const Mat4 pose = raised(view_pose(*track, f).pose, 0.5f);  // the pose the car is drawn at
                // The test point lies 3 units along the car's own up axis. An upright car with its
                // raised origin at height 0.5 is tested at height 3.5, with a radius of 30. The
                // player's car skips this test.
                const Vec3 probe = {pose.m[12] + 3 * pose.m[4], pose.m[13] + 3 * pose.m[5], pose.m[14] + 3 * pose.m[6]};
                if (!sphere_visible(mv, probe, 30)) continue;
            }
            Lighting l;
            PosedCar pc = pose_car(*this, course, s, f, car, lighting, l);
            if (pc.shown) pc.car->draw(mv, to_dmat(pc.pose), meye, l, env, 0, -1);
            reset_car(*pc.car);
        }
        // Traffic behind the car: only what the main view does not show already.
        traffic.entries.clear();
        const std::vector<ReplayTraffic> behind = view_traffic(f);
        const std::vector<TrafficLight>* lamps = traffic_lights(f, lighting);
        for (size_t i = 0; i < behind.size(); ++i) {
            const ReplayTraffic& t = behind[i];
            const std::string name = traffic_model_of(t.model);
            Vec3 middle;
            float radius = 0;
            // A car without a cull sphere is left out here, whereas the main pass draws it
            // untested.
            if (name.empty() || !traffic.cull_sphere(name, t.pose, middle, radius)) continue;
            if (sphere_visible(v.vp, middle, radius) || !sphere_visible(mv, middle, radius)) continue;
            traffic.add_car(name, t.pose, t.spin, v.c.eye, shade_at(t.pose), lamp_of(lamps, i));
        }
        traffic.draw(mv, meye, lighting, env, 0, 0, -1);
        head_halos.draw_mirror(mv);
        for (StroboHalos& s : strobes) s.draw_mirror(mv);
    });
    mirror_drawn = true;
}

void ReplayPlayer::render_mini_map() {
    if (!mini_map_ready) return;
    static const bool log = switch_set("VL_NAVI_LOG");
    // Picks the frame by the same rule as `picture_view`, without working out the cameras the map
    // does not need.
    const int f = view_blending ? shown_frame : std::min(newest_frame, int(scene_time));
    const ReplayTrack& player = player_track_of(replay);
    NaviInput in;
    // The frame is checked against `place_ok` only, so `place` must be at least as long. The
    // lowest bit tells whether this frame's entry can be used.
    const bool placed = f >= 0 && size_t(f) < replay.place_ok.size() && (replay.place_ok[f] & 1);
    if (placed) {
        in.road_area = replay.place[f][0];
        in.junction_a = replay.place[f][1];
        in.junction_b = replay.place[f][2];
    }
    // A place alone is not enough, because the matrix, heading and position come from the car.
    // Without both, the map is still updated and drawn, with `valid` at 0.
    in.valid = placed && has_car_at(player, f) ? 1 : 0;
    if (in.valid) {
        in.matrix = raised(view_pose(player, f).pose, 0.5f);
        in.heading = {in.matrix.m[8], in.matrix.m[9], in.matrix.m[10]};
        in.position = position_of(in.matrix);
    }
    navi_map.update(in);
    navi_map.render();
    if (log) {
        const std::string text = navi_map.describe();
        // Logs only when the description differs from the last one printed, so a standing car does
        // not fill the log with equal lines.
        if (text != navi_log_text) {
            std::fprintf(stderr, "navimap: frame %d area %d jct %d %d: %s\n", f, in.road_area, in.junction_a,
                         in.junction_b, text.c_str());
            navi_log_text = text;
        }
    }
}

// Sets the mirror up at most once and only for replays that do not come from a scene. Further
// calls just report whether it is ready, so the stage of a later call is ignored once it is.
bool ReplayPlayer::init_mirror(const std::string& stage) {
    if (!mirror.ready && replay.from_scene == 0) {
        mirror.init(stage);
        if (switch_set("VL_MIRROR_CHECK")) replay.mirror_check();
    }
    return mirror.ready;
}

bool ReplayPlayer::fit_render_res() {
    bool changed = false;
    // The call stands before `changed` on purpose. Written the other way round, a change in the
    // map would make the next line skip the mirror's own resize.
    if (mini_map_ready) changed = navi_map.fit_render_res() || changed;
    if (mirror.ready) changed = mirror.fit_render_res() || changed;
    return changed;
}

// Writes how far each effect sits from the car it belongs to, then where fixed world points and
// the other cars appear on the stage. It reads anchors left by this picture's draws and moves
// nothing itself.
void ReplayPlayer::log_anchors(int frame, const DMat4& vp, const std::vector<int>& slots, Car& car) {
    // Each field: the largest on-screen distance between a car's own point and the anchor its effect placed.
    struct Gap {
        // -1 means nothing was measured, which prints as a dash and so differs from a true gap of
        // 0.00.
        double px = -1;
        void measure(const DMat4& vp, const Vec3& own, const Vec3& anchor) {
            double ax, ay, bx, by;
            // Both points must be on the stage. A pair with only one of them in reach is left out
            // rather than counted as a huge gap.
            if (stage_px(vp, own, ax, ay) && stage_px(vp, anchor, bx, by)) px = std::max(px, std::hypot(ax - bx, ay - by));
        }
        std::string text() const {
            char t[32] = "-";
            if (px >= 0) std::snprintf(t, sizeof t, "%.2f", px);
            return t;
        }
    } trail, halo, fire, spark, shadow;
    size_t trail_car = 0;  // the trails number the drawn cars that have a track
    for (size_t k = 0; k < slots.size(); ++k) {
        const int s = slots[k];
        const ReplayTrack* t = track_of(replay, s);
        if (!t) continue;
        const Car& c = car_of(s, t, car);
        const Mat4 pose = raised(view_pose(*t, frame).pose, 0.5f);
        const std::vector<Vec3>& tails = car_lamp_points(c.config.car, "TailLampPos_", c.config.aero);
        for (size_t lamp = 0; lamp < 2 && lamp < tails.size() && trail_car < 4; ++lamp) {
            // Two trail places for each car: the second car's second lamp is 1 * 2 + 1 = 3. The
            // limits in the loop keep the index within 0 to 7.
            const size_t slot = trail_car * 2 + lamp;
            if (trails.head_built[slot]) trail.measure(vp, on_pose(pose, tails[lamp]), trails.head_pos[slot]);
        }
        ++trail_car;
        // The halos are numbered by the car's position in `slots`, while the after-fire and sparks
        // below go by the slot number itself. The two differ as soon as a slot is missing from the
        // list.
        if (k < 4 && head_halos.lamp_seen[k]) {
            const std::vector<Vec3>& heads = car_lamp_points(c.config.car, "HeadLightPos_", c.config.aero);
            if (!heads.empty()) halo.measure(vp, on_pose(pose, heads[0]), head_halos.lamp_pos[k]);
        }
        if (s >= 0 && s < 4) {
            const AfterFire& af = after_fire[size_t(s)];
            if (af.anchor_set) fire.measure(vp, on_pose(pose, af.anchor_local), af.anchor_display);
            const Sparks& sp = sparks[size_t(s)];
            if (sp.anchor_set) spark.measure(vp, on_pose(pose, sp.anchor_local), sp.anchor_display);
        }
        if (s == replay.player && shadow_anchor_set) shadow.measure(vp, position_of(pose), shadow_anchor);
    }
    std::fprintf(stderr, "view anchors: shown %d + %.3f px trail %s halo %s fire %s spark %s shadow %s\n", shown_frame,
                 double(shown_fraction), trail.text().c_str(), halo.text().c_str(), fire.text().c_str(),
                 spark.text().c_str(), shadow.text().c_str());

    // Rounds down to a multiple of 60, also below zero: 130 gives 120 and -1 gives -60. The probe
    // points therefore stay fixed in the world for 60 frames, and their movement on screen shows
    // the camera's own motion.
    const int block = frame >= 0 ? frame / 60 * 60 : -((-frame + 59) / 60) * 60;
    std::string world;
    const ReplayTrack& player = player_track_of(replay);
    if (has_car_at(player, block)) {
        const Mat4& p = player.lookup(block).pose;
        const Vec3 at = position_of(p), fwd = {p.m[8], p.m[9], p.m[10]};
        // A point d units along the car's forward axis. A negative d lies behind the car, which is
        // where the mirror probe needs it.
        const auto point = [&](float d) { return Vec3{at.x + fwd.x * d, at.y + fwd.y * d, at.z + fwd.z * d}; };
        std::array<float, 20> mirror_out{};
        const float* rec = view_mirror(block, mirror_out);
        const std::pair<const char*, Vec3> probes[3] = {{"near", point(400)}, {"far", point(1500)}, {"mirror", point(-10)}};
        for (const auto& [name, pt] : probes) {
            double x, y;
            const bool mirror_probe = std::strcmp(name, "mirror") == 0;
            // The mirror probe is projected with the mirror's camera and the other two with the
            // main one. Without a mirror record it counts as not seen.
            const bool on = mirror_probe ? rec && stage_px(record_mirror(rec).view_proj, pt, x, y) : stage_px(vp, pt, x, y);
            char buf[64];
            if (on)
                std::snprintf(buf, sizeof buf, " %s %.2f %.2f", name, x, y);
            else
                std::snprintf(buf, sizeof buf, " %s - -", name);
            world += buf;
        }
    } else {
        // Writes the same fields as the loop above, so the log line keeps its layout when there is
        // no car at the block's frame.
        world = " near - - far - - mirror - -";
    }
    for (const int s : slots) {
        if (s == replay.player) continue;
        const ReplayTrack* t = track_of(replay, s);
        double x, y;
        char buf[64];
        if (t && stage_px(vp, position_of(raised(view_pose(*t, frame).pose, 0.5f)), x, y))
            std::snprintf(buf, sizeof buf, " car%d %.2f %.2f", s, x, y);
        else
            std::snprintf(buf, sizeof buf, " car%d - -", s);
        world += buf;
    }
    std::fprintf(stderr, "view world: shown %d + %.3f block %d view %d%s\n", shown_frame, double(shown_fraction), block,
                 first_person_at(frame) ? 0 : 1, world.c_str());

    if (switch_set("VL_VIEW_PROBE")) {
        const std::string text = env_text("VL_VIEW_PROBE");
        size_t start = 0;
        while (start <= text.size()) {
            // Without another semicolon the search result is cut to the text's length, so the last
            // item is read and the loop then ends. "1,2,3;4,5,6" gives two points. Items that do
            // not hold three numbers, and points off the picture, print nothing.
            const size_t end = std::min(text.find(';', start), text.size());
            double px, py, pz;
            if (std::sscanf(text.substr(start, end - start).c_str(), "%lf,%lf,%lf", &px, &py, &pz) == 3) {
                const Vec3 pt{float(px), float(py), float(pz)};
                double x, y;
                if (render_px(vp, pt, x, y))
                    std::fprintf(stderr, "view probe: shown %d + %.3f point %.3f %.3f %.3f at %.2f %.2f px\n",
                                 shown_frame, double(shown_fraction), px, py, pz, x, y);
            }
            start = end + 1;
        }
    }
}

}  // namespace vl
