/*
 * Turns the stored data of a car and its card into the texts and numbers that the nine data check
 * movies read. A page has to be loaded first, then gets its fixed labels, then its values; the
 * label step must come first because one fill blanks a label again. Several pages are filled in
 * two halves, so that the caller can put the texts in early and the icons or states later. Stamps
 * and ghost records go to the movie as strings of numbers parted by colons and commas, built by
 * helpers that return plain strings. The car is only read, and nothing is kept between calls but
 * constant tables.
 */
#include "screens/entry/data_check_pages.h"

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include "base/text.h"
#include "data/car_ids.h"
#include "data/folders.h"
#include "data/msgdb.h"
#include "data/region.h"
#include "flow/card/card_strings.h"
#include "flow/driver/menu_header.h"
#include "flow/card/menu_session.h"
#include "flow/server/server_ghosts.h"
#include "models/dressup.h"
#include "models/dressup_levels.h"
#include "screens/ghost/ghost_logos.h"
#include "screens/attract/update_news.h"

namespace vl {

// Indexed by the page counted from 0. The fifth entry is a sub-page, 04_01, so the number in the
// name is index + 1 before it and equals the index after it.
const char* const kDataCheckFiles[kDataCheckPages] = {
    "B051_09_01_DATA_CHECK00", "B051_09_02_DATA_CHECK00",    "B051_09_03_DATA_CHECK00",
    "B051_09_04_DATA_CHECK00", "B051_09_04_01_DATA_CHECK00", "B051_09_05_DATA_CHECK00",
    "B051_09_06_DATA_CHECK00", "B051_09_07_DATA_CHECK00",    "B051_09_08_DATA_CHECK00",
};

namespace {

using Labels = std::vector<std::pair<const char*, const char*>>;

// The score at which each grade ends: grade i holds scores below entry i. The entries must stay in
// rising order, as vs_grade() takes the first one above the score.
constexpr uint32_t kTop[45] = {200,   400,   600,   900,   1100,  1300,  1600,   1800,   2000,   2450,  2700,  2950,
                               3400,  3650,  3900,  4500,  4800,  5100,  6000,   6400,   6800,   8400,  9000,  9600,
                               11900, 12700, 13500, 16500, 17500, 20000, 25000,  30000,  35000,  45000, 55000, 65000,
                               85000, 105000, 125000, 155000, 185000, 215000, 255000, 295000, 345000};
// Text field of each medal count, in the order of the medals array. data_res08 is left out because
// fill_battle() writes the aura motif's name there.
constexpr const char* kMedal[4] = {"data_res05", "data_res06", "data_res07", "data_res09"};
// Course area 0..18 to its flash icon number; -1 for the areas without one.
constexpr int kFlash[19] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 11};
constexpr const char* kAreaName[19] = {
    "drive_common_1_0",  "drive_common_1_1",  "drive_common_1_24", "drive_common_1_25", "drive_common_1_2",
    "drive_common_1_3",  "drive_common_1_4",  "drive_common_1_5",  "drive_common_1_6",  "drive_common_1_7",
    "drive_common_1_22", "drive_common_1_8",  "drive_common_1_9",  "drive_common_1_17", "drive_common_1_29",
    "drive_common_1_32", "drive_common_1_34", "drive_common_1_28", "drive_common_1_35"};
constexpr const char* kDashes = "----";

std::string fw(const std::string& t) { return full_width(t); }
std::string fwn(long long n) { return full_width(std::to_string(n)); }
long long clampll(long long v, long long a, long long b) { return std::min(std::max(v, a), b); }

void text(MenuLayer& page, const std::string& key, const std::string& value) {
    page.set(key, as::Value::string(value));
}

void write_labels(MenuLayer& page, const Labels& labels) {
    for (const auto& [name, key] : labels) text(page, name, msgdb(key));
}

// Null when the car has fewer records than i + 1, which the callers use as their sign for an empty
// place. i must not be negative.
const FlowCar::GhostRecord* record_of(const FlowCar& car, int i) {
    const auto& r = car.ghost_history.records;
    return i < static_cast<int>(r.size()) ? &r[size_t(i)] : nullptr;
}

int record_area(const FlowCar::GhostRecord& r) { return ghost_ramp_run_area(r.ramp); }

}  // namespace

