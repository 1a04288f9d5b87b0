// The title screens after a race (the titles earned, writing one onto the plate, the confirmation) in two
// parallel chains, ordinary and special; and the return to the title that closes a play.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "flow/card/card_files.h"
#include "flow/driver/flow.h"
#include "flow/driver/menu_header.h"
#include "flow/driver/menu_layer.h"
#include "flow/server/server_queue.h"
#include "screens/post_race/after_race.h"
#include "screens/screen_kit.h"

namespace vl {

// The result has at least one element, even when pending_title is an empty string, so the ordinary
// chain has one title to show and write.
std::vector<std::string> FlowContext::titles_earned() const {
    if (!new_titles.empty()) return new_titles;
    return {pending_title};
}

namespace {

constexpr const char* kGetTitleMovie = "DRIVE/levelup_and_honor/B021_10_GETTITLE00";
constexpr const char* kWriteMovie = "DRIVE/levelup_and_honor/B021_11_TITLE_WRITE_SEL00";
constexpr const char* kRewriteMovie = "DRIVE/levelup_and_honor/B021_12_REWRITING00";
constexpr int kTitleOrder = 10, kBarOrder = 20;
constexpr int kShowMax = 600;       // a title page closes by itself after this many frames
constexpr int kWriteTimeout = 603;  // the write choice keeps the old title after this (plus paused frames)

// The end of the special chain: the last screen of the tail, resetting the background variant before the
// run result.
std::string special_end(Flow& flow) {
    // The background changes only when the run result comes next; any other next screen keeps the
    // current variant.
    const std::string next = levelup_and_honor_last(flow.context);
    if (next == "run_result") background_variant(flow, 0);
    return next;
}

// Call this only on the tick that hands over, since the special branch may change the background
// as well as name the next screen.
std::string chain_end(Flow& flow, bool special) {
    return special ? special_end(flow) : levelup_and_honor_after_titles(flow.context);
}

// A screen's timeline: the start frame, the elapsed frames and the close counter (-1 while open).
struct Timeline {
    // Each screen calls step first in its tick, so the first tick sees elapsed 0. Setting close to
    // 0 after step makes it read 0 for the rest of that tick and 1 on the next. The screens
    // compare both counters for equality, so they rely on one tick for each flow frame.
    int start = -1, elapsed = 0, close = -1;
    void step(const Flow& flow) {
        if (start < 0) start = flow.frame;
        elapsed = flow.frame - start;
        if (close >= 0) ++close;
    }
    bool open() const { return close < 0; }
};

// Shows the titles earned. The movie is loaded on frame 0 and brought in on frame 1, and input
// counts from frame 2. It also prepares the context that the write screen of the same chain reads,
// so it has to come first.
class GetTitleScreen : public FlowScreen {
public:
    explicit GetTitleScreen(bool special) : special_(special) {}
    std::string tick(Flow& flow, const FlowInput& in) override {
        t_.step(flow);
        FlowContext& ctx = flow.context;
        if (t_.elapsed == 0) start(flow, ctx);
        if (t_.elapsed == 1) layer_.in();
        if (t_.elapsed >= 2 && t_.open()) {
            if (t_.elapsed > kShowMax) {
                close();
            } else if (key_pressed(in, FlowKey::gas)) {
                // Once the scene flag is set, a single press closes the page. Before that, the
                // first press sets the skip and the second closes, even if the flag has still not
                // appeared.
                if (layer_flag(layer_, "get_scene_flag_in") || skip_) {
                    close();
                } else {
                    // The first press only hurries the in-animation.
                    layer_.set("anime_skip00", 1.0);
                    skip_ = true;
                }
            }
        }
        layer_.tick();
        // The 16 ticks after closing leave time for the out-animation before the next screen takes
        // over.
        if (t_.close == 16) return special_ ? "special_write" : "title_write";
        return {};
    }
    void layers(std::vector<MenuLayer*>& out) override { list_loaded(out, {&layer_}); }

private:
    bool special_;
    Timeline t_;
    bool skip_ = false;
    MenuLayer layer_;

