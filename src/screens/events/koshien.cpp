// The Koshien title and result screens (see screens_koshien.h).
#include "screens/events/koshien.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "data/msgdb.h"
#include "flow/driver/flow.h"
#include "flow/driver/menu_layer.h"
#include "flow/server/server_events.h"
#include "flow/server/server_koshien.h"
#include "screens/post_race/after_race.h"
#include "screens/events/koshien_record.h"
#include "screens/screen_kit.h"
#include "screens/ghost/ghost.h"

namespace vl {

// Rounds 0 and 1 both give 0; 2 gives 1, 3 gives 2, and 4 or 7 give 3.
int koshien_round_selector(int round) { return round <= 0 ? 0 : std::min(round, 4) - 1; }

KoshienDaysLeft koshien_days_left(uint64_t round_end, uint64_t now, int scroll_type) {
    KoshienDaysLeft d;
    // Both times are made signed before the subtraction, so a round end already past gives a
    // negative number instead of a huge one.
    d.seconds = round_end == 0 ? 0 : int64_t(round_end) - int64_t(now);
    // With scroll type 1, 90000 seconds left give selector 2 and " 1" day; 86399 seconds give 3
    // and " 0". No round end and a past one also count as under a day.
    d.selector = 2 * scroll_type + (d.seconds < 86400 ? 1 : 0);
    char text[24];
    std::snprintf(text, sizeof text, "%2lld", static_cast<long long>(d.seconds / 86400));
    d.days = text;
    return d;
}

namespace {

// Only this exact round number picks the final's movie.
constexpr int kFinalRound = 4;
// Frames left for the out animation; the title does not ask the movie whether it has finished.
constexpr int kTitleLeave = 40;
constexpr int kPrizeInLimit = 599;
// Counted from the frame the prize is taken as fully in, not from the start of the screen.
constexpr int kPrizeShown = 300;
// Shared by the prize and the record. The comparisons are strict, so the 60th frame after out() is
// the first to go on without the movie's flag.
constexpr int kOutLimit = 59;
constexpr int kRecordInLimit = 90;   // a record movie that never reports its in-animation still goes on
// Gas is ignored for this many frames after the record is in, so a press meant for the prize does
// not dismiss the record.
constexpr int kRecordInput = 30;
constexpr int kRecordShown = 600;

// "ghost_koshien_title": the round, the player's result, the rival shops and the days left; the final
// only plays its own title.
class GhostKoshienTitleScreen : public FlowScreen {
public:
    void enter(Flow& flow) override {
        const FlowContext& ctx = flow.context;
        final_round = ctx.koshien_round == kFinalRound;
        // At 60 frames a second, round 3 stays for 2 seconds and the others, the final included,
        // for 5.
        show_frames = ctx.koshien_round == 3 ? 120 : 300;
        const char* movie = final_round ? "DRIVE/ghost_battle/B175_02_01_KOSHIEN_FINAL00"
                                        : "DRIVE/ghost_battle/B175_02_01_KOSHIEN_TITLE00";
        // The fields set by fill() belong to the ordinary title only; the final's movie gets none
        // of them.
        if (main_layer.load(movie, 14) && !final_round) fill(ctx);
        std::fprintf(stderr, "flow: B175_2_1%s: round %d, %d s\n", final_round ? "_final" : "", ctx.koshien_round,
                     show_frames / 60);
    }

    // Runs on the clock alone and takes no input. For 300 shown frames the movie comes in at 2,
    // goes out at 302 and the challenge screen follows at 342; for round 3 the last two are 122
    // and 162.
    std::string tick(Flow& flow, const FlowInput&) override {
        clock.tick(flow);
        const int elapsed = clock.elapsed;
        if (elapsed == 2) main_layer.in();
        if (elapsed == show_frames + 2) main_layer.out();
        main_layer.tick();
        return elapsed >= show_frames + 2 + kTitleLeave ? "ghost_koshien_challenge" : "";
    }

