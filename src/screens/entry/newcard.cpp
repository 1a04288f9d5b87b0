// The new-car screen ("new_car" for the card, "new_card" for a play without a card): a maker, a model of
// that maker (with hidden secret cars toggled by shifter commands), one of the model's default colours and
// the gearbox, each a layout of the game's, on one shared countdown. The screen only fills the session's
// new car; the card is changed later, when the name is entered (register_new_car).
//
// The road's screens are registered here, in the road's order.
#include "screens/entry/newcard.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "data/car_ids.h"
#include "data/car_path.h"
#include "data/folders.h"
#include "data/lua_params.h"
#include "data/msgdb.h"
#include "flow/driver/flow.h"
#include "flow/driver/flow_race.h"
#include "flow/driver/menu_car.h"
#include "flow/driver/menu_header.h"
#include "flow/driver/pointer_targets.h"
#include "gpu/arena.h"
#include "gpu/texture.h"
#include "screens/entry/car_catalogue.h"
#include "screens/screen_kit.h"
#include "screens/entry/newcard_tables.h"
#include "screens/attract/update_news.h"

namespace vl {

namespace {

constexpr int kToneSecret = 62;
constexpr const char* kColourMotion = "data_jp/flash/MOTION/AroundCam01.MED";

// Gives log lines something to print when the catalogue lookup returned no car, so callers may
// pass null.
const char* key_of(const PlcCar* car) { return car ? car->model.c_str() : "no specification"; }

// One state machine drives all four steps. A pick method reads the input and calls start_switch
// with a target; switching waits for the old layer, header and footer to leave; next_in then
// brings in the target step and sets its state. Once the state is kDone, done writes the session's
// new car and returns the name of the next screen, which tick passes on.
class NewCarScreen : public FlowScreen {
public:
    explicit NewCarScreen(bool guest) : guest_(guest) {}

    void enter(Flow& flow) override;
    std::string tick(Flow& flow, const FlowInput& in) override;
    void layers(std::vector<MenuLayer*>& out) override {
        list_loaded(out, {&maker_layer_, &model_layer_, &colour_layer_, &transmission_layer_, &loading_layer_,
                          &header_, &footer_, &trial_message_});
    }
    void offscreen() override;
    bool has_back() const override { return true; }
    bool pointer(FlowPointerMap& map) override;

private:
    // kIdle lasts until the maker layer comes in. kSwitching lies between any two steps and
    // ignores input; the step to come is held in switch_target_, not in the state.
    enum State { kIdle, kMaker, kModel, kColour, kGearbox, kSwitching, kDone };

    struct CarColour {
        // One default colour of the chosen car. rgb holds two colours of three parts each, 0..2
        // and 3..5, scaled from the paint's floats to 0..255.
        std::string name;
        int icon = 0;
        int rgb[6] = {};
    };
    // One car place of the model view: the model shown there, its frame offset on the motion, and whether
    // it holds the model's secret car.
    struct ModelSlot {
        // An index into models_, not a car id; the secret flag decides which of that model's two
        // cars stands here.
        int model = 0;
        int track = 0;
        bool secret = false;
    };

    std::string update(Flow& flow, const FlowInput& in);
    void maker_pick(const FlowInput& in);
    void model_pick(const FlowInput& in);
    void model_accept(bool time_up);
    void secret_command(const FlowInput& in);
    void colour_pick(const FlowInput& in);
    void gearbox_pick(Flow& flow, const FlowInput& in);
    void switching(Flow& flow);
    std::string done(Flow& flow);
    void next_in(Flow& flow);
    void start_switch(int target, MenuLayer& layer);
    bool scene_out(MenuLayer& layer) const;
    int time_left() const { return countdown_left(seconds_, count_); }
    void count_down();
    // Gives the next step ten seconds after a step ended by time up. Without it the countdown
    // would still be at zero and the next step would be decided on its first frame.
    void fresh_countdown() {
        seconds_ = 10;
        count_ = 0;
        timer_flag_ = false;
    }
    void loading_step();
    void maker_update();
    void model_icons();
    void model_info();
    void car_texts(MenuLayer& layer, const PlcCar& car);
    void color_name();
    void footer_keys(int colour, int k1, int k2);
    void header_in();
    void gearbox_set(int v);
    // The car id and icon number of model m, the pair that plc_of needs to find the catalogue car.
    std::pair<int, int> model_pair(int m, bool secret) const;
    bool secret_on(int m) const { return m >= 0 && m < static_cast<int>(secret_.size()) && secret_[m]; }
    const PlcCar* cur_car() const;
    void blank_atlas(MenuLayer& layer, const char* atlas);
    void model3d_open();
    const FlowCar* model3d_car(int slot, int m, bool secret);
    void model3d_reuse_handle(int dir);
    void model3d_secret();
    void color3d_open();
    bool model_shown() const;
    bool colour_shown() const;

