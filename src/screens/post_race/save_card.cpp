// The end of a play: card saving ("save_card"), game over ("game_over"), the copied car's plays left
// ("copycar_play") and the copied car leaving the card ("delete_copy_car").
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "base/switches.h"
#include "data/msgdb.h"
#include "flow/card/card_files.h"
#include "flow/card/card_strings.h"
#include "flow/driver/menu_car.h"
#include "flow/driver/flow.h"
#include "flow/driver/menu_header.h"
#include "flow/server/server_queue.h"
#include "screens/post_race/after_race.h"
#include "screens/ghost/ghost_logos.h"
#include "screens/screen_kit.h"
#include "screens/attract/update_news.h"

namespace vl {

namespace {

// Closes a play with timed messages: the card is saved, game over leads back to the attract
// screen, and a copied car's remaining plays or its departure are shown. The screens share one
// pattern: load a movie, bring it in, wait for gas or a countdown, take it out and name the next
// screen some ticks later. Saving and the copied car's departure both lead to game over, which
// clears the user and the race state; the plays-left screen instead rejoins the road after the run
// result. Missing movies are tested for throughout, since the waits would otherwise depend on
// flags that never come.
constexpr const char* kContinueMessage = "DRIVE/continue/CMN_MSG_CONTINUE00";
constexpr const char* kGameOverMovie = "DRIVE/continue/B111_05_GAMEOVER00";
constexpr const char* kDeleteList = "DRIVE/continue/B161_01_DELETE_COPYCAR00";
constexpr const char* kCopycarMessage = "DRIVE/continue/CMN_MSG_COPYCAR00";
constexpr const char* kPlateMotion = "data_jp/flash/MOTION/DressUpRotationHeight04.MED";
constexpr const char* kAroundMotion = "data_jp/flash/MOTION/AroundCam01.MED";

// Brings the background in only when it is not up yet, so moving between these screens does not
// start it again.
void background(Flow& flow) {
    if (!flow.background_shown) flow.background_in();
}

// ---- card saving ----

class SaveCardScreen : public FlowScreen {
public:
    std::string tick(Flow& flow, const FlowInput& in) override;
    void layers(std::vector<MenuLayer*>& out) override { list_loaded(out, {layer_.get()}); }

private:
    ScreenClock clock_;
    // The flow frame at which the current message was loaded; the second message restarts it,
    // which is why the screen's clock is not used.
    int start_ = 0;
    int number_ = 2;
    // -1 until the message reports that it is in, then the ticks left of 300.
    int countdown_ = -1;
    int out_ = -1;
    std::unique_ptr<MenuLayer> layer_ = std::make_unique<MenuLayer>();

