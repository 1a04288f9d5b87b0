// The stamp screens of the ghost battle: the stamp exchange after a race against other players' cars with
// the sheet animation ("ghost_stamp"), the choice of the car's own stamp among the designs the sheet won
// ("ghost_stamp_reward"), and on the card-entry road the stamp a challenger sent with the offer to race it
// ("receive_stamp").
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "audio/sys_sound.h"
#include "base/switches.h"
#include "data/msgdb.h"
#include "flow/driver/aura_values.h"
#include "flow/card/card_in.h"
#include "flow/card/card_strings.h"
#include "flow/driver/flow.h"
#include "flow/driver/menu_car.h"
#include "flow/driver/menu_header.h"
#include "flow/driver/menu_layer.h"
#include "flow/card/menu_session.h"
#include "flow/driver/net_wait.h"
#include "flow/server/server_bingo.h"
#include "flow/server/server_events.h"
#include "flow/server/server_ghosts.h"
#include "gpu/texture.h"
#include "screens/post_race/after_race.h"
#include "screens/screen_kit.h"
#include "screens/modes/dressup.h"
#include "screens/ghost/ghost.h"
#include "screens/events/stamps.h"
#include "screens/events/stamp_player.h"

namespace vl {

namespace {

constexpr const char* kChallengerName = "ＣＨＡＬＬＥＮＧＥＲ";
constexpr const char* kRivalName = "ＲＩＶＡＬ";
constexpr int kToneReception = 9;  // the stamp reception movie comes in

// Reads the stamp from the card's car at each call, so a page built after a change shows the new
// stamp. Without a car it is 0.
int own_stamp(const FlowContext& ctx) {
    const FlowCar* car = ctx.card_car();
    return car ? car->rg_stamp : 0;
}

// Replaces the atlas only when the design has a picture; otherwise the movie keeps what it was
// loaded with.
void put_stamp(MenuLayer& layer, const std::string& atlas, int design) {
    const GpuTexture& texture = stamps::picture(design);
    if (texture.width > 0) layer.replace_atlas(atlas, texture);
}

bool gas(const FlowInput& in) { return key_pressed(in, FlowKey::gas); }

// One frame of a page's decide countdown: over at once when it has run out (a tone only when gas is pressed),
// else it counts down and a gas press decides (with its tone) or its last frame does.
bool countdown_decides(int& countdown, bool pressed, bool& tone) {
    // A countdown of 2 without a press returns false and falls to 1; the next call returns true
    // and leaves 0. A start value of 60 therefore decides on the 60th call, and `tone` stays false
    // because nobody pressed.
    if (countdown < 1) {
        tone = pressed;
        return true;
    }
    const int was = countdown--;
    tone = pressed;
    return pressed || was == 1;
}

// A menu layer that a screen replaces whole (its movie, values and script state start afresh).
std::unique_ptr<MenuLayer> fresh_layer(const std::string& movie, int order) {
    // The result is never null, even when the movie fails to load. Callers have to test loaded()
    // or use live().
    auto layer = std::make_unique<MenuLayer>();
    layer->load(movie, order, InOutKind::flags);
    return layer;
}

bool live(const std::unique_ptr<MenuLayer>& layer) { return layer && layer->loaded(); }

// ---------------------------------------------------------------------------------------------------------
// "ghost_stamp": the car's own stamp goes to every raced car, the stamps of beaten challengers come back
// and are pressed onto the sheet.
class GhostStampScreen : public FlowScreen {
public:
    void enter(Flow& flow) override;
    std::string tick(Flow& flow, const FlowInput& in) override;
    void layers(std::vector<MenuLayer*>& out) override;

private:
    // One raced car as the exchange movie lists it. `stamp` has a meaning only when `received` is
    // set.
    struct Entry {
        std::string driver;
        bool received = false;
        int stamp = 0;
    };
    static constexpr const char* kExchangeMovie = "DRIVE/ghost_battle/B071_25_02_SUBMIT_STAMP00";
    static constexpr int kExchangeOrder = 13;
    // Frame limits that keep the page moving when the movie doesn't raise its flags; kWait is the
    // countdown once the animation has ended.
    static constexpr int kInLimit = 38, kAnimeLimit = 1199, kOutLimit = 59, kWait = 60;

    void start_step(Flow& flow);
    // Step value 1 is the sheet animation run by `player`; 0 and 2 are both the exchange movie,
    // told apart by anime_type00.
    bool exchange_step() const { return step < steps.size() && steps[step] != 1; }
    // Going past the last step is allowed: start_step then does nothing, and the next tick sees
    // the end and leaves the screen.
    void next_step(Flow& flow) {
        ++step;
        start_step(flow);
    }