// Cuts three digits at a time from the right and puts them in front of what is there: 1234567
// gives ",567", then ",234,567", then "1,234,567". The zero padding keeps 1005 as "1,005"; values
// below 1000, 0 included, come back without a comma.
std::string grouped(uint64_t n) {
    std::string out;
    while (n >= 1000) {
        char part[8];
        std::snprintf(part, sizeof part, ",%03u", unsigned(n % 1000));
        out = part + out;
        n /= 1000;
    }
    return std::to_string(n) + out;
}

// Medals count 5, 3, 2 and 1 points, and the grade, 0 to 45, is the number of limits the score has
// reached. Counts of 30, 10, 5 and 20 make 150 + 30 + 10 + 20 = 210, which is past 200 but below
// 400: grade 1. A score of exactly 200 is grade 1 too.
int vs_grade(const int32_t medals[4]) {
    // In 32-bit unsigned arithmetic, which wraps where the card holds counts at their limit.
    const uint32_t score = 5u * uint32_t(medals[0]) + 3u * uint32_t(medals[1]) + 2u * uint32_t(medals[2]) +
                           uint32_t(medals[3]);
    for (int i = 0; i < 45; ++i)
        if (kTop[i] > score) return i;
    // The score has reached the last limit. This is one past the table's last index, so the result
    // must not be used to index kTop.
    return 45;
}

// Gives the message row of a motif's name, or -1 for a number outside the known ones. Motifs 100
// and 101 stand for 46 and 47 and land on rows 31 and 32; 0 gives 33, 31 to 45 give 34 to 48.
// Motifs 0 to 47 fill rows 1 to 48 with no row used twice, so a new motif needs a row of its own.
int aura_motif_row(int motif) {
    if (motif == 100) motif = 46;
    if (motif == 101) motif = 47;
    if (motif < 0 || motif > 47) return -1;
    if (motif < 7) return std::vector<int>{33, 4, 5, 6, 1, 2, 3}[size_t(motif)];
    if (motif <= 30) return motif;
    if (motif <= 45) return motif + 3;
    return motif - 15;
}

// An unknown motif gives an empty text, so no message is looked up for row -1.
std::string aura_motif_name(int motif) {
    const int row = aura_motif_row(motif);
    return row < 0 ? std::string() : msgdb("B091_27_" + std::to_string(row));
}

// Expects the digits as YYMMDDhhmm and puts the century in front. Anything after the tenth
// character is ignored, and a shorter text gives dashes. The characters are not checked to be
// digits.
std::string played_at_text(const std::string& t) {
    if (t.size() < 10) return kDashes;
    return "20" + t.substr(0, 2) + "." + t.substr(2, 2) + "." + t.substr(4, 2) + " " + t.substr(6, 2) + ":" +
           t.substr(8, 2);
}

// Place, counted from 0, of the user whose result is 0. User 0 needs no test because 0 is also
// what comes back when nobody else matches; if several match, the last one counts. Callers that
// show the rank add 1.
int ghost_record_rank(const FlowCar& car, int record) {
    const FlowCar::GhostRecord* r = record_of(car, record);
    if (!r) return 0;
    int rank = 0;
    for (int i = 1; i <= 3 && i < static_cast<int>(r->users.size()); ++i)
        if (r->users[size_t(i)].result == 0) rank = i;
    return rank;
}

// The result is in thousandths and is cut, not rounded, to whole units: 45600 shows 45. From 100
// units on, either way, a fixed message replaces the number, and 0 shows dashes.
std::string advantage_text(int32_t result) {
    if (result == 0) return kDashes;
    const double v = result / 1000.0;
    if (result > 0)
        return v < 100 ? "＋" + fwn(static_cast<long long>(v)) + msgdb("Brenu_common_1_28") : msgdb("B051_22_24");
    return v > -100 ? fw("-" + std::to_string(static_cast<long long>(-v))) + msgdb("Brenu_common_1_28") : msgdb("B051_23_0");
}

