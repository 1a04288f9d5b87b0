/*
 * Checks the helpers that turn a car's level into its class, and those that read and write the
 * comma-separated plate and sticker texts. Tables hold the edges: the first and last level of a
 * class, missing fields, and numbers out of range. Most of the helpers need nothing but their
 * arguments. The class names come from the message database, so that test writes its own under a
 * temp root and has to undo it afterwards.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/folders.h"
#include "data/msgdb.h"
#include "fixtures/msgdb_writer.h"
#include "fixtures/temp_dir.h"
#include "flow/card/card_strings.h"

namespace vl {
namespace {

TEST(CardStrings, ClassStepAndTextAtTheClassEdges) {
    struct Case {
        int level, cls, step;
        const char* text;
    };
    // From level 2 on a class spans nine levels and the step falls from 8 to 0: class is (level -
    // 2) / 9 + 1, and the text shows step + 1. Level 65 gives 63 / 9 + 1 = 8 with step 8, SSSSS9.
    // Below 2 and from 74 on there is no step, shown as -1.
    const Case cases[] = {{1, 0, -1, "N"},       {2, 1, 8, "C9"},       {10, 1, 0, "C1"},
                          {11, 2, 8, "B9"},      {73, 8, 0, "SSSSS1"},  {74, 9, -1, "SSSSSS"},
                          {80, 9, -1, "SSSSSS"}, {-5, 0, -1, "N"},      {65, 8, 8, "SSSSS9"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        EXPECT_EQ(car_class(c.level), c.cls);
        EXPECT_EQ(car_class_step(c.level), c.step);
        EXPECT_EQ(car_class_text(c.level), c.text);
    }
}

TEST(CardStrings, ClassNameJoinsClassAndStepMessages) {
    test::TempDir root;
    // The step messages start at 13, so step 8 is number 21. Only the messages these levels need
    // are written.
    test::write_msgdb(root.path(), {{"drive_common_9_2", "N級"},
                                    {"drive_common_9_7", "B級"},
                                    {"drive_common_9_21", "8段"},
                                    {"drive_common_9_13", "0段"},
                                    {"drive_common_9_23", "頂点"}});
    set_game_root(root.path());
    // The reload must follow the change of root, or the old texts would stay loaded. The same pair
    // at the end drops these texts again.
    msgdb_reload();
    EXPECT_EQ(car_class_name(0), "N級");
    EXPECT_EQ(car_class_name(11), "B級8段") << "a class's first level is step 8";
    EXPECT_EQ(car_class_name(19), "B級0段");
    EXPECT_EQ(car_class_name(90), "頂点") << "the top class has no step";
    set_game_root("");
    msgdb_reload();
}

TEST(CardStrings, SplitKeepsEmptyFields) {
    // There is always one field more than there are commas, so an empty text gives one empty
    // field.
    EXPECT_EQ(split_commas(""), (std::vector<std::string>{""}));
    EXPECT_EQ(split_commas("a,,b,"), (std::vector<std::string>{"a", "", "b", ""}));
}

TEST(CardStrings, PlateNumberReadAndReplaced) {
    // The number is the second field and must be all digits: 12a4 counts as 0. Larger numbers stop
    // at 9999, even one too long for 64 bits.
    const std::pair<const char*, int> numbers[] = {
        {"", 0}, {"off", 0}, {",1234", 1234}, {"TOKYO,12a4", 0}, {"TOKYO,123456", 9999},
        {"TOKYO", 0}, {"TOKYO,", 0}, {"X,99999999999999999999999", 9999}};
    for (const auto& [plate, n] : numbers) EXPECT_EQ(plate_number_of(plate), n) << plate;

    // A plate that is off or empty gets an empty first field. The number is held within 0 to 9999,
    // and fields after it are kept.
    EXPECT_EQ(plate_with_number("off", 77), ",77");
    EXPECT_EQ(plate_with_number("", 10000), ",9999");
    EXPECT_EQ(plate_with_number("TOKYO", 5), "TOKYO,5");
    EXPECT_EQ(plate_with_number("TOKYO,1,logo,2", -3), "TOKYO,0,logo,2");
}

TEST(CardStrings, StickerPartsAndRoundTrip) {
    struct Case {
        const char* text;
        bool on;
        const char* body;
        int font, decoration;
    };
    // Font and decoration are taken from the end, and only if they are numbers: A,B,1,2,3 keeps
    // A,B,1 as its text. A single number at the end is the font, and a lone field is text even if
    // it is a number. 9 and 99 are cut to 4 and 60.
    const Case cases[] = {{"", false, "", 0, 0},          {"off", false, "", 0, 0},
                          {"HELLO", true, "HELLO", 0, 0}, {"HELLO,9,99", true, "HELLO", 4, 60},
                          {"A,B,1,2,3", true, "A,B,1", 2, 3}, {"HELLO,x", true, "HELLO,x", 0, 0},
                          {"7", true, "7", 0, 0},          {"HI,3", true, "HI", 3, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const StickerParts p = sticker_parts(c.text);
        EXPECT_EQ(p.on, c.on);
        EXPECT_EQ(p.text, c.body);
        EXPECT_EQ(p.font, c.font);
        EXPECT_EQ(p.decoration, c.decoration);
    }
    // Both numbers are written even when they are 0, so a text that itself ends in a number reads
    // back unchanged.
    EXPECT_EQ(sticker_string(sticker_parts("HELLO")), "HELLO,0,0");
    EXPECT_EQ(sticker_string(sticker_parts("A,B,1,2,3")), "A,B,1,2,3");
    StickerParts empty_on;
    // Switched on but without text, a sticker is written like one that is off.
    empty_on.on = true;
    EXPECT_EQ(sticker_string(empty_on), "off");
}

}  // namespace
}  // namespace vl
