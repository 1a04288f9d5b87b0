// The ghost bingo screens (see screens_bingo.h).
#include "screens/ghost/bingo.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "flow/card/card.h"
#include "flow/driver/flow.h"
#include "flow/driver/menu_car.h"
#include "flow/driver/menu_layer.h"
#include "flow/server/server_bingo.h"
#include "screens/screen_kit.h"
#include "screens/modes/dressup.h"

namespace vl {

namespace {

// The card is 5 x 5, stored row by row, so square s lies in row s / 5 and column s % 5. The size
// checks below compare against this count before anything is indexed.
constexpr int kSquares = 25;
constexpr int kLines = 12;
constexpr const char* kCardMovie = "DRIVE/ghost_battle/B174_01_BINGO_CHALLENGE_CARD00";

// Builds a numbered movie variable name with at least two digits: key2("item", 3) gives "item03".
// A result longer than 47 characters would be cut by snprintf.
std::string key2(const char* prefix, int i) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%s%02d", prefix, i);
    return buf;
}

// The five squares of line 0..11.
void line_squares(int line, int out[5]) {
    for (int i = 0; i < 5; ++i) {
        if (line < 5)
            out[i] = line * 5 + i;
        else if (line < 10)
            out[i] = i * 5 + (line - 5);
        else if (line == 10)
            out[i] = i * 6;
        else
            out[i] = 4 + i * 4;
    }
}

// Returns twelve flags whatever the input, so callers may index 0..11 without a check. With fewer
// than 25 squares no line counts as complete.
std::vector<bool> complete_lines(const std::vector<bool>& open) {
    std::vector<bool> complete(kLines, false);
    if (open.size() < size_t(kSquares)) return complete;
    for (int line = 0; line < kLines; ++line) {
        int sq[5];
        line_squares(line, sq);
        complete[size_t(line)] = std::all_of(sq, sq + 5, [&](int s) { return open[size_t(s)]; });
    }
    return complete;
}

// The chosen ghosts in order: the vector with two or more, else the single pick.
std::vector<const FlowGhostPick*> rivals_of(const FlowContext& ctx) {
    // The pointers lead into the context itself, so they hold only while its picks are left alone.
    // The list is never empty: a vector of one entry is passed over in favour of ctx.pick.
    std::vector<const FlowGhostPick*> out;
    if (ctx.picks.size() >= 2)
        for (const FlowGhostPick& p : ctx.picks) out.push_back(&p);
    else
        out.push_back(&ctx.pick);
    return out;
}

}  // namespace

// Turns the numbers into open squares, those into complete lines, then writes one entry per
// square. A closed square 7 holding 34 becomes "7:4:1:34:0:100:0"; an open square 0 on a complete
// top row becomes "0:2:4:0:0:100:0". An empty string means the card or the open list has fewer
// than 25 entries.
std::string bingo_square_states(const FlowContext& ctx, const std::vector<int>& numbers) {
    if (ctx.bingo_card.size() < size_t(kSquares)) return {};
    const std::vector<bool> open = bingo_open_masses(ctx, numbers);
    if (open.size() < size_t(kSquares)) return {};
    const std::vector<bool> complete = complete_lines(open);
    std::string text;
    for (int s = 0; s < kSquares; ++s) {
        const int row = s / 5, col = s % 5;
        const int number = ctx.bingo_card[size_t(s)];
        int frame = 0, state = 0, shown = 0, line = 0;
        // A closed square is the one case that sends its number; open squares leave `shown` at 0.
        if (!open[size_t(s)]) {
            // Closed squares on the outer ring take frame 1, the inner nine take frame 4.
            const bool border = row == 0 || row == 4 || col == 0 || col == 4;
            frame = border ? 1 : 4;
            state = 1;
            shown = number;
        } else {
            // A diagonal counts for a square only if the square lies on it. The centre square 12
            // passes both position tests.
            const bool tl = row == col && complete[10];
            const bool tr = row + col == 4 && complete[11];
            const bool in_row = complete[size_t(row)];
            const bool in_col = complete[size_t(5 + col)];
            if (tl || tr || in_row || in_col) {
                frame = 2;
                state = 4;
                // There is room for one line code per square, so the order decides when several
                // complete lines cross: first diagonal, second diagonal, row, column. The centre
                // with both diagonals complete gets 7.
                line = tl ? 7 : tr ? 5 : in_row ? 0 : 6;
            } else {
                // An open square outside a complete line keeps frame 0; a card number of 0 selects
                // state 2 there.
                state = number == 0 ? 2 : 0;
            }
        }
        if (s) text += ",";
        text += std::to_string(s) + ":" + std::to_string(frame) + ":" + std::to_string(state) + ":" +
                std::to_string(shown) + ":" + std::to_string(line) + ":100:0";
    }
    return text;
}