// Builds one row of the 5 by 5 sheet, cells parted by commas, each as column:stamped:stamp id:mark
// shown:mark kind. On an empty first sheet, row 0 starts with "0:0:0:0:0,1:0:0:1:1": cell 0 has no
// mark and cell 1 has one of kind 1.
std::string stamp_row(const FlowCar& car, int row) {
    std::string out;
    for (int col = 0; col < 5; ++col) {
        const int k = row * 5 + col;
        // The sheet list holds only the stamps collected so far, so a cell past its end is an
        // empty one with id 0.
        const bool stamped = k < static_cast<int>(car.stamp_sheet.size());
        const int id = stamped ? car.stamp_sheet[size_t(k)] : 0;
        // State 3 means no mark. The last cell, 24, has a mark on every sheet, of kind 0 while
        // empty and kind 2 once stamped.
        int state = k == 24 ? (stamped ? 2 : 0) : 3;
        // On the first sheet four more cells carry a mark of kind 1, which goes away when the cell
        // is stamped.
        if (car.stamp_sheet_count == 0 && (k == 1 || k == 7 || k == 13 || k == 17)) state = stamped ? 3 : 1;
        // Holding this item takes every mark away, so the test has to follow the two rules above.
        if (car.has_item(27, 126)) state = 3;
        if (col > 0) out += ",";
        out += std::to_string(col) + ":" + (stamped ? "1" : "0") + ":" + std::to_string(id) + ":" +
               (state != 3 ? "1" : "0") + ":" + std::to_string(state == 1 ? 1 : state == 2 ? 2 : 0);
    }
    return out;
}

// Writes up to three records, each closed by a comma: index, 1, course icon number, then three
// numbers for each of four users, 15 in all. A car without records gives an empty string.
std::string ghost_record_states(const FlowCar& car) {
    std::string out;
    for (int i = 0; i < 3; ++i) {
        const FlowCar::GhostRecord* r = record_of(car, i);
        if (!r) break;
        const int area = record_area(*r);
        // Areas outside the table and those marked -1 in it share the number 999999.
        const int flash = (area >= 0 && area <= 18 && kFlash[area] >= 0) ? kFlash[area] : 999999;
        out += std::to_string(i) + ":1:" + std::to_string(flash) + ":";
        for (int u = 0; u < 4; ++u) {
            if (u > 0) out += ":";
            // Missing users are padded with zeros, so every record keeps the same number of
            // fields.
            if (u >= static_cast<int>(r->users.size())) {
                out += "0:0:0";
                continue;
            }
            const int32_t res = r->users[size_t(u)].result;
            const int w = res >= 1 ? 2 : 1;
            // The last number marks a lead (2) or a gap (1) of 100 units or more, the limits at
            // which advantage_text() changes to its messages. A result of 45600 gives "2:0:0",
            // 100000 gives "2:0:2", -100000 gives "1:0:1" and 0 gives "1:1:0".
            const int b = (res >= 1 && res / 1000 >= 100) ? 2 : (res < 0 && res / 1000 <= -100) ? 1 : 0;
            out += std::to_string(w) + ":" + (res == 0 ? "1" : "0") + ":" + std::to_string(b);
        }
        out += ",";
    }
    return out;
}

// Indexed by the page counted from 0. The first entry is empty because fill_basic() writes that
// page's labels itself; a page number outside the table does nothing.
void fill_labels(MenuLayer& page, int p) {
    static const std::vector<Labels> labels = {
        {},
        {{"data_title00", "B051_19_1"}, {"counter_name01", "B051_19_11"}, {"counter_name00", "B051_19_12"},
         {"counter_name02", "B051_19_13"}, {"counter_name03", "B051_19_16"}},
        {{"data_title00", "B051_20_0"}, {"data_name00", "B051_20_1"}, {"data_name01", "B051_20_12"},
         {"data_name02", "B051_20_7"}, {"data_name03", "B051_20_14"}},
        {{"data_title03", "B051_21_0"}, {"data_name03_00", "B051_21_17"}, {"data_name03_03", "B051_21_12"},
         {"data_name03_02", "B051_21_2"}, {"data_name03_01", "B051_21_16"}},
        {{"data_title04", "B051_21_0"}, {"data_name04_00", "B051_204_3"}, {"data_name04_01", "B051_204_4"},
         {"data_name04_02", "B051_204_5"}},
        {{"data_title04", "B051_22_0"}, {"data_sub_title04", "B051_22_17"}, {"data_footer_name04", "B051_22_18"},
         {"load_txt00", "B051_24_6"}},
        {{"_sl_data_title00", "B051_24_0"}, {"_sc_data_name00", "B051_24_1"}, {"_sc_data_name01", "B051_24_2"},
         {"_sc_data_name02", "B051_24_3"}, {"_sc_data_name03", "B051_24_4"}, {"_sc_data_name04", "B051_24_5"},
         {"_sc_load_tx00", "B051_24_6"}},
        {{"data_title00", "B051_25_0"}, {"data_name00", "B051_25_1"}, {"data_name01", "B051_25_2"},
         {"data_name03", "B051_25_5"}, {"help_retire00", "B051_25_3"}, {"help_retire01", "B051_25_4"},
         {"data_name02", "B051_25_13"}},
        {{"data_title00", "B051_26_0"}, {"data_name00", "B051_26_9"}, {"data_name01", "B051_26_10"},
         {"data_name02", "B051_26_3"}},
    };
    if (p >= 0 && p < static_cast<int>(labels.size())) write_labels(page, labels[size_t(p)]);
}

