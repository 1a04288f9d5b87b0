// The cut-in texts: fields and lists of the tagged scene files, a scene's messages with the player car and
// the Chinese translations, the message database's texts, car display names and the face cache.
#include <gtest/gtest.h>

#include "data/lang.h"
#include "fixtures/cutin_files.h"
#include "fixtures/effect_writer.h"
#include "fixtures/fake_game.h"
#include "gpu/arena.h"
#include "hud/cutin_text.h"
#include "platform/gfx.h"

namespace vl {
namespace {

// The lookup is a plain text search, not a tree walk: a field is the raw text from the first
// opening tag to its closing tag, nested tags included. B therefore gives the whole C element and
// not just its text. D, which is opened but not closed, and E, which is absent, both give an empty
// string, so a caller can't tell the two apart.
TEST(CutinField, FirstMatchWinsAndAnUnclosedTagIsEmpty) {
    const std::string t = "<A>1</A><A>2</A><B>x<C>y</C></B><D>open";
    EXPECT_EQ(cutin_field(t, "A"), "1");
    EXPECT_EQ(cutin_field(t, "B"), "x<C>y</C>");
    EXPECT_EQ(cutin_field(t, "C"), "y");  // found inside another element
    EXPECT_EQ(cutin_field(t, "D"), "");
    EXPECT_EQ(cutin_field(t, "E"), "");
    // Numbers are read from the front of the field and stop at the first character that can't
    // belong to them, so "-12abc" gives -12. Exponents count for floats, and a missing field reads
    // as 0.
    EXPECT_EQ(cutin_ival("<N>-12abc</N>", "N"), -12);
    EXPECT_FLOAT_EQ(cutin_fval("<N>2.5e1</N>", "N"), 25.0f);
    EXPECT_EQ(cutin_ival("", "N"), 0);
}

// Each seed keeps its opening tag and loses its closing one, and it can be passed straight on to
// cutin_field, as is done with x[1].
TEST(CutinSeeds, AListEndsAtItsDataOrAtASeedThatCrossesIt) {
    // Two lists stand in one text, so X must stop at its own end: it gives two seeds, not the
    // three in the whole text.
    const std::string closed = test::xmlt_list("X", {{{"V", "1"}}, {{"V", "2"}}}) + test::xmlt_list("Y", {{{"V", "3"}}});
    const std::vector<std::string> x = cutin_seeds(closed, "X");
    ASSERT_EQ(x.size(), 2u);
    EXPECT_EQ(x[0], "<SEED><V>1</V>");
    EXPECT_EQ(cutin_field(x[1], "V"), "2");
    EXPECT_EQ(cutin_seeds(closed, "Y").size(), 1u);
    EXPECT_TRUE(cutin_seeds(closed, "Z").empty());
    // No "</DATA>": every later seed of the file belongs to the list.
    const std::string open = "<LIST_TYPE>X</LIST_TYPE><DATA><SEED>a</SEED><LIST_TYPE>Y</LIST_TYPE><SEED>b</SEED>";
    // The LIST_TYPE of Y lies between the two seeds but doesn't end list X, so both a and b are
    // counted.
    EXPECT_EQ(cutin_seeds(open, "X").size(), 2u);
    // A seed whose closing tag lies past the list's "</DATA>" ends the list.
    const std::string crossing = "<LIST_TYPE>X</LIST_TYPE><DATA><SEED>a</SEED><SEED>b</DATA></SEED>";
    // Seed a is complete. Seed b closes after the end of the data, so it is dropped and one seed
    // is left.
    EXPECT_EQ(cutin_seeds(crossing, "X").size(), 1u);
}

// The UI language is set through free functions and outlives a single test. The fixture notes it
// before each test and puts it back afterwards, so the order of the tests doesn't matter.
class CutinGame : public ::testing::Test {
protected:
    void SetUp() override { lang_ = ui_lang(); }
    void TearDown() override { set_ui_lang(lang_); }
    test::FakeGame game;
    UiLang lang_ = kUiEnglish;
};

TEST_F(CutinGame, MessagesFillThePlayerCarAndTakeChineseTranslationsByPrefixAndNumber) {
    const std::string dir = "data_jp/scene/ESeries_003/Race";
    // The file gets three complete messages and a fourth without a closing tag. The fourth is
    // dropped, so the count below is 3.
    game.write(dir + "/Message.xmlt", test::message_xmlt({"##PLAYER_CAR## vs ##PLAYER_CAR##", "two\r\nlines", "open"}) +
                                          "<MES>never closed");
    const std::string path = game.path(dir + "/Message.xmlt");
    // The prefix is "scene:" with the last two folders before the file name. Empty path parts are
    // skipped, a backslash separates like a slash, and a path with just one folder gives no
    // prefix.
    EXPECT_EQ(cutin_message_prefix(path), "scene:ESeries_003/Race/");
    EXPECT_EQ(cutin_message_prefix("//a//b/c.xmlt"), "scene:a/b/");
    EXPECT_EQ(cutin_message_prefix("b/c.xmlt"), "");
    EXPECT_EQ(cutin_message_prefix("x\\y\\z/c.xmlt"), "scene:y/z/");

    set_ui_lang(kUiEnglish);
    std::vector<std::string> m = cutin_messages(path, "GSR");
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[0], "GSR vs GSR");
    EXPECT_EQ(m[1], "two\r\nlines");
    // An empty car name still replaces both placeholders, leaving the text between them with its
    // spaces.
    EXPECT_EQ(cutin_messages(path, "")[0], " vs ");
    EXPECT_TRUE(cutin_messages(game.path(dir + "/absent.xmlt"), "GSR").empty());

