/*
 * Keeps the ghost ramps as parallel tables that share one index, so a ramp key is first turned
 * into its row and the area, first path, stage and text keys are read from that row. Path ranges
 * are not stored: a range ends where the next larger first path begins. pick_rival builds a
 * complete rival in a local record and then replaces ctx.pick with it; flow_set_ghost_ramp runs it
 * first and then adapts the result to the requested ramp. ghost_race_fits compares the stage
 * stored in ctx.pick with the one its ramp gives, so whoever changes the ramp has to set the stage
 * too.
 */
#include "flow/results/ghost_ramps.h"

#include <cstdio>

#include "data/msgdb.h"
#include "flow/card/ghost_files.h"
#include "flow/card/menu_session.h"

namespace vl {

namespace {

// Run area of each ramp, in the row order of flow_ghost_ramps. The values index kAreaText, so they
// must stay within 0..18; no ramp uses 14..17.
constexpr int kArea[kGhostRamps] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 6, 6,
                                    6, 7, 7, 7, 7, 8, 9, 10, 10, 11, 11, 11, 11, 12, 12, 13, 13, 18, 18};
// Not ascending: the last two rows hold 56 and 57, which lie between row 28 (55) and row 29 (58).
// Code that needs a range end must therefore search the whole table instead of reading the next
// row.
constexpr int kFirstPath[kGhostRamps] = {0,  3,  4,  7,  10, 13, 16, 17, 18, 19, 20, 23, 24,
                                         25, 27, 28, 30, 32, 34, 36, 37, 38, 40, 43, 46, 49,
                                         50, 54, 55, 58, 59, 60, 61, 62, 63, 64, 65, 56, 57};
// One past the last path. Row 36 starts at 65, finds no larger first path and so holds path 65
// alone.
constexpr int kPathEnd = 66;

// The message keys of each ramp's route and its own name (its area's key is kAreaText of its run area).
struct RampText {
    const char* route_key;
    const char* ramp_key;
};
constexpr RampText kRampText[kGhostRamps] = {
    {"drive_common_2_0", "drive_common_3_0"}, {"drive_common_2_0", "drive_common_3_1"},
    {"drive_common_2_1", "drive_common_3_0"}, {"drive_common_2_1", "drive_common_3_2"},
    {"drive_common_2_3", "drive_common_3_3"}, {"drive_common_2_5", "drive_common_3_4"},
    {"drive_common_2_54", "drive_common_3_46"}, {"drive_common_2_54", "drive_common_3_59"},
    {"drive_common_2_56", "drive_common_3_44"}, {"drive_common_2_56", "drive_common_3_47"},
    {"drive_common_2_9", "drive_common_3_28"}, {"drive_common_2_9", "drive_common_3_6"},
    {"drive_common_2_7", "drive_common_3_30"}, {"drive_common_2_7", "drive_common_3_28"},
    {"drive_common_2_12", "drive_common_3_8"}, {"drive_common_2_12", "drive_common_3_9"},
    {"drive_common_2_15", "drive_common_3_9"}, {"drive_common_2_15", "drive_common_3_10"},
    {"drive_common_2_16", "drive_common_3_1"}, {"drive_common_2_17", "drive_common_3_22"},
    {"drive_common_2_17", "drive_common_3_23"}, {"drive_common_2_18", "drive_common_3_34"},
    {"drive_common_2_18", "drive_common_3_35"}, {"drive_common_2_20", "drive_common_3_36"},
    {"drive_common_2_20", "drive_common_3_35"}, {"drive_common_2_22", "drive_common_3_37"},
    {"drive_common_2_25", "drive_common_3_38"}, {"drive_common_2_58", "drive_common_3_60"},
    {"drive_common_2_58", "drive_common_3_61"}, {"drive_common_2_32", "drive_common_3_39"},
    {"drive_common_2_32", "drive_common_3_40"}, {"drive_common_2_36", "drive_common_3_41"},
    {"drive_common_2_36", "drive_common_3_42"}, {"drive_common_1_12", "drive_common_3_20"},
    {"drive_common_1_12", "drive_common_3_21"}, {"drive_common_2_46", "drive_common_3_49"},
    {"drive_common_2_47", "drive_common_3_50"}, {"drive_common_2_65", "drive_common_3_65"},
    {"drive_common_2_66", "drive_common_3_67"},
};

constexpr const char* kAreaText[19] = {
    "drive_common_1_0",  "drive_common_1_1",  "drive_common_1_24", "drive_common_1_25", "drive_common_1_2",
    "drive_common_1_3",  "drive_common_1_4",  "drive_common_1_5",  "drive_common_1_6",  "drive_common_1_7",
    "drive_common_1_22", "drive_common_1_8",  "drive_common_1_9",  "drive_common_1_17", "drive_common_1_29",
    "drive_common_1_32", "drive_common_1_34", "drive_common_1_28", "drive_common_1_35",
};

// The movies' area items by run area, and back (indexed by item + 1).
constexpr int kAreaFlashId[19] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 11};
// Undoes kAreaFlashId: area 18 has item 11, and slot 12 here gives 18 again. Areas 14..17 share
// item -1, which reads back as 14.
constexpr int kFlashArea[16] = {14, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 18, 11, 12, 13};