// Fills everything on the first page but the class, which fill_basic_class() adds. The context
// must have a selected car.
void fill_basic(MenuLayer& page, const FlowContext& ctx) {
    // data_name11 and data_name12 stay as the movie has them.
    static const Labels labels = {
        {"data_title00", "B051_18_0"},  {"data_name00", "B051_18_1"},  {"data_name01", "B051_18_2"},
        {"data_name02", "B051_18_3"},   {"data_name03", "B051_18_26"}, {"data_name04", "B051_18_22"},
        {"data_name05", "B051_18_27"},  {"data_name06", "B051_35_1"},  {"data_name07", "B051_35_0"},
        {"data_name08", "B051_18_5"},   {"data_name09", "B051_18_32"}, {"data_name10", "B051_18_33"},
    };
    write_labels(page, labels);
    const FlowCar& car = *ctx.selected_car();
    const CarSpec spec = car_spec(car.player_car, car.color);
    // A car without a driver name of its own shows the card's.
    text(page, "user_name00", car.driver.empty() ? ctx.card.driver : car.driver);
    set_title_text(page, "user_shogo00", car.title, " ");
    put_atlas(page, "cmn_car_logo_s000.tga",
              cached_texture(game_root() + "/data_jp/texture/logo_s/" + spec.logo_small + ".nut"));
    text(page, "maker_name00", spec.name1);
    text(page, "car_name00", spec.name2);
    text(page, "color_name00", msgdb_translate(spec.colour_name));
    // Plays left to the next multiple of 100: 1 play leaves 99, 250 leave 50, and exactly 200
    // start a new round of 100. A car that has not been played yet shows 93.
    const int to_colour = car.play_count >= 1 ? 100 - car.play_count % 100 : 93;
    text(page, "help_getcolor00", msgdb("B051_18_28", {fwn(to_colour)}));
    text(page, "user_car_status00", car.status);
    text(page, "user_car_status01", msgdb("Brenu_common_1_21") + "Balance" + msgdb("Brenu_common_1_22"));
    text(page, "user_car_status02", msgdb("Brenu_common_1_0") + fwn(car.tune_power) + msgdb("Brenu_common_1_2") +
                                        fwn(car.tune_handling));
    text(page, "total_mileage00",
         fw(grouped(uint64_t(std::max(car.odometer, 0)))) + "\u3000" + msgdb("Brenu_common_1_23"));
    text(page, "administrative divisions00", region_text(car));
    text(page, "tkt_num00", msgdb("B051_18_34", {std::to_string(ctx.card.tickets)}));
}

void fill_basic_class(MenuLayer& page, const FlowCar& car) {
    page.set("class_select00", double(car_class(car.level)));
    page.set("class_select01", double(car_class_step(car.level)));
    text(page, "btn_states", "1:3:3:35:77:163:35:77:163:0,\n");
    page.set("disusedcar_icon_select00", 0.0);
    page.set("fulltune_tkt_visible00", 1.0);
    page.set("fulltune_tkt_icon_select00", 0.0);
}