    // The pages to play, in order; `step` is an index into this list, not a step value.
    std::vector<int> steps;
    size_t step = 0;
    std::vector<Entry> entries;
    stamps::Player player;
    std::unique_ptr<MenuLayer> step_layer;
    int countdown = kWait, frame = 0, in_at = -1, out_at = -1;
};

// Collects the raced cars and the stamps they give back, presses those stamps, and lays out the
// steps that tick plays. Car and context are written here, before any page is seen.
void GhostStampScreen::enter(Flow& flow) {
    FlowContext& ctx = flow.context;
    ctx.stamp_due = 1;
    net_wait(ctx, false);
    const uint32_t own = net_car_id(ctx);
    const bool won = net_bingo_won(ctx);
    // A single race fills only ctx.pick, so the list is used from two picks on. The pointers refer
    // to the context's own picks, which must not be changed while this method runs.
    std::vector<const FlowGhostPick*> rivals;
    if (ctx.picks.size() >= 2)
        for (const FlowGhostPick& p : ctx.picks) rivals.push_back(&p);
    else
        rivals.push_back(&ctx.pick);
    std::vector<stamps::Pending> pending;
    for (const FlowGhostPick* rival : rivals) {
        // An empty pick (car id 0) and the player's own car are left out, so entries.size() counts
        // only other cars.
        if (rival->car_id == 0 || rival->car_id == own) continue;
        Entry entry{rival->driver, false, 0};
        if (won) {
            // Every matching stamp is pressed, but the entry can show just one: with several from
            // the same car, the page shows the last.
            for (const auto& [car_id, design] : ctx.challenger_stamps) {
                if (car_id != rival->car_id) continue;
                pending.push_back({static_cast<int32_t>(car_id), design, 0});
                ctx.stamp_senders.push_back(car_id);
                entry.received = true;
                entry.stamp = design;
            }
        }
        entries.push_back(entry);
    }
    // Against one rival the first lead decides. Against several, each lead that lead_count covers
    // must be above 0, so a tie isn't a win.
    bool all_beaten = ctx.lead_first > 0;
    if (rivals.size() >= 2) {
        all_beaten = true;
        for (int i = 0; i < static_cast<int>(rivals.size()) && i < ctx.lead_count; ++i)
            if (!(net_rival_lead(ctx, i) > 0)) all_beaten = false;
    }
    // The extra stamp has source 0, design 0 and kind 1. It requires at least one challenger stamp
    // in this pressing and a race finished without retiring, so it is never pressed alone.
    if (!pending.empty() && won && ctx.race_goal && !ctx.race_retired && all_beaten) pending.push_back({0, 0, 1});
    // The switch stands in for raced cars only when none were found. "7,3" makes three cars: a
    // challenger that sends design 7, then two rivals numbered 1 and 2 without a stamp.
    const std::optional<std::string> hook = switch_value("VL_GHOST_STAMP");
    if (entries.empty() && hook) {
        const int design = static_cast<int>(std::strtol(hook->c_str(), nullptr, 10));
        int cars = 1;
        if (const char* comma = std::strchr(hook->c_str(), ',')) cars = static_cast<int>(std::strtol(comma + 1, nullptr, 10));
        // Held to 1 to 3, so "7,9" gives three cars and a second number of 0 or less gives one.
        cars = cars < 1 ? 1 : cars > 3 ? 3 : cars;
        entries.push_back({kChallengerName, true, design});
        pending.push_back({0, design, 0});
        for (int k = 1; k < cars; ++k) entries.push_back({kRivalName + std::to_string(k), false, 0});
        if (switch_set("VL_GHOST_STAMP_WIN")) pending.push_back({0, 0, 1});
    }
    std::fprintf(stderr, "flow: ghost stamp: B071_27, %zu raced car(s), %zu stamp(s) received\n", entries.size(),
                 pending.size());
    // Without stamps the exchange movie runs once, with anime_type00 1. Otherwise it runs with
    // type 2, then the sheet animation, then type 1.
    if (pending.empty()) {
        steps = {2};
    } else {
        steps = {0, 1, 2};
        // With no prize list the designs won go to the car's items. The return value isn't needed,
        // because a player whose movie didn't load answers true on its first tick and the step is
        // passed over.
        player.start(ctx.card_car(), pending, nullptr, ctx.stamps_added);
    }
    step = 0;
    start_step(flow);
}

// Builds the exchange page for the current step. The counters are reset before the load, because
// the same movie can run twice and the second run must not start with the first one's out_at.
void GhostStampScreen::start_step(Flow& flow) {
    if (!exchange_step()) return;
    out_at = -1;
    frame = 0;
    in_at = -1;
    countdown = kWait;
    step_layer = fresh_layer(kExchangeMovie, kExchangeOrder);
    // tick finds the layer not live and goes on to the next step, so a missing movie can't hold
    // the screen.
    if (!step_layer->loaded()) return;
    const FlowContext& ctx = flow.context;
    MenuLayer& l = *step_layer;
    const int anime_type = steps[step] == 0 ? 2 : 1;
    l.set("anime_type00", anime_type);
    l.set("submit_state00", 2.0);
    put_stamp(l, "cmn_dressup_st_l00.tga", own_stamp(ctx));
    const std::string& driver = ctx.selected_car()->driver;
    // A car without a driver name shows the name on the card.
    l.set_text("user_name00", driver.empty() ? ctx.card.driver : driver);
    l.set("battle_car_num00", static_cast<double>(entries.size()));
    l.set("silhouette_color00", 0.0);
    int received = 0;
    // Names count from 0, but colours and atlases from 1, because 0 is the player's own: the first
    // entry fills user_name01_00, takes colour 1 and uses atlas l01.
    for (size_t k = 0; k < entries.size(); ++k) {
        const std::string n = std::to_string(k);
        l.set_text("user_name01_0" + n, entries[k].driver);
        l.set("silhouette_color01_0" + n, static_cast<double>(k + 1));
        if (!entries[k].received) continue;
        ++received;
        put_stamp(l, "cmn_dressup_st_l0" + std::to_string(k + 1) + ".tga", entries[k].stamp);
    }
    // The movie gets the counts less one, so no received stamp reads -1 and three cars read 2.
    // Below, the size is made a double before the subtraction, since an unsigned 0 - 1 would wrap.
    l.set("receive_stamp_num00", received - 1);
    l.set("send_stamp_num00", static_cast<double>(entries.size()) - 1);
    std::fprintf(stderr, "flow: frame %d: ghost stamp: B071_25_2 anime_type00 %d, %zu car(s), %d received, own stamp %d\n",
                 flow.frame, anime_type, entries.size(), received, own_stamp(ctx));
}

// Runs the current step for one frame and names the next screen once all steps are done. An empty
// string means stay.
std::string GhostStampScreen::tick(Flow& flow, const FlowInput& in) {
    FlowContext& ctx = flow.context;
    if (step >= steps.size()) {
        // The designs won are handed to the reward screen through the context. If the player never
        // started, its list is empty and only the switch can add some.
        ctx.stamp_rewards = player.items;
        add_stamp_reward_hook(ctx.stamp_rewards, env_text("VL_STAMP_REWARD").c_str());
        return ctx.stamp_rewards.empty() ? ghost_after_stamp_next(ctx) : "ghost_stamp_reward";
    }
    // The player ticks its own layer, so this branch returns before the exchange code. When it is
    // done, the next page is built in the same frame.
    if (steps[step] == 1) {
        if (player.tick(flow, in)) next_step(flow);
        return {};
    }
    if (!live(step_layer)) {
        next_step(flow);
        return {};
    }
    MenuLayer& l = *step_layer;
    const int f = frame++;
    if (f == 0) l.in();
    // Accepted from the second frame on, once the layer has had a tick; after kInLimit the intro
    // counts as over even without the flag.
    if (in_at == -1 && f >= 1 && (layer_flag(l, "get_scene_flag_in") || f > kInLimit)) in_at = frame;
    if (in_at >= 0 && out_at == -1) {
        // While the animation runs, gas can only skip it, and only when the movie permits that.
        // The countdown starts after the animation or after kAnimeLimit frames, so a skip press
        // isn't also taken as the decision.
        if (l.number("flg_Anime") == 1 && frame - in_at <= kAnimeLimit) {
            if (gas(in) && layer_flag(l, "flg_skip_ok00")) l.set("anime_skip00", 1.0);
        } else {
            bool tone = false;
            const bool go = countdown_decides(countdown, gas(in), tone);
            if (go) {
                if (tone) menu_tone(kToneDecide);
                l.out();
                out_at = frame;
            }
        }
    }
    l.tick();
    // Comes after the layer's tick to use the flags of this frame. `l` refers to the layer that
    // next_step may replace, so it isn't used after that call.
    if (out_at >= 0 && (layer_flag(l, "get_scene_flag_out") || frame - out_at > kOutLimit)) {
        std::fprintf(stderr, "flow: frame %d: ghost stamp: B071_25_2 (anime_type00 %d) out\n", flow.frame,
                     steps[step] == 0 ? 2 : 1);
        next_step(flow);
    }
    return {};
}

// Lists the layer of the current step alone; after the last step, or when its movie isn't loaded,
// nothing is drawn.
void GhostStampScreen::layers(std::vector<MenuLayer*>& out) {
    if (step >= steps.size()) return;
    if (steps[step] == 1) {
        if (MenuLayer* l = player.layer()) out.push_back(l);
    } else if (live(step_layer)) {
        out.push_back(step_layer.get());
    }
}

// ---------------------------------------------------------------------------------------------------------
// "ghost_stamp_reward": for each design the sheet won, change the car's own stamp to it or keep the old one.
class GhostStampRewardScreen : public FlowScreen {
public:
    void enter(Flow& flow) override;
    std::string tick(Flow& flow, const FlowInput& in) override;
    void layers(std::vector<MenuLayer*>& out) override { rire(out); }

private:
    static constexpr int kChoiceFrames = 600, kSetFrames = 600;
    // Frames after which input opens, the least and greatest wait after a decision, and the limits
    // for the skippable part and the closing of the second movie.
    static constexpr int kInputAfter = 58, kOutAfter = 60, kOutLimit = 120, kSkipLimit = 298, kSetOutLimit = 60;

