/*
 * Turns fixed tables of car keys into the car ids and icons that the new-car screen offers. A
 * maker position leads through kNewCarMakers to a list number, new_car_models() gives that list's
 * cars, and a car id from it can be passed to new_car_secret() to find its hidden replacement. The
 * keys are resolved on first use and kept in function-local statics, so the returned references
 * and pointers stay valid while the program runs. The car id table must therefore be ready before
 * the first call.
 */
#include "screens/entry/newcard_tables.h"

#include <cstdio>

#include "data/car_ids.h"

namespace vl {

namespace {

struct Model {
    const char* key;
    int icon;
};

// The lists in list order; the car ids are resolved from the game's car id table once.
const std::vector<std::vector<Model>>& model_lists() {
    // A list's place here is its number, which kNewCarMakers refers to. The empty lists 6 and 13
    // hold their places; removing one would shift the lists behind it.
    static const std::vector<std::vector<Model>> lists = {
        {{"PLC_M6", 118}, {"PLC_E92", 83}, {"PLC_E46", 113}, {"PLC_E26", 112}, {"PLC_2002", 119}, {"PLC_E89", 82}},
        {{"PLC_Z28", 84}, {"PLC_C2", 85}, {"PLC_C3", 4}, {"PLC_ZR1", 0}, {"PLC_CAMARO", 2}},
        {{"PLC_SE3P", 9}, {"PLC_FD3S", 7}, {"PLC_FC3S", 8}, {"PLC_SA22", 13}, {"PLC_S124A", 87}, {"PLC_JCESE", 10},
         {"PLC_L10B", 14}, {"PLC_GG3P", 11}, {"PLC_NCEC", 5}, {"PLC_NA6CE", 86}},
        {{"PLC_C197", 116}, {"PLC_R172", 89}, {"PLC_W124", 88}, {"PLC_W201", 117}},
        {{"PLC_E39A", 90}, {"PLC_CZ4A", 15}, {"PLC_CT9A9_MR", 16}, {"PLC_CT9A8_GSR", 17}, {"PLC_CP9A6_GSR", 20},
         {"PLC_CP9A5_GSR", 21}, {"PLC_CE9A_GSR", 23}, {"PLC_A187A", 26}, {"PLC_Z16A", 25}},
        {{"PLC_BNR35I", 152}, {"PLC_BNR35", 28}, {"PLC_BNR34", 30}, {"PLC_BCNR33", 32}, {"PLC_BNR32", 33},
         {"PLC_C110", 149}, {"PLC_KPGC10", 34}, {"PLC_S15", 41}, {"PLC_S14", 150}, {"PLC_RPS13", 42}, {"PLC_Z34", 35},
         {"PLC_Z33", 36}, {"PLC_Z32", 37}, {"PLC_Z31", 38}, {"PLC_S30", 40}, {"PLC_WC34", 93}, {"PLC_CV36", 43},
         {"PLC_R30", 92}, {"PLC_Y51", 44}, {"PLC_Y33", 91}, {"PLC_C35", 120}},
        {},
        {{"PLC_GVB", 95}, {"PLC_VMG", 109}, {"PLC_ZC6", 96}, {"PLC_GRB", 48}, {"PLC_GDBF", 49}, {"PLC_GDB", 50},
         {"PLC_GC8", 52}, {"PLC_CXD", 55}, {"PLC_BL5", 54}, {"PLC_BM9", 57}},
        {{"PLC_ZN6", 98}, {"PLC_AE86", 78}, {"PLC_MF10", 80}, {"PLC_MA61", 79}, {"PLC_GRS204", 77}, {"PLC_JZA80", 58},
         {"PLC_JZA70", 59}, {"PLC_SW20", 60}, {"PLC_JZX100", 61}, {"PLC_MARK2", 122}, {"PLC_JZS161", 72},
         {"PLC_UCF10", 62}, {"PLC_JZZ30", 97}},
        {{"PLC_R8", 110}, {"PLC_RS4", 111}},
        {{"PLC_SRT10", 114}, {"PLC_SRT8", 115}},
        {{"PLC_LP700", 128}, {"PLC_LP400", 127}},
        {{"PLC_NC1", 129}, {"PLC_NA1", 130}},
        {},
        {{"PLC_928GT", 143}, {"PLC_991TS", 140}, {"PLC_718CS", 144}, {"PLC_964T36", 142}, {"PLC_930TS", 141}},
    };
    return lists;
}

// A key missing from the id table is logged and its negative id is passed on, so the entry stays
// and the order of its list is unchanged.
int id_of(const char* key) {
    const int id = car_id_of(key);
    if (id < 0) std::fprintf(stderr, "flow: new car: %s is not in the car id table\n", key);
    return id;
}

}  // namespace

// Position 5, for example, gives list 12 with PLC_NC1 and PLC_NA1, while position 0 gives the
// empty list 13.
const int kNewCarMakers[14] = {13, 9, 0, 1, 10, 12, 11, 2, 3, 4, 5, 14, 7, 8};

const std::vector<std::pair<int, int>>& new_car_models(int list) {
    static const std::vector<std::vector<std::pair<int, int>>> resolved = [] {
        std::vector<std::vector<std::pair<int, int>>> out;
        for (const auto& models : model_lists()) {
            // An inner list is added before its models are read, so an empty one also gets its
            // place and the numbering stays that of model_lists().
            out.emplace_back();
            for (const Model& m : models) out.back().emplace_back(id_of(m.key), m.icon);
        }
        return out;
    }();
    static const std::vector<std::pair<int, int>> none;
    // A number such as -1 or 15 gives the static empty list, so the caller gets a valid reference
    // and needs no range check.
    return list >= 0 && list < static_cast<int>(resolved.size()) ? resolved[list] : none;
}

const std::vector<NewCarSecret>& new_car_secrets() {
    // The commands are this program's own (their lengths are the game's).
    static const std::vector<NewCarSecret> secrets = [] {
        struct Row {
            const char* slot;
            const char* car;
            int icon;
            std::vector<int> command;
        };
        // The slot has to be a key from model_lists(), or no model on show would lead to the
        // secret car. Each slot appears once; with two rows for one slot, new_car_secret() would
        // find just the first.
        const std::vector<Row> rows = {
            {"PLC_E92", "PLC_E92_MAT", 105, {1, 2, 3, 4, 5, 6}},
            {"PLC_GG3P", "PLC_GG3PS", 12, {1, 3, 5, 2, 4, 6, 1, 3, 5, 2, 4, 6, 1, 2}},
            {"PLC_NCEC", "PLC_NDERC", 147, {2, 1, 2, 1, 3, 4, 3}},
            {"PLC_A187A", "PLC_V55W", 27, {6, 5, 4, 3, 2, 1, 2, 3, 4, 5}},
            {"PLC_BNR35", "PLC_BNR35V", 29, {1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6}},
            {"PLC_S30", "PLC_GS130", 146, {3, 4, 3, 4, 1, 2, 1, 2, 5, 6, 5}},
            {"PLC_Y33", "PLC_UF31", 145, {5, 6, 5, 6, 1, 2, 3, 4}},
            {"PLC_CXD", "PLC_RC2", 56, {2, 4, 6, 1, 3, 5, 2, 4, 6, 1}},
            {"PLC_JZA70", "PLC_NZE121", 74, {4, 3, 2, 1}},
            {"PLC_SW20", "PLC_KZH100G", 75, {1, 2, 1, 3, 1, 4, 1, 5, 1}},
            {"PLC_JZX100", "PLC_KZH100GH", 76, {6, 1, 5, 2, 4, 3, 3, 4, 2, 5, 1, 6, 1, 2}},
            {"PLC_JZS161", "PLC_JZS161T", 73, {1, 2, 3, 4, 5, 6, 1, 2, 3, 4, 5, 6, 6, 5, 4, 3, 2, 1, 6, 5, 4, 3, 2, 1, 1, 6}},
            {"PLC_UCF10", "PLC_UCF10T", 67, {3, 3, 4, 4, 1, 1, 2, 2, 5, 5, 6, 6}},
            {"PLC_JZZ30", "PLC_KDH201V", 99, {2, 2, 4, 4, 6, 6, 1, 3, 5}},
        };
        std::vector<NewCarSecret> out;
        for (const Row& r : rows) out.push_back({id_of(r.slot), id_of(r.car), r.icon, r.command});
        return out;
    }();
    return secrets;
}

const NewCarSecret* new_car_secret(int slot_car) {
    // Slots whose key could not be resolved carry a negative id too. Without this test an unknown
    // model could match such a row.
    if (slot_car < 0) return nullptr;
    // The id of PLC_JZA70, for example, finds the row with icon 74 and the command 4, 3, 2, 1.
    for (const NewCarSecret& s : new_car_secrets())
        if (s.slot_car == slot_car) return &s;
    return nullptr;
}

}  // namespace vl
