// Car logo names, the unlock messages after a ghost race and the trophy grade.
#include <gtest/gtest.h>

#include <filesystem>

#include "data/car_path.h"
#include "data/folders.h"
#include "fixtures/temp_dir.h"
#include "flow/card/menu_session.h"
#include "screens/ghost/ghost_logos.h"

namespace vl {
namespace {

TEST(GhostLogos, LogoNameFromTheSpecificationText) {
    const std::pair<const char*, const char*> cases[] = {
        {"CarLogoSmall = \"logo_evo\",\nCarLogoLarge = \"logo_evo_l\"", "logo_evo"},
        {"x CarLogoSmall   \"a b\" \"c\"", "a b"},
        {"CarLogoSmall = \"\"", ""},       // adjacent quotes: no logo
        {"CarLogoSmall = logo", ""},       // no quote after the key
        {"CarLogoSmall = \"open", ""},     // no closing quote
        {"\"early\" CarLogoLarge", ""},    // the small key is absent
    };
    for (const auto& [text, name] : cases) EXPECT_EQ(car_logo_name(text, "CarLogoSmall"), name) << text;
    EXPECT_EQ(car_logo_name(cases[0].first, "CarLogoLarge"), "logo_evo_l");
}

TEST(GhostLogos, MissingLogoFileIsRememberedPerName) {
    test::TempDir root;
    set_game_root(root.path());
    for (const char* model : {"PLC_X", "PLC_Y"}) {
        std::filesystem::create_directories(std::filesystem::path(car_sheet_path(model)).parent_path());
        test::write_text(car_sheet_path(model), "CarLogoSmall = \"shared_missing\"");
    }
    const int before = car_logo_file_reads();
    EXPECT_EQ(car_logo("PLC_X", false), nullptr);
    EXPECT_EQ(car_logo("PLC_Y", false), nullptr);  // the same name: not read again
    EXPECT_EQ(car_logo("PLC_X", false), nullptr);
    EXPECT_EQ(car_logo_file_reads() - before, 1);
    EXPECT_EQ(car_logo("PLC_NONE", false), nullptr);  // no car sheet: nothing read
    EXPECT_EQ(car_logo_file_reads() - before, 1);
    EXPECT_EQ(flow_car_logo_small("PLC_X").width, 0);
    set_game_root("");
}

struct UnlockCase {
    int defeated_in_race, car_total, unlock_count;
    bool expedition_open;
    int locks[3];
    const char* first;
    int kind_after_first;
    const char* second;
};

TEST(GhostLogos, UnlockMessagesInOrder) {
    const UnlockCase cases[] = {
        // 3 defeated, 52 in all: the expedition first, then the second rival slot (total 52 >= 10).
        {3, 52, 0, true, {1, 1, 0}, "ghost_event_unlock", -1, "ghost_vs_unlock"},
        // No flag from the server counts as locked for the expedition, not for the rival slots.
        {3, 52, 0, true, {-1, -1, -1}, "ghost_event_unlock", -1, ""},
        {3, 49, 0, true, {1, 1, 1}, "ghost_vs_unlock", 0, ""},       // 49 < 50: straight to the slots
        {3, 60, 0, false, {1, 0, 0}, "", -1, ""},                    // the expedition is not in its period
        {2, 9, 18, true, {0, 1, 1}, "ghost_vs_unlock", 1, ""},       // the third slot wins (18 + 2 >= 20)
        {2, 9, 17, true, {0, 1, 1}, "", -1, ""},                     // 19 < 20 and 9 < 10
    };
    for (const UnlockCase& c : cases) {
        FlowContext ctx;
        ctx.card.cars.resize(1);
        ctx.card.cars[0].ghost_defeated = c.car_total;
        ctx.card.cars[0].ghost_unlock_count = c.unlock_count;
        ctx.result.ghost_defeated = c.defeated_in_race;
        ctx.expedition_racing = c.expedition_open;
        for (int i = 0; i < 3; ++i) ctx.unlock_states[i] = c.locks[i];
        SCOPED_TRACE(c.car_total);
        EXPECT_EQ(ghost_unlock_next(ctx), c.first);
        EXPECT_EQ(ctx.result.ghost_unlock_kind, c.kind_after_first);
        EXPECT_EQ(ghost_unlock_next(ctx), c.second);
        EXPECT_EQ(ghost_unlock_next(ctx), "");
    }
}

TEST(GhostLogos, NoUnlockWithoutADefeatOrACar) {
    FlowContext ctx;
    ctx.card.cars.resize(1);
    ctx.unlock_states[1] = 1;
    ctx.card.cars[0].ghost_defeated = 40;
    ctx.result.ghost_unlock_step = 0;
    EXPECT_EQ(ghost_unlock_next(ctx), "");
    EXPECT_EQ(ctx.result.ghost_unlock_step, 0);  // unchanged
    ctx.result.ghost_defeated = 1;
    ctx.card_in = false;
    EXPECT_EQ(ghost_unlock_next(ctx), "");
    EXPECT_EQ(ctx.result.ghost_unlock_step, 0);
}

TEST(GhostLogos, TrophyGrade) {
    const std::pair<int, int> cases[] = {{-5, 0},   {499, 0},    {500, 1},    {7000, 5},
                                         {44999, 9}, {45000, 10}, {79999, 12}, {1000000, 13}};
    for (const auto& [score, grade] : cases) EXPECT_EQ(trophy_grade(score), grade) << score;
}

}  // namespace
}  // namespace vl
