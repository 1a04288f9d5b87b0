#include "app/app_start.h"

#include <algorithm>
#include <cstdio>

#include "app/app.h"
#include "app/failure.h"
#include "app/pace.h"
#include "app/race_orchestration.h"
#include "app/renderer.h"
#include "platform/window.h"
#include "app/window_ctl.h"
#include "input/pause_menu.h"
#include "platform/desktop.h"

namespace vl {

void app_init() {
    if (G.quiet_window) quiet_window();
    window_fix_pixels();
    if (!renderer_setup_gpu()) fatal("the GPU could not be set up (OpenGL 3.3 with clip control is needed)", g_dialogs);
    lock_play_aspect(G.play);
    const MenuOpen open = parse_menu_open(G.menu_open);
    if (open.open && !open.settings) pause_menu().show(open.page, false);
    make_blit(G.present);
    if (G.render_res_from_config) {
        const OldRenderRes old = convert_old_render_res(G.render_res, G.options.render_res_text,
                                                        std::max(window::width(), 2), std::max(window::height(), 2));
        std::fputs(old.log.c_str(), stderr);
        G.render_scale = G.options.render_scale = old.scale;
        G.options.render_res_text.clear();
        G.render_res_from_config = false;
    }
    refit_app_render_res("start", true);
    if (G.use_flow) init_flow();
}

}  // namespace vl
