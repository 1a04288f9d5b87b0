/*
 * Holds a fixed graph of screens, each with its layout movies and likely successors, and turns a
 * screen name into the list of files to read ahead. preload_paths looks up the entry, adds its own
 * movies and, if asked, those of its direct successors, with add_movies dropping repeats. Entries
 * refer to each other by name only, so each step along the graph is another lookup through
 * preload_of. Nothing here reads a layout file or checks that it exists.
 */
#include "flow/driver/preload_lists.h"

#include <algorithm>

#include "data/folders.h"

namespace vl {

namespace {

// Expands to two list elements, not one string, so it fits only inside a braced list of movie
// names.
#define FOOTER_HEADER "DRIVE/CMN_FOOTER00", "DRIVE/CMN_HEADER00"
#define RACE_COMMON "DRIVE/Race/Drive/000_CMN_RACE_MAIN00"

// The table is built on the first call and never changes afterwards, so the entry pointers that
// preload_of hands out stay valid while the program runs.
const std::vector<FlowPreload>& table() {
    // Each row is name, movies, next. Either list may be empty: a screen without movies of its
    // own, such as "post_race", still leads to the movies of its successors. A name in the third
    // list has to match the first field of a row exactly, because a misspelt one is skipped
    // without a message. The graph has cycles: "title_write" names itself, and the chain from
    // "attract" leads back to it through "game_over".
    static const std::vector<FlowPreload> kTable = {
        {"attract", {}, {"card"}},
        {"car_select",
         {FOOTER_HEADER, "DRIVE/cmn/B021_17_CNCTWAIT00", "DRIVE/entry/B051_03_01_CAR_SEL00",
          "DRIVE/entry/B051_08_MSGFRAME00"},
         {"data_check"}},
        {"card", {FOOTER_HEADER, "DRIVE/entry/B051_01_HAVE_CARD_SEL00", "DRIVE/entry/CMN_MSG_ENTRY00"}, {"car_select"}},
        {"continue",
         {FOOTER_HEADER, "DRIVE/continue/B111_02_01_INSERTCOIN_MSG00", "DRIVE/continue/B111_02_CONTINUE_SEL00"},
         {"save_card", "story_select"}},
        {"data_check",
         {FOOTER_HEADER, "DRIVE/entry/B051_08_MSGFRAME00", "DRIVE/entry/B051_09_01_DATA_CHECK00",
          "DRIVE/entry/B051_09_02_DATA_CHECK00", "DRIVE/entry/B051_09_03_DATA_CHECK00",
          "DRIVE/entry/B051_09_04_01_DATA_CHECK00", "DRIVE/entry/B051_09_04_DATA_CHECK00",
          "DRIVE/entry/B051_09_05_DATA_CHECK00", "DRIVE/entry/B051_09_06_DATA_CHECK00",
          "DRIVE/entry/B051_09_07_DATA_CHECK00", "DRIVE/entry/B051_09_08_DATA_CHECK00",
          "DRIVE/entry/B051_09_DATA_CHECK_BG00"},
         {"mode_select"}},
        {"episode_select", {FOOTER_HEADER, "DRIVE/story_mode/B061_03_EPISODE_SEL00"}, {"setting"}},
        {"game_over", {"DRIVE/continue/B111_05_GAMEOVER00"}, {"attract"}},
        {"get_title", {"DRIVE/levelup_and_honor/B021_10_GETTITLE00"}, {"title_write"}},
        {"ghost_loading", {"DRIVE/ghost_battle/B071_09_COURSE_LOADING00"}, {"ghost_vs"}},
        {"ghost_vs", {"DRIVE/ghost_battle/B071_10_VS00", "DRIVE/ghost_battle/B071_10_VS_BG00"}, {"race:ghost_vs"}},
        {"mode_select", {FOOTER_HEADER, "DRIVE/entry/B051_08_MSGFRAME00", "DRIVE/entry/B051_15_MODE_SEL00"},
         {"story_select", "ta_course"}},
        {"new_card",
         {FOOTER_HEADER, "DRIVE/entry/B051_10_01_MAKER_SEL00", "DRIVE/entry/B051_10_02_MODEL_SEL00",
          "DRIVE/entry/B051_10_03_COLOR_DEFAULT_SEL00", "DRIVE/entry/B051_10_04_TRANSMISSION_SEL00",
          "DRIVE/entry/B051_TXLOADING_00"},
         {}},
        {"post_race", {}, {"get_title", "run_result", "story_finish"}},
        {"race:ghost_vs",
         {RACE_COMMON, "DRIVE/Race/Drive/000_CMN_RACE_RIVALMARK_USER", "DRIVE/Race/Drive/000_CMN_RACE_SHIFT_00",
          "DRIVE/Race/Drive/B021_03_RACE_START00", "DRIVE/Race/Drive/B021_05_03_BUNSHIN_RACE00_00",
          "DRIVE/Race/Drive/B021_05_03_BUNSHIN_RACE01", "DRIVE/Race/Drive/B021_06_BEFORE_FINISH00",
          "DRIVE/Race/Drive/B021_07_TIMEUP_MSG00", "DRIVE/Race/Drive/B021_08_RACE_REVS_RETR00",
          "DRIVE/Race/Drive/B071_12_RACE_RESULT00", "DRIVE/Race/Meter/METER_NORMAL_D019"},
         {"post_race"}},
        {"race:story_tips",
         {RACE_COMMON, "DRIVE/Race/Drive/000_CMN_RACE_RIVALMARK_STORY", "DRIVE/Race/Drive/000_CMN_RACE_SHIFT_00",
          "DRIVE/Race/Drive/B021_03_RACE_START00", "DRIVE/Race/Drive/B021_05_01_STORY_RACE00",
          "DRIVE/Race/Drive/B021_05_01_STORY_RACE01", "DRIVE/Race/Drive/B021_06_BEFORE_FINISH00",
          "DRIVE/Race/Drive/B021_07_TIMEUP_MSG00", "DRIVE/Race/Drive/B021_08_RACE_REVS_RETR00",
          "DRIVE/Race/Drive/B061_07_RACE_RESULT00", "DRIVE/Race/EVENT/RACE_CUTIN00", "DRIVE/Race/EVENT/RACE_CUTIN01",
          "DRIVE/Race/Meter/METER_NORMAL_D019"},
         {"post_race"}},
        {"race:ta_loading",
         {RACE_COMMON, "DRIVE/Race/Drive/000_CMN_RACE_SHIFT_00", "DRIVE/Race/Drive/B021_03_RACE_START00",
          "DRIVE/Race/Drive/B021_05_01_STORY_RACE00", "DRIVE/Race/Drive/B021_05_05_TA_RACE00",
          "DRIVE/Race/Drive/B021_06_BEFORE_FINISH00", "DRIVE/Race/Drive/B021_07_TIMEUP_MSG00",
          "DRIVE/Race/Drive/B021_08_RACE_REVS_RETR00", "DRIVE/Race/Meter/METER_NORMAL_D019",
          "DRIVE/Race/Meter/METER_NORMAL_N019"},
         {"post_race"}},
        {"run_result", {"DRIVE/CMN_HEADER02", "DRIVE/continue/B111_01_RUNRESULT00"}, {"continue"}},
        {"save_card", {"DRIVE/continue/CMN_MSG_CONTINUE00"}, {"game_over"}},
        {"setting", {FOOTER_HEADER, "DRIVE/cmn/B021_02_SETTING00"}, {"story_tips", "ta_loading"}},
        {"story_ending", {}, {"story_ending_event"}},
        {"story_ending_event", {"DRIVE/story_mode/B061_ENDING_FINISH00"}, {"get_title"}},
        {"story_finish", {}, {"get_title", "story_ending"}},
        {"story_select", {FOOTER_HEADER, "DRIVE/story_mode/B061_02_STORY_SEL00"}, {"episode_select"}},
        {"story_tips", {"DRIVE/story_mode/B061_04_TIPS00", "DRIVE/story_mode/B061_04_TIPS01"}, {"race:story_tips"}},
        {"ta_course",
         {FOOTER_HEADER, "DRIVE/time_attack/B081_01_COURSE_SEL00", "DRIVE/time_attack/B081_COURSE_SEL_PARTS00"},
         {"time_zone"}},
        {"ta_loading", {"DRIVE/time_attack/B081_03_COURSE_LOADING00"}, {"race:ta_loading"}},
        {"time_zone", {FOOTER_HEADER, "DRIVE/cmn/B021_01_BGM_OBI00", "DRIVE/cmn/B021_01_TIME_ZONE_SEL00"},
         {"setting"}},
        {"title_rewrite", {"DRIVE/levelup_and_honor/B021_12_REWRITING00"}, {"run_result"}},
        {"title_write", {FOOTER_HEADER, "DRIVE/levelup_and_honor/B021_11_TITLE_WRITE_SEL00"},
         {"run_result", "title_rewrite", "title_write"}},
    };
    return kTable;
}

#undef FOOTER_HEADER
#undef RACE_COMMON

// Appends in table order and compares full paths with what is already there, so the first place of
// a file in the list is the one that counts. The search is linear, which suits lists of a few
// dozen paths at most.
void add_movies(std::vector<std::string>& paths, const FlowPreload& entry) {
    for (const char* movie : entry.movies) {
        std::string path = lmd_path(movie);
        if (std::find(paths.begin(), paths.end(), path) == paths.end()) paths.push_back(std::move(path));
    }
}

}  // namespace

// The comparison is by content, since name is a std::string, although the table holds plain
// pointers. The first matching row wins, so a second row with the same name would never be found.
// The row order has no other effect.
const FlowPreload* preload_of(const std::string& name) {
    for (const FlowPreload& entry : table())
        if (name == entry.name) return &entry;
    return nullptr;
}

// Forms the path by joining strings: "DRIVE/CMN_HEADER00" becomes
// "/data_jp/flash/DRIVE/CMN_HEADER00.LMD" below the game root.
std::string lmd_path(const std::string& layout) { return game_root() + "/data_jp/flash/" + layout + ".LMD"; }

// A name without an entry gives an empty list. The screen's own files come first, so a caller that
// works from the front gets what is needed now before what may come next. For "time_zone"
// with_next, its four files are followed by only one from "setting", since the footer and header
// are already listed: 5 paths, not 7.
std::vector<std::string> preload_paths(const std::string& name, bool with_next) {
    std::vector<std::string> paths;
    const FlowPreload* entry = preload_of(name);
    if (!entry) return paths;
    add_movies(paths, *entry);
    if (!with_next) return paths;
    // Goes one level and no deeper, so the cycles in the table cannot loop and the list stays
    // short. From "post_race" this gives 3 paths, one of "get_title" and two of "run_result";
    // "story_finish" adds none, and its own successors are not followed.
    for (const char* next : entry->next)
        if (const FlowPreload* n = preload_of(next)) add_movies(paths, *n);
    return paths;
}

}  // namespace vl
