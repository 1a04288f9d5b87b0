/*
 * Chooses from the state in G what one picture shows and returns the target that ends up holding
 * it. A race first gets its view fraction, then the 3D pass fills three scene targets, the post
 * chain turns them into one, and the 2D layers draw on top of that result. A UI layer with its own
 * target, or three given input pictures, replaces the 3D stage. The returned reference points into
 * G, so it holds only until those targets are made again.
 */
#include "app/picture.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "app/app.h"
#include "app/flow_step.h"
#include "app/course_picture.h"
#include "app/hud_marks.h"
#include "app/race_end.h"
#include "base/switches.h"
#include "config/window_modes.h"
#include "drive/replay_camera.h"
#include "gpu/arena.h"
#include "gpu/resolution.h"
#include "overlay/profiler.h"
#include "platform/window.h"
#include "race/race_frames.h"

namespace vl {

namespace {

constexpr float kNeutralSky[4] = {0.45f, 0.47f, 0.5f, 1.0f};  // no course: the neutral sky
constexpr int kIdentityBase = 61440;
// The sample count in force before the scene pass. There is room for one value, so a second scene
// pass must not begin before the first has ended.
int g_saved_samples = 1;

// VL_VIEW_FORCE: a still picture drawn at this fraction between two logic frames (read once).
bool view_force(double& fraction) {
    static const std::string text = env_text("VL_VIEW_FORCE");
    if (text.empty()) return false;
    // The fraction stays below 1 because 1 would already be the next logic frame: "1.5" becomes
    // 0.999, and a text that is no number becomes 0.
    fraction = std::clamp(std::atof(text.c_str()), 0.0, 0.999);
    return true;
}

// A picture that is drawn for a file or a batch never blends or stretches the afterglow.
bool fixed_picture(bool still) { return still || !G.shot.empty() || !G.paint_out.empty() || G.flow_frames >= 0; }

void set_race_view(bool still) {
    double forced = 0;
    // The forced fraction counts for still pictures only; a moving picture takes its fraction from
    // the pacer.
    if (still && view_force(forced)) {
        G.replay.set_view(true, forced, 0, false);
        return;
    }
    const bool blend = !fixed_picture(still) && frame_rate_smooth(G.options.frame_rate, G.display_hz);
    G.replay.set_view(blend, G.pacer.fraction, G.picture_steps, G.picture_paused);
}

// The scene's static environment texture: the developer picture's, else the backdrop the set-up made.
const GpuTexture& scene_environment() { return G.scene_env.empty() ? G.env_backdrop : G.scene_env; }

void fog_clear(const Lighting& l, float out[4]) {
    out[0] = l.fog_far[0];
    out[1] = l.fog_far[1];
    out[2] = l.fog_far[2];
    out[3] = 1;
}

void race_scene() {
    Course& course = G.course_model;
    float clear[4] = {kNeutralSky[0], kNeutralSky[1], kNeutralSky[2], kNeutralSky[3]};
    {
        prof::Lap lap("scene/fog");
        // The fog must be updated before the clear colour is taken from it, or the background
        // would show the previous picture's fog colour.
        G.replay.update_fog(course, G.lighting);
        if (!course.stage.empty()) fog_clear(G.lighting, clear);
    }
    if (!G.pick_mode) {
        prof::Lap lap("scene/mini map");
        G.replay.render_mini_map();
        prof::gpu_split("mini map");
    }
    GpuTexture env = scene_environment();
    if (!G.pick_mode) {
        {
            prof::Lap lap("scene/environment");
            // The environment rendered for this picture replaces the static one in the local copy,
            // so the mirror and the main pass below both use it. On null the static texture stays.
            if (const GpuTexture* t = G.replay.render_env(course, G.lighting, 1.7708334f)) env = *t;
        }
        prof::Lap lap("scene/mirror");
        G.replay.render_mirror(course, G.main_car, G.traffic, G.lighting, env, picture_aspect());
        prof::gpu_split("mirror");
    }
    prof::Lap lap("scene/main");
    if (begin_scene_pass(clear)) {
        Vec3 eye;
        G.replay.draw(course, G.main_car, G.traffic, G.lighting, env, picture_aspect(), G.pick_mode, kIdentityBase,
                      eye, G.star_dir[0], G.star_dir[1]);
        end_scene_pass();
    }
    prof::gpu_split("main pass");
}

// One car on a turntable: the eye orbits the point 1.5 above the origin.
void turntable() {
    if (!begin_scene_pass(kNeutralSky)) return;
    const float a = G.orbit_yaw, b = G.orbit_pitch, d = G.orbit_distance;
    // With yaw and pitch 0 and a distance of 10 the eye is at (0, 1.5, 10), looking along -z at
    // the point (0, 1.5, 0).
    const Vec3 eye{d * std::sin(a) * std::cos(b), d * std::sin(b) + 1.5f, d * std::cos(a) * std::cos(b)};
    const DMat4 view = look_at_d(eye, Vec3{0, 1.5f, 0}, Vec3{0, 1, 0});
    const DMat4 vp = race_projection(58.0, picture_aspect(), 5.0) * view;
    // Outside a race the glare direction comes from this view; the post chain reads it from
    // G.star_dir after the pass.
    star_direction_from(view.m, G.star_dir);
    G.main_car.draw(vp, DMat4::identity(), eye, G.lighting, scene_environment(), 0, -1);
    end_scene_pass();
}

// The picture's post-processing strengths: the run's, with the afterglow's feedback stretched over the
// picture's length in logic steps when pictures are blended between steps.
PostParams picture_post(bool still) {
    PostParams p = G.post_params;
    if (!G.replay.source_path.empty()) G.replay.screen_tone.value(p.p[6]);  // the scene gain is the stage's tone
    // The factor is meant for one logic step, so a picture of n steps takes its nth power. A
    // factor of 0.81 becomes 0.9 for half a step and about 0.66 for two steps. The clamp bounds
    // the exponent when a picture is very short or very long.
    if (!fixed_picture(still) && frame_rate_smooth(G.options.frame_rate, G.display_hz))
        p.p[10] = std::pow(p.p[10], float(std::clamp(G.pacer.snapped, 0.25, 4.0)));
    return p;
}

void ensure_post_targets() {
    const RenderRes& r = render_res();
    const RenderTarget& last = G.post_chain.targets[Post::kTargets - 1];
    // The last target stands for the whole chain: a new render size or an image that is no longer
    // valid makes all of them anew. This has to run before each use of the chain.
    if (last.width != r.width || last.height != r.height || gfx::query_image_state(last.color) != gfx::State::valid) {
        // The chain's targets carry the afterglow from race to race: no race's arena owns them.
        GpuKeep keep;
        G.post_chain.init(r.width, r.height);
    }
    G.post_chain.every_target = !G.post_dump.empty();
}

}  // namespace

void star_direction_from(const double* view, float out[2]) {
    // The forward axis is the negated third row; the right axis is forward x +Y.
    double f[3] = {-view[2], -view[6], -view[10]};
    const double fl = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
    // A zero or NaN axis leaves `out` as it was, so the glare keeps its last direction.
    if (!(fl > 0)) return;
    for (double& v : f) v /= fl;
    const double rx = -f[2], rz = f[0];
    const double rl = std::sqrt(rx * rx + rz * rz);
    // Looking straight up or down leaves no horizontal right axis; 0 avoids the division by zero.
    out[0] = rl > 0 ? float(rz / rl) : 0.0f;
    out[1] = float(-f[2]);
}

bool begin_scene_pass(const float clear[4]) {
    SceneTargets& s = G.scene_targets;
    // Callers must check the result: after false no pass is open, and end_scene_pass must not be
    // called.
    if (!gfx::is_valid() || gfx::query_image_state(s.main.color) != gfx::State::valid) return false;
    gfx::Pass pass;
    for (int k = 0; k < 4; ++k) {
        pass.action.colors[0].clear_value[k] = G.pick_mode ? 0.0f : clear[k];
        pass.action.colors[1].clear_value[k] = 0.0f;
        pass.action.colors[2].clear_value[k] = G.pick_mode ? 0.0f : clear[k];
    }
    pass.action.depth.clear_value = 1;
    const RenderTarget* targets[3] = {&s.main, &s.hdr, &s.aux};
    for (int i = 0; i < 3; ++i) {
        pass.attachments.colors[i] = targets[i]->color_view;
        pass.attachments.resolves[i] = targets[i]->resolve_view;
        // With more than one sample the resolve view receives the finished picture, so the
        // multisampled contents can be dropped. With one sample the target itself is the result
        // and has to be stored.
        pass.action.colors[i].store = targets[i]->samples > 1 ? gfx::StoreAction::dont_care : gfx::StoreAction::store;
    }
    pass.attachments.depth_stencil = s.main.depth_view;
    pass.label = "main";
    g_saved_samples = pass_samples();
    set_pass_samples(s.main.samples);
    gfx::begin_pass(pass);
    return true;
}

void end_scene_pass() {
    gfx::end_pass();
    set_pass_samples(g_saved_samples);
}

void render_scene() {
    if (!G.replay.source_path.empty()) {
        race_scene();
    } else if (!G.course.empty()) {
        course_picture();
    } else {
        turntable();
    }
}

// The branches only move `picture` to another target; the layers at the end draw onto whichever
// was chosen last, so a new stage has to set it before them.
const RenderTarget& draw_picture(bool still) {
    const bool race = !G.replay.source_path.empty();
    if (race) set_race_view(still);

    const RenderTarget* picture = &G.scene_targets.main;
    if (G.ui_layer.own_target) {
        picture = &G.ui_layer.target;
    } else if (G.post_inputs.size() >= 3) {
        // Post-processing of three given pictures instead of a scene (--post-input).
        prof::Lap lap("post");
        ensure_post_targets();
        G.post_chain.run(G.post_input_textures[0].view, G.post_input_textures[1].view, G.post_input_textures[2].view,
                         G.post_params, G.star_dir[0], G.star_dir[1]);
        picture = &G.post_chain.targets[Post::kTargets - 1];
    } else {
        {
            prof::Lap lap("scene");
            render_scene();
        }
        prof::gpu_split("scene");
        if (G.post_on) {
            prof::Lap lap("post");
            ensure_post_targets();
            const SceneTargets& s = G.scene_targets;
            G.post_chain.run(s.main.texture_view, s.hdr.texture_view, s.aux.texture_view, picture_post(still),
                             G.star_dir[0], G.star_dir[1]);
            picture = &G.post_chain.targets[Post::kTargets - 1];
            // The story's goal cut-in shows the race as a negative.
            if (race && G.hud.race_up && G.hud.goal_nega() > 0) picture = &G.post_chain.nega(G.hud.goal_nega());
            if (G.event_layer.active) {
                G.event_layer.update(scene_layer_time());
                if (G.event_layer.blur_kind != 0) {
                    const RenderTarget& filtered = G.post_chain.filter(G.event_layer.blur_kind, G.event_layer.blur_amount);
                    // The filter runs for any kind other than 0, but its result is shown only for
                    // kind 5 or an amount above 0.
                    if (G.event_layer.blur_kind == 5 || G.event_layer.blur_amount > 0) picture = &filtered;
                }
            }
            prof::gpu_split("post");
        }
    }
    if (!G.ui_layer.name.empty()) {
        prof::Lap lap("ui");
        // A still picture passes 0 seconds, so that drawing it does not advance the movie.
        G.ui_layer.draw(*picture, still ? 0.0 : window::frame_duration());
    }
    if (G.event_layer.active) {
        prof::Lap lap("scene layer");
        // Without post-processing nothing above has moved the layer to this picture's time.
        G.event_layer.update(scene_layer_time());
        G.event_layer.draw(*picture);
    }
    if (race && G.hud.race_up) {
        {
            prof::Lap lap("hud/update");
            update_hud();
        }
        hud_mark_offsets();
        {
            prof::Lap lap("hud/draw");
            G.hud.draw(*picture);
        }
        // The end of the race is checked after the HUD has been updated and drawn, so the picture
        // that ends it is still complete.
        if (G.use_flow) flow_check_race_end();
    }
    prof::gpu_split("2D layers");
    return *picture;
}

}  // namespace vl