namespace {

void tone_decide() { menu_tone(kToneDecide); }

// The first-play explanation of the bingo.
class GhostBingoTutorialScreen : public FlowScreen {
public:
    void enter(Flow&) override { layer.load("DRIVE/ghost_battle/B174_02_TUTORIAL", 14); }
    std::string tick(Flow& flow, const FlowInput& in) override {
        const int t = clock.age(flow);
        // Without the movie the tutorial steps aside from tick 1 on instead of waiting for flags
        // that cannot come.
        if (!layer.loaded()) return t >= 1 ? "ghost_bingo_start" : std::string();
        if (t == 1) layer.in();
        // Gas and the movie's own end are both looked at from frame 3, and out_at makes sure the
        // closing starts once.
        if (t >= 3 && out_at == -1) {
            const char* why = nullptr;
            if (key_pressed(in, FlowKey::gas)) {
                tone_decide();
                why = "gas";
            } else if (layer_flag(layer, "get_scene_flag_out")) {
                why = "its end";
            }
            if (why) {
                layer.out();
                out_at = t;
                std::fprintf(stderr, "flow: B174_02: done (%s)\n", why);
            }
        } else if (out_at >= 0 && t > out_at && (layer_flag(layer, "get_scene_flag_out") || t - out_at > 90)) {
            // The flag may still be up from the movie's own end, so the branch asks for a frame
            // later than out_at. If the flag stays down, the screen moves on at the 91st frame
            // after the closing.
            return "ghost_bingo_start";
        }
        layer.tick();
        return {};
    }
    void layers(std::vector<MenuLayer*>& out) override { list_loaded(out, {&layer}); }

private:
    ScreenClock clock;
    int out_at = -1;
    MenuLayer layer;
};

// The card before the area select, with a message for a new card.
class GhostBingoStartScreen : public FlowScreen {
public:
    void enter(Flow& flow) override {
        FlowContext& ctx = flow.context;
        ctx.bingo_race_applied = false;
        if (!flow.background_shown) flow.background_in();
        // The message is loaded only when no bingo play is recorded; otherwise the layer stays
        // unloaded, which later steps read as "no message".
        if (ctx.bingo_plays == 0 && message.load("DRIVE/ghost_battle/B174_03_MSG_SEL00", 15))
            message.set("txt_select00", 0.0);
        // With `result` false the card shows the present numbers alone, without a before and
        // after.
        if (card.load(kCardMovie, 10)) setup_card(card, ctx, false);
        banner.load("DRIVE/ghost_battle/B174_03_BINGO_CHALLENGE_START00", 14);
        // Step 2 is where the card comes in, so a start without a message skips steps 0 and 1.
        step = message.loaded() ? 0 : 2;
        std::fprintf(stderr, "flow: bingo start: B174_bingo_start_sequence%s\n",
                     message.loaded() ? " (new card message)" : "");
    }
    std::string tick(Flow& flow, const FlowInput& in) override {
        const int t = clock.age(flow);
        // Frames since the current step began. next_step stores the present frame, so the
        // following tick sees 1.
        const int elapsed = t - step_at;
        const bool gas = key_pressed(in, FlowKey::gas);
        auto next_step = [&] {
            ++step;
            step_at = t;
        };
        std::string next;
        switch (step) {
        case 0:
            message.in();
            next_step();
            break;
        case 1:
            // The message leaves on gas or by itself after 60 frames; the tone sounds only for the
            // key.
            if (gas || elapsed >= 60) {
                if (gas) tone_decide();
                message.out();
                next_step();
            }
            break;
        case 2:
            if (!message.loaded() || layer_flag(message, "get_scene_flag_out")) {
                if (card.loaded()) card.in();
                next_step();
            }
            break;
        case 3:
            // A held step costs nothing when the card is missing: shown_then_gas answers true and
            // the banner follows at once.
            if (shown_then_gas(card, elapsed, gas)) {
                if (banner.loaded()) banner.in();
                next_step();
            }
            break;
        case 4:
            if (shown_then_gas(banner, elapsed, gas)) {
                // Banner and card leave together, but the last step watches the banner's flag
                // alone.
                if (banner.loaded()) banner.out();
                if (card.loaded()) card.out();
                next_step();
            }
            break;
        default:
            // Reached once both layers were sent out; 60 frames is the limit if the banner's flag
            // does not rise.
            if (!banner.loaded() || layer_flag(banner, "get_scene_flag_out") || elapsed >= 60) {
                std::fprintf(stderr, "flow: frame %d: bingo start: out -> the area select\n", flow.frame);
                next = "ghost_course";
            }
            break;
        }
        for (MenuLayer* l : {&message, &card, &banner})
            if (l->loaded()) l->tick();
        return next;
    }
    void layers(std::vector<MenuLayer*>& out) override { list_loaded(out, {&card, &banner, &message}); }

private:
    // A layer waits for its in animation (or 30 frames), then for gas (or 120 frames); a missing layer
    // moves on at once.
    bool shown_then_gas(MenuLayer& layer, int elapsed, bool gas) {
        if (!layer.loaded()) return true;
        // Both limits count from the start of the step, not from the end of the in animation. If
        // the flag never rises, gas is taken from frame 30 and the step ends by itself at frame
        // 120.
        if (!layer_flag(layer, "get_scene_flag_in") && elapsed < 30) return false;
        if (gas) {
            tone_decide();
            return true;
        }
        return elapsed >= 120;
    }

