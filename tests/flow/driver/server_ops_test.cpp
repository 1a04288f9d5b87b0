// The menus' server operations against the test game server: the request queue, the card touch, play
// start, result save and car update chained, car entry and transfer, crowns, and what each does offline or
// when the server stops answering.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <future>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/game_server.h"
#include "fixtures/race_files_writer.h"
#include "fixtures/temp_dir.h"
#include "flow/driver/flow_race.h"
#include "flow/results/ghost_ramps.h"
#include "flow/card/ghost_files.h"
#include "flow/card/menu_session.h"
#include "flow/driver/net_wait.h"
#include "flow/server/server_cars.h"
#include "flow/server/server_crowns.h"
#include "flow/server/server_entry.h"
#include "flow/server/server_ghosts.h"
#include "flow/server/server_play.h"
#include "flow/server/server_queue.h"
#include "flow/server/server_results.h"
#include "flow/server/server_session.h"
#include "net/client.h"
#include "net/ta_record.h"

namespace vl {
namespace {

using pb::Message;
using pb::Writer;
using test::GameServer;
using test::GsState;

const test::ScopedEnv g_no_proxy("no_proxy", "127.0.0.1");
constexpr const char* kCode = "11112222333344445555";

net::Config config_for(const std::string& url, int async = 0) {
    net::Config c;
    c.server = url;
    c.access_code = kCode;
    c.chip_id = "VL00123456789012";
    c.timeout = 5;
    c.async = async;
    return c;
}

// Every test starts from a fresh session, an empty queue and the server off.
class ServerOps : public testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override {
        net_wait(ctx, true);
        reset();
    }
    void reset() {
        net::configure(net::Config{});
        server_session_reset();
        net_ta() = NetTaRecord{};
        ctx = FlowContext{};
    }
    // A user of the access code with cars made from `names`, each with the given load_car extras.
    uint32_t add_user(GameServer& server, const std::vector<std::string>& names, uint32_t deleted_index = 99) {
        return server.with_state([&](GsState& s) {
            test::GsUser& user = s.add_user(kCode);
            for (size_t i = 0; i < names.size(); ++i) {
                test::GsCar& car = s.add_car(user.id, test::gs_car_message(names[i], 1, 2, 3, 10, 10, 8));
                if (i == deleted_index) user.deleted.push_back(car.id);
            }
            return user.id;
        });
    }
    void touch() {
        ASSERT_TRUE(net_card_touch(ctx));
        net_wait(ctx, true);
    }
    // The server on, a user at it with the one car "Alpha", and that card touched.
    void sign_in(GameServer& server) {
        net::configure(config_for(server.url()));
        add_user(server, {"Alpha"});
        touch();
    }

