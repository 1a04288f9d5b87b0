// The car select screen: the card's first five cars as plates (or the new-car card), a 30-second choice,
// then the ticket screens, the copied-car notice or the car-data road; in the trial and the store event an
// event list without the new-car card and without copied cars, with its cannot-use and matching-failure
// paths.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "audio/sys_sound.h"
#include "base/switches.h"
#include "base/text.h"
#include "data/folders.h"
#include "data/msgdb.h"
#include "flow/card/card_strings.h"
#include "flow/driver/flow.h"
#include "flow/driver/menu_car.h"
#include "flow/driver/menu_header.h"
#include "flow/driver/pointer_targets.h"
#include "flow/server/server_attract.h"
#include "flow/server/server_events.h"
#include "screens/screen_kit.h"
#include "screens/entry/entry_icon.h"
#include "screens/events/expedition.h"
#include "screens/attract/update_news.h"

namespace vl {

namespace {

constexpr const char* kNormalList = "DRIVE/entry/B051_03_01_CAR_SEL00";
constexpr const char* kEventList = "DRIVE/event_mode/B141_05_CAR_SEL00";
constexpr const char* kNoticeMovie = "DRIVE/entry/CMN_MSG_ENTRY00";
constexpr const char* kConnectMovie = "DRIVE/cmn/B021_17_CNCTWAIT00";
constexpr const char* kEventMessage = "DRIVE/event_mode/CMN_MSG_EVENT00";
constexpr const char* kTrialMessage = "DRIVE/cmn/CMN_MSG_TRIAL00";
// Initial value of bg_start_, far above the elapsed_ counts it is compared with, so show_bg_car
// and the background tick stay out of play until build_background has set the real start frame.
constexpr int kNotBuilt = 1073741824;
constexpr const char* kPlateMotion = "data_jp/flash/MOTION/DressUpRotationHeight04.MED";
constexpr const char* kAroundMotion = "data_jp/flash/MOTION/AroundCam01.MED";

void set_text_value(MenuLayer& layer, const std::string& key, const std::string& text) {
    layer.set(key, as::Value::string(text));
}

// The cap of five matches the size of plates_, and the code that indexes a plate or a list slot
// relies on it. The card itself may hold more cars.
int listed(const FlowCard& card) { return std::min<int>(static_cast<int>(card.cars.size()), 5); }

// Zero already counts as copied; a negative copied_car_plays marks an ordinary car.
bool copied(const FlowCar& car) { return car.copied_car_plays >= 0; }

// 3 with a copied car on a card of more than four cars, 2 for a full card, else 0 (the new-car card usable).
int new_car_lock(const FlowContext& ctx) {
    const auto& cars = ctx.card.cars;
    const bool has_copy = std::any_of(cars.begin(), cars.end(), copied);
    // Tested first, so a copied car wins over a full card. Five cars with one copy give 3, four
    // cars with one copy give 0, and 200 cars without a copy give 2.
    if (has_copy && cars.size() > 4) return 3;
    return cars.size() < 200 ? 0 : 2;
}

// Log text. Full-tune comes before 600 HP, the same order in which decided() picks the ticket
// screen.
const char* ticket_text(const FlowCard& card) {
    if (card.tickets > 0) return "full-tune ticket";
    if (card.tickets_600 > 0) return "600 HP ticket";
    return "no ticket";
}

// A message window (cannot-use, matching failure, copied-car notice): its own frame and out counters.
struct Message {
    int frame = -1;      // -1 not started
    int out = -1;        // -1 while up
    // The cannot-use and failure windows load 600 at their frame 0. The notice holds -1 until its
    // in motion has finished and then takes 1800, so there -1 means "not counting yet" and 0 means
    // "close".
    int countdown = 0;   // frames
    MenuLayer layer;
};

// tick() hands a frame to one stage, tested in this order: queued news, the failure window, the
// cannot-use window, decided() after a decision, select() before it. A window or the decision is
// started by setting its frame counter to 0, and the earlier stage wins when several are set.
// enter() must run before the first tick, because it sets start_ and the kind of list.
class CarSelectScreen : public FlowScreen {
public:
    void enter(Flow& flow) override;
    std::string tick(Flow& flow, const FlowInput& in) override;
    void layers(std::vector<MenuLayer*>& out) override;
    void offscreen() override;
    bool pointer(FlowPointerMap& map) override;

private:
    Message cannot_use_;
    Message failure_;
    // Set by connect() at decision frame 44 and acted on at frames 48 and 61, so the connecting
    // window still plays its in and out motion after a failed load.
    bool load_failed_ = false;
    UpdateNews news_;
    int notice_state_ = 0;  // 0 not yet, 1 showing, 2 done
    Message notice_;
    // The flow frame from which elapsed_ counts. News moves it forward while it shows, so the
    // timeline's frame 1 comes after the last news and no load step is skipped.
    int start_ = 0;
    // 0 is the new-car card and 1 to 5 are the cars, in both lists. In the event list 0 means that
    // no car can be used. The event movie counts its plates from 0, hence the "- 1" wherever the
    // value is handed over.
    int selection_ = 0;
    int elapsed_ = 0;
    // -1 while choosing, afterwards the frames since the decision; it stands still at 44 while the
    // copied-car notice is up.
    int decision_ = -1;
    bool new_car_ = false;
    bool trial_ = false;
    bool event_list_ = false;
    MenuHeader header_;
    MenuFooter footer_;
    MenuLayer list_;
    MenuLayer connect_;
    MenuCar3D plates_[5];
    MenuCar3D bg_car_;
    int bg_start_ = kNotBuilt;
    NewsBanner banner_;
    // Kept from enter() for connect(), which is not handed the flow.
    FlowContext* ctx_ = nullptr;

