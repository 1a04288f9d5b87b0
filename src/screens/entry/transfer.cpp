/*
 * Takes a card without a server user through either the data transfer or a new registration.
 * transfer_module_first() picks the branch, and from there each screen's tick() returns the name
 * of the next one, or an empty string to stay. The transfer branch explains, asks, waits and
 * reports the result; the registration branch shows a message and asks. A no to either question,
 * or a failed transfer, takes the card out of the session and leads to "new_card". The screens
 * pass results on through the FlowContext, above all transfer_in_session, which the wait sets and
 * the done message uses up.
 */
#include "screens/entry/transfer.h"

#include <cstdio>
#include <memory>
#include <string>

#include "flow/card/card_in.h"
#include "flow/driver/flow.h"
#include "flow/driver/menu_header.h"
#include "flow/driver/net_wait.h"
#include "flow/driver/pointer_targets.h"
#include "flow/server/server_entry.h"
#include "flow/server/server_session.h"
#include "screens/screen_kit.h"
#include "screens/entry/newcard.h"

namespace vl {

namespace {

// The limit on waiting for an out animation, so that a layout that never raises its out flag
// cannot hold the road.
constexpr int kOutFramesMax = 90;

// This marks the card as not in; the caller still has to name the next screen itself.
void to_guest(FlowContext& ctx, const char* why) {
    ctx.card_in = false;
    std::fprintf(stderr, "flow: transfer: %s -> the guest's car select (Card/0)\n", why);
}

// The message that the data was transferred; from the card check it walks on through the check.
class TransferDoneScreen : public FlowScreen {
public:
    void enter(Flow& flow) override {
        start_ = flow.frame;
        if (!flow.background_shown) flow.background_in();
        layer_.load("DRIVE/entry/B101_04_TRANSFER_MSG00", 14);
    }
    std::string tick(Flow& flow, const FlowInput& in) override {
        const int d = flow.frame - start_;
        std::string next;
        if (d == 2) layer_.in();
        if (d >= 3 && out_ < 0) {
            bool leave = false, pressed = false;
            // The countdown starts when the layout reports that it is in, so a slow in animation
            // does not shorten the reading time.
            if (!shown_ && layer_flag(layer_, "get_scene_flag_in")) {
                shown_ = true;
                timer_ = 300;
            }
            // Without a layout there is no in flag to wait for, so the message is left at once.
            if (!shown_ && !layer_.loaded()) {
                leave = true;
            } else if (shown_) {
                pressed = key_pressed(in, FlowKey::gas);
                // The timer is lowered in the same step that sets it to 300, so the time is up on
                // the 300th step counted from there. Gas leaves earlier.
                leave = timer_ <= 0 || --timer_ == 0 || pressed;
            }
            if (leave) {
                menu_tone(kToneDecide);
                layer_.out();
                out_ = 0;
                std::fprintf(stderr, "flow: transfer: B101_4 transferred%s\n", pressed ? "" : " (time up)");
            }
        } else if (out_ >= 0) {
            // A missing layout also counts as out, since its flag would not come.
            if (layer_flag(layer_, "get_scene_flag_out") || !layer_.loaded() || out_ >= kOutFramesMax) {
                next = after(flow.context);
            } else {
                ++out_;
            }
        }
        layer_.tick();
        return next;
    }
    void layers(std::vector<MenuLayer*>& out) override { list_loaded(out, {&layer_}); }

private:
    static std::string after(FlowContext& ctx) {
        // Without a transfer made in this session the message came from the card check, which is
        // called again to name the next step.
        if (!ctx.transfer_in_session) return card_check(ctx);
        // The flag is cleared on use, so a later showing of this message goes back through the
        // card check.
        ctx.transfer_in_session = false;
        const FlowCard& card = ctx.card;
        if (!card.cars.empty()) return "car_select";
        // With no full-tune ticket and two 600 HP tickets the 600 HP notice comes next; with one
        // full-tune ticket as well, the new-car screen does.
        if (card.tickets < 1 && card.tickets_600 >= 1) return "hp600_ticket";
        return "new_car";
    }
    int start_ = 0, out_ = -1, timer_ = 0;
    bool shown_ = false;
    MenuLayer layer_;
};

// Three pages explaining the transfer.
class TransferConvertScreen : public FlowScreen {
public:
    void enter(Flow& flow) override {
        start_ = flow.frame;
        if (!flow.background_shown) flow.background_in();
        layer_.load("DRIVE/entry/B101_07_MSG_CONVERT00", 14);
    }
    std::string tick(Flow& flow, const FlowInput& in) override {
        const int d = flow.frame - start_;
        std::string next;
        // If the layout is missing, the explanation is skipped and the question follows from frame
        // 1.
        if (!layer_.loaded()) return d >= 1 ? "transfer_select" : "";
        if (d == 2) show_page();
        if (d >= 3) {
            // state_ is 0 while a page comes in, 1 while it can be read and 2 while it goes out.
            // show_page() and page_out() start the first and the last of these, and the in flag
            // leads to the middle one.
            if (state_ == 0) {
                if (layer_flag(layer_, "get_scene_flag_in")) {
                    state_ = 1;
                    timer_ = 1200;
                }
            } else if (state_ == 1) {
                // Each page has its own 1200 steps, and running out of them turns the page
                // whatever its animation is doing.
                if (timer_ <= 0 || --timer_ == 0) {
                    page_out(d);
                } else if (key_pressed(in, FlowKey::gas)) {
                    // Gas turns the page when flg_Anime is 2. Before that it asks the layout to
                    // skip the animation, if flg_skip_ok00 allows it, so turning the page then
                    // takes another press.
                    if (layer_int(layer_, "flg_Anime") == 2) {
                        menu_tone(kToneDecide);
                        page_out(d);
                    } else if (layer_int(layer_, "flg_skip_ok00") > 0) {
                        layer_.set("anime_skip00", 1.0);
                    }
                }
            } else if (layer_flag(layer_, "get_scene_flag_out") || d - out_frame_ > kOutFramesMax) {
                // The old page number is tested and then raised: 0 and 1 show the next page, 2
                // ends the explanation. kPages is therefore read at 0 to 2.
                if (page_++ < 2) {
                    show_page();
                } else {
                    next = "transfer_select";
                }
            }
        }
        layer_.tick();
        return next;
    }
    void layers(std::vector<MenuLayer*>& out) override { list_loaded(out, {&layer_}); }

private:
    void show_page() {
        // The layout's message numbers for the three pages are not consecutive, so page_ is an
        // index into this table and not the number itself.
        static const int kPages[3] = {0, 2, 4};
        layer_.set("msg_select00", kPages[page_]);
        layer_.in();
        state_ = 0;
        std::fprintf(stderr, "flow: transfer: B101_7 page %d\n", kPages[page_]);
    }
    void page_out(int d) {
        layer_.out();
        state_ = 2;
        out_frame_ = d;
    }
    int start_ = 0, page_ = 0, state_ = 0, out_frame_ = 0, timer_ = 0;
    MenuLayer layer_;
};

// A yes/no question with the header's countdown; no is the answer when the time runs out.
class YesNoScreen : public FlowScreen {
public:
    YesNoScreen(const char* layout, const char* log_name, int title, bool timed)
        : layout_(layout), log_name_(log_name), title_(title), timed_(timed) {}

