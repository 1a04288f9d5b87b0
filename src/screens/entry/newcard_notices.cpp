// The short notices of the entry road: the card is in use elsewhere, a full-tune or 600 HP ticket will be
// used, cars were taken out of service, the card is new to this machine, a full-tune car is available. Each
// shows one layout on a short countdown, leaves on a confirm or when the time is up, waits for the out
// animation (at most 91 steps) and names the next screen.
#include <cstdio>
#include <string>

#include "data/msgdb.h"
#include "flow/card/card_in.h"
#include "flow/driver/flow.h"
#include "flow/driver/menu_header.h"
#include "flow/server/server_session.h"
#include "screens/screen_kit.h"
#include "screens/entry/newcard.h"

namespace vl {

namespace {

// The kind fixes the layout, the display time, which keys count and the screen that follows.
enum class Kind { double_entry, full_tune, hp600, disused, card_info, full_tune_info };

// The number is added when it is not yet confirmed, so repeated notices do not fill the card's
// list with duplicates.
void confirm_tutorial_8(FlowContext& ctx) {
    if (!tutorial_confirmed(ctx, 8)) ctx.card.confirmed_tutorials.push_back(8);
}

// leave_ is -1 while something is shown and counts the leaving steps from 0 afterwards. Most kinds
// pass through this once in single(); the disused notice passes through it twice in disused(),
// first for the message and then for the explanation.
class NoticeScreen : public FlowScreen {
public:
    explicit NoticeScreen(Kind kind) : kind_(kind) {}

    void enter(Flow& flow) override {
        start_ = flow.frame;
        if (!flow.background_shown) flow.background_in();
        switch (kind_) {
        case Kind::double_entry:
        case Kind::card_info:
            // Several kinds share this layout, and msg_select00 picks the message: 6 for double
            // entry, 10 for the card information and 9 for disused cars.
            if (layer_.load("DRIVE/entry/CMN_MSG_ENTRY00", 4))
                layer_.set("msg_select00", kind_ == Kind::double_entry ? 6.0 : 10.0);
            if (kind_ == Kind::double_entry)
                std::fprintf(stderr, "flow: frame %d: double entry (B051_2_5)\n", flow.frame);
            break;
        case Kind::full_tune:
        case Kind::hp600:
            footer_.load(20);
            layer_.load(kind_ == Kind::full_tune ? "DRIVE/entry/B161_05_INFORM00" : "DRIVE/entry/B051_21_01_INFORM00", 10);
            break;
        case Kind::disused:
            footer_.load(20);
            if (layer_.load("DRIVE/entry/CMN_MSG_ENTRY00", 4)) layer_.set("msg_select00", 9.0);
            explain_.load("DRIVE/entry/B051_19_01_EXPLANATION00", 14);
            std::fprintf(stderr, "flow: frame %d: disused car information (B051_19_0)\n", flow.frame);
            break;
        case Kind::full_tune_info:
            if (layer_.load("DRIVE/continue/CMN_MSG_COPYCAR00", 13)) {
                layer_.set("net_ad_select00", 0.0);
                layer_.set("msg_select00", 5.0);
                layer_.set_text("ss_msg00", msgdb("B111_6_0"));
                layer_.set_text("ss_msg01", msgdb("B111_6_1"));
            }
            break;
        }
    }

    // Frame 2 brings the layout in and sets up the countdown; the input and the countdown are
    // handled from frame 3 on. The layers are ticked after that, so an in() or out() takes part in
    // the same frame's tick.
    std::string tick(Flow& flow, const FlowInput& in) override {
        const int d = flow.frame - start_;
        std::string next;
        if (d == 2) {
            layer_.in();
            if (kind_ == Kind::full_tune || kind_ == Kind::hp600) footer_.in(0, {13});
            // The two kinds that ignore the gas key at this stage get 3 seconds, the others 10.
            seconds_ = kind_ == Kind::disused || kind_ == Kind::full_tune_info ? 3 : 10;
            count_ = 0;
        } else if (d > 2) {
            next = kind_ == Kind::disused ? disused(flow, in, d) : single(flow, in);
        }
        layer_.tick();
        if (explain_.loaded()) explain_.tick();
        if (footer_.loaded()) footer_.tick();
        return next;
    }

    void layers(std::vector<MenuLayer*>& out) override { list_loaded(out, {&layer_, &explain_, &footer_}); }

private:
    // count_ holds the steps since the present countdown began, so it must be set back to 0
    // whenever seconds_ gets a new value.
    bool time_up() const { return countdown_left(seconds_, count_) == 0; }

    // True once the layer (and the footer, when it is used) is out, or after the 91st leaving step.
    bool out_done(MenuLayer& layer, bool with_footer) {
        // A footer that did not load is left out of the test, as its flag could otherwise hold the
        // screen until the step limit.
        const bool out = layer_flag(layer, "get_scene_flag_out") &&
                         (!with_footer || !footer_.loaded() || layer_flag(footer_, "get_scene_flag_out"));
        // With leave_ starting at 0, ninety calls can return false and raise it to 90; the next
        // call returns true even without the out flag.
        if (out || leave_ >= 90) return true;
        ++leave_;
        return false;
    }