    void timeline(Flow& flow);
    void build_plates(const FlowContext& ctx);
    void build_background(const FlowContext& ctx);
    void show_bg_car(int selection);
    void list_in(Flow& flow);
    int trial_step(const FlowContext& ctx, int selection, bool forward) const;
    void select(Flow& flow, const FlowInput& in);
    std::string decided(Flow& flow, const FlowInput& in);
    void connect();
    bool notice(Flow& flow, const FlowInput& in);
    std::string cannot_use(Flow& flow, const FlowInput& in);
    std::string matching_failure(Flow& flow, const FlowInput& in);
    bool news_step(Flow& flow, const FlowInput& in);
    void tick_ordinary();
};

void CarSelectScreen::enter(Flow& flow) {
    FlowContext& ctx = flow.context;
    ctx_ = &ctx;
    start_ = flow.frame;
    // A test hook, read once per run: later entries keep the state the flow set.
    static bool trial_state_read = false;
    if (!trial_state_read) {
        trial_state_read = true;
        // The override has to come before trial_ is worked out from matching_state just below.
        if (const auto v = switch_value("VL_TRIAL_STATE")) ctx.matching_state = std::atoi(v->c_str());
    }
    trial_ = ctx.matching_state > 5;
    // A store event with an empty card gets the normal list, where the new-car card can still be
    // chosen. A trial with an empty card gets the event list and ends in the cannot-use window,
    // because selection_ stays 0 there.
    event_list_ = trial_ || (ctx.store_event && !ctx.card.cars.empty());
    if (!flow.background_shown) flow.background_in();
    header_.load(20);
    for (int kind : {4, 6})
        if (net_announce(kind) && net_contents(kind, nullptr)) news_.queue.push_back(kind);
}

void CarSelectScreen::layers(std::vector<MenuLayer*>& out) {
    // From its frame 0 the failure window is the one layer handed out; the list, header and footer
    // vanish from the picture although matching_failure goes on ticking them.
    if (failure_.frame >= 0) {
        list_loaded(out, {&failure_.layer});
        return;
    }
    list_loaded(out, {&list_, &banner_, &connect_, &header_, &footer_, &notice_.layer, &cannot_use_.layer});
    if (news_.showing && news_.layer) list_loaded(out, {news_.layer.get()});
}

void CarSelectScreen::offscreen() {
    for (MenuCar3D& plate : plates_) plate.render();
    bg_car_.render();
}

bool CarSelectScreen::pointer(FlowPointerMap& map) {
    if (failure_.frame >= 0 || cannot_use_.frame >= 0 || news_.showing) return false;
    // Plates become pointer targets from frame 81, while select() already takes keys from frame
    // 61. After a decision none are offered.
    if (decision_ < 0 && list_.loaded() && elapsed_ > 80) {
        map.current = selection_ - (event_list_ ? 1 : 0);
        map.add_items(list_, 6, 0, "scn00/mc_item%02d", 0.86f);
    }
    return true;
}

// Writes into list_, so the list movie must be loaded first; timeline() calls it only when that
// load succeeded.
void CarSelectScreen::build_plates(const FlowContext& ctx) {
    const FlowCard& card = ctx.card;
    for (int i = 0; i < listed(card); ++i) {
        const FlowCar& car = card.cars[size_t(i)];
        const std::string n = two_digits(i);
        const CarSpec spec = car_spec(car.player_car, 0);
        put_atlas(list_, "cmn_car_logo_s0" + n + ".tga", small_logo_texture(spec.logo_small));
        const std::string atlas = "cmn_car_dummy11_" + n + ".tga";
        MenuCar3D& plate = plates_[i];
        // A plate is a still: one car, posed at frame 25 of the motion and marked to render once.
        if (plate.open({&car}, kPlateMotion, true, 624, 352, 0)) {
            plate.set_frame(25);
            plate.render_once = true;
            plate.put(list_, atlas, false);
        } else if (!spec.icon.empty()) {
            // Without the 3D still the car's icon picture stands in.
            put_atlas(list_, atlas, car_icon_texture(spec.icon));
        }
        // A car without a driver name of its own shows the card's.
        const std::string& driver = car.driver.empty() ? card.driver : car.driver;
        set_text_value(list_, "user_name" + n, driver);
        std::fprintf(stderr, "flow: car select plate %d: %s, %s\n", i, driver.c_str(), car.player_car.c_str());
        set_title_text(list_, "user_shogo" + n, car.title, " ");
        set_text_value(list_, "user_car_status00_" + n, car.status);
    }
}

// The first four cars turning behind the plates, all hidden until the background start frame.
void CarSelectScreen::build_background(const FlowContext& ctx) {
    std::vector<const FlowCar*> cars;
    // Four cars at most, although the list shows five: with the fifth plate highlighted,
    // show_bg_car matches no index and the background is left without a car.
    for (size_t i = 0; i < ctx.card.cars.size() && i < 4; ++i) cars.push_back(&ctx.card.cars[i]);
    if (bg_car_.open(cars, kAroundMotion, true, 1360, 768, 0)) {
        for (int i = 0; i < int(cars.size()); ++i) bg_car_.show_car(i, false);
        bg_car_.put(list_, "cmn_car_dummy00.tga", false);
    } else {
        // The movie's placeholder is replaced even when the cars can't be opened, here by a
        // transparent picture.
        put_atlas(list_, "cmn_car_dummy00.tga", MenuCar3D::transparent());
    }
    // Twenty frames per car plus 21: one car starts at frame 41, four cars at 101. The start can
    // therefore fall before or after list_in at frame 60, and tick_ordinary copes with both.
    bg_start_ = static_cast<int>(cars.size()) * 20 + 21;
}

// The highlighted car alone in the background; the new-car card changes nothing.
void CarSelectScreen::show_bg_car(int selection) {
    if (selection <= 0) return;
    for (int i = 0; i < 4; ++i) bg_car_.show_car(i, i == selection - 1);
}

// Runs once, at frame 60, and sets the first selection_, so it must come before select(), which
// starts at frame 61.
void CarSelectScreen::list_in(Flow& flow) {
    FlowContext& ctx = flow.context;
    const FlowCard& card = ctx.card;
    const int cars = listed(card);
    if (event_list_) {
        set_text_value(header_, "sub_txt00", trial_ ? msgdb("B092_7_0") : std::string());
        header_.set("header_layout_sel00", trial_ ? 1.0 : 0.0);
        list_.set("rental_sel00", trial_ ? 1.0 : 0.0);
        if (trial_)
            std::fprintf(stderr, "flow: frame %d: car select: B141_5 (the trial's, matching_state %d), %d cars\n",
                         flow.frame, ctx.matching_state, static_cast<int>(card.cars.size()));
        else
            std::fprintf(stderr, "flow: frame %d: car select: B141_5 (the store event's ChoiceCar), %d cars\n",
                         flow.frame, static_cast<int>(card.cars.size()));
    }
    // trial_ was taken from a state above 5, so with an unchanged state this is 1 for 6 to 16 and
    // 0 from 17 on.
    const int bg = (trial_ && ctx.matching_state >= 1 && ctx.matching_state <= 16) ? 1 : 0;
    header_.in(1, bg, 0);
    footer_.in(1, {1, 2});

    const int lock = new_car_lock(ctx);
    const int b = card.tickets > 0 ? 2 : card.tickets_600 > 0 ? 1 : 0;
    // Item 0 describes the new-car card, and both ticket counts are capped at 9 to stay one digit.
    // With no lock, 2 full-tune and 12 600 HP tickets it reads "0:0:2:0:9:1:2".
    std::string icons = "0:" + std::to_string(lock != 0 ? 7 : 0) + ":" + std::to_string(b) + ":" +
                        std::to_string(lock) + ":" + std::to_string(std::min(card.tickets_600, 9)) + ":" +
                        std::to_string(card.tickets > 0 ? 1 : 0) + ":" + std::to_string(std::min(card.tickets, 9));
    std::string classes;
    for (int i = 1; i <= 5; ++i) {
        // A slot without a car gets 5 as its second number, a filled one 0. With two cars, items 1
        // and 2 are filled and 3 to 5 are empty.
        icons += "," + std::to_string(i) + (cars < i ? ":5:0:0:0:0:0" : ":0:0:0:0:0:0:0:0:0:0:0");
        if (i > 1) classes += ",";
        if (i <= cars) {
            const int level = card.cars[size_t(i - 1)].level;
            classes += class_state_item(i, level);
        } else {
            // Empty slots are written too, so the text has five items for any number of cars.
            classes += std::to_string(i) + ":0:0";
        }
    }
    set_text_value(list_, "icon_states", icons);
    set_text_value(list_, "class_states", classes);

    selection_ = 0;
    // Returns to the car chosen before if it is among the listed ones: car_index 2 gives selection
    // 3. A negative index, or one past the listed cars, falls back to the first car.
    if (!card.cars.empty()) selection_ = (ctx.car_index >= 0 && ctx.car_index < cars) ? ctx.car_index + 1 : 1;
    // Copied cars can't be chosen in the event list, so the start moves to the first listed car
    // that isn't a copy. If all listed cars are copies, selection_ stays 0.
    if (event_list_ && selection_ > 0 && copied(card.cars[size_t(selection_ - 1)])) {
        selection_ = 0;
        for (int i = 0; i < cars; ++i)
            if (!copied(card.cars[size_t(i)])) {
                selection_ = i + 1;
                break;
            }
    }
    list_.set("sel_select00", double(event_list_ ? std::max(selection_ - 1, 0) : selection_));
    list_.in();
    banner_.in();
    // Takes effect in this same tick, because tick() tests cannot_use_ after timeline(). select()
    // is then never reached, which is why it need not handle an event list without a usable car.
    if (event_list_ && selection_ == 0) cannot_use_.frame = 0;
}

// The cases compare for equality, so a step runs in its one frame and would be lost if elapsed_
// jumped over it. Loading comes at frame 1, well before the list moves in at 60.
void CarSelectScreen::timeline(Flow& flow) {
    switch (elapsed_) {
        case 1:
            footer_.load(20);
            if (list_.load(event_list_ ? kEventList : kNormalList, 10)) {
                build_plates(flow.context);
                build_background(flow.context);
            }
            banner_.load(15);
            break;
        case 2: header_.set("out_anime_type", 0.0); break;
        case 3:
            if (!event_list_) list_.set("popup_win_open00", 0.0);
            banner_.setup();
            break;
        case 60: list_in(flow); break;
        // Same frame as the first select(), which ticks the countdown; timeline() runs earlier in
        // the tick, so the 30 seconds are set by then.
        case 61: header_.start_countdown(30); break;
        default: break;
    }
}

// Walks past copied cars and returns the old selection when it runs off either end. With car 2 a
// copy, forward from 1 gives 3; if 3 is a copy too and the last one listed, it gives 1. The result
// never becomes 0.
int CarSelectScreen::trial_step(const FlowContext& ctx, int selection, bool forward) const {
    const int step = forward ? 1 : -1;
    const int top = listed(ctx.card);
    int target = selection + step;
    while (true) {
        if (target < 1 || target > top) return selection;
        if (!copied(ctx.card.cars[size_t(target - 1)])) return target;
        target += step;
    }
}

void CarSelectScreen::select(Flow& flow, const FlowInput& in) {
    FlowContext& ctx = flow.context;
    int candidate = selection_;
    const int lock = new_car_lock(ctx);
    if (event_list_) {
        // Both keys start from selection_, so with left and right in one frame right wins.
        if (key_pressed(in, FlowKey::left)) candidate = trial_step(ctx, selection_, false);
        if (key_pressed(in, FlowKey::right)) candidate = trial_step(ctx, selection_, true);
    } else {
        // With a lock the new-car card is out of reach and left stops at the first car. A lock
        // implies at least one car, so 1 is a valid selection.
        if (key_pressed(in, FlowKey::left)) candidate = std::max(selection_ - 1, lock != 0 ? 1 : 0);
        if (key_pressed(in, FlowKey::right)) candidate = std::min({selection_ + 1, listed(ctx.card)});
        candidate = std::max(candidate, 0);
    }
    if (candidate != selection_) {
        menu_tone(kToneCursor);
        selection_ = candidate;
        // Before bg_start_ nothing is shown yet; a move made by then is picked up by tick_ordinary
        // when that frame arrives.
        if (elapsed_ >= bg_start_) show_bg_car(selection_);
        if (!event_list_) list_.set("popup_win_open00", 0.0);
        list_.set("sel_select00", double(selection_ - (event_list_ ? 1 : 0)));
    }
    // Comes after the cursor move, so gas or time-up in the same frame decides on the newly
    // highlighted plate. The countdown is ticked on every call, before the early return.
    const bool time_up = header_.tick_countdown();
    if (!time_up && !key_pressed(in, FlowKey::gas)) return;
    decision_ = 0;
    new_car_ = !event_list_ && selection_ == 0;
    menu_tone(kToneDecide);
    const char* suffix = time_up ? " (time up)" : "";
    if (new_car_) {
        std::fprintf(stderr, "flow: the new-car card (%s)%s\n", ticket_text(ctx.card), suffix);
    } else {
        // Zero-based index into the card's cars. The new-car branch leaves car_index as it was.
        ctx.car_index = std::max(selection_ - 1, 0);
        std::fprintf(stderr, "flow: car %d (%s)%s\n", ctx.car_index, ctx.selected_car()->player_car.c_str(), suffix);
    }
    list_.set("get_scene_inout", 2.0);
}

// The copied-car notice inside decision frame 44; true while it runs.
bool CarSelectScreen::notice(Flow&, const FlowInput& in) {
    // decided() calls this in place of counting on, so decision_ stays at 44 until the state
    // becomes 2.
    if (notice_state_ != 1) return false;
    ++notice_.frame;
    if (notice_.frame == 2) notice_.layer.in();
    if (notice_.frame > 2) {
        if (notice_.out < 0) {
            const bool in_done = notice_.layer.loaded() && layer_flag(notice_.layer, "get_scene_flag_in");
            // The 1800 frames start when the in motion is done; gas is ignored before that as
            // well.
            if (in_done && notice_.countdown < 0) notice_.countdown = 1800;
            else if (notice_.countdown > 0) --notice_.countdown;
            // A notice that failed to load closes at once, so it can't hold up the decision.
            bool close = !notice_.layer.loaded() || notice_.countdown == 0;
            if (in_done && key_pressed(in, FlowKey::gas)) {
                menu_tone(kToneDecide);
                close = true;
            }
            if (close) {
                notice_.layer.out();
                notice_.out = 0;
            }
        } else if (!notice_.layer.loaded() || layer_flag(notice_.layer, "get_scene_flag_out") || ++notice_.out >= 60) {
            // Reached by the movie's out flag, or after 60 frames if that never comes. State 2
            // also keeps frame 44 from opening the notice again.
            notice_state_ = 2;
        }
    }
    // While the notice is up tick() returns before tick_ordinary, so the layers behind it are
    // moved here. The background car isn't, and stands still.
    notice_.layer.tick();
    header_.tick();
    footer_.tick();
    list_.tick();
    banner_.tick();
    return notice_state_ == 1;
}

// The connecting window; the event list reloads the chosen car from the server (a blocking call).
void CarSelectScreen::connect() {
    connect_.load(kConnectMovie, 40);
    // In the normal list nothing is reloaded, so load_failed_ stays false there.
    if (event_list_ && !net_load_car_again(*ctx_)) load_failed_ = true;
}

// A fixed schedule counted from the decision: 20 list and header out, 44 new-car exit, notice or
// connect, 46 to 48 the connecting window, 61 the next screen. A non-empty return names that
// screen; empty means stay.
std::string CarSelectScreen::decided(Flow& flow, const FlowInput& in) {
    FlowContext& ctx = flow.context;
    if (decision_ == 44 && notice_state_ == 1) {
        // The rest of frame 44 waits for the notice to close.
        if (!notice(flow, in)) connect();
        return {};
    }
    ++decision_;
    const int d = decision_;
    if (d == 20) {
        header_.out();
        footer_.out();
        list_.set("get_scene_inout", 3.0);
        banner_.out();
    } else if (d == 44) {
        // A new car leaves here without the connecting window, full-tune ticket first, then 600
        // HP, then the plain new-car road.
        if (new_car_) {
            if (ctx.card.tickets > 0) return "full_tune_ticket";
            if (ctx.card.tickets_600 > 0) return "hp600_ticket";
            return "new_car";
        }
        const FlowCar* car = ctx.card_car();
        // Exactly 5 shows the notice; a copied car with another count goes straight on to
        // connect().
        if (!event_list_ && notice_state_ == 0 && car && car->copied_car_plays == 5) {
            notice_state_ = 1;
            notice_.frame = 0;
            notice_.countdown = -1;
            if (notice_.layer.load(kNoticeMovie, 30)) notice_.layer.set("msg_select00", 14.0);
            std::fprintf(stderr, "flow: frame %d: copied car notice (B051_3_1 NoticeCopyCar)\n", flow.frame);
            return {};
        }
        connect();
    } else if (d == 46) {
        connect_.set("layout_select00", 0.0);
        connect_.set("msg_select00", 0.0);
    } else if (d == 47) {
        connect_.in();
    } else if (d == 48) {
        connect_.out();
        // The card is given up and the error noted here, 13 frames before the screen changes.
        if (load_failed_) {
            ctx.card_in = false;
            ctx.net_error = 1;
            std::fprintf(stderr, "flow: frame %d: B141_5 Load Car failed: result 0\n", flow.frame);
        }
    } else if (d == 61) {
        if (load_failed_) {
            if (trial_) {
                // The next tick goes to matching_failure, because tick() tests failure_ before
                // decision_; the count stays at 61.
                failure_.frame = 0;
                return {};
            }
            std::fprintf(stderr, "flow: B141_5 result 0 -> TimeupCarSelect\n");
            return "new_card";
        }
        if (ctx.store_event && !trial_) return "data_check";
        return car_data_check_next(ctx);
    }
    return {};
}

// Takes over the whole tick once list_in has found no usable car: window in, wait for gas or 600
// frames, then a walk-out on the same 20 and 44 frame marks as decided().
std::string CarSelectScreen::cannot_use(Flow& flow, const FlowInput& in) {
    FlowContext& ctx = flow.context;
    Message& m = cannot_use_;
    std::string next;
    if (m.frame == 0) {
        if (m.layer.load(kEventMessage, 13)) m.layer.set("msg_select00", 5.0);
        m.layer.in();
        m.countdown = 600;
        std::fprintf(stderr, "flow: frame %d: car select: B141_5 CannotUseCar (only the copied car): B141_7\n",
                     flow.frame);
    } else if (m.out < 0) {
        m.countdown = std::max(m.countdown - 1, 0);
        // Gas counts once the window is fully in. The countdown runs from the start, and a window
        // that did not load closes on the next frame.
        const bool by_gas = key_pressed(in, FlowKey::gas) && layer_flag(m.layer, "get_scene_flag_in");
        if (by_gas || m.countdown < 1 || !m.layer.loaded()) {
            m.layer.out();
            ctx.card_in = false;
            m.out = 0;
        }
    } else {
        ++m.out;
        if (m.out == 20) {
            header_.out();
            footer_.out();
            list_.set("get_scene_inout", 3.0);
            banner_.out();
        } else if (m.out == 44) {
            if (trial_) {
                // The trial adds the matching-failure window before it leaves; the other two
                // branches leave directly.
                failure_.frame = 0;
            } else if (ctx.countdown_left < 2) {
                std::fprintf(stderr, "flow: B141_5 result 1 -> TimeupCarSelect\n");
                next = "new_card";
            } else {
                // The card screen goes on with one second less: 15 left restarts at 14. Since
                // fewer than 2 took the branch above, the new start is at least 1.
                ctx.countdown_start = ctx.countdown_left - 1;
                std::fprintf(stderr, "flow: B141_5 result 1 -> BackToCardCheck (%d s)\n", ctx.countdown_start);
                next = "card";
            }
        }
    }
    ++m.frame;
    header_.tick();
    footer_.tick();
    list_.tick();
    m.layer.tick();
    banner_.tick();
    return next;
}

std::string CarSelectScreen::matching_failure(Flow& flow, const FlowInput& in) {
    FlowContext& ctx = flow.context;
    Message& m = failure_;
    std::string next;
    if (m.frame == 0) {
        // Cleared as the window starts; trial_ keeps its value from enter().
        ctx.matching_state = 0;
        if (m.layer.load(kTrialMessage, 51)) m.layer.set("msg_select00", 15.0);
        m.layer.in();
        m.countdown = 600;
        std::fprintf(stderr,
                     "flow: frame %d: entry: MatchingCommunicationFailedState::do_entry (matching_state 0, "
                     "B092_MSG 15)\n",
                     flow.frame);
    } else if (m.out < 0) {
        m.countdown = std::max(m.countdown - 1, 0);
        const bool by_gas = key_pressed(in, FlowKey::gas) && layer_flag(m.layer, "get_scene_flag_in");
        if (by_gas) menu_tone(kToneDecide);
        if (by_gas || m.countdown < 1 || !m.layer.loaded()) {
            m.layer.out();
            m.out = 0;
        }
    } else if (layer_flag(m.layer, "get_scene_flag_out") || !m.layer.loaded() || ++m.out >= 60) {
        // Reached on the movie's out flag, a window that isn't loaded, or 60 frames, so a missing
        // flag can't keep the player here.
        ctx.vs_presence = -1;
        std::fprintf(stderr, "flow: frame %d: entry: MatchingCommunicationFailedState -> CardCheck\n", flow.frame);
        next = "card";
    }
    ++m.frame;
    header_.tick();
    footer_.tick();
    list_.tick();
    cannot_use_.layer.tick();
    m.layer.tick();
    banner_.tick();
    return next;
}

// The queued update news before the list; true while news holds the timeline.
bool CarSelectScreen::news_step(Flow& flow, const FlowInput& in) {
    if (news_.showing) {
        MenuLayer& layer = *news_.layer;
        layer.tick();
        if (news_.out < 0) {
            // Counted per news item; 600 frames or gas close it, and 120 frames is the longest
            // wait for its out motion.
            ++news_.shown;
            if (news_.shown >= 600 || key_pressed(in, FlowKey::gas)) {
                menu_tone(kToneDecide);
                layer.out();
                news_.out = 0;
            }
        } else if (layer_flag(layer, "get_scene_flag_out") || ++news_.out >= 120) {
            news_.start_next();
        }
        // Holds elapsed_ at 0 for the frame in which the last news ends, so timeline() meets its
        // frame 1 on the following tick.
        start_ = flow.frame;
        return news_.showing;
    }
    if (!news_.queue.empty()) {
        start_ = flow.frame;
        return news_.start_next();
    }
    return false;
}

void CarSelectScreen::tick_ordinary() {
    if (elapsed_ == bg_start_) {
        // With one car or none this frame (41 or 21) comes before list_in, while selection_ is
        // still 0; "< 2" then shows the first car, which list_in will select anyway.
        for (int i = 0; i < 4; ++i) bg_car_.show_car(i, selection_ < 2 ? i == 0 : i == selection_ - 1);
    } else if (elapsed_ > bg_start_) {
        bg_car_.tick();
    }
    header_.tick();
    footer_.tick();
    list_.tick();
    connect_.tick();
    banner_.tick();
}

std::string CarSelectScreen::tick(Flow& flow, const FlowInput& in) {
    if (news_step(flow, in)) return {};
    elapsed_ = flow.frame - start_;
    // Runs before the windows are tested, since list_in may start the cannot-use window in this
    // very frame.
    timeline(flow);
    if (failure_.frame >= 0) return matching_failure(flow, in);
    if (cannot_use_.frame >= 0) return cannot_use(flow, in);
    std::string next;
    if (decision_ >= 0) {
        next = decided(flow, in);
        if (notice_state_ == 1) return next;  // the notice ticks the layers itself
    } else if (elapsed_ > 60) {
        select(flow, in);
    }
    tick_ordinary();
    return next;
}

// Registers the screen during static initialisation. The factory makes a new object per call, so
// counters and flags start from their member defaults.
const FlowScreenRegistrar kCarSelect("car_select", [] { return std::make_unique<CarSelectScreen>(); });

}  // namespace

}  // namespace vl
