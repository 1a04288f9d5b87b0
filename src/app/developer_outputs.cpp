#include "app/developer_outputs.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/picture.h"
#include "app/present.h"
#include "base/output_files.h"
#include "base/switches.h"
#include "data/lua_params.h"
#include "gpu/readback.h"
#include "gpu/samplers.h"
#include "platform/window.h"

namespace vl {

namespace {

void keep(bool written) { output_written(written); }

// An output asked for that this picture cannot give: said, and the run ends as a failed one.
void not_written(const char* what, const char* why) {
    std::fprintf(stderr, "%s: nothing written: %s\n", what, why);
    keep(false);
}

// The path less its last four characters (the extension) when it is longer than that.
std::string base_of(const std::string& path) { return path.size() > 4 ? path.substr(0, path.size() - 4) : path; }

// --paint-out: the car's composed paint, its bonnet paint and, with a plate, the plate.
void paint_output() {
    const Car& car = G.main_car;
    const std::string base = base_of(G.paint_out);
    keep(save_rt(car.paint_targets[0], G.paint_out, false));
    keep(save_rt(car.paint_targets[2], base + "_bonnet.png", false));
    if (car.plate_ok) keep(save_rt(car.plate.color_target, base + "_plate.png", false));
}

// VL_SCENE_OUT: the scene's first colour target as it is, the second (floating point) through the blit
// shader into an RGBA8 copy of its size.
void scene_output(const std::string& prefix) {
    const SceneTargets& s = G.scene_targets;
    keep(save_rt(s.main, prefix + "_rt0.png", false));
    RenderTarget copy = make_render_target(s.hdr.width, s.hdr.height, gfx::PixelFormat::rgba8, false, 1);
    gfx::PipelineDesc d;
    d.shader = G.present.blit_shader;
    d.depth.format = gfx::PixelFormat::none;
    d.label = "scene-out copy";
    const gfx::Pipeline pipe = gfx::make_pipeline(d);
    gfx::Pass pass;
    pass.attachments.colors[0] = copy.color_view;
    pass.action.colors[0].load = gfx::LoadAction::dont_care;
    pass.label = "scene-out copy";
    gfx::begin_pass(pass);
    gfx::apply_pipeline(pipe);
    gfx::Bindings bind;
    bind.textures[0] = s.hdr.texture_view;
    bind.samplers[0] = sampler_clamp_linear();
    gfx::apply_bindings(bind);
    gfx::draw(0, 3);
    gfx::end_pass();
    gfx::commit();
    keep(save_rt(copy, prefix + "_rt1.png", false));
    gfx::destroy_pipeline(pipe);
    destroy_render_target(copy);
}

// --mini-map-out: the race's mini map (or the tool's) as two pictures, white and grey pieces.
void mini_map_output() {
    const bool source = !G.replay.source_path.empty();
    const NaviMap* map = source ? (G.replay.mini_map_ready ? &G.replay.navi_map : nullptr) : (G.mini_map ? &G.navi_map : nullptr);
    if (!map) return not_written("--mini-map-out", "the picture has no mini map (--mini-map, or a race that shows one)");
    keep(save_rt(map->white_target, G.mini_map_out + "_white.png", false));
    keep(save_rt(map->grey_target, G.mini_map_out + "_gray.png", false));
    std::fprintf(stderr, "mini map: %s\n", map->describe().c_str());
}

// --mirror-out: the race's rear mirror (or the tool's) and its second target.
void mirror_output() {
    const RearMirror& mirror = G.replay.source_path.empty() ? G.rear_mirror : G.replay.mirror;
    if (!mirror.ready) {
        std::fputs("mirror: none (no mirror camera: a --camera file without \"mirror\", or not an kova log)\n", stderr);
        return;
    }
    keep(save_rt(mirror.targets.main, G.mirror_out + "_mirror.png", true));
    keep(save_rt(mirror.targets.aux, G.mirror_out + "_mirror_rt2.png", true));
    std::fprintf(stderr, "mirror: %d course draws: %s\n", mirror.draws, mirror.draw_list().c_str());
}

// --env-out: the course tool's environment map, its reflection and the blurred reflection.
void env_output() {
    const EnvMap& e = G.env_map;
    keep(save_rt(e.env, G.env_out + "_env.png", false));
    keep(save_rt(e.refl, G.env_out + "_reflect.png", false));
    keep(save_rt(e.refl_blur, G.env_out + "_reflect_finish.png", false));
    std::fprintf(stderr, "ENVIRONMENT: %d draws: %s\nREFLECT: %d draws\n", e.env_draws, e.env_draw_list().c_str(),
                 e.refl_draws);
}

// What a pick id names: a traffic item, the background or a course item.
std::string picked(int id) {
    if ((id >> 8) >= 0xF0) return G.traffic.describe(static_cast<size_t>(id - 0xF000));
    if (id == 0) return "background";
    return G.course_model.describe(static_cast<size_t>(id - 1));
}

// VL_PICK / VL_PICK_OUT: the scene drawn with item ids for colours; the id target written, and the items
// under the given stage points named.
void pick_output(const char* points, const char* out) {
    G.pick_mode = true;
    render_scene();
    gfx::commit();
    G.pick_mode = false;
    const RenderTarget& t = G.scene_targets.main;
    if (out) keep(save_rt(t, out, false));
    if (!points) return;
    std::vector<uint8_t> px;
    if (!readback_rgba8(t.color, t.width, t.height, px)) {
        std::fputs("pick: could not read the pick target back\n", stderr);
        keep(false);
        return;
    }
    const std::string text = points;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(';', start);
        if (end == std::string::npos) end = text.size();
        const std::vector<float> n = numbers_in(std::string_view(text).substr(start, end - start));
        start = end + 1;
        if (n.size() < 2) continue;
        const double x = n[0], y = n[1];
        if (!(x >= 0 && x < kStageWidth && y >= 0 && y < kStageHeight)) continue;
        const int px_x = static_cast<int>(x * t.width / kStageWidth), px_y = static_cast<int>(y * t.height / kStageHeight);
        const size_t at = (static_cast<size_t>(px_y) * t.width + px_x) * 4;
        const int id = px[at] + 256 * px[at + 1];
        std::fprintf(stderr, "pick %g,%g: %s\n", x, y, picked(id).c_str());
    }
}

// The second picture's outputs, in their fixed order.
void second_picture_outputs(const RenderTarget& target) {
    if (!G.paint_out.empty() && !G.ui_layer.own_target) paint_output();
    if (!G.shot.empty()) keep(save_rt(target, G.shot, !G.ui_layer.own_target));
    if (switch_set("VL_SCENE_OUT") && !G.shot.empty()) scene_output(env_text("VL_SCENE_OUT"));
    if (switch_set("VL_SCENE_OUT") && G.shot.empty()) not_written("VL_SCENE_OUT", "it is written with --shot only");
    if (!G.post_dump.empty()) keep(G.post_chain.save_targets(G.post_dump));
    if (!G.mini_map_out.empty()) mini_map_output();
    if (!G.mirror_out.empty()) mirror_output();
    if (!G.env_out.empty() && !G.course.empty() && !G.env_static) env_output();
    if (!G.env_out.empty() && (G.course.empty() || G.env_static))
        not_written("--env-out", "the course tool's environment map is drawn only with --course and without --env-static");
    const std::string pick = env_text("VL_PICK"), pick_out = env_text("VL_PICK_OUT");
    const bool any_pick = switch_set("VL_PICK") || switch_set("VL_PICK_OUT");
    if (any_pick && !G.course.empty())
        pick_output(switch_set("VL_PICK") ? pick.c_str() : nullptr,
                    switch_set("VL_PICK_OUT") ? pick_out.c_str() : nullptr);
    else if (any_pick)
        not_written(switch_set("VL_PICK") ? "VL_PICK" : "VL_PICK_OUT",
                    "the pick names the course tool's items: it needs --course");
}

}  // namespace

