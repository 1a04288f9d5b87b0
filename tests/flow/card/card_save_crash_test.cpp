// A save killed at any moment leaves the card file whole: the old card or the new one, never a mix.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "fixtures/temp_dir.h"
#include "flow/card/card_files.h"
#include "flow/card/card_json.h"
#include "flow/server/ta_ranking.h"

namespace vl {
namespace {

// A card with the longest lists, so that a save takes long enough to be cut in many places.
FlowCard big_card() {
    FlowCard card;
    card.tickets = 2;
    for (int c = 0; c < 8; ++c) {
        FlowCar car = card.cars[0];
        car.player_car = "PLC_CAR" + std::to_string(c);
        for (int g = 0; g < 40; ++g) car.ghosts.push_back({"R" + std::to_string(g), "ghost/" + std::to_string(g), "", "", 1, 2, 3});
        card.cars.push_back(car);
    }
    FlowTaRecord r;
    for (int i = 0; i < 100; ++i) {
        r.time = 60000 + i;
        ranking_put(card, "C1In", i % int(card.cars.size()), r);
    }
    return card;
}

TEST(CardSaveCrash, AKilledSaveLeavesTheOldOrTheNewCard) {
    test::TempDir dir;
    const std::string path = dir.file("cards/1.json");
    FlowCard small = FlowCard::new_card(1, 0);
    small.driver = "SMALL";
    const FlowCard big = big_card();
    ASSERT_TRUE(card_save(path, small));
    const std::string small_text = card_to_json(small), big_text = card_to_json(big);

    int saw_small = 0, saw_big = 0;
    for (int round = 0; round < 40; ++round) {
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(ready[0]);
            for (int i = 0;; ++i) {
                if (i == 1) (void)!write(ready[1], "x", 1);
                card_save(path, i % 2 ? big : small);
            }
        }
        close(ready[1]);
        char byte = 0;
        ASSERT_EQ(read(ready[0], &byte, 1), 1);
        close(ready[0]);
        // Where the kill lands varies from round to round; every landing must leave a whole card.
        usleep(useconds_t((round * 1237) % 4000));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));

        FlowCard back;
        bool opened = false;
        std::string error;
        ASSERT_TRUE(card_load(path, back, &opened, &error)) << "round " << round << ": " << error;
        const std::string text = card_to_json(back);
        ASSERT_TRUE(text == small_text || text == big_text) << "round " << round << ": a card that was never saved";
        (text == small_text ? saw_small : saw_big)++;
        EXPECT_FALSE(std::filesystem::exists(path + ".damaged")) << "round " << round;
    }
    RecordProperty("old_card_left", saw_small);
    RecordProperty("new_card_left", saw_big);
}

}  // namespace
}  // namespace vl