    // True for the play without a card: no tickets are used, no way back from the maker step, and
    // the result goes to guest_car instead of the name entry.
    bool guest_;
    bool trial_client_ = false;
    int header_trial_ = 0;
    MenuLayer trial_message_;
    int enter_frame_ = 0;
    int frames_ = 0;
    int state_ = kIdle;
    MenuHeader header_;
    MenuFooter footer_;
    MenuLayer maker_layer_, model_layer_, colour_layer_, transmission_layer_, loading_layer_;
    int seconds_ = 99, count_ = 0;
    bool timer_flag_ = false;
    // back_maker_ is settled in enter. back_model_ and back_colour_ start true and are cleared
    // when the step before them ended by time up; nothing sets them again, so a step lost to the
    // clock can't be reopened.
    bool back_maker_ = false, back_model_ = true, back_colour_ = true, back_chosen_ = false;
    // A place on the maker layer, kept in 1..13 by maker_pick; kNewCarMakers turns it into the
    // number of the model list.
    int maker_ = 7;
    std::vector<std::pair<int, int>> models_;
    int model_ = 0;
    // The value of frames_ at which the model layer gets its selection, -1 before a maker has been
    // chosen. colour_ready_frame_ works the same way for the colours.
    int model_ready_frame_ = -1;
    bool model_ready_ = false;
    bool loading_needed_ = false;
    // The car accepted at the model step. It can differ from cur_car, because a time up may accept
    // another model without moving model_.
    const PlcCar* car_ = nullptr;
    std::vector<CarColour> colours_;
    int colour_ = 0;
    int colour_ready_frame_ = -1;
    bool colours_ready_ = false;
    MenuCar3D model_view_, colour_view_;
    // The cars behind model_view_, one per entry of slots_. model3d_car returns pointers into this
    // vector, so it must not be resized while the view uses them.
    std::vector<FlowCar> view_cars_;
    FlowCar colour_car_;
    bool carousel_ = false;
    std::vector<ModelSlot> slots_;
    // For six models or fewer: the place of each model's normal car and of its secret car, -1
    // where there is none. The carousel leaves both at -1.
    std::vector<int> slot_of_, secret_slot_of_;
    // The carousel place that is refilled at the next turn. The front car is the place before it,
    // (head + 5) % 6.
    int carousel_head_ = 0;
    // One flag per model, true while its secret car is chosen. The flags outlive cursor moves and
    // are cleared when a maker is chosen.
    std::vector<bool> secret_;
    int command_step_ = 0;
    bool gearbox_ready_ = false;
    int gearbox_wait_ = 0;
    bool manual_ = false;
    // 0 maker, 1 model, 2 colour, 3 gearbox, 4 leave the screen; done sets -1 once the result has
    // been handed over.
    int switch_target_ = 0;
    MenuLayer* switch_layer_ = nullptr;
    int switch_phase_ = 0, switch_frames_ = 0;
    // loading_state_ is 0 when the loading layer is away, 1 while it comes in, 2 while it is held
    // and 3 while it goes out.
    int loading_state_ = 0, loading_frames_ = 0, loading_delay_ = 0;
    bool loading_out_ = false;
};

void NewCarScreen::blank_atlas(MenuLayer& layer, const char* atlas) {
    const GpuTexture& blank = newcard_clear_tex();
    if (!layer.loaded() || blank.width <= 0) return;
    if (!layer.replace_atlas(atlas, blank)) std::fprintf(stderr, "flow: %s has no atlas %s\n", layer.name.c_str(), atlas);
}

void NewCarScreen::enter(Flow& flow) {
    enter_frame_ = flow.frame;
    if (!flow.background_shown) flow.background_in();
    FlowContext& ctx = flow.context;
    const FlowCard& card = ctx.card;
    // The play's car is this screen's kind for the rest of the play (the next play starts without it): a
    // card's car made after a guest car counts its continues on the card again.
    ctx.guest_car_in_use = guest_;
    new_car_registered(ctx) = new_car_card_full(ctx) = false;
    // At most one of the two ticket flags is set here and the full-tune ticket goes first: a card
    // with one of each gives a full-tune car and leaves the 600 HP flag false.
    new_car_full_tune(ctx) = !guest_ && card.tickets >= 1;
    new_car_hp600(ctx) = !guest_ && card.tickets < 1 && card.tickets_600 >= 1;
    // A car that replaces a copy is made as a 600 HP car whatever tickets the card holds, so this
    // must come after the ticket test.
    if (new_car_replaces_copy(ctx)) {
        new_car_full_tune(ctx) = false;
        new_car_hp600(ctx) = true;
    }
    const FlowCar* selected = ctx.card_car();
    // The brake leads back to the car select only when the card already has cars. If one of them
    // is selected, its copied_car_plays must also be negative.
    back_maker_ = !guest_ && !card.cars.empty() && (!selected || selected->copied_car_plays < 0);

    header_.load(20);
    footer_.load(20);
    colour_layer_.load("DRIVE/entry/B051_10_03_COLOR_DEFAULT_SEL00", 10);
    model_layer_.load("DRIVE/entry/B051_10_02_MODEL_SEL00", 10);
    transmission_layer_.load("DRIVE/entry/B051_10_04_TRANSMISSION_SEL00", 10);
    maker_layer_.load("DRIVE/entry/B051_10_01_MAKER_SEL00", 10);
    loading_layer_.load("DRIVE/entry/B051_TXLOADING_00", 30);
    // The car places stay clear until a 3D car is put there.
    blank_atlas(model_layer_, "cmn_car_dummy04.tga");
    blank_atlas(colour_layer_, "cmn_car_dummy01.tga");
    blank_atlas(transmission_layer_, "cmn_car_dummy00.tga");
    if (transmission_layer_.loaded()) transmission_layer_.set_text("sub_txt00", msgdb("B051_30_0"));

    // Trial states 1..16 change the header's background; of these, only 10..16 in a play without a
    // card make this a trial client.
    header_trial_ = ctx.trial_state >= 1 && ctx.trial_state <= 16 ? 1 : 0;
    trial_client_ = guest_ && ctx.trial_state >= 10 && ctx.trial_state <= 16;
    // The message is loaded for a trial client alone, so later code asks trial_message_.loaded()
    // instead of testing the trial state again.
    if (trial_client_ && trial_message_.load("DRIVE/cmn/CMN_MSG_TRIAL00", 14)) trial_message_.set("msg_select00", 16.0);

    const char* kind = guest_                  ? "guest, no card"
                       : new_car_full_tune(ctx) ? "full-tune ticket"
                       : new_car_hp600(ctx)     ? "600 HP ticket"
                                                : "new card";
    std::fprintf(stderr, "flow: new car (%s)\n", kind);
}

// The model layer shows from the maker's choice until the model is chosen; the colour view serves the
// colour and gearbox layers.
bool NewCarScreen::model_shown() const {
    // During a switch both the layer going out and the one coming in count. The cars therefore
    // stay drawn through the whole transition, also when the player goes back from colour to
    // model.
    return state_ == kModel || (state_ == kSwitching && (switch_target_ == 1 || switch_layer_ == &model_layer_));
}

bool NewCarScreen::colour_shown() const {
    return state_ == kColour || state_ == kGearbox ||
           (state_ == kSwitching && (switch_target_ == 2 || switch_target_ == 3 || switch_layer_ == &colour_layer_ ||
                                     switch_layer_ == &transmission_layer_));
}

void NewCarScreen::offscreen() {
    // Each view is rendered only while a layer that carries its picture is on the screen.
    if (model_layer_.loaded() && model_shown()) model_view_.render();
    if ((colour_layer_.loaded() || transmission_layer_.loaded()) && colour_shown()) colour_view_.render();
}

// Offers the items of the current step as pointer targets, with the present choice as the current
// one. During a switch no layer is picked and the map gets no items.
bool NewCarScreen::pointer(FlowPointerMap& map) {
    MenuLayer* layer = nullptr;
    if (state_ == kMaker) {
        layer = &maker_layer_;
        map.current = maker_;
    } else if (state_ == kModel) {
        layer = &model_layer_;
        map.current = model_;
    } else if (state_ == kColour && colours_ready_) {
        layer = &colour_layer_;
        map.current = colour_;
    } else if (state_ == kGearbox && gearbox_ready_) {
        layer = &transmission_layer_;
        // The layer's value is folded to 0 or 1, the same test that gearbox_pick uses to tell MT
        // from AT.
        map.current = layer_int(transmission_layer_, "sel_select00") >= 1 ? 1 : 0;
    }
    if (layer) flow_pointer_find_items(map, *layer);
    return true;
}

std::string NewCarScreen::tick(Flow& flow, const FlowInput& in) {
    // The start is spread over frames counted from enter. Entered at frame 100, the maker layer
    // gets its variables at 102, comes in at 103 and the first input is read at 104.
    const int d = flow.frame - enter_frame_;
    std::string next;
    if (d == 2) {
        std::string states;
        for (int n = 0; n <= 14; ++n) states += (n ? "," : "") + std::to_string(n) + ":0";
        maker_layer_.set("new_states", as::Value::string(states));
        // Place 0 gets 2, the value the model and colour lists use for an empty place; the cursor
        // can't reach it because maker_ starts at 1.
        std::string icons = "0:2:0,";
        for (int n = 1; n <= 13; ++n) icons += std::to_string(n) + ":0:0,";
        maker_layer_.set("icon_states", as::Value::string(icons));
        maker_layer_.set("sel_select00", maker_);
        maker_update();
    } else if (d == 3) {
        seconds_ = 99;
        count_ = 0;
        timer_flag_ = false;
        header_.set("time_countdown00", 99.0);
        maker_layer_.in();
        header_.set("header_bg_color00", header_trial_);
        header_.set("header_color00", 0.0);
        header_.set("title_txt00", 14.0);
        static_cast<MenuLayer&>(header_).in();
        // With a way back the footer gets colour 2 and keys 1, 2, 3; without one, colour 1 and
        // keys 1, 2, 0. next_in sends the same values when the player returns to the maker.
        footer_.in(back_maker_ ? 2 : 1, {1, 2, back_maker_ ? 3 : 0});
        state_ = kMaker;
    } else if (d > 3) {
        next = update(flow, in);
    }
    // Runs after update, so a loading layer started by next_in in this tick already counts its
    // first frame here.
    loading_step();
    for (MenuLayer* layer : {static_cast<MenuLayer*>(&header_), static_cast<MenuLayer*>(&footer_), &maker_layer_,
                             &model_layer_, &colour_layer_, &transmission_layer_, &loading_layer_})
        layer->tick();
    if (trial_message_.loaded()) trial_message_.tick();
    // The model cars turn only while their layer is shown; the colour view is ticked in every
    // state.
    if (model_view_.ready() && model_layer_.loaded() && model_shown()) model_view_.tick();
    colour_view_.tick();
    // Raised once per tick, after update. The ready frames are compared for equality, so this must
    // stay a step of exactly one or a ready frame could be passed over and the switch would wait
    // for ever.
    ++frames_;
    return next;
}

// Brings the loading layer through in, hold and out. The in and out steps end at the layer's own
// flag or after 91 frames, so a layer that never reports can't block the screen. The hold lasts at
// least 30 frames and then until next_in sets loading_out_.
void NewCarScreen::loading_step() {
    ++loading_frames_;
    if (loading_state_ == 1) {
        if (layer_flag(loading_layer_, "get_scene_flag_in") || loading_frames_ >= 91) {
            loading_state_ = 2;
            loading_delay_ = 30;
        }
    } else if (loading_state_ == 2) {
        if (loading_delay_ > 0) {
            --loading_delay_;
        } else if (loading_out_) {
            loading_layer_.out();
            loading_state_ = 3;
            loading_frames_ = 0;
        }
    } else if (loading_state_ == 3) {
        if (layer_flag(loading_layer_, "get_scene_flag_out") || loading_frames_ >= 91) loading_state_ = 0;
    }
}

std::string NewCarScreen::update(Flow& flow, const FlowInput& in) {
    // Reached 54 ticks after the maker was chosen. next_in holds the model layer back until
    // model_ready_ is set here.
    if (model_ready_frame_ >= 0 && model_ready_frame_ == frames_) {
        model_layer_.set("sel_select00", model_);
        model_ready_ = true;
    }
    if (colour_ready_frame_ >= 0 && colour_ready_frame_ == frames_) {
        color_name();
        colour_layer_.set("color_select00", static_cast<double>(colours_.size()));
        std::string icons;
        char entry[96];
        // The layer gets ten entries whatever the car has. Colour 0 with icon 2 and a red first
        // and black second colour becomes "0:0:3:3:255:0:0:0:0:0"; a place beyond the list becomes
        // "7:2:0:0:0:0:0:0:0:0".
        for (int i = 0; i < 10; ++i) {
            if (i < static_cast<int>(colours_.size())) {
                const CarColour& c = colours_[i];
                std::snprintf(entry, sizeof entry, "%d:0:%d:%d:%d:%d:%d:%d:%d:%d", i, c.icon + 1, c.icon + 1, c.rgb[0],
                              c.rgb[1], c.rgb[2], c.rgb[3], c.rgb[4], c.rgb[5]);
            } else {
                std::snprintf(entry, sizeof entry, "%d:2:0:0:0:0:0:0:0:0", i);
            }
            icons += (i ? "," : "") + std::string(entry);
        }
        colour_layer_.set("icon_states", as::Value::string(icons));
        colour_layer_.set("sel_select00", colour_);
        colours_ready_ = true;
    }
    switch (state_) {
    case kMaker: maker_pick(in); break;
    case kModel: model_pick(in); break;
    case kColour: colour_pick(in); break;
    case kGearbox: gearbox_pick(flow, in); break;
    case kSwitching: switching(flow); break;
    case kDone: return done(flow);
    default: break;
    }
    return {};
}

// Called by the pick methods while they wait, and not during a switch, so transitions cost the
// player no time. The header gets the time even on frames where the count stands still.
void NewCarScreen::count_down() {
    if (menu_countdown_runs(header_, timer_flag_)) ++count_;
    header_.set("time_countdown00", time_left());
}

// Sends the old layer out and leaves the rest to switching. The target's data must be prepared by
// the caller or be on its way, since next_in waits only for the model and colour ready flags.
void NewCarScreen::start_switch(int target, MenuLayer& layer) {
    state_ = kSwitching;
    switch_target_ = target;
    switch_layer_ = &layer;
    switch_phase_ = 0;
    switch_frames_ = 0;
    layer.out();
}

// The countdown reaching zero acts as the gas pedal with the present choice. The brake is tested
// first, so it wins over both when there is a way back.
void NewCarScreen::maker_pick(const FlowInput& in) {
    const bool time_up = time_left() == 0;
    if (key_pressed(in, FlowKey::brake) && back_maker_) {
        back_chosen_ = true;
        start_switch(4, maker_layer_);
        menu_tone(kToneBack);
        return;
    }
    if (!key_pressed(in, FlowKey::gas) && !time_up) {
        count_down();
        const int before = maker_;
        // The cursor stops at the ends: right on 13 leaves 13, and with no change there is neither
        // an update nor a tone. Left and right in the same frame cancel out in mid-list.
        if (key_pressed(in, FlowKey::left)) maker_ = std::max(1, maker_ - 1);
        if (key_pressed(in, FlowKey::right)) maker_ = std::min(13, maker_ + 1);
        if (maker_ != before) {
            maker_layer_.set("sel_select00", maker_);
            maker_update();
            menu_tone(kToneCursor);
        }
        return;
    }
    start_switch(1, maker_layer_);
    menu_tone(kToneDecide);
    const int list = kNewCarMakers[maker_];
    models_ = new_car_models(list);
    model_ = 0;
    // Must be sized with models_ before model_info, model_icons and model3d_open, which all look
    // up the car through these flags.
    secret_.assign(models_.size(), false);
    command_step_ = 0;
    model_info();
    model_icons();
    model3d_open();
    model_ready_ = false;
    // Asks next_in to show the loading layer once for this maker. Coming back from the colour step
    // doesn't set it, so the model layer then returns without loading.
    loading_needed_ = true;
    model_ready_frame_ = frames_ + 54;
    if (time_up) {
        fresh_countdown();
        back_model_ = false;
    }
    std::fprintf(stderr, "flow: maker %d%s\n", list, time_up ? " (time up)" : "");
}

std::pair<int, int> NewCarScreen::model_pair(int m, bool secret) const {
    // Out of range gives -1, -1 instead of reading past the list. A secret car asked of a model
    // that has none gives the model's normal pair.
    if (m < 0 || m >= static_cast<int>(models_.size())) return {-1, -1};
    if (secret)
        if (const NewCarSecret* s = new_car_secret(models_[m].first)) return {s->car_id, s->icon};
    return models_[m];
}

const PlcCar* NewCarScreen::cur_car() const {
    if (model_ < 0 || model_ >= static_cast<int>(models_.size())) return nullptr;
    const auto pair = model_pair(model_, secret_on(model_));
    return plc_of(pair.first, pair.second);
}

void NewCarScreen::model_pick(const FlowInput& in) {
    const bool time_up = time_left() == 0;
    // Gas on a car without usable data is refused: it is logged, the clock goes on and the step
    // stays. Time up is left to model_accept, which can choose another car.
    if (key_pressed(in, FlowKey::gas) && !time_up) {
        const PlcCar* car = cur_car();
        if (car && car->usable) {
            model_accept(false);
        } else {
            std::fprintf(stderr, "flow: no car data for model icon %d (%s)\n",
                         model_pair(model_, secret_on(model_)).second, key_of(car));
            count_down();
        }
        return;
    }
    if (time_up) {
        model_accept(true);
        return;
    }
    if (key_pressed(in, FlowKey::brake) && back_model_) {
        start_switch(0, model_layer_);
        menu_tone(kToneBack);
        return;
    }
    count_down();
    const int n = static_cast<int>(models_.size());
    // A maker without models still counts down, but the lines below index models_ with model_ and
    // need at least one entry.
    if (n == 0) return;
    // Lever and cursor input is dropped during a turn; gas, brake and the countdown were handled
    // above and still work.
    if (model_view_.moving()) return;  // the cars are still turning to the last pick
    secret_command(in);
    const int before = model_;
    if (key_pressed(in, FlowKey::left)) {
        // Unlike the maker and colour cursors, this one wraps: with eight models, left on 0 gives
        // 7 and right on 7 gives 0.
        model_ = model_ == 0 ? n - 1 : model_ - 1;
        // The far place has to receive its new model before the turn starts, as the turn is what
        // brings it towards the front.
        if (carousel_) model3d_reuse_handle(-1);
        model_view_.play(1, 30);
    }
    if (key_pressed(in, FlowKey::right)) {
        model_ = model_ + 1 >= n ? 0 : model_ + 1;
        if (carousel_) model3d_reuse_handle(1);
        model_view_.play(-1, 30);
    }
    if (model_ != before) {
        model_layer_.set("sel_select00", model_);
        // A half-entered command doesn't carry over to another model.
        command_step_ = 0;
        model_info();
        menu_tone(kToneCursor);
    }
}

void NewCarScreen::secret_command(const FlowInput& in) {
    // Only a change to a gear counts. Lever 0 is skipped without losing progress, so passing
    // through it between two gears does no harm.
    if (!in.lever_changed || in.lever == 0) return;
    const NewCarSecret* secret = new_car_secret(models_[model_].first);
    if (!secret) return;
    const std::vector<int>& command = secret->command;
    if (command_step_ < static_cast<int>(command.size()) && command[command_step_] == in.lever) {
        if (++command_step_ < static_cast<int>(command.size())) return;
        command_step_ = 0;
    } else {
        // A wrong gear starts the command again and isn't tried as its first step. For a command
        // of 1, 2, the gears 1, 1, 2 fail: the second 1 resets the count and the 2 doesn't match
        // the first step.
        command_step_ = 0;
        return;
    }
    // The same command given again brings the normal car back. The flag must change before the
    // calls below, which read it to choose car, icon and texts.
    secret_[model_] = !secret_[model_];
    model3d_secret();
    menu_tone(kToneSecret);
    model_info();
    model_icons();
    const int car_id = model_pair(model_, secret_[model_]).first;
    const char* name = car_id_name(car_id);
    std::fprintf(stderr, "flow: model select: secret command: slot %d car %d (%s)%s\n", model_, car_id,
                 name ? name : "no specification", secret_[model_] ? " (secret car)" : "");
}

void NewCarScreen::model_accept(bool time_up) {
    const PlcCar* car = cur_car();
    // Only a time up gets here with an unusable car, as model_pick checks it under the gas. The
    // first usable normal car of the maker is then taken; model_ stays where it was.
    if (!car || !car->usable) {
        for (size_t m = 0; m < models_.size(); ++m) {
            car = plc_of(models_[m].first, models_[m].second);
            if (car && car->usable) break;
        }
    }
    car_ = car;
    colours_ready_ = false;
    // The colour icons are sent 12 ticks later by update, and next_in keeps the colour layer back
    // until then.
    colour_ready_frame_ = frames_ + 12;
    colour_layer_.set("info_help_select00", 0.0);
    if (car_) {
        colours_.clear();
        const std::string colour_file = car_path("color/playerCar/" + car_->model + "_DefaultColor.lua");
        char key[40];
        for (int i = 0; i < 10; ++i) {
            std::snprintf(key, sizeof key, "DefaultColorName_%02d", i);
            CarColour c;
            c.name = lua_field(car_->sheet_text, key);
            // The first missing name ends the list: names at 00, 01 and 03 give two colours. This
            // keeps the index in colours_ equal to the number used in the colour file.
            if (c.name.empty()) break;
            std::snprintf(key, sizeof key, "DefaultColorIcon_%02d", i);
            c.icon = std::atoi(lua_field(car_->sheet_text, key).c_str());
            const CarColor paint = read_car_color(colour_file, i);
            for (int k = 0; k < 3; ++k) {
                // The second colour starts at element 4 of the paint; element 3 isn't used. The
                // cast cuts the fraction, so 0.5 becomes 127.
                c.rgb[k] = static_cast<int>(paint.colours[k] * 255.0f);
                c.rgb[3 + k] = static_cast<int>(paint.colours[4 + k] * 255.0f);
            }
            colours_.push_back(std::move(c));
        }
        // Accepting a model starts again at its first colour, also after a return from the colour
        // step; color3d_open below already reads this value.
        colour_ = 0;
        if (colour_layer_.loaded())
            put_atlas(colour_layer_, "cmn_car_logo_l000.tga",
                      cached_texture(game_root() + "/data_jp/texture/logo_l/" + car_->logo_large + ".nut"));
        car_texts(colour_layer_, *car_);
        color3d_open();
    }
    start_switch(2, model_layer_);
    menu_tone(kToneDecide);
    if (time_up) {
        fresh_countdown();
        back_colour_ = false;
    }
    std::fprintf(stderr, "flow: model %s%s\n", car_ ? car_->model.c_str() : "?", time_up ? " (time up)" : "");
}

void NewCarScreen::colour_pick(const FlowInput& in) {
    const bool time_up = time_left() == 0;
    // Gas needs the colours to be ready, time up doesn't.
    if ((key_pressed(in, FlowKey::gas) && colours_ready_) || time_up) {
        start_switch(3, colour_layer_);
        menu_tone(kToneDecide);
        if (time_up) fresh_countdown();
        std::fprintf(stderr, "flow: colour %d%s\n", colour_, time_up ? " (time up)" : "");
        return;
    }
    if (key_pressed(in, FlowKey::brake) && back_colour_) {
        start_switch(1, colour_layer_);
        menu_tone(kToneBack);
        return;
    }
    count_down();
    const int before = colour_;
    if (key_pressed(in, FlowKey::left) && colour_ > 0) --colour_;
    // With no colours the upper limit is -1, so the cursor stays at 0.
    if (key_pressed(in, FlowKey::right) && colour_ < static_cast<int>(colours_.size()) - 1) ++colour_;
    if (colour_ != before) {
        colour_layer_.set("sel_select00", colour_);
        color_name();
        color3d_open();
        menu_tone(kToneCursor);
    }
}

// The maker's models as 3D cars: six places turning as a carousel for more than six models, else one
// place per model (and one more for a model's secret car, hidden until its command is given).
void NewCarScreen::model3d_open() {
    const int n = static_cast<int>(models_.size());
    // More models than places means the cars must be reused as they turn; six or fewer all stand
    // on the motion at once.
    carousel_ = n > 6;
    slots_.clear();
    slot_of_.assign(models_.size(), -1);
    secret_slot_of_.assign(models_.size(), -1);
    if (carousel_) {
        // The carousel starts with model 0 in front and the last five models on the side that left
        // turns bring up. With eight models the places hold 0, 3, 4, 5, 6, 7, so the first left
        // shows 7 and the first right needs model 1, put in by model3d_reuse_handle.
        slots_ = {{0, 0, false}, {n - 5, 150, false}, {n - 4, 180, false},
                  {n - 3, 210, false}, {n - 2, 240, false}, {n - 1, 270, false}};
        carousel_head_ = 1;
    } else {
        for (int i = 0; i < n; ++i) {
            slot_of_[size_t(i)] = static_cast<int>(slots_.size());
            slots_.push_back({i, 30 * i, false});
            // The secret car stands at the same point of the motion as the normal one, so a
            // command only has to swap which of the two is visible.
            if (new_car_secret(models_[size_t(i)].first)) {
                secret_slot_of_[size_t(i)] = static_cast<int>(slots_.size());
                slots_.push_back({i, 30 * i, true});
            }
        }
    }
    view_cars_.assign(slots_.size(), FlowCar{});  // before any pointer into it is taken
    std::vector<const FlowCar*> cars;
    bool any = false;
    for (size_t s = 0; s < slots_.size(); ++s) {
        // A model without a usable car still adds a null, which keeps the view's car numbers equal
        // to the places in slots_.
        cars.push_back(model3d_car(static_cast<int>(s), slots_[s].model, slots_[s].secret));
        any = any || cars.back();
    }
    char motion[64];
    // The motion depends on the number of models: four use SelectCar_C04.MED, and any carousel
    // uses SelectCar_C10.MED.
    std::snprintf(motion, sizeof motion, "data_jp/flash/DRIVE/entry/motion/SelectCar_C%02d.MED",
                  carousel_ ? 10 : std::clamp(n, 1, 17));
    if (any && model_view_.open(cars, motion, true, 1360, 768, 0)) {
        for (size_t s = 0; s < slots_.size(); ++s) {
            model_view_.set_car_track(static_cast<int>(s), 0, slots_[s].track);
            // Hidden at first, which agrees with the flags that maker_pick has just cleared.
            if (slots_[s].secret) model_view_.show_car(static_cast<int>(s), false);
        }
        model_view_.show_frame(0);
        model_view_.put(model_layer_, "cmn_car_dummy04.tga", false);
    } else {
        blank_atlas(model_layer_, "cmn_car_dummy04.tga");
    }
}

// The slot's car for model m (its secret car when asked and there is one); null when the model has no
// usable catalogue car.
const FlowCar* NewCarScreen::model3d_car(int slot, int m, bool secret) {
    if (m < 0 || m >= static_cast<int>(models_.size()) || slot < 0 || slot >= static_cast<int>(view_cars_.size()))
        return nullptr;
    const std::pair<int, int> pair = model_pair(m, secret);
    const PlcCar* car = plc_of(pair.first, pair.second);
    if (!car || !car->usable) return nullptr;
    // The place's car is rewritten in place, so the returned pointer stays good until the next
    // model3d_open reassigns view_cars_.
    FlowCar& shown = view_cars_[size_t(slot)];
    shown = FlowCar{};
    shown.player_car = car->model;
    shown.color = 0;
    return &shown;
}

// The carousel's far place takes the model that comes next in the turning direction.
void NewCarScreen::model3d_reuse_handle(int dir) {
    const int f = model_view_.frames();
    const int n = static_cast<int>(models_.size());
    if (slots_.size() != 6 || n == 0 || f <= 0) return;
    // The neighbour is the last car of the row on the side that is coming up. From the start,
    // right takes place 0 with model 0 at 0 and puts model 1 at 30 into place 1; the head becomes
    // 2 and the front, (2 + 5) % 6, is place 1.
    const ModelSlot& nb = slots_[size_t(dir > 0 ? (carousel_head_ + 5) % 6 : (carousel_head_ + 1) % 6)];
    const int model = dir > 0 ? (nb.model + 1) % n : (nb.model == 0 ? n - 1 : nb.model - 1);
    int track = dir > 0 ? nb.track + 30 : nb.track - 30;
    // Places lie 30 frames apart on a closed path whose last frame repeats the first. On a motion
    // of 301 frames, 270 + 30 = 300 becomes 0, and 0 - 30 becomes 270.
    if (dir > 0 && track >= f - 1) track = 0;
    if (dir < 0 && track < 0) track = f - 31;
    // A model whose secret car was chosen earlier comes back round as that secret car.
    const bool bit = secret_on(model);
    slots_[size_t(carousel_head_)] = {model, track, bit};
    model_view_.set_car_track(carousel_head_, 0, track);
    model_view_.replace_car(carousel_head_, model3d_car(carousel_head_, model, bit));
    carousel_head_ = (carousel_head_ + dir + 6) % 6;
}

// After a secret command: the front car becomes the model's secret car or its normal one again.
void NewCarScreen::model3d_secret() {
    const bool on = secret_on(model_);
    if (carousel_) {
        if (slots_.size() != 6) return;
        // The place before the head is the front one, and it holds model_ because every cursor
        // step moves the head by one as well.
        const int front = (carousel_head_ + 5) % 6;
        ModelSlot& slot = slots_[size_t(front)];
        slot.secret = secret_on(slot.model);
        model_view_.replace_car(front, model3d_car(front, slot.model, slot.secret));
    } else if (model_ < static_cast<int>(secret_slot_of_.size()) && secret_slot_of_[size_t(model_)] >= 0) {
        model_view_.show_car(slot_of_[size_t(model_)], !on);
        model_view_.show_car(secret_slot_of_[size_t(model_)], on);
    }
}

// The chosen model in the chosen colour, for the colour and gearbox layers; the camera keeps its place.
void NewCarScreen::color3d_open() {
    if (!car_ || !car_->usable) return;
    colour_car_ = FlowCar{};
    colour_car_.player_car = car_->model;
    colour_car_.color = colour_;
    // Read before the view is opened again, so that a colour change doesn't throw the camera back
    // to its start.
    const int frame = colour_view_.ready() ? colour_view_.frame() : 0;
    if (!colour_view_.open({&colour_car_}, kColourMotion, true, 1360, 768, 0)) return;
    colour_view_.set_frame(frame);
    // One view feeds both layers, so the gearbox step shows the car without opening it a second
    // time.
    colour_view_.put(colour_layer_, "cmn_car_dummy01.tga", false);
    colour_view_.put(transmission_layer_, "cmn_car_dummy00.tga", false);
}

void NewCarScreen::gearbox_set(int v) {
    // The layer itself holds the gearbox choice. Reading it back after the set means the tone
    // sounds only when the value really changed.
    const int before = layer_int(transmission_layer_, "sel_select00");
    transmission_layer_.set("sel_select00", v);
    if (layer_int(transmission_layer_, "sel_select00") != before) menu_tone(kToneCursor);
}

void NewCarScreen::gearbox_pick(Flow& flow, const FlowInput& in) {
    // Input waits until the layer has come in, or for 90 frames when it never says so. The clock
    // runs meanwhile, and the frame that ends the wait also returns, so the first choice is read
    // one frame later.
    if (!gearbox_ready_) {
        if (layer_flag(transmission_layer_, "get_scene_flag_in") || gearbox_wait_ > 89) {
            gearbox_ready_ = true;
            if (trial_message_.loaded()) {
                trial_message_.in();
                std::fprintf(stderr, "flow: frame %d: new car: B092_MSG 16 (a trial client)\n", flow.frame);
            }
        }
        ++gearbox_wait_;
        count_down();
        return;
    }
    const bool time_up = time_left() == 0;
    if (!key_pressed(in, FlowKey::gas) && !time_up) {
        count_down();
        if (key_pressed(in, FlowKey::left)) gearbox_set(0);
        if (key_pressed(in, FlowKey::right)) gearbox_set(1);
        return;
    }
    manual_ = layer_int(transmission_layer_, "sel_select00") >= 1;
    std::fprintf(stderr, "flow: gearbox %s%s\n", manual_ ? "MT" : "AT", time_up ? " (time up)" : "");
    menu_tone(kToneDecide);
    if (trial_message_.loaded()) trial_message_.out();
    // Target 4 has no step of its own and ends the screen. This step doesn't read the brake, so
    // there is no way back from it.
    start_switch(4, transmission_layer_);
}

bool NewCarScreen::scene_out(MenuLayer& layer) const {
    // A layer that isn't loaded or takes more than 90 frames counts as gone, so a switch can't
    // hang on it.
    if (!layer.loaded() || switch_frames_ > 90) return true;
    if (layer.callbacks.count("isIn")) {
        const as::Value v = layer.call("isIn");
        // Only a boolean false from isIn means the layer has left; any other answer keeps the
        // switch waiting until the limit above.
        return v.type == as::kBoolean && !v.b;
    }
    return layer_flag(layer, "get_scene_flag_out");
}

void NewCarScreen::switching(Flow& flow) {
    ++switch_frames_;
    const bool out = scene_out(*switch_layer_);
    // The layer leaves first, then the header and footer together. switch_frames_ counts from
    // start_switch through both phases, so the limit covers the whole way out.
    if (switch_phase_ == 0) {
        if (out) {
            header_.out();
            footer_.out();
            switch_phase_ = 1;
        }
        return;
    }
    const bool frame_out = (!header_.loaded() || layer_flag(header_, "get_scene_flag_out")) &&
                           (!footer_.loaded() || layer_flag(footer_, "get_scene_flag_out"));
    // next_in may return without changing the state while its data isn't ready; it is then called
    // again on the next frame.
    if (out && (frame_out || switch_frames_ >= 91)) next_in(flow);
}

void NewCarScreen::footer_keys(int colour, int k1, int k2) {
    footer_.set("footer_color00", colour);
    footer_.set("key_select00", 1.0);
    footer_.set("key_select01", k1);
    footer_.set("key_select02", k2);
}

void NewCarScreen::header_in() {
    static_cast<MenuLayer&>(header_).in();
    static_cast<MenuLayer&>(footer_).in();
}

// Brings in the step named by switch_target_. The header and footer values are set while both are
// out, and header_in shows them last; a case that returns early leaves the state at kSwitching and
// the header away.
void NewCarScreen::next_in(Flow& flow) {
    switch (switch_target_) {
    case 0:
        header_.set("header_bg_color00", header_trial_);
        header_.set("header_color00", 0.0);
        header_.set("title_txt00", 14.0);
        footer_keys(back_maker_ ? 2 : 1, 2, back_maker_ ? 3 : 0);
        maker_layer_.in();
        state_ = kMaker;
        break;
    case 1:
        // The first visit after a maker was chosen goes through the loading layer: it comes in,
        // the models become ready, loading_out_ lets it leave, and only when its state is back to
        // 0 does the model layer come in.
        if (loading_needed_ && loading_state_ == 0) {
            loading_layer_.in();
            loading_state_ = 1;
            loading_frames_ = 0;
            loading_out_ = false;
            loading_needed_ = false;
            return;
        }
        if (!model_ready_) return;
        if (loading_state_ != 0) {
            loading_out_ = true;
            return;
        }
        header_.set("title_txt00", 15.0);
        // With a way back the last two keys are 3 and 2, without one 2 and 0. The colour step uses
        // the same pair.
        footer_keys(back_model_ ? 2 : 1, back_model_ ? 3 : 2, back_model_ ? 2 : 0);
        model_layer_.in();
        state_ = kModel;
        break;
    case 2:
        if (!colours_ready_) return;
        header_.set("title_txt00", 4.0);
        footer_keys(back_colour_ ? 2 : 1, back_colour_ ? 3 : 2, back_colour_ ? 2 : 0);
        colour_layer_.in();
        state_ = kColour;
        break;
    case 3:
        header_.set("title_txt00", 17.0);
        header_.set("header_layout_sel00", flow.context.card_in && !guest_ ? 1.0 : 0.0);
        header_.set("sub_info00", 0.0);
        footer_keys(1, 2, 0);
        transmission_layer_.in();
        // The gearbox step gets its ten seconds in every case, also when the colour was chosen
        // with time to spare.
        fresh_countdown();
        gearbox_ready_ = false;
        gearbox_wait_ = 0;
        state_ = kGearbox;
        break;
    default:
        // Returns before header_in, so the header and footer stay out when the screen ends. done
        // runs on the next tick.
        state_ = kDone;
        return;
    }
    header_in();
}

std::string NewCarScreen::done(Flow& flow) {
    // The state stays kDone after the result was given; the -1 makes later ticks return an empty
    // name instead of making the car again.
    if (state_ != kDone || switch_target_ < 0) return {};
    switch_target_ = -1;  // the result is taken once
    FlowContext& ctx = flow.context;
    // Going back leaves ctx.new_car untouched.
    if (back_chosen_) {
        std::fprintf(stderr, "flow: new car: back to the car select\n");
        return "car_select";
    }
    // The accepted car comes first, then the one under the cursor, and a fixed model last, so the
    // new car always has a model name even when no catalogue car was found.
    std::string key;
    if (car_) {
        key = car_->model;
    } else if (const PlcCar* c = cur_car()) {
        key = c->model;
    } else {
        key = "PLC_CP9A6_GSR";
    }
    ctx.new_car = made_new_car(key, car_ ? car_->select_name : std::string(), colour_, manual_,
                               new_car_full_tune(ctx), new_car_hp600(ctx));
    std::fprintf(stderr, "flow: new car %s colour %d %s\n", ctx.new_car.player_car.c_str(), ctx.new_car.color,
                 manual_ ? "MT" : "AT");
    // With a card the car waits in the session for the name entry; all below is for the play
    // without one.
    if (!guest_) return "name_entry";
    ctx.card_in = false;
    ctx.guest_play = true;
    // Set before the copy into guest_car, which then carries the driver's name too.
    ctx.new_car.driver = "ＧＵＥＳＴ";
    ctx.new_car_name = "ＧＵＥＳＴ";
    // The play without a card races the car just made.
    ctx.guest_car = ctx.new_car;
    // A store event goes before the trial: a trial client in a store event still goes to
    // versus_wait.
    if (ctx.store_event) return "versus_wait";
    return trial_client_ ? "trial_sync" : "mode_select";
}

void NewCarScreen::maker_update() {
    maker_layer_.set("up_select00", 1.0);
    const int n = static_cast<int>(new_car_models(kNewCarMakers[maker_]).size());
    // The layout follows the number of models: 3 to 9 differ from 10 to 15, so 12 models give
    // layout 4. Zero, one and more than 25 models all give layout 0.
    const int layout = n <= 1 ? 0 : n == 2 ? 1 : n == 3 ? 2 : n <= 9 ? 3 : n <= 15 ? 4 : n <= 20 ? 5 : n <= 25 ? 6 : 0;
    maker_layer_.set("layout_select00", layout);
    std::string states;
    for (int i = 0; i <= 24; ++i) states += std::to_string(i) + ":0,";
    maker_layer_.set("new_states", as::Value::string(states));
}

void NewCarScreen::model_icons() {
    model_layer_.set("car_num_select00", static_cast<double>(models_.size()));
    std::string icons;
    // Always 21 entries. Model 0 with icon 12 gives "0:0:12:0", a place past the list "20:2:0:0";
    // a model whose secret car is chosen shows that car's icon.
    for (int i = 0; i <= 20; ++i) {
        if (i) icons += ",";
        if (i < static_cast<int>(models_.size()))
            icons += std::to_string(i) + ":0:" + std::to_string(model_pair(i, secret_on(i)).second) + ":0";
        else
            icons += std::to_string(i) + ":2:0:0";
    }
    model_layer_.set("icon_states", as::Value::string(icons));
}

void NewCarScreen::model_info() {
    model_layer_.set("info_help_select00", 0.0);
    const PlcCar* car = cur_car();
    // Without a catalogue car the logo and texts of the last shown model stay.
    if (!car) return;
    if (model_layer_.loaded())
        put_atlas(model_layer_, "cmn_data00_car_logo_bg00.tga",
                  cached_texture(game_root() + "/data_jp/texture/logo_l/" + car->logo_large + ".nut"));
    car_texts(model_layer_, *car);
}

void NewCarScreen::car_texts(MenuLayer& layer, const PlcCar& car) {
    // Turns the catalogue's 0..5 into 4 to 9 gears, so 2 is shown as 6. Values outside the range
    // are clamped.
    const int gears = std::clamp(car.mission_number, 0, 5) + 4;
    layer.set_text("drive_speed00", full_width(std::to_string(gears)) + " " + msgdb("Brenu_common_1_47"));
    layer.set_text("drive_type00", msgdb("Brenu_common_1_48"));
    static const char* const kDrive[] = {"drive_common_8_0", "drive_common_8_2", "drive_common_8_3",
                                         "drive_common_8_1", "drive_common_8_1", "drive_common_8_1"};
    // Clamped to the table's six entries; the values 3, 4 and 5 share one text.
    layer.set_text("drive_type01", msgdb(kDrive[std::clamp(car.drive_system, 0, 5)]));
    layer.set_text("help_r3500", " ");
}

void NewCarScreen::color_name() {
    // The list is empty when the car has no named colours, and colour_ is 0 even then.
    if (colour_ < static_cast<int>(colours_.size()))
        colour_layer_.set_text("color_name00", msgdb_translate(colours_[colour_].name));
}

// Each constant ties a screen name to a function that makes a fresh screen, so no state is kept
// from one visit to the next by the screen object.
const FlowScreenRegistrar kRegisterDoubleEntry("double_entry", [] { return make_newcard_notice("double_entry"); });
const FlowScreenRegistrar kRegisterFullTune("full_tune_ticket", [] { return make_newcard_notice("full_tune_ticket"); });
const FlowScreenRegistrar kRegisterHp600("hp600_ticket", [] { return make_newcard_notice("hp600_ticket"); });
const FlowScreenRegistrar kRegisterDisused("disused_car_info", [] { return make_newcard_notice("disused_car_info"); });
const FlowScreenRegistrar kRegisterCardInfo("card_info", [] { return make_newcard_notice("card_info"); });
const FlowScreenRegistrar kRegisterFullTuneInfo("full_tune_info", [] { return make_newcard_notice("full_tune_info"); });
// The two names differ by one letter: "new_car" is the screen for a card, "new_card" the one for a
// guest.
const FlowScreenRegistrar kRegisterNewCar("new_car", [] { return std::make_unique<NewCarScreen>(false); });
const FlowScreenRegistrar kRegisterNewCard("new_card", [] { return std::make_unique<NewCarScreen>(true); });
const FlowScreenRegistrar kRegisterNameEntry("name_entry", [] { return make_name_entry_screen(false); });
const FlowScreenRegistrar kRegisterGhostName("ghost_search_name", [] { return make_name_entry_screen(true); });
const FlowScreenRegistrar kRegisterCarEntry("car_entry", [] { return make_car_entry_screen(); });

}  // namespace

const GpuTexture& newcard_clear_tex() {
    // Made at the first call and then shared by every caller, so the reference stays valid after
    // any screen has closed.
    static const GpuTexture blank = [] {
        GpuKeep keep;  // belongs to no screen's arena
        return make_solid(0, 0, 0, 0);
    }();
    return blank;
}

FlowCar made_new_car(const std::string& player_car, const std::string& name, int colour, bool manual,
                     bool full_tune, bool hp600) {
    FlowCar car;
    car.player_car = player_car;
    car.name = name;
    car.color = colour;
    car.gearbox_mt = manual;
    // The full-tune flag wins if both are set. Full tune gives tune 17, level 8, 4 story divisions
    // and 80 clears; 600 HP gives 10, 3, 1 and 20; a plain car 0, 1, 0 and 0.
    const int tune = full_tune ? 17 : hp600 ? 10 : 0;
    car.tune_power = car.tune_handling = tune;
    car.level = full_tune ? 8 : hp600 ? 3 : 1;
    car.odometer = 0;
    car.story = FlowStory{};
    car.story.st_clear_div_count = full_tune ? 4 : hp600 ? 1 : 0;
    car.story.st_clear_count = car.story.st_consecutive_wins_max = full_tune ? 80 : hp600 ? 20 : 0;
    car.st_play_count = 0;
    // Comes last because the text is worked out from the car's fields set above.
    car.status = car_status_text(car);
    return car;
}

}  // namespace vl