    void layers(std::vector<MenuLayer*>& list) override { list_loaded(list, {&main_layer}); }

private:
    void fill(const FlowContext& ctx) {
        const int s = koshien_round_selector(ctx.koshien_round);
        main_layer.set("koshien_yh_sel00", s);
        // INT_MIN stands for no result, which keeps a real result of 0 apart from none.
        const bool none = ctx.koshien_result == INT_MIN;
        // The sign goes into flg_minus00 and the size here, cut to whole tens before it becomes a
        // double: -1234 gives 123 with the minus flag at 1.
        main_layer.set("koshien_adv00", none ? 0.0 : double(std::llabs(static_cast<long long>(ctx.koshien_result)) / 10));
        main_layer.set("flg_minus00", none ? 2.0 : ctx.koshien_result < 0 ? 1.0 : 0.0);
        main_layer.set("no_num", ctx.koshien_id);
        main_layer.set("plate_type00", s == 3 ? 2.0 : 1.0);
        const std::vector<FlowKoshienRecord::Shop>& shops = ctx.koshien_record.shops;
        // Leaves one shop out for the player's own: 5 shops give 4 rivals. The size becomes a
        // double first, so an empty list gives -1 and does not wrap around.
        main_layer.set("rival_num00", double(shops.size()) - 1);
        int shown = 0;
        for (const FlowKoshienRecord::Shop& shop : shops) {
            // The own shop has its own field further down. Because shown rises only for rivals,
            // their field numbers run on without a gap wherever the own shop stands in the list.
            if (shop.own) continue;
            char field[32];
            std::snprintf(field, sizeof field, "ctg_rival_store%02d", shown++);
            main_layer.set_text(field, shop.name);
        }
        // Round 3 and later use the second scroll type, which also moves the days-left selector
        // from 0 or 1 to 2 or 3.
        const int scroll = s == 2 || s == 3 ? 1 : 0;
        main_layer.set("scroll_type00", scroll);
        const KoshienDaysLeft left = koshien_days_left(ctx.koshien_round_end, event_now(), scroll);
        main_layer.set("koshien_date_sel00", left.selector);
        main_layer.set_text("koshien_date_text00", left.days);
        main_layer.set_text("ctg_user_store00", net_place_name());
        const std::string result = none ? "none" : std::to_string(ctx.koshien_result);
        std::fprintf(stderr, "flow: B175_2_1: result %s, %lld s left, %zu shops (%d rivals)\n", result.c_str(),
                     static_cast<long long>(left.seconds), shops.size(), shown);
    }

    ScreenClock clock;
    bool final_round = false;
    int show_frames = 300;
    MenuLayer main_layer;
};

// "ghost_koshien_result": the round's prize item when the car lacks it, then the round's record with this
// race applied (best lead, challenges, updates, each with the car's place in its shop).
class GhostKoshienResultScreen : public FlowScreen {
public:
    // Takes the record before and after this race, then prepares up to two pages: the prize and
    // the record. tick() plays them one after the other and leaves through next_screen().
    void enter(Flow& flow) override {
        FlowContext& ctx = flow.context;
        ctx.koshien_result_seen = true;
        // Kept beside the updated record because highlight() later compares the two.
        before = ctx.koshien_record;
        const uint32_t car_id = net_car_id(ctx);
        // Reaching the goal is not enough; a retired race does not count as raced.
        const bool raced = ctx.race_goal && !ctx.race_retired;
        after = koshien_record_after(before, raced, ctx.lead_first, car_id);
        // Comes before the record movie is loaded, so the prize is still shown and given if that
        // load fails.
        prize(ctx);
        if (!selector_layer.load("DRIVE/ghost_battle/B175_03_03_SELECTOR00", 14)) return;
        selector_layer.set("no_num", ctx.koshien_id);
        selector_layer.set("koshien_yh_sel00", koshien_round_selector(ctx.koshien_round));
        record_rows(car_id);
        std::fprintf(stderr, "flow: B175_3_3: koshien %u round %d: %s %d -> %d, challenges %u -> %u, updates %u -> %u\n",
                     unsigned(ctx.koshien_id), ctx.koshien_round, raced ? "raced" : "no goal", before.distance,
                     after.distance, before.challenges, after.challenges, before.updates, after.updates);
    }

