// The attract loop's fixed tables and the arithmetic of its pages: which page follows which, the ranking
// rows' class marks and times, the promotion pictures' pace and the store tournament's groups and round
// marks. Pure functions, so the loop's timing can be checked without layouts or a GPU.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace vl {

// The pages of the attract loop, in the loop's own numbering.
enum AttractPage : int {
    kPageTitle = 0,
    kPageTaRanking = 1,
    kPageCoinRanking = 2,
    kPageCrowns = 3,
    kPageLogo = 4,
    kPageMovie = 5,
    kPageShowOff = 6,
    kPagePromoPictures = 7,
    kPageExpeditionRanking = 8,
    kPageEventPromo = 9,
    kPageEventResult = 10,
    kPageStoreTournament = 11,
};

// What the routing looks at when a page ends.
struct AttractRouting {
    bool show_off_due = false;   // the welcome or the show-off list is not empty
    bool promo_pictures = false; // downloaded contents of kind 1 exist
    bool expedition = false;     // the attract record holds an expedition ranking answer
    int expedition_phase = 0;
    bool store_tournament = false;  // the record lists store-tournament shops
    bool crowns = false;         // the crown list is not empty
};

// The page after `page` ends; `before_show_off` is the page the show-off page came after (0, 3 or 4).
// When the answer is the show-off page, `came_from` receives the page it interrupts.
int attract_next_page(int page, int before_show_off, const AttractRouting& r, int* came_from);

// The page after the logo (and after the show-off page that followed it): promotion pictures, an
// expedition page, the store tournament or the movie; `with_pictures` false skips the first choice.
int attract_after_logo(const AttractRouting& r, bool with_pictures);

// Class and step of a driver level as the ranking rows mark it; `out_of_range` is the step of levels
// outside the 72 steps (and, with `low_step_zero`, a level below 2 gives step 0 instead).
void attract_level_class(int level, int out_of_range, bool low_step_zero, int& cls, int& step);

// A time in milliseconds as the time-attack ranking writes it: full-width minutes, ', two full-width
// seconds, " and three full-width milliseconds.
std::string attract_time_text(int ms);

// A number clamped to 0..999999 with a comma before each group of three digits from the right.
std::string attract_grouped(int value);

// Frames each promotion picture stays: 60 x (15 / count), at least 1 (count above 0).
int attract_frames_per_picture(int count);

// The region (1..7) of a prefecture number (1..47), 0 for anything else.
int attract_region_of(int prefecture);

// The store tournament's "round_states" for round r (1..5): four entries "i:S:M" joined by ",";
// `results` holds the record's result of each round (missing rounds count 0).
std::string attract_round_states(int round, const std::vector<int>& results);

// One group of shops on the store-tournament page: its region and the indices of its shops.
struct AttractShopGroup {
    int region = 0;
    std::vector<size_t> shops;
};
// The groups of the round: rounds 4 and 5 by region (ascending), rounds 2 and 3 one group (region 0) of
// the shops in the cabinet's own prefecture, other rounds none. `prefectures` gives each shop's.
std::vector<AttractShopGroup> attract_shop_groups(int round, const std::vector<int>& prefectures, int own_prefecture);
// Pages of eight shops over the groups, at least 1.
int attract_shop_pages(const std::vector<AttractShopGroup>& groups);

// The time-attack courses: the ranking kind of each of the 25 positions, and its background picture's suffix.
constexpr int kAttractCourses = 25;
int attract_ranking_of_place(int position);
const char* attract_course_suffix(int position);

// The placeholder rows' cars: 20 (car id, variant) pairs.
constexpr int kGuestCarCount = 20;
std::pair<int, int> attract_guest_car(int row);

}  // namespace vl
