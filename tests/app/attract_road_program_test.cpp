// The attract loop as a cabinet shows it between players: play runs (no developer option) on the synthetic
// folder against the test game server, the launcher left with Enter, the title and the time-attack ranking
// skipped with the View key, and the loop left to run its pages as the server's data leads it: the
// promotion pictures downloaded from the server's file list, the expedition event's promotion and its
// ranking, or the store tournament's shops.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <regex>
#include <utility>
#include <algorithm>
#include <string>
#include <vector>

#include "fixtures/fake_game.h"
#include "fixtures/game_folder.h"
#include "fixtures/game_server.h"
#include "fixtures/menu_layer_kit.h"
#include "fixtures/nut_writer.h"
#include "fixtures/temp_dir.h"
#include "net/pb.h"
#include "race_runs.h"
#include "road_log.h"

#include <openssl/sha.h>

namespace vl {
namespace {

using W = pb::Writer;

constexpr uint64_t kDay = 86400;

using test::after;
using test::LogOnFailure;

std::string sha1(const std::string& bytes) {
    unsigned char d[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), d);
    return std::string(reinterpret_cast<const char*>(d), sizeof d);
}

// A promotion picture file as the server hands it out: `count` textures of 8x8 pixels.
std::string promotion_nut(int count) {
    test::NutSpec spec;
    for (int i = 0; i < count; ++i) spec.textures.push_back(test::nut_texture(uint32_t(i + 1), test::kNutCode14, 8, 8));
    const test::Bytes b = test::make_nut(spec);
    return std::string(b.begin(), b.end());
}

// A server car message: the stock car with its driver.
std::string server_car(uint32_t id, const std::string& driver) {
    return W().u(1, id).bytes + test::gs_car_message(driver, 1, 2, 3, 12, 11, 20);
}

class AttractRoadProgram : public ::testing::Test {
protected:
    void SetUp() override {
        test::write_game_folder(game, test::GameFolderOptions{});
        test::write_text(ini, "[network]\nserver = " + server.url() + "\nasync = off\n");
    }

    // A play run of `pictures` pictures: the launcher left, the title and the time-attack ranking skipped.
    test::RaceRun run(int pictures) {
        return test::run_vorlyn({"--data", game.root(), "--config", ini},
                                {"VL_KEY_SCRIPT=launcher+30:Enter,attract+10:V,attract+150:V",
                                 "VL_QUIT_AFTER_PICTURES=" + std::to_string(pictures), "VL_ATTRACT_LOG=1",
                                 "VL_MENU_CAR=0", "no_proxy=127.0.0.1"},
                                home.path(), "340x192", nullptr, test::kHungPlayRun);
    }

    // The server's file list names one promotion file (contents 31, type 1) with these bytes.
    void serve_promotion(const std::string& bytes) {
        server.on_resource("promo1", [bytes](test::GsState&, const test::GsCall&, W& w) {
            w.bytes = bytes;
            return std::optional<test::HttpReply>{};
        });
        server.with_state([&](test::GsState& s) {
            s.blobs["file_list"] = W().s(1, W().u(1, 31).u(2, 1).u(3, bytes.size()).s(4, server.url() + "/resource/promo1")
                                                .s(5, sha1(bytes)).u(6, 0).u(7, uint64_t(1) << 40).bytes)
                                       .bytes;
        });
    }

