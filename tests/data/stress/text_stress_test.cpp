// The text data that other threads may ask for while the main thread changes what lies under it: message
// numbers while packs are activated and the database is replaced, the cabinet region while it is set, and
// the story's rival cars while the game files move. Run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "data/car_ids.h"
#include "data/folders.h"
#include "data/msgdb.h"
#include "data/overlay.h"
#include "data/packs.h"
#include "data/region.h"
#include "fixtures/msgdb_writer.h"
#include "fixtures/temp_dir.h"

namespace {

TEST(TextStress, AnswersFromThreadsWhilePacksAndRegionChange) {
    vl::test::TempDir base;
    const std::string root = base.file("root"), packs = base.file("packs");
    // The game's database numbers K second; the pack's numbers it first and has no translations.
    vl::test::write_msgdb(root, {{"A", "a"}, {"K", "game"}}, {{"a", "A"}});
    vl::test::write_text(root + "/data/Kova/ytConfigStorySeries.txt",
                         "Series_001\n\tFIELD\n\tC1\n\tRIVAL\n\t3\n\tAki\n\tBo\n\tChie\n");
    for (const char* car : {"CRC_FD3S_Aki", "CRC_GDB_Bo", "CRC_S30_Chie"})
        vl::test::write_text(root + "/data/car/car_data/charCar/" + car + "/body.nud", "x");
    vl::test::write_text(packs + "/p/pack.json", "{\"id\": \"p\"}");
    vl::test::write_msgdb(packs + "/p", {{"K", "pack"}});
    vl::set_game_root(root);
    vl::set_game_pack_dirs({packs});
    vl::msgdb_reload();
    testing::internal::CaptureStderr();
    vl::installed_game_packs(true);
    ASSERT_TRUE(vl::set_cabinet_region("JP-13"));

    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 6; ++t) {
        readers.emplace_back([&] {
            while (!stop.load()) {
                const int k = vl::msgdb_index("K");
                if (k != 0 && k != 1) bad.fetch_add(1);
                if (vl::msgdb_index("missing") != -1) bad.fetch_add(1);
                (void)vl::msgdb_has_english();
                if (vl::game_locale() != 0) bad.fetch_add(1);
                const int id = vl::cabinet_region_id();
                const std::string country = vl::cabinet_country();  // a whole text, never one half-replaced
                if ((id != 13 && id != 44) || (country != "JPN" && country != "USA")) bad.fetch_add(1);
                const char* car = vl::story_episode_rival_car(1, 1);
                if (car && std::string(car) != "CRC_GDB_Bo") bad.fetch_add(1);
                if (vl::car_id_of("PLC_FD3S") != 6) bad.fetch_add(1);
            }
        });
    }
    for (int round = 0; round < 40; ++round) {
        vl::use_game_packs(round % 2 ? std::vector<std::string>{} : std::vector<std::string>{"p"});
        EXPECT_EQ(vl::msgdb("K"), round % 2 ? "game" : "pack") << round;
        vl::set_cabinet_region(round % 3 ? "USA" : "JP-13");
        if (round % 10 == 9) vl::msgdb_reload();
    }
    stop = true;
    for (std::thread& r : readers) r.join();
    vl::use_game_packs({});
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_STREQ(vl::story_episode_rival_car(1, 1), "CRC_GDB_Bo");

    vl::set_game_pack_dirs({});
    vl::set_game_root("");
    vl::msgdb_reload();
}

}  // namespace