    void start(Flow& flow, FlowContext& ctx) {
        show_background(flow);
        if (special_) {
            ctx.special_write_index = 0;
            // The car's title is remembered before anything is written. The write screen compares
            // with it at the end of the chain to decide whether the rewrite page is shown.
            ctx.get_title_b = ctx.selected_car()->title;
            background_variant(flow, 5);
        } else {
            ctx.title_write_index = 0;
            ctx.get_title_a = ctx.selected_car()->title;
        }
        // The index and the remembered title are already set here, so the chain still works when
        // the movie does not load.
        if (!layer_.load(kGetTitleMovie, kTitleOrder)) return;
        const std::vector<std::string> list = special_ ? ctx.special_title_stock : ctx.titles_earned();
        // One title selects 0, two select 1, three or more select 2. Titles past the third are not
        // shown here, but the write screen still offers them one after another.
        layer_.set("title_select00", double(std::min<int>(int(list.size()), 3) - 1));
        layer_.set("layout_select00", special_ ? 1.0 : 0.0);
        layer_.set("anime_skip00", 0.0);
        for (size_t i = 0; i < list.size() && i < 3; ++i)
            set_title_text(layer_, "title_new0" + std::to_string(i), list[i], "");
        std::fprintf(stderr, "flow: frame %d: %s: %zu titles\n", flow.frame, special_ ? "special_get" : "get_title",
                     list.size());
    }
    // Only starts the closing count; tick names the next screen later.
    void close() {
        layer_.out();
        t_.close = 0;
    }
};

class SpecialGetScreen : public GetTitleScreen {
public:
    SpecialGetScreen() : GetTitleScreen(true) {}
    ~SpecialGetScreen() override = default;
};

// Offers one earned title for the car: choice 0 writes it, choice 1 keeps the old one. With
// several titles the screen returns its own name to go round again. The position in the list is
// therefore kept in the flow context, not in this object.
class TitleWriteScreen : public FlowScreen {
public:
    explicit TitleWriteScreen(bool special) : special_(special) {}
    std::string tick(Flow& flow, const FlowInput& in) override {
        t_.step(flow);
        FlowContext& ctx = flow.context;
        const int e = t_.elapsed;
        if (e == 0) start(flow, ctx);
        if (e == 1) footer_.load(kBarOrder);
        if (e == 2) {
            write_sel(0);
            header_.set("out_anime_type", 0.0);
        }
        if (e == 3) bring_in();
        if (e == 4) header_.start_countdown(10);
        if (t_.open()) choose(flow, in, e);
        // Runs in the same tick in which choose closes the screen. The next step raises close to
        // 1, so the choice is applied once.
        if (t_.close == 0) decide(flow, ctx);
        for (MenuLayer* layer : {&layer_, static_cast<MenuLayer*>(&header_), static_cast<MenuLayer*>(&footer_)})
            layer->tick();
        return after(flow, ctx);
    }
    void layers(std::vector<MenuLayer*>& out) override { list_loaded(out, {&layer_, &header_, &footer_}); }

private:
    bool special_;
    Timeline t_;
    int choice_ = 0;
    int paused_ = 0;
    bool written_ = false, another_ = false;
    std::string new_title_;
    MenuLayer layer_;
    MenuHeader header_;
    MenuFooter footer_;

