/*
 * Draws one still picture of the course with the placed car, an optional second car and the tool
 * traffic, from either the camera file's camera or the free eye, yaw and pitch. Camera, fog and
 * car light are settled first, because the later passes read them. The mini map, reflection,
 * environment map and rear mirror are then rendered ahead of the main pass, which uses the
 * resulting textures. Inside the main pass, solid models and effects are drawn either at once in a
 * fixed layer order or through a draw sink that is flushed at the end. Effects live in one static
 * object, so loaded data and one-time attempts carry over from picture to picture.
 */
#include "app/course_picture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "config/render_res.h"
#include "app/app.h"
#include "app/picture.h"
#include "base/switches.h"
#include "drive/replay_camera.h"
#include "fx/fx_layer.h"
#include "fx/head_light_halos.h"
#include "fx/head_light_spots.h"
#include "fx/street_lamps.h"
#include "fx/tail_lamp_halos.h"
#include "fx/tail_lamp_trails.h"
#include "gpu/draw_list.h"
#include "gpu/env_map.h"
#include "gpu/mirror_camera.h"
#include "gpu/resolution.h"
#include "race/race_frames.h"

namespace vl {

namespace {

// The background colour while no stage is loaded; otherwise the far fog colour takes its place.
constexpr float kNeutralSky[4] = {0.45f, 0.47f, 0.5f, 1.0f};
constexpr int kIdentityBase = 61440;
constexpr double kPi = 3.14159265358979323846;

// The tool's own effects, kept for the run.
struct ToolEffects {
    HeadLightHalos halos;
    HeadLightSpotlights spots;
    StreetLampHalos lamps;
    // The stage `lamps` was last loaded for; a difference from the course's stage triggers a
    // reload.
    std::string lamps_stage;
    FxFile fx_file;
    // Kept apart from fx_file_ok so that a file that cannot be read is tried and reported once,
    // not for every picture.
    bool fx_file_tried = false;
    bool fx_file_ok = false;
    TailLampTrails trails;
    bool trails_tried = false;
    bool trails_ok = false;
    TailLampHalos tail_halos;
    // Bits are only ever added: a near hit in one picture (1) and a far hit in a later one (2)
    // give 3, and both fog parts are applied from then on.
    int fog_hit = 0;  // the fog samples that ever hit the surface: 1 near, 2 far
    // The course keeps a pointer to this texture between pictures, so it must not become a local
    // of the drawing function.
    GpuTexture reflection;
};

ToolEffects& tool() {
    static ToolEffects* t = new ToolEffects;  // lives past the exit handlers; owns no GPU object itself
    return *t;
}

// The placed car's pose: the camera file's car matrix, else a turn by the --car-at yaw (degrees) about +Y
// at the --car-at position.
Mat4 placed_pose() {
    if (G.camera.car_given) return G.camera.car;
    const double a = double(G.car_at[3]) * kPi / 180.0;
    Mat4 m = Mat4::identity();
    // At a yaw of 90 degrees the third column (elements 8 to 10) becomes (1, 0, 0), so the car
    // faces +X; at 0 it faces +Z. The mini map takes its heading from that same column.
    m.m[0] = float(std::cos(a));
    m.m[2] = float(-std::sin(a));
    m.m[8] = float(std::sin(a));
    m.m[10] = float(std::cos(a));
    m.m[12] = G.car_at[0];
    m.m[13] = G.car_at[1];
    m.m[14] = G.car_at[2];
    return m;
}

struct ToolCamera {
    DMat4 view, proj, vp;
    bool captured = false;
};

ToolCamera tool_camera(float aspect) {
    ToolCamera c;
    if (G.camera.read) {
        c.captured = true;
        c.view = G.camera.view;
        // The correction below scales only element 0, the horizontal scale. On a picture of aspect
        // 3.5416666 the factor is 0.5, so twice the width comes into view while element 5, the
        // vertical scale, is unchanged.
        c.proj = G.camera.proj;
        // A captured 16:9 projection on a picture of another shape keeps its vertical view.
        if (!is_stage_aspect(aspect, 1.0)) c.proj.m[0] *= 1.7708333 / aspect;
    } else {
        // Yaw and pitch are in radians, unlike the --car-at yaw. Both at 0 look along +Z, a
        // positive pitch looks up, and the cosine of the pitch keeps the vector at unit length.
        const Vec3 fwd{std::sin(G.yaw) * std::cos(G.pitch), std::sin(G.pitch), std::cos(G.yaw) * std::cos(G.pitch)};
        c.view = look_at_d(G.eye, Vec3{G.eye.x + fwd.x, G.eye.y + fwd.y, G.eye.z + fwd.z}, Vec3{0, 1, 0});
        c.proj = race_projection(58.0, aspect, 5.0);
    }
    // Multiplied only now, so that the product includes the aspect correction.
    c.vp = c.proj * c.view;
    return c;
}

// `lighting` is the caller's copy for this one car, never the shared G.lighting. At night the car
// also gets up to two point lights for its shadows; by day, or with no street lamps loaded, its
// shadow light fields stay as they were.
void car_lamps(Lighting& lighting, const Vec3& at, Car& car) {
    ToolEffects& t = tool();
    if (t.lamps.lamps.empty()) return;
    const CarLampLighting lit = car_lamp_lighting(t.lamps, at, G.course_model.night, lighting);
    if (G.course_model.night) {
        car.shadow_light_count = std::clamp(lit.count, 0, 2);
        car.shadow_lights[0] = lit.pos[0];
        car.shadow_lights[1] = lit.pos[1];
        car.shadow_lights_are_points = true;
    }
}

// The tool traffic cars that carry lamps: whole cars (kind -1, lamps 0.3 above the placement, where the car
// stands raised) and kind 1 placements; other kinds show single model parts without lamps.
struct LampTraffic {
    Mat4 pose;
    // Points into G.traffic_specs, so a list of these holds only while that vector is unchanged;
    // it is built anew for each picture.
    const std::string* name;
};

std::vector<LampTraffic> lamp_traffic() {
    std::vector<LampTraffic> out;
    for (const TrafficSpec& spec : G.traffic_specs) {
        if (spec.slot != 1 && spec.slot != -1) continue;
        out.push_back({spec.slot == -1 ? raised(spec.matrix, 0.3f) : spec.matrix, &spec.name});
    }
    return out;
}

// Steps the three gimmick sets to the gimmick frame, every query answered with the look target.
void step_gimmicks(Course& course, const Vec3& target) {
    static const bool log = switch_set("VL_GIMMICK_LOG");
    const int frame = G.scene.gimmick_frame;
    if (frame < 0) return;
    // A current section of 0 or less is handed on as -1.
    const int section = course.clip.current > 0 ? course.clip.current : -1;
    const StageGimmick::Position at = [&](int, Vec3& position, int& s) {
        position = target;
        s = section;
        return true;
    };
    for (StageGimmick* g : {&G.gimmicks, &G.rail_runners, &G.pattern_runners}) g->update(course, 0, frame, at, G.eye);
    if (log)
        std::fprintf(stderr, "%s rail_runner %s pattern_runner %s\n", G.gimmicks.describe().c_str(),
                     G.rail_runners.describe().c_str(), G.pattern_runners.describe().c_str());
}

// The trails of VL_TRAIL_HISTORY, run once from the history file for the shown car and the second car.
void trail_history(ToolEffects& fx, const std::vector<TailLampTrails::CarIn>& cars) {
    if (fx.trails_tried || !switch_set("VL_TRAIL_HISTORY")) return;
    // Set before the file is read, so a failure is not repeated for every picture. The trails also
    // stay those of the cars in this first run, even if the cars move later.
    fx.trails_tried = true;
    const std::string path = env_text("VL_TRAIL_HISTORY");
    fx.trails.load();
    fx.trails_ok = fx.trails.run_history(path, cars, G.course_model.night);
    if (!fx.trails_ok) std::fprintf(stderr, "VL_TRAIL_HISTORY: cannot read %s\n", path.c_str());
}

}  // namespace

void course_picture() {
    Course& course = G.course_model;
    ToolEffects& fx = tool();
    const float aspect = picture_aspect();
    // A pose alone is not enough, as show_car can hide the car. placed_pose returns a matrix even
    // when no pose was given, so the car draws below test this flag and not the pose.
    const bool car_shown = (G.car_at_given || G.camera.car_given) && G.show_car;
    const Mat4 pose = placed_pose();
    const Vec3 car_at = position_of(pose);
    const bool second = G.second_car_loaded && G.camera.rival_given;
    const Mat4 second_pose = G.camera.rival;

    // The view and what it aims at.
    const Vec3 target = car_shown ? car_at : G.eye;
    course.update_view(G.eye, target);
    step_gimmicks(course, target);

    // The placed car's head lamps: the camera file's when it captured them, else made from the pose.
    course.night_state = Headlights{};
    // The state was cleared just above, so "off" leaves no lamps from the picture before. With
    // "car" the lamps are made from the pose even when the camera file brought its own.
    if (car_shown && !switch_is("VL_HEADLIGHTS", "off")) {
        if (!G.camera.lamps_given || switch_is("VL_HEADLIGHTS", "car"))
            course.night_state = headlights_from_car(pose, 0, headlight_lamps(G.car.car, G.car.aero));
        else
            course.night_state = Headlights{true, G.camera.lamp_left, G.camera.lamp_right};
    }

    const ToolCamera cam = tool_camera(aspect);
    // With a captured camera G.star_dir keeps the value it already has.
    if (!cam.captured) star_direction_from(cam.view.m, G.star_dir);

    // Fog along the course (a captured camera brings its own).
    float clear[4] = {kNeutralSky[0], kNeutralSky[1], kNeutralSky[2], kNeutralSky[3]};
    static const bool fog_fixed = switch_is("VL_FOG", "fixed");
    static const bool fog_log = switch_set("VL_FOG_LOG");
    if (!course.stage.empty()) {
        // The clear colour follows the far fog, so that fully fogged distance blends into the
        // empty background.
        const float* f = G.lighting.fog_far;
        clear[0] = f[0], clear[1] = f[1], clear[2] = f[2];
    }
    if (!course.fog_surface.tris.empty()) {
        if (!cam.captured && !fog_fixed) {
            // A sample that never hit keeps the stage's own fog: the surface's value there is only its reset.
            fx.fog_hit |= course.fog_surface.update(G.eye, cam.view, 3);
            course.fog_surface.apply(G.lighting, fx.fog_hit);
            // `clear` holds copies, so it has to be taken again after apply has changed the fog in
            // G.lighting.
            const float* f = G.lighting.fog_far;
            clear[0] = f[0], clear[1] = f[1], clear[2] = f[2];
            if (fog_log) std::fprintf(stderr, "fog: %s\n", course.fog_surface.describe().c_str());
        } else if (cam.captured && fog_log) {
            // Run for the log line only: the hit stays in a local and apply is not called, so the
            // captured fog and fx.fog_hit are untouched.
            const int hit = course.fog_surface.update(G.eye, cam.view, 3);
            const Lighting& l = G.lighting;
            std::fprintf(stderr,
                         "fog (formula, hit %d): %s; capture near (%g, %g, %g) far (%g, %g, %g) param (%g, %g, %g, %g)\n",
                         hit, course.fog_surface.describe().c_str(), l.fog_near[0], l.fog_near[1], l.fog_near[2],
                         l.fog_far[0], l.fog_far[1], l.fog_far[2], l.fog_param[0], l.fog_param[1], l.fog_param[2],
                         l.fog_param[3]);
        }
    }

    // Street-lamp light on the cars, unless the camera file set the cars' light.
    if (fx.lamps_stage != course.stage) {
        // Starting from a fresh object drops the old stage's lamps. The name is stored whatever
        // load found, so a stage without lamps is not loaded again for each picture.
        fx.lamps = StreetLampHalos{};
        fx.lamps.load(course.stage);
        fx.lamps_stage = course.stage;
    }
    // Copied after the fog step, so the cars fade like the course, and one copy per car, so lamps
    // near one car do not light the other car or the course.
    Lighting car_light = G.lighting;
    Lighting second_light = G.lighting;
    if (!G.camera.light_given) {
        if (car_shown) car_lamps(car_light, car_at, G.main_car);
        if (second) car_lamps(second_light, position_of(second_pose), G.second_car);
    }

    // Mini map.
    if (G.mini_map && !G.pick_mode) {
        // A copy, so the pose of this picture does not overwrite the settings in G.navi_input.
        NaviInput in = G.navi_input;
        in.matrix = pose;
        in.heading = {pose.m[8], pose.m[9], pose.m[10]};
        in.position = car_at;
        G.navi_map.update(in);
        G.navi_map.render();
    }

    // Lamp cars: the placed car, the second car and the tool traffic cars with lamps.
    std::vector<HeadLightHalos::CarIn> lamp_cars;
    if (car_shown) lamp_cars.push_back({pose, G.car.car, G.car.aero, true, 0, 0});
    if (second) lamp_cars.push_back({second_pose, G.second_car.config.car, G.second_car.config.aero, true, 0, 1});
    const std::vector<LampTraffic> traffic_lamps = lamp_traffic();
    for (const LampTraffic& t : traffic_lamps)
        lamp_cars.push_back({t.pose, *t.name, 0, true, 1, 0});
    const bool have_mirror = G.rear_mirror.ready && G.camera.mirror_given;
    MirrorCamera mirror_cam;
    if (have_mirror) mirror_cam = mirror_camera(G.camera.mirror.m, 0.450295f, 5.0f);
    // One update serves both the mirror and the main view, so it has to come before the rear
    // mirror is rendered.
    if (!lamp_cars.empty() && !G.pick_mode) {
        fx.halos.load();
        // Built even without a mirror, from an empty mirror_cam; the null pointer in the call
        // below then keeps it out of use.
        const HeadLightHalos::Mirror m{mirror_cam.view, mirror_cam.eye};
        fx.halos.update(lamp_cars, cam.view, G.eye, course.night, true, have_mirror ? &m : nullptr, 0);
    }

    // Reflection and environment map.
    const Vec3 aim = car_shown && std::hypot(car_at.x - G.eye.x, car_at.y - G.eye.y, car_at.z - G.eye.z) < 70 ? car_at : G.eye;
    // The texture the cars reflect when no environment map is rendered below: a developer
    // picture's own if there is one, else the backdrop.
    GpuTexture env = G.scene_env.empty() ? G.env_backdrop : G.scene_env;
    if (!G.env_static && !G.pick_mode) {
        const SideCourse side = course.side_course();
        // `aim` is the car only while it is shown and less than 70 units from the eye: at 60 the
        // maps centre on the car, at 80 on the eye.
        G.env_map.render_reflection(side, cam.vp, G.eye, aim, G.lighting);
        fx.reflection = EnvMap::as_texture(G.env_map.refl_blur);
        course.reflection = &fx.reflection;
        // Only car and traffic draws take `env`, so with neither present the environment map is
        // not rendered.
        if (car_shown || !G.traffic.entries.empty()) {
            MainCamera main;
            main.eye = G.eye;
            // In a column-major view matrix, elements 1, 5, 9 and 2, 6, 10 are its second and
            // third rows, which are the camera's up and backward axes in world space.
            main.up = {float(cam.view.m[1]), float(cam.view.m[5]), float(cam.view.m[9])};
            main.back = {float(cam.view.m[2]), float(cam.view.m[6]), float(cam.view.m[10])};
            // Element 5 is 1 / tan(half the vertical angle), so a value of 1 gives 2 * atan(1),
            // about 1.57 radians or 90 degrees. Taking it from the matrix covers captured cameras
            // as well.
            main.fov = float(2 * std::atan(1.0 / cam.proj.m[5]));
            main.aspect = aspect;
            G.env_map.render_env(side, env_camera(car_shown ? &pose : nullptr, main), G.eye, aim, G.lighting.fog_near);
            env = EnvMap::as_texture(G.env_map.env);
        }
    }

    // Rear mirror.
    if (have_mirror) {
        // Comes after the environment map because the car in the mirror reflects `env`. The
        // callback draws with the mirror's own matrix and eye, and adds only the shown car and the
        // lamp halos to the course.
        G.rear_mirror.render(course.side_course(), mirror_cam, G.eye, aim, [&](const DMat4& mv, const Vec3& meye) {
            if (car_shown) G.main_car.draw(mv, to_dmat(pose), meye, car_light, env, 0, -1);
            if (!lamp_cars.empty()) fx.halos.draw_mirror(mv);
        });
    }

    // Main pass.
    if (!begin_scene_pass(clear)) return;
    // Picking draws the course and the traffic alone, without effects or the two cars. The branch
    // returns early, so it has to end the scene pass itself.
    if (G.pick_mode) {
        course.draw(cam.vp, G.eye, G.lighting, 3, -1);
        G.traffic.draw(cam.vp, G.eye, G.lighting, env, 3, kIdentityBase, -1);
        end_scene_pass();
        return;
    }
    std::vector<HeadLightSpotlights::CarIn> spot_cars;
    if (car_shown) spot_cars.push_back({pose, G.car.car, G.car.aero, true, false});
    if (second) spot_cars.push_back({second_pose, G.second_car.config.car, G.second_car.config.aero, true, false});
    if (!spot_cars.empty()) fx.spots.load();
    const DMat4 car_pose = to_dmat(pose), second_dpose = to_dmat(second_pose);
    // The old order's cars of a layer: the traffic's, then the shown car, then the second car.
    auto cars = [&](int layer) {
        G.traffic.draw(cam.vp, G.eye, G.lighting, env, 0, kIdentityBase, layer);
        if (car_shown) G.main_car.draw(cam.vp, car_pose, G.eye, car_light, env, 0, layer);
        if (second) G.second_car.draw(cam.vp, second_dpose, G.eye, second_light, env, 0, layer);
    };
    DrawSink sink;
    const bool deferred = exe_draw_order();
    if (deferred) {
        // The sink needs the view before it is set, as draws may reach it from the next line on.
        // One call with layer -1 per model replaces the separate layer calls of the other branch.
        sink.view_matrix = cam.view;
        set_draw_sink(&sink);
        course.draw(cam.vp, G.eye, G.lighting, 0, -1);
        G.traffic.draw(cam.vp, G.eye, G.lighting, env, 0, kIdentityBase, -1);
        if (second) G.second_car.draw(cam.vp, second_dpose, G.eye, second_light, env, 0, -1);
        if (car_shown) G.main_car.draw(cam.vp, car_pose, G.eye, car_light, env, 0, -1);
    } else {
        // Without a sink the call order is the drawing order: course layer 0, car layers 0 and 1,
        // course layers 1 and 2, car layers 2 and 3, then course layer 3. Moving a call changes
        // what is drawn over what.
        course.draw(cam.vp, G.eye, G.lighting, 0, 0);
        cars(0);
        cars(1);
        course.draw(cam.vp, G.eye, G.lighting, 0, 1);
        course.draw(cam.vp, G.eye, G.lighting, 0, 2);
        cars(2);
        cars(3);
        course.draw(cam.vp, G.eye, G.lighting, 0, 3);
    }
    // From here to the flush the effects are drawn with the sink still set in the deferred case.
    if (!spot_cars.empty()) fx.spots.draw(spot_cars, cam.vp, course.night, false);
    if (switch_set("VL_FX_FILE")) {
        if (!fx.fx_file_tried) {
            const std::string path = env_text("VL_FX_FILE");
            fx.fx_file_tried = true;
            fx.fx_file_ok = fx.fx_file.load(path);
            if (!fx.fx_file_ok) std::fprintf(stderr, "VL_FX_FILE: cannot read %s\n", path.c_str());
        }
        if (fx.fx_file_ok) fx.fx_file.draw(cam.vp);
    }
    std::vector<TailLampTrails::CarIn> trail_cars;
    if (car_shown) trail_cars.push_back({pose, G.car.car, G.car.aero});
    if (second) trail_cars.push_back({second_pose, G.second_car.config.car, G.second_car.config.aero});
    trail_history(fx, trail_cars);
    // trails_ok stays true after the single history run, so the same trails are drawn in every
    // later picture.
    if (fx.trails_ok) fx.trails.draw(cam.vp);
    if (!traffic_lamps.empty()) {
        std::vector<TailLampHalos::CarIn> tails;
        for (const LampTraffic& t : traffic_lamps) tails.push_back({t.pose, *t.name, 0, true, 1});
        fx.tail_halos.load();
        fx.tail_halos.draw(tails, cam.vp, cam.view, G.eye, course.night);
    }
    // Pick mode has already returned, so a filled lamp_cars means that the halos were loaded and
    // updated above.
    if (!lamp_cars.empty()) fx.halos.draw(cam.vp);
    fx.lamps.draw(cam.vp, cam.view, G.eye);
    if (deferred) {
        // Taken off before the flush, so that what the flush draws cannot land in the sink again,
        // and so that no pointer to this local outlives the function. The flush must still fall
        // inside the scene pass.
        set_draw_sink(nullptr);
        sink.flush();
    }
    end_scene_pass();
}

}  // namespace vl