// Fills the 20 opponent icons and the counters from the car's story progress.
void fill_story(MenuLayer& page, const FlowCar& car) {
    const FlowStory& s = car.story;
    page.set("counter_select00", s.st_clear_div_count > 4 ? 1.0 : 0.0);
    text(page, "counter_num01", msgdb("B051_19_14", {fwn(clampll(s.st_consecutive_wins, 0, 99999))}));
    text(page, "counter_num00", msgdb("B051_19_14", {fwn(clampll(s.st_consecutive_wins_max, 0, 99999))}));
    // Below 5 the count is shown as 0; from 5 on it is the number of the current round of five,
    // counted from 1: 5 gives 2 and 12 gives 3.
    const long long k = s.st_clear_div_count < 5 ? 0 : s.st_clear_div_count / 5 + 1;
    text(page, "counter_num02", msgdb("B051_19_15", {fwn(std::min(k, 99999LL))}));
    text(page, "counter_num03", msgdb("B051_19_17", {fwn(clampll(s.st_clear_count, 0, 99999))}));
    // Place within the round of five, kept in 0..4 even for a negative count, because % keeps the
    // sign in C++: -1 gives 4. It picks the set of 20 faces below.
    const int m = ((s.st_clear_div_count % 5) + 5) % 5;
    const uint32_t secret = s.secret_bits();
    for (int i = 0; i < 20; ++i) {
        const bool cleared = (s.st_clear_bits >> i) & 1u;
        const bool hidden = (secret >> i) & 1u;
        // Cleared wins over secret, so a secret opponent is shown openly once beaten.
        page.set("icon_bg_select" + two_digits(i), cleared ? 2.0 : hidden ? 0.0 : 1.0);
        page.set("icon_clear_select" + two_digits(i), cleared ? 1.0 : 0.0);
        // Faces are numbered from 1 in sets of 20: place 2 and icon 3 give 44. A secret opponent
        // not yet beaten gets 0 instead.
        page.set("icon_chara_select" + two_digits(i), hidden && !cleared ? 0.0 : double(20 * m + i + 1));
    }
}

// Counts are limited to 0..999999 before they are cast to unsigned, so a negative one shows as 0.
void fill_battle(MenuLayer& page, const FlowCar& car) {
    const FlowCar::Versus& vs = car.vs;
    const int grade = vs_grade(vs.medals);
    text(page, "data_res00", fw(grouped(uint64_t(clampll(vs.play_count, 0, 999999)))));
    text(page, "data_res01", fw(grouped(uint64_t(clampll(vs.star_count, 0, 999999)))));
    text(page, "data_res02", msgdb("B051_20_4", {""}));
    text(page, "data_res03", msgdb("B051_20_5", {""}));
    text(page, "data_res04", msgdb("B091_26_" + std::to_string(grade)));
    bool any_medal = false;
    for (int i = 0; i < 4; ++i) {
        text(page, kMedal[i], "ｘ" + fw(grouped(uint64_t(clampll(vs.medals[i], 0, 999999)))));
        any_medal = any_medal || vs.medals[i] != 0;
    }
    text(page, "data_res08", aura_motif_name(vs.aura_motif));
    // One owned item of category 14, whichever it is, makes the motif part visible.
    const bool motif = std::any_of(car.items.begin(), car.items.end(), [](const auto& it) { return it.first == 14; });
    page.set("deco_view_select00", any_medal ? 1.0 : 0.0);
    page.set("rank_view_select00", grade > 0 ? 1.0 : 0.0);
    page.set("motif_view_select00", motif ? 1.0 : 0.0);
    page.set("style_select00", double(vs.cool_or_wild));
    page.set("style_select01", double(vs.smooth_or_rough));
}

// Writes the texts only; fill_ghost_battles_icons() does the icons and numbers of the same page.
void fill_ghost_battles(MenuLayer& page, const FlowCar& car) {
    text(page, "data_text03_00_00", msgdb("B051_21_8", {fwn(clampll(car.rg_play_count, 0, 999999)),
                                                         fwn(clampll(car.rg_win_count, 0, 999999))}));
    text(page, "data_text03_00_01", "");
    text(page, "data_text03_03_00", msgdb("B051_21_13", {fwn(clampll(car.rg_trophy, 0, 999999))}));
    text(page, "data_04_res06_00", "");
    // For a car that can't be dressed up the label itself is blanked, so this must run after
    // fill_labels(), which would write it again.
    if (car_without_dressup(car_id_of(car.player_car)))
        text(page, "data_name03_01", "");
    else
        text(page, "data_text03_01_00", fwn(dressup_level_of(car.dressup_point)));
}

