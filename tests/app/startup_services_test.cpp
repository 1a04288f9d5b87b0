// The neighbouring services the start-up calls: the game-data and pack checks, the card move, the keychip
// and the text filter.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "data/overlay.h"
#include "data/packs.h"
#include "fixtures/fake_game.h"
#include "fixtures/disk_faults.h"
#include "fixtures/temp_dir.h"
#include "flow/card/card_files.h"
#include "service/keychip.h"
#include "service/data_check.h"
#include "ui/text_filter.h"

namespace vl {
namespace {

namespace fs = std::filesystem;
using test::read_text;
using test::TempDir;
using test::write_text;

std::string bytes(size_t n) { return std::string(n, 'x'); }

// A list in the program's format: folder lines, then "name<TAB>size[,size]" lines; "/" is the game folder.
constexpr const char* kList =
    "/data/car\n"
    "a.nut\t3\n"
    "b.nut\t4\n"
    "c.nut\t5,7\n"
    "d.nut\t2\n"
    "e.nut\t0,6\n"
    "/data/gone\n"
    "x.nut\t10\n"
    "/data/gone/deeper\n"
    "y.nut\t20\n"
    "/data/gone2/sub\n"
    "z.nut\t30\n"
    "/\n"
    "Jz6Kova_Release_IDL0.dll\t2\n"
    "no tab line\n"
    "f.bin\t";  // no size and no line end: skipped

TEST(DataCheck, WalksTheListAgainstTheFolder) {
    TempDir dir;
    const std::string root = dir.path();
    write_text(root + "/data/car/a.nut", bytes(3));  // as listed
    write_text(root + "/data/car/b.nut", "");        // empty
    write_text(root + "/data/car/c.nut", bytes(7));  // the second (patched) size
    // d.nut is missing
    write_text(root + "/data/car/e.nut", bytes(9));  // no known size
    write_text(root + "/Jz6Kova_Release_IDL0.dll", bytes(2));
    fs::create_directories(root + "/data/gone2");

    const DataCheck c = check_game_data_list(root, kList);
    EXPECT_EQ(c.files, 9u);
    EXPECT_EQ(c.missing, 4u) << "d.nut and the three files of missing folders";
    EXPECT_EQ(c.empty, 1u);
    EXPECT_EQ(c.odd_size, 1u);
    EXPECT_EQ(c.changed, 3u) << "b, c and e differ from their first size";
    EXPECT_EQ(c.total_bytes, 76u);
    EXPECT_EQ(c.missing_bytes, 62u);
    EXPECT_EQ(c.missing_dirs, (std::vector<std::string>{"data/gone", "data/gone2/sub"}))
        << "a folder below a missing one is not listed again";
    EXPECT_EQ(c.problems, (std::vector<std::string>{"empty    data/car/b.nut (needs 4 bytes)", "missing  data/car/d.nut"}));
    EXPECT_EQ(c.odd_sizes, std::vector<std::string>{"size     data/car/e.nut: 9 bytes, known 0 or 6"});

    EXPECT_EQ(data_check_summary(c),
              "4 of the 9 game files vorlyn needs are missing (1 MB), 1 are empty (an unfinished copy), and 1 have a "
              "size no known copy of the game has (a patch or mod, or another revision: vorlyn starts anyway, those "
              "files may not show right). vorlyn needs the whole game folder: data, data_jp and "
              "Jz6Kova_Release_IDL0.dll (1 MB).");
    EXPECT_EQ(data_check_details(c, 3),
              "missing  data/gone/ (the whole folder)\nmissing  data/gone2/sub/ (the whole folder)\n"
              "empty    data/car/b.nut (needs 4 bytes)\n... and more (vorlyn --check-data lists up to 200)\n");
    EXPECT_EQ(data_check_details(c, 5).find("... and more"), std::string::npos);
}

TEST(DataCheck, SummaryShapesAndTheMissingList) {
    DataCheck c;
    EXPECT_EQ(data_check_summary(c),
              "The game data was not checked: this build of vorlyn carries no list of the game's files.");
    c.files = 24374;
    c.total_bytes = 13341177507ull;
    EXPECT_EQ(data_check_summary(c), "All 24374 game files are there (12.4 GB, the original Japanese data).");
    c.changed = 1228;
    EXPECT_EQ(data_check_summary(c), "All 24374 game files are there (12.4 GB, 1228 of them as in an English-patched copy).");
    c.changed = 2;
    c.odd_size = 2;
    EXPECT_EQ(data_check_summary(c).rfind("All 24374 game files are there (12.4 GB); 2 have a size", 0), 0u);
    c = DataCheck{};
    c.files = 10;
    c.empty = 1;
    c.total_bytes = (1ull << 20) + (1ull << 19);
    EXPECT_EQ(data_check_summary(c), "1 are empty (an unfinished copy). vorlyn needs the whole game folder: data, "
                                     "data_jp and Jz6Kova_Release_IDL0.dll (2 MB).");

    // 250 missing files: 200 listed; the counts go on.
    std::string list = "/data\n";
    for (int i = 0; i < 250; ++i) list += "f" + std::to_string(i) + "\t1\n";
    TempDir dir;
    fs::create_directories(dir.file("data"));
    const DataCheck many = check_game_data_list(dir.path(), list);
    EXPECT_EQ(many.missing, 250u);
    EXPECT_EQ(many.problems.size(), 200u);

    EXPECT_EQ(check_game_data(dir.path()).files, 0u) << "this build carries no list";
    EXPECT_EQ(list_fingerprint(""), "811c9dc5");
    EXPECT_EQ(list_fingerprint("/a\nx\t1,2\n/\ny\t3\n"), list_fingerprint("/\ny\t3\n/a\nx\t1\n"))
        << "rows sorted, second sizes ignored";
    EXPECT_NE(list_fingerprint("/a\nx\t1\n"), list_fingerprint("/a\nx\t2\n"));
}

TEST(PackCheck, ChecksTheActivePacksAgainstTheirLists) {
    test::FakeGame game;
    TempDir packs;
    test::ScopedEnv env("VL_PACKS_DIR", packs.path());
    const std::string dir = packs.file("en");
    write_text(dir + "/pack.json",
               R"({"id": "en", "name": "English", "language": "en",
                   "files": {"data/a.nut": [3, 5], "data/b.nut": [4, -1], "data/c.nut": 2, "data/d.nut": [1]}})");
    write_text(dir + "/data/a.nut", bytes(3));
    write_text(dir + "/data/b.nut", bytes(6));  // wrong size
    // c.nut is missing from the pack; d.nut is not in the game either
    write_text(dir + "/data/d.nut", bytes(1));
    game.write("data/a.nut", bytes(4));  // not the size the pack was made over
    game.write("data/c.nut", bytes(1));
    write_text(packs.file("empty/pack.json"), R"({"id": "none-listed", "name": "Empty"})");
    installed_game_packs(true);
    ASSERT_TRUE(use_game_packs({"en", "none-listed"}).empty());