    void show(Flow& flow, int number);
};

// Each message gets a new layer, so the second one starts unplayed although both use the same
// movie. The counters are reset with it, which puts the new message through the same steps as the
// first.
void SaveCardScreen::show(Flow& flow, int number) {
    layer_ = std::make_unique<MenuLayer>();
    layer_->load(kContinueMessage, 30);
    number_ = number;
    start_ = flow.frame;
    countdown_ = -1;
    out_ = -1;
}

// Runs message 2 (saving) and then message 3 through one set of steps. A message is brought in 3
// frames after loading, stays for 300 ticks once it is in, and goes out; after 24 ticks message 2
// is replaced by 3, and after 23 ticks message 3 gives way to game over.
std::string SaveCardScreen::tick(Flow& flow, const FlowInput& in) {
    if (clock_.tick(flow)) {
        background(flow);
        show(flow, 2);
        // The card is written on the first tick, before the message is visible, so nothing done
        // later on this screen affects whether it is saved.
        card_write(flow.context, "saving");
    }
    // Counted from the step after the message started going out.
    if (out_ >= 0) {
        ++out_;
        if (number_ == 2 && out_ == 24) {
            show(flow, 3);
        } else if (number_ == 3 && out_ == 23) {
            return "game_over";
        }
    }
    // Taken only after the step above, because show() replaces the layer and a reference from
    // before it would point to a destroyed object.
    MenuLayer& layer = *layer_;
    const int d = flow.frame - start_;
    if (d == 3) {
        layer.set("msg_select00", double(number_));
        layer.in();
    }
    if (out_ < 0 && d > 3) {
        bool take_out = false;
        if (countdown_ > 0) {
            take_out = --countdown_ == 0;
            // Gas shortens message 3 only; the saving message runs its full time.
            if (number_ == 3 && key_pressed(in, FlowKey::gas)) {
                menu_tone(kToneDecide);
                take_out = true;
            }
        } else if (countdown_ < 0 && layer_flag(layer, "get_scene_flag_in")) {
            countdown_ = 300;
        } else if (!layer.loaded()) {
            take_out = true;  // a missing movie would never report its in-animation
        }
        if (take_out) {
            layer.out();
            out_ = 0;
        }
    }
    layer.tick();
    return {};
}

// ---- game over ----

class GameOverScreen : public FlowScreen {
public:
    std::string tick(Flow& flow, const FlowInput& in) override;
    void layers(std::vector<MenuLayer*>& out) override { list_loaded(out, {&layer_}); }

private:
    ScreenClock clock_;
    int countdown_ = -1;
    // -1 until the out-animation starts, then its age in ticks.
    int out_ = -1;
    bool fading_ = false;
    MenuLayer layer_;