    FlowContext ctx;
};

Message parsed(const std::string& bytes) {
    Message m;
    EXPECT_TRUE(m.parse(bytes));
    return m;
}

TEST_F(ServerOps, QueueAppliesAnswersInRequestOrderAndCountsWaitingFrames) {
    net::configure(config_for("http://127.0.0.1:1", 1));
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    std::vector<int> applied;
    net_submit("first", [gate] { gate.wait(); }, [&](FlowContext&) { applied.push_back(1); });
    net_submit("second", [] {}, [&](FlowContext&) { applied.push_back(2); });
    testing::internal::CaptureStderr();
    for (int i = 0; i < 40; ++i) {
        EXPECT_FALSE(net_wait_window(ctx, 3));
        EXPECT_EQ(ctx.wait_layout, 3);
        ctx.wait_layout = -1;
    }
    EXPECT_TRUE(applied.empty()) << "nothing is applied before the oldest answer";
    release.set_value();
    EXPECT_TRUE(net_wait(ctx, true));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(applied, (std::vector<int>{1, 2}));
    EXPECT_NE(log.find("flow: net: first answered after 40 frames"), std::string::npos) << log;
    EXPECT_EQ(net_pending(), 0u);

    // An answer that sets an error kind: the wait reports it and the connecting window is not asked for.
    net_submit("failing", [] {}, [](FlowContext& c) { net_fail_window(c, "failing", 0); });
    net_submit("after", [] {}, [&](FlowContext&) { applied.push_back(3); });
    net_wait(ctx, true);
    EXPECT_FALSE(net_wait_window(ctx, 5));
    EXPECT_EQ(ctx.wait_layout, -1);
    EXPECT_EQ(applied.back(), 3) << "later answers still apply";
}

TEST_F(ServerOps, WithTheServerOffNothingIsSentOrQueued) {
    EXPECT_FALSE(net_card_touch(ctx));
    ctx.card.cars.push_back(FlowCar{});
    net_prepare_play(ctx);
    ctx.stamp_due = 3;
    net_start_play(ctx);
    EXPECT_EQ(ctx.stamp_due, 0) << "the per-race lists are cleared even offline";
    net_save_result(ctx);
    net_update_car(ctx, "custom colour");
    net_clear_user(ctx);
    EXPECT_FALSE(net_car_entry(ctx));
    const auto transfer = net_start_transfer(ctx);
    EXPECT_TRUE(transfer->done);
    EXPECT_FALSE(transfer->ok);
    std::vector<NetGhost> crowns(1);
    EXPECT_FALSE(net_crown_list(ctx, crowns));
    EXPECT_TRUE(crowns.empty());
    ctx.crown_prepared = true;
    EXPECT_FALSE(net_crown_prepare(ctx));
    EXPECT_FALSE(ctx.crown_prepared);
    EXPECT_EQ(net_pending(), 0u);
    EXPECT_TRUE(net_wait(ctx, false));
    EXPECT_TRUE(net_wait_window(ctx, 2));
    EXPECT_TRUE(net_user_registered());
    EXPECT_EQ(net_transfer_state(), 0);
    server_session().transfer_notice = true;
    EXPECT_FALSE(net_transfer_notice());
    EXPECT_FALSE(server_session().transfer_notice) << "the notice flag is cleared";
    std::vector<BingoPrize> prizes(2);
    EXPECT_FALSE(net_previous_bingo_prize(prizes));
    EXPECT_TRUE(prizes.empty());
}

// The whole play against the server over TLS with a test authority: card touch, play start, result save
// and car update, each answer changing what the next request sends.
TEST_F(ServerOps, CardTouchPlayStartResultSaveAndCarUpdateChain) {
    GameServer server(true);
    const test::ScopedEnv ca("SSL_CERT_FILE", server.ca_file());
    net::configure(config_for(server.url()));
    const uint32_t user = add_user(server, {"Alpha", "Beta", "Gamma"}, 1);
    server.with_state([](GsState& s) {
        s.users.begin()->second.extra = Writer()
                                            .s(13, Writer().u(1, 203).u(2, 5).u(3, 71).bytes)
                                            .s(13, Writer().u(1, 203).u(2, 2).u(3, 72).bytes)
                                            .s(13, Writer().u(1, 203).u(2, 9).u(3, 73).bytes)
                                            .bytes;
        s.cars.begin()->second.history = Writer().s(2, Writer().u(1, 25).u(2, 1000).bytes)
                                             .s(2, Writer().u(1, 3).u(2, 0).bytes)
                                             .s(2, Writer().u(1, 1).u(2, 61000).u(5, 4).u(6, 90).bytes)
                                             .u(7, 12000)
                                             .bytes;
        for (int i = 0; i < 30; ++i) s.cars.begin()->second.history += Writer().u(8, 1).bytes;
    });
    ctx.car_index = 3;
    touch();
    ASSERT_EQ(ctx.net_error, -1);
    const ServerSession& session = server_session();
    EXPECT_EQ(session.user_id, user);
    ASSERT_EQ(ctx.card.cars.size(), 2u) << "the car marked for deletion is left out";
    EXPECT_EQ(ctx.card.cars[0].driver, "Alpha");
    EXPECT_EQ(ctx.card.cars[1].driver, "Gamma");
    EXPECT_EQ(ctx.card.driver, "Alpha");
    EXPECT_EQ(session.car_ids.size(), 2u);
    EXPECT_EQ(ctx.car_index, 0) << "an index beyond the cars falls back to the first";
    EXPECT_EQ(ctx.card.tickets, 1);
    EXPECT_EQ(ctx.card.tickets_600, 1);
    const FlowCar& first = ctx.card.cars[0];
    EXPECT_EQ(first.stamp_sheet_count, 9999);
    EXPECT_EQ(first.stamp_sheet.size(), 25u);
    ASSERT_EQ(first.time_attack.size(), 1u) << "course 25 and time 0 are no records";
    EXPECT_EQ(first.time_attack[0].first, "C1Out");
    EXPECT_TRUE(ctx.card.server_card);
    EXPECT_EQ(ctx.card.rank_of("C1Out", 0).rank, 4);

    // Play start of a story race: only the user's session for 600 seconds.
    ctx.mode = 1;
    net_prepare_play(ctx);
    net_start_play(ctx);
    net_wait(ctx, true);
    ASSERT_EQ(server.count("update_user_session"), 1u);
    EXPECT_EQ(parsed(server.bodies("update_user_session")[0]).u(7, 0), 600u);
    EXPECT_EQ(server.count("load_time_attack_record") + server.count("load_ghost_battle_info"), 0u);

    // Result save: the story block, and the new item once only.
    FlowCar& car = ctx.card.cars[0];
    car.items.emplace_back(5, 12);
    car.titles.push_back("Night Runner");
    car.story.st_clear_count = 7;
    net_save_result(ctx);
    net_wait(ctx, true);
    ASSERT_EQ(ctx.net_error, -1);
    ASSERT_EQ(server.count("save_game_result"), 1u);
    const Message save = parsed(server.bodies("save_game_result")[0]);
    EXPECT_EQ(save.u(1, 0), session.car_ids[0]);
    EXPECT_EQ(save.u(2, 0), 1u);
    EXPECT_EQ(save.ms(13).size(), 1u);
    EXPECT_EQ(save.ss(15), (std::vector<std::string>{"Night Runner"}));
    EXPECT_EQ(save.m(22).u(5, 0), 7u);
    EXPECT_FALSE(save.has(23) || save.has(24) || save.has(25));
    net_save_result(ctx);
    net_wait(ctx, true);
    const Message again = parsed(server.bodies("save_game_result")[1]);
    EXPECT_TRUE(again.ms(13).empty()) << "a saved item is known to the server";
    EXPECT_TRUE(again.ss(15).empty());

    // Car update: the server keeps the new car message.
    car.custom_color = 9;
    car.items.emplace_back(5, 13);
    net_update_car(ctx, "custom colour");
    net_wait(ctx, true);
    ASSERT_EQ(server.count("update_car"), 1u);
    const Message update = parsed(server.bodies("update_car")[0]);
    EXPECT_EQ(update.ms(4).size(), 1u) << "only the item the server lacks";
    EXPECT_EQ(parsed(update.s(2)).u(9, 0), 9u);
    EXPECT_EQ(net_car_of_bytes(update.s(2)).custom_color, 9);
}

// The user's car list names a car twice: the last entry's driver counts. A second card in one run sees
// the bingo chance popup again.
TEST_F(ServerOps, CardTouchTakesTheLastDriverOfACarAndForgetsTheChanceSeen) {
    GameServer server;
    net::configure(config_for(server.url()));
    add_user(server, {"Alpha"});
    server.with_state([](GsState& s) {
        const uint32_t id = s.cars.begin()->first;
        s.users.begin()->second.extra = Writer().s(11, Writer().u(1, id).s(4, "Later").bytes).bytes;
    });
    ctx.bingo_chance_seen = true;
    ctx.bingo_chance_rolled = true;
    touch();
    ASSERT_EQ(ctx.net_error, -1);
    ASSERT_FALSE(ctx.card.cars.empty());
    EXPECT_EQ(ctx.card.cars[0].driver, "Later");
    EXPECT_FALSE(ctx.bingo_chance_seen);
    EXPECT_FALSE(ctx.bingo_chance_rolled);
}

TEST_F(ServerOps, CardTouchFailures) {
    GameServer server;
    net::configure(config_for(server.url()));
    add_user(server, {"Alpha"});
    const FlowCard before = ctx.card;

    // A card error of the server: the card screen shows it, no network window.
    server.answer_raw("load_user", Writer().u(1, 5).bytes);
    touch();
    EXPECT_EQ(ctx.card_error, 14);
    EXPECT_EQ(ctx.net_error, -1);
    EXPECT_FALSE(ctx.touch_failed);

    // An unknown user twice: the second answer's error fails the touch with the network window.
    server.answer_raw("load_user", std::nullopt);
    server.on_method("load_user", [n = 0](GsState&, const test::GsCall&, Writer& a) mutable {
        a.u(1, n++ == 0 ? 0 : 7);
        return std::optional<test::HttpReply>{};
    });
    ctx.card_error = 0;
    touch();
    EXPECT_EQ(server.count("load_user"), 3u);
    EXPECT_TRUE(ctx.touch_failed);
    EXPECT_EQ(ctx.net_error, 1);
    EXPECT_EQ(ctx.card.driver, before.driver) << "a failed touch leaves the card";

    // A hostile answer (more items than any card holds) is refused the same way.
    ctx = FlowContext{};
    Writer hostile;
    hostile.u(1, 0).u(6, 5);
    for (int i = 0; i < 5000; ++i) hostile.s(13, Writer().u(1, 203).u(2, 5).bytes);
    server.answer_raw("load_user", hostile.bytes);
    touch();
    EXPECT_EQ(ctx.net_error, 1);
    EXPECT_EQ(server_session().user_id, 0u);

    // A user listing more cars than a card can hold costs at most kMaxServerCars car reads.
    Writer many;
    many.u(1, 0).u(6, 5);
    for (int i = 0; i < 100; ++i) many.s(11, Writer().u(1, 90000 + i).bytes);
    server.answer_raw("load_user", many.bytes);
    server.on_method("load_car", [](GsState&, const test::GsCall& call, Writer& a) {
        a.u(1, 0).s(2, Writer().u(1, call.request.u(1, 0)).bytes + test::gs_car_message("Any", 1, 2, 3, 10, 10, 8));
        return std::optional<test::HttpReply>{};
    });
    const size_t cars_before = server.count("load_car");
    ctx = FlowContext{};
    touch();
    EXPECT_EQ(server.count("load_car") - cars_before, kMaxServerCars);
}

// A listed car the server cannot hand over (its answer cut short, an error code, bytes that are no answer)
// fails the whole touch with the network window: the card is never shown without it. A car about to be
// deleted is not shown anyway, and its failed read costs nothing.
TEST_F(ServerOps, ACarTheServerCannotHandOverFailsTheTouch) {
    GameServer server;
    net::configure(config_for(server.url()));
    add_user(server, {"Alpha", "Beta", "Gamma"}, 2);
    test::HttpReply cut;
    cut.body = Writer().u(1, 0).s(2, test::gs_car_message("Beta", 1, 2, 3, 10, 10, 8)).bytes;
    cut.claimed_length = int64_t(cut.body.size()) + 100;
    test::HttpReply refused;
    refused.body = Writer().u(1, 3).bytes;
    test::HttpReply junk;
    junk.body = std::string("\xff\xff\xff\xff", 4);
    const std::pair<const char*, test::HttpReply> cases[] = {{"cut", cut}, {"error code", refused}, {"junk", junk}};
    for (const auto& [what, reply] : cases) {
        SCOPED_TRACE(what);
        reset();
        net::configure(config_for(server.url()));
        ctx.card.driver = "Before";
        server.fail_next("load_car", 1, reply);  // the first car's read
        touch();
        EXPECT_TRUE(ctx.touch_failed);
        EXPECT_EQ(ctx.net_error, 1);
        EXPECT_EQ(ctx.card.driver, "Before") << "the card stays as it was";
        EXPECT_EQ(server_session().user_id, 0u);
    }
    // The car to be deleted (the third) fails to load: the other two make the card.
    reset();
    net::configure(config_for(server.url()));
    const size_t reads = server.count("load_car");
    server.on_method("load_car", [&, n = 0](GsState& s, const test::GsCall& call, Writer& a) mutable {
        if (++n == 3) {
            a.u(1, 3);
            return std::optional<test::HttpReply>{};
        }
        a.u(1, 0).s(2, s.car(uint32_t(call.request.u(1, 0)))->message);
        return std::optional<test::HttpReply>{};
    });
    touch();
    EXPECT_EQ(server.count("load_car") - reads, 3u);
    EXPECT_FALSE(ctx.touch_failed);
    EXPECT_EQ(ctx.card.cars.size(), 2u);
}

TEST_F(ServerOps, AServerThatStopsAnsweringKeepsTheResultForTheNextSave) {
    GameServer server;
    sign_in(server);
    ASSERT_EQ(ctx.card.cars.size(), 1u);
    ctx.mode = 2;
    ctx.card.cars[0].items.emplace_back(3, 4);
    const std::string line = "flow: net: save_game_result failed: network error window (B021 kind 0)\n";
    server.stop_answering_after(0);
    testing::internal::CaptureStderr();
    net_save_result(ctx);
    EXPECT_FALSE(net_wait(ctx, true));
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(ctx.net_error, 0) << "the error window's kind 0";
    EXPECT_NE(log.find(line), std::string::npos) << log;
    server.resume();
    // An answer with an error code is a failed save all the same.
    ctx.net_error = -1;
    server.answer_raw("save_game_result", Writer().u(1, 3).bytes);
    testing::internal::CaptureStderr();
    net_save_result(ctx);
    net_wait(ctx, true);
    log = testing::internal::GetCapturedStderr();
    server.answer_raw("save_game_result", std::nullopt);
    EXPECT_EQ(ctx.net_error, 0);
    EXPECT_NE(log.find(line), std::string::npos) << log;
    ctx.net_error = -1;
    net_save_result(ctx);
    EXPECT_TRUE(net_wait(ctx, true));
    const std::vector<std::string> saves = server.bodies("save_game_result");
    ASSERT_GE(saves.size(), 2u);
    EXPECT_EQ(parsed(saves.back()).ms(13).size(), 1u) << "the unsaved item goes out again, after two failed saves";
    EXPECT_FALSE(parsed(saves.back()).has(23)) << "no time-attack block without a goal";

    // A card touch the server no longer answers: the network window, the menus go on.
    server.stop_answering_after(0);
    touch();
    EXPECT_EQ(ctx.net_error, 1);
    EXPECT_TRUE(ctx.touch_failed);
}

TEST_F(ServerOps, AServerThatTricklesOrNeverEndsItsAnswerIsCutAtItsBounds) {
    GameServer server;
    add_user(server, {"Alpha"});
    // A whole answer byte by byte would take minutes: a one-second time-out cuts it. A body without end stops
    // at the body limit, not in memory; its time-out is far beyond what reading the limit takes on a loaded
    // machine, so the limit is what ends it.
    test::HttpReply trickle;
    trickle.body = std::string(3000, '\x08');
    trickle.byte_pause_ms = 20;
    test::HttpReply endless;
    endless.body = std::string(size_t(1) << 16, '\x0A');
    endless.chunked = true;
    endless.repeat = SIZE_MAX;
    struct Case {
        const char* what;
        test::HttpReply reply;
        int timeout;
        const char* failure;
    };
    const Case cases[] = {
        {"byte by byte", trickle, 1, "(curl 28)"},
        {"endless", endless, 600, "answer larger than 67108864 bytes"},
    };
    for (const Case& k : cases) {
        net::Config c = config_for(server.url());
        c.timeout = k.timeout;
        net::configure(c);
        ctx = FlowContext{};
        server.fail_next("load_user", 1, k.reply);
        testing::internal::CaptureStderr();
        touch();
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("/method/load_user failed: "), std::string::npos) << k.what << "\n" << log;
        EXPECT_NE(log.find(k.failure), std::string::npos) << k.what << "\n" << log;
        EXPECT_EQ(ctx.net_error, 1) << k.what << ": the network window, the card screen is left";
        EXPECT_TRUE(ctx.touch_failed) << k.what;
    }
    ctx = FlowContext{};
    touch();
    EXPECT_FALSE(ctx.touch_failed) << "the next touch is answered as always";
    EXPECT_EQ(ctx.net_error, -1);
}

