/*
 * Turns a card car into the configuration the menu shows and scales a view from stage units of
 * 1360 by 768 to the render size.
 */
#include "flow/menu_car.h"

#include <algorithm>
#include <cmath>

#include "data/car_ids.h"
#include "flow/card.h"
#include "flow/dress_up.h"

namespace vl {

namespace {

// The stage's aspect (1360 / 768) lies strictly between these.
constexpr double kStageAspectLow = 1.76640625, kStageAspectHigh = 1.7752604166666666;

}  // namespace

CarConfig menu_car_config(const FlowCar& car) {
    CarConfig c;
    // An empty name or a negative colour keeps CarConfig's default.
    if (!car.player_car.empty()) c.car = car.player_car;
    if (car.color >= 0) c.color = car.color;
    c.custom_color = car.custom_color;
    c.neon = car.neon;
    c.wing = car.wing;
    // Must follow the car name above, because the kit is looked up for the car finally chosen.
    c.aero = dressup_aero_kit(car_id_of(c.car), car.aero);
    c.bonnet = car.bonnet;
    c.mirror = car.mirror;
    c.trunk = car.trunk;
    c.wheel = car.wheel;
    c.wheel_color = car.wheel_color;
    if (!car.gt_wing.empty()) c.parse_gt_wing(car.gt_wing);
    parse_plate(car_plate(car), c.plate);
    // Comes after parse_plate so that a frame of 1 to 4 has the last word over it; other values
    // leave the plate's frame as it is.
    if (car.plate_frame >= 1 && car.plate_frame <= 4) {
        c.plate.frame = car.plate_frame;
        c.plate.frame_color = car.plate_frame_color;
    }
    if (!car.window_sticker.empty()) parse_window_sticker(car.window_sticker, c.plate);
    return c;
}

void menu_car_view_size(int width, int height, int render_w, int render_h, int& out_w, int& out_h) {
    const double aspect = render_h > 0 ? double(render_w) / render_h : 0;
    // Near the stage's aspect each axis scales by itself, with half the divisor added to round to
    // nearest. Sizes of zero or less also come here, avoiding the other branch, and end at 1
    // through the clamp.
    if (render_w <= 0 || render_h <= 0 || (aspect > kStageAspectLow && aspect < kStageAspectHigh)) {
        out_w = int((int64_t(width) * render_w + 680) / 1360);
        out_h = int((int64_t(height) * render_h + 384) / 768);
    } else {
        // The smaller ratio keeps the view's shape: at 1920 by 1080 it is 1.40625, so 400 by 300
        // becomes 563 by 422.
        const double s = std::min(render_h / 768.0, render_w / 1360.0);
        out_w = int(std::lround(width * s));
        out_h = int(std::lround(height * s));
    }
    out_w = std::max(out_w, 1);
    out_h = std::max(out_h, 1);
}

}  // namespace vl
