/*
 * Picks the meter movie for a car, loads it and feeds it the car's state. RaceMeter::init settles
 * the file name, loads the renderer, builds the movie and binds the natives before starting it,
 * since scripts may call them at once. The natives read the public `state` when called, so a new
 * record from meter_state needs no rebinding. Until a movie is loaded, tick and draw do nothing.
 */
#include "hud/speedometer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <regex>

#include "base/bytes.h"
#include "base/paths.h"
#include "base/text.h"
#include "data/car_ids.h"
#include "data/car_path.h"
#include "data/folders.h"
#include "hud/cutin_text.h"

namespace vl {

namespace {

// Indexed by the id that car_id_of_visual gives, 0 to 148. Ids may share a meter: 61 to 70 all
// give 62. No entry is negative, which leaves -1 free for "no meter".
constexpr int16_t kNormalMeters[149] = {
    0,   0,   2,   2,   4,   5,   6,   8,   9,   10,  11,  11,  13,  14,  15,  16,  17,  17,  19,  19,
    21,  21,  23,  23,  25,  26,  27,  28,  28,  30,  30,  32,  33,  34,  35,  36,  37,  38,  38,  40,
    41,  42,  43,  44,  45,  46,  47,  48,  49,  50,  50,  52,  52,  54,  55,  56,  57,  58,  59,  60,
    61,  62,  62,  62,  62,  62,  62,  62,  62,  62,  62,  72,  72,  74,  75,  75,  77,  78,  79,  80,
    80,  81,  82,  83,  84,  85,  86,  87,  88,  89,  90,  91,  92,  93,  94,  95,  96,  97,  98,  75,
    81,  82,  2,   88,  98,  102, 103, 106, 107, 100, 101, 104, 105, 99,  108, 109, 113, 110, 115, 116,
    111, 112, 114, 118, 117, 126, 127, 119, 120, 125, 121, 122, 123, 124, 119, 120, 128, 129, 130, 132,
    131, 133, 134, 135, 138, 136, 137, 139, 140,
};

// Indexed by init's car_id argument, 0 to 146, a different numbering from the table above: id 4
// gives 45 here and 4 there.
constexpr int16_t kCarIdMeters[147] = {
    28,  28,  28,  28,  45,  46,  47,  93,  9,   6,   8,   10,  11,  5,   13,  14,  85,  86,  17,  19,
    23,  25,  16,  21,  15,  26,  89,  30,  32,  33,  35,  36,  37,  38,  40,  41,  42,  34,  28,  43,
    44,  92,  91,  90,  50,  52,  54,  55,  49,  48,  57,  95,  94,  58,  59,  60,  61,  72,  62,  77,
    78,  79,  80,  97,  96,  2,   0,   4,   84,  83,  82,  81,  88,  87,  102, 103, 106, 107, 100, 101,
    104, 105, 99,  111, 113, 114, 108, 109, 110, 112, 118, 117, 126, 127, 121, 122, 120, 125, 119, 124,
    28,  135, 133, 134, 129, 130, 128, 131, 132, 138, 136, 137, 139, 140, 28,  28,  28,  28,  28,  28,
    28,  28,  28,  28,  28,  28,  28,  28,  28,  28,  28,  28,  28,  28,  28,  28,  28,  28,  28,  28,
    28,  56,  74,  27,  75,  98,  28,
};

constexpr int16_t kNaCars[] = {0,   1,   2,   3,   4,   5,   8,   13,  26,  33,  34,  35,  39,  42,  43,  45,  46,  54,  55,
                               61,  62,  63,  64,  65,  66,  67,  68,  69,  70,  73,  74,  75,  76,  77,  78,  79,  80,  82,
                               83,  84,  85,  86,  87,  88,  95,  97,  99,  101, 102, 103, 105, 106, 107, 108, 109, 110, 111,
                               112, 116, 119, 123, 124, 125, 126, 128, 129, 131, 135, 140, 141, 142, 143, 145};

int first_number(const std::string& text, const std::regex& pattern) {
    std::smatch m;
    return std::regex_search(text, m, pattern) ? saturated_atoi(m[1].str()) : -1;
}

// A name that opens as it stands wins, so an override can be a path of its own. The fallback is
// not tested here; if it is missing, renderer.load fails in init.
std::string meter_path(const std::string& name) {
    if (std::FILE* f = fopen_read(name)) {
        std::fclose(f);
        return name;
    }
    return game_root() + "/data_jp/flash/" + name;
}

}  // namespace

// The last field ends at byte 32 (offset 28 plus 4), hence the length test before the reads. A
// full record can still be invalid, through byte 0.
MeterState meter_state(const uint8_t* p, size_t length) {
    MeterState s;
    if (!p || length < 32) return s;
    s.valid = p[0] != 0;
    s.view = i32_at(p, 4);
    s.speed = f32_at(p, 8);
    s.tacho = f32_at(p, 12);
    s.boost = f32_at(p, 16);
    s.gear = i32_at(p, 20);
    s.rev = p[24] != 0;
    s.lamp = i32_at(p, 28);
    return s;
}

int meter_number(int car_id) { return car_id >= 0 && car_id <= 148 ? kNormalMeters[car_id] : -1; }

bool meter_na_car(int car_id) { return std::find(std::begin(kNaCars), std::end(kNaCars), car_id) != std::end(kNaCars); }

// Item and file numbers drift apart: item 3 gives 002, item 6 gives 004, item 7 gives 006. From 43
// to 48, odd items are GOLD and even ones SILVER. Negative items and those above 49 fall through
// to 000, the file of item 1.
std::string meter_item_file(int item, bool night) {
    if (item == 0) return {};
    const char c = night ? 'N' : 'D';
    char name[64];
    if (item >= 1 && item <= 3)
        std::snprintf(name, sizeof name, "METER_RACE_%c%03d", c, item - 1);
    else if (item == 4)
        std::snprintf(name, sizeof name, "METER_SPECIAL_%c000", c);
    else if (item == 5 || item == 6)
        std::snprintf(name, sizeof name, "METER_RACE_%c%03d", c, item - 2);
    else if (item >= 7 && item <= 42)
        std::snprintf(name, sizeof name, "METER_RACE_%c%03d", c, item - 1);
    else if (item >= 43 && item <= 48)
        std::snprintf(name, sizeof name, "METER_RACE_KOSHIEN_%s_%c", item % 2 ? "GOLD" : "SILVER", c);
    else if (item == 49)
        std::snprintf(name, sizeof name, "METER_RACE_%c050", c);
    else
        std::snprintf(name, sizeof name, "METER_RACE_%c000", c);
    return std::string("DRIVE/Race/Meter/") + name + ".LMD";
}

// override_file comes first, then the meter item, then the car's normal meter. The car sheet is
// read in each case, because `na` depends on its VisualModelID.
bool RaceMeter::init(const std::string& car, bool night, int32_t tune, int32_t car_id, int32_t meter_item,
                     const std::string& override_file) {
    const std::string text = cutin_read_text(car_sheet_path(car));
    static const std::regex kVisual(R"(VisualModelID\s*=\s*(\d+))");
    static const std::regex kMorning(R"re(CarMeterMorning\s*=\s*"meter_normal_d(\d+)\\")re");
    const int visual = first_number(text, kVisual);
    const int id = car_id_of_visual(visual);
    na = meter_na_car(id);
    power_tune = tune;
    std::string name = override_file;
    if (name.empty()) name = meter_item_file(meter_item, night);
    if (name.empty()) {
        // Three sources in turn: the visual's id, the car_id argument, the number in the car
        // sheet. kCarIdMeters answers for each id it covers, so the sheet is reached only with
        // car_id outside 0 to 146.
        int m = meter_number(id);
        if (m == -1 && car_id >= 0 && car_id <= 146) m = kCarIdMeters[car_id];
        if (m < 0) m = first_number(text, kMorning);
        if (m < 0) {
            std::fprintf(stderr, "meter: no meter for %s (VisualModelID %d)\n", car.c_str(), visual);
            return false;
        }
        char buf[64];
        std::snprintf(buf, sizeof buf, "DRIVE/Race/Meter/METER_NORMAL_%c%03d.LMD", night ? 'N' : 'D', m);
        name = buf;
    }
    // The old movie goes first because it reads the renderer's file, which load replaces. If load
    // fails, movie stays null and loaded() is false.
    movie.reset();
    if (!renderer.load(meter_path(name))) return false;
    file = name;
    movie = std::make_unique<UiMovie>(renderer.movie);
    bind_natives();
    movie->start();
    // The shift lamps: a member the movie's script put on its root clip, looked up as a script reads it
    // (the clip's own properties and its prototypes, not only what the clip host answers).
    if (std::shared_ptr<as::Object> root = movie->root_clip()) {
        const as::Value clip = as::Value::object(root);
        const as::Value f = movie->vm.get_member(clip, as::Value::string("GetRevRampNum"));
        if (f.type == as::kObject) {
            // n > 0 is false for NaN too, and the cap at 1e6 keeps the cast within int32_t.
            const double n = as::to_number(movie->vm.call(f, clip, {}));
            lamps = n > 0 ? static_cast<int32_t>(std::min(n, 1e6)) : 0;
        }
    }
    const std::string error = movie->vm.error.empty() ? "" : ", script error: " + movie->vm.error;
    std::fprintf(stderr, "meter: %s (car %s, VisualModelID %d, CAR_ID %d%s, meter item %d, power tune %d, %d shift lamps)%s\n",
                 file.c_str(), car.c_str(), visual, id, na ? ", NA" : "", meter_item, power_tune, lamps, error.c_str());
    return true;
}

void RaceMeter::bind_natives() {
    as::Vm& vm = movie->vm;
    std::shared_ptr<as::Object> quorin;
    // An existing quorin object is extended, not replaced, so its other members survive.
    if (const as::Value* v = vm.global->find("quorin"); v && v->type == as::kObject) quorin = v->obj;
    if (!quorin) quorin = as::make_object();
    // Each native answers undefined until the meter has a valid record.
    auto add = [&](const char* name, std::function<double()> value) {
        quorin->put(name, as::Value::object(as::make_native([this, value](as::Vm&, const as::Value&, const std::vector<as::Value>&) {
                        return state.valid ? as::Value::number(value()) : as::Value{};
                    })));
    };
    const auto resting = [this] { return na && power_tune == 0; };
    add("get_view", [this] { return state.view == 1 ? 1.0 : 0.0; });
    add("get_speed_rate", [this] { return double(state.speed); });
    add("get_tacho_rate", [this] { return double(state.tacho); });
    // Maps boost -1..2 to 0..1. A resting gauge answers 1/3, the same as boost 0.
    add("get_boost_rate", [this, resting] { return resting() ? 1.0 / 3.0 : (double(state.boost) + 1) / 3; });
    // With 5 lamps, lamp 3 lights 3. Lamp 5 lights none unless rev is set, which gives 5; min
    // holds larger counts to 5 as well.
    add("get_indicator_lamp", [this] {
        return state.rev || state.lamp < lamps ? double(std::min(lamps, state.lamp)) : 0.0;
    });
    // Tenths of the boost, rounded half up and without sign: -0.46 gives 4.6, then 5.
    // get_boost_pan tells the sign, 1 for that value.
    add("get_boost_num", [this, resting] {
        return resting() ? 0.0 : std::trunc(std::fabs(double(state.boost) * 10) + 0.5);
    });
    add("get_boost_pan", [this, resting] { return resting() ? 0.0 : state.boost + 1 < 1 ? 1.0 : 0.0; });
    vm.global->put("quorin", as::Value::object(quorin));
    vm.global->put("boost_show00", as::Value::number(power_tune >= 1 ? 1 : 0));
}

void RaceMeter::tick() {
    if (!movie) return;
    // Put before the movie's tick so that its scripts read the current speed in it. Without a
    // valid record the last number stays.
    if (state.valid) movie->vm.global->put("meter_speed", as::Value::number(hud_trunc(state.speed)));
    movie->tick();
}

void RaceMeter::draw(const RenderTarget& target) {
    if (!movie) return;
    items.clear();
    movie->collect(true, items);
    renderer.draw_items(target, items, false, true);
}

}  // namespace vl