TEST_F(ServerOps, TimeAttackRecordAndGhostBattleInfo) {
    GameServer server;
    sign_in(server);
    ASSERT_EQ(ctx.card.cars.size(), 1u);
    ctx.mode = 2;
    ctx.ta_course = "NoSuchCourse";
    net_prepare_play(ctx);
    net_wait(ctx, true);
    EXPECT_EQ(server.count("load_time_attack_record"), 0u);
    EXPECT_FALSE(net_ta().loaded);

    // The model key must be in the car sheet table to be asked for; without the game's files the
    // request is not made, which this run shows, and the answer's reading is shown below by hand.
    ctx.ta_course = "C1In";
    net_prepare_play(ctx);
    net_wait(ctx, true);
    EXPECT_EQ(server.count("load_time_attack_record"), 0u);

    ctx.mode = 3;
    ctx.ghost_mode = 1;
    ctx.stamps_added = 4;
    server.with_state([](GsState& s) {
        s.cars.begin()->second.battle_info =
            Writer().s(3, Writer().s(1, Writer().u(1, 777).bytes).u(3, 2).bytes).s(3, Writer().u(3, 1).bytes).u(7, 3).u(8, 1).bytes;
    });
    net_start_play(ctx);
    net_wait(ctx, true);
    EXPECT_EQ(ctx.stamps_added, 0);
    EXPECT_EQ(parsed(server.bodies("update_user_session").back()).u(7, 0), 900u);
    EXPECT_EQ(ctx.challengers, 1);
    EXPECT_EQ(ctx.card.cars[0].stamp_sheet_count, 3);
}