    test::FakeGame game;
    test::TempDir home;
    test::GameServer server;
    const std::string ini = home.file("net.ini");
    const uint64_t now = uint64_t(std::time(nullptr));
};

// During an expedition event, with a promotion file of two pictures on the server: after the logo the
// two pictures show in turn, then the event's promotion with its best player and the event's ranking.
TEST_F(AttractRoadProgram, ThePromotionPicturesLeadToTheExpeditionEventAndItsRanking) {
    serve_promotion(promotion_nut(2));
    server.with_state([&](test::GsState& s) {
        // The event runs from ten days ago to tomorrow against Japan's shops.
        s.blobs["register_system_info"] =
            W().s(30, W().u(1, 5).u(2, now - 10 * kDay).u(3, now + kDay).u(4, now + 2 * kDay).s(5, "JPN").bytes).bytes;
        W ranking;
        ranking.u(1, 17);
        for (uint32_t i = 0; i < 3; ++i)
            ranking.s(3, W().u(1, i + 1).u(2, 900 - 100 * i).s(3, server_car(800 + i, "Rank")).bytes);
        ranking.s(2, W().u(1, 1).u(2, 900).s(3, server_car(810, "Best")).bytes);
        s.blobs["ghost_expedition_ranking"] = ranking.bytes;
    });
    const test::RaceRun r = run(5000);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string& e = r.err;
    const LogOnFailure show{e};
    size_t at = after(e, ": screen attract\n", 0);
    at = after(e, "attract page 4 starts\n", at);
    at = after(e, "flow: net: contents 31 (type 1): ", at);
    at = after(e, "attract page 7 starts\n", at);
    at = after(e, "flow: B041_1: promotion contents 31, 2 pictures, 420 frames each\n", at);
    at = after(e, "attract page 9 starts\n", at);
    at = after(e, "flow: net: ghost_expedition_ranking (phase 2): shop 17, 3 cars, mvp Best\n", 0);
    at = after(e, ", mvp Best PLC_CP9A6_GSR, score 900, shop 17)\n", at);
    at = after(e, "attract page 8 starts\n", at);
    after(e, "attract B041_23_2 (expedition ranking, 3 cars)\n", at);
    EXPECT_EQ(e.find("is not a NUT"), std::string::npos);
}

// Promotion contents that are no NUT give no pictures: the line says so and the promotion page ends at once,
// the next page following on its heels.
TEST_F(AttractRoadProgram, PromotionContentsThatAreNoNutEndThePageAtOnce) {
    serve_promotion("these bytes are no NUT file");
    const test::RaceRun r = run(2500);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string& e = r.err;
    const LogOnFailure show{e};
    size_t at = after(e, "flow: net: contents 31 (type 1): ", 0);
    at = after(e, "attract page 7 starts\n", at);
    after(e, "flow: promotion contents 31 is not a NUT\n", at);
    EXPECT_EQ(e.find("flow: B041_1: promotion contents 31"), std::string::npos);
    // The page after it starts within a few ticks of it.
    const std::regex started(R"(flow: frame (\d+): attract page (\d+) starts\n)");
    std::vector<std::pair<int, int>> pages;  // frame, page
    for (auto it = std::sregex_iterator(e.begin(), e.end(), started); it != std::sregex_iterator(); ++it)
        pages.emplace_back(std::stoi((*it)[1]), std::stoi((*it)[2]));
    const auto seven = std::find_if(pages.begin(), pages.end(), [](const auto& p) { return p.second == 7; });
    ASSERT_NE(seven, pages.end());
    ASSERT_NE(seven + 1, pages.end()) << "no page after the promotion";
    EXPECT_LE((seven + 1)->first - seven->first, 5) << "the promotion page ended at once";
}

// A promotion file of more pictures than the layout has places for (four in the synthetic folder): the page
// shows the first four, one line says what has no place, and each of them stays 180 frames, not a frame
// each for forty pictures.
TEST_F(AttractRoadProgram, APromotionFileOfManyPicturesShowsThoseTheLayoutHasPlacesFor) {
    serve_promotion(promotion_nut(40));
    const test::RaceRun r = run(2500);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string& e = r.err;
    const LogOnFailure show{e};
    size_t at = after(e, "attract page 7 starts\n", 0);
    at = after(e, "flow: B041_01_PROMO_SEL00 lacks b041_01_promo_img04.tga: 4 of 40 promotion pictures shown\n", at);
    after(e, "flow: B041_1: promotion contents 31, 4 pictures, 180 frames each\n", at);
    EXPECT_EQ(test::count_of(e, " lacks "), 1);
}

// In the store tournament's fourth round (the regional round) with one shop in Tokyo and one in Osaka:
// after the logo the tournament page lists the shops region by region, a page each. Its layout here never
// reports its out-animation done: the page brings it out at its counter 2 x 540 - 57 = 1023 and ends 120
// ticks later, counted from that tick; the next page starts on the tick after.
TEST_F(AttractRoadProgram, TheStoreTournamentPageListsTheShopsByRegion) {
    game.write("data_jp/flash/DRIVE/ghost_battle/B175_05_RANKING00.LMD", test::first_item_square_lmd([](test::AsAsm&) {}));
    W times;
    times.u(1, 4);
    const int fields[10] = {2, 3, 4, 5, 6, 7, 9, 10, 15, 16};
    // The seventh time has passed, the eighth is a day ahead: the open part of round 4.
    for (int i = 0; i < 10; ++i) times.u(fields[i], i < 7 ? now - uint64_t(10 - i) * kDay : now + uint64_t(i - 6) * kDay);
    server.with_state([&](test::GsState& s) {
        s.blobs["register_system_info"] = W().s(37, W().s(1, times.bytes).u(3, 1).u(4, 1).u(5, 1).bytes).bytes;
        s.blobs["ghost_koshien_participating_shop"] =
            W().s(3, W().s(1, "Tokyo Arcade").u(2, 13).bytes).s(3, W().s(1, "Osaka Arcade").u(2, 27).bytes).bytes;
    });
    const test::RaceRun r = run(3600);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string& e = r.err;
    const LogOnFailure show{e};
    size_t at = after(e, "flow: net: ghost_koshien_participating_shop: round 4, 2 shops\n", 0);
    at = after(e, "attract page 11 starts\n", at);
    at = after(e, ": attract B175_5 (Koshien round 4, 2 shops, 2 pages, states ", at);
    at = after(e, ": attract B175_5 page 1\n", at);
    after(e, "attract page 5 starts\n", at);
    // The flow frame of the first page start after `from` (its line's end returned through `from`).
    const auto page_start = [&e](size_t& from) {
        const size_t at = e.find(" starts\n", e.find(": attract page ", from));
        const size_t line = e.rfind("flow: frame ", at);
        from = at + 1;
        return std::atoi(e.c_str() + line + 12);
    };
    size_t from = e.find(": attract page 11 starts\n");
    ASSERT_NE(from, std::string::npos);
    from = e.rfind('\n', from) + 1;
    const int store = page_start(from);
    EXPECT_EQ(page_start(from) - store, 1023 + 120 + 1);
    EXPECT_NE(server.count("ghost_koshien_participating_shop"), 0u);
}

}  // namespace
}  // namespace vl
