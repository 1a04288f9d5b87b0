#include "app/menu_car_tool.h"

#include <cstdlib>

#include "app/app.h"
#include "app/developer_outputs.h"
#include "app/present.h"
#include "app/renderer.h"
#include "base/switches.h"
#include "fx/menu_car_aura.h"
#include "gpu/resolution.h"
#include "platform/window.h"

namespace vl {

bool start_menu_car_tool() {
    install_menu_aura();
    const MenuCarSpec spec = parse_menu_car(G.menu_car);
    G.menu_car_view.reset();
    G.menu_car_view = std::make_unique<MenuCarView>();
    MenuCarView& v = *G.menu_car_view;
    const RenderRes& r = render_res();
    if (!v.init(r.width, r.height, 0) || !v.add_car(G.car, 17, 17) || !v.set_motion(spec.motion, true)) {
        G.menu_car_view.reset();  // its GPU objects go while the GPU layer still runs
        return false;
    }
    v.frame = spec.frame;
    v.set_car_drop(0, float(spec.drop));
    MenuCarAura aura;
    if (switch_set("VL_MENU_CAR_AURA") && parse_menu_car_aura(env_text("VL_MENU_CAR_AURA"), aura)) {
        v.set_aura(0, aura.value);
        for (int i = 0; i < aura.steps; ++i)
            if (v.aura.step) v.aura.step();
    }
    return true;
}

void menu_car_picture(const PresentFrame& frame) {
    MenuCarView& v = *G.menu_car_view;
    v.render();
    present(v.output, frame, G.present);
    if (++G.picture_count == 2 && developer_output_asked()) {
        plain_picture_outputs(v.output, false, "the menu car view");
        window::request_quit();
    }
}

}  // namespace vl