TEST_F(ServerOps, TheServersTimeAttackRecordReplacesASlowerOne) {
    GameServer server;
    sign_in(server);
    ASSERT_EQ(ctx.card.cars.size(), 1u);
    const std::vector<NetSpecIds> before = net_car_specs();
    set_net_car_specs({{"PLC_TEST_CAR_SPEC_A", 3, 77, 5, false}});
    server.on_method("load_time_attack_record", [](GsState&, const test::GsCall&, Writer& a) {
        a.u(1, 0).u(2, 59000).u(2, 61000).u(3, 61000).u(4, 61000).u(5, 1000);
        return std::optional<test::HttpReply>{};
    });
    FlowCar& car = ctx.card.cars[0];
    car.player_car = "PLC_TEST_CAR_SPEC_A";
    car.tune_power = 12;
    FlowTaRecord slow;
    slow.time = 62000;
    car.time_attack = {{"RingLeft", slow}};
    ctx.mode = 2;
    ctx.ta_course = "RingLeft";
    testing::internal::CaptureStderr();
    net_prepare_play(ctx);
    net_wait(ctx, true);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("flow: net: time attack record RingLeft: 61000 ms\n"), std::string::npos) << log;
    ASSERT_EQ(server.count("load_time_attack_record"), 1u);
    const Message request = parsed(server.bodies("load_time_attack_record")[0]);
    EXPECT_EQ(request.u(2, 0), 77u);
    EXPECT_EQ(request.u(3, 0), 2u);
    EXPECT_TRUE(net_ta().loaded);
    EXPECT_EQ(net_ta().national, (std::vector<int>{59000, 61000}));
    EXPECT_EQ(car.ta_record("RingLeft")->time, 61000);
    EXPECT_EQ(car.ta_record("RingLeft")->sections[0], 1000);
    EXPECT_EQ(car.ta_record("RingLeft")->tune_power, 12) << "with the car's present tune";

    car.time_attack[0].second.time = 60000;
    testing::internal::CaptureStderr();
    net_prepare_play(ctx);
    net_wait(ctx, true);
    log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(car.ta_record("RingLeft")->time, 60000) << "a faster own record is kept";
    EXPECT_NE(log.find("flow: net: time attack record RingLeft: 61000 ms\n"), std::string::npos)
        << "the line tells the server's time\n" << log;
    EXPECT_EQ(net_player_car(77, 5), "PLC_TEST_CAR_SPEC_A");
    set_net_car_specs(before);
}

// The race start's ghost-battle information becomes the selected car's target table: a table an earlier
// search left for the car is replaced by it, and a card touch takes it away again.
TEST_F(ServerOps, TheRaceStartsBattleInfoRefillsTheTargetTable) {
    GameServer server;
    sign_in(server);
    ASSERT_EQ(ctx.card.cars.size(), 1u);
    const uint32_t own = server_session().car_ids.at(0);
    const auto challenger = [](uint32_t car, uint64_t value) {
        return Writer().s(1, Writer().u(1, car).bytes).u(3, value).si(4, -300).bytes;
    };
    fill_target_table(own, parsed(Writer().u(1, 0).s(3, challenger(555, 1)).bytes));
    server.with_state([&](GsState& s) {
        s.cars.begin()->second.battle_info =
            Writer().s(3, challenger(777, 2)).s(4, Writer().s(1, Writer().u(1, 778).bytes).u(2, 3).bytes).bytes;
    });
    ctx.mode = 3;
    ctx.ghost_mode = 1;
    net_start_play(ctx);
    net_wait(ctx, true);
    NetTargetRecord record;
    EXPECT_FALSE(net_target_record(ctx, 555, record)) << "the search's table is replaced";
    ASSERT_TRUE(net_target_record(ctx, 777, record));
    EXPECT_TRUE(record.challenger);
    EXPECT_EQ(record.challenge_value, 2u);
    EXPECT_EQ(record.lead, -300);
    ASSERT_TRUE(net_target_record(ctx, 778, record));
    EXPECT_EQ(net_revenge_mark(record), 4);
    touch();
    EXPECT_FALSE(net_target_record(ctx, 777, record)) << "a card touch clears the table";
}

// A lock, time-attack record or ghost-battle information that fails (no answer, or an error code) only logs,
// the battle information not even that: no error window, and the race goes on with the card's data.
TEST_F(ServerOps, PlayStartFailuresOnlyLog) {
    GameServer server;
    sign_in(server);
    ASSERT_EQ(ctx.card.cars.size(), 1u);
    const std::vector<NetSpecIds> specs = net_car_specs();
    set_net_car_specs({{"PLC_TEST_CAR_SPEC_A", 3, 77, 5, false}});
    FlowCar& car = ctx.card.cars[0];
    car.player_car = "PLC_TEST_CAR_SPEC_A";
    FlowTaRecord own_record;
    own_record.time = 62000;
    car.time_attack = {{"RingLeft", own_record}};
    struct Case {
        const char* method;
        int mode, ghost_mode;
        const char* line;  // nullptr: nothing is logged
        bool start;        // asked at the race start (else when the race is asked for)
    };
    const Case cases[] = {
        {"lock_wanted", 3, 7, "flow: net: lock_wanted 4242: response error\n", false},
        {"load_time_attack_record", 2, 0, "flow: net: load_time_attack_record failed: the card's ranking\n", false},
        {"load_ghost_battle_info", 3, 1, nullptr, true},
    };
    // The server's answer names a challenger and a stamp sheet, which must not be taken with an error code.
    const std::string error_answer = Writer()
                                         .u(1, 5)
                                         .s(3, Writer().s(1, Writer().u(1, 777).bytes).u(3, 2).bytes)
                                         .u(2, 59000)
                                         .u(4, 61000)
                                         .u(7, 9)
                                         .bytes;
    test::HttpReply down;
    down.status = 500;
    for (const Case& c : cases) {
        for (const bool answered : {false, true}) {
            const std::string what = std::string(c.method) + (answered ? " (error code)" : " (no answer)");
            if (answered) server.answer_raw(c.method, error_answer);
            else server.fail_next(c.method, 1, down);
            ctx.mode = c.mode;
            ctx.ghost_mode = c.ghost_mode;
            ctx.pick.wanted = 4242;
            ctx.ta_course = "RingLeft";
            ctx.challengers = 2;
            car.stamp_sheet_count = 5;
            const size_t asked = server.count(c.method);
            testing::internal::CaptureStderr();
            if (c.start) net_start_play(ctx);
            else net_prepare_play(ctx);
            net_wait(ctx, true);
            const std::string log = testing::internal::GetCapturedStderr();
            server.answer_raw(c.method, std::nullopt);
            EXPECT_EQ(server.count(c.method), asked + 1) << what;
            if (c.line) EXPECT_NE(log.find(c.line), std::string::npos) << what << "\n" << log;
            EXPECT_EQ(log.find("flow: net: ghost battle info"), std::string::npos) << what << "\n" << log;
            EXPECT_EQ(log.find("failed: network error window"), std::string::npos) << what << "\n" << log;
            EXPECT_EQ(ctx.net_error, -1) << what;
            EXPECT_FALSE(net_ta().loaded) << what;
            EXPECT_EQ(car.ta_record("RingLeft")->time, 62000) << what;
            EXPECT_EQ(ctx.challengers, 2) << what;
            EXPECT_EQ(car.stamp_sheet_count, 5) << what;
            NetTargetRecord record;
            EXPECT_FALSE(net_target_record(ctx, 777, record)) << what;
        }
    }
    set_net_car_specs(specs);
}