    void keep_texts();
};

// The movie's own texts, stored in the text map under themselves so the layer draws them as they stand.
void GameOverScreen::keep_texts() {
    const Lmd& movie = layer_.movie;
    for (const auto& [id, ch] : movie.characters) {
        // Skips characters that are not text fields and those whose string index lies outside the
        // table.
        if (ch.kind != kLmdTextField || ch.initial_text >= movie.strings.size()) continue;
        std::string t = movie.strings[ch.initial_text];
        // A string that begins with a tag is cut to the text between its second closing bracket
        // and the next opening one: a paragraph tag, a font tag, the word END and a closing tag
        // give END. With fewer than two closing brackets nothing is left and the text is skipped.
        if (!t.empty() && t[0] == '<') {
            size_t second = t.find('>');
            if (second != std::string::npos) second = t.find('>', second + 1);
            if (second == std::string::npos) {
                t.clear();
            } else {
                const size_t end = t.find('<', second + 1);
                t = t.substr(second + 1, end == std::string::npos ? std::string::npos : end - second - 1);
            }
        }
        // Cuts at an embedded zero character; without one, find returns npos and the whole string
        // stays.
        t = t.substr(0, t.find('\0'));
        if (!t.empty()) layer_.set_text(t, t);
    }
}

// Ends in three stages that must follow one another: the countdown starts the fade, the finished
// fade starts the out-animation, and its end clears the play and returns to attract.
std::string GameOverScreen::tick(Flow& flow, const FlowInput& in) {
    FlowContext& ctx = flow.context;
    if (clock_.tick(flow)) {
        background(flow);
    }
    if (clock_.elapsed == 0 && layer_.load(kGameOverMovie, 10)) {
        layer_.set("chk_cardstatus00", 1.0);
        layer_.set("net_ad_select00", 0.0);
        keep_texts();
    }
    if (clock_.elapsed == 3) layer_.in();
    if (countdown_ >= 1 && !fading_) {
        const int before = countdown_--;
        // Gas is ignored at first: the count starts at 600, and 361 is what the 240th tick finds.
        // fading_ then stops the countdown, so the fade is started once.
        if (countdown_ == 0 || (before <= 361 && key_pressed(in, FlowKey::gas))) {
            fading_ = true;
            flow.fade_out(0.5f, false);
        }
    }
    // A missing movie never reports its in-animation: its countdown starts at once.
    if (clock_.elapsed >= 4 && countdown_ < 0 && (layer_flag(layer_, "get_scene_flag_in") || !layer_.loaded()))
        countdown_ = 600;
    // Waits for the fade to reach state 3 before the movie and background go out, so they leave
    // behind it.
    if (fading_ && out_ < 0 && flow.fade_state == 3) {
        out_ = 0;
        layer_.out();
        flow.background_out();
    }
    layer_.tick();
    if (out_ >= 0 && out_++ == 43) {
        // Everything the next player must not inherit is cleared here, at the last step, and the
        // fade made above is reversed so that the attract screen can be seen.
        net_clear_user(ctx);
        ctx.race_done = false;
        ctx.race_rank = -1;
        ctx.title_after_results = false;
        ctx.results_shown = false;
        flow.fade_in(0.5f);
        return "attract";
    }
    return {};
}

// ---- copied car's plays ----

class CopycarPlayScreen : public FlowScreen {
public:
    std::string tick(Flow& flow, const FlowInput& in) override;
    void layers(std::vector<MenuLayer*>& out) override { list_loaded(out, {&layer_}); }

private:
    ScreenClock clock_;
    int out_ = -1;
    int countdown_ = 0;
    MenuLayer layer_;
};

std::string CopycarPlayScreen::tick(Flow& flow, const FlowInput& in) {
    FlowContext& ctx = flow.context;
    if (clock_.tick(flow)) {
        background(flow);
    }
    if (clock_.elapsed == 0) {
        const FlowCar* car = ctx.card_car();
        // No car is treated like no plays left. With 3 plays the movie shows message 7 and the
        // number 3; with 0 it shows message 8 and no number.
        const int plays = car ? car->copied_car_plays : 0;
        if (layer_.load(kContinueMessage, 30)) {
            layer_.set("msg_select00", plays > 0 ? 7.0 : 8.0);
            if (plays > 0) layer_.set("sel_nums00", double(plays));
        }
        std::fprintf(stderr, "flow: frame %d: copycar_play (B111_1_5, %d plays left)\n", flow.frame, plays);
    } else if (clock_.elapsed == 3) {
        layer_.in();
        countdown_ = 600;
    } else if (clock_.elapsed > 3 && out_ < 0) {
        countdown_ = std::max(countdown_ - 1, 0);
        // A press while the message is still coming in has no effect, neither tone nor closing.
        const bool by_gas = key_pressed(in, FlowKey::gas) && layer_flag(layer_, "get_scene_flag_in");
        if (by_gas) menu_tone(kToneDecide);
        if (by_gas || countdown_ == 0 || !layer_.loaded()) {
            layer_.out();
            out_ = 0;
        }
    }
    layer_.tick();
    // Tested on the closing tick as 0, so the screen leaves 23 ticks later. A car with 0 plays is
    // then sent on to the new-car screen by after_run_result.
    if (out_ >= 0 && out_++ == 23) return after_run_result(ctx);
    return {};
}

// ---- the copied car leaving the card ----

class DeleteCopyCarScreen : public FlowScreen {
public:
    std::string tick(Flow& flow, const FlowInput& in) override;
    void layers(std::vector<MenuLayer*>& out) override { list_loaded(out, {&list_, &message_}); }
    void offscreen() override {
        for (MenuCar3D& plate : plates_) plate.render();
        bg_car_.render();
    }

private:
    ScreenClock clock_;
    // 0 while the list comes in, 1 for the first message, 3 for the second, 4 while the list goes
    // out.
    int phase_ = 0;
    // -1 while a message is up; from 0 on it counts the ticks of waiting for it to go out.
    int message_out_ = -1;
    int end_ = 0;
    // The frame at which the list comes in; build_cars moves it back according to the number of
    // cars.
    int in_frame_ = 2;
    int countdown_ = 0;
    MenuLayer list_;
    MenuLayer message_;
    MenuCar3D plates_[5];
    MenuCar3D bg_car_;
    std::vector<FlowCar> cars_;  // the list as shown: the card's cars with the leaving copied car