// The smallest first path above p, or the end of all paths.
int next_first_path(int p) {
    // Starts at the end value and narrows down over all rows, because the table is not sorted: for
    // 55 it finds 56 from row 37, not the 58 of the following row.
    int q = kPathEnd;
    for (int f : kFirstPath)
        if (f > p && f < q) q = f;
    return q;
}

}  // namespace

// Built on the first call and shared afterwards. The position of a name is its row in the other
// tables, so a name can only be inserted or moved together with its row in each of them.
const std::vector<std::string>& flow_ghost_ramps() {
    static const std::vector<std::string> kRamps = {
        "C1In_Kandabashi", "C1In_Shiodome", "C1Out_Kandabashi", "C1Out_Shibakouen", "N9In_Ariake", "N9Out_Kiba",
        "WtEast_Shibuya", "WtWest_Gaien", "WtUp_Daikanchou", "WtDown_Shinjyuku", "JzIn_Airport", "JzIn_Daikoku",
        "JzOut_13", "JzOut_Airport", "KgDown_Shibaura", "KgDown_Haneda", "KgUp_Haneda", "KgUp_Shioiri",
        "YsIn_Shiodome", "YsOut_Kyobashi", "YsOut_Kandabashi", "KgDown_Higashikanagawa", "KgDown_Minatomirai",
        "KgUp_Shinyamashita", "KgUp_Minatomirai", "NgR_Marunouchi", "Os_Tonbori", "Kb_Shinkouchou", "Kb_Nada",
        "Fk_Meinohama", "Fk_Hakata", "Fk_Nishikouen", "Fk_Hanmichibashi", "HkFor", "HkBack", "Tp_Bottom", "Tp_Top",
        "Hs_Shinonome", "Hs_Ujina",
    };
    return kRamps;
}

int ghost_ramp_index(const std::string& ramp) {
    const auto& ramps = flow_ghost_ramps();
    // Counts to kGhostRamps and not to the list's size, so the list must hold at least that many
    // names.
    for (int i = 0; i < kGhostRamps; ++i)
        if (ramps[i] == ramp) return i;
    return -1;
}

int ghost_ramp_area(int i) { return i >= 0 && i < kGhostRamps ? kArea[i] : -1; }

int ghost_ramp_first_path(int i) { return i >= 0 && i < kGhostRamps ? kFirstPath[i] : -1; }

int flow_ghost_target_stage(const std::string& ramp) {
    const int i = ghost_ramp_index(ramp);
    if (i < 0) return 262;
    static constexpr int kStages[5] = {262, 263, 260, 264, 266};
    // The first ten ramps share stages in pairs: row 7 gives kStages[3], which is 264. The later
    // rows all race on 260.
    return i < 10 ? kStages[i / 2] : 260;
}

std::vector<int> ghost_area_paths(int area) {
    std::vector<int> paths;
    for (int i = 0; i < kGhostRamps; ++i) {
        if (kArea[i] != area) continue;
        // q is fixed from the ramp's first path before p moves. Area 10 has rows 27 and 28
        // starting at 54 and 55, so it yields 54 and 55 and stops before 56, which belongs to area
        // 18.
        for (int p = kFirstPath[i], q = next_first_path(p); p < q; ++p) paths.push_back(p);
    }
    return paths;
}

// Looks for the greatest first path not above the given one, in any row order: path 56 gives row
// 37. There is no upper check, so a path of 66 or more still answers row 36.
int ghost_ramp_of_path(int path) {
    int best = -1;
    for (int i = 0; i < kGhostRamps; ++i)
        if (kFirstPath[i] <= path && (best < 0 || kFirstPath[i] > kFirstPath[best])) best = i;
    return best;
}

int flow_ghost_ramp_gid(const std::string& gid) { return ghost_ramp_index(gid); }

std::string flow_ramp_text_key(int n, int form) {
    if (n < 0) return {};
    if (n >= kGhostRamps) return "???";
    if (form == 1) return kRampText[n].route_key;
    if (form == 0) return kAreaText[kArea[n]];
    return kRampText[n].ramp_key;
}