// A ghost battle's save registers the run kept for the ramp as a trail; a run that did not reach the goal or
// a file that is no sampling registers nothing, and a failed registration or competition ranking is only
// logged: each time the save itself goes out and counts as done.
TEST_F(ServerOps, AGhostSaveRegistersOnlyAKeptSamplingAndOnlyLogsWhatFailsAfter) {
    GameServer server;
    sign_in(server);
    test::TempDir dir;
    ctx.card_path = dir.file("1.json");
    const std::string ramp = flow_ghost_ramps()[0];
    const std::string file = ghost_dir(ctx) + "/run.sampling";
    const std::string good = test::ramp_trail(ramp);
    FlowCar& car = ctx.card.cars.at(0);
    car.ghosts = {{ramp, "1.ghosts/run.sampling", "", "", 10, 10, 61000}};
    struct Case {
        const char* what;
        bool kept;
        std::string bytes;
        const char* failing;  // the call answered with HTTP 500, or null
        int ghost_mode;
        std::string line;
        size_t registrations;
    };
    const Case cases[] = {
        {"no goal", false, good, nullptr, 0, "flow: net: no trail to register (the run did not reach the goal)\n", 0},
        {"no sampling", true, "not a sampling", nullptr, 0,
         "flow: net: " + file + " is not a sampling (not a trail file): no trail registered\n", 0},
        {"registration fails", true, good, "register_ghost_trail", 0, "flow: net: register_ghost_trail failed\n", 1},
        {"ranking fails", true, good, "load_ghost_competition_ranking", 4,
         "flow: net: load_ghost_competition_ranking failed\n", 1},
    };
    test::HttpReply down;
    down.status = 500;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::write_text(file, c.bytes);
        ctx.mode = 3;
        ctx.ghost_mode = c.ghost_mode;
        ctx.competition_id = c.ghost_mode == 4 ? 7 : 0;
        ctx.pick = FlowGhostPick{};
        ctx.pick.ramp = ramp;
        ctx.pick.car_id = 600001;
        ctx.result.ghost_run_kept = c.kept;
        if (c.failing) server.fail_next(c.failing, 1, down);
        const size_t saves = server.count("save_game_result"), registered = server.count("register_ghost_trail");
        testing::internal::CaptureStderr();
        net_save_result(ctx);
        net_wait(ctx, true);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(server.count("save_game_result") - saves, 1u);
        EXPECT_EQ(server.count("register_ghost_trail") - registered, c.registrations);
        EXPECT_NE(log.find(c.line), std::string::npos) << log;
        EXPECT_NE(log.find("flow: net: saved car "), std::string::npos) << log;
        EXPECT_EQ(ctx.net_error, -1);
    }
}

// The saved car's line tells the mode number the result went with: ghost battles and versus races swap
// their numbers on the wire.
TEST_F(ServerOps, TheSavedCarsLineTellsTheModeSent) {
    GameServer server;
    sign_in(server);
    ASSERT_EQ(ctx.card.cars.size(), 1u);
    const std::pair<int, int> modes[] = {{1, 1}, {2, 2}, {3, 4}, {4, 3}};
    for (const auto& [menu, sent] : modes) {
        ctx.mode = menu;
        testing::internal::CaptureStderr();
        net_save_result(ctx);
        net_wait(ctx, true);
        const std::string log = testing::internal::GetCapturedStderr();
        ASSERT_EQ(ctx.net_error, -1) << menu << "\n" << log;
        EXPECT_EQ(parsed(server.bodies("save_game_result").back()).u(2, 0), uint64_t(sent)) << menu;
        const std::string line = "flow: net: saved car " + std::to_string(server_session().car_ids[0]) + ": mode " +
                                 std::to_string(sent) + ", ";
        EXPECT_NE(log.find(line), std::string::npos) << menu << "\n" << log;
    }
}

// A car update the server does not take (no answer, or an error code): the network error window with kind 0,
// and what the server knows of the car stays, so the next update sends the new item again.
TEST_F(ServerOps, AFailedCarUpdateShowsTheErrorWindowAndKeepsWhatTheServerKnows) {
    GameServer server;
    sign_in(server);
    ASSERT_EQ(ctx.card.cars.size(), 1u);
    const uint32_t id = server_session().car_ids[0];
    ctx.card.cars[0].items.emplace_back(5, 12);
    test::HttpReply down;
    down.status = 503;
    for (const bool answered : {false, true}) {
        if (answered) server.answer_raw("update_car", Writer().u(1, 4).bytes);
        else server.fail_next("update_car", 1, down);
        ctx.net_error = -1;
        testing::internal::CaptureStderr();
        net_update_car(ctx, "custom colour");
        net_wait(ctx, true);
        const std::string log = testing::internal::GetCapturedStderr();
        server.answer_raw("update_car", std::nullopt);
        EXPECT_EQ(ctx.net_error, 0) << answered;
        EXPECT_NE(log.find("flow: net: update_car failed: network error window (B021 kind 0)\n"), std::string::npos)
            << answered << "\n" << log;
        EXPECT_TRUE(server_session().known.at(id).items.empty()) << answered;
    }
    ctx.net_error = -1;
    net_update_car(ctx, "custom colour");
    net_wait(ctx, true);
    EXPECT_EQ(parsed(server.bodies("update_car").back()).ms(4).size(), 1u) << "the item goes out again";
    EXPECT_EQ(server_session().known.at(id).items.size(), 1u);
}

// The card touch logs a car's stamp sheet only when its count or its stamps are not empty.
TEST_F(ServerOps, TheStampSheetLineOnlyForASheetWithSomething) {
    GameServer server;
    net::configure(config_for(server.url()));
    add_user(server, {"Alpha"});
    const uint32_t id = server.with_state([](GsState& s) { return s.cars.begin()->first; });
    struct Case {
        std::string history;
        const char* line;  // nullptr: none
    };
    const Case cases[] = {
        {Writer().u(7, 0).bytes, nullptr},
        {Writer().u(7, 0).u(8, 4).bytes, "stamp sheet: 0 completed, 1 stamp(s) on the current one\n"},
        {Writer().u(7, 3).bytes, "stamp sheet: 3 completed, 0 stamp(s) on the current one\n"},
    };
    for (const Case& c : cases) {
        server.with_state([&](GsState& s) { s.cars.begin()->second.history = c.history; });
        testing::internal::CaptureStderr();
        touch();
        const std::string log = testing::internal::GetCapturedStderr();
        ASSERT_EQ(ctx.card.cars.size(), 1u) << log;
        const std::string car = "flow: net:   car " + std::to_string(id) + " ";
        if (c.line) EXPECT_NE(log.find(car + c.line), std::string::npos) << log;
        else EXPECT_EQ(log.find(car + "stamp sheet"), std::string::npos) << log;
    }
}

