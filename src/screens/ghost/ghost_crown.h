// The ghost battle's crown screens: the crown won ("ghost_crown"), the trophy points earned with the
// trophy grade's wallpaper ("ghost_trophy") and the crown that someone else had already locked
// ("ghost_crown_locked"). The screens register in the source file; declared here is their arithmetic.
#pragma once

#include <string>

namespace vl {

// The crown movie's page of a crown area 0..18; -1 for 14..17 and anything outside.
int ghost_crown_page(int area);
// The stars the trophy movie shows for the points a race earned (5 shows 4, 10 shows 5).
int ghost_trophy_stars(int points);
// The wallpaper file of a trophy grade: the challenge picture below grade 1, else picture grade - 1.
std::string ghost_trophy_wallpaper(int grade);

}  // namespace vl