std::string flow_ramp_text(int n, int form) {
    // Out of range the result is already the text to show, so it skips the message lookup.
    if (n < 0 || n >= kGhostRamps) return flow_ramp_text_key(n, form);
    return msgdb(flow_ramp_text_key(n, form));
}

int ghost_area_flash_id(int area) { return area >= 0 && area < 19 ? kAreaFlashId[area] : -1; }

// Items start at -1, hence the shift by one before indexing.
int ghost_flash_area(int item) { return item + 1 >= 0 && item + 1 < 16 ? kFlashArea[item + 1] : 0; }

// Needs a selected car, since the pointer is dereferenced unchecked. source and run only point
// into the card's data; the fields are taken from them before ctx.pick is replaced.
void pick_rival(FlowContext& ctx) {
    FlowGhostPick pick;
    const FlowCar& selected = *ctx.selected_car();
    const FlowCar* source = nullptr;
    const FlowGhostRun* run = nullptr;
    if (ctx.card_in) {
        // The card's current car comes first, if there is one and it has a run; otherwise the
        // first car in card order that has one.
        const FlowCar* own = ctx.card_car();
        if (own && !own->ghosts.empty()) {
            source = own;
        } else {
            for (const FlowCar& car : ctx.card.cars)
                if (!car.ghosts.empty()) {
                    source = &car;
                    break;
                }
        }
        if (source) run = &source->ghosts.front();
    }
    if (run) {
        pick.ramp = run->ramp;
        pick.player_car = source->player_car;
        pick.car = *source;
        pick.tune_power = run->tune_power;
        pick.tune_handling = run->tune_handling;
        // A car without a driver name of its own falls back to the card's driver.
        pick.driver = source->driver.empty() ? ctx.card.driver : source->driver;
        pick.title = source->title;
        pick.status = source->status;
        pick.level = source->level;
        pick.aura = source->aura;
        pick.region_id = source->region_id;
        pick.country = source->country;
        pick.ghost_path = ghost_file_path(ctx, run->file);
        pick.run_path = ghost_file_path(ctx, run->run);
        pick.habit_path = ghost_file_path(ctx, run->habit);
    } else {
        // Without a stored run, only these fields are set; ramp, tuning and the three file paths
        // keep the defaults of FlowGhostPick.
        pick.player_car = selected.player_car;
        pick.driver = "GHOST";
        pick.title = selected.title;
        pick.status = selected.status;
        pick.level = selected.level;
    }
    // Taken after both branches, so the stage always follows the ramp that was settled on.
    pick.stage = flow_ghost_target_stage(pick.ramp);
    std::fprintf(stderr, "flow: ghost rival: %s from %s (Target.eStage %d), %s\n", pick.player_car.c_str(),
                 pick.ramp.c_str(), pick.stage,
                 pick.ghost_path.empty() ? "no trail (the DLL's target)" : pick.ghost_path.c_str());
    // The log line above still reads pick, so the move has to come after it.
    ctx.pick = std::move(pick);
    ctx.picks.clear();
}

bool flow_set_ghost_ramp(FlowContext& ctx, const std::string& gid) {
    // Checked before pick_rival, which overwrites ctx.pick; that order is what leaves everything
    // unchanged on false.
    if (ghost_ramp_index(gid) < 0) return false;
    pick_rival(ctx);
    FlowGhostPick& pick = ctx.pick;
    // The stored trail, run and habit files belong to the ramp they were driven on, so another
    // ramp drops them, resets the tuning to -1 and goes back to the selected car. Driver, title,
    // status and level stay as pick_rival chose them.
    if (pick.ramp != gid) {
        pick.ramp = gid;
        pick.player_car = ctx.selected_car()->player_car;
        pick.ghost_path.clear();
        pick.run_path.clear();
        pick.habit_path.clear();
        pick.tune_power = pick.tune_handling = -1;
    }
    pick.stage = flow_ghost_target_stage(gid);
    return true;
}

bool ghost_race_fits(const FlowContext& ctx) {
    // Only mode 3 is checked. An unknown ramp key expects stage 262, as flow_ghost_target_stage
    // answers for it.
    if (ctx.mode != 3) return true;
    const int want = flow_ghost_target_stage(ctx.pick.ramp);
    if (ctx.pick.stage == want) return true;
    std::fprintf(stderr, "flow: ghost race refused: target stage %d does not fit %s (its stage is %d)\n",
                 ctx.pick.stage, ctx.pick.ramp.c_str(), want);
    return false;
}

}  // namespace vl
