/*
 * Picks the next page of the idle loop and works out the values its pages show: level classes,
 * times, grouped numbers, tournament round states, shop groups and per-course table entries.
 * Nothing is remembered between calls, so the caller carries the current page and the page a
 * show-off interrupted, and passes both back in. Shop groups are built first and then counted into
 * pages. The table lookups accept any index and fall back to a valid entry.
 */
#include "screens/attract/attract_pages.h"

#include <algorithm>
#include <cstdio>

#include "data/msgdb.h"

namespace vl {

namespace {

// Indexed by place, like the suffix table below, so the two must stay in step. Place 17 takes
// ranking 24, which moves places 18 to 24 down by one, to 17 to 23.
constexpr int kRankingOfPlace[kAttractCourses] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,
                                                  13, 14, 15, 16, 24, 17, 18, 19, 20, 21, 22, 23};

constexpr const char* kCourseSuffix[kAttractCourses] = {
    "00_00", "00_01", "01_00", "01_01", "02_00", "02_01", "03_00", "03_01", "04_00", "04_01", "05_00", "05_01", "06_00",
    "06_01", "07_00", "08_00", "15_00", "16_00", "09_00", "10_00", "10_01", "11_00", "11_01", "12_00", "14_00"};

constexpr std::pair<int, int> kGuestCars[kGuestCarCount] = {
    {30, 34}, {49, 47}, {66, 0},  {9, 6},   {89, 109}, {27, 29}, {24, 14}, {91, 111}, {45, 52}, {63, 97},
    {18, 16}, {28, 31}, {46, 53}, {53, 57}, {8, 8},    {21, 24}, {55, 59}, {51, 95},  {34, 39}, {59, 76}};

std::string padded(int value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*d", digits, value);
    return text;
}

}  // namespace

// The order of the tests is the priority: pictures, then expedition phase 2 or 3, then the store
// tournament, with the movie as the fallback. An expedition in another phase falls through to the
// tournament test.
int attract_after_logo(const AttractRouting& r, bool with_pictures) {
    if (with_pictures && r.promo_pictures) return kPagePromoPictures;
    if (r.expedition && r.expedition_phase == 2) return kPageEventPromo;
    if (r.expedition && r.expedition_phase == 3) return kPageEventResult;
    if (r.store_tournament) return kPageStoreTournament;
    return kPageMovie;
}

// came_from is written only when a show-off cuts in, and its value must return as before_show_off
// so the loop resumes where it left. From the title with a show-off due, the path is title,
// show-off, time ranking.
int attract_next_page(int page, int before_show_off, const AttractRouting& r, int* came_from) {
    const auto show_off_first = [&](int next) {
        if (!r.show_off_due) return next;
        if (came_from) *came_from = page;
        // The cast keeps both returns of the lambda an int, as its deduced return type requires.
        return int(kPageShowOff);
    };
    switch (page) {
    case kPageTitle: return show_off_first(kPageTaRanking);
    case kPageTaRanking: return kPageCoinRanking;
    case kPageCoinRanking: return r.crowns ? kPageCrowns : kPageLogo;
    case kPageCrowns: return show_off_first(kPageLogo);
    case kPageLogo: return show_off_first(attract_after_logo(r, true));
    case kPageShowOff:
        if (before_show_off == kPageTitle) return kPageTaRanking;
        if (before_show_off == kPageCrowns) return kPageLogo;
        return attract_after_logo(r, true);
    // Passing false keeps the pictures page from choosing itself again.
    case kPagePromoPictures: return attract_after_logo(r, false);
    case kPageExpeditionRanking: return kPageMovie;
    case kPageEventPromo: return kPageExpeditionRanking;
    case kPageEventResult: return kPageMovie;
    case kPageStoreTournament: return kPageMovie;
    default: return kPageTitle;  // the movie page, and anything unknown, starts the loop again
    }
}

// Steps count down inside a class of nine levels: level 2 gives class 1 step 8, level 10 class 1
// step 0, level 11 class 2 step 8. From level 74 the class stays 9 and step is out_of_range.
void attract_level_class(int level, int out_of_range, bool low_step_zero, int& cls, int& step) {
    if (level < 2) {
        cls = 0;
        step = low_step_zero ? 0 : out_of_range;
        return;
    }
    const int l = level - 2;
    cls = std::min(l / 9, 8) + 1;
    step = l < 72 ? 8 - l % 9 : out_of_range;
}