    ScreenClock clock;
    int step = 0, step_at = 0;
    MenuLayer message, card, banner;
};

// The card after a bingo race, with the link window of the first plays.
class GhostBingoResultScreen : public FlowScreen {
public:
    void enter(Flow& flow) override {
        FlowContext& ctx = flow.context;
        // Called ahead of setup_card, which reads the numbers before and after the race and the
        // won rivals from this same context.
        net_bingo_race(ctx);
        if (!flow.background_shown) flow.background_in();
        if (card.load(kCardMovie, 10)) setup_card(card, ctx, true);
        // The window depends on the card, and on the play count as it stands after net_bingo_race.
        if (card.loaded() && ctx.bingo_plays <= 1) window.load("DRIVE/ghost_battle/B174_09_WINDOW01", 12);
        // The rest only concerns the 3D car, which needs a card to be placed on and a car to show.
        if (!card.loaded() || ctx.pick.player_car.empty()) return;
        // The ghost's car as a stock car of its model with its tune, aura and level.
        const FlowGhostPick& ghost = ctx.pick;
        shown_car = FlowCar{};
        shown_car.player_car = ghost.player_car;
        // A negative tune means the pick carries none; the default of the fresh FlowCar then
        // stays.
        if (ghost.tune_power >= 0) shown_car.tune_power = ghost.tune_power;
        if (ghost.tune_handling >= 0) shown_car.tune_handling = ghost.tune_handling;
        shown_car.aura = ghost.aura;
        shown_car.level = ghost.level;
        if (car_view.open({&shown_car}, "data_jp/flash/MOTION/TuningRotationHeight01.MED", true, 1360, 768, 0)) {
            car_view.show_frame(20);
            // Puts the car view into the card under this texture name. car_shown is set only on
            // this path, so tick leaves an unopened view alone.
            car_view.put(card, "cmn_car_dummy13_00.tga", false);
            car_shown = true;
        }
    }
    std::string tick(Flow& flow, const FlowInput& in) override {
        FlowContext& ctx = flow.context;
        // Without a card there is nothing to show, so the flow goes straight to the screen that
        // follows.
        if (!card.loaded()) return ghost_after_crown_next(ctx);
        const int t = clock.age(flow);
        if (t == 1) card.in();
        // Keeps the first frame on which the card is in. The window's delay and the closing both
        // wait for this value.
        if (in_at == -1 && layer_flag(card, "get_scene_flag_in")) in_at = t;
        if (window.loaded()) window_step(flow, t);
        const bool window_done = !window.loaded() || window_state == 4;
        // The card can close only when it has been in for 30 frames and the window, if there is
        // one, has run through to state 4.
        if (in_at >= 0 && window_done && out_at == -1 && t - in_at >= 30) {
            // The 360 frames of automatic closing start at the window's end, or at the card's
            // arrival without a window. A card in at frame 40 with no window closes by itself at
            // frame 400.
            const int since = window.loaded() ? window_done_at : in_at;
            const bool gas = key_pressed(in, FlowKey::gas);
            if (gas || t - since >= 360) {
                if (gas) tone_decide();
                card.out();
                out_at = t;
            }
        }
        // Checked in the same tick that sets out_at, with 60 frames as the limit if the flag does
        // not rise.
        if (out_at >= 0 && (layer_flag(card, "get_scene_flag_out") || t - out_at >= 60)) {
            std::fprintf(stderr, "flow: frame %d: bingo result: out (in at %d)\n", flow.frame, in_at);
            return ghost_after_crown_next(ctx);
        }
        if (car_shown && t > 0) car_view.tick();
        card.tick();
        if (window.loaded()) window.tick();
        return {};
    }
    void layers(std::vector<MenuLayer*>& out) override { list_loaded(out, {&card, &window}); }
    void offscreen() override { car_view.render(); }

private:
    // Runs the window through its states: 0 waits for the card, 1 comes in, 2 is shown, 3 goes
    // out, 4 is done. It reads no keys, so gas cannot shorten it.
    void window_step(Flow& flow, int t) {
        switch (window_state) {
        case 0:
            // The window starts 120 frames after the card is in, leaving the card visible alone
            // first.
            if (in_at >= 0 && t - in_at >= 120) {
                window.in();
                window_state = 1;
            }
            break;
        case 1:
            if (layer_flag(window, "get_scene_flag_in")) {
                window_state = 2;
                window_at = t;
            }
            break;
        case 2:
            if (t - window_at >= 180) {
                window.out();
                window_state = 3;
                window_at = t;
            }
            break;
        case 3:
            if (layer_flag(window, "get_scene_flag_out") || t - window_at >= 60) {
                std::fprintf(stderr, "flow: frame %d: bingo result: please link window done\n", flow.frame);
                window_state = 4;
                // From this frame tick counts the 360 frames until the card closes by itself.
                window_done_at = t;
            }
            break;
        default: break;
        }
    }

