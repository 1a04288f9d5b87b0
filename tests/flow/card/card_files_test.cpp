#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <optional>
#include <string>

#include "fixtures/temp_dir.h"
#include "flow/card/card_files.h"
#include "flow/card/card_json.h"
#include "flow/card/menu_session.h"

namespace vl {
namespace {

using test::read_text;
using test::write_text;

FlowCard sample_card() {
    FlowCard card = FlowCard::new_card(2, 1);
    card.driver = "RYO";
    FlowCar car;
    car.player_car = "PLC_FD3S";
    car.story.st_lose_bits = 0xFFFFFFFFFFFFFFF1ull;
    card.cars.push_back(car);
    return card;
}

TEST(CardFiles, SaveThenLoadGivesTheSameCard) {
    test::TempDir dir;
    const std::string path = dir.file("deep/er/card.json");
    const FlowCard card = sample_card();
    ASSERT_TRUE(card_save(path, card)) << "the folders above the file are made";
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));

    FlowCard back;
    bool opened = false;
    ASSERT_TRUE(card_load(path, back, &opened, nullptr));
    EXPECT_TRUE(opened);
    EXPECT_EQ(card_to_json(back), card_to_json(card));
    EXPECT_EQ(back.cars.at(0).story.st_lose_bits, 0xFFFFFFFFFFFFFFF1ull);
}

TEST(CardFiles, LoadFailuresLeaveTheCardAndKeepADamagedFileAside) {
    test::TempDir dir;
    FlowCard card = sample_card();
    bool opened = true;
    std::string error;
    EXPECT_FALSE(card_load(dir.file("missing.json"), card, &opened, &error));
    EXPECT_FALSE(opened);

    const std::string path = dir.file("card.json");
    write_text(path, "{\"driver\": \"X\", ");
    EXPECT_FALSE(card_load(path, card, &opened, &error));
    EXPECT_TRUE(opened);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(card.driver, "RYO") << "a failed read leaves the card as it was";
    EXPECT_EQ(read_text(path + ".damaged").value_or(""), "{\"driver\": \"X\", ");
    EXPECT_FALSE(card_load(path, card, &opened, &error));
    EXPECT_FALSE(std::filesystem::exists(path + ".damaged2")) << "the same bytes are kept once";

    write_text(path, "not a card");
    EXPECT_FALSE(card_load(path, card, &opened, &error));
    EXPECT_EQ(read_text(path + ".damaged2").value_or(""), "not a card") << "an earlier copy is not overwritten";
    EXPECT_EQ(read_text(path).value_or(""), "not a card") << "the damaged file stays where it was";

    // A link in a copy's place is a name taken: the copy is never written through it.
    std::filesystem::create_symlink(dir.file("elsewhere"), path + ".damaged3");
    write_text(path, "[]");
    EXPECT_FALSE(card_load(path, card, &opened, &error));
    EXPECT_FALSE(std::filesystem::exists(dir.file("elsewhere")));
    EXPECT_EQ(read_text(path + ".damaged4").value_or(""), "[]");
}

// A file of any size may stand in a card's place: one larger than any card is refused unread and left as it
// is, never copied (the touch that refuses it leaves no card in play, so nothing is written over it).
TEST(CardFiles, AFileLargerThanAnyCardIsRefusedUnreadAndNotCopied) {
    test::TempDir dir;
    const std::string path = dir.file("big.json");
    const uintmax_t size = uintmax_t{3} << 30;  // sparse: no disk is used
    std::filesystem::resize_file((write_text(path, "{"), path), size);
    FlowCard card = sample_card();
    bool opened = false;
    std::string error;
    EXPECT_FALSE(card_load(path, card, &opened, &error));
    EXPECT_TRUE(opened);
    EXPECT_EQ(error, "the file is larger than any card (3221225472 bytes)");
    EXPECT_EQ(card.driver, "RYO");
    EXPECT_FALSE(std::filesystem::exists(path + ".damaged")) << "no copy of a file of any size";
    EXPECT_EQ(std::filesystem::file_size(path), size) << "the file stays as it is";
}

