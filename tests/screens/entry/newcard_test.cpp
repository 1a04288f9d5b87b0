// The new-card road's pure parts: the maker tables, the car a finished pick makes by ticket, and putting
// it on the card (once, with the ticket used, a replaced copied car taken off).
#include <gtest/gtest.h>

#include "data/car_ids.h"
#include "flow/server/server_entry.h"
#include "screens/entry/newcard.h"
#include "screens/entry/newcard_tables.h"

namespace vl {
namespace {

// Five of the 13 usable positions are pinned by model count and first model, so a dropped or
// reordered row shows up here.
TEST(NewCarTables, MakersModelsAndSecrets) {
    EXPECT_TRUE(new_car_models(kNewCarMakers[0]).empty()) << "position 0 is never chosen";
    const struct {
        int position;
        size_t models;
        const char* first;
    } makers[] = {{1, 2, "PLC_R8"}, {2, 6, "PLC_M6"}, {7, 10, "PLC_SE3P"}, {10, 21, "PLC_BNR35I"}, {13, 13, "PLC_ZN6"}};
    for (const auto& m : makers) {
        const auto& models = new_car_models(kNewCarMakers[m.position]);
        ASSERT_EQ(models.size(), m.models) << m.position;
        EXPECT_STREQ(car_id_name(models[0].first), m.first);
    }
    for (int p = 1; p <= 13; ++p)
        for (const auto& [id, icon] : new_car_models(kNewCarMakers[p])) EXPECT_GE(id, 0) << "position " << p;

    // Command lengths in table order. The size check must come before the loop, which indexes all
    // 14 rows.
    const int lengths[] = {6, 14, 7, 10, 11, 11, 8, 10, 4, 9, 14, 26, 12, 9};
    ASSERT_EQ(new_car_secrets().size(), 14u);
    for (size_t i = 0; i < 14; ++i) {
        const NewCarSecret& s = new_car_secrets()[i];
        EXPECT_EQ(s.command.size(), size_t(lengths[i])) << i;
        EXPECT_GE(s.car_id, 0);
        for (int p : s.command) EXPECT_TRUE(p >= 1 && p <= 6);
    }
    // The look-up key is not the secret's own car: PLC_E92 leads to PLC_E92_MAT. A car without a
    // secret gives null.
    const NewCarSecret* e92 = new_car_secret(car_id_of("PLC_E92"));
    ASSERT_NE(e92, nullptr);
    EXPECT_STREQ(car_id_name(e92->car_id), "PLC_E92_MAT");
    EXPECT_EQ(e92->icon, 105);
    EXPECT_EQ(new_car_secret(car_id_of("PLC_SE3P")), nullptr);
}

// The full-tune flag outranks the 600 one: with both set the tune is 17, not 10. Clears follow the
// division at 20 each, so 4 divisions give 80 and 1 gives 20.
TEST(NewCarTables, TheTicketDecidesTheCar) {
    const struct {
        bool full, hp600;
        int tune, level, division, clears;
    } cases[] = {{true, true, 17, 8, 4, 80}, {false, true, 10, 3, 1, 20}, {false, false, 0, 1, 0, 0}};
    for (const auto& c : cases) {
        const FlowCar car = made_new_car("PLC_SE3P", "RX-8", 2, true, c.full, c.hp600);
        EXPECT_EQ(car.tune_power, c.tune);
        EXPECT_EQ(car.tune_handling, c.tune);
        EXPECT_EQ(car.level, c.level);
        EXPECT_EQ(car.story.st_clear_div_count, c.division);
        EXPECT_EQ(car.story.st_clear_count, c.clears);
        EXPECT_EQ(car.story.st_consecutive_wins_max, c.clears);
        EXPECT_EQ(car.color, 2);
        EXPECT_TRUE(car.gearbox_mt);
    }
}

// A card with 2 full-tune tickets, 3 of the 600 kind and the given number of older cars, plus a
// finished pick waiting to be registered.
FlowContext offline_context(int cars) {
    FlowContext ctx;
    ctx.card = FlowCard::new_card(2, 3);
    for (int i = 0; i < cars; ++i) {
        ctx.card.cars.emplace_back();
        ctx.card.cars.back().player_car = "PLC_OLD" + std::to_string(i);
    }
    ctx.new_car = made_new_car("PLC_SE3P", "", 0, false, true, false);
    ctx.new_car_name = "ＲＹＯ";
    return ctx;
}

TEST(RegisterNewCar, OnceWithTheTicketThatPaid) {
    FlowContext ctx = offline_context(1);
    // Both flags are set, yet one ticket pays: tickets goes from 2 to 1 while tickets_600 stays at
    // 3.
    new_car_full_tune(ctx) = new_car_hp600(ctx) = true;
    EXPECT_EQ(register_new_car(ctx), nullptr) << "no server: no answer";
    ASSERT_EQ(ctx.card.cars.size(), 2u);
    EXPECT_EQ(ctx.card.cars[0].player_car, "PLC_SE3P");
    EXPECT_EQ(ctx.card.cars[0].driver, "ＲＹＯ");
    EXPECT_EQ(ctx.card.tickets, 1) << "only the full-tune ticket";
    EXPECT_EQ(ctx.card.tickets_600, 3);
    EXPECT_EQ(ctx.card.driver, "ＲＹＯ") << "an empty driver name takes the new one";
    EXPECT_EQ(ctx.car_index, 0);
    EXPECT_FALSE(new_car_card_full(ctx));

    // A repeated call must neither add a second car nor spend another ticket.
    EXPECT_EQ(register_new_car(ctx), nullptr);
    EXPECT_EQ(ctx.card.cars.size(), 2u) << "the second call changes nothing";
    EXPECT_EQ(ctx.card.tickets, 1);
}

TEST(RegisterNewCar, AFullCardAndAReplacedCopiedCar) {
    // Five cars plus the new one make six: the card is reported full, but the car is added all the
    // same.
    FlowContext full = offline_context(5);
    register_new_car(full);
    EXPECT_TRUE(new_car_card_full(full));
    EXPECT_EQ(full.card.cars.size(), 6u);

    // The copied car at index 1 leaves as the new one enters at the front, so 3 + 1 - 1 keeps
    // three cars with PLC_OLD2 last. The car taken off stays readable in removed_copy_car.
    FlowContext ctx = offline_context(3);
    ctx.card.cars[1].copied_car_plays = 0;
    ctx.car_index = 1;
    new_car_hp600(ctx) = true;
    new_car_replaces_copy(ctx) = true;
    register_new_car(ctx);
    EXPECT_FALSE(new_car_card_full(ctx));
    EXPECT_EQ(ctx.removed_copy_car.player_car, "PLC_OLD1");
    EXPECT_EQ(ctx.new_car_value, 1);
    ASSERT_EQ(ctx.card.cars.size(), 3u);
    EXPECT_EQ(ctx.card.cars[0].player_car, "PLC_SE3P");
    EXPECT_EQ(ctx.card.cars[2].player_car, "PLC_OLD2");
    EXPECT_EQ(ctx.card.tickets_600, 3) << "no ticket for a replaced copied car";

    reset_new_car_block(ctx);
    EXPECT_FALSE(new_car_registered(ctx));
    EXPECT_EQ(ctx.new_car_value, -1);
    EXPECT_TRUE(ctx.new_car.player_car.empty());
}

}  // namespace
}  // namespace vl
