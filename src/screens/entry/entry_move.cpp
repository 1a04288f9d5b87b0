// The move-terminal notice: after a new car joined a card that already held more than four cars, the
// card's first six cars as plates and the message that the sixth goes to the terminal; then the data check.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "data/msgdb.h"
#include "base/text.h"
#include "flow/card/card_strings.h"
#include "flow/driver/flow.h"
#include "flow/driver/menu_car.h"
#include "flow/driver/menu_header.h"
#include "gpu/arena.h"
#include "screens/screen_kit.h"
#include "screens/attract/update_news.h"

namespace vl {

namespace {

// Loaded at enter; if the load fails, the notice is skipped and tick goes on to the data check.
constexpr const char* kMoveMovie = "DRIVE/entry/B051_07_MOVE00";
constexpr int kShownFrom = 122;   // the layer comes in
constexpr int kAutoOut = 782;     // without input the notice goes out here
constexpr int kOutFrames = 91;
constexpr int kLargeView = 121;   // the large car opens, a step before the layer comes in

// Built on the first call and then shared by the picture slots that have nothing to show yet.
const GpuTexture& clear_texture() {
    static const GpuTexture t = [] {
        GpuKeep keep;
        return make_solid(0, 0, 0, 0);
    }();
    return t;
}

class MoveTerminalScreen : public FlowScreen {
public:
    void enter(Flow& flow) override;
    std::string tick(Flow& flow, const FlowInput& in) override;
    void layers(std::vector<MenuLayer*>& out) override { list_loaded(out, {&layer_}); }
    void offscreen() override {
        for (MenuCar3D& plate : plates_) plate.render();
        large_.render();
    }

private:
    void views(int d);

    int entry_ = 0;
    // Stays -1 while the notice is up, then holds the step at which it began to go out; the
    // kOutFrames limit counts from there.
    int out_ = -1;
    // Copies of at most six cars. The views are opened with pointers to these elements, so the
    // vector must not be resized once enter has filled it.
    std::vector<FlowCar> cars_;
    MenuLayer layer_;
    MenuCar3D plates_[6];
    MenuCar3D large_;
};

// One plate still every 20 steps, then the first car large; all put into the layout as it comes in.
void MoveTerminalScreen::views(int d) {
    // Steps 21, 41, 61, 81, 101 and 121 give plates 0 to 5; step 141 gives 6, which the size test
    // stops. The d >= 21 test matters too: at step 1 the division gives -1 with no remainder, an
    // index before the array.
    const int i = (d - 21) / 20;
    if (d >= 21 && (d - 21) % 20 == 0 && i < static_cast<int>(cars_.size())) {
        if (plates_[i].open({&cars_[size_t(i)]}, "data_jp/flash/MOTION/DressUpRotationHeight04.MED", true, 624, 352, 0)) {
            plates_[i].show_frame(27);
            plates_[i].render_once = true;
        }
    }
    if (d == kLargeView && !cars_.empty() &&
        large_.open({&cars_[0]}, "data_jp/flash/MOTION/AroundCam01.MED", true, 1360, 768, 0))
        large_.show_frame(27);
    // Runs in the same step as, but before, the layer's in(), so the pictures are in place when it
    // appears. A view that is not ready now is not tried again, and its slot keeps the clear
    // texture from enter.
    if (d == kShownFrom) {
        for (int p = 0; p < 6; ++p)
            if (plates_[p].ready()) plates_[p].put(layer_, "cmn_car_dummy11_" + two_digits(p) + ".tga", false);
        if (large_.ready()) large_.put(layer_, "cmn_car_dummy00.tga", false);
    }
}

void MoveTerminalScreen::enter(Flow& flow) {
    entry_ = flow.frame;
    if (!flow.background_shown) flow.background_in();
    const FlowCard& card = flow.context.card;
    cars_.assign(card.cars.begin(), card.cars.begin() + std::min<size_t>(card.cars.size(), 6));
    if (!layer_.load(kMoveMovie, 10)) return;
    for (size_t i = 0; i < cars_.size(); ++i) {
        const FlowCar& car = cars_[i];
        const std::string n = two_digits(int(i));
        layer_.set("user_name" + n, as::Value::string(car.driver.empty() ? card.driver : car.driver));
        set_title_text(layer_, "user_shogo" + n, car.title, " ");
        layer_.set("user_car_status00_" + n, as::Value::string(car.status));
    }
    // Blank the large picture and all six plates first, so a slot without a car, or whose view
    // fails to open, stays empty.
    put_atlas(layer_, "cmn_car_dummy00.tga", clear_texture());
    for (int i = 0; i < 6; ++i) put_atlas(layer_, "cmn_car_dummy11_" + two_digits(i) + ".tga", clear_texture());
    std::fprintf(stderr, "flow: move to the terminal: %s (the sixth car)\n",
                 cars_.size() == 6 ? cars_[5].player_car.c_str() : "?");
}

std::string MoveTerminalScreen::tick(Flow& flow, const FlowInput& in) {
    // Steps since enter. Several tests below compare with one exact value, so they rely on
    // flow.frame rising by one per tick.
    const int d = flow.frame - entry_;
    if (!layer_.loaded()) return d < 1 ? std::string() : std::string("data_check");
    std::string next;
    views(d);
    if (d == 1) {
        for (int i = 0; i < 6; ++i) {
            // Slots without a car get level 0, so all six receive class values.
            const int level = i < static_cast<int>(cars_.size()) ? cars_[size_t(i)].level : 0;
            const std::string n = two_digits(i);
            layer_.set("class_select00_" + n, double(car_class(level)));
            layer_.set("class_select01_" + n, double(car_class_step(level)));
            layer_.set("help_txt_select" + n, as::Value::boolean(false));
            layer_.set("help_del_txt_select" + n, as::Value::boolean(false));
        }
        layer_.set("info_move00", as::Value::string(msgdb("B051_17_0")));
        for (size_t i = 0; i < cars_.size(); ++i)
            put_atlas(layer_, "cmn_car_logo_s0" + two_digits(int(i)) + ".tga",
                      small_logo_texture(car_spec(cars_[i].player_car, 0).logo_small));
    } else if (d == kShownFrom) {
        layer_.in();
    } else if (d > kShownFrom && out_ < 0) {
        // A press during the in-animation only skips it (also past the time-out).
        const bool press = key_pressed(in, FlowKey::gas), animating = layer_int(layer_, "get_scene_flag_anime") != 0;
        if (press && animating) layer_.set("anime_skip00", 1.0);
        // Without a press the notice leaves from step 782 on, 660 steps after it came in. A press
        // at step 800 during the animation gives false for that step, and the next step without a
        // press leaves.
        const bool leave = press ? !animating : d >= kAutoOut;
        if (leave) {
            out_ = d;
            layer_.out();
            std::fprintf(stderr, "flow: move to the terminal: out after %d frames\n", d - kShownFrom);
        }
    } else if (out_ >= 0) {
        // The 91-step limit ends the screen even if the layout never reports that it is out.
        if (layer_flag(layer_, "get_scene_flag_out") || d - out_ >= kOutFrames) next = "data_check";
    }
    if (d >= kShownFrom + 1) large_.tick();
    layer_.tick();
    return next;
}

const FlowScreenRegistrar kMoveTerminal("move_terminal", [] { return std::make_unique<MoveTerminalScreen>(); });

}  // namespace

}  // namespace vl