    // Records the choice and shows it in the movie, so the highlighted option and the one applied
    // later agree.
    void write_sel(int choice) {
        choice_ = choice;
        layer_.set("sel_select00", double(choice));
        layer_.set("layout_select00", special_ ? 1.0 : 0.0);
    }
    void start(Flow& flow, FlowContext& ctx) {
        show_background(flow);
        const std::vector<std::string> list = special_ ? ctx.special_title_stock : ctx.titles_earned();
        const int i = special_ ? ctx.special_write_index : ctx.title_write_index;
        // An index outside the list falls back to the pending title in the ordinary chain and to
        // an empty string in the special one.
        if (i >= 0 && size_t(i) < list.size()) new_title_ = list[size_t(i)];
        else new_title_ = special_ ? std::string() : ctx.pending_title;
        // With three titles, indexes 0 and 1 announce another title and index 2 ends the round.
        another_ = i >= 0 && size_t(i) + 1 < list.size();
        if (layer_.load(kWriteMovie, kTitleOrder)) {
            set_title_text(layer_, "title_new00", new_title_, "");
            set_title_text(layer_, "title_old00", ctx.selected_car()->title, "");
        }
        header_.load(kBarOrder);
    }
    void bring_in() {
        layer_.in();
        header_.set("title_txt00", 24.0);
        header_.set("header_color00", 0.0);
        if (special_) {
            header_.set("header_bg_color00", 0.0);
            header_.set("sub_info00", 0.0);
            header_.set("header_layout_sel00", 1.0);
        } else {
            header_.set("header_layout_sel00", 0.0);
            header_.set("header_bg_color00", 0.0);
        }
        // The qualified call runs the version of in that belongs to MenuLayer, whatever MenuHeader
        // declares under that name. The footer call below does the same.
        header_.MenuLayer::in();
        footer_.set("key_select00", 1.0);
        footer_.set("key_select01", 2.0);
        footer_.set("footer_color00", 1.0);
        footer_.MenuLayer::in();
    }
    void choose(Flow&, const FlowInput& in, int e) {
        if (e >= 5) {
            // If left and right arrive in the same frame, right wins because it is tested last.
            // The tone sounds only when the choice really changes, so pressing towards the option
            // already selected is silent.
            const int before = choice_;
            if (key_pressed(in, FlowKey::left)) write_sel(0);
            if (key_pressed(in, FlowKey::right)) write_sel(1);
            if (choice_ != before) menu_tone(kToneCursor);
            if (key_pressed(in, FlowKey::gas)) {
                // Leaving here skips the timeout test, which could otherwise replace the player's
                // choice in the same frame.
                t_.close = 0;
                return;
            }
        }
        if (e >= 4) {
            // Each frame with the timers stopped moves the deadline one frame on, so the remaining
            // time does not shrink. After 90 paused frames the screen closes at frame 693 instead
            // of 603. The equality test below cannot be jumped over, because the gap shrinks by at
            // most one per frame.
            if (!menu_timers_run()) ++paused_;
            if (e == kWriteTimeout + paused_) {
                layer_.set("sel_select00", 1.0);
                // The timeout overrides the highlighted option: a player who left the cursor on
                // writing still keeps the old title.
                choice_ = 1;
                t_.close = 0;
            } else {
                header_.tick_countdown();
            }
        }
    }
    // Starts the out-animations and stores the title in the card record in memory. This must come
    // before after, which reads the car's title to pick the next screen.
    void decide(Flow& flow, FlowContext& ctx) {
        layer_.out();
        header_.out();
        footer_.out();
        written_ = choice_ == 0;
        // Without a card car (a guest play) the choice changes nothing, but the log still says so.
        if (written_ && ctx.card_car()) ctx.card.cars[size_t(ctx.car_index)].title = new_title_;
        std::fprintf(stderr, "flow: frame %d: title %s%s\n", flow.frame, written_ ? "written" : "kept",
                     another_ ? " (another title next)" : "");
    }
    std::string after(Flow& flow, FlowContext& ctx) {
        if (t_.close < 0) return {};
        if (another_) {
            // The full 63 ticks pass before the index moves, so it is raised once and the next
            // round starts on the following title.
            if (t_.close != 63) return {};
            ++(special_ ? ctx.special_write_index : ctx.title_write_index);
            return special_ ? "special_write" : "title_write";
        }
        const std::string& saved = special_ ? ctx.get_title_b : ctx.get_title_a;
        // The test compares titles, not the last choice. If the first of two titles is written and
        // the second refused, the car's title still differs from the remembered one and the
        // rewrite page follows after 42 ticks. If the title is unchanged, the chain ends after 63.
        if (ctx.selected_car()->title != saved) return t_.close == 42 ? (special_ ? "special_rewrite" : "title_rewrite") : "";
        return t_.close == 63 ? chain_end(flow, special_) : "";
    }
};

class SpecialWriteScreen : public TitleWriteScreen {
public:
    SpecialWriteScreen() : TitleWriteScreen(true) {}
    ~SpecialWriteScreen() override = default;
};

// Confirms the title the car now carries, then leaves the chain. Unlike the page of earned titles,
// it offers no way to hurry the in-animation.
class TitleRewriteScreen : public FlowScreen {
public:
    explicit TitleRewriteScreen(bool special) : special_(special) {}
    std::string tick(Flow& flow, const FlowInput& in) override {
        t_.step(flow);
        if (t_.elapsed == 0) {
            show_background(flow);
            if (layer_.load(kRewriteMovie, kTitleOrder)) {
                layer_.set("layout_select00", special_ ? 1.0 : 0.0);
                layer_.set("anime_skip00", as::Value::boolean(false));
                set_title_text(layer_, "title_new00", flow.context.selected_car()->title, "");
            }
        }
        if (t_.elapsed == 1) layer_.in();
        // A press before the scene flag is set is ignored and not remembered. The frame limit
        // closes the page without regard to the flag.
        if (t_.elapsed >= 2 && t_.open() &&
            (t_.elapsed > kShowMax || (key_pressed(in, FlowKey::gas) && layer_flag(layer_, "get_scene_flag_in")))) {
            layer_.out();
            t_.close = 0;
        }
        layer_.tick();
        // chain_end is evaluated on this one tick only, 25 ticks after closing.
        return t_.close == 25 ? chain_end(flow, special_) : std::string();
    }
    void layers(std::vector<MenuLayer*>& out) override { list_loaded(out, {&layer_}); }

private:
    bool special_;
    Timeline t_;
    MenuLayer layer_;
};

class SpecialRewriteScreen : public TitleRewriteScreen {
public:
    SpecialRewriteScreen() : TitleRewriteScreen(true) {}
    ~SpecialRewriteScreen() override = default;
};

// Closes a play: the card saved for a real card play, the picture faded to black, the background and the
// server's user session ended, the race marks cleared, then the attract loop while the picture fades in.
class TitleReturnScreen : public FlowScreen {
public:
    void enter(Flow& flow) override {
        FlowContext& ctx = flow.context;
        if (ctx.vs_presence == 22 || ctx.vs_presence == 23) ctx.vs_presence = -1;
        // Any one of these conditions is enough to skip the save: arriving from the card screen,
        // no card inserted, a failed touch, or a card without cars.
        const bool no_play =
            flow.title_from == "card" || !ctx.card_in || ctx.touch_failed || ctx.card.cars.empty();
        if (!no_play) card_write(ctx, "back to title");
        std::fprintf(stderr, "flow: frame %d: title return from %s: %s\n", flow.frame, flow.title_from.c_str(),
                     no_play ? "no card play" : "the card play ends");
        flow.fade_out(0.4f, false);
    }
    std::string tick(Flow& flow, const FlowInput&) override {
        // Nothing below runs until the fade-out has reached its black state, so the background
        // does not vanish in view.
        if (flow.fade_state != 3) return {};
        // The background is ended once, on the first black tick. The picture then stays black
        // until the twelfth, when the rest is cleared.
        if (++black_ == 1) flow.background_out();
        if (black_ < 12) return {};
        FlowContext& ctx = flow.context;
        net_clear_user(ctx);
        // These marks describe the play that has just ended; left set, they would carry over into
        // the next one. They are cleared here and not in enter, so they keep their values during
        // the fade-out.
        ctx.race_done = false;
        ctx.race_rank = -1;
        ctx.results_shown = false;
        ctx.title_after_results = false;
        // Started before the handover, so the attract screen takes over while the picture is still
        // coming up.
        flow.fade_in(0.5f);
        return "attract";
    }

private:
    int black_ = 0;  // ticks spent while the picture is black
};

// Fits the registrar's factory for screens with a default constructor, which is what the small
// special classes provide.
template <class T>
std::unique_ptr<FlowScreen> make() {
    return std::make_unique<T>();
}

// These static objects register the screens before the menu flow uses them. The names must match
// the strings returned by the tick functions exactly, as those strings are how one screen selects
// the next.
const FlowScreenRegistrar kGetTitle("get_title", [] { return std::make_unique<GetTitleScreen>(false); });
const FlowScreenRegistrar kTitleWrite("title_write", [] { return std::make_unique<TitleWriteScreen>(false); });
const FlowScreenRegistrar kTitleRewrite("title_rewrite", [] { return std::make_unique<TitleRewriteScreen>(false); });
const FlowScreenRegistrar kSpecialGet("special_get", make<SpecialGetScreen>);
const FlowScreenRegistrar kSpecialWrite("special_write", make<SpecialWriteScreen>);
const FlowScreenRegistrar kSpecialRewrite("special_rewrite", make<SpecialRewriteScreen>);
const FlowScreenRegistrar kTitleReturn("title_return", make<TitleReturnScreen>);

}  // namespace

}  // namespace vl
