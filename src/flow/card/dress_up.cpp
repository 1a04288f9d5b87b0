/*
 * Holds the table of parts by award level and answers which of them a car model gets, is called by
 * or wears. dressup_level_items filters the table for one level by model, exclusions and aero set,
 * and then settles the alternates; dressup_awards joins several levels and drops what the car
 * owns. Both tables are built on first use and then just read. The equip and current functions
 * translate between a part category or menu type and the member of FlowCar that holds it.
 */
#include "flow/card/dress_up.h"

#include <algorithm>
#include <array>

#include "data/car_ids.h"
#include "data/msgdb.h"
#include "models/dressup.h"

namespace vl {

namespace {

// These values are matched against the categories passed in from outside and against a car's
// items, so they cannot be renumbered freely. The three aero categories share one car member.
enum Category {
    kCustomColour = 1, kWheel = 2, kAero = 3, kBonnet = 4, kWing = 5, kMirror = 6, kNeon = 8, kTrunk = 9,
    kPlateFrame = 10, kGtWing = 12, kAeroFull = 300, kAeroLimited = 301,
};
constexpr int kColourType = 21;

struct Triple {
    // A list entry with three numbers leaves alternate at 0, an ordinary award; a fourth number
    // marks an alternate.
    int no, id, level, alternate = 0;
};

void add(std::vector<DressupItem>& rows, int type, int kind, int category, std::initializer_list<Triple> list) {
    for (const Triple& t : list) rows.push_back({kind, type, t.no, category, t.id, t.level, t.alternate});
}

// Rows numbered 1..n with ids first_id.. at the given levels.
void add_run(std::vector<DressupItem>& rows, int type, int kind, int category, int first_id,
             std::initializer_list<int> levels) {
    int no = 1;
    for (const int level : levels) {
        // Ids follow the running number: the second neon run starts at id 6, so its five rows get
        // ids 6..10 and continue the first run's 1..5.
        rows.push_back({kind, type, no, category, first_id + no - 1, level, 0});
        ++no;
    }
}

// The award table, in its fixed order (the order of the results).
const std::vector<DressupItem>& parts_table() {
    static const std::vector<DressupItem> rows = [] {
        std::vector<DressupItem> r;
        add(r, 1, 1, kAero, {{1, 1, 1}, {2, 2, 25}, {3, 3, 50}});
        add(r, 1, 1, kAeroLimited, {{1, 4, 1}, {2, 5, 5}, {3, 6, 10}, {4, 7, 15}, {5, 8, 20}, {6, 9, 25},
                                    {7, 10, 30}, {8, 1, 40}, {9, 2, 45}, {10, 3, 50}});
        // Kits 1..8 carry ids 4..11 and kits 9..11 carry ids 1..3, so number and id differ here;
        // dressup_part_name undoes this shift.
        add(r, 1, 1, kAeroFull, {{1, 4, 1}, {2, 5, 5}, {3, 6, 10}, {4, 7, 15}, {5, 8, 20}, {6, 9, 25},
                                 {7, 10, 30}, {8, 11, 35}, {9, 1, 40}, {10, 2, 45}, {11, 3, 50}});
        add_run(r, 2, 1, kBonnet, 1, {3, 9, 17, 21, 29, 35, 44, 53});
        add_run(r, 3, 1, kWing, 1, {5, 13, 19, 23, 31, 38, 47, 57});
        add(r, 4, 1, kMirror, {{1, 1, 7}, {2, 2, 33}});
        add(r, 5, 1, kTrunk, {{1, 1, 15}});
        add(r, 6, 2, kWheel, {{1, 48, 54}, {2, 50, 56}, {3, 53, 58}, {4, 49, 60}, {5, 51, 62}, {6, 47, 64},
                              {7, 54, 66}});
        add(r, 7, 2, kWheel, {{1, 28, 4}, {2, 29, 12}, {3, 32, 21, 1}, {4, 30, 24}, {6, 33, 39, 1},
                              {7, 31, 46}, {8, 34, 51, 1}, {9, 35, 63, 1}, {5, 36, 30, 1}});
        add(r, 8, 2, kWheel, {{1, 37, 14}, {3, 38, 22}, {4, 40, 36, 1}, {5, 39, 37}, {6, 41, 44, 1},
                              {8, 42, 55, 1}, {9, 43, 67, 1}, {7, 44, 48, 1}, {2, 46, 18, 1}});
        add(r, 9, 2, kWheel, {{1, 16, 2}, {2, 17, 8}, {3, 22, 15, 1}, {4, 18, 20}, {5, 19, 28}, {6, 27, 34},
                              {8, 23, 45, 1}, {9, 20, 40}, {10, 21, 49}, {11, 24, 59, 1}, {7, 25, 35, 1}});
        add(r, 10, 2, kWheel, {{1, 1, 6}, {2, 2, 10}, {3, 3, 16}, {4, 4, 26}, {5, 7, 29, 1}, {6, 5, 32},
                               {7, 8, 42, 1}, {9, 6, 52}, {10, 9, 65, 1}, {8, 10, 43, 1}});
        add(r, 12, 2, kWheel, {{3, 56, 43}, {2, 57, 30}, {1, 58, 18}});
        add_run(r, 13, 3, kNeon, 1, {36, 42, 48, 55, 63});
        add_run(r, 14, 3, kNeon, 6, {39, 45, 51, 59, 67});
        add_run(r, 15, 3, kPlateFrame, 1, {11, 27, 41, 61});
        add(r, 16, 4, kGtWing, {{1, 1, 65}});
        // Level 0 keeps the colours out of the awards. Even a request for level 0 returns nothing,
        // because all forty rows carry alternate 2 and dressup_level_items erases them.
        for (int no = 1; no <= 40; ++no) r.push_back({5, kColourType, no, kCustomColour, no, 0, 2});
        return r;
    }();
    return rows;
}

struct Excluded {
    int car_id, category, id;
};

// Parts a car model cannot take.
const std::vector<Excluded>& ng_table() {
    static const std::vector<Excluded> rows = [] {
        std::vector<Excluded> r;
        // Adds one row for each id, with both ends included: 56 to 58 makes three rows.
        auto ids = [&r](int car, int category, int from, int to) {
            for (int id = from; id <= to; ++id) r.push_back({car, category, id});
        };
        for (const int car : {82, 101, 81, 100, 105, 106}) ids(car, kWheel, 56, 58);
        for (const int car : {114, 115}) {
            ids(car, kWheel, 56, 58);
            ids(car, kBonnet, 4, 7);
            ids(car, kTrunk, 1, 1);
        }
        for (const int car : {123, 124}) {
            ids(car, kWheel, 56, 58);
            ids(car, kBonnet, 4, 7);
            // Ids 1..10 cover both neon runs of the table, so these two cars get no neon and
            // receive the alternate of that level where there is one.
            ids(car, kNeon, 1, 10);
            ids(car, kTrunk, 1, 1);
            ids(car, kGtWing, 1, 1);
        }
        return r;
    }();
    return rows;
}

bool excluded(int car_id, int category, int id) {
    const auto& ng = ng_table();
    return std::any_of(ng.begin(), ng.end(), [&](const Excluded& e) {
        return e.car_id == car_id && e.category == category && e.id == id;
    });
}

// These models take the plain aero rows with ids 1..3, and for them an aero id is its own name
// number.
constexpr std::array<int, 8> kAeroSpecial = {136, 137, 138, 139, 141, 145, 146, 147};

bool aero_special(int car_id) {
    return std::find(kAeroSpecial.begin(), kAeroSpecial.end(), car_id) != kAeroSpecial.end();
}

bool is_aero(int category) { return category == kAero || category == kAeroFull || category == kAeroLimited; }

}  // namespace

bool car_without_custom_colour(const std::string& model) {
    static constexpr int kNone[] = {27, 28, 99, 118, 119, 122, 127, 128, 129, 130, 131, 132, 134, 135, 144, 148};
    const int id = car_id_of(model);
    // A key without an id counts as having no custom colours, so an unknown model is never offered
    // any.
    return id < 0 || std::find(std::begin(kNone), std::end(kNone), id) != std::end(kNone);
}

std::vector<DressupItem> dressup_level_items(int car_id, int level) {
    const bool no_parts = car_without_dressup(car_id);
    const char* name = car_id_name(car_id);
    const bool no_colours = name && car_without_custom_colour(name);
    const bool special = aero_special(car_id);
    std::vector<DressupItem> taken;
    bool replaced = false;
    for (const DressupItem& row : parts_table()) {
        if (row.level != level) continue;
        // Colours and parts are barred separately: a car without dress-up parts may still pass for
        // colour rows, and the reverse.
        if (row.type == kColourType ? no_colours : no_parts) continue;
        if (excluded(car_id, row.category, row.id)) {
            // Remembering the refusal is what lets an alternate through below. Testing the
            // exclusion after the aero choice would do for today's tables, as they exclude no
            // aero.
            replaced = true;
            continue;
        }
        // One aero set applies per car: at level 25 a special model gets aero id 2 and another
        // model gets id 9.
        const bool take = !is_aero(row.category) ? true
                          : special              ? row.category == kAero && row.id < 4
                                                 : row.category == kAeroFull;
        if (take) taken.push_back(row);
    }
    // Alternates stay if a part was refused or if there is just one item. Level 30 on an ordinary
    // model that takes parts holds aero 10, wheel 36 (alternate) and wheel 57: wheel 36 is
    // dropped. For car 82 wheel 57 is excluded, so wheel 36 stays beside the aero.
    if (replaced || taken.size() < 2) return taken;
    const auto alt = [](const DressupItem& i) { return i.alternate >= 1; };
    if (std::any_of(taken.begin(), taken.end(), alt)) taken.erase(std::remove_if(taken.begin(), taken.end(), alt), taken.end());
    return taken;
}

std::vector<DressupItem> dressup_awards(const FlowCar& car, int car_id, int level, int n) {
    std::vector<DressupItem> items;
    // Level 10 with n = 3 walks levels 8, 9 and 10, lowest first. If n reaches below level 1,
    // those levels add nothing.
    for (int l = n <= 0 ? level : level - n + 1; l <= level; ++l) {
        const auto at = dressup_level_items(car_id, l);
        items.insert(items.end(), at.begin(), at.end());
    }
    // Ownership is applied after the alternates are settled, so owning the main part does not
    // bring its alternate: at level 36 a car that has neon 1 is not given wheel 40 instead.
    items.erase(std::remove_if(items.begin(), items.end(),
                               [&car](const DressupItem& i) { return car.has_item(i.category, i.id); }),
                items.end());
    return items;
}

// The value is the colour for wheels and plate frames and is ignored for most other parts. True
// means that the category is known, not that the car changed, as the GT wing case can return true
// without touching it.
bool dressup_equip(FlowCar& car, int category, int id, int value) {
    if (id < 0) return false;
    switch (category) {
    case kWheel: car.wheel = id; car.wheel_color = value; return true;
    case kAero: case kAeroFull: case kAeroLimited: car.aero = id; return true;
    case kBonnet: car.bonnet = id; return true;
    case kWing: car.wing = id; return true;
    case kMirror: car.mirror = id; return true;
    case kNeon: car.neon = id; return true;
    case kTrunk: car.trunk = id; return true;
    case kPlateFrame: car.plate_frame = id; car.plate_frame_color = value; return true;
    case kGtWing:
        // Only the GT wing itself (id 1, value 0) is a part; it replaces the ordinary wing.
        if (id == 1 && value == 0) {
            car.wing = -1;
            car.gt_wing = "1,1,0,1,1,0";
        }
        return true;
    default: return false;
    }
}

int dressup_current(const FlowCar& car, int category) {
    switch (category) {
    case kWheel: return car.wheel;
    case kAero: case kAeroFull: case kAeroLimited: return car.aero;
    case kBonnet: return car.bonnet;
    case kWing: return car.wing;
    case kMirror: return car.mirror;
    case kNeon: return car.neon;
    case kTrunk: return car.trunk;
    case kPlateFrame: return car.plate_frame;
    // The GT wing is kept as a text rather than an id, so any text at all counts as id 1.
    case kGtWing: return car.gt_wing.empty() ? 0 : 1;
    default: return -1;
    }
}

int dressup_type_current(const FlowCar& car, int type) {
    switch (type) {
    case 1: return car.aero;
    case 2: return car.bonnet;
    case 3: case 16: return car.wing;
    case 4: return car.mirror;
    case 5: return car.trunk;
    case 13: case 14: return car.neon;
    case 15: return car.plate_frame;
    default: return 0;
    }
}

int dressup_aero_kit(int car_id, int n) {
    if (n <= 0) return 0;
    if (aero_special(car_id)) return n;
    // The two groups swap places: 1..3 become 9..11, and 4..11 become 1..8.
    return n <= 3 ? n + 8 : n - 3;
}

std::string dressup_part_name(int type, int id, int car_id) {
    struct Names {
        int type;
        const char* prefix;
        int last;
    };
    static constexpr Names kNames[] = {{2, "B077_5_", 8},   {3, "B077_6_", 8},   {4, "B077_15_", 2},
                                       {5, "B077_7_", 1},   {13, "B077_12_", 10}, {14, "B077_12_", 10},
                                       {15, "B077_13_", 4}, {16, "B077_8_", 1}};
    if (type == 1) {
        if (aero_special(car_id)) return id >= 0 && id <= 11 ? msgdb("B077_4_" + std::to_string(id)) : "";
        // Ids 4..11 give name numbers 1..8 and ids 1..3 give 9..11; another id falls to name
        // number 0 rather than to an empty name.
        const int kit = id >= 4 && id <= 11 ? id - 3 : id >= 1 && id <= 3 ? id + 8 : 0;
        return msgdb("B077_4_" + std::to_string(kit));
    }
    if (type == 3 && (id == -1 || id == 127)) id = 9;  // no wing / the GT wing's stand-in
    for (const Names& n : kNames)
        if (n.type == type) return id >= 0 && id <= n.last ? msgdb(n.prefix + std::to_string(id)) : "";
    return "";
}

const char* dressup_category_name(int category) {
    switch (category) {
    case kCustomColour: return "custom colour";
    case kWheel: return "wheel";
    case kAero: return "aero";
    case kBonnet: return "bonnet";
    case kWing: return "wing";
    case kMirror: return "mirror";
    case kNeon: return "neon";
    case kTrunk: return "trunk";
    case kPlateFrame: return "number plate frame";
    case kGtWing: return "GT wing";
    case kAeroFull: return "aero (full set)";
    case kAeroLimited: return "aero (limited)";
    default: return "?";
    }
}

}  // namespace vl
