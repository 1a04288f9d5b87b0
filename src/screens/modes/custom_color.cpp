// The custom colour screen: after a car's 100th (200th, ...) play it gains one more custom colour, the
// player picks the body colour to use, a 600 HP ticket may be given, and the car is sent to the server.
#include "screens/modes/custom_color.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/counts.h"
#include "data/car_ids.h"
#include "data/car_path.h"
#include "data/files.h"
#include "data/lua_params.h"
#include "flow/card/dress_up.h"
#include "flow/driver/flow.h"
#include "flow/driver/menu_car.h"
#include "flow/driver/menu_header.h"
#include "flow/driver/net_wait.h"
#include "flow/server/server_results.h"
#include "net/client.h"
#include "screens/screen_kit.h"

namespace vl {

namespace {

constexpr const char* kPages[4] = {"DRIVE/entry/B051_05_01_GETCOLOR00", "DRIVE/entry/B051_05_02_COLOR_CUSTOM_SEL00",
                                   "DRIVE/entry/B051_05_03_CHANGECOLOR00", "DRIVE/entry/B051_05_04_01_GETCARD00"};
constexpr const char* kMessageMovie = "DRIVE/entry/CMN_MSG_ENTRY00";
constexpr const char* kCarMotion = "data_jp/flash/MOTION/AroundCam01.MED";
constexpr int kMaxColours = 40;

// The integer after "=" of the first assignment to `key` (the key must start a word); -1 when there is none.
int assigned_int(const std::string& text, const std::string& key) {
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
        // A letter, digit or underscore before the match means the key is the tail of a longer
        // name, so the search goes on from the next character.
        if (at > 0 && (std::isalnum(static_cast<unsigned char>(text[at - 1])) || text[at - 1] == '_')) continue;
        size_t p = at + key.size();
        while (p < text.size() && text[p] == ' ') ++p;
        // Requiring "=" right after the optional spaces also rejects a key that is the start of a
        // longer name, and a mere use of the name.
        if (p >= text.size() || text[p] != '=') continue;
        return std::atoi(text.c_str() + p + 1);
    }
    return -1;
}

}  // namespace

int custom_colors_owned(const FlowCar& car) {
    int owned = 0;
    // Ownership is a running number, not a set: a single kind-1 item of value 3 means colours 1 to
    // 3 are all owned.
    for (const auto& [kind, value] : car.items)
        if (kind == 1) owned = std::max(owned, value);
    return std::clamp(owned, 0, kMaxColours);
}

Swatch swatch(const FlowCar& car, int n) {
    const std::vector<uint8_t> bytes = load(car_sheet_path(car.player_car));
    const std::string text(bytes.begin(), bytes.end());
    // A card's car name that names no car goes into no path: its swatch is that of a car without files.
    const bool named = car_name_ok(car.player_car);
    char key[40];
    CarColor record;
    if (n <= 0) {
        // A negative stored colour counts as default colour 0.
        const int colour = std::max(car.color, 0);
        std::snprintf(key, sizeof key, "DefaultColorIcon_%02d", colour);
        if (named) record = read_car_color(car_path("color/playerCar/" + car.player_car + "_DefaultColor.lua"), colour);
    } else {
        std::snprintf(key, sizeof key, "CustomColorIcon_%02d", n);
        // Custom colours count from 1 but their records from 0, so colour 1 reads record 0. The
        // icon key above keeps the 1-based number.
        if (named) record = read_car_color(car_path("color/playerCar/" + car.player_car + "_CustomColor.lua"), n - 1);
    }
    Swatch s;
    const int icon = assigned_int(text, key);
    // The movies take the sheet's icon number plus one: 4 in the sheet becomes 5, and a key
    // without an assignment falls back to icon 1.
    s.icon = icon < 0 ? 1 : icon + 1;
    for (int k = 0; k < 3; ++k) {
        // Components are scaled to 0..255 and truncated, so 0.5 becomes 127. The second colour
        // starts at element 4; element 3 is not used.
        s.rgb[k] = static_cast<int>(record.colours[size_t(k)] * 255);
        s.rgb[3 + k] = static_cast<int>(record.colours[size_t(4 + k)] * 255);
    }
    return s;
}