TEST_F(ServerOps, CarEntryPaysWithTheLastTicketAndFitsTheNewCarIn) {
    GameServer server;
    net::configure(config_for(server.url()));
    add_user(server, {"Alpha"});
    server.with_state([](GsState& s) {
        s.users.begin()->second.extra =
            Writer().s(13, Writer().u(1, 203).u(2, 4).u(3, 81).bytes).s(13, Writer().u(1, 203).u(2, 5).u(3, 82).bytes).bytes;
    });
    touch();
    FlowCar fresh;
    fresh.player_car = "PLC_NEW";
    fresh.name = "New";
    fresh.tune_power = fresh.tune_handling = 17;
    ctx.card.cars.insert(ctx.card.cars.begin(), fresh);
    ctx.card.server_ranks.push_back({0, "C1In", 1, 2, 3, 4});
    ctx.car_index = 0;
    const auto entry = net_car_entry(ctx);
    ASSERT_TRUE(entry);
    testing::internal::CaptureStderr();
    net_wait(ctx, true);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(entry->done);
    EXPECT_EQ(entry->error, 0);
    EXPECT_NE(log.find(" (PLC_NEW) for user "), std::string::npos) << "the new car's model key\n" << log;
    const Message create = parsed(server.bodies("create_car")[0]);
    EXPECT_EQ(create.u(12, 0), 82u) << "the last full-tune ticket";
    EXPECT_EQ(server_session().ticket_items, (std::vector<uint32_t>{81}));
    ASSERT_EQ(server_session().car_ids.size(), 2u);
    EXPECT_EQ(ctx.card.server_ranks[0].car, 1) << "ranks of later cars move up";

    // A refused entry: error 13, no window, the play goes on without the card.
    server.answer_raw("create_car", Writer().u(1, 2).bytes);
    const auto refused = net_car_entry(ctx);
    net_wait(ctx, true);
    EXPECT_EQ(refused->error, 13);
    EXPECT_EQ(ctx.net_error, -1);
    EXPECT_FALSE(ctx.card_in);
    EXPECT_EQ(server_session().ticket_items.size(), 1u);

    // The story the server carries over to the new car, its counts past the int range: held at its limit.
    server.answer_raw("create_car", Writer().u(1, 0).u(6, 77).u(8, 0xFFFFFFFF).u(9, 0xFFFFFFFF).u(10, 1ull << 40)
                                        .u(13, 0x80000000).u(14, 0xFFFFFFFF).bytes);
    ctx.card_in = true;
    ASSERT_TRUE(net_car_entry(ctx));
    net_wait(ctx, true);
    const FlowStory& carried = ctx.card.cars[0].story;
    EXPECT_EQ(carried.st_clear_bits, 0xFFFFFu);
    for (const int32_t v : {carried.st_clear_div_count, carried.st_clear_count, carried.st_consecutive_wins,
                            carried.st_consecutive_wins_max})
        EXPECT_EQ(v, INT32_MAX);
}

TEST_F(ServerOps, TransferWaitsBoundedAndReadsTheCard) {
    GameServer server;
    net::configure(config_for(server.url()));
    const uint32_t user = add_user(server, {"Alpha"});
    // A card without a transfer id is done at once, with the server on.
    testing::internal::CaptureStderr();
    const auto none = net_start_transfer(ctx);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "flow: net: start transfer: is new card (no kitocardport_am_id)\n");
    EXPECT_TRUE(none->done);
    EXPECT_FALSE(none->ok);
    EXPECT_EQ(server.count("start_transfer"), 0u);

    server_session().kitocard_id = 44;
    static int64_t slept = 0;
    set_transfer_sleep([](int64_t ms) { slept += ms; });
    server.with_state([user](GsState& s) {
        s.user(user)->kitocard_id = 44;
        s.transfer_interval = 3;
        s.user(user)->transfer_pending = 100;
    });
    testing::internal::CaptureStderr();
    auto late = net_start_transfer(ctx);
    net_wait(ctx, true);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(late->done);
    EXPECT_FALSE(late->ok);
    EXPECT_EQ(late->error, -2);
    EXPECT_EQ(slept, 12000) << "polls at 3, 6, 9 and 12 seconds";
    EXPECT_NE(log.find("flow: net: start transfer: failed (user 0, error -2)\n"), std::string::npos) << log;

    // The start that fails: no answer gives -1, an error code that code; a poll that fails gives -1.
    struct Case {
        const char* what;
        const char* call;        // answered with HTTP 500 (nullptr: start_transfer answers `code`)
        uint64_t code;
        int32_t error;
    };
    const Case cases[] = {
        {"no answer", "start_transfer", 0, -1},
        {"an error code", nullptr, 7, 7},
        {"a poll without answer", "load_user", 0, -1},
    };
    test::HttpReply down;
    down.status = 500;
    for (const Case& c : cases) {
        if (c.call) server.fail_next(c.call, 1, down);
        else server.answer_raw("start_transfer", Writer().u(1, c.code).bytes);
        testing::internal::CaptureStderr();
        auto failed = net_start_transfer(ctx);
        net_wait(ctx, true);
        log = testing::internal::GetCapturedStderr();
        server.answer_raw("start_transfer", std::nullopt);
        EXPECT_TRUE(failed->done) << c.what;
        EXPECT_FALSE(failed->ok) << c.what;
        EXPECT_EQ(failed->error, c.error) << c.what;
        EXPECT_NE(log.find("flow: net: start transfer: failed ("), std::string::npos) << c.what << "\n" << log;
        EXPECT_EQ(ctx.net_error, -1) << c.what << ": the wait screen decides what to show";
    }

    server.with_state([user](GsState& s) { s.user(user)->transfer_pending = 1; });
    auto done = net_start_transfer(ctx);
    net_wait(ctx, true);
    set_transfer_sleep(nullptr);
    EXPECT_TRUE(done->ok) << done->error;
    EXPECT_EQ(ctx.card.cars.size(), 1u);
}

TEST_F(ServerOps, CrownListLockAndDefaultHolders) {
    GameServer server;
    sign_in(server);
    const uint32_t own = server_session().car_ids.at(0);
    const std::string holder = test::gs_car_message("Holder", 1, 2, 3, 20, 21, 30);
    // The holders' car messages travel with the list (field 4).
    server.on_resource("crown_list", [](GsState& s, const test::GsCall&, Writer& a) {
        for (const test::GsCrown& c : s.crowns)
            a.s(1, Writer().u(1, c.car_id).u(2, uint64_t(c.area)).u(3, 5).s(4, c.car).bytes);
        return std::optional<test::HttpReply>{};
    });
    server.with_state([&](GsState& s) {
        s.crowns.push_back({600001, 18, Writer().u(1, 600001).bytes + holder, 0, 0});
        s.crowns.push_back({600002, 15, Writer().u(1, 600002).bytes + holder, 0, 0});
        s.crowns.push_back({own, 4, Writer().u(1, own).bytes + holder, 0, 0});
    });
    ctx.mode = 3;
    std::vector<NetGhost> ghosts;
    ASSERT_TRUE(net_crown_list(ctx, ghosts));
    ASSERT_EQ(ghosts.size(), 2u) << "area 15 has no ramp";
    EXPECT_EQ(ghosts[0].run.ramp, flow_ghost_ramps()[38]);
    EXPECT_EQ(ghosts[0].driver, "Holder");
    EXPECT_EQ(ghosts[0].car.tune_power, 20);
    EXPECT_EQ(ctx.crowns_held, 1u << 4);

    // The own car as the pick locks nothing; another holder is locked.
    ctx.ghost_mode = 3;
    ctx.pick.crown = 4;
    ctx.pick.car_id = own;
    EXPECT_TRUE(net_crown_prepare(ctx));
    EXPECT_FALSE(ctx.crown_race);
    ctx.pick.crown = 18;
    ctx.pick.car_id = 600001;
    net_crown_prepare(ctx);
    net_wait(ctx, true);
    EXPECT_TRUE(ctx.crown_race);
    EXPECT_EQ(server.count("lock_crown"), 1u);
}

