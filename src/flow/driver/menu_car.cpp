/*
 * Shows card cars as a 3D picture that menu layers use in place of an atlas. open() builds a view
 * and the GPU part that holds its objects, and installs both only when every step has worked;
 * after that tick() advances the motion, render() draws and put() hands the texture to a layer.
 * Work that can make GPU objects runs between the part's begin() and end(), so that they are
 * released with it. Without a view the controls do nothing and texture() is a transparent one.
 */
#include "flow/driver/menu_car.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "base/switches.h"
#include "config/render_res.h"
#include "data/car_ids.h"
#include "flow/card/card.h"
#include "flow/card/dress_up.h"
#include "flow/driver/menu_layer.h"
#include "gpu/arena.h"
#include "gpu/pass_kit.h"
#include "gpu/resolution.h"
#include "models/car.h"
#include "models/menu_car_view.h"
#include "platform/gfx.h"

namespace vl {

namespace {

// The stage's aspect (1360 / 768) lies strictly between these.

bool menu_cars_off() {
    return switch_starts_with("VL_MENU_CAR", '0');
}

// VL_MENU_CAR_LOG: the cars a view holds and its GPU objects alive (those its cars make while drawn
// included), logged at its first picture after it opened or its cars changed.
void log_view(const MenuCarView& view, const GpuPart& part) {
    static const bool on = switch_set("VL_MENU_CAR_LOG");
    if (!on) return;
    int cars = 0;
    for (const MenuCarView::Slot& s : view.slots) cars += s.car != nullptr;
    const GpuCounts alive = gpu_alive_of(part.objects);
    std::fprintf(stderr, "menu car: %d of %zu slots with a car: buffers %d, images %d, views %d\n", cars,
                 view.slots.size(), alive.buffers, alive.images, alive.views);
}

}  // namespace

// Starts from the defaults of CarConfig, so an empty model or a negative colour on the card leaves
// the default in place.
CarConfig menu_car_config(const FlowCar& car) {
    CarConfig c;
    if (!car.player_car.empty()) c.car = car.player_car;
    if (car.color >= 0) c.color = car.color;
    c.custom_color = car.custom_color;
    c.neon = car.neon;
    c.wing = car.wing;
    // The aero kit depends on the model, so c.car has to be set before this.
    c.aero = dressup_aero_kit(car_id_of(c.car), car.aero);
    c.bonnet = car.bonnet;
    c.mirror = car.mirror;
    c.trunk = car.trunk;
    c.wheel = car.wheel;
    c.wheel_color = car.wheel_color;
    if (!car.gt_wing.empty()) c.parse_gt_wing(car.gt_wing);
    // The plate text is parsed first; the card's frame and sticker are then put on the same plate.
    // A frame outside 1 to 4 leaves the plate as parsed.
    parse_plate(car_plate(car), c.plate);
    if (car.plate_frame >= 1 && car.plate_frame <= 4) {
        c.plate.frame = car.plate_frame;
        c.plate.frame_color = car.plate_frame_color;
    }
    if (!car.window_sticker.empty()) parse_window_sticker(car.window_sticker, c.plate);
    return c;
}

// Scales a size given in 1360 x 768 stage units to render pixels. At the stage's aspect each axis
// scales by itself, and adding half the divisor rounds to the nearest pixel: 680 wide at a render
// width of 1920 gives 960.
void menu_car_view_size(int width, int height, int render_w, int render_h, int& out_w, int& out_h) {
    if (render_w <= 0 || render_h <= 0 || is_stage_aspect(render_w, render_h)) {
        out_w = int((int64_t(width) * render_w + 680) / 1360);
        out_h = int((int64_t(height) * render_h + 384) / 768);
    } else {
        // For other aspects the smaller scale serves both axes, so the picture is not stretched.
        // At 2560 x 1080 it is 1080 / 768 = 1.40625, and a width of 680 becomes 956.
        const double s = std::min(render_h / 768.0, render_w / 1360.0);
        out_w = int(std::lround(width * s));
        out_h = int(std::lround(height * s));
    }
    // Tiny sizes or a render size of 0 would otherwise ask for an empty image.
    out_w = std::max(out_w, 1);
    out_h = std::max(out_h, 1);
}

MenuCar3D::MenuCar3D() = default;

MenuCar3D::~MenuCar3D() {
    // The view goes first, while the part that holds its GPU objects still exists.
    view.reset();
    part.reset();
}

// One texture shared by all MenuCar3D objects that have no view.
const GpuTexture& MenuCar3D::transparent() {
    static GpuTexture t;
    static uint32_t made_at = 0;
    // Made again only when the GPU layer was set up anew (its objects went with the old one).
    if (t.empty() || made_at != gpu_generation()) {
        const GpuKeep keep;
        t = make_solid(0, 0, 0, 0);
        made_at = gpu_generation();
    }
    return t;
}

bool MenuCar3D::open(const std::vector<const FlowCar*>& cars, const std::string& motion, bool loop, int width,
                     int height, float aspect) {
    // The old view is dropped before anything can fail, so after a false return texture() gives
    // the transparent one and not the previous cars.
    view.reset();
    rendered = false;
    if (menu_cars_off() || cars.empty()) return false;

    std::shared_ptr<GpuPart> fresh = make_shared_part();
    fresh->begin();
    auto made = std::make_unique<MenuCarView>();
    const RenderRes& res = render_res();
    int w = 1, h = 1;
    menu_car_view_size(width, height, res.width, res.height, w, h);
    bool ok = made->init(w, h, aspect);
    // All models are read ahead first so that their file reads overlap.
    std::vector<CarConfig> configs(cars.size());
    for (size_t i = 0; i < cars.size(); ++i)
        if (cars[i]) {
            configs[i] = menu_car_config(*cars[i]);
            Car::prefetch(configs[i]);
        }
    for (size_t i = 0; ok && i < cars.size(); ++i) {
        // A null entry still takes a slot, so slot numbers stay equal to the indices in cars.
        if (!cars[i])
            made->add_empty();
        else
            ok = made->add_car(configs[i], cars[i]->tune_power, cars[i]->tune_handling);
    }
    ok = ok && made->set_motion(motion, loop);
    if (!ok) {
        // As in the destructor, the view is destroyed before its objects are released.
        made.reset();
        fresh->release();
        return false;
    }
    fresh->end();
    view = std::move(made);
    part = std::move(fresh);  // the old part's objects go with it
    return true;
}

bool MenuCar3D::ready() const { return view && view->initialised; }

void MenuCar3D::tick() {
    if (view) view->step();
}

int MenuCar3D::frame() const { return view ? view->frame : 0; }

// Leaves the play state alone, so a running motion goes on from n; show_frame() stops it there.
void MenuCar3D::set_frame(int n) {
    if (view) view->frame = n;
}

void MenuCar3D::show_frame(int n) {
    if (!view) return;
    view->frame = n;
    view->state = MenuCarView::kStopped;
}

int MenuCar3D::frames() const { return view ? view->motion.frames : 0; }

void MenuCar3D::play(int direction, int steps) {
    if (view) view->play(direction, steps);
}

void MenuCar3D::stop() {
    if (view) view->state = MenuCarView::kStopped;
}

bool MenuCar3D::moving() const { return view && view->state != MenuCarView::kStopped; }

void MenuCar3D::replace_car(int slot, const FlowCar* car) {
    if (!view) return;
    if (!car) {
        view->clear_car(slot);
        // A view drawn with render_once would keep showing the old car if this stayed true.
        rendered = false;
        return;
    }
    const CarConfig config = menu_car_config(*car);
    Car::prefetch(config);
    // The new car's objects join the part the view was opened with, so they go when that part
    // does.
    part->begin();
    view->replace_car(slot, config, car->tune_power, car->tune_handling);
    part->end();
    rendered = false;
}

void MenuCar3D::show_car(int slot, bool shown) {
    if (view) view->show_car(slot, shown);
}

void MenuCar3D::set_tune(int slot, int power, int handling) {
    if (view) view->set_tune(slot, power, handling);
}

void MenuCar3D::set_car_track(int slot, int track, int frame) {
    if (view) view->set_car_track(slot, track, frame);
}

void MenuCar3D::set_aura(int slot, int aura) {
    if (!view) return;
    part->begin();
    view->set_aura(slot, aura);
    part->end();
}

void MenuCar3D::set_vs(bool on) {
    if (view) view->versus = on;
}

void MenuCar3D::render() {
    // With render_once one picture is drawn and kept until open() or replace_car() clears
    // rendered; a new frame number alone does not draw it again.
    if (!view || (render_once && rendered)) return;
    part->begin();
    view->render();
    part->end();
    if (!rendered) log_view(*view, *part);  // the first picture since the view opened or its cars changed
    rendered = true;
}

GpuTexture MenuCar3D::texture() const { return view ? view->output_texture : transparent(); }

// Gives the layer the texture as it is now. open() builds a new view with its own texture, so
// put() has to be called again after it.
void MenuCar3D::put(MenuLayer& layer, const std::string& atlas, bool raw) const {
    GpuTexture t = texture();
    // raw shows the scene's own colour image instead of the view's output. Only the image and its
    // view are exchanged; the other fields of t stay those of the output texture.
    if (raw && view) {
        t.image = view->scene.main.color;
        t.view = view->scene.main.texture_view;
    }
    if (!layer.replace_atlas(atlas, t)) std::fprintf(stderr, "flow: %s has no atlas %s\n", layer.name.c_str(), atlas.c_str());
}

}  // namespace vl