std::string swatch_text(const Swatch& s) {
    // 96 bytes fit the longest result exactly: eight integers of up to 11 characters, seven colons
    // and the terminator.
    char out[96];
    std::snprintf(out, sizeof out, "%d:%d:%d:%d:%d:%d:%d:%d", s.icon, s.icon, s.rgb[0], s.rgb[1], s.rgb[2], s.rgb[3],
                  s.rgb[4], s.rgb[5]);
    return out;
}

namespace {

// A small state machine: 0 shows the colour gained, 1 lets the player pick, 2 shows the car in the
// picked colour, 3 shows the ticket, 4 sends the car and waits, 5 leaves. start() loads the movie
// of the current state, page() or select_page() runs it, and finish() applies its result and
// starts the next state.
class CustomColorScreen : public FlowScreen {
public:
    std::string tick(Flow& flow, const FlowInput& in) override;
    void layers(std::vector<MenuLayer*>& out) override {
        list_loaded(out, {page_layer_.get(), message_.get(), header_.get(), footer_.get()});
    }
    void offscreen() override { view_.render(); }

private:
    int state_ = 5;
    int first_ = -1;
    // The flow frame at which the current page first ran; -1 until then.
    int page_start_ = -1;
    // -1 while the page is up, then the number of frames since its exit was asked for.
    int out_ = -1;
    // 0 stands for the default colour, 1 and up for custom colours. previous_ holds the colour the
    // car arrived with.
    int selection_ = 0;
    int previous_ = 0;
    int select_seconds_ = 15;
    bool one_new_ = false;
    bool update_sent_ = false;
    int countdown_ = 0;
    std::unique_ptr<MenuLayer> page_layer_ = std::make_unique<MenuLayer>();
    std::unique_ptr<MenuLayer> message_ = std::make_unique<MenuLayer>();
    std::unique_ptr<MenuHeader> header_ = std::make_unique<MenuHeader>();
    std::unique_ptr<MenuFooter> footer_ = std::make_unique<MenuFooter>();
    MenuCar3D view_;
    // A working copy for the 3D view, so that moving through the colours leaves the card's car
    // unchanged until finish().
    FlowCar car_;