    // Gets 0 for yes and 1 for no, applies what the answer changes in the context and returns the
    // next screen's name.
    virtual std::string decided(FlowContext& ctx, int answer) = 0;

    void enter(Flow& flow) override {
        start_ = flow.frame;
        if (!flow.background_shown) flow.background_in();
        header_.load(20);
        footer_.load(20);
        if (selection_.load(layout_, 14)) selection_.set("sel_select00", 0.0);
    }
    std::string tick(Flow& flow, const FlowInput& in) override {
        const int d = flow.frame - start_;
        // A question that cannot be shown is answered with no, without any countdown or out
        // animation.
        if (!selection_.loaded()) return d >= 1 ? decided(flow.context, 1) : "";
        std::string next;
        if (d == 2) {
            countdown_ = 1200;
            countdown_flag_ = false;
            header_.set("title_txt00", title_);
            header_.set("time_countdown00", 20.0);
            header_.set("header_bg_color00", 0.0);
            header_.set("header_color00", 0.0);
            // The header's timer is held while the three layers are brought in and released
            // straight after.
            if (timed_) header_.set("flg_timer_pause", 1.0);
            // The cast makes the compiler look up in() in MenuLayer and not among the header's own
            // members; the title, time and colours were set by hand above.
            static_cast<MenuLayer&>(header_).in();
            footer_.in(1, {1, 2});
            selection_.in();
            if (timed_) header_.set("flg_timer_pause", 0.0);
        } else if (d >= 3 && decided_frame_ < 0) {
            if (menu_countdown_runs(header_, countdown_flag_) && countdown_ > 0) --countdown_;
            // Steps are rounded up to whole seconds: 1200 and 1141 both show 20, 1140 shows 19,
            // and 0 appears only when the time is really up.
            header_.set("time_countdown00", (countdown_ + 59) / 60);
            // The cursor is compared before and after the keys, so pressing left while already on
            // yes makes no sound.
            const int before = layer_int(selection_, "sel_select00");
            if (key_pressed(in, FlowKey::left)) selection_.set("sel_select00", 0.0);
            if (key_pressed(in, FlowKey::right)) selection_.set("sel_select00", 1.0);
            if (layer_int(selection_, "sel_select00") != before) menu_tone(kToneCursor);
            // Gas is tested before the time limit, so a press on the last step still gives the
            // answer under the cursor.
            if (key_pressed(in, FlowKey::gas)) {
                decide(flow, layer_int(selection_, "sel_select00") != 0, false);
            } else if (countdown_ <= 0) {
                // The cursor is moved to no first, so the layout shows the answer that is taken.
                selection_.set("sel_select00", 1.0);
                decide(flow, true, true);
            }
        } else if (decided_frame_ >= 0 && d - decided_frame_ == 40) {
            next = decided(flow.context, answer_no_ ? 1 : 0);
        }
        header_.tick();
        footer_.tick();
        selection_.tick();
        return next;
    }
    void layers(std::vector<MenuLayer*>& out) override { list_loaded(out, {&selection_, &header_, &footer_}); }
    bool pointer(FlowPointerMap& map) override {
        // After the decision, or without a layout, no items are put in the map, so the pointer has
        // nothing to choose.
        if (decided_frame_ >= 0 || !selection_.loaded()) return true;
        map.current = layer_int(selection_, "sel_select00");
        flow_pointer_find_items(map, selection_);
        return true;
    }

private:
    // Setting decided_frame_ closes the input branch of tick(), so an answer is taken once and
    // cannot change while the layers go out.
    void decide(Flow& flow, bool no, bool time_up) {
        menu_tone(kToneDecide);
        decided_frame_ = flow.frame - start_;
        answer_no_ = no;
        std::fprintf(stderr, "flow: frame %d: %s: %s%s\n", flow.frame, log_name_, no ? "no" : "yes",
                     time_up ? " (time up)" : "");
        header_.out();
        footer_.out();
        selection_.out();
    }