bool developer_output_asked() {
    static const bool env_outputs =
        switch_set("VL_SCENE_OUT") || switch_set("VL_PICK") || switch_set("VL_PICK_OUT");
    return !G.shot.empty() || !G.paint_out.empty() || !G.post_dump.empty() || !G.mini_map_out.empty() ||
           !G.mirror_out.empty() || !G.env_out.empty() || env_outputs;
}

int shot_steps() {
    static const int steps = [] {
        const int n = switch_int("VL_SHOT_STEPS").value_or(0);
        return n < 0 ? 0 : n;
    }();
    return steps;
}

bool shot_sequence(bool unpaced) {
    return shot_steps() > 0 && unpaced && !G.shot.empty() && !G.replay.source_path.empty() &&
           G.replay.replay.from_scene == 1;
}

float scene_speed() { return G.event_layer.active ? G.event_layer.time_scale : 1.0f; }

void shot_sequence_advance() {
    G.picture_frame += 1;
    G.replay.advance_scene(scene_speed());
    if (G.event_layer.active) G.event_layer.update(G.replay.scene_time);
}

void developer_outputs(const RenderTarget& target, bool unpaced) {
    const bool sequence = shot_sequence(unpaced);
    const int n = G.picture_count - 1;
    if (sequence && n >= 1) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, "_%04d.png", n);
        keep(save_rt(target, base_of(G.shot) + suffix, true));
        std::fprintf(stderr, "shot steps: %d: scene time %.4f, speed %.3f\n", n, G.replay.scene_time, scene_speed());
        if (G.picture_count++ > shot_steps()) window::request_quit();
        return;
    }
    if (++G.picture_count != 2 || !developer_output_asked()) return;
    second_picture_outputs(target);
    if (!sequence) window::request_quit();
}

void plain_picture_outputs(const RenderTarget& shown, bool opaque, const std::string& shows) {
    if (!G.shot.empty()) keep(save_rt(shown, G.shot, opaque));
    // Such a picture has no race car, scene, map or course to take these from; a flow run with --shot or
    // --paint-out is unpaced and never moves on to a race either.
    const std::string why = "the second picture shows " + shows + ", not a race or the course tool";
    if (!G.paint_out.empty()) not_written("--paint-out", why.c_str());
    if (switch_set("VL_SCENE_OUT")) not_written("VL_SCENE_OUT", why.c_str());
    if (!G.post_dump.empty()) not_written("--post-dump", why.c_str());
    if (!G.mini_map_out.empty()) not_written("--mini-map-out", why.c_str());
    if (!G.mirror_out.empty()) not_written("--mirror-out", why.c_str());
    if (!G.env_out.empty()) not_written("--env-out", why.c_str());
    if (switch_set("VL_PICK") || switch_set("VL_PICK_OUT"))
        not_written(switch_set("VL_PICK") ? "VL_PICK" : "VL_PICK_OUT", why.c_str());
}

void output_written(bool written) {
    if (!written) output_failed();
}

int developer_output_status() { return output_failures() ? 1 : 0; }

}  // namespace vl