    void start_change(Flow& flow);
    void next_item(Flow& flow);
    int choice() const;
    void start_set(Flow& flow);
    void apply(FlowContext& ctx);
    void rire(std::vector<MenuLayer*>& out);
    // `items[index]` may be read only while this holds.
    bool inside() const { return index < items.size(); }
    // Ticks exactly the layers that would be drawn, so a page that isn't on show doesn't advance.
    void advance() {
        std::vector<MenuLayer*> list;
        rire(list);
        for (MenuLayer* l : list) l->tick();
    }

    std::vector<int> items;
    size_t index = 0;
    // Phase 0 is the choice and phase 1 the movie that confirms a change. `frame` restarts with
    // each phase.
    int phase = 0, frame = 0, decided_at = -1, set_out_at = -1;
    // Index of the last item applied, -1 for none; it keeps apply from running twice for one item.
    int applied = -1;
    bool change = false;
    std::unique_ptr<MenuLayer> main_layer, set_layer;
    std::unique_ptr<MenuHeader> header;
    std::unique_ptr<MenuFooter> footer;
    // Used by both phases in turn: for the choice, then for the wait in the confirming movie.
    int countdown = kChoiceFrames;
    bool countdown_paused = false;
};

void GhostStampRewardScreen::enter(Flow& flow) {
    std::string list;
    for (int d : flow.context.stamp_rewards) {
        // Zeros can come from the reward switch, where text that isn't a number reads as 0; such
        // designs get no page.
        if (d <= 0) continue;
        items.push_back(d);
        list += " " + std::to_string(d);
    }
    std::fprintf(stderr, "flow: B071_26: %zu stamp item(s):%s\n", items.size(), list.c_str());
    index = 0;
    if (!items.empty()) start_change(flow);
}

// Builds the choice page for items[index]. All page state is set before the load, so when the
// movie is missing, tick finds phase 0 and passes to the next item.
void GhostStampRewardScreen::start_change(Flow& flow) {
    const FlowContext& ctx = flow.context;
    phase = 0;
    frame = 0;
    decided_at = -1;
    change = false;
    header = std::make_unique<MenuHeader>();
    footer = std::make_unique<MenuFooter>();
    header->load(20);
    footer->load(20);
    main_layer = fresh_layer("DRIVE/ghost_battle/B071_26_03_02_STAMP_CHANGE_SEL00", 14);
    if (!main_layer->loaded()) return;
    main_layer->set("sel_select00", 0.0);
    // Atlas l01 shows the current stamp and l00 the new one, in line with sel_select00: 0 takes
    // the new stamp, 1 keeps the old. A change made for an earlier item already appears here as
    // the current stamp.
    put_stamp(*main_layer, "cmn_dressup_st_l01.tga", own_stamp(ctx));
    put_stamp(*main_layer, "cmn_dressup_st_l00.tga", items[index]);
    header->set("header_color00", 2.0);
    header->set("title_txt00", 34.0);
    header->set("header_layout_sel00", 1.0);
    countdown = kChoiceFrames;
    countdown_paused = false;
    // 10 goes with 600 frames, as 30 goes with 1800 on the challenger page: 60 frames for each
    // unit shown.
    header->set("time_countdown00", 10.0);
    std::fprintf(stderr, "flow: frame %d: B071_26_3_2: stamp %d (the car's %d)\n", flow.frame, items[index],
                 own_stamp(ctx));
}

void GhostStampRewardScreen::next_item(Flow& flow) {
    ++index;
    if (inside()) start_change(flow);
}

// The choice is kept in the movie's own variable, not in a member. When it can't be read it counts
// as 0, the value the page starts with.
int GhostStampRewardScreen::choice() const {
    const double v = main_layer ? main_layer->number("sel_select00") : NAN;
    return std::isnan(v) ? 0 : static_cast<int>(v);
}

// Starts the movie that confirms a change. The stamp isn't written yet: tick does that on the
// decision, or at once when this movie isn't loaded.
void GhostStampRewardScreen::start_set(Flow& flow) {
    phase = 1;
    frame = 0;
    set_out_at = -1;
    set_layer = fresh_layer("DRIVE/ghost_battle/B071_26_03_03_SETPARTS00", 14);
    if (!set_layer->loaded()) return;
    put_stamp(*set_layer, "cmn_dressup_st_l00.tga", items[index]);
    std::fprintf(stderr, "flow: frame %d: B071_26_3_3: stamp %d\n", flow.frame, items[index]);
}

void GhostStampRewardScreen::apply(FlowContext& ctx) {
    // The index is recorded before the car is looked up, so an item counts as handled even without
    // a car.
    if (applied == static_cast<int>(index)) return;
    applied = static_cast<int>(index);
    FlowCar* car = ctx.card_car();
    if (!car) return;
    car->rg_stamp = items[index];
    // Set only when a stamp was really written to a car, not when the old one was kept.
    ctx.rg_stamp_earned = 1;
    std::fprintf(stderr, "flow: B071_26: the car's stamp is now %d\n", car->rg_stamp);
}

void GhostStampRewardScreen::rire(std::vector<MenuLayer*>& out) {
    if (!inside()) return;
    if (phase == 1) {
        list_loaded(out, {set_layer.get()});
        return;
    }
    // The casts give the three pointers one type for the list. Header and footer follow the main
    // layer in the output; a null or unloaded layer is left out.
    for (MenuLayer* l : {main_layer.get(), static_cast<MenuLayer*>(header.get()), static_cast<MenuLayer*>(footer.get())})
        if (l && l->loaded()) out.push_back(l);
}

// Plays one choice page per item, with a confirming movie after each change, and chooses the next
// screen when the items run out. That test comes first, so a screen entered without items leaves
// on its first tick.
std::string GhostStampRewardScreen::tick(Flow& flow, const FlowInput& in) {
    FlowContext& ctx = flow.context;
    if (!inside()) return ctx.result.trophies_gained >= 1 ? "ghost_trophy" : levelup_and_honor_next(ctx);
    const int f = frame++;
    if (phase == 0) {
        // Without the choice page the item is passed over and the car keeps its stamp; the design
        // itself was awarded earlier.
        if (!live(main_layer)) {
            next_item(flow);
            return {};
        }
        MenuLayer& l = *main_layer;
        if (f == 0) {
            // The qualified call picks the base layer's in(), not one that MenuHeader may declare
            // itself.
            header->MenuLayer::in();
            footer->in(7, {1, 2});
            l.in();
        }
        if (decided_at == -1) {
            // Stepped from the page's first frame, while input still waits for the intro, so the
            // intro takes part of the time.
            ghost_countdown_step(*header, countdown, countdown_paused);
            if (f >= 1 && (l.in_done() || f > kInputAfter)) {
                const int before = choice();
                // Left acts only from 1 and right only from 0, so the cursor tone below sounds
                // only when the choice really moved.
                if (key_pressed(in, FlowKey::left) && before == 1)
                    l.set("sel_select00", 0.0);
                else if (key_pressed(in, FlowKey::right) && before == 0)
                    l.set("sel_select00", 1.0);
                if (choice() != before) menu_tone(kToneCursor);
                bool decide = false;
                // The cursor was moved above, so a direction and gas in the same frame decide on
                // the new position.
                if (gas(in)) {
                    change = choice() == 0;
                    decide = true;
                } else if (countdown <= 0) {
                    // When time runs out the old stamp is kept, and the cursor is moved to show
                    // that.
                    l.set("sel_select00", 1.0);
                    change = false;
                    decide = true;
                }
                if (decide) {
                    // From here on the block above is closed: no further input and no second
                    // out().
                    decided_at = frame;
                    menu_tone(kToneDecide);
                    header->out();
                    footer->out();
                    l.out();
                    std::fprintf(stderr, "flow: frame %d: B071_26_3_2: stamp %d: %s%s\n", flow.frame, items[index],
                                 change ? "change" : "keep", countdown < 1 ? " (time up)" : "");
                }
            }
        }
        // The page stays at least 60 frames after the decision, even if the movie reports its end
        // sooner, and at most 120. The early return leaves the next page's first layer tick to the
        // next call, which also starts its intro.
        if (decided_at >= 0 && frame - decided_at >= kOutAfter &&
            (layer_flag(l, "get_scene_flag_out") || frame - decided_at >= kOutLimit)) {
            if (change)
                start_set(flow);
            else
                next_item(flow);
            return {};
        }
        advance();
        return {};
    }
    // A missing confirming movie must not cost the player the choice already made, so the stamp is
    // applied here without it.
    if (!live(set_layer)) {
        apply(ctx);
        next_item(flow);
        return {};
    }
    MenuLayer& l = *set_layer;
    if (f == 0) {
        l.in();
        countdown = kSetFrames;
        countdown_paused = false;
    }
    if (f >= 1 && set_out_at == -1) {
        // Until the movie reports its intro done, or for the first 298 frames, gas only asks for a
        // skip. Later presses end the page through the countdown.
        if (!layer_flag(l, "get_scene_flag_in") && f <= kSkipLimit) {
            if (gas(in)) l.set("anime_skip00", 1.0);
        } else {
            bool tone = false;
            const bool go = countdown_decides(countdown, gas(in), tone);
            if (go) {
                // The stamp is written at the decision, before the closing animation, so it
                // doesn't depend on that animation ending.
                apply(ctx);
                if (tone) menu_tone(kToneDecide);
                l.out();
                set_out_at = frame;
            }
        }
    }
    // Either the movie's flag or 60 frames end the page, and the next item's choice starts.
    if (set_out_at >= 0 && (layer_flag(l, "get_scene_flag_out") || frame - set_out_at >= kSetOutLimit)) {
        next_item(flow);
        return {};
    }
    advance();
    return {};
}

// ---------------------------------------------------------------------------------------------------------
// "receive_stamp": the stamp a challenger sent, then whether to race the challenger now.
class ReceiveStampScreen : public FlowScreen {
public:
    void enter(Flow& flow) override;
    std::string tick(Flow& flow, const FlowInput& in) override;
    void layers(std::vector<MenuLayer*>& out) override { rire(out); }
    // The car picture is rendered only while the car view is open and no decision has led away
    // from the page.
    void offscreen() override {
        if (car_view_on) car_view.render();
    }

private:
    static constexpr int kChoiceFrames = 1800, kRouteDelay = 40;
    // Reception: first frame that can be skipped and the frame it ends at the latest. Tutorial:
    // longest showing and longest closing.
    static constexpr int kReceptionSkip = 181, kReceptionLimit = 300, kTutorialLimit = 1798, kTutorialGone = 91;