    const std::vector<PackCheck> checks = check_game_packs(game.root());
    use_game_packs({});
    ASSERT_EQ(checks.size(), 2u);
    const PackCheck& en = checks[0];
    EXPECT_EQ(en.listed, 4u);
    EXPECT_EQ(en.missing, 1u);
    EXPECT_EQ(en.wrong_size, 1u);
    EXPECT_EQ(en.replaced_changed, 2u) << "a (4 bytes, made over 5) and c (exists, made over none)";
    EXPECT_EQ(en.problems, (std::vector<std::string>{"size     data/b.nut in the pack: 6 bytes, should be 4",
                                                     "missing  data/c.nut (in the pack)"}));
    EXPECT_EQ(pack_check_summary(en), "Pack en (English): 1 of its 4 files are missing, 1 have the wrong size (an "
                                      "unfinished copy: install the pack again); 2 of the files it replaces are not as "
                                      "in the original Japanese data it was made for (another or patched copy: the "
                                      "pack still works, the original is what it was made for).");
    EXPECT_EQ(pack_check_summary(checks[1]), "Pack none-listed (Empty): no file list in its pack.json (not checked).");
}

TEST(CardFiles, TheOlderCardMovesOnceToItsNumber) {
    TempDir home;
    test::ScopedEnv env("HOME", home.path());
    const std::string number = "12345678901234567890";
    const std::string legacy = home.file(".vorlyn/card.json");
    EXPECT_EQ(card_file_default(), legacy);
    EXPECT_EQ(card_file_for(number), home.file(".vorlyn/cards/" + number + ".json"));
    EXPECT_FALSE(card_migrate_legacy(number, nullptr)) << "nothing to move";

    write_text(legacy, R"({"ghosts": ["card.ghosts/a.bin", "card.ghosts\\b.bin", "xcard.ghosts/c"]})");
    write_text(home.file(".vorlyn/card.ghosts/a.bin"), "ghost");
    write_text(home.file(".vorlyn/card.json.bak"), "");
    write_text(home.file(".vorlyn/card.json.bak2"), "");
    write_text(home.file(".vorlyn/cards/left.tmp"), "");  // not a card: does not stop the move
    std::string message;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(card_migrate_legacy(number, &message));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(read_text(card_file_for(number)).value_or(""),
              R"({"ghosts": ["12345678901234567890.ghosts/a.bin", "12345678901234567890.ghosts\\b.bin", "xcard.ghosts/c"]})");
    EXPECT_EQ(read_text(home.file(".vorlyn/cards/" + number + ".ghosts/a.bin")).value_or(""), "ghost");
    EXPECT_TRUE(fs::exists(home.file(".vorlyn/card.json.bak3")));
    EXPECT_FALSE(fs::exists(legacy));
    EXPECT_NE(message.find("(the old file is card.json.bak3, its ghosts stay in card.ghosts/)"), std::string::npos)
        << message;
    EXPECT_EQ(log.find(number), std::string::npos) << "the card number is logged by its last digits only: " << log;
    EXPECT_NE(log.find("...7890"), std::string::npos) << log;

    write_text(legacy, "{}");
    EXPECT_FALSE(card_migrate_legacy("99999999999999999999", nullptr)) << "cards are kept per number now";
    EXPECT_TRUE(fs::exists(legacy));
}

// A disk that fills as the ghosts are copied (a file size limit stands in for it): the move is not done and
// nothing of it is left, the old card stays the one in play, and the next start moves it with every ghost
// whole.
TEST(CardFiles, AMoveThatCouldNotCopyEveryGhostWholeIsNotDoneAndIsTriedAgain) {
    TempDir home;
    test::ScopedEnv env("HOME", home.path());
    const std::string number = "12345678901234567890";
    const std::string legacy = home.file(".vorlyn/card.json");
    const std::string text = R"({"cars": [{"player_car": "PLC_A", "ghosts": [)"
                             R"({"ramp": "R1", "file": "card.ghosts/a.sampling"}, )"
                             R"({"ramp": "R2", "file": "card.ghosts/b.sampling"}, )"
                             R"({"ramp": "R3", "file": "card.ghosts/c.sampling"}]}]})";
    write_text(legacy, text);
    const std::string ghost(512000, 'g');
    for (const char* name : {"a", "b", "c"}) write_text(home.file(".vorlyn/card.ghosts/") + name + ".sampling", ghost);

    std::string message;
    {
        const test::FileSizeLimit full(200704);
        ASSERT_TRUE(full.set());
        EXPECT_FALSE(card_migrate_legacy(number, &message));
    }
    EXPECT_NE(message.find("could not copy " + home.file(".vorlyn/card.ghosts")), std::string::npos) << message;
    EXPECT_TRUE(read_text(legacy) == text) << "the old card as it was";
    EXPECT_FALSE(fs::exists(card_file_for(number)));
    for (const auto& e : fs::directory_iterator(home.file(".vorlyn/cards"))) ADD_FAILURE() << e.path() << " left";
    EXPECT_EQ(card_file_in_play(number), legacy) << "the old card stays in play";
    EXPECT_EQ(card_file_in_play("99999999999999999999"), card_file_for("99999999999999999999"));

    ASSERT_TRUE(card_migrate_legacy(number, &message)) << "tried again at the next start: " << message;
    for (const char* name : {"a", "b", "c"})
        EXPECT_TRUE(read_text(home.file(".vorlyn/cards/" + number + ".ghosts/") + name + ".sampling") == ghost) << name;
    EXPECT_EQ(card_file_in_play(number), card_file_for(number));
}

TEST(Keychip, FormAndValidity) {
    const std::string k = random_keychip();
    EXPECT_TRUE(std::regex_match(k, std::regex("VLP-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}"))) << k;
    EXPECT_TRUE(valid_keychip(k));
    EXPECT_TRUE(valid_keychip(std::string(64, 'a')));
    for (const std::string& bad : {std::string("ab"), std::string(65, 'a'), std::string("abc d"), std::string("abcd\t")})
        EXPECT_FALSE(valid_keychip(bad)) << bad;
}

TEST(TextFilter, NamesAndParsing) {
    UiTextFilter f = kUiTextSmooth;
    for (const char* name : {"pixel", "pixels", "sharp"}) {
        f = kUiTextSmooth;
        EXPECT_TRUE(parse_ui_text_filter(name, f));
        EXPECT_EQ(f, kUiTextPixels) << name;
    }
    EXPECT_FALSE(parse_ui_text_filter("Smooth", f));
    EXPECT_EQ(f, kUiTextPixels) << "left as it was";
    EXPECT_TRUE(parse_ui_text_filter("smooth", f));
    EXPECT_STREQ(ui_text_filter_name(f), "smooth");
    EXPECT_STREQ(ui_text_filter_name(kUiTextPixels), "pixels");
}

}  // namespace
}  // namespace vl