    std::string single(Flow& flow, const FlowInput& in) {
        FlowContext& ctx = flow.context;
        const bool ticket = kind_ == Kind::full_tune || kind_ == Kind::hp600;
        // The first part waits for a reason to leave and starts the out animation. Returning there
        // means that the out flag is first read on a later frame.
        if (leave_ < 0) {
            ++count_;
            bool confirmed = false, leave = false;
            if (ticket) {
                // A ticket notice takes the gas key without waiting for the in flag. It does not
                // test whether its layout loaded, so without one it still waits for the key or the
                // 10 seconds.
                confirmed = key_pressed(in, FlowKey::gas);
                leave = confirmed || time_up();
            } else if (kind_ == Kind::full_tune_info) {
                leave = time_up() || !layer_.loaded();
            } else {
                // Here gas counts once the layout is fully in, so a key press during the in
                // animation is ignored. A layout that failed to load is left at once.
                confirmed = key_pressed(in, FlowKey::gas) && layer_flag(layer_, "get_scene_flag_in");
                leave = confirmed || time_up() || !layer_.loaded();
            }
            if (!leave) return {};
            // A ticket notice sounds the decide tone on a time-out too, because the road goes on
            // to use the ticket in both cases.
            if (confirmed || ticket) menu_tone(kToneDecide);
            layer_.out();
            if (ticket) footer_.out();
            leave_ = 0;
            const char* suffix = confirmed ? "" : " (time up)";
            if (kind_ == Kind::double_entry) std::fprintf(stderr, "flow: double entry out%s\n", suffix);
            if (ticket) std::fprintf(stderr, "flow: %s ticket%s\n", kind_ == Kind::full_tune ? "full-tune" : "600 HP", suffix);
            if (kind_ == Kind::card_info) std::fprintf(stderr, "flow: card information (B051_18)%s\n", suffix);
            return {};
        }
        if (kind_ == Kind::full_tune_info) {
            // This notice does not wait for its out flag.
            if (++leave_ < 27) return {};
            confirm_tutorial_8(ctx);
            std::fprintf(stderr, "flow: full-tune car information (B161_4, tutorial 8 confirmed now)\n");
            return "car_select";
        }
        if (!out_done(layer_, ticket)) return {};
        switch (kind_) {
        case Kind::double_entry:
            // Guest play is set when the notice is completely out, just before the mode select
            // that follows it.
            ctx.guest_play = true;
            return "mode_select";
        // A driver the server already knows goes straight to the new car; otherwise the transfer
        // or registration questions come first.
        case Kind::card_info: return net_user_registered() ? "new_car" : transfer_module_first(ctx);
        default: return "new_car";
        }
    }

    // The message (3 seconds), then the explanation (30 seconds, gas skips) with the footer.
    std::string disused(Flow& flow, const FlowInput& in, int d) {
        FlowContext& ctx = flow.context;
        // While explain_start_ is negative the message phase runs. There gas has no effect, and
        // the phase ends by time or because the layout is missing.
        if (explain_start_ < 0) {
            if (leave_ < 0) {
                ++count_;
                if (time_up() || !layer_.loaded()) {
                    layer_.out();
                    leave_ = 0;
                    std::fprintf(stderr, "flow: frame %d: disused car information out (time up)\n", flow.frame);
                }
                return {};
            }
            if (!out_done(layer_, false)) return {};
            footer_.in(0, {13});
            explain_.in();
            seconds_ = 30;
            count_ = 0;
            explain_start_ = d;
            // Setting leave_ back to -1, with a fresh countdown, lets the same counters and
            // out_done() serve the explanation. Without it the next frame would treat the
            // explanation as already leaving.
            leave_ = -1;
            return {};
        }
        if (leave_ < 0) {
            ++count_;
            const bool confirmed = key_pressed(in, FlowKey::gas);
            if (!confirmed && !time_up()) return {};
            menu_tone(kToneDecide);
            explain_.out();
            footer_.out();
            leave_ = 0;
            std::fprintf(stderr, "flow: frame %d: disused car information out%s\n", flow.frame,
                         confirmed ? "" : " (time up)");
            return {};
        }
        // The explanation is finished when both it and the loaded footer are out, as both were
        // sent out together.
        if (!out_done(explain_, true)) return {};
        confirm_tutorial_8(ctx);
        std::fprintf(stderr, "flow: disused car information done (tutorial 8 confirmed now)\n");
        // A card left without cars goes on to the 600 HP ticket notice, which leads to the new-car
        // screen; a card that still has cars goes to the car select.
        return ctx.card.cars.empty() ? "hp600_ticket" : "car_select";
    }

    Kind kind_;
    int start_ = 0;
    int leave_ = -1;
    int seconds_ = 10, count_ = 0;
    int explain_start_ = -1;
    MenuLayer layer_, explain_;
    MenuFooter footer_;
};

}  // namespace

// A name that matches none of the tests gives the full-tune information notice, not null, so a
// misspelt name shows up as the wrong notice.
std::unique_ptr<FlowScreen> make_newcard_notice(const std::string& name) {
    if (name == "double_entry") return std::make_unique<NoticeScreen>(Kind::double_entry);
    if (name == "full_tune_ticket") return std::make_unique<NoticeScreen>(Kind::full_tune);
    if (name == "hp600_ticket") return std::make_unique<NoticeScreen>(Kind::hp600);
    if (name == "disused_car_info") return std::make_unique<NoticeScreen>(Kind::disused);
    if (name == "card_info") return std::make_unique<NoticeScreen>(Kind::card_info);
    return std::make_unique<NoticeScreen>(Kind::full_tune_info);
}

}  // namespace vl