// Negative times show as zero. 83456 ms gives 1, 23 and 456; the minutes are not padded.
std::string attract_time_text(int ms) {
    if (ms < 0) ms = 0;
    const int minutes = ms / 60000;
    const int seconds = ms / 1000 - minutes * 60;
    return full_width(std::to_string(minutes)) + "'" + full_width(padded(seconds, 2)) + "\"" +
           full_width(padded(ms % 1000, 3));
}

std::string attract_grouped(int value) {
    const std::string digits = std::to_string(std::clamp(value, 0, 999999));
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in when the digits left are a multiple of three: 12345 becomes 12,345.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

int attract_frames_per_picture(int count) {
    if (count <= 0) return 1;
    // The division drops the remainder, so 4 pictures get 180 frames each. Above 15 pictures it
    // yields 0, and max keeps one frame.
    return std::max(1, 60 * (15 / count));
}

int attract_region_of(int p) {
    if (p >= 1 && p <= 7) return 1;
    if (p >= 8 && p <= 14) return 2;
    if (p >= 15 && p <= 20) return 3;
    if (p >= 21 && p <= 24) return 4;
    if (p >= 25 && p <= 30) return 5;
    if (p >= 31 && p <= 39) return 6;
    if (p >= 40 && p <= 47) return 7;
    return 0;
}

// Each entry is index:state:mark, with state 2 for the current round, 1 for a past one and 0 for a
// later one. Round 3 with results {1, 2} gives 0:1:1,1:1:2,2:2:0,3:0:0. A missing result counts as
// 0.
std::string attract_round_states(int round, const std::vector<int>& results) {
    const int current = round - 1;
    std::string out;
    for (int i = 0; i < 4; ++i) {
        int s = 0, m = 0;
        if (i == current) {
            s = 2;
        } else if (i < current) {
            s = 1;
            const int r = size_t(i) < results.size() ? results[size_t(i)] : 0;
            if (i <= 1) m = r == 1 ? 1 : r == 2 ? 2 : 0;
            else if (i == 2) m = r == 1 ? 3 : 0;
        }
        if (i > 0) out += ',';
        out += std::to_string(i) + ":" + std::to_string(s) + ":" + std::to_string(m);
    }
    return out;
}

// Groups hold indices into prefectures, not prefecture numbers. Rounds 4 and 5 drop empty regions,
// while rounds 2 and 3 return one group even when no shop matches own; other rounds return none.
std::vector<AttractShopGroup> attract_shop_groups(int round, const std::vector<int>& prefectures, int own) {
    std::vector<AttractShopGroup> groups;
    if (round == 4 || round == 5) {
        for (int region = 0; region <= 7; ++region) {
            AttractShopGroup g{region, {}};
            for (size_t i = 0; i < prefectures.size(); ++i)
                if (attract_region_of(prefectures[i]) == region) g.shops.push_back(i);
            if (!g.shops.empty()) groups.push_back(std::move(g));
        }
    } else if (round == 2 || round == 3) {
        AttractShopGroup g{0, {}};
        for (size_t i = 0; i < prefectures.size(); ++i)
            if (prefectures[i] == own) g.shops.push_back(i);
        groups.push_back(std::move(g));
    }
    return groups;
}

int attract_shop_pages(const std::vector<AttractShopGroup>& groups) {
    int pages = 0;
    // Rounds up per group, since groups never share a page: 9 and 3 shops take 2 + 1 pages.
    for (const AttractShopGroup& g : groups) pages += int((g.shops.size() + 7) / 8);
    return std::max(pages, 1);
}

int attract_ranking_of_place(int position) {
    return position >= 0 && position < kAttractCourses ? kRankingOfPlace[position] : 0;
}

const char* attract_course_suffix(int position) {
    return position >= 0 && position < kAttractCourses ? kCourseSuffix[position] : kCourseSuffix[0];
}

std::pair<int, int> attract_guest_car(int row) { return kGuestCars[std::clamp(row, 0, kGuestCarCount - 1)]; }

}  // namespace vl
