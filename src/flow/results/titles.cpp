/*
 * Gathers what a finished race left in the context into plain records, has them judged into honour
 * ids, and turns the ids into title texts that are offered to the player and kept on the card car.
 * judge_titles drives that path; stock_special_titles feeds a second list of offers, and
 * levelup_and_honor_end closes both. The race's result must already be applied, because the
 * records read the session's result and the car's updated counts. Judging also advances the
 * time-attack streak and uses up the data-check count, so it has to run once per race.
 */
#include "flow/results/titles.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "data/car_ids.h"
#include "data/msgdb.h"
#include "flow/card/car_sheet_ids.h"
#include "flow/results/ta_courses.h"

namespace vl {
namespace {

bool contains(const std::vector<std::string>& list, const std::string& text) {
    return std::find(list.begin(), list.end(), text) != list.end();
}

// A guest car, or an index outside the list, counts as no continues. The test for a negative index
// comes before the cast, which would turn it into a huge number.
int continue_count(const FlowContext& ctx) {
    if (ctx.guest_car_in_use || ctx.car_index < 0 || size_t(ctx.car_index) >= ctx.continues.size()) return 0;
    return ctx.continues[size_t(ctx.car_index)];
}

std::string joined(const std::vector<std::string>& list) {
    std::string text;
    for (const std::string& s : list) text += (text.empty() ? "" : ", ") + s;
    return text;
}

}  // namespace

void keep_title(FlowCar& car, const std::string& text) {
    if (!contains(car.titles, text)) car.titles.push_back(text);
}

// Changes the context: it advances or resets ta_streak and clears data_check_cycles. A second call
// for the same race would count the streak twice and report no cycles. Needs a selected car.
HonorPlay honor_play_of(FlowContext& ctx) {
    const FlowCar& car = *ctx.selected_car();
    const FlowResult& r = ctx.result;
    HonorPlay p;
    p.story = ctx.mode == 1 && r.story;
    // The set count also feeds the episode number below: 2 sets and episode number 5 give 2 * 20 +
    // 5 + 1 = 46. The double modulo keeps a negative number within 0..19, so -1 counts as 19.
    p.sets = r.story_sets_before;
    // A card at the limit of its sets counts its episodes no further (one above the smallest int: the judge
    // counts from episode - 1).
    p.episode = int(std::clamp<int64_t>(int64_t(p.sets) * 20 + ((r.story_episode_no % 20) + 20) % 20 + 1,
                                        INT32_MIN + 1, INT32_MAX));
    p.clear_bits = r.story_clear_bits;
    p.wins = r.story_wins;
    p.completed_100 = r.story_completed_100_before;
    p.first_clear = r.story_first_clear;
    p.leveled = r.story_levels != 0;
    p.tune_power = car.tune_power;
    p.tune_handling = car.tune_handling;
    p.defeated_total = car.ghost_defeated;
    p.place = std::max(0, ctx.race_rank);
    p.retired = ctx.race_retired;
    p.time_up = ctx.race_time_up;
    // Copies as many bytes as the record's log holds, so race_log must be at least that large.
    std::memcpy(p.log, ctx.race_log, sizeof p.log);
    p.odometer = car.odometer;
    p.distance = std::max(0, ctx.race_distance);
    p.continues = continue_count(ctx);
    p.maker = car_maker(car.player_car);
    p.ta = ctx.mode == 2;
    // In other modes these fields keep their defaults and the streak is neither raised nor reset.
    if (p.ta) {
        p.night = ctx.night;
        p.ta_course_id = honor_ta_course_id(ctx.ta_course);
        p.ta_first = !r.ta_had_record;
        p.zoziv = ctx.zoziv_count;
        // Rows 22 and 23 are TokyoAll and KanagawaAll. Finishing either one lengthens the streak;
        // a time attack on another course, a retirement or a time-up sets it back to 0.
        const bool streak = !ctx.race_retired && !ctx.race_time_up && (p.ta_course_id == 22 || p.ta_course_id == 23);
        ctx.ta_streak = streak ? ctx.ta_streak + 1 : 0;
        p.ta_streak = ctx.ta_streak;
    }
    p.data_check_cycles = ctx.data_check_cycles;
    // Cleared once read, so the cycles count towards one race only.
    ctx.data_check_cycles = 0;
    ctx.date(ctx.frame, p.year, p.month, p.day);
    return p;
}

HonorVs honor_vs_of(const FlowContext& ctx) {
    const FlowCar& car = *ctx.selected_car();
    const FlowResult& r = ctx.result;
    HonorVs vs;
    // Place 0 is what honor_judge_vs takes for a win.
    vs.place = std::max(0, ctx.race_rank);
    // The counts are those after the race; honor_judge_vs subtracts the change and the gain to get
    // the earlier ones.
    vs.stars = car.vs.star_count;
    vs.stars_max = car.vs.star_count_max;
    vs.star_change = r.vs_star_change;
    vs.max_gain = r.vs_max_gain;
    vs.wins_in_row = car.vs.wins_in_row;
    vs.log_flag_a = ctx.race_log[2] != 0;
    vs.log_flag_b = ctx.race_log[3] != 0;
    vs.rival_wins = ctx.race_records_a;
    vs.log_flag_c = ctx.race_log[9] != 0;
    vs.log_flag_d = ctx.race_log[7] != 0;
    vs.rank_up = r.vs_rank_after > r.vs_rank_before;
    vs.rank = r.vs_rank_after;
    vs.model = ctx.vs_model;
    vs.car_id = car_id_of_visual(car_visual_model_id(car.player_car));
    vs.maker = car_maker(car.player_car);
    const FlowCar* card_car = ctx.card_car();
    // The item is looked up on the card car, while the other car values come from the selected
    // car. Without a card car the answer is false.
    vs.has_item = card_car && card_car->has_item(15, 2);
    vs.color = std::max(0, car.color);
    vs.custom_color = car.custom_color;
    vs.tune_power = car.tune_power;
    vs.tune_handling = car.tune_handling;
    // One entry per opponent, in order. Their number matters too: honor_judge_vs takes a place
    // equal to it as last.
    for (const FlowVersusOpponent& o : ctx.race_records_c) {
        using W = FlowVersusOpponent;
        HonorVsCar c;
        c.model = o.words[W::kModel];
        c.car_id = o.words[W::kCarId];
        c.maker = o.words[W::kMaker];
        c.kind = 4;
        c.flag = o.owns_item != 0;
        c.stars = o.words[W::kStars];
        c.color = o.words[W::kColor];
        c.custom_color = o.words[W::kCustomColor];
        c.tune_power = o.words[W::kTunePower];
        c.tune_handling = o.words[W::kTuneHandling];
        vs.cars.push_back(c);
    }
    return vs;
}

HonorGhost honor_ghost_of(const FlowContext& ctx) {
    HonorGhost g;
    g.won = ctx.result.ghost_won;
    g.continues = continue_count(ctx);
    return g;
}

// Without a finished race and a valid log it returns at once, leaving earlier offers and the
// streak as they were.
void judge_titles(FlowContext& ctx) {
    if (!ctx.race_done || !ctx.race_log_valid) return;
    const HonorVs vs = honor_vs_of(ctx);
    const HonorGhost ghost = honor_ghost_of(ctx);
    HonorPlay play = honor_play_of(ctx);
    // The play record only points at these locals, so both must live until honor_judge has
    // returned. The pointer is set only when the mode and the kind of result agree.
    if (ctx.mode == 4 && ctx.result.versus) play.vs = &vs;
    if (ctx.mode == 3 && ctx.result.ghost) play.ghost = &ghost;

    ctx.new_titles.clear();
    const std::string own_title = ctx.selected_car()->title;
    FlowCar* card_car = ctx.card_car();
    std::string log;
    for (int id : honor_judge(play)) {
        const std::string text = honor_title(id);
        const bool is_own = text == own_title;
        std::string shown = text;
        // For the log line only. The search resumes three characters on, just past the separator
        // it put in.
        for (size_t at = shown.find('\n'); at != std::string::npos; at = shown.find('\n', at + 3))
            shown.replace(at, 1, " / ");
        log += (log.empty() ? "" : ", ") + std::to_string(id) + " " + shown + (is_own ? " (the car's title)" : "");
        // Skipped titles still appear in the log, but are neither offered nor added to the card.
        if (text.empty() || is_own || contains(ctx.new_titles, text)) continue;
        ctx.new_titles.push_back(text);
        if (card_car) keep_title(*card_car, text);
    }
    ctx.pending_title = ctx.new_titles.empty() ? std::string() : ctx.new_titles.front();
    // Reset after judging, so this race was still judged with its full streak. It takes at least
    // three continues and a streak of four.
    if (play.ta && play.continues > 2 && ctx.ta_streak > 3) ctx.ta_streak = 0;
    std::fprintf(stderr, "flow: titles %s\n", log.empty() ? "none" : log.c_str());
}

void stock_special_titles(FlowContext& ctx) {
    ctx.special_title_stock.clear();
    const FlowCar& car = *ctx.selected_car();
    for (const std::string& t : car.special_titles)
        if (!t.empty() && t != car.title && !contains(ctx.special_title_stock, t)) ctx.special_title_stock.push_back(t);
    // The stock is filled before the list is cleared, since the selected car may be the card car
    // itself. Without a card car the special titles stay where they are.
    if (FlowCar* card_car = ctx.card_car()) {
        for (const std::string& t : ctx.special_title_stock) keep_title(*card_car, t);
        card_car->special_titles.clear();
    }
    if (!ctx.special_title_stock.empty())
        std::fprintf(stderr, "flow: special titles %s\n", joined(ctx.special_title_stock).c_str());
}

// An unknown course is passed on as row -1.
int race_zoziv_count(const FlowContext& ctx, const std::vector<ZozivSample>& samples) {
    if (ctx.mode != 2) return 0;
    return honor_zoziv_count(honor_ta_course_id(ctx.ta_course), ctx.night, samples);
}

void levelup_and_honor_end(FlowContext& ctx) {
    FlowCar* car = ctx.card_car();
    // A choice equal to the car's present title is not added to the earned ones.
    if (car && !ctx.chosen_title.empty() && ctx.chosen_title != car->title) keep_title(*car, ctx.chosen_title);
    ctx.pending_title.clear();
    ctx.new_titles.clear();
    ctx.special_title_stock.clear();
}

std::vector<std::string> title_lines(const std::string& title) {
    const std::string localized = msgdb_localize_stored(title);
    std::vector<std::string> lines;
    // A text that differs after localizing counts as translated and gives one line, or the whole
    // text when it has no line break.
    if (localized != title) {
        lines.push_back(localized.substr(0, localized.find('\n')));
        return lines;
    }
    size_t start = 0;
    // "A\nB" gives two lines, "A\n" only one because the loop ends at the text's end, and an empty
    // title none. An empty line in the middle is kept.
    while (start < title.size()) {
        const size_t lf = title.find('\n', start);
        lines.push_back(title.substr(start, lf == std::string::npos ? std::string::npos : lf - start));
        if (lf == std::string::npos) break;
        start = lf + 1;
    }
    return lines;
}

}  // namespace vl
