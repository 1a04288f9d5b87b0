/*
 * Checks the event and name plate lists read from a Lua-like text, and the picture paths built
 * from them. zenichi_load_text() fills lists shared by the whole program, so each test loads its
 * text before asking for entries, which are numbered from 1.
 */
#include <gtest/gtest.h>

#include <string>

#include "data/folders.h"
#include "screens/attract/zenichi.h"

namespace vl {
namespace {

// Holds the awkward cases: "--" inside a string, a signed and a quoted number among the plates, a
// block comment around an entry, and plates lacking an id, a layout or digits.
const char* const kConfig = R"(-- nationwide-first events
ZENICH_INFO = {
  [1] = { TITLE_TEXT = { "title--01.nut", "title02.nut" }, NAME_PLATE = { 3, -4, "7", 5 } }, -- a comment
  [2] = { NAME_PLATE = { 12 } },
  --[[ { TITLE_TEXT = { "hidden" } } ]]
  [3] = { TITLE_TEXT = { "a", "b", "c", "d" } },
}
NAME_PLATE_INFO = {
  { 41, "cmn_nameplate_custom07_12_00", 2 },
  { "cmn_nameplate_custom07_1" },
  { 43, "cmn_nameplate_customxx_12_00" },
}
)";

TEST(Zenichi, EventsAndNamePlatesComeFromTheKeyWordsOfTheFile) {
    zenichi_load_text(kConfig);
    ZenichiEvent ev;
    ASSERT_TRUE(zenichi_event(1, ev));
    EXPECT_EQ(ev.title_text[0], "title--01.nut");  // "--" inside a string stays
    EXPECT_EQ(ev.title_text[1], "title02.nut");
    EXPECT_EQ(ev.title_text[2], "");
    // Digit runs only: no sign, quoted strings skipped.
    EXPECT_EQ(ev.name_plate[0], 3);
    EXPECT_EQ(ev.name_plate[1], 4);
    EXPECT_EQ(ev.name_plate[2], 5);
    EXPECT_EQ(ev.name_plate[3], 0);
    ASSERT_TRUE(zenichi_event(2, ev));
    EXPECT_EQ(ev.title_text[0], "");
    // An event without a title gives no path, not the bare folder.
    EXPECT_EQ(zenichi_title_path(ev.title_text[0]), "");
    EXPECT_EQ(ev.name_plate[0], 12);
    ASSERT_TRUE(zenichi_event(3, ev));  // the commented-out entry is no event
    EXPECT_EQ(ev.title_text[2], "c");
    EXPECT_EQ(ev.name_plate[0], 0);
    EXPECT_FALSE(zenichi_event(0, ev));
    EXPECT_FALSE(zenichi_event(4, ev));

    int id = -1;
    std::string text;
    ASSERT_TRUE(zenichi_name_plate(1, id, text));
    EXPECT_EQ(id, 41);
    EXPECT_EQ(text, "cmn_nameplate_custom07_12_00");
    // The layout is the number after the text; an entry without one, or a number outside the list,
    // gives -1.
    EXPECT_EQ(zenichi_name_plate_layout(1), 2);
    ASSERT_TRUE(zenichi_name_plate(2, id, text));
    EXPECT_EQ(id, 0);
    EXPECT_EQ(zenichi_name_plate_layout(2), -1);
    EXPECT_FALSE(zenichi_name_plate(4, id, text));
    EXPECT_EQ(zenichi_name_plate_layout(0), -1);
}

TEST(Zenichi, PlatePicturesAreNamedFromTheTwoNumbersOfThePlateText) {
    zenichi_load_text(kConfig);
    const std::string folder = game_root() + "/data_jp/menu/Zenichi/";
    // The 07 and 12 of the plate text are put into each folder's own file name.
    EXPECT_EQ(zenichi_name_plate_path(1), folder + "nameplate_s/cmn_dressup_nameplate_s07_12_00.nut");
    EXPECT_EQ(zenichi_plate_path(1, 1), folder + "nameplate_l/cmn_dressup_nameplate_l07_12_00.nut");
    EXPECT_EQ(zenichi_plate_path(1, 2), folder + "nameplate_custom/cmn_nameplate_custom07_12_00.nut");
    EXPECT_EQ(zenichi_plate_path(1, 3), folder + "nameplate_txt/b074_04_02_dressup_nameplate_txt07_12.nut");
    EXPECT_EQ(zenichi_plate_path(1, 4), "");
    // The text ends after the first digit of the second number, so no name can be built.
    EXPECT_EQ(zenichi_plate_path(2, 0), "");  // 24 characters
    EXPECT_EQ(zenichi_plate_path(3, 0), "");  // not digits
    EXPECT_EQ(zenichi_plate_path(9, 0), "");
    EXPECT_EQ(zenichi_title_path("t.nut"), folder + "title_txt/t.nut");
}

// The two tables are read independently, whatever their order in the text.
TEST(Zenichi, AMissingTableLeavesOnlyThatListEmpty) {
    zenichi_load_text("NAME_PLATE_INFO = { { 5, \"x\" } }\nZENICH_INFO = { { TITLE_TEXT = { \"t\" } }");
    ZenichiEvent ev;
    EXPECT_FALSE(zenichi_event(1, ev));  // its closing brace is missing
    int id = 0;
    std::string text;
    EXPECT_TRUE(zenichi_name_plate(1, id, text));
    EXPECT_EQ(id, 5);
}

}  // namespace
}  // namespace vl