// The lock's answer decides the crown flags; the trail that came is raced whatever the lock said, except
// when the crown is locked by someone else (no trail is asked for then) or its file cannot be made (which
// the log says).
TEST_F(ServerOps, CrownLockOutcomesAndTheTrail) {
    GameServer server;
    sign_in(server);
    test::TempDir dir;
    const std::string trail = test::ramp_trail(flow_ghost_ramps()[11]);  // a ramp of area 4
    server.with_state([&](GsState& s) {
        test::GsGhost g;
        g.car_id = 600001;
        g.area = 4;
        g.ramp = 11;
        g.path = 3;
        g.trail = trail;
        s.ghosts.push_back(g);
    });
    const std::string ramp = flow_ghost_ramps()[11];
    struct Case {
        const char* name;
        int lock;          // the answer's error code; -1: no answer (HTTP 500)
        bool list_fails;   // "crown_list" answers 500
        bool blocked;      // the ghost folder's name is taken by a file
        const char* line;  // the lock's line
        bool locked, refused, trail_read, raced;
    };
    const Case cases[] = {
        {"locked", 0, false, false, "flow: net: crown locked (area 4)\n", true, false, true, true},
        {"not the holder", 2, false, false, "flow: net: crown: not have crown (error 2)\n", false, false, true, true},
        {"illegal", 9, true, false, "flow: net: crown: illegal request (error 9)\n", false, false, true, true},
        {"locked by another", 5, false, false, "flow: net: crown: already locked (error 5): B071_7, no race\n", false,
         true, false, false},
        {"no answer", -1, false, false, "flow: net: crown: LockCrown: response error\n", false, false, true, true},
        {"no ghost folder", 0, false, true, "flow: net: crown locked (area 4)\n", true, false, true, false},
    };
    test::HttpReply down;
    down.status = 500;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.lock >= 0) server.answer_raw("lock_crown", Writer().u(1, uint64_t(c.lock)).bytes);
        else server.fail_next("lock_crown", 1, down);
        if (c.list_fails) server.fail_next("crown_list", 1, down);
        const std::string card = dir.file(std::string(c.name) + ".json");
        if (c.blocked) test::write_text(dir.file(std::string(c.name) + ".ghosts"), "a file");
        ctx.card_path = card;
        ctx.mode = 3;
        ctx.ghost_mode = 3;
        ctx.pick = FlowGhostPick{};
        ctx.pick.crown = 4;
        ctx.pick.car_id = 600001;
        ctx.crowns_held = 0x2;
        const size_t trails = server.count("ghost_trail");
        testing::internal::CaptureStderr();
        net_crown_prepare(ctx);
        net_wait(ctx, true);
        const std::string log = testing::internal::GetCapturedStderr();
        server.answer_raw("lock_crown", std::nullopt);
        EXPECT_NE(log.find(c.line), std::string::npos) << log;
        EXPECT_TRUE(ctx.crown_race);
        EXPECT_EQ(ctx.crown_locked, c.locked);
        EXPECT_EQ(ctx.crown_lock_failed, c.refused);
        EXPECT_EQ(ctx.crowns_held, c.list_fails ? 0x2u : 0u) << "a list that cannot be read leaves the areas";
        EXPECT_EQ(server.count("ghost_trail") - trails, c.trail_read ? 1u : 0u);
        const std::string file = ghost_dir(ctx) + "/net_crown_car600001_area4.sampling";
        if (c.raced) {
            EXPECT_EQ(ctx.pick.ghost_path, file);
            EXPECT_EQ(ctx.pick.ramp, ramp);
            EXPECT_EQ(test::read_text(file).value_or(""), trail);
            EXPECT_NE(log.find("flow: net: crown trail of car 600001: area 4, ramp 11 (" + ramp + "), path 3, " + std::to_string(trail.size()) + " bytes\n"),
                      std::string::npos)
                << log;
        } else {
            EXPECT_EQ(ctx.pick.ghost_path, "");
            EXPECT_EQ(ctx.pick.ramp, FlowGhostPick{}.ramp) << "the target is left as it was";
            if (c.blocked)  // the write that failed is said so
                EXPECT_NE(log.find("flow: net: crown: crown trail not written (cannot create a temporary file beside " +
                                   file + ": Not a directory): the DLL's target from "),
                          std::string::npos)
                    << log;
            else
                EXPECT_EQ(log.find("crown trail"), std::string::npos) << "nothing more is said: " << log;
        }
    }

    // A trail answer on a ramp of another area (area 0's ramp 2) is no run of the crown's area: the race goes
    // on against the logic's own target from the pick's ramp.
    server.with_state([&](GsState& s) {
        s.ghosts.back().ramp = 2;
        s.ghosts.back().trail = test::ramp_trail(flow_ghost_ramps()[2]);
    });
    ctx.card_path = dir.file("elsewhere.json");
    ctx.pick = FlowGhostPick{};
    ctx.pick.crown = 4;
    ctx.pick.car_id = 600001;
    ctx.pick.ramp = ramp;
    testing::internal::CaptureStderr();
    net_crown_prepare(ctx);
    net_wait(ctx, true);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("flow: net: crown trail of car 600001 refused (its ramp lies in another area)\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("flow: net: crown: can't get crown trail ("), std::string::npos) << log;
    EXPECT_EQ(ctx.pick.ramp, ramp);
    EXPECT_EQ(ctx.pick.ghost_path, "");
}

