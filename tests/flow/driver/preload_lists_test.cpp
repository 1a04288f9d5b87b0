// The screens' preload lists: own movies, next entries one level deep, each path once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/folders.h"
#include "flow/driver/preload_lists.h"

namespace vl {
namespace {

// Expected paths are built with lmd_path too, so the list tests check selection and order whatever
// the game root is. Input order and duplicates are kept.
std::vector<std::string> paths_of(const std::vector<const char*>& layouts) {
    std::vector<std::string> out;
    for (const char* l : layouts) out.push_back(lmd_path(l));
    return out;
}

TEST(PreloadLists, TitleWriteListsItsOwnThenTheNextOnesOnce) {
    const std::vector<std::string> want = paths_of({"DRIVE/CMN_FOOTER00", "DRIVE/CMN_HEADER00",
                                                    "DRIVE/levelup_and_honor/B021_11_TITLE_WRITE_SEL00",
                                                    "DRIVE/CMN_HEADER02", "DRIVE/continue/B111_01_RUNRESULT00",
                                                    "DRIVE/levelup_and_honor/B021_12_REWRITING00"});
    EXPECT_EQ(preload_paths("title_write", true), want);
    // Without the next entries only the screen's own movies remain, the first three of the six, so
    // these must stay at the front of want.
    EXPECT_EQ(preload_paths("title_write", false), std::vector<std::string>(want.begin(), want.begin() + 3));
}

TEST(PreloadLists, GhostVsFollowsItsRaceEntry) {
    const std::vector<std::string> paths = preload_paths("ghost_vs", true);
    // Stops the test on a wrong size, because the lines below index up to paths[12], the last of
    // 13.
    ASSERT_EQ(paths.size(), 13u);
    EXPECT_EQ(paths[0], lmd_path("DRIVE/ghost_battle/B071_10_VS00"));
    EXPECT_EQ(paths[2], lmd_path("DRIVE/Race/Drive/000_CMN_RACE_MAIN00"));
    EXPECT_EQ(paths[12], lmd_path("DRIVE/Race/Meter/METER_NORMAL_D019"));
    // One level only: "setting" lists story_tips' and ta_loading's movies, not those of their races.
    EXPECT_EQ(preload_paths("setting", true).size(), 3u + 2u + 1u);
}

TEST(PreloadLists, UnlistedNamesAndPaths) {
    EXPECT_EQ(preload_of("warning"), nullptr);
    // An unlisted name gives a null entry but an empty path list.
    EXPECT_TRUE(preload_paths("warning", true).empty());
    EXPECT_EQ(preload_of("Card"), nullptr) << "byte for byte";
    ASSERT_NE(preload_of("race:ta_loading"), nullptr);
    EXPECT_EQ(preload_of("post_race")->next.size(), 3u);
    // The only check that spells a path out: lmd_path itself adds root, folder and extension.
    EXPECT_EQ(lmd_path("DRIVE/X"), game_root() + "/data_jp/flash/DRIVE/X.LMD");
}

}  // namespace
}  // namespace vl
