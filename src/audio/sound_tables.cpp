/*
 * Answers lookups by music id, collection, car source and story stage from tables that are
 * constant or built once on first use. An id is a position in the list made by files(), the range
 * tables cut those positions into ten collections, and the collection number selects a car BGM
 * row. List order, range bounds and rows therefore have to change together. Arguments outside a
 * table give a fallback value instead of an error. The random choice is the exception to the fixed
 * data: it draws from a generator guarded by a mutex.
 */
#include "audio/sound_tables.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <random>
#include <vector>

namespace vl::audio {

namespace {

constexpr const char* kBanks[8] = {"BGM", "MOVIE", "SYSTEM", "RACE", "MISSFIRE", "OTHERCAR", "RIVALCAR", "ENGINE"};

// Ranges are half open and adjoin, each end being the next start, so ids 0 to 139 belong to
// exactly one collection. Ids 140 and 141 lie outside them all.
constexpr int kStart[10] = {0, 9, 34, 50, 67, 72, 92, 115, 127, 128};
constexpr int kEnd[10] = {9, 34, 50, 67, 72, 92, 115, 127, 128, 140};

// Row t belongs to BGM type t.
constexpr int32_t kCarBgm[8][kCarBgmColumns] = {{0, 0, 7, 0}, {1, 0, 0, 1}, {2, 6, 1, 2}, {3, 5, 2, 3},
                                                {4, 2, 6, 7}, {5, 1, 3, 4}, {6, 3, 4, 5}, {7, 4, 5, 6}};

const std::vector<std::string>& files() {
    static const std::vector<std::string> table = [] {
        std::vector<std::string> t = {"SYS_01B", "SYS_02B",   "SYS_03B", "SYS_04B", "SYS_05B",
                                      "SYS_05_2B", "SYS_06B", "SYS_08B", "TER_01B"};
        // Numbers start at 1 and have two digits: the VL6 run adds VL6_01B to VL6_19B as ids 13 to
        // 31. Changing a count shifts every later id.
        auto run = [&t](const char* prefix, int count) {
            for (int i = 1; i <= count; ++i) {
                char name[32];
                std::snprintf(name, sizeof name, "%s_%02dB", prefix, i);
                t.push_back(name);
            }
        };
        run("K4X", 4);
        run("VL6", 19);
        t.push_back("NET_REMIX_BGM01");
        t.push_back("NET_REMIX_BGM02");
        run("K5P", 4);
        run("K5X", 4);
        run("VL5", 8);
        run("VL4", 17);
        run("TEN", 5);
        run("VL3", 20);
        run("VL2", 23);
        run("VLR", 12);
        // These fill ids 127 to 141. The last two entries stand at the "no music" and "random" ids
        // and bring the list to kBgmCount, the bound that bgm_file checks.
        for (const char* name : {"MOV_K5_D00", "MOV_K5_D00", "SYS_07B", "MOV_K5_D04", "MOV_PROMOTION",
                                 "MOV_PROMOTION_EN", "MOV_K5_T00", "MOV_K5_T01", "MOV_K5_T01_EN", "MOV_K5_T01_CN",
                                 "MOV_K5_T02", "MOV_K5_T02_EN", "MOV_K5_T02_CN", "SYS_01B", "SYS_01B"})
            t.push_back(name);
        return t;
    }();
    return table;
}

// The story rows this program knows: (stage, then per type 1..7 the two halves).
struct StoryRow {
    int stage;
    int16_t ids[14];
};
constexpr StoryRow kStoryRows[] = {
    {0, {9, 9, 37, 37, 52, 52, 67, 67, 79, 79, 93, 93, 119, 119}},
    {1, {15, 15, 34, 34, 56, 56, 68, 68, 73, 73, 94, 94, 117, 117}},
    {99, {18, 17, 42, 47, 57, 66, 71, 71, 90, 91, 110, 109, 118, 117}},
};

std::mutex g_random_m;
std::mt19937& generator() {
    // The fixed seed makes the choices repeat from run to run until set_bgm_random_seed is called.
    static std::mt19937 g(0);
    return g;
}

}  // namespace

const char* bank_name(int bank) { return bank >= 0 && bank < 8 ? kBanks[bank] : "?"; }

const std::string& bgm_file(int id) {
    static const std::string none;
    return id >= 0 && id < kBgmCount ? files()[id] : none;
}

const std::string& bgm_title(int) {
    static const std::string none;
    return none;
}

int bgm_by_name(const std::string& text) {
    if (text.empty()) return 0;
    for (int id = 0; id < kBgmCount; ++id)
        if (bgm_title(id).find(text) != std::string::npos) return id;
    return -1;
}

int bgm_type_start(int type) { return type >= 0 && type < 10 ? kStart[type] : -1; }
int bgm_type_end(int type) { return type >= 0 && type < 10 ? kEnd[type] : -1; }

// The end is exclusive, so id 34 is type 2 and not type 1. The fallback 0 is also a real type, so
// callers can't tell the two apart.
int bgm_type_of(int id) {
    for (int t = 0; t < 10; ++t)
        if (id >= kStart[t] && id < kEnd[t]) return t;
    return 0;
}

CarBgmRow bgm_type_row(int type) { return kCarBgm[type >= 1 && type <= 7 ? type : 0]; }

// The search starts at row 1 because row 0 also has source 0: source 0 gives row 1, and source 6
// gives row 2.
CarBgmRow car_bgm_row(int source) {
    if (source >= 0 && source <= 6)
        for (int row = 1; row <= 7; ++row)
            if (kCarBgm[row][kCarBgmSource] == source) return kCarBgm[row];
    return kCarBgm[0];
}

// Goes from id to type to row: id 67 is type 4, whose track is 7.
int sound_track_id(int id) { return bgm_type_row(bgm_type_of(id))[kCarBgmTrack]; }

int story_race_bgm(int stage, int type, int half) {
    if (half < 0 || half > 1 || type < 1 || type > 7 || stage < 0) return -1;
    // Only the last two digits select a row: stage 199, type 2, half 1 reads index 3 of row 99,
    // which is 47.
    const int row = stage % 100;
    for (const StoryRow& r : kStoryRows)
        if (r.stage == row) return r.ids[(type - 1) * 2 + half];
    static std::atomic<bool> told{false};
    // The exchange lets only the first unknown stage through, so later ones go unreported even if
    // they differ.
    if (!told.exchange(true))
        std::fprintf(stderr, "sound: the story music of stage %d is not known: the race goes without story music\n",
                     row);
    return -1;
}

int random_bgm(int type) {
    const int start = bgm_type_start(type), end = bgm_type_end(type);
    if (start < 0 || end <= start) return kBgmNone;
    std::lock_guard<std::mutex> lock(g_random_m);
    const uint64_t x = generator()();
    // Scales a 32-bit draw to the range without a modulo. For type 3, with 17 ids from 50, a draw
    // of 2^31 gives 50 + 8 = 58, and the largest draw gives 66, so the end is never reached.
    return start + static_cast<int>((x * static_cast<uint64_t>(end - start)) >> 32);
}

void set_bgm_random_seed(uint32_t seed) {
    std::lock_guard<std::mutex> lock(g_random_m);
    generator().seed(seed);
}

}  // namespace vl::audio
