/*
 * Checks how a finished race turns into titles: honours are judged from the FlowContext, their
 * texts are offered in new_titles and pending_title, and they are kept in the car's titles while a
 * card is in. Special titles take a separate way through special_title_stock, and
 * levelup_and_honor_end closes the title screens by storing the chosen title and emptying the
 * offers. The versus honours are judged directly by id, without texts. The remaining tests cover
 * the maker id read from a car's specification and the splitting of a stored title into lines.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "data/folders.h"
#include "fixtures/temp_dir.h"
#include "flow/card/car_sheet_ids.h"
#include "flow/results/titles.h"
#include "flow/results/versus_honours.h"
#include "flow/honour_root.h"

namespace vl {
namespace {

size_t count_of(const std::vector<std::string>& list, const std::string& text) {
    return size_t(std::count(list.begin(), list.end(), text));
}

// A story win that earns 310001 and 370000 (both "Story A") and 1000001 ("Car title", the car's own).
FlowContext judged_story_race() {
    FlowContext ctx;
    ctx.mode = 1;
    ctx.race_done = true;
    // Judging depends on this flag: with it false, judge_titles leaves the earlier offer as it
    // was.
    ctx.race_log_valid = true;
    ctx.race_rank = 0;
    ctx.continues = {10};
    // A default context already holds one car, otherwise at(0) would throw. The title equals the
    // text of honour 1000001, which must therefore not be offered again.
    ctx.card.cars.at(0).title = "Car title";
    ctx.result.story = true;
    ctx.result.story_episode_no = 0;
    ctx.result.story_clear_bits = 31;
    ctx.result.story_first_clear = true;
    ctx.result.story_wins = 5;
    return ctx;
}

TEST(Titles, JudgingOffersNewTextsOnceAndKeepsThemOnTheCar) {
    test::honour_game_root();
    FlowContext ctx = judged_story_race();
    const size_t titles_before = ctx.card.cars[0].titles.size();
    // The honour ids show up just in the log on stderr, so it is captured for this first judging.
    testing::internal::CaptureStderr();
    judge_titles(ctx);
    const std::string log = testing::internal::GetCapturedStderr();
    // 310001 and 370000 share one text, so two honours make a single offer.
    EXPECT_EQ(ctx.new_titles, std::vector<std::string>{"Story A"});
    EXPECT_EQ(ctx.pending_title, "Story A");
    EXPECT_NE(log.find("1000001 Car title (the car's title)"), std::string::npos) << log;
    EXPECT_NE(log.find("310001 Story A"), std::string::npos) << log;
    EXPECT_EQ(count_of(ctx.card.cars[0].titles, "Story A"), 1u);
    EXPECT_EQ(count_of(ctx.card.cars[0].titles, "Car title"), 0u);

    // The car holds "Story A" by now, yet the offer must survive a second judging, without a
    // second copy on the car.
    judge_titles(ctx);  // the same race again
    EXPECT_EQ(ctx.new_titles, std::vector<std::string>{"Story A"});
    EXPECT_EQ(count_of(ctx.card.cars[0].titles, "Story A"), 1u);
    EXPECT_EQ(ctx.card.cars[0].titles.size(), titles_before + 1);

    ctx.card_in = false;  // without a card car nothing is kept
    ctx.card.cars[0].titles.clear();
    judge_titles(ctx);
    EXPECT_EQ(ctx.new_titles, std::vector<std::string>{"Story A"});
    EXPECT_TRUE(ctx.card.cars[0].titles.empty());

    FlowContext unlogged = judged_story_race();
    unlogged.race_log_valid = false;
    unlogged.new_titles = {"kept"};
    judge_titles(unlogged);
    EXPECT_EQ(unlogged.new_titles, std::vector<std::string>{"kept"});
}

TEST(Titles, TimeAttackStreakAndDataCheckCycles) {
    test::honour_game_root();
    FlowContext ctx;
    ctx.mode = 2;
    ctx.race_done = ctx.race_log_valid = true;
    ctx.ta_course = "TokyoAll";
    ctx.data_check_cycles = 3;
    judge_titles(ctx);
    // The first race on TokyoAll takes the streak from 0 to 1, and judging also uses up the data
    // check cycles.
    EXPECT_EQ(ctx.ta_streak, 1);
    EXPECT_EQ(ctx.data_check_cycles, 0);
    ctx.continues = {3};
    for (int i = 0; i < 3; ++i) judge_titles(ctx);
    EXPECT_EQ(ctx.ta_streak, 0);  // the fourth race gave the streak honour and started over
    ctx.ta_course = "C1In";
    // From 2, one more race could not reach the fourth that earns the honour, so the 0 below comes
    // from the change of course.
    ctx.ta_streak = 2;
    judge_titles(ctx);
    EXPECT_EQ(ctx.ta_streak, 0);
}

TEST(Titles, SpecialTitlesAndTheEndOfTheTitleScreens) {
    FlowContext ctx;
    FlowCar& car = ctx.card.cars.at(0);
    car.title = "Own";
    // The empty text, the car's own title and the repeated "S1" are dropped; the rest keep their
    // order. Stocking also moves them into the car's titles and empties special_titles, so they
    // are not stocked twice.
    car.special_titles = {"S1", "", "Own", "S1", "S2"};
    stock_special_titles(ctx);
    EXPECT_EQ(ctx.special_title_stock, (std::vector<std::string>{"S1", "S2"}));
    EXPECT_TRUE(car.special_titles.empty());
    EXPECT_EQ(count_of(car.titles, "S1"), 1u);

    const size_t before = car.titles.size();
    // Choosing the title the car already bears must not add it to the list.
    ctx.chosen_title = "Own";
    levelup_and_honor_end(ctx);
    EXPECT_EQ(car.titles.size(), before);
    EXPECT_TRUE(ctx.special_title_stock.empty() && ctx.new_titles.empty() && ctx.pending_title.empty());
    ctx.chosen_title = "Picked";
    // Run twice on purpose: a repeated end must not store "Picked" again.
    levelup_and_honor_end(ctx);
    levelup_and_honor_end(ctx);
    EXPECT_EQ(count_of(car.titles, "Picked"), 1u);
}

// A versus win judged on the rival's entry as the race end writes it: model, stars, tune power and handling,
// car id, maker, rank, node, colour, custom colour (then the item byte). The winner drives at tune 17/17 with
// 5,000 stars before the race and owns item (15, 2); the honours for a rival at the same tune (188), for the
// least stars of all racers (49) and for an item both own (48) follow the rival's words, not their neighbours'.
TEST(Titles, TheVersusHonoursReadTheRivalsEntryInTheRaceEndsOrder) {
    // The judged ids are the numbers named above plus 710000, as 188 becomes 710188.
    constexpr int kSameTune = 710188, kLeastStars = 710049, kBothOwnTheItem = 710048;
    struct Case {
        std::array<int32_t, 10> words;
        uint8_t owns_item;
        bool same_tune, least_stars, both_own;
        const char* why;
    };
    const Case cases[] = {
        {{0, 5000, 17, 17, 40, 3, 4, 1, 2, 0}, 1, true, true, true, "a rival alike in tune, stars and item"},
        {{0, 4999, 24, 10, 40, 3, 4, 1, 17, 17}, 0, false, false, false,
         "another tune (its colours read 17, 17), fewer stars, no item (a car id that is not 0)"},
        {{0, 5000, 17, 10, 40, 3, 4, 1, 17, 17}, 1, false, true, true, "the handling alone differs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        FlowContext ctx;
        ctx.mode = 4;
        ctx.race_rank = 0;
        FlowCar& car = ctx.card.cars.at(0);
        car.tune_power = car.tune_handling = 17;
        // The count is the one after the race: 5001 less the change of 1 gives the 5000 that is
        // compared. A rival with 5000 ties and the honour still holds; one with 4999 takes it
        // away.
        car.vs.star_count = 5001;
        car.items = {{15, 2}};
        ctx.result.vs_star_change = 1;
        FlowVersusOpponent rival;
        // The ten words are copied in order, so their places in the table above are what is being
        // tested.
        std::copy(c.words.begin(), c.words.end(), rival.words);
        rival.owns_item = c.owns_item;
        ctx.race_records_c = {rival};
        const std::vector<int> ids = honor_judge_vs(honor_vs_of(ctx));
        const auto has = [&ids](int id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); };
        EXPECT_EQ(has(kSameTune), c.same_tune);
        EXPECT_EQ(has(kLeastStars), c.least_stars);
        EXPECT_EQ(has(kBothOwnTheItem), c.both_own);
    }
}

TEST(Titles, MakerIdFromTheSpecificationIsCached) {
    test::TempDir root;
    set_game_root(root.path());
    const std::string spec = root.path() + "/data/car/specification/PLC_MAKERTEST_Specification.lua";
    test::write_text(spec, "Specification = {\n\tMakerID =   7,\n\tModelID = 3,\n}\n");
    test::write_text(root.path() + "/data/car/specification/PLC_NOMAKER_Specification.lua", "ModelID = 3\n");
    EXPECT_EQ(car_maker("PLC_MAKERTEST"), 7);
    EXPECT_EQ(car_maker("PLC_NOMAKER"), -1);
    EXPECT_EQ(car_maker("PLC_MISSING"), -1);
    // With the file gone, the 7 below can come only from the cache.
    std::filesystem::remove(spec);
    EXPECT_EQ(car_maker("PLC_MAKERTEST"), 7);
    set_game_root("");
}

TEST(Titles, LinesOfAStoredTitle) {
    // A newline at the end closes the last line and adds no empty one, while an empty line in the
    // middle is kept, so "a\n\nb" gives three lines.
    EXPECT_EQ(title_lines("Line one\nLine two\n"), (std::vector<std::string>{"Line one", "Line two"}));
    EXPECT_EQ(title_lines("a\n\nb"), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_TRUE(title_lines("").empty());
}

}  // namespace
}  // namespace vl