    std::string tick(Flow& flow, const FlowInput& in) override {
        FlowContext& ctx = flow.context;
        clock.tick(flow);
        // The record stays still until the prize is done. Without a loaded prize movie this part
        // is passed over entirely.
        if (prize_layer.loaded() && !prize_done) {
            prize_step(ctx, in);
            prize_layer.tick();
            return {};
        }
        // The record's own clock. If the prize ends at 700, that frame still returns here, and the
        // next one has e = 1, which starts the record's in animation. Without a prize,
        // selector_start is 0.
        const int e = clock.elapsed - selector_start;
        // An empty string keeps the screen up; without the record movie the screen leaves as soon
        // as e reaches 1.
        if (!selector_layer.loaded()) return e >= 1 ? next_screen(ctx) : std::string();
        std::string next;
        if (e == 1) selector_layer.in();
        if (selector_in_at < 0 && e > 1 &&
            (layer_flag(selector_layer, "get_scene_flag_in") || e > kRecordInLimit)) {
            selector_in_at = e;
            // Runs once, when the rows are in; until then the frames stay dark as record_rows()
            // left them.
            highlight();
        }
        // With the record in at 40, gas counts from 70 and the page leaves by itself at 640.
        if (selector_in_at >= 0 && selector_out_at < 0 && e - selector_in_at >= kRecordInput) {
            const bool gas = key_pressed(in, FlowKey::gas);
            if (gas) menu_tone(kToneDecide);
            if (gas || e - selector_in_at >= kRecordShown) {
                selector_layer.out();
                selector_out_at = e;
            }
        } else if (selector_out_at >= 0 &&
                   (layer_flag(selector_layer, "get_scene_flag_out") || e - selector_out_at > kOutLimit)) {
            next = next_screen(ctx);
        }
        selector_layer.tick();
        return next;
    }

    // Lists one page at a time, with the same test as tick(), so the page drawn is the one being
    // stepped.
    void layers(std::vector<MenuLayer*>& list) override {
        if (!prize_layer.loaded() || prize_done)
            list_loaded(list, {&selector_layer});
        else
            list_loaded(list, {&prize_layer});
    }

private:
    // Gained trophies get their screen first; otherwise the usual level-up and honour chain
    // decides.
    static std::string next_screen(FlowContext& ctx) {
        return ctx.result.trophies_gained > 0 ? std::string("ghost_trophy") : levelup_and_honor_next(ctx);
    }

    // The round's prize when the car does not have it yet.
    void prize(FlowContext& ctx) {
        int kind = 0, id = 0;
        // Returning before the load leaves prize_layer unloaded, and that alone tells tick() there
        // is no prize part.
        if (!net_koshien_race_prize(kind, id) || ctx.selected_car()->has_item(kind, id)) return;
        // Without its movie the prize part is left out, and the prize with it.
        if (!prize_layer.load("DRIVE/ghost_battle/B175_03_02_GETPARTS00", 14)) return;
        // Remembered for prize_step(), which gives the item only when the page has gone out.
        prize_kind = kind;
        prize_id = id;
        prize_layer.set("item_select00", kind == 17 ? 1.0 : 0.0);
        prize_layer.set_text("plate_info00", msgdb("B171_70700_0"));
        prize_layer.set_text("plate_info01", msgdb("B171_70700_1"));
        prize_layer.set_text("plate_info02", msgdb("B171_70700_2"));
        std::fprintf(stderr, "flow: B175_3_2: the round's prize, category %d id %d\n", kind, id);
    }

    // Goes through in, shown and out by way of prize_shown_at and prize_left_at. One branch runs
    // per frame, so gas counts from the frame after the prize is in.
    void prize_step(FlowContext& ctx, const FlowInput& in) {
        const int elapsed = clock.elapsed;
        if (elapsed == 1) prize_layer.in();
        if (prize_shown_at < 0 && elapsed > 1 &&
            (layer_flag(prize_layer, "get_scene_flag_in") || elapsed > kPrizeInLimit)) {
            prize_shown_at = elapsed;
        } else if (prize_shown_at >= 0 && prize_left_at < 0) {
            const bool gas = key_pressed(in, FlowKey::gas);
            if (gas) menu_tone(kToneDecide);
            if (gas || elapsed - prize_shown_at >= kPrizeShown) {
                prize_layer.out();
                prize_left_at = elapsed;
            }
        } else if (prize_left_at >= 0 &&
                   (layer_flag(prize_layer, "get_scene_flag_out") || elapsed - prize_left_at > kOutLimit)) {
            // The item joins the car only now, which is after the check in prize() that it was
            // lacking. Without a card car the page still ends, but nothing is added.
            if (FlowCar* car = ctx.card_car()) car->items.emplace_back(prize_kind, prize_id);
            prize_done = true;
            // Restarts the count for the record page, whose times are all measured from here.
            selector_start = elapsed;
        }
    }