void fill_ghost_battles_icons(MenuLayer& page, const FlowCar& car) {
    page.set("version_select00", 1.0);
    for (int i = 0; i <= 14; ++i) page.set("icon_select" + two_digits(i), 0.0);
    page.set("icon_select999999", 0.0);
    page.set("trophy_num00", double(clampll(car.rg_trophy, 0, 999999)));
    // The same test as in fill_ghost_battles(), so that the icon and the text agree.
    page.set("enable_dressup00", car_without_dressup(car_id_of(car.player_car)) ? 0.0 : 1.0);
}

void fill_stamp_count(MenuLayer& page, const FlowCar& car) {
    text(page, "data_text04_01", msgdb("B051_204_6", {fwn(std::min(car.stamp_sheet_count, 9999))}));
}

// Writes five strings, mass_states00_00 to mass_states00_04, one for each row of the sheet.
void fill_stamp_sheet(MenuLayer& page, const FlowCar& car) {
    for (int row = 0; row < 5; ++row) text(page, "mass_states00_" + two_digits(row), stamp_row(car, row));
}

// Writes every field of all three records and their four users, with dashes for what is missing,
// so no text is left as it was. The win and ring states follow in fill_ghost_record_states().
void fill_ghost_record_texts(MenuLayer& page, const FlowCar& car) {
    const FlowCar::GhostHistory& h = car.ghost_history;
    text(page, "data_footer_text04_00", msgdb("B051_22_22", {fwn(std::min(h.battles, 999999))}));
    text(page, "data_footer_text04_01", msgdb("B051_22_9", {fwn(std::min(h.wins, 999999))}));
    for (int i = 0; i < 3; ++i) {
        const std::string n = two_digits(i);
        const FlowCar::GhostRecord* r = record_of(car, i);
        text(page, "gvb_record_no" + n, fwn(i + 1));
        if (r) {
            const int area = record_area(*r);
            // Only areas 0 to 18 have a name, so the range must be tested before the table is
            // read.
            text(page, "gvb_record_area" + n, area >= 0 && area <= 18 ? msgdb(kAreaName[area]) : kDashes);
            text(page, "gvb_record_shop" + n, r->shop);
            text(page, "gvb_record_time" + n, played_at_text(r->played_at));
            text(page, "gvb_record_rank" + n, msgdb("B051_22_25", {fwn(ghost_record_rank(car, i) + 1)}));
        } else {
            for (const char* k : {"gvb_record_area", "gvb_record_shop", "gvb_record_time", "gvb_record_rank"})
                text(page, k + n, kDashes);
        }
        for (int u = 0; u < 4; ++u) {
            const std::string s = n + "_" + two_digits(u);
            // Null for a missing record as well as for a record with fewer users; r is tested
            // first, so it is never followed when null.
            const FlowCar::GhostRecordUser* user =
                r && u < static_cast<int>(r->users.size()) ? &r->users[size_t(u)] : nullptr;
            text(page, "gvb_record_user" + s, user ? user->driver : "-----");
            text(page, "gvb_record_regist_area" + s, user ? region_text(user->region_id, user->country) : "---");
            text(page, "gvb_record_adv_num" + s, user ? advantage_text(user->result) : kDashes);
            text(page, "gvb_record_power" + s, user ? user->status : kDashes);
            if (user) {
                char atlas[40];
                // Logo pictures are numbered through all records, four to each: record 2, user 3
                // gives 2 * 4 + 3 = 11, "cmn_car_logo_s011.tga". An empty place leaves its picture
                // alone.
                std::snprintf(atlas, sizeof atlas, "cmn_car_logo_s%03d.tga", i * 4 + u);
                put_atlas(page, atlas, flow_car_logo_small(user->car));
            }
        }
    }
}

// Sends the state string for all records at once, separately from the texts, so the caller can do
// it just before the page comes in.
void fill_ghost_record_states(MenuLayer& page, const FlowCar& car) {
    page.set("connecting_select00", 1.0);
    text(page, "gvb_record_states", ghost_record_states(car));
}

}  // namespace vl
