// The crown and trophy screens' tables: crown pages by area, stars by points, wallpapers by grade.
#include <gtest/gtest.h>

#include "screens/ghost/ghost_crown.h"

namespace vl {
namespace {

TEST(GhostCrown, PagesByArea) {
    const int pages[20] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 11, -1};
    for (int area = 0; area < 20; ++area) EXPECT_EQ(ghost_crown_page(area), pages[area]) << area;
    EXPECT_EQ(ghost_crown_page(-1), -1);
}

TEST(GhostTrophy, StarsAndWallpapers) {
    EXPECT_EQ(ghost_trophy_stars(1), 1);
    EXPECT_EQ(ghost_trophy_stars(3), 3);
    EXPECT_EQ(ghost_trophy_stars(5), 4);
    EXPECT_EQ(ghost_trophy_stars(10), 5);
    EXPECT_EQ(ghost_trophy_wallpaper(0), "cmn_challenge_bg_img00.nut");
    EXPECT_EQ(ghost_trophy_wallpaper(-3), "cmn_challenge_bg_img00.nut");
    EXPECT_EQ(ghost_trophy_wallpaper(1), "b071_18_bg_img00.nut");
    EXPECT_EQ(ghost_trophy_wallpaper(13), "b071_18_bg_img12.nut");
}

}  // namespace
}  // namespace vl
