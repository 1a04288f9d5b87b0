// The new car goes onto the card ("register_new_car") and the car entry notice shows it before the data
// check, the terminal move or the copied car's deletion.
#include <cstdio>
#include <string>

#include "data/msgdb.h"
#include "flow/card/card.h"
#include "flow/card/card_files.h"
#include "flow/driver/flow.h"
#include "flow/driver/menu_car.h"
#include "flow/driver/menu_layer.h"
#include "gpu/texture.h"
#include "flow/server/server_entry.h"
#include "screens/screen_kit.h"
#include "screens/entry/newcard.h"

namespace vl {

// Setting the registered flag before the other changes makes the call one-shot: a second call
// returns null at once and touches neither the card nor the tickets. CarEntryScreen::enter can
// therefore call it without knowing whether the car is already on the card.
std::shared_ptr<NetCarEntry> register_new_car(FlowContext& ctx) {
    if (new_car_registered(ctx)) return nullptr;
    FlowCard& card = ctx.card;
    new_car_registered(ctx) = true;
    // The cars are counted before the insert, so a card with five cars gives true, while one with
    // four gives false although it then holds five.
    new_car_card_full(ctx) = card.cars.size() > 4;
    if (new_car_replaces_copy(ctx)) {
        new_car_card_full(ctx) = false;
        const FlowCar* copied = ctx.card_car();
        if (copied && copied->copied_car_plays >= 0) {
            std::fprintf(stderr, "flow: copied car %s (%d plays left) taken off the card\n", copied->player_car.c_str(),
                         copied->copied_car_plays);
            // The copy and its index have to be saved before the erase, which destroys or shifts
            // the vector's elements; after it, the pointer may no longer be used.
            ctx.removed_copy_car = *copied;
            ctx.new_car_value = ctx.car_index;
            card.cars.erase(card.cars.begin() + ctx.car_index);
        }
    }
    ctx.new_car.driver = ctx.new_car_name;
    // The card's own driver changes when it has no name or no cars. Since the copied car is
    // already off the list here, a card whose single car was that copy also takes the new name.
    if (card.cars.empty() || card.driver.empty()) card.driver = ctx.new_car_name;
    card.cars.insert(card.cars.begin(), ctx.new_car);
    // The insert moves the other cars up by one place, so the old index would now select a
    // different car.
    ctx.car_index = 0;
    ctx.card_in = true;
    // At most one ticket is spent, full tune first; the 600 HP branch is reached when the
    // full-tune one does not apply. A car that replaces a copy costs no ticket.
    if (!new_car_replaces_copy(ctx)) {
        if (new_car_full_tune(ctx) && card.tickets > 0)
            --card.tickets;
        else if (new_car_hp600(ctx) && card.tickets_600 > 0)
            --card.tickets_600;
    }
    // The card is written once the list and the ticket count are final, and before the server is
    // asked, so the write does not depend on the answer.
    card_write(ctx, "car entry");
    std::shared_ptr<NetCarEntry> answer = net_car_entry(ctx);
    std::string race;
    for (const std::string& arg : ctx.drive_args()) race += " " + arg;
    std::fprintf(stderr, "flow: registered %s for %s (%zu cars, %d tickets); race:%s\n", ctx.new_car.player_car.c_str(),
                 ctx.new_car_name.c_str(), card.cars.size(), card.tickets, race.c_str());
    return answer;
}

namespace {

// Shows the registered car for two seconds.
class CarEntryScreen : public FlowScreen {
public:
    void enter(Flow& flow) override {
        start_ = flow.frame;
        if (!flow.background_shown) flow.background_in();
        FlowContext& ctx = flow.context;
        if (layer_.load("DRIVE/entry/B051_12_01_ENTRY00", 10)) {
            const GpuTexture& blank = newcard_clear_tex();
            if (blank.width > 0 && !layer_.replace_atlas("cmn_car_dummy00.tga", blank))
                std::fprintf(stderr, "flow: %s has no atlas %s\n", layer_.name.c_str(), "cmn_car_dummy00.tga");
            // The view is given a pointer, so the car is copied into a member instead of a local
            // that would end with this method.
            car_ = ctx.new_car;
            if (view_.open({&car_}, "data_jp/flash/MOTION/AroundCam01.MED", true, 1360, 768, 0))
                view_.put(layer_, "cmn_car_dummy00.tga", false);
            layer_.set_text("data_name00", msgdb("B051_35_0"));
            layer_.set_text("data_name01", msgdb("B051_35_1"));
            layer_.set_text("administrative_divisions00", region_text(ctx.new_car));
            layer_.set_text("user_name00", ctx.new_car_name);
        }
        register_new_car(ctx);  // after the name entry this does nothing
        // These flags are read after the registration because that call sets the card-full flag,
        // and clears it for a replaced copy.
        card_full_ = new_car_card_full(ctx);
        replaces_copy_ = new_car_replaces_copy(ctx);
    }

    std::string tick(Flow& flow, const FlowInput&) override {
        const int d = flow.frame - start_;
        std::string next;
        if (d == 2) layer_.in();
        // Both counters at -1 mean the layout is still coming in. Then show_ runs from 120 down to
        // 0, and close_ counts the closing steps up from 0.
        if (d >= 3 && show_ < 0 && close_ < 0) {
            bool in_done;
            // The layout's own isIn callback is preferred to the scene flag. An answer that is not
            // a boolean counts as not in, and the wait then ends at d = 33.
            if (layer_.callbacks.count("isIn")) {
                const as::Value v = layer_.call("isIn");
                in_done = v.type == as::kBoolean && v.b;
            } else {
                in_done = layer_flag(layer_, "get_scene_flag_in");
            }
            if (in_done || d > 32) {
                show_ = 120;
                std::fprintf(stderr, "flow: car entry in after %d frames\n", d - 2);
            }
        } else if (show_ > 0) {
            if (--show_ == 0) {
                layer_.out();
                close_ = 0;
            }
        } else if (close_ >= 0) {
            ++close_;
            // The limit of 31 steps ends the wait if the out flag never comes. A replaced copy is
            // tested before a full card, so its deletion screen takes precedence.
            if (layer_flag(layer_, "get_scene_flag_out") || close_ >= 31)
                next = replaces_copy_ ? "delete_copy_car" : card_full_ ? "move_terminal" : "data_check";
        }
        layer_.tick();
        view_.tick();
        return next;
    }

    void layers(std::vector<MenuLayer*>& out) override { list_loaded(out, {&layer_}); }
    void offscreen() override { view_.render(); }

private:
    int start_ = 0;
    int show_ = -1;
    int close_ = -1;
    bool card_full_ = false, replaces_copy_ = false;
    MenuLayer layer_;
    MenuCar3D view_;
    FlowCar car_;
};

}  // namespace

std::unique_ptr<FlowScreen> make_car_entry_screen() { return std::make_unique<CarEntryScreen>(); }

}  // namespace vl
