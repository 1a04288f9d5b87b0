#include <gtest/gtest.h>

#include <filesystem>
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
}

TEST(CardFiles, OversizedFileIsRefusedUnread) {
    test::TempDir dir;
    const std::string path = dir.file("big.json");
    std::filesystem::resize_file((write_text(path, "{"), path), kCardFileMaxBytes + 1);
    FlowCard card = sample_card();
    bool opened = false;
    std::string error;
    EXPECT_FALSE(card_load(path, card, &opened, &error));
    EXPECT_TRUE(opened);
    EXPECT_NE(error.find("larger"), std::string::npos) << error;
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