    void build(Flow& flow);
    void build_cars(int pending);
    void message_in(int select);
};

void DeleteCopyCarScreen::build(Flow& flow) {
    FlowContext& ctx = flow.context;
    if (list_.load(kDeleteList, 10)) {
        cars_ = ctx.card.cars;
        std::vector<FlowCar>& cars = cars_;
        int pending = -1;
        // The leaving car is already off the card, so it is put back into this screen's copy, just
        // behind slot new_car_value. With 3 cars and value 1 it lands at index 2; value 3 would
        // give 4 and is held to 3, the end of the list.
        if (ctx.new_car_value >= 0 && !ctx.removed_copy_car.player_car.empty()) {
            pending = std::min<int>(static_cast<int>(cars.size()), ctx.new_car_value + 1);
            cars.insert(cars.begin() + pending, ctx.removed_copy_car);
        }
        std::string icons, classes;
        for (int i = 0; i < 5; ++i) {
            const std::string n = std::to_string(i);
            if (i > 0) {
                icons += ",";
                classes += ",";
            }
            // All five rows get an entry, so the movie receives complete lists even for a card
            // with fewer cars.
            if (i >= static_cast<int>(cars.size())) {
                icons += n + ":5:0:0:0:0:0";
                classes += n + ":0:0";
                continue;
            }
            const FlowCar& car = cars[size_t(i)];
            icons += n + ":0:0:0:0:0:0:0:" +
                     (i == pending ? "1:" + std::to_string(std::max(car.copied_car_plays, 0)) : std::string("0:0"));
            classes += class_state_item(i, car.level);
            list_.set("user_name0" + n, as::Value::string(car.driver.empty() ? ctx.card.driver : car.driver));
            set_title_text(list_, "user_shogo0" + n, car.title, " ");
            list_.set("user_car_status00_0" + n, as::Value::string(car.status));
        }
        list_.set("mock_icon_states", as::Value::string(icons));
        list_.set("class_states", as::Value::string(classes));
        build_cars(pending);
    }
    if (message_.load(kCopycarMessage, 13)) {
        message_.set("net_ad_select00", 0.0);
        message_.set("text_ktcrd_msg00", as::Value::string(msgdb("B111_6_0")));
        message_.set("text_ktcrd_msg01", as::Value::string(msgdb("B111_6_1")));
    }
    std::fprintf(stderr, "flow: frame %d: delete_copy_car (B161_1)\n", flow.frame);
}

// The plates of the listed cars (stills) and the leaving copied car alone turning behind them.
void DeleteCopyCarScreen::build_cars(int pending) {
    const int shown = std::min<int>(static_cast<int>(cars_.size()), 5);
    // Slot 0 turns when no car is leaving or the leaving one lies beyond the fifth row.
    int remembered = 0;
    std::vector<const FlowCar*> listed;
    for (int i = 0; i < shown; ++i) {
        const FlowCar& car = cars_[size_t(i)];
        const std::string n = "0" + std::to_string(i);
        if (const GpuTexture* logo = car_logo(car.player_car, false)) put_atlas(list_, "cmn_car_logo_s0" + n + ".tga", *logo);
        MenuCar3D& plate = plates_[i];
        if (plate.open({&car}, kPlateMotion, true, 624, 352, 0)) {
            // One fixed frame of the motion, rendered once, makes the plate a still; only the car
            // behind the list keeps moving.
            plate.set_frame(25);
            plate.render_once = true;
            plate.put(list_, "cmn_car_dummy11_" + n + ".tga", false);
        }
        if (i == pending) remembered = i;
        listed.push_back(&car);
    }
    if (shown == 0) return;
    if (bg_car_.open(listed, kAroundMotion, true, 1360, 768, 0)) {
        // The scene is opened with all the listed cars and then shows just one of them.
        for (int i = 0; i < shown; ++i) bg_car_.show_car(i, i == remembered);
        bg_car_.put(list_, "cmn_car_dummy00.tga", false);
    }
    // The list waits 20 ticks per car before coming in: 4 cars give frame 82. With no cars shown,
    // the early return leaves it at 2.
    in_frame_ = shown * 20 + 2;
    std::fprintf(stderr, "flow: delete_copy_car: %d cars listed, slot %d turning (%s)\n", shown, remembered,
                 cars_[size_t(remembered)].player_car.c_str());
}

// Used for both messages on one layer. message_out_ must be -1 again by now, or tick would take
// the new message for one already going out.
void DeleteCopyCarScreen::message_in(int select) {
    message_.set("msg_select00", double(select));
    message_.in();
    countdown_ = 600;
}

std::string DeleteCopyCarScreen::tick(Flow& flow, const FlowInput& in) {
    if (clock_.tick(flow)) {
        background(flow);
        build(flow);
    }
    // Works on the first tick too, because build() has set in_frame_ by then.
    if (clock_.elapsed == in_frame_) list_.in();
    for (MenuCar3D& plate : plates_) plate.tick();
    bg_car_.tick();
    std::string next;
    if (phase_ == 0 && clock_.elapsed > in_frame_) {
        // The 120-tick limit keeps the screen going even if the list never reports that it is in.
        if (layer_flag(list_, "get_scene_flag_in") || !list_.loaded() || clock_.elapsed - in_frame_ >= 120) {
            phase_ = 1;
            message_in(0);
        }
    } else if ((phase_ == 1 || phase_ == 3) && message_out_ < 0) {
        countdown_ = std::max(countdown_ - 1, 0);
        const bool by_gas = key_pressed(in, FlowKey::gas) && layer_flag(message_, "get_scene_flag_in");
        if (by_gas) menu_tone(kToneDecide);
        if (by_gas || countdown_ < 1 || !message_.loaded()) {
            message_.out();
            message_out_ = 0;
        }
    } else if (phase_ == 1 || phase_ == 3) {
        // The counter advances only while neither the flag nor a missing movie ends the wait, and
        // 120 ticks end it in any case.
        if (layer_flag(message_, "get_scene_flag_out") || !message_.loaded() || ++message_out_ >= 120) {
            message_out_ = -1;
            if (phase_ == 1) {
                phase_ = 3;
                // A test hook stands in for the copied car's period end.
                int64_t period_end = static_cast<uint32_t>(flow.context.copy_car_period);
                if (const auto v = switch_value("VL_FLOW_COUPON_END")) period_end = std::atoll(v->c_str());
                // 0 means no period end is set and so is never over. If the period is over, the
                // list stays behind message 6; otherwise it goes out while message 1 comes in.
                const bool over = period_end != 0 && static_cast<int64_t>(std::time(nullptr)) >= period_end;
                if (!over) list_.out();
                std::fprintf(stderr, "flow: frame %d: delete_copy_car: %s\n", flow.frame,
                             over ? "B161_6 (period over)" : "B161_2");
                message_in(over ? 6 : 1);
            } else {
                phase_ = 4;
                // Sends out a list that was kept for message 6; one that has already gone is not
                // started again.
                if (!layer_flag(list_, "get_scene_flag_out")) list_.out();
            }
        }
    } else if (phase_ == 4) {
        ++end_;
        // At least 24 ticks pass even if the list is already out, and after 120 the screen leaves
        // without its flag.
        if (end_ >= 24 && (layer_flag(list_, "get_scene_flag_out") || !list_.loaded() || end_ > 120))
            next = "game_over";
    }
    list_.tick();
    message_.tick();
    return next;
}

// These names are what other screens return to get here: the run result names "copycar_play", and
// the continue question names "save_card" or "game_over".
const FlowScreenRegistrar kSaveCard("save_card", [] { return std::make_unique<SaveCardScreen>(); });
const FlowScreenRegistrar kGameOver("game_over", [] { return std::make_unique<GameOverScreen>(); });
const FlowScreenRegistrar kCopycarPlay("copycar_play", [] { return std::make_unique<CopycarPlayScreen>(); });
const FlowScreenRegistrar kDeleteCopyCar("delete_copy_car", [] { return std::make_unique<DeleteCopyCarScreen>(); });

}  // namespace

}  // namespace vl