    void start_select(Flow& flow);
    void start_tutorial(Flow& flow, int next_step, const char* movie);
    std::string finish(Flow& flow);
    void rire(std::vector<MenuLayer*>& out);
    std::string tick_tutorial(Flow& flow, const FlowInput& in);
    std::string tick_select(Flow& flow, const FlowInput& in);

    NetChallenger record;
    bool has_challenger = false;
    int start_frame = -1, elapsed = 0;
    // Step 0 is the reception, 2 the question whether to race, 5 finished; 1, 3 and 4 are the
    // tutorials after the reception, after a no and after a yes. `count` restarts with each step
    // from 1 to 4.
    int step = 0, count = 0, out_at = -1, decided_at = -1;
    bool race = false, car_view_on = false;
    int countdown = kChoiceFrames;
    bool countdown_paused = false;
    MenuLayer reception_layer, select_layer;
    std::unique_ptr<MenuLayer> tutorial_layer;
    MenuHeader header;
    MenuFooter footer;
    // The copy whose address the car view is opened with. Declared before `car_view`, it is
    // destroyed after it.
    FlowCar view_car;
    MenuCar3D car_view;
};

void ReceiveStampScreen::enter(Flow& flow) {
    FlowContext& ctx = flow.context;
    has_challenger = net_challenger(ctx, record);
    // The switch gives a challenger only when none was found. The card's car, if there is one, is
    // copied as the challenger's car.
    if (const std::optional<std::string> hook = switch_value("VL_RECEIVE_STAMP"); !has_challenger && hook) {
        has_challenger = true;
        record.stamp = static_cast<uint32_t>(std::strtol(hook->c_str(), nullptr, 10));
        record.name = kChallengerName;
        record.region_id = 13;
        record.area = 0;
        if (const FlowCar* car = ctx.card_car()) record.car = *car;
    }
    if (!has_challenger) return;
    // A missing reception movie is treated like no challenger, so tick goes on to "data_check".
    if (!reception_layer.load("DRIVE/ghost_battle/B071_25_01_RECEPTION_STAMP00", 14, InOutKind::flags)) {
        has_challenger = false;
        return;
    }
    const int stamp = static_cast<int>(record.stamp);
    MenuLayer& l = reception_layer;
    l.set("stamp_num00", stamp > 0 ? 1.0 : 0.0);
    l.set("stamp_states", as::Value::string("0:0,1:1,2:0"));
    const uint32_t region = record.region_id;
    // Region 1 uses message B075_1_0 and region 47 uses B075_1_46; a value outside that range
    // leaves the name empty.
    l.set_text("ken_name00", region >= 1 && region <= 47 ? msgdb("B075_1_" + std::to_string(region - 1)) : "");
    l.set_text("user_name00", record.name);
    l.set_text("mes_txt_of00", msgdb("B071_226_0", {""}));
    l.set_text("mes_txt_from00", msgdb("B071_226_1", {""}));
    l.set_text("mes_txt_stamp_sent00", msgdb("B071_226_2"));
    // All three slots get the same picture, so the stamp is right whichever slot the movie shows.
    for (const char* atlas : {"cmn_dressup_st_l00.tga", "cmn_dressup_st_l01.tga", "cmn_dressup_st_l02.tga"})
        put_stamp(l, atlas, stamp);
    std::fprintf(stderr, "flow: B071_25_1: challenger car %u \"%s\" (region %u), stamp %d, area %d\n", record.car_id,
                 record.name.c_str(), region, stamp, static_cast<int>(record.area));
}

// Begins the closing of the reception movie and fills the question page from the challenger's
// record. Step and counters are set before the load, so tick_select can handle a page that failed
// to load.
void ReceiveStampScreen::start_select(Flow& flow) {
    const FlowContext& ctx = flow.context;
    step = 2;
    count = 0;
    decided_at = -1;
    reception_layer.out();
    header.load(20);
    footer.load(20);
    if (!select_layer.load("DRIVE/entry/B051_06_02_REVENGE_SEL00", 14, InOutKind::flags)) return;
    MenuLayer& l = select_layer;
    const FlowCar& car = record.car;
    // 0 stays 0 and other values move up by one after the cap: 1 gives 2, 5 gives 6, 2000 gives
    // 1000. The movie never gets a 1 here.
    const int revenge = record.returns == 0 ? 0 : static_cast<int>(std::min<uint32_t>(record.returns, 999)) + 1;
    const int stamp = static_cast<int>(record.stamp), result = record.lead;
    const int other = static_cast<int>(record.stamp_targets);
    l.set("sel_select00", 0.0);
    l.set_text("user_name00", record.name);
    set_title_text(l, "user_shogo00", car.title, " ");
    l.set_text("user_car_status00", car.status);
    l.set_text("administrative_divisions00", region_text(car));
    l.set("class_states", as::Value::string(class_state_item(0, car.level)));
    l.set("username_bg_select00", 0.0);
    l.set("revenge_select00", revenge);
    l.set("day_revenge_select00", 0.0);
    // An unset region selects the same entry as region 13, whose index is 12.
    l.set("place_select00", record.region_id == 0 ? 12.0 : static_cast<double>(record.region_id) - 1);
    // The same shift as above: no stamp is 0 and design 5 is 6, so 1 is never sent.
    l.set("stamp_select00", stamp == 0 ? 0 : stamp + 1);
    l.set("adv_plus_minus_sel00", result < 0 ? 2.0 : 1.0);
    // Widened first, so the lowest int also has an absolute value.
    const int64_t gap = std::llabs(static_cast<int64_t>(result));
    l.set("adv_excess_sel00", gap >= 50000 ? 1.0 : 0.0);
    l.set_text("sub_txt00", msgdb("B051_16_19"));
    // Cut to whole thousands and held at 50, the same bound that sets adv_excess_sel00: 12345
    // shows "+12" and -73000 shows "-50" with the excess mark. A result of 0 shows no number,
    // while 500 shows "+0".
    const std::string shown = std::to_string(std::min<int64_t>(gap / 1000, 50));
    l.set_text("adv_num00", result >= 1 ? "+" + shown : result < 0 ? "-" + shown : "");
    // The count less one is shown, so 4 reads 3; below 2 both the text and its flag are off.
    l.set_text("etc_revenge00", other < 2 ? "" : msgdb("B051_16_23", {std::to_string(other - 1)}));
    l.set("flg_etc_revenge00", other < 2 ? 0.0 : 1.0);
    write_aura_globals(l, static_cast<int>(record.aura), 0);
    std::fprintf(stderr, "flow: B051_6_2: revenge_select00 %d, stamp_select00 %d, result %d\n", revenge,
                 stamp == 0 ? 0 : stamp + 1, result);
    // A challenger car without a model shows the player's own car.
    view_car = record.car;
    if (view_car.player_car.empty())
        if (const FlowCar* own = ctx.card_car()) view_car = *own;
    // Plate and sticker are cleared on the copy only; neither the record nor the player's car
    // changes.
    view_car.plate.clear();
    view_car.window_sticker.clear();
    car_view_on = car_view.open({&view_car}, "data_jp/flash/MOTION/AroundCam01.MED", true, 1360, 768, 0);
    // The car view takes the place of the movie's dummy car picture only when it could be opened.
    if (car_view_on) car_view.put(l, "cmn_car_dummy00.tga", false);
    std::fprintf(stderr, "flow: frame %d: B071_25_1: B051_6_2 (race the challenger?)\n", flow.frame);
}

void ReceiveStampScreen::start_tutorial(Flow& flow, int next_step, const char* movie) {
    step = next_step;
    count = 0;
    out_at = -1;
    tutorial_layer = fresh_layer(movie, 14);
    // With the layer removed, tick_tutorial goes straight on to confirm the tutorial, so a missing
    // movie doesn't stop the flow.
    if (!tutorial_layer->loaded()) tutorial_layer.reset();
    std::fprintf(stderr, "flow: frame %d: B071_25_1: %s\n", flow.frame, movie);
}

std::string ReceiveStampScreen::finish(Flow& flow) {
    FlowContext& ctx = flow.context;
    // Step 5 makes later ticks return nothing, so the choice of the next screen is made once.
    step = 5;
    if (!race) return "data_check";
    // Reached only after a yes: the challenger's ghost is set up and the modes are chosen before
    // the rival screen takes over.
    net_challenger_ghost(ctx);
    ctx.mode = 3;
    ctx.ghost_mode = 9;
    return "ghost_rival";
}

void ReceiveStampScreen::rire(std::vector<MenuLayer*>& out) {
    if (!has_challenger) return;
    // The reception stays listed during its tutorial and during the question until its closing is
    // over, so the two pages overlap.
    if (step <= 1 || (step == 2 && !reception_layer.out_done())) list_loaded(out, {&reception_layer});
    if (step == 2) list_loaded(out, {&select_layer, &header, &footer});
    if (tutorial_layer) list_loaded(out, {tutorial_layer.get()});
}

// Plays a tutorial movie to its end and records it as confirmed. Control then goes to the question
// after step 1, or out of the screen after steps 3 and 4.
std::string ReceiveStampScreen::tick_tutorial(Flow& flow, const FlowInput& in) {
    FlowContext& ctx = flow.context;
    const int c = count++;
    if (tutorial_layer) {
        MenuLayer& l = *tutorial_layer;
        if (c == 0) l.in();
        // Input opens on the third frame. The closing test below is the other branch, so it first
        // runs on the frame after out().
        if (c >= 2 && out_at == -1) {
            if (gas(in)) {
                menu_tone(kToneDecide);
                l.out();
                out_at = count;
            } else if (layer_flag(l, "get_scene_flag_out") || c > kTutorialLimit) {
                l.out();
                out_at = count;
            }
        } else if (out_at != -1 && (layer_flag(l, "get_scene_flag_out") || count - out_at >= kTutorialGone)) {
            tutorial_layer.reset();
        }
        if (tutorial_layer) return {};
    }
    // Step 1 confirms tutorial 20, step 3 confirms 21 and step 4 confirms 22, the ids tested
    // before each was started.
    const int id = step == 1 ? 20 : step == 3 ? 21 : 22;
    // Recorded only after the movie has gone, and checked first so that an id isn't listed twice.
    if (!tutorial_confirmed(ctx, id)) ctx.card.confirmed_tutorials.push_back(id);
    std::fprintf(stderr, "flow: frame %d: B071_25_1: tutorial %d confirmed\n", flow.frame, id);
    if (step == 1) {
        start_select(flow);
        return {};
    }
    return finish(flow);
}

// Shows the question, takes the answer and, 40 frames later, goes to the matching tutorial or
// leaves the screen.
std::string ReceiveStampScreen::tick_select(Flow& flow, const FlowInput& in) {
    FlowContext& ctx = flow.context;
    ++count;
    // Without the question page the answer is no, and the route is the same as for a no given by
    // the player.
    if (!select_layer.loaded()) {
        race = false;
        car_view_on = false;
        if (!tutorial_confirmed(ctx, 21)) {
            start_tutorial(flow, 3, "DRIVE/ghost_battle/B071_04_06_02_TUTORIAL");
            return {};
        }
        return finish(flow);
    }
    MenuLayer& l = select_layer;
    // The page comes in on the second tick, and input and countdown start on the third.
    if (count == 2) {
        header.set("title_txt00", 5.0);
        header.set("sub_info00", 0.0);
        header.set("header_bg_color00", 0.0);
        header.set("header_color00", 0.0);
        header.set("header_layout_sel00", 1.0);
        header.set("time_countdown00", 30.0);
        footer.in(1, {1, 2});
        header.MenuLayer::in();
        l.in();
        countdown = kChoiceFrames;
        countdown_paused = false;
    }
    if (count >= 3 && decided_at == -1) {
        ghost_countdown_step(header, countdown, countdown_paused);
        const double before = l.number("sel_select00");
        if (key_pressed(in, FlowKey::left))
            l.set("sel_select00", 0.0);
        else if (key_pressed(in, FlowKey::right))
            l.set("sel_select00", 1.0);
        const double now = l.number("sel_select00");
        // Left and right write the value whether or not it differs, so the tone depends on
        // comparing it. NaN differs even from itself; the second test keeps an unreadable value
        // from sounding every frame.
        if (now != before && !(std::isnan(now) && std::isnan(before))) menu_tone(kToneCursor);
        const bool pressed = gas(in);
        if (pressed || countdown <= 0) {
            // Time running out answers no, and the cursor is moved there before the value is read.
            if (!pressed) l.set("sel_select00", 1.0);
            const double v = l.number("sel_select00");
            // 0, or a value that can't be read, means race.
            race = std::isnan(v) || v == 0;
            decided_at = count;
            menu_tone(kToneDecide);
            std::fprintf(stderr, "flow: frame %d: B051_6_2: %s%s\n", flow.frame, race ? "race the challenger" : "no",
                         countdown < 1 ? " (time up)" : "");
            header.out();
            footer.out();
            l.out();
        }
    }
    // Equality is enough, because `count` rises by one per tick and the branch always leaves step
    // 2. Any frame limit changed here must stay a value that `count` meets exactly.
    if (decided_at >= 0 && count - decided_at == kRouteDelay) {
        car_view_on = false;
        if (race && !tutorial_confirmed(ctx, 22)) {
            start_tutorial(flow, 4, "DRIVE/ghost_battle/B071_04_04_TUTORIAL");
            return {};
        }
        if (!race && !tutorial_confirmed(ctx, 21)) {
            start_tutorial(flow, 3, "DRIVE/ghost_battle/B071_04_06_02_TUTORIAL");
            return {};
        }
        return finish(flow);
    }
    return {};
}

// Times the reception by the flow's frame counter, passes the later steps to their own methods and
// ticks the listed layers last, so what a step has just set is played in the same frame.
std::string ReceiveStampScreen::tick(Flow& flow, const FlowInput& in) {
    FlowContext& ctx = flow.context;
    if (start_frame < 0) start_frame = flow.frame;
    elapsed = flow.frame - start_frame;
    // Without a challenger the first tick stays, and a tick on a later frame leaves for
    // "data_check".
    if (!has_challenger) return elapsed == 0 ? std::string() : "data_check";
    if (step == 5) return {};
    std::string next;
    if (step == 0) {
        if (elapsed == 1) {
            reception_layer.in();
            audio::sys_sound().se(kToneReception, 2);
        }
        // The reception can be skipped from frame 181 on. The skip only sets a variable in the
        // movie; leaving the step still takes the flag or the limit below.
        if (elapsed >= kReceptionSkip && gas(in)) reception_layer.set("anime_skip00", 1.0);
        if (elapsed >= 3 && (layer_flag(reception_layer, "get_scene_flag_in") || elapsed >= kReceptionLimit)) {
            if (tutorial_confirmed(ctx, 20))
                start_select(flow);
            else
                start_tutorial(flow, 1, "DRIVE/ghost_battle/B071_04_06_01_TUTORIAL");
        }
    } else if (step == 2) {
        next = tick_select(flow, in);
    } else {
        next = tick_tutorial(flow, in);
    }
    if (car_view_on) car_view.tick();
    std::vector<MenuLayer*> list;
    // Listed after the step logic, so a layer created or dropped in this frame is already counted
    // in or left out.
    rire(list);
    for (MenuLayer* l : list) l->tick();
    return next;
}

// The registered names are the strings that screens return from tick; "ghost_stamp_reward" must
// match the one GhostStampScreen returns.
const FlowScreenRegistrar kGhostStamp("ghost_stamp", [] { return std::make_unique<GhostStampScreen>(); });
const FlowScreenRegistrar kStampReward("ghost_stamp_reward", [] { return std::make_unique<GhostStampRewardScreen>(); });
const FlowScreenRegistrar kReceiveStamp("receive_stamp", [] { return std::make_unique<ReceiveStampScreen>(); });

}  // namespace

// Adds one design per comma-separated part: "5,7" adds 5 and 7, and "5,,7" adds 5, 0 and 7. A
// trailing comma adds nothing, because the loop stops at the end of the text; neither does a null
// pointer.
void add_stamp_reward_hook(std::vector<int>& rewards, const char* text) {
    if (!text) return;
    const char* p = text;
    while (*p) {
        rewards.push_back(static_cast<int>(std::strtol(p, nullptr, 10)));
        const char* comma = std::strchr(p, ',');
        if (!comma) break;
        p = comma + 1;
    }
}

}  // namespace vl