    ScreenClock clock;
    // -1 stands for "not yet", since 0 is a possible frame.
    int in_at = -1, out_at = -1;
    int window_state = 0, window_at = 0, window_done_at = 0;
    bool car_shown = false;
    MenuLayer card, window;
    FlowCar shown_car;
    MenuCar3D car_view;
};

// The names here are the strings other screens return from tick, so a rename has to be made on
// both sides. The factory builds a fresh screen, which starts with its fields at their initial
// values.
const FlowScreenRegistrar kTutorial("ghost_bingo_tutorial", [] { return std::make_unique<GhostBingoTutorialScreen>(); });
const FlowScreenRegistrar kStart("ghost_bingo_start", [] { return std::make_unique<GhostBingoStartScreen>(); });
const FlowScreenRegistrar kResult("ghost_bingo_result", [] { return std::make_unique<GhostBingoResultScreen>(); });

}  // namespace

std::vector<int> bingo_line_states(const FlowContext& ctx, const std::vector<int>& numbers) {
    std::vector<int> out;
    if (ctx.bingo_card.size() >= size_t(kSquares)) {
        const std::vector<bool> complete = complete_lines(bingo_open_masses(ctx, numbers));
        for (int line = 0; line < kLines; ++line)
            if (complete[size_t(line)]) out.push_back(line);
    }
    // At most twelve lines are collected, so this only pads. With row 2 and the first diagonal
    // complete the result is 2, 10 and ten times -1; a short card gives twelve times -1.
    out.resize(kLines, -1);
    return out;
}