    void setup(Flow& flow);
    void start(FlowContext& ctx);
    std::string page(Flow& flow, const FlowInput& in, int frames, int next);
    std::string select_page(Flow& flow, const FlowInput& in);
    void finish(FlowContext& ctx, int next);
    void show_car(int n, const char* atlas);
    void text(MenuLayer& layer, const char* key, const std::string& value) {
        layer.set(key, as::Value::string(value));
    }
};

void CustomColorScreen::setup(Flow& flow) {
    FlowContext& ctx = flow.context;
    first_ = flow.frame;
    FlowCar* car = ctx.card_car();
    // Without a card, a car or a colour earned by this play there is nothing to show, and the same
    // tick goes on to the exit state.
    if (!car || !car->earned_custom_color || !ctx.card_in) {
        state_ = 5;
        return;
    }
    const int owned_before = custom_colors_owned(*car);
    // The new item's value is the old count plus one, so owning 3 adds (1, 4). The limit of 39
    // before the gain keeps the count within 40.
    if (owned_before <= kMaxColours - 1 && car->play_count >= 100) {
        car->items.emplace_back(1, owned_before + 1);
        one_new_ = true;
    }
    const int owned = custom_colors_owned(*car);
    // The stored colour is held within the owned range, so the cursor cannot start on a locked
    // entry.
    selection_ = previous_ = std::clamp(car->custom_color, 0, owned);
    const bool none = car_without_custom_colour(car->player_car);
    const bool below5 = ctx.card.tickets_600 < 5;
    std::fprintf(stderr, "flow: custom colour: car %s, %d colours%s%s, %s\n", car->player_car.c_str(), owned,
                 one_new_ ? " (one new)" : "", none ? ", no custom colours for this car" : "",
                 below5 ? "600 HP ticket below 5" : "600 HP tickets full");
    // A car without custom colours skips the three colour pages and goes to the ticket, or
    // straight to sending when it already holds 5 tickets.
    state_ = none ? (below5 ? 3 : 4) : (one_new_ ? 0 : 1);
    start(ctx);
}

void CustomColorScreen::start(FlowContext& ctx) {
    const FlowCar* car = ctx.card_car();
    if (!car) return;
    // Copied afresh for each page, since finish() may just have changed the card's car. States 4
    // and 5 load no movie and leave the new layers empty.
    car_ = *car;
    page_layer_ = std::make_unique<MenuLayer>();
    message_ = std::make_unique<MenuLayer>();
    page_start_ = out_ = -1;
    countdown_ = 0;
    const int owned = custom_colors_owned(car_);
    if (state_ == 0) {
        page_layer_->load(kPages[0], 10);
        text(*page_layer_, "btn_states", "1:" + swatch_text(swatch(car_, owned)) + ":1,\n");
        show_car(owned, "cmn_car_dummy00.tga");
        std::fprintf(stderr, "flow: custom colour: B051_5_1 got colour %d\n", owned);
    } else if (state_ == 1) {
        header_->load(20);
        footer_->load(20);
        page_layer_->load(kPages[1], 10);
        // Entry 0 is the default colour, then come 40 custom entries separated by commas. A locked
        // one has 5 in its second field and zeros after it; the last field is 1 just for the
        // colour gained on this visit. With 2 owned and one new, entry 1 ends in 0, entry 2 in 1,
        // and entry 3 is locked.
        std::string icons = "0:0:" + swatch_text(swatch(car_, 0)) + ":0,";
        for (int i = 1; i <= kMaxColours; ++i) {
            if (i > 1) icons += ",";
            if (owned < i)
                icons += std::to_string(i) + ":5:0:0:0:0:0:0:0:0:0";
            else
                icons += std::to_string(i) + ":0:" + swatch_text(swatch(car_, i)) + ":" +
                         (i == owned && one_new_ ? "1" : "0");
        }
        text(*page_layer_, "icon_states", icons);
        page_layer_->set("sel_select00", double(selection_));
        // More colours give more time: 1 gives 15 seconds, 4 give 30, and 10 or more give the full
        // 60.
        select_seconds_ = owned == 0 ? 15 : std::min(10 + 5 * owned, 60);
        show_car(selection_, "cmn_car_dummy01.tga");
    } else if (state_ == 2) {
        page_layer_->load(kPages[2], 10);
        page_layer_->set("car_set_state00", 1.0);
        text(*page_layer_, "btn_states", "1:" + swatch_text(swatch(car_, selection_)) + ":0,\n");
        page_layer_->set("bc_nochg00", selection_ == previous_ ? 1.0 : 0.0);
        show_car(selection_, "cmn_car_dummy01.tga");
    } else if (state_ == 3) {
        page_layer_->load(kPages[3], 10);
        if (message_->load(kMessageMovie, 30)) message_->set("msg_select00", 15.0);
    }
}

// Runs a page that needs no choice: in, wait for gas or for the given number of frames, out, then
// finish() with the next state. The returned string is always empty; progress is made through
// state_.
std::string CustomColorScreen::page(Flow& flow, const FlowInput& in, int frames, int next) {
    if (page_start_ < 0) page_start_ = flow.frame;
    const int d = flow.frame - page_start_;
    MenuLayer& layer = *page_layer_;
    // Frames 0 and 1 let the freshly loaded movie tick before it is told to come in.
    if (d == 2) {
        layer.in();
        if (message_->loaded()) message_->in();
        countdown_ = frames;
    } else if (d > 2 && out_ < 0) {
        countdown_ = std::max(countdown_ - 1, 0);
        const bool gas = key_pressed(in, FlowKey::gas);
        const bool by_gas = gas && layer_flag(layer, "get_scene_flag_in");
        // Gas counts once the movie reports it is in. A movie that did not load ends the wait at
        // once, so the screen cannot hang on it.
        if (by_gas || countdown_ == 0 || !layer.loaded()) {
            if (gas) menu_tone(kToneDecide);
            layer.out();
            message_->out();
            out_ = 0;
        }
    } else if (out_ >= 0) {
        // The 90-frame limit moves on even when the movie never reports its end.
        if (layer_flag(layer, "get_scene_flag_out") || !layer.loaded() || ++out_ >= 90) finish(flow.context, next);
    }
    return {};
}

std::string CustomColorScreen::select_page(Flow& flow, const FlowInput& in) {
    if (page_start_ < 0) page_start_ = flow.frame;
    const int d = flow.frame - page_start_;
    MenuLayer& layer = *page_layer_;
    if (d == 2) {
        header_->in(4, 0, 0);
        footer_->in(1, {1, 2});
        layer.in();
        header_->start_countdown(select_seconds_);
    } else if (d > 2 && out_ < 0) {
        const int owned = custom_colors_owned(car_);
        int next = selection_;
        // The cursor stops at both ends instead of wrapping, and the owned count keeps it off the
        // locked entries.
        if (key_pressed(in, FlowKey::left) && selection_ > 0) next = selection_ - 1;
        else if (key_pressed(in, FlowKey::right) && selection_ < owned) next = selection_ + 1;
        if (next != selection_) {
            selection_ = next;
            layer.set("sel_select00", double(selection_));
            show_car(selection_, "cmn_car_dummy01.tga");
            menu_tone(kToneCursor);
        }
        // Ticked before the test on gas, so the header's clock advances on every frame of the
        // wait.
        const bool time_up = header_->tick_countdown();
        if (time_up || key_pressed(in, FlowKey::gas)) {
            menu_tone(kToneDecide);
            header_->out();
            footer_->out();
            layer.out();
            out_ = 0;
            std::fprintf(stderr, "flow: frame %d: custom colour select: %d (was %d)%s\n", flow.frame, selection_,
                         previous_, time_up ? " (time up)" : "");
        }
    } else if (out_ >= 0) {
        if (layer_flag(layer, "get_scene_flag_out") || !layer.loaded() || ++out_ >= 90) finish(flow.context, 2);
    }
    return {};
}

// The effects belong to the page being left, so they must run before state_ is overwritten. A
// colour picked in state 1 reaches the card's car here, at the end of state 2.
void CustomColorScreen::finish(FlowContext& ctx, int next) {
    if (state_ == 2 && selection_ != previous_) {
        if (FlowCar* car = ctx.card_car()) car->custom_color = selection_;
        std::fprintf(stderr, "flow: custom colour: the car's colour is now custom colour %d\n", selection_);
    } else if (state_ == 3) {
        // The ticket is counted locally just when the network is off.
        if (!net::enabled()) count_add(ctx.card.tickets_600, 1);
        std::fprintf(stderr, "flow: custom colour: B051_5_4_1 (600 HP tickets %d)\n", ctx.card.tickets_600);
    } else if (state_ == 1) {
        // Empty replacements take the header and footer off the screen for the pages that follow.
        header_ = std::make_unique<MenuHeader>();
        footer_ = std::make_unique<MenuFooter>();
    }
    state_ = next;
    start(ctx);
}

// The view is built anew with the new paint, keeping the camera motion where it was.
void CustomColorScreen::show_car(int n, const char* atlas) {
    car_.custom_color = n;
    const int frame = view_.ready() ? view_.frame() : 0;
    if (!view_.open({&car_}, kCarMotion, true, 1360, 768, 0)) return;
    view_.set_frame(frame);
    view_.put(*page_layer_, atlas, false);
}

std::string CustomColorScreen::tick(Flow& flow, const FlowInput& in) {
    FlowContext& ctx = flow.context;
    if (first_ < 0) setup(flow);
    std::string next;
    switch (state_) {
        case 0: page(flow, in, 300, 1); break;
        case 1: select_page(flow, in); break;
        // The ticket page is chosen by the count at that moment: 4 tickets lead to state 3, 5 lead
        // to sending.
        case 2: page(flow, in, 180, ctx.card.tickets_600 < 5 ? 3 : 4); break;
        case 3: page(flow, in, 300, 4); break;
        case 4:
            // The wait lasts many ticks but the update must go out once. The earned flag is
            // cleared first, which also makes setup() refuse a second visit for the same play.
            if (!update_sent_) {
                update_sent_ = true;
                if (FlowCar* car = ctx.card_car()) car->earned_custom_color = false;
                net_update_car(ctx, "custom colour");
            }
            if (net_wait_window(ctx, 0)) state_ = 5;
            break;
        default: {
            const FlowCar* car = ctx.card_car();
            std::fprintf(stderr, "flow: frame %d: custom colour done (car colour %d)\n", flow.frame,
                         car ? car->custom_color : -1);
            next = ctx.card_in ? "save_card" : "game_over";
            break;
        }
    }
    if (view_.ready()) view_.tick();
    // The pointers are taken after the switch, because finish() may have replaced the layers
    // during this tick.
    for (MenuLayer* layer : {page_layer_.get(), message_.get(), static_cast<MenuLayer*>(header_.get()),
                             static_cast<MenuLayer*>(footer_.get())})
        if (layer->loaded()) layer->tick();
    return next;
}

const FlowScreenRegistrar kCustomColor("custom_color", [] { return std::make_unique<CustomColorScreen>(); });

}  // namespace

}  // namespace vl
