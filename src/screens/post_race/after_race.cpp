/*
 * Chooses the screen that follows a race by returning its name, and converts ramps, areas and menu
 * items for versus play. The story chain takes the name of the screen that has just ended and
 * tests the race result and the car. Where nothing of their own is left to show, the story and
 * versus chains run into a common one that raises the level, judges titles and ends at
 * "run_result". Several deciders change the context while choosing, so an answer should be asked
 * for once and then used.
 */
#include "screens/post_race/after_race.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "drive/drive_lookup.h"
#include "flow/card/card_in.h"
#include "flow/card/card_strings.h"
#include "flow/results/ghost_ramps.h"
#include "flow/results/honours.h"
#include "flow/card/menu_session.h"
#include "flow/server/server_results.h"
#include "flow/results/titles.h"
#include "net/versus_messages.h"
#include "screens/modes/car_facts.h"
#include "screens/ghost/ghost_logos.h"
#include "screens/attract/test_settings.h"

namespace vl {
namespace {

constexpr int kTutorialFullTune = 26;
constexpr int kTutorialTune = 27;
constexpr int kTopLevel = 74;

bool has_tutorial(const FlowContext& ctx, int id) {
    const std::vector<int32_t>& seen = ctx.card.confirmed_tutorials;
    return std::find(seen.begin(), seen.end(), id) != seen.end();
}

// One level up (to 74 at most; a stored level above it comes back to 74), logged with the rule's figure
// ("%d episodes cleared", "ghost defeat count %d", ...).
void level_step(FlowContext& ctx, FlowCar& car, const char* figure_format, int figure) {
    const int old_level = car.level;
    // -1 and 0 both become 1, 73 becomes 74, 74 stays and returns below, and 80 drops to 74.
    const int new_level = old_level < 0 ? 1 : std::min(old_level, kTopLevel - 1) + 1;
    if (new_level == old_level) return;
    char figure_text[64];
    // figure_format has to take exactly one int; a longer text is cut to the buffer.
    std::snprintf(figure_text, sizeof figure_text, figure_format, figure);
    std::fprintf(stderr, "flow: level %d -> %d (%s -> %s, %s)\n", old_level, new_level,
                 car_class_text(old_level).c_str(), car_class_text(new_level).c_str(), figure_text);
    // Keeps the old level; a value of zero or more here makes levelup_and_honor_next return
    // "level_up".
    ctx.level_before = old_level;
    car.level = new_level;
}

// Only reads the list: unlike the tune tutorial, this one is not marked as confirmed here.
bool full_tune_due(const FlowContext& ctx) { return ctx.card_in && !has_tutorial(ctx, kTutorialFullTune); }

std::string honours_end(FlowContext& ctx) {
    levelup_and_honor_end(ctx);
    return "run_result";
}

// The story position of the race just run (0..99), -1 for none.
int story_position(const FlowContext& ctx) {
    // Episodes repeat in blocks of 100, so 119 gives 19, while 99 and 199 both give 99, the
    // position that leads to the ending.
    const int e = ctx.result.story_episode_no;
    return e < 0 ? -1 : e % 100;
}

bool meter_due(const FlowContext& ctx) {
    const FlowCar& car = *ctx.selected_car();
    const int wins = car.story.st_consecutive_wins;
    // The lower bound matters because 0 % 100 is also 0: 100 and 200 wins in a row qualify, 0 and
    // 150 do not.
    return ctx.result.story_first_clear && wins >= 100 && wins % 100 == 0 && story_meter_to_get(car) != 0;
}

bool ticket_due(const FlowContext& ctx) {
    const FlowCar& car = *ctx.selected_car();
    // story_levels is also what sends the race to "tune_up", so a car already at 34 gets no ticket
    // from a race without a tuning step.
    return car.tune_power + car.tune_handling >= 34 && ctx.result.story_levels != 0;
}

bool finish_due(const FlowContext& ctx) {
    return ctx.result.story_won && !story_finish_scenes(story_position(ctx)).empty();
}

// The tune tutorial is shown until the card has confirmed it; it is confirmed as it is chosen.
bool tune_tutorial_due(FlowContext& ctx) {
    if (has_tutorial(ctx, kTutorialTune)) return false;
    // Asking changes the card, so call this only where the tutorial will then be shown. Without a
    // card nothing is recorded and the answer stays yes.
    if (ctx.card_in) ctx.card.confirmed_tutorials.push_back(kTutorialTune);
    return true;
}

// The level-up chain is asked only when its answer is returned: it raises the level and judges titles.
std::string reward_chain(FlowContext& ctx) {
    if (meter_due(ctx)) return "get_meter";
    if (ticket_due(ctx)) return "get_ticket";
    return levelup_and_honor_next(ctx);
}

std::string bgm_rule(FlowContext& ctx) {
    if (story_bgm_to_get(*ctx.selected_car()) != 0) return "get_bgm";
    return reward_chain(ctx);
}

// The ghost ramp indexes of an area in table order.
std::vector<int> ramps_of_area(int area) {
    std::vector<int> ramps;
    for (int i = 0; i < kGhostRamps; ++i)
        if (ghost_ramp_area(i) == area) ramps.push_back(i);
    return ramps;
}

struct Install {
    Install() {
        net::vs_set_ramp_codec(vs_link_ramp_of_eramp, vs_eramp_of_link_ramp);
        server_result_hooks().versus_winner_stays = [](const FlowContext& ctx) {
            return versus_winner_stays(ctx) ? 1 : 0;
        };
    }
};
// Its construction does the installing, so it has to stay although nothing reads it.
const Install g_install;

}  // namespace

std::string levelup_and_honor_next(FlowContext& ctx) {
    // Ghost unlock screens come first; they call this decider again when they end.
    if (ctx.mode == 3 && ctx.result.ghost) {
        // This return comes before the level and title changes below, so they wait for the call
        // that finds no unlock left.
        std::string unlock = ghost_unlock_next(ctx);
        if (!unlock.empty()) return unlock;
    }
    // Cleared so that a level step from an earlier call does not bring up "level_up" again.
    ctx.level_before = -1;
    FlowCar* car = ctx.card_car();
    const FlowResult& r = ctx.result;
    // The mode lets at most one of the three level rules apply, and without a card car none does.
    if (car && ctx.mode == 1 && r.story && r.story_first_clear && story_level_mark(car->story.st_clear_count))
        level_step(ctx, *car, "%d episodes cleared", car->story.st_clear_count);
    if (car && ctx.mode == 3 && r.ghost && level_up_ghost(car->ghost_defeated, r.ghost_defeated))
        level_step(ctx, *car, "ghost defeat count %d", car->ghost_defeated);
    if (car && ctx.mode == 4 && r.versus && level_up_vs(unsigned(car->vs.star_count_max), r.vs_max_gain))
        level_step(ctx, *car, "best star count %d", car->vs.star_count_max);
    // Noted before judge_titles runs, so it is the title held before judging.
    ctx.previous_title = ctx.selected_car()->title;
    judge_titles(ctx);
    stock_special_titles(ctx);
    if (ctx.level_before >= 0) return "level_up";
    if (!ctx.pending_title.empty()) return "get_title";
    if (!ctx.special_title_stock.empty()) return "special_get";
    if (full_tune_due(ctx)) return "full_tune_popup";
    return honours_end(ctx);
}

// Continues the chain behind the title screens without raising the level or judging again.
std::string levelup_and_honor_after_titles(FlowContext& ctx) {
    if (!ctx.special_title_stock.empty()) return "special_get";
    return levelup_and_honor_last(ctx);
}

std::string levelup_and_honor_last(FlowContext& ctx) {
    if (full_tune_due(ctx)) return "full_tune_popup";
    return honours_end(ctx);
}

std::string story_after_race_next(FlowContext& ctx, const std::string& current) {
    if (current == "race") {
        // With a tuning step, the finish and reward questions wait until "set_parts" ends. Without
        // one, the ticket need not be asked below, as ticket_due is false when story_levels is 0.
        if (ctx.result.story_levels != 0) return "tune_up";
        if (finish_due(ctx)) return "story_finish";
        if (meter_due(ctx)) return "get_meter";
        return levelup_and_honor_next(ctx);
    }
    if (current == "tune_up") return "set_parts";
    if (current == "set_parts") {
        if (finish_due(ctx)) return "story_finish";
        return reward_chain(ctx);
    }
    if (current == "story_finish") {
        if (story_position(ctx) == 99) return "story_ending";
        return reward_chain(ctx);
    }
    if (current == "story_ending") return ctx.result.story_ending_skipped ? bgm_rule(ctx) : "story_ending_event";
    if (current == "story_ending_event") return bgm_rule(ctx);
    if (current == "get_bgm") return reward_chain(ctx);
    if (current == "get_meter") {
        // Goes on behind the meter instead of through reward_chain, so the meter is not asked for
        // twice.
        if (ticket_due(ctx)) return "get_ticket";
        return levelup_and_honor_next(ctx);
    }
    // The order of the && matters: the tutorial question marks the card and must not be asked
    // after other screens.
    if (current == "get_ticket" && tune_tutorial_due(ctx)) return "tune_tutorial";
    return levelup_and_honor_next(ctx);
}

std::string versus_after_race_next(FlowContext& ctx) {
    if (ctx.vs_presence == 22) {
        ctx.vs_presence = 23;
        std::fprintf(stderr, "flow: versus result: sync_id 23\n");
    }
    if (ctx.result.vs_rank_after > ctx.result.vs_rank_before) return "versus_class_up";
    if (ctx.result.vs_stars_changed) return "versus_star";
    return levelup_and_honor_next(ctx);
}

bool versus_winner_stays(const FlowContext& ctx) {
    return ctx.mode == 4 && ctx.result.versus && ctx.race_rank == 0 && test_settings().wins_and_remains;
}

// With vs_presence 0, a presence of 0x100101 gives "wait_intruder", 0x101 "intrusion_check", 0x100
// "intrusion_mode_select" and 0x10100 "mode_select". A negative presence counts as not linked and
// leaves vs_presence as it was.
std::string entry_after_car_data(FlowContext& ctx, int32_t presence) {
    const auto bit = [presence](int n) { return ((uint32_t(presence) >> n) & 1u) != 0; };
    const bool linked = presence > 0 && (uint32_t(presence) & 0xF00u) != 0;
    if ((bit(20) || bit(21)) && linked && ctx.vs_presence == 0) return "wait_intruder";
    if (!bit(16) && linked && (uint32_t(presence) & 0xFu) != 0) return "intrusion_check";
    if (!linked || bit(16)) {
        if (presence >= 0) ctx.vs_presence = 2;
        return "mode_select";
    }
    return "intrusion_mode_select";
}

// A ramp in the ghost list is sent as its index there, others as their id plus 1000, so 7 becomes
// 1007. Decoding needs the same list order and a list of fewer than 1000 ramps.
int32_t vs_link_ramp_of_eramp(int32_t eramp) {
    if (eramp < 0) return -1;
    const int index = ghost_ramp_index(drive_ramp_name(eramp));
    return index >= 0 ? index : eramp + 1000;
}

int32_t vs_eramp_of_link_ramp(int32_t code) {
    if (code >= 1000) return code - 1000;
    const std::vector<std::string>& ramps = flow_ghost_ramps();
    if (code >= 0 && size_t(code) < ramps.size()) return drive_ramp_id(ramps[size_t(code)]);
    return -1;
}

int vs_area_of_ramp(int ramp) { return ghost_ramp_area(ramp); }

int vs_area_of_item(int item) {
    if (item == 1) return 0;
    if (item == 2) return 17;
    if (item >= 3 && item <= 12) return item - 2;
    if (item == 13) return 18;
    if (item >= 14 && item <= 16) return item - 3;
    return -1;
}

// Not a full inverse of vs_area_of_item: areas 14..16 share item 1 with area 0, so area 15 comes
// back as 0.
int vs_item_of_area(int area) {
    if (area == 0) return 1;
    if (area >= 1 && area <= 10) return area + 2;
    if (area >= 11 && area <= 13) return area + 3;
    if (area >= 14 && area <= 16) return 1;
    if (area == 17) return 2;
    if (area == 18) return 13;
    return 0;
}

// Leaves out items 2 and 13, which stand for areas 17 and 18.
bool vs_item_offered(int item) { return item == 1 || (item >= 3 && item <= 12) || (item >= 14 && item <= 16); }

// Equals the menu item minus one, or 0 for an area without an item: area 18 is item 13 and gives
// 12.
int flow_vs_lamp_course_id(int area) {
    if (area == 1) return 2;
    if (area >= 2 && area <= 10) return area + 1;
    if (area >= 11 && area <= 13) return area + 2;
    if (area == 17) return 1;
    if (area == 18) return 12;
    return 0;
}

int vs_pick_ramp(int area, uint32_t value) {
    const std::vector<int> ramps = ramps_of_area(area);
    if (ramps.empty()) return -1;
    // The same value picks the same ramp: with three ramps in the area, 7 picks the second. The
    // empty test above also prevents a remainder by zero.
    const int index = ramps[value % uint32_t(ramps.size())];
    return drive_ramp_id(flow_ghost_ramps()[size_t(index)]);
}

}  // namespace vl