void setup_card(MenuLayer& layer, const FlowContext& ctx, bool result) {
    // For the start card both sides are the present numbers, so `before` equals `now` below.
    const std::vector<int>& numbers = result ? ctx.bingo_numbers_before : ctx.bingo_numbers;
    const int before = bingo_lines(ctx, &numbers);
    const int now = bingo_lines(ctx, &ctx.bingo_numbers);
    layer.set("anime_type", result ? 1.0 : 0.0);
    // The box appears only if the race completed at least one more line, for example 1 line before
    // and 2 now.
    layer.set("box_show", result && before < now ? 1.0 : 0.0);
    // The squares are drawn as they were before the race; those just won are named separately
    // through open_mass below.
    layer.set("etc_states", as::Value::string(bingo_square_states(ctx, numbers)));
    const std::vector<int> lines_before = bingo_line_states(ctx, numbers);
    const std::vector<int> lines_after = bingo_line_states(ctx, ctx.bingo_numbers);
    for (int i = 0; i < kLines; ++i) {
        layer.set(key2("bingo_line_before", i), lines_before[size_t(i)]);
        if (result) layer.set(key2("bingo_line_after", i), lines_after[size_t(i)]);
    }
    // Marks as many item slots as there are prizes, from item00 upwards, without passing on what
    // the prizes are.
    for (size_t i = 0; i < ctx.bingo_prizes.size(); ++i) layer.set(key2("item", int(i)), 1.0);
    // Judged by the lines now, so the race that completes the twelfth line already sets it.
    layer.set("card_cleard", now == kLines ? 1.0 : 0.0);

    const std::vector<const FlowGhostPick*> rivals = rivals_of(ctx);
    // Each of the three slots is written in both branches, so a slot without a rival does not keep
    // values from an earlier call.
    for (int k = 0; k < 3; ++k) {
        const FlowGhostPick* p = size_t(k) < rivals.size() ? rivals[size_t(k)] : nullptr;
        if (p && p->bingo_number > 0) {
            // A win belongs to the result card; on the start card this stays false and
            // net_rival_won is not asked.
            const bool won = result && net_rival_won(ctx, k);
            const int type = p->bingo_kind == 1 ? 3 : 1;
            const auto at = std::find(ctx.bingo_card.begin(), ctx.bingo_card.end(), p->bingo_number);
            // Position of the number on the card, or -1 if the card does not hold it. A number
            // found at index 13 sends 13 when the rival was beaten and -1 when not.
            const int square = at == ctx.bingo_card.end() ? -1 : int(at - ctx.bingo_card.begin());
            layer.set(key2("is_win", k), won ? 1.0 : 0.0);
            layer.set(key2("bingo_before_type", k), type);
            layer.set(key2("bingo_before_num", k), p->bingo_number);
            layer.set(key2("bingo_type", k), type);
            layer.set(key2("bingo_num", k), p->bingo_number);
            layer.set(key2("open_mass", k), won ? square : -1);
        } else {
            layer.set(key2("is_win", k), 0.0);
            layer.set(key2("bingo_before_type", k), 0.0);
            layer.set(key2("bingo_before_num", k), -1.0);
            layer.set(key2("bingo_type", k), 0.0);
            layer.set(key2("bingo_num", k), 0.0);
            layer.set(key2("open_mass", k), -1.0);
        }
        layer.set(key2("open_type", k), 0.0);
        layer.set(key2("random_mass", k), -1.0);
        layer.set(key2("random_num", k), -1.0);
    }
    for (int i = 0; i < 5; ++i) layer.set(key2("set_se", i), 0.0);
    // The log names the first rival's number only, or "-" when it has none.
    const std::string drawn =
        !rivals.empty() && rivals.front()->bingo_number > 0 ? std::to_string(rivals.front()->bingo_number) : "-";
    std::fprintf(stderr, "flow: bingo card (%s): %zu -> %zu numbers, lines %d -> %d, drawn %s\n",
                 result ? "result" : "start", numbers.size(), ctx.bingo_numbers.size(), before, now, drawn.c_str());
}

}  // namespace vl
