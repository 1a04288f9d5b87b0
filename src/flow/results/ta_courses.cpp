/*
 * Keeps the fixed table of 25 time-attack courses and answers lookups by row, id text or menu
 * position. Row order and menu order differ only in where Hiroshima stands, so each table has to
 * be read with the right kind of index. The record page walks menu positions, turns each one into
 * a row, and joins the course's texts and picture with the selected car's record and the card's
 * rankings. Nothing here changes the context; the only output goes into the menu layer.
 */
#include "flow/results/ta_courses.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "data/msgdb.h"
#include "flow/driver/flow_race.h"
#include "flow/driver/menu_layer.h"
#include "flow/card/menu_session.h"

namespace vl {
namespace {

// The index in this table is the row used everywhere else. Row numbers are written out in
// page_name_key, in kHiroshima and in the streak test of honor_play_of (22 and 23), and kSelect
// runs parallel to it, so inserting or moving a line means changing all of them.
constexpr TaCourse kCourses[kTaCourseCount] = {
    {"C1In", "drive_common_2_0", "drive_common_3_0", 14279695.0f},
    {"C1Out", "drive_common_2_1", "drive_common_3_1", 14465952.0f},
    {"RingLeft", "drive_common_2_3", "drive_common_3_3", 17463532.0f},
    {"RingRight", "drive_common_2_5", "drive_common_3_1", 23579036.0f},
    {"L3L4In", "drive_common_2_53", "drive_common_3_46", 16221532.0f},
    {"L4L5In", "drive_common_2_55", "drive_common_3_52", 20375588.0f},
    {"TesvarEast", "drive_common_2_9", "drive_common_3_29", 23683542.0f},
    {"TesvarWest", "drive_common_2_7", "drive_common_3_3", 22451126.0f},
    {"K1_Down", "drive_common_2_12", "drive_common_3_8", 15231048.0f},
    {"K1_Up", "drive_common_2_15", "drive_common_3_10", 16613228.0f},
    {"YaesuIn", "drive_common_2_16", "drive_common_3_1", 17290000.0f},
    {"YaesuOut", "drive_common_2_17", "drive_common_3_22", 15340000.0f},
    {"YokohamaIn", "drive_common_2_18", "drive_common_3_35", 16700870.0f},
    {"YokohamaOut", "drive_common_2_20", "drive_common_3_36", 16176185.0f},
    {"Nagoya", "drive_common_2_22", "drive_common_3_37", 14938800.0f},
    {"Osaka", "drive_common_2_25", "drive_common_3_38", 19679480.0f},
    {"Kobe", "drive_common_2_58", "drive_common_3_60", 20043248.0f},
    {"Fukuoka", "drive_common_2_26", "drive_common_3_39", 16810000.0f},
    {"HakoneFor", "drive_common_2_38", "", 8450000.0f},
    {"HakoneBack", "drive_common_2_39", "", 8300000.0f},
    {"TurnPikeUp", "drive_common_2_46", "", 12070000.0f},
    {"TurnPikeDown", "drive_common_2_47", "", 12755000.0f},
    {"TokyoAll", "drive_common_2_42", "drive_common_3_8", 59796496.0f},
    {"KanagawaAll", "drive_common_2_43", "drive_common_3_8", 48680004.0f},
    {"Hiroshima", "drive_common_2_65", "drive_common_3_65", 17570116.0f},
};

// The record page's clip frame by row: courses of one area share a picture.
constexpr int kSelect[kTaCourseCount] = {1, 1, 2, 2, 3, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 10, 11, 13, 14, 14, 15, 15,
                                         16, 17, 12};

// Indexed by menu position, not by row: entry 17 belongs to Hiroshima (row 24) and entry 18 to
// Fukuoka (row 17).
constexpr const char* kSuffix[kTaCourseCount] = {"00_00", "00_04", "01_00", "01_02", "02_04", "02_02", "03_01",
                                                 "03_04", "04_00", "04_03", "05_00", "05_01", "06_01", "06_02",
                                                 "07_00", "08_00", "16_00", "17_00", "09_00", "10_00", "10_01",
                                                 "11_00", "11_01", "12_00", "14_00"};

// Hiroshima is the last row but stands at position 17, which pushes rows 17..23 one position
// further.
constexpr int kHiroshima = 24, kHiroshimaPosition = 17;

// The record page names some courses by keys of its own.
const char* page_name_key(int row) {
    // The row is not checked here; the caller passes one that came from ta_course_at.
    switch (row) {
    case 5: return "drive_common_2_56";
    case 18: return "drive_common_2_59";
    case 19: return "drive_common_2_60";
    case 20: return "drive_common_2_63";
    case 21: return "drive_common_2_64";
    default: return kCourses[row].name_key;
    }
}

// M'SS"mmm with full-width numbers and ASCII marks; 100 minutes and more stop at 99'59"999.
std::string record_time_text(int t) {
    // The starting values are the cap, kept when t reaches 6,000,000 ms. Below that 83456 gives 1,
    // 23 and 456, shown as 1'23"456.
    int m = 99, s = 59, ms = 999;
    if (t < 6000000) m = t / 60000, s = t / 1000 % 60, ms = t % 1000;
    char a[16], b[16], c[16];
    std::snprintf(a, sizeof a, "%d", m);
    std::snprintf(b, sizeof b, "%02d", s);
    std::snprintf(c, sizeof c, "%03d", ms);
    return full_width(a) + "'" + full_width(b) + "\"" + full_width(c);
}

// Stands in for a missing time with one, two and three placeholder characters around the same
// marks as record_time_text.
const std::string& dash_time() {
    static const std::string text = "\xE2\x80\x95'\xE2\x80\x95\xE2\x80\x95\"\xE2\x80\x95\xE2\x80\x95\xE2\x80\x95";
    return text;
}

}  // namespace

const TaCourse* ta_course(int row) { return row >= 0 && row < kTaCourseCount ? &kCourses[row] : nullptr; }

const char* ta_course_id(int row) { return row >= 0 && row < kTaCourseCount ? kCourses[row].id : nullptr; }

// Returns -1 for an unknown id, which the callers pass on: ta_course_position answers it with -1
// again.
int honor_ta_course_id(std::string_view id) {
    for (int row = 0; row < kTaCourseCount; ++row)
        if (id == kCourses[row].id) return row;
    return -1;
}

// Rows 0..16 keep their number, row 17 goes to 18, row 23 to 24, and row 24 fills the gap at 17.
int ta_course_position(int row) {
    if (row < 0 || row >= kTaCourseCount) return -1;
    if (row == kHiroshima) return kHiroshimaPosition;
    return row <= 16 ? row : row + 1;
}

// The exact inverse of ta_course_position: 17 gives row 24, 18 gives row 17 and 24 gives row 23.
// Change the two together.
int ta_course_at(int position) {
    if (position < 0 || position >= kTaCourseCount) return -1;
    if (position == kHiroshimaPosition) return kHiroshima;
    return position <= 16 ? position : position - 1;
}

// The -1 of an unknown id becomes 0, so the caller cannot tell it from the first course.
int ta_course_position_of(std::string_view id) { return std::max(0, ta_course_position(honor_ta_course_id(id))); }

int ta_course_select_frame(int row) { return row >= 0 && row < kTaCourseCount ? kSelect[row] : 0; }

const char* ta_loading_suffix(int position) {
    return kSuffix[position >= 0 && position < kTaCourseCount ? position : 0];
}

float ta_course_km(const TaCourse& course) {
    // In 32-bit floats, as the game rounds it: 14,279,695 mm shows 14.3.
    const float tenths = static_cast<float>(static_cast<int>((course.length_mm * 0.001f + 50.0f) / 100.0f));
    // Adding 50 m before the division makes the cut to int round to the nearest 100 m: 14279.695 +
    // 50 is 14329.695, which gives 143 tenths and then 14.3.
    return tenths * 0.1f;
}

// Needs a selected car, as the pointer is used unchecked. A length of 50 walks the same 25 courses
// twice.
int ta_confirm_count(const FlowContext& ctx) {
    const FlowCar& car = *ctx.selected_car();
    for (const TaCourse& c : kCourses)
        if (car.ta_record(c.id)) return 25;
    return 50;
}

void fill_ta_confirm_page(MenuLayer& layer, const FlowContext& ctx, int first) {
    const FlowCar& car = *ctx.selected_car();
    const int count = ta_confirm_count(ctx);
    // Rankings are looked up by the car's index on the card, so they need a card and an index
    // inside its car list. Otherwise the rows show a default FlowTaRank.
    const bool ranks = ctx.card_in && ctx.car_index >= 0 && ctx.car_index < static_cast<int>(ctx.card.cars.size());
    int i = first >= 0 && first < count ? first : 0;
    for (int r = 0; r < kTaConfirmRows; ++r, ++i) {
        // The list is a ring: with 25 entries and first = 20, rows 0..4 show entries 20..24 and
        // row 5 goes on with entry 0.
        if (i >= count) i = 0;
        // The modulo folds the longer list onto the 25 positions, so entry 42 is position 17, and
        // ta_course_at cannot return -1 here.
        const int row = ta_course_at(i % kTaCourseCount);
        const TaCourse& c = kCourses[row];
        char rr[8];
        std::snprintf(rr, sizeof rr, "%02d", r);
        const std::string suffix = rr;
        layer.set_text("_sc_course_name" + suffix, msgdb(page_name_key(row)));
        layer.set("course_select" + suffix, static_cast<double>(kSelect[row]));

        const FlowTaRecord* record = car.ta_record(c.id);
        // A record without a positive time shows the dashes, yet still gets its tune text below.
        layer.set_text("_sc_user_time" + suffix, record && record->time > 0 ? record_time_text(record->time) : dash_time());
        if (record) {
            // Works on a copy with the tune stored in the record, so the status describes the car
            // as it was at that time and the selected car stays unchanged.
            FlowCar at_record = car;
            at_record.tune_power = record->tune_power;
            at_record.tune_handling = record->tune_handling;
            layer.set_text("_sc_user_car_st" + suffix, car_status_text(at_record));
        } else {
            layer.set_text("_sc_user_car_st" + suffix, msgdb("Brenu_common_1_31"));
        }

        FlowTaRank rank;
        if (ranks) rank = ctx.card.rank_of(c.id, ctx.car_index);
        const auto put_rank = [&](const char* left, const char* right, int place, int entries) {
            // A place below 1 means unranked and shows a fixed text; the number of entries is held
            // to nine digits.
            layer.set_text(left + suffix + "_00", place >= 1 ? std::to_string(place) : msgdb("Brenu_common_1_32"));
            const int shown = std::clamp(entries, 0, 999999999);
            layer.set_text(right + suffix + "_01", msgdb("B051_24_17", {std::to_string(shown)}));
        };
        put_rank("_sr_rank_to", "_sl_rank_to", rank.rank, rank.rank_count);
        put_rank("_sr_rank_ca", "_sl_rank_ca", rank.model_rank, rank.model_count);
    }
}

}  // namespace vl
