#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "fixtures/fifo_guard.h"
#include "fixtures/temp_dir.h"
#include "flow/card/card_files.h"
#include "flow/card/card_in.h"
#include "flow/card/menu_session.h"

namespace vl {
namespace {

using test::ScopedEnv;
using test::write_text;

FlowCar named_car(const std::string& model) {
    FlowCar car;
    car.player_car = model;
    return car;
}

class CardIn : public ::testing::Test {
protected:
    void SetUp() override { card_server_reset(); }
    void TearDown() override { card_server_reset(); }

    ScopedEnv no_forced{"VL_CARD_ERROR", std::nullopt};
    test::TempDir dir;
    FlowContext ctx;
};

TEST_F(CardIn, OfflineErrorsByWhatTheFileHolds) {
    struct Case {
        const char* name;
        const char* bytes;  // null: a folder, or (named "fifo") a FIFO, which would hold a read up for good
        int error;
    };
    const Case cases[] = {{"broken", " \n{\"driver\": ", 11}, {"blank", "  \n\t\n", 12}, {"empty", "", 12},
                          {"text", "card", 12},               {"folder", nullptr, 100}, {"fifo", nullptr, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ctx.card = FlowCard::new_card(1, 0);
        ctx.card.driver = "KEPT";
        ctx.card_path = dir.file(c.name);
        if (c.bytes)
            write_text(ctx.card_path, c.bytes);
        else if (std::string(c.name) == "fifo")
            test::make_fifo(ctx.card_path);
        else
            std::filesystem::create_directory(ctx.card_path);
        ctx.continues = {1, 2};
        EXPECT_TRUE(test::returns_unheld({ctx.card_path}, [&] { card_touch(ctx); })) << "held up by the FIFO";
        EXPECT_EQ(ctx.card_error, c.error);
        EXPECT_EQ(ctx.card.driver, "KEPT") << "an unread card keeps the session's card";
        EXPECT_TRUE(ctx.continues.empty());
    }
}

TEST_F(CardIn, GoodCardReplacesTheSessionCard) {
    FlowCard card = FlowCard::new_card(1, 0);
    card.driver = "TAKUMI";
    for (const char* m : {"PLC_A", "PLC_B", "PLC_C"}) card.cars.push_back(named_car(m));
    ctx.card_path = dir.file("cards/1.json");
    ASSERT_TRUE(card_save(ctx.card_path, card));
    ctx.car_index = 5;
    ctx.card_error = 11;
    card_touch(ctx);
    EXPECT_EQ(ctx.card_error, 0);
    EXPECT_EQ(ctx.card.driver, "TAKUMI");
    EXPECT_EQ(ctx.car_index, 0) << "an index past the loaded cars starts with car 0";

    // No file yet, an unsaved card, or no card file: the card in memory is used as it is.
    ctx.card.driver = "MEM";
    ctx.card_path = dir.file("cards/none.json");
    card_touch(ctx);
    EXPECT_EQ(ctx.card_error, 0);
    EXPECT_EQ(ctx.card.driver, "MEM");
    write_text(ctx.card_path, "junk");
    ctx.card_unsaved = true;
    card_touch(ctx);
    EXPECT_EQ(ctx.card_error, 0);
}

// Two sessions on one card file, as two programs would be: the second is refused at its touch with the
// read error and the holder named, and writes nothing, until the first's play ends.
TEST_F(CardIn, ACardInPlayElsewhereIsRefusedAtItsTouchAndNotWritten) {
    FlowCard card = FlowCard::new_card(1, 0);
    card.driver = "TAKUMI";
    card.cars.push_back(named_car("PLC_A"));
    ctx.card_path = dir.file("cards/1.json");
    ASSERT_TRUE(card_save(ctx.card_path, card));
    const std::string text = test::read_text(ctx.card_path).value_or("");
    card_touch(ctx);
    ASSERT_EQ(ctx.card_error, 0);

    FlowContext other;
    other.card_path = ctx.card_path;
    other.card.driver = "KEPT";
    const std::string holder =
        "process " + std::to_string(::getpid()) + " holds " + ctx.card_path + ".lock";
    testing::internal::CaptureStderr();
    card_touch(other);
    card_write(other, "save play result");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "flow: card " + ctx.card_path + " not read (in play by another program: " + holder +
                  "): card R/W read error, try again (11)\n")
        << "no card in play: nothing written";
    EXPECT_EQ(other.card_error, 11);
    EXPECT_FALSE(other.card_in);
    EXPECT_EQ(other.card.driver, "KEPT");
    EXPECT_EQ(test::read_text(ctx.card_path).value_or(""), text);

    card_write(ctx, "save play result");  // the holder's own writes go on
    card_let_go(ctx);
    card_touch(other);
    EXPECT_EQ(other.card_error, 0);
    EXPECT_EQ(other.card.driver, "TAKUMI");
}

// A touch that failed leaves no card in play, and its file is written by no road after it: not by a save of
// the play without the card, nor once a new card's car entry puts a card in play again. A later touch that
// reads the file ends that.
TEST_F(CardIn, ATouchThatFailedWritesNothingToTheFileOnAnyRoad) {
    FlowCard saved = FlowCard::new_card(1, 0);
    saved.driver = "TAKUMI";
    saved.cars.push_back(named_car("PLC_A"));
    ctx.card_path = dir.file("cards/1.json");
    ASSERT_TRUE(card_save(ctx.card_path, saved));
    const std::string text = test::read_text(ctx.card_path).value_or("");
    struct Case {
        const char* what;
        std::function<void()> make, mend;
    };
    FlowContext holder;
    holder.card_path = ctx.card_path;
    const Case cases[] = {
        {"in play by another program", [&] { ASSERT_TRUE(card_hold(holder, nullptr)); }, [&] { card_let_go(holder); }},
        {"damaged", [&] { write_text(ctx.card_path, "{\"driver\": "); }, [&] { write_text(ctx.card_path, text); }},
        {"forced", [&] { setenv("VL_CARD_ERROR", "15", 1); }, [&] { unsetenv("VL_CARD_ERROR"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ctx.card = FlowCard();  // the built-in card, as at the start
        ctx.card_in = true;
        c.make();
        const std::string before = test::read_text(ctx.card_path).value_or("");
        card_touch(ctx);
        EXPECT_NE(ctx.card_error, 0);
        EXPECT_FALSE(ctx.card_in);
        card_write(ctx, "save play result");
        ctx.card_in = true;  // a new card registered in the play without the card
        testing::internal::CaptureStderr();
        card_write(ctx, "car entry");
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "flow: card " + ctx.card_path + " could not be written (car entry): the file was not read at its "
                  "card touch\n");
        EXPECT_EQ(test::read_text(ctx.card_path).value_or(""), before) << "nothing written over the file";

        c.mend();
        card_touch(ctx);
        ASSERT_EQ(ctx.card_error, 0);
        EXPECT_EQ(ctx.card.driver, "TAKUMI");
        ctx.card_in = true;  // the card screen's good touch
        card_write(ctx, "save play result");
        EXPECT_FALSE(test::read_text(ctx.card_path).value_or("").empty());
        card_let_go(ctx);
    }
}

TEST_F(CardIn, ForcedErrorOnlyForAPositiveNumber) {
    ctx.card_path = dir.file("none.json");
    for (const char* v : {"0", "x", "-3", "15x"}) {
        ScopedEnv forced("VL_CARD_ERROR", std::string(v));
        card_touch(ctx);
        EXPECT_EQ(ctx.card_error, 0) << v;
    }
    ScopedEnv forced("VL_CARD_ERROR", std::string("15"));
    card_touch(ctx);
    EXPECT_EQ(ctx.card_error, 15);
}

TEST_F(CardIn, EntryChainOffline) {
    struct Case {
        int cars, tickets, tickets_600;
        bool tutorial8;
        const char* next;
    };
    const Case cases[] = {
        {0, 1, 0, false, "card_info"},       {0, 0, 0, false, "card_info"},
        {0, 0, 1, false, "disused_car_info"}, {0, 0, 1, true, "car_select"},
        {1, 1, 0, false, "full_tune_info"},  {1, 1, 0, true, "car_select"},
        {1, 0, 0, false, "car_select"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cars << " cars, tickets " << c.tickets << "/" << c.tickets_600);
        FlowContext fresh;
        fresh.card = FlowCard::new_card(c.tickets, c.tickets_600);
        if (c.cars) fresh.card.cars.push_back(named_car("PLC_A"));
        if (c.tutorial8) fresh.card.confirmed_tutorials.push_back(8);
        EXPECT_EQ(card_check(fresh), c.next);
    }
}

TEST_F(CardIn, EntryChainOffersEachNoticeOncePerCardIn) {
    int transfers = 0, bingo = 0, koshien = 1;
    CardServer& s = card_server();
    s.transfer_notice = [&] { return ++transfers > 0; };
    s.expedition_phase = [] { return 2; };
    s.koshien_prompt = [&](FlowContext&, KoshienNotice& n) {
        n.tutorial = 56;
        return koshien-- > 0;
    };
    s.previous_bingo_prize = [&](std::vector<BingoPrize>& out) {
        out.assign(1, BingoPrize{{1, 19, 1500}});
        return ++bingo > 0;
    };
    ctx.card = FlowCard::new_card(1, 0);
    ctx.card.cars.push_back(named_car("PLC_A"));
    ctx.card.confirmed_tutorials = {8};
    ctx.transfer_in_session = true;

    EXPECT_EQ(card_check(ctx), "transfer_done");
    EXPECT_FALSE(ctx.transfer_in_session);
    EXPECT_EQ(card_check(ctx), "expedition_promotion");
    EXPECT_EQ(card_check(ctx), "koshien_round_notice");
    EXPECT_EQ(card_koshien_notice().tutorial, 56);
    EXPECT_EQ(card_check(ctx), "bingo_prev_prize");
    EXPECT_EQ(card_bingo_prev().size(), 1u);
    EXPECT_EQ(card_check(ctx), "car_select");
    EXPECT_EQ(card_check(ctx), "car_select") << "each notice only once per card-in";
    EXPECT_EQ(transfers, 1);
    EXPECT_EQ(bingo, 1);

    FlowContext seen;
    seen.card = ctx.card;
    seen.card.confirmed_tutorials.push_back(36);
    seen.transfer_seen = seen.bingo_prize_seen = true;
    EXPECT_EQ(card_check(seen), "car_select") << "tutorial 36 confirmed: no expedition promotion";
}

}  // namespace
}  // namespace vl