    const char* layout_;
    const char* log_name_;
    int title_;
    // This governs just the pause flag around the header's start. The countdown in tick() and the
    // no at its end do not test it.
    bool timed_;
    int start_ = 0, decided_frame_ = -1;
    bool answer_no_ = false;
    int countdown_ = 1200;
    bool countdown_flag_ = false;
    MenuHeader header_;
    MenuFooter footer_;
    MenuLayer selection_;
};

// Yes starts the transfer on the wait screen; no, including a time-out, gives up the card for this
// session.
class TransferSelectScreen : public YesNoScreen {
public:
    TransferSelectScreen() : YesNoScreen("DRIVE/entry/B101_08_TAKE_OVER_SEL00", "B101_8 take over", 66, true) {}
    std::string decided(FlowContext& ctx, int answer) override {
        if (answer == 0) return "transfer_wait";
        to_guest(ctx, "B101_8 no");
        return "new_card";
    }
};

// Yes goes on to the new-car screen with the card still in, no carries on as a guest.
class RegistrationSelectScreen : public YesNoScreen {
public:
    RegistrationSelectScreen() : YesNoScreen("DRIVE/entry/B051_28_REGISTRATION_SEL00", "B051_28 register", 67, false) {}
    std::string decided(FlowContext& ctx, int answer) override {
        if (answer == 0) return "new_car";
        to_guest(ctx, "B051_28 no");
        return "new_card";
    }
};

// Runs the transfer and waits for it (600 steps at most; a late answer is still applied later).
class TransferWaitScreen : public FlowScreen {
public:
    void enter(Flow& flow) override {
        start_ = flow.frame;
        if (!flow.background_shown) flow.background_in();
        if (layer_.load("DRIVE/entry/CMN_MSG_CONVERT00", 14)) layer_.set("msg_select00", 1.0);
        // The transfer starts on entry, before the message comes in, so its answer can be there on
        // the first steps.
        transfer_ = net_start_transfer(flow.context);
        timer_ = 600;
    }
    std::string tick(Flow& flow, const FlowInput&) override {
        FlowContext& ctx = flow.context;
        const int d = flow.frame - start_;
        std::string next;
        if (d == 2 && out_ < 0) layer_.in();  // an answer already in: the message does not come in to go out
        if (out_ < 0) {
            if (timer_ > 0) --timer_;
            // The server work is given a turn on each waiting step before the result is tested.
            net_wait(ctx, false);
            if (transfer_->done || timer_ < 1) {
                // Running out of the 600 steps counts as a failure here: done is still false, so
                // ok_ is too, whatever the answer turns out to be.
                ok_ = transfer_->done && transfer_->ok;
                layer_.out();
                out_ = 0;
            }
        } else if (d > 2) {
            if (!layer_flag(layer_, "get_scene_flag_out") && layer_.loaded() && out_ < kOutFramesMax) {
                ++out_;
            } else if (ok_) {
                // This tells the done message to go on with the card in this session and not to
                // return to the card check.
                ctx.transfer_in_session = true;
                next = "transfer_done";
            } else {
                // The error is recorded and the card given up before "new_card" is named, so that
                // the next screen finds both in the context.
                ctx.net_error = 1;
                to_guest(ctx, "B101_1 the transfer failed (NetworkError)");
                next = "new_card";
            }
        }
        layer_.tick();
        return next;
    }
    void layers(std::vector<MenuLayer*>& out) override { list_loaded(out, {&layer_}); }

private:
    int start_ = 0, out_ = -1, timer_ = 600;
    bool ok_ = false;
    // Ownership is shared: the screen reads done and ok through this pointer and gives up just its
    // own hold when it goes.
    std::shared_ptr<NetTransfer> transfer_;
    MenuLayer layer_;
};

// Message 12: the card will be registered as new.
class RegistrationMsgScreen : public FlowScreen {
public:
    void enter(Flow& flow) override {
        start_ = flow.frame;
        if (!flow.background_shown) flow.background_in();
        if (layer_.load("DRIVE/entry/CMN_MSG_ENTRY00", 4)) layer_.set("msg_select00", 12.0);
    }
    std::string tick(Flow& flow, const FlowInput& in) override {
        const int d = flow.frame - start_;
        std::string next;
        if (d == 2) {
            layer_.in();
            timer_ = 1200;
        } else if (d >= 3 && out_ < 0) {
            // The countdown runs from frame 3 whether or not the layout is in, unlike the
            // transferred message. A layout that never reports in is still left after 1200 steps.
            if (timer_ > 0) --timer_;
            // A press during the in animation is ignored; it counts once the message is fully in.
            const bool pressed = key_pressed(in, FlowKey::gas) && layer_flag(layer_, "get_scene_flag_in");
            if (pressed || timer_ <= 0 || !layer_.loaded()) {
                if (pressed) menu_tone(kToneDecide);
                layer_.out();
                out_ = 0;
                std::fprintf(stderr, "flow: transfer: B051_27 message 12%s\n", pressed ? "" : " (time up)");
            }
        } else if (out_ >= 0) {
            // The question follows when the message is out, is missing or has used up its leaving
            // steps.
            if (!layer_flag(layer_, "get_scene_flag_out") && layer_.loaded() && out_ < kOutFramesMax)
                ++out_;
            else
                next = "registration_select";
        }
        layer_.tick();
        return next;
    }
    void layers(std::vector<MenuLayer*>& out) override { list_loaded(out, {&layer_}); }

private:
    int start_ = 0, out_ = -1, timer_ = 1200;
    MenuLayer layer_;
};

// These objects register the screens when they are constructed at program start. The names must
// match the strings returned by tick(), decided() and transfer_module_first(), as nothing checks
// them at compile time.
const FlowScreenRegistrar kDone("transfer_done", [] { return std::make_unique<TransferDoneScreen>(); });
const FlowScreenRegistrar kConvert("transfer_convert", [] { return std::make_unique<TransferConvertScreen>(); });
const FlowScreenRegistrar kSelect("transfer_select", [] { return std::make_unique<TransferSelectScreen>(); });
const FlowScreenRegistrar kWait("transfer_wait", [] { return std::make_unique<TransferWaitScreen>(); });
const FlowScreenRegistrar kRegMsg("registration_msg", [] { return std::make_unique<RegistrationMsgScreen>(); });
const FlowScreenRegistrar kRegSelect("registration_select", [] { return std::make_unique<RegistrationSelectScreen>(); });

}  // namespace

std::string transfer_module_first(FlowContext& ctx) {
    (void)ctx;
    const int state = net_transfer_state();
    std::fprintf(stderr, "flow: transfer: no user id: TransferModule, transfer_state %d\n", state);
    // States 2, 3 and 4 lead to the transfer's explanation. Any other value, such as 1, 5 or a
    // negative one, leads to the registration message.
    return state >= 2 && state <= 4 ? "transfer_convert" : "registration_msg";
}

}  // namespace vl