TEST(ServerCrowns, DefaultHolderRecordsAndAreaPaths) {
    std::vector<uint8_t> file(136 * 15, 0);
    uint8_t* r = file.data() + 11 * 136;  // area 18's record
    r[0] = 0x18, r[1] = 0xBC, r[2] = 0x9A, r[3] = 0x3B;  // car id 999,996,440
    std::memcpy(r + 8, "Crown King of the Bay", 21);   // runs past the 16-byte field
    r[28] = 7;
    r[84] = 24;
    std::memcpy(r + 96, "The Title\0junk", 14);
    r[124] = 50;
    r[128] = 0x23;
    DefaultCrown d;
    ASSERT_TRUE(default_crown_of(file, 18, d));
    EXPECT_EQ(d.driver, "Crown King of th");
    EXPECT_EQ(d.model, 7);
    EXPECT_EQ(d.tune_power, 24);
    EXPECT_EQ(d.title, "The Title");
    EXPECT_EQ(d.level, 50);
    EXPECT_EQ(d.aura, 0x23);
    EXPECT_EQ(d.car_id, 999996440u);
    EXPECT_FALSE(default_crown_of(std::vector<uint8_t>(136 * 14), 13, d)) << "record 14 lies past the end";
    EXPECT_FALSE(default_crown_of(file, 15, d));

    EXPECT_EQ(ghost_area_paths(0), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(ghost_area_paths(18), (std::vector<int>{56, 57}));
    EXPECT_EQ(ghost_area_paths(13), (std::vector<int>{64, 65}));
    EXPECT_EQ(ghost_ramp_of_path(24), 12);
    EXPECT_EQ(ghost_ramp_of_path(26), 13);
    EXPECT_EQ(flow_ghost_target_stage("C1In_Kandabashi"), 262);
    EXPECT_EQ(flow_ghost_target_stage("WtUp_Daikanchou"), 266);
    EXPECT_EQ(flow_ghost_target_stage("nowhere"), 262);
}

TEST(ServerCars, CarMessageWriteAndReadRules) {
    server_session_reset();
    FlowCar car;
    car.player_car = "PLC_NOT_IN_TABLE";
    car.level = 0;
    car.plate = "TOKYO,123";
    car.window_sticker = "off";
    Message m = parsed(net_car_message(car, "Driver", 0));
    EXPECT_FALSE(m.has(1) || m.has(2) || m.has(5) || m.has(6) || m.has(7));
    EXPECT_EQ(m.u(34, 9), 0u);
    EXPECT_EQ(m.u(49, 0), 1u);
    EXPECT_EQ(m.u(28, 0), 123u);
    EXPECT_FALSE(m.has(35) || m.has(37));
    car.level = 20;
    EXPECT_EQ(parsed(net_car_message(car, "Driver", 5)).u(49, 0), 11u);

    const FlowCar back = net_car_of_bytes(Writer().u(9, 55).u(12, 15).u(13, 9).u(28, 123).u(35, 1).bytes);
    EXPECT_EQ(back.custom_color, 40);
    EXPECT_EQ(back.aero, 11);
    EXPECT_EQ(back.bonnet, 8);
    EXPECT_EQ(back.plate, ",123");
    EXPECT_TRUE(back.window_sticker.empty()) << "a sticker without text stays empty";
    EXPECT_EQ(back.player_car, "PLC_CP9A6_GSR");
    EXPECT_EQ(back.title, "Tesvar Beginner");
    EXPECT_EQ(back.level, 8);

    // The title is a text only when sent length-delimited.
    EXPECT_EQ(net_car_of_bytes(Writer().u(33, 7).bytes).title, "Tesvar Beginner");
    EXPECT_EQ(net_car_of_bytes(Writer().s(33, "Night Runner").bytes).title, "Night Runner");

    const FlowCar junk = net_car_of_bytes(std::string("\xff\xff\xff", 3));
    EXPECT_TRUE(junk.player_car.empty());
    EXPECT_EQ(junk.title, "Tesvar Beginner");

    const Message with_region = parsed(net_car_bytes(FlowCar{}, "D", 0));
    EXPECT_TRUE(with_region.has(3));
    EXPECT_FALSE(with_region.s(50).empty()) << "the cabinet's country";
    EXPECT_EQ(ta_course_drive_name(25), "");
    EXPECT_EQ(ta_course_drive_name(-1), "");
    EXPECT_EQ(ta_course_drive_name(24), "Hiroshima");
    EXPECT_EQ(lua_int("x = 1\nModelID = 42\nVisualModelID=7", "ModelID"), 42);
    EXPECT_EQ(lua_int("VisualModelID=7", "ModelID"), -1);
}

// A car record's numbers are held where the record is read to what a card holds: tunes to their levels, the
// level to the top class, parts never negative, counts at the int range instead of wrapping round.
TEST(ServerCars, ARecordsNumbersAreHeldToWhatACardHolds) {
    server_session_reset();
    constexpr uint64_t kTop = 0x7FFFFFFF, kWrapped = 0xFFFFFFFF, kLong = uint64_t(1) << 40;
    struct Case {
        const char* what;
        uint64_t value;
        int32_t tune, level, part, count;
    };
    const Case cases[] = {
        {"at the int limit", kTop, 24, 74, int32_t(kTop), INT32_MAX},
        {"a 32-bit -1", kWrapped, 0, 0, 0, INT32_MAX},
        {"past 32 bits", kLong, 24, 74, INT32_MAX, INT32_MAX},
        {"in range", 7, 7, 7, 7, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Writer car;
        for (int f : {10, 11, 16, 25, 26, 27, 47}) car.u(f, c.value);
        car.u(31, c.value).u(32, c.value).u(34, c.value);
        Writer record;
        record.s(2, car.bytes);
        for (int f : {6, 7, 12, 13, 14, 15, 18, 21, 22, 23, 24, 25, 29, 34, 36, 37, 40, 41, 70}) record.u(f, c.value);
        const FlowCar got = net_car_from(parsed(record.bytes));
        EXPECT_EQ(got.tune_power, c.tune);
        EXPECT_EQ(got.tune_handling, c.tune);
        EXPECT_EQ(got.level, c.level);
        for (const int32_t v : {got.wheel, got.wheel_color, got.mirror, got.trunk, got.plate_frame,
                                got.plate_frame_color, got.aura})
            EXPECT_EQ(v, c.part);
        for (const int32_t v : {got.odometer, got.play_count, got.vs.play_count, got.vs.burst_count, got.vs.star_count,
                                got.vs.star_count_max, got.vs.medals[0], got.vs.medals[3], got.rg_play_count,
                                got.rg_win_count, got.rg_trophy, got.ghost_defeated, got.dressup_point,
                                got.st_play_count, got.story.st_clear_div_count, got.story.st_clear_count,
                                got.story.st_consecutive_wins, got.story.st_consecutive_wins_max,
                                got.ghost_unlock_count})
            EXPECT_EQ(v, c.count);
        // A ghost's car message is read alike.
        const NetGhost ghost = net_ghost_from_car(parsed(car.bytes));
        EXPECT_EQ(ghost.run.tune_power, c.tune);
        EXPECT_EQ(ghost.car.level, c.level);
    }
    const Message odd = parsed(Writer().s(2, Writer().u(24, 99).u(14, 99).bytes)
                                   .u(3, 500)
                                   .s(10, Writer().u(5, 60).u(7, 9).bytes)
                                   .u(35, kWrapped)
                                   .si(16, INT64_MIN)
                                   .bytes);
    const FlowCar got = net_car_from(odd);
    EXPECT_EQ(got.neon, 10);
    EXPECT_EQ(got.wing, 8);
    EXPECT_EQ(got.story.tuning_point, 119);
    EXPECT_EQ(got.setting.meter, 0) << "a meter outside 0..49 is the first";
    EXPECT_EQ(got.setting.volume, 2) << "a volume outside 0..3 is the middle one";
    EXPECT_EQ(got.story.st_clear_bits, 0xFFFFFu) << "the 20 episodes of a division";
    EXPECT_EQ(got.vs.cool_or_wild, INT32_MIN);
}

TEST(ServerResults, TrailHelpersAndBattleKinds) {
    EXPECT_EQ(unpack_trail({0x1F}), (std::vector<uint8_t>{0x1F}));
    const std::vector<uint8_t> sampling = test::ramp_trail_bytes("Hs_Ujina");
    EXPECT_EQ(sampling_refusal(sampling, "Hs_Ujina"), nullptr);
    EXPECT_STREQ(sampling_refusal(sampling, "Hs_Shinonome"), "it starts on another ramp");
    EXPECT_STREQ(sampling_refusal({0x6A, 0x31, 0x70, 0x01}, "Hs_Ujina"), "its area list is cut short");
    EXPECT_EQ(unpack_trail(pack_trail(sampling)), sampling);
    EXPECT_EQ(ramp_id("Hs_Ujina"), 38);
    EXPECT_EQ(ramp_id("C1In"), -1);
    FlowContext ctx;
    const std::pair<int, int> kinds[] = {{1, 1}, {2, 4}, {5, 26}, {8, 9}, {13, 7}, {0, 2}, {99, 2}};
    for (const auto& [mode, kind] : kinds) {
        ctx.ghost_mode = mode;
        EXPECT_EQ(ghost_battle_kind(ctx), kind) << mode;
    }
    ctx.crown_race = true;
    EXPECT_EQ(ghost_battle_kind(ctx), 3);
}

}  // namespace
}  // namespace vl