// A card read from a hand-made file under the read limit can grow past it when written in the fixed layout
// (every car is given the card's driver and an older file's title list; a control byte takes six). Such a
// card is never written: the save fails with its line and the file keeps what it holds.
TEST(CardFiles, ACardTheReaderWouldRefuseIsNotWritten) {
    const std::string mib(1u << 20, 'T');
    std::string cars;
    for (int i = 0; i < 20; ++i) cars += std::string(i ? ", " : "") + "{\"player_car\": \"PLC_FD3S\"}";
    struct Case {
        const char* what;
        std::string text;
    };
    const Case cases[] = {
        {"an older file's titles for twenty cars",
         "{\"driver\": \"RYO\", \"titles\": [\"" + mib + "\"], \"cars\": [" + cars + "]}"},
        {"control bytes in the driver's name", "{\"driver\": \"" + std::string(3u << 20, '\x01') + "\", \"cars\": []}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        FlowContext ctx;
        ctx.card_path = dir.file("cards/1.json");
        write_text(ctx.card_path, c.text);
        ASSERT_TRUE(card_load(ctx.card_path, ctx.card, nullptr, nullptr)) << "the file is a card";
        const size_t size = card_to_json(ctx.card).size();
        ASSERT_GT(size, kCardFileMaxBytes);

        testing::internal::CaptureStderr();
        ctx.card_unsaved = true;
        card_write(ctx, "save play result");
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "card: " + ctx.card_path + ": the card is " + std::to_string(size) +
                      " bytes, more than a card file may hold (16777216): not written\n"
                      "flow: card " + ctx.card_path + " could not be written (save play result)\n");
        EXPECT_TRUE(ctx.card_unsaved);
        EXPECT_TRUE(read_text(ctx.card_path) == c.text) << "the file keeps what it holds";
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.file("cards")), {}), 2)
            << "the card and its lock file, nothing else";
    }
}

// A card file that is a link into a folder that is not there: the save makes the folder, the link stays
// and the file it points to is the card.
TEST(CardFiles, ASaveThroughALinkMakesTheFolderItPointsInto) {
    test::TempDir dir;
    const std::string path = dir.file("cards/1.json");
    std::filesystem::create_directories(dir.file("cards"));
    std::filesystem::create_symlink("../gone/real.json", path);
    const FlowCard card = sample_card();
    ASSERT_TRUE(card_save(path, card));
    EXPECT_TRUE(std::filesystem::is_symlink(path));
    EXPECT_EQ(read_text(dir.file("gone/real.json")).value_or(""), card_to_json(card));
}

TEST(CardFiles, WriteBackOnlyForALocalCardIn) {
    test::TempDir dir;
    FlowContext ctx;
    ctx.card = sample_card();
    ctx.card_unsaved = true;

    card_write(ctx, "test");  // no card file: nothing to write
    EXPECT_TRUE(ctx.card_unsaved);

    ctx.card_path = dir.file("cards/1.json");
    ctx.card_in = false;
    card_write(ctx, "test");
    EXPECT_FALSE(std::filesystem::exists(ctx.card_path)) << "a play without the card writes nothing";

    ctx.card_in = true;
    testing::internal::CaptureStderr();
    card_write(ctx, "save play result");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "flow: card " + ctx.card_path + " written (save play result)\n");
    EXPECT_FALSE(ctx.card_unsaved);
    EXPECT_EQ(read_text(ctx.card_path).value_or(""), card_to_json(ctx.card));

    ctx.card_unsaved = true;
    ctx.card_path = dir.file("cards/1.json/inside.json");  // a file stands where the folder should be
    testing::internal::CaptureStderr();
    card_write(ctx, "title return");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "flow: card " + ctx.card_path + " could not be written (title return)\n");
    EXPECT_TRUE(ctx.card_unsaved) << "a failed write keeps the card unsaved";
}

}  // namespace
}  // namespace vl