    // The last part of the key is the message's number counted from 0, so 1 is the second message.
    // The hash is taken over the text with a plain "\n", although the message read from the file
    // holds "\r\n".
    lang_table_add({"scene:ESeries_003/Race/1", fnv1a32("two\nlines"), "translated", std::nullopt, ""});
    EXPECT_EQ(cutin_messages(path, "GSR")[1], "two\r\nlines") << "only a Chinese UI looks translations up";
    set_ui_lang(kUiChinese);
    m = cutin_messages(path, "GSR");
    EXPECT_EQ(m[1], "translated");
    EXPECT_EQ(m[2], "open") << "no translation: the text stays";
}

TEST_F(CutinGame, MsgdbMessagesTakeTheFirstRecordAndTheTtTranslations) {
    // B1 occurs twice as a record and its text occurs twice in tt; the first one counts in both
    // places. The last tt entry has no closing bracket, so B2 keeps its own text.
    game.write("data_jp/msgdb/msgdb.lua",
               std::string("MessageList = {\n"
                           "\t{ MessageID = \"B1\", Message = \"日本語\", },\n"
                           "\t{ MessageID = \"B2\", Message = \"say \"hi\" now\", },\n"
                           "\t{ MessageID = \"B1\", Message = \"second\", },\n"
                           "\t{ MessageID = \"B3\", },\n"
                           "\t{ MessageID = \"B4\", Message = \"after the broken one\", },\n"
                           "}\nlocal tt = {\n"
                           "\t['日本語'] = [===[English]===],\n"
                           "\t['日本語'] = [===[Later]===],\n"
                           "\t['say \"hi\" now'] = [===[open\n"
                           "}\n"));
    set_ui_lang(kUiEnglish);
    // With the English UI the message is first found by its ID, and its Japanese text is then the
    // key into tt. The Japanese UI below skips that second lookup.
    EXPECT_EQ(msgdb_message("B1"), "English");
    EXPECT_EQ(msgdb_message("B2"), "say \"hi\" now") << "a quote ends the text only before a comma; no translation";
    EXPECT_EQ(msgdb_message("B9"), "");
    set_ui_lang(kUiJapanese);
    EXPECT_EQ(msgdb_message("B1"), "日本語") << "the second record of B1 is ignored";
    // B3's record has no message of its own: its "Message = " is B4's, and reading stops there.
    EXPECT_EQ(msgdb_message("B3"), "after the broken one");
    // B4 is in the file, but its text was used up for B3 and its record is not reached, so it
    // counts as unknown.
    EXPECT_EQ(msgdb_message("B4"), "");
}

TEST_F(CutinGame, CarNamesComeFromTheSpecificationAndRivalsUseThePlayerCar) {
    game.write("data_jp/car/specification/PLC_ABC_Specification.lua",
               std::string("Specification = {\n\tCarNameFor2Dtest2 = \"ABC Turbo\",\n}\n"));
    game.write("data_jp/car/specification/CRC_AB_Specification.lua", std::string("CarNameFor2Dtest2 = \"as is\"\n"));
    game.write("data_jp/car/specification/PLC_BAD_Specification.lua", std::string("CarNameFor2Dtest2 = \"open\n"));
    // The name is cut at the '_' at index 7, which drops "_Kaede", and the leading CRC becomes
    // PLC. Both the rival's name and the player car's own name thus end at the same specification
    // file.
    EXPECT_EQ(cutin_spec_name("CRC_ABC_Kaede"), "specification/PLC_ABC_Specification.lua");
    EXPECT_EQ(cutin_car_name("CRC_ABC_Kaede"), "ABC Turbo");
    EXPECT_EQ(cutin_car_name("PLC_ABC"), "ABC Turbo");
    // The only '_' is at index 3, so nothing is cut and the CRC prefix stays. The value in that
    // file is returned just as it stands.
    EXPECT_EQ(cutin_spec_name("CRC_AB"), "specification/CRC_AB_Specification.lua") << "no '_' at index 5 or later";
    EXPECT_EQ(cutin_car_name("CRC_AB"), "as is");
    // A value whose quote isn't closed and a specification that doesn't exist both give an empty
    // name.
    EXPECT_EQ(cutin_car_name("PLC_BAD"), "");
    EXPECT_EQ(cutin_car_name("PLC_NONE"), "");
}

TEST_F(CutinGame, AFaceIsLoadedOnceAndAMissingOneIsNotLookedForAgain) {
    // A face is a GPU texture, so the graphics layer is set up before the first load.
    gfx::Desc d;
    d.backend = gfx::Backend::dummy;
    ASSERT_TRUE(gfx::setup(d));
    test::write_cutin_face(game, "face_ok", {1, 2, 3, 255});
    const GpuTexture* a = cutin_face("face_ok");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->width, 4);
    // The same pointer comes back, which shows that the texture is kept and not built again.
    EXPECT_EQ(cutin_face("face_ok"), a);
    testing::internal::CaptureStderr();
    EXPECT_EQ(cutin_face("face_missing"), nullptr);
    test::write_cutin_face(game, "face_missing", {1, 2, 3, 255});  // too late: the failure is kept
    EXPECT_EQ(cutin_face("face_missing"), nullptr);
    const std::string err = testing::internal::GetCapturedStderr();
    // Two requests leave exactly one line, so the second was answered from the cache without
    // searching or logging again.
    EXPECT_EQ(err, "cutin: face face_missing not found\n");
    // A failed load counts as cached too. This call answers whether the name was tried, not
    // whether a texture exists.
    EXPECT_TRUE(cutin_face_cached("face_missing"));
    EXPECT_EQ(face_path("x"), game.root() + "/data_jp/scene/tex/x.nut");
    gfx::shutdown();
}

}  // namespace
}  // namespace vl