    // Writes the rows from the record with this race applied, so places and values already include
    // it.
    void record_rows(uint32_t car_id) {
        if (after.has_distance) {
            selector_layer.set_text("_sr_text_distance00", koshien_best_text(after.distance));
            // Three states: 2 for a negative best, 1 for zero or more, and 0 below when there is
            // no distance at all.
            selector_layer.set("distance_color00", after.distance < 0 ? 2.0 : 1.0);
            const int p = koshien_place(after, KoshienCount::best, car_id);
            // The icon marks first place only.
            selector_layer.set("king_icon00", p == 1 ? 1.0 : 0.0);
            selector_layer.set_text("_sr_text_distance01", koshien_place_text(p));
        } else {
            selector_layer.set_text("_sr_text_distance00", msgdb("C175_3_0"));
            selector_layer.set_text("_sr_text_distance01", "");
            selector_layer.set("distance_color00", 0.0);
            selector_layer.set("king_icon00", 0.0);
        }
        count_row(after.challenges, KoshienCount::challenges, car_id, "_sr_text_challenge00", "_sr_text_challenge01",
                  "king_icon01");
        count_row(after.updates, KoshienCount::updates, car_id, "_sr_text_break00", "_sr_text_break01", "king_icon02");
        // Cleared here so that highlight() can light the improved rows once the in animation is
        // over.
        for (const char* key : {"green_frame_eff00", "green_frame_eff01", "green_frame_eff02"}) selector_layer.set(key, 0.0);
    }

    void count_row(uint32_t value, KoshienCount count, uint32_t car_id, const char* text, const char* place_text,
                   const char* icon) {
        // A count of 0 reads as no record: it gets the same text as a missing distance, with no
        // place and no icon.
        if (value == 0) {
            selector_layer.set_text(text, msgdb("C175_3_0"));
            selector_layer.set_text(place_text, "");
            selector_layer.set(icon, 0.0);
            return;
        }
        selector_layer.set_text(text, msgdb("B175_5_2", {std::to_string(value)}));
        const int p = koshien_place(after, count, car_id);
        selector_layer.set(icon, p == 1 ? 1.0 : 0.0);
        selector_layer.set_text(place_text, koshien_place_text(p));
    }

    // The rows this race improved.
    void highlight() {
        // A first distance counts as better even when it is negative. Otherwise it must be
        // strictly higher: -300 to -50 lights the row, an equal lead does not.
        const bool better = after.has_distance && (!before.has_distance || before.distance < after.distance);
        selector_layer.set("green_frame_eff00", better ? 1.0 : 0.0);
        selector_layer.set("green_frame_eff01", after.challenges != 0 && after.challenges > before.challenges ? 1.0 : 0.0);
        selector_layer.set("green_frame_eff02", after.updates != 0 && after.updates > before.updates ? 1.0 : 0.0);
    }

    ScreenClock clock;
    MenuLayer prize_layer;
    // Set when the prize has gone out; it stays false when there was no prize, so it is tested
    // together with prize_layer.loaded().
    bool prize_done = false;
    int prize_kind = 0, prize_id = 0;
    // -1 means not reached yet. These two hold plain clock values, while the record's pair below
    // counts from selector_start.
    int prize_shown_at = -1, prize_left_at = -1;
    int selector_start = 0, selector_in_at = -1, selector_out_at = -1;
    FlowKoshienRecord before, after;
    MenuLayer selector_layer;
};

// These names are what other screens return to come here. The title itself goes on to
// "ghost_koshien_challenge", not to the result.
const FlowScreenRegistrar kTitle("ghost_koshien_title", [] { return std::make_unique<GhostKoshienTitleScreen>(); });
const FlowScreenRegistrar kResult("ghost_koshien_result", [] { return std::make_unique<GhostKoshienResultScreen>(); });

}  // namespace

}  // namespace vl
