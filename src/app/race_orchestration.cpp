#include "app/race_orchestration.h"

#include <cstdio>

#include "app/app.h"
#include "gpu/arena.h"
#include "gpu/render_target.h"
#include "gpu/resolution.h"

namespace vl {

std::vector<std::string> event_scene_args(const std::string&) { return {}; }

std::string parse_race_args(const std::vector<std::string>& args) {
    std::string joined;
    for (size_t i = 0; i < args.size(); ++i) {
        joined += " " + args[i];
        auto next = [&]() -> std::string {
            if (i + 1 >= args.size()) return {};
            joined += " " + args[++i];
            return args[i];
        };
        const std::string option = args[i];
        if (!G.replay.parse_arg(option, next) && !G.hud.parse_arg(option, next))
            std::fprintf(stderr, "flow: race option %s not taken\n", option.c_str());
    }
    return joined;
}

bool load_camera(const std::string&) { return false; }

void road_probe_debug() {}

namespace {

// The flow's target lives for the whole run: it must not be recorded by a race's arena.
void remake_flow_target(int width, int height) {
    GpuKeep keep;
    destroy_render_target(G.flow_target);
    G.flow_target = make_render_target(width, height, gfx::PixelFormat::rgba8, false, 1);
}

}  // namespace

void init_flow() {
    const RenderRes& res = render_res();
    remake_flow_target(res.width, res.height);
    G.flow.screen_name = G.flow_start;
}

void flow_step(bool) { ++G.flow.frame; }

void render_flow_stage() {
    const RenderRes& res = render_res();
    if (G.flow_target.width != res.width || G.flow_target.height != res.height) remake_flow_target(res.width, res.height);
    gfx::PassAction clear;
    clear.colors[0].clear_value[0] = clear.colors[0].clear_value[1] = clear.colors[0].clear_value[2] = 0;
    clear.colors[0].clear_value[3] = 1;
    gfx::begin_pass(render_target_pass(G.flow_target, clear));
    gfx::end_pass();
}

}  // namespace vl
