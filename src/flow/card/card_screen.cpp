/*
 * Runs the card prompt as a frame-driven state machine: tick loads the movies on fixed frames
 * after enter, listens to the prompt from frame 43, and lets the error, card-in and leaving
 * sequences advance by their own step counters. A counter of -1 marks its sequence as idle, and
 * the prompt is heard while the error, touch and leave counters are all -1. card_in starts either
 * the touch sequence or the error message, and the error afterwards brings back the prompt or
 * starts leaving. A sequence ends the screen by returning the next screen's name, which tick
 * passes on; an empty string means stay.
 */
#include "flow/card/card_screen.h"

#include <cmath>
#include <cstdio>
#include <memory>

#include "audio/sys_sound.h"
#include "flow/card/card_files.h"
#include "flow/card/card_in.h"
#include "flow/card/card_notices.h"
#include "flow/card/menu_session.h"
#include "flow/driver/flow.h"
#include "flow/driver/pointer_targets.h"

namespace vl {

namespace {

constexpr const char* kSelectMovie = "DRIVE/entry/B051_01_HAVE_CARD_SEL00";
constexpr const char* kMessageMovie = "DRIVE/entry/CMN_MSG_ENTRY00";
constexpr int kDefaultCountdown = 20;
constexpr int kPromptFrom = 43;        // the frame the prompt starts listening
constexpr int kErrorFramesMax = 90;    // an out animation that never reports done is over after this
constexpr float kChoiceBoxScale = 0.68f;

void tone(int n) { audio::sys_sound().se(n, 2); }

bool pressed(const FlowInput& in, FlowKey key) { return in.pressed[static_cast<int>(key)] != 0; }

// A movie value as an int, 0 when it is not a number.
int value_of(const MenuLayer& layer, const char* key) {
    // NaN has to be caught before the cast, because converting it to int is undefined.
    const double v = layer.number(key);
    return std::isnan(v) ? 0 : static_cast<int>(v);
}

// A value that is not a number compares unequal to 1.0, so it reads as a flag that is not set.
bool flag(const MenuLayer& layer, const char* key) { return layer.number(key) == 1.0; }

// Answers outstanding or a network error the flow's window has not dealt with: the card-in waits.
bool server_answered(Flow& flow) {
    // A negative net_error means no error. Without a hook there is nothing to wait for, and the
    // answer counts as given.
    if (flow.context.net_error >= 0) return false;
    return !flow.net_answered_hook || flow.net_answered_hook(flow.context);
}

const FlowScreenRegistrar kCard("card", [] { return std::make_unique<CardScreen>(); });
const FlowScreenRegistrar kBingo("bingo_prev_prize", [] { return std::make_unique<BingoPrizeScreen>(); });
const FlowScreenRegistrar kKoshien("koshien_round_notice", [] { return std::make_unique<KoshienNoticeScreen>(); });

}  // namespace

// leave_after may be null when the message number alone is wanted. A code without a case of its
// own gives message 13.
int card_error_message(int code, bool* leave_after) {
    if (leave_after) *leave_after = code == kCardDeviceError;
    switch (code) {
    case kCardDeviceError: return 0;
    case 10: return 2;
    case 14: return 3;
    case kCardReadError: return 4;
    case kCardNotSupported: return 5;
    case 15: return 11;
    default: return 13;
    }
}

void CardScreen::enter(Flow& flow) {
    enter_frame = flow.frame;
    flow.background_in();
    FlowContext& ctx = flow.context;
    start_play(ctx);  // a play starts here, with the card or without it
    ctx.card_fresh = false;
    ctx.transfer_seen = ctx.expedition_seen = ctx.bingo_prize_seen = false;
    audio::sys_sound().bgm(0, 1000);
}

void CardScreen::layers(std::vector<MenuLayer*>& list) {
    // The casts give the braced list one element type; without them its type could not be deduced
    // from mixed pointer types.
    for (MenuLayer* layer : {&error_layer, &select_layer, &message_layer, static_cast<MenuLayer*>(&header),
                             static_cast<MenuLayer*>(&footer)})
        if (layer->loaded()) list.push_back(layer);
}

bool CardScreen::pointer(FlowPointerMap& map) {
    if (error_step >= 0) return false;
    // During a card-in or while leaving no target is added, yet the result stays true; it is false
    // just while an error shows.
    if (prompt_idle() && select_layer.loaded() && flag(select_layer, "get_scene_flag_in")) {
        map.current = value_of(select_layer, "sel_select00");
        map.add(select_layer, "scn00/mc_item00/item_bg_pack00", 0, kChoiceBoxScale);
        map.add(select_layer, "scn00/mc_item01/item_bg_pack00", 1, kChoiceBoxScale);
        map.fit_row();
    }
    return true;
}

// From prompt the first error step runs in the same tick; from touch it runs in the next one,
// since tick calls error_message before touch.
void CardScreen::start_error(Flow& flow, int code) {
    error_select = card_error_message(code, &leave_after_error);
    error_step = 0;
    out_step = -1;
    error_layer.load(kMessageMovie, 30);
    flow.context.card_in = false;
    card_let_go(flow.context);  // no play with this card now
    std::fprintf(stderr, "flow: frame %d: card error %d: msg_select00 %d%s\n", flow.frame, code, error_select,
                 leave_after_error ? " (then the play without the card)" : " (then the card prompt again)");
}

void CardScreen::card_in(Flow& flow) {
    FlowContext& ctx = flow.context;
    card_touch(ctx);
    const int e = ctx.card_error;
    // These three codes are reported at once. Another nonzero code is left for step 8 of touch,
    // after the server has had time to answer.
    if (e == kCardReadError || e == kCardNotSupported || e == kCardDeviceError) {
        start_error(flow, e);
        return;
    }
    // A server card-in may still run: its outcome is looked at once the message is up.
    touch_step = 0;
    message_layer.load(kMessageMovie, 30);
}

void CardScreen::prompt(Flow& flow, const FlowInput& in) {
    const int current = value_of(select_layer, "sel_select00");
    // The movie's value was read before the keys are applied, so comparing the two later tells
    // whether the tone is due. With left and right in one tick, right wins because it is tested
    // last.
    int choice = current;
    if (pressed(in, FlowKey::left)) {
        select_layer.set("sel_select00", 0.0);
        choice = 0;
    }
    if (pressed(in, FlowKey::right)) {
        select_layer.set("sel_select00", 1.0);
        choice = 1;
    }
    if (choice != current) tone(15);
    if (choice == 1) popup_open = false;

    // At most one branch runs per tick. The card key works on either choice, confirm needs the
    // open popup, and gas on choice 0 opens that popup instead of starting the card-in.
    if (pressed(in, FlowKey::card)) {
        card_in(flow);
    } else if (choice == 0 && popup_open && pressed(in, FlowKey::confirm)) {
        card_in(flow);
    } else if (pressed(in, FlowKey::gas)) {
        if (choice == 0) {
            select_layer.set("popup_select00", 1.0);
            tone(31);
            popup_open = true;
        } else {
            leave_step = 0;
            tone(47);
        }
    }
    // This tick's step of the countdown counts even when a card-in or leaving was decided on it; from the
    // next tick on the prompt, and with it the countdown, stands still.
    if (error_step < 0 && header.tick_countdown()) {
        leave_step = 0;
        tone(47);
    }
}

void CardScreen::error_message(const FlowInput& in) {
    const int step = error_step++;
    // Steps 0 and 1 pass idle after the load in start_error. Step 2 returns below before the
    // timer, so the frames are counted from step 3 on.
    if (step == 2) {
        error_layer.set("msg_select00", static_cast<double>(error_select));
        error_layer.in();
        error_seconds = 10;
        error_frames = 0;
    }
    if (step < 3) return;
    if (out_step < 0) {
        ++error_frames;
        const bool closed = pressed(in, FlowKey::gas) && flag(error_layer, "get_scene_flag_in");
        // The frame count was just raised to at least 1. With 10 seconds, frame 600 gives 10 - 599
        // / 60 = 1 and stays, and frame 601 gives 10 - 10 = 0 and closes. A movie that is not
        // loaded closes at once.
        const bool time_up = error_seconds - (error_frames - 1) / 60 < 1 || !error_layer.loaded();
        if (closed || time_up) {
            if (closed) tone(47);
            error_layer.out();
            out_step = 0;
            std::fprintf(stderr, "flow: card error message out%s\n", closed ? "" : " (time up)");
        }
        return;
    }
    if (flag(error_layer, "get_scene_flag_out") || out_step >= kErrorFramesMax) {
        error_step = -1;
        out_step = -1;
        // tick calls leaving after error_message, so the leaving sequence takes its first step in
        // this same tick.
        if (leave_after_error) leave_step = 0;
        return;
    }
    ++out_step;
}

std::string CardScreen::touch(Flow& flow, bool& hold) {
    FlowContext& ctx = flow.context;
    const int step = touch_step;
    // touch_step is not advanced here, so step 8 is tried again every tick until the answer is in;
    // the message stays up meanwhile.
    if (step == 8 && !server_answered(flow)) {
        hold = true;
        return {};
    }
    std::string next;
    if (step == 3) {
        message_layer.set("msg_select00", 1.0);
        message_layer.in();
    } else if (step == 8) {
        message_layer.out();
        if (ctx.card_error != 0) {
            start_error(flow, ctx.card_error);
            touch_step = -1;
            return {};
        }
    } else if (step == 15) {
        select_layer.set("sel_select00", 0.0);
        select_layer.out();
    } else if (step == 35) {
        header.out();
        footer.out();
    } else if (step == 70) {
        // The remaining seconds are stored for use after this screen, and a failed touch goes the
        // way of a play without a card.
        ctx.card_in = !ctx.touch_failed;
        ctx.countdown_left = header.seconds;
        next = ctx.touch_failed ? "new_card" : card_check(ctx);
    }
    ++touch_step;
    return next;
}

std::string CardScreen::leaving(Flow& flow) {
    const int step = leave_step++;
    if (step == 0) select_layer.out();
    if (step == 20) {
        header.out();
        footer.out();
    }
    if (step == 55) {
        flow.context.card_in = false;
        card_let_go(flow.context);
        return "new_card";
    }
    return {};
}

void CardScreen::tick_layers() {
    header.tick();
    footer.tick();
    select_layer.tick();
    message_layer.tick();
    error_layer.tick();
}

std::string CardScreen::tick(Flow& flow, const FlowInput& in) {
    FlowContext& ctx = flow.context;
    const int d = flow.frame - enter_frame;
    if (d < kPromptFrom) {
        if (d == 5) header.load(20);
        if (d == 6) footer.load(20);
        if (d == 9) select_layer.load(kSelectMovie, 10);
        if (d == 42) {
            // A start value left in the context is used once and then cleared, so a later visit
            // falls back to the default of 20 unless it is set again.
            header.start_countdown(ctx.countdown_start > 0 ? ctx.countdown_start : kDefaultCountdown);
            ctx.countdown_start = 0;
            header.in(0, 0, 0);
            footer.in(1, {1, 2});
            select_layer.in();
        }
    } else if (prompt_idle()) {
        prompt(flow, in);
    }

    std::string next;
    if (error_step >= 0) error_message(in);
    if (touch_step >= 0) {
        bool hold = false;
        next = touch(flow, hold);
    }
    if (next.empty() && leave_step >= 0) next = leaving(flow);
    tick_layers();
    return next;
}

}  // namespace vl
