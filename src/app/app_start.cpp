#include "app/app_start.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "app/app.h"
#include "app/events.h"
#include "app/failure.h"
#include "app/helper_wait.h"
#include "app/launcher_start.h"
#include "app/menu_car_tool.h"
#include "app/pace.h"
#include "app/race_orchestration.h"
#include "app/renderer.h"
#include "app/scene_load.h"
#include "app/startup.h"
#include "platform/window.h"
#include "app/window_ctl.h"
#include "input/pause_menu.h"
#include "platform/desktop.h"
#include "data/folders.h"
#include "data/prof_sinks.h"
#include "flow/card/card_files.h"
#include "net/http.h"
#include "service/keychip.h"
#include "launcher/launcher.h"
#include "service/crash_notes.h"

namespace vl {

namespace {

// The developer tools without the flow, or the game: the launcher when it is on and can be shown, else the
// menu flow. A developer scene that does not load ends the run.
void start_what_the_run_is_for() {
    if (!G.menu_car.empty()) return start_menu_car_tool() ? void() : std::exit(1);
    if (!G.use_flow) {
        // The movie gets a target of its own when no scene, post input or race lies behind it.
        const bool alone = G.course.empty() && G.post_inputs.empty() && G.replay.source_path.empty();
        if (!G.ui_layer.name.empty() && !G.ui_layer.init(alone)) std::exit(1);
        if (!G.ui_layer.own_target && !init_scene()) std::exit(1);
        return;
    }
    if (g_launcher_on) {
        keychip(G.config);
        return launcher_open_first();
    }
    init_flow();
}

}  // namespace

void app_init() {
    if (G.quiet_window) quiet_window();
    window_fix_pixels();
    const prof::LoadScope scope("startup", "init");
    if (!renderer_setup_gpu()) fatal("the GPU could not be set up (OpenGL 3.3 with clip control is needed)", g_dialogs);
    // The application object is destroyed at exit: a run ended by exit() from here on ends the GPU layer first.
    std::atexit(end_gpu_at_exit);
    // A wait of the frame loop on the network ends once the window is closed.
    net::set_leave_check(window::close_pending);
    crash_note_gpu();
    lock_play_aspect(G.play);
    const MenuOpen open = parse_menu_open(G.menu_open);
    if (open.settings)
        pause_menu().show_settings();
    else if (open.open)
        pause_menu().show(open.page, false);
    init_model_pipelines();
    make_blit(G.present);
    install_helper_wait();
    if (G.render_res_from_config) {
        const OldRenderRes old = convert_old_render_res(G.render_res, G.options.render_res_text,
                                                        std::max(window::width(), 2), std::max(window::height(), 2));
        std::fputs(old.log.c_str(), stderr);
        G.render_scale = G.options.render_scale = old.scale;
        G.options.render_res_text.clear();
        G.render_res_from_config = false;
    }
    refit_app_render_res("start", true);
    start_what_the_run_is_for();
}

}  // namespace vl
