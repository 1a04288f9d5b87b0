// The request exchanges' net-level steps against the test game server (over HTTP and over TLS from a test
// authority, verified as always), chained through the server's state, and their answer readers against
// hostile answers: bounded counts and texts, refused field floods, a server that stops answering.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fixtures/game_server.h"
#include "fixtures/temp_dir.h"
#include "net/client.h"
#include "net/exchange_card_touch.h"
#include "net/exchange_crowns.h"
#include "net/exchange_entry.h"
#include "net/exchange_results.h"

namespace vl::net {
namespace {

const test::ScopedEnv g_no_proxy("no_proxy", "127.0.0.1");

using test::GameServer;
using test::GsState;
using test::HttpReply;

void use(const std::string& url) {
    Config c;
    c.server = url;
    c.chip_id = "VL00123456789012";
    c.access_code = "11112222333344445555";
    c.timeout = 5;
    configure(c);
}

pb::Writer load_user_request() {
    return pb::Writer().s(1, "VL00123456789012").s(2, "11112222333344445555").u(7, 1).u(8, 200).u(9, 1);
}

// A user with one car on the server; returns the car id.
uint32_t add_player(GameServer& server) {
    return server.with_state([](GsState& s) {
        test::GsUser& user = s.add_user("11112222333344445555");
        return s.add_car(user.id, test::gs_car_message("DRIVER", 3, 41, 2)).id;
    });
}

TEST(GameServer, TlsFromATestAuthorityIsVerifiedAndTrusted) {
    GameServer server(true);
    add_player(server);
    use(server.url());
    pb::Message answer;
    std::string error;
    {
        // Without the authority the certificate is refused: verification is on.
        test::ScopedEnv untrusted("SSL_CERT_FILE", std::nullopt);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(rpc("load_user", load_user_request(), answer, &error));
        testing::internal::GetCapturedStderr();
        EXPECT_FALSE(error.empty());
    }
    test::ScopedEnv trusted("SSL_CERT_FILE", server.ca_file());
    testing::internal::CaptureStderr();
    ASSERT_TRUE(rpc("load_user", load_user_request(), answer, &error)) << error;
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(answer.u(1, 99), 0u);
    EXPECT_EQ(answer.ms(11).size(), 1u);
    EXPECT_EQ(answer.ms(11)[0].s(4), "DRIVER");
}

// Card touch calls, a time-attack result, its ranking, a ghost-battle result with its trail, and a car
// update: each answer reflects what the earlier calls left on the server.
TEST(GameServer, ExchangesChainThroughTheServersState) {
    GameServer server;
    const uint32_t car = add_player(server);
    use(server.url());
    testing::internal::CaptureStderr();

    pb::Message user;
    ASSERT_TRUE(rpc("load_user", load_user_request(), user, nullptr));
    const uint32_t user_id = uint32_t(user.u(6, 0));
    ASSERT_NE(user_id, 0u);
    pb::Message places;
    ASSERT_TRUE(resource("place_list", "", places, nullptr));
    std::vector<Place> list;
    ASSERT_TRUE(decode_places(places, list));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].id, "JPN0123");

    // A time-attack result on course 3, then its ranking and the car's history.
    const std::string car_message = pb::Writer().u(1, car).bytes + test::gs_car_message("DRIVER", 3, 41, 2);
    pb::Writer ta;
    ta.u(1, car).u(2, 2).s(7, car_message).s(23, pb::Writer().u(1, 64000).u(2, 3).u(3, 9000).u(4, 9100).bytes);
    const SaveOutcome saved = save_result_calls(ta.bytes, true, "", car, 0);
    EXPECT_TRUE(saved.saved);
    EXPECT_EQ(saved.trail, -1) << "no trail id in the answer: no registration";
    EXPECT_EQ(server.count("register_ghost_trail"), 0u);

    pb::Message record;
    ASSERT_TRUE(rpc("load_time_attack_record", pb::Writer().u(1, car).u(2, 41).u(3, 3), record, nullptr));
    NetTaRecord ta_record;
    ASSERT_TRUE(decode_ta_record(record, ta_record));
    EXPECT_EQ(ta_record.national, std::vector<int>{64000});
    EXPECT_EQ(ta_record.model, std::vector<int>{64000});
    EXPECT_EQ(ta_record.values[0], 64000);
    EXPECT_EQ(ta_record.values[1], 9000);
    EXPECT_EQ(ta_record.values[2], 9100);

    pb::Message history_answer;
    ASSERT_TRUE(rpc("load_game_history", pb::Writer().u(1, car), history_answer, nullptr));
    History history;
    ASSERT_TRUE(decode_history(history_answer, history));
    ASSERT_EQ(history.records.size(), 1u);
    EXPECT_EQ(history.records[0].course, "RingRight");
    EXPECT_EQ(history.records[0].time, 64000);
    EXPECT_EQ(history.records[0].rank, 1);

    // A ghost-battle result: the trail goes in under the id the save gave, with the competition ranking.
    pb::Writer ghost;
    ghost.u(1, car).u(2, 3).s(7, car_message).s(25, pb::Writer().u(4, 1).bytes);
    const std::string tail =
        pb::Writer().s(2, pb::Writer().s(1, car_message).u(2, 4).u(3, 7).u(8, 12).bytes).s(3, "TRAIL").bytes;
    const SaveOutcome battle = save_result_calls(ghost.bytes, true, tail, car, 77);
    EXPECT_TRUE(battle.saved);
    EXPECT_EQ(battle.trail, 1);
    ASSERT_TRUE(battle.ranking_ok);
    CompetitionRanking ranking;
    ASSERT_TRUE(decode_competition_ranking(battle.ranking, ranking));
    EXPECT_EQ(ranking.period, 77u);
    ASSERT_EQ(ranking.rows.size(), 1u);
    EXPECT_EQ(ranking.rows[0].car_id, car);
    EXPECT_EQ(ranking.rows[0].name, "DRIVER");
    EXPECT_EQ(server.with_state([](GsState& s) { return s.ghosts.size(); }), 1u);

    // The ghost now answers the trail query of a crown race in its area.
    pb::Message trail;
    ASSERT_TRUE(resource("ghost_trail", crown_trail_query(car, 4), trail, nullptr));
    EXPECT_EQ(trail.s(6), "TRAIL");
    EXPECT_EQ(trail.u(3, 0), 7u);
    EXPECT_EQ(trail.u(7, 0), 12u);

    // A car update changes what load_car answers.
    const std::string repainted = pb::Writer().u(1, car).bytes + test::gs_car_message("PAINTED", 3, 41, 2);
    pb::Message updated;
    EXPECT_TRUE(update_car_call(pb::Writer().u(1, car).s(2, repainted).u(13, 1).bytes, updated));
    pb::Message loaded;
    ASSERT_TRUE(rpc("load_car", pb::Writer().u(1, car), loaded, nullptr));
    EXPECT_EQ(loaded.m(2).s(4), "PAINTED");
    testing::internal::GetCapturedStderr();
}

TEST(GameServer, CrownCallsStopAtALockedCrown) {
    GameServer server;
    const uint32_t rival = add_player(server);
    server.with_state([&](GsState& s) {
        s.crowns.push_back(test::GsCrown{rival, 2, "", 0, 0});
        s.crowns.push_back(test::GsCrown{rival, 18, "", 0, 0});
        return 0;
    });
    use(server.url());
    testing::internal::CaptureStderr();
    const pb::Writer lock = pb::Writer().u(1, rival).u(2, 2).u(3, 36000);
    const CrownCalls first = crown_calls(lock, crown_trail_query(rival, 2));
    EXPECT_TRUE(first.lock_ok);
    EXPECT_EQ(first.lock_error, 0u);
    EXPECT_TRUE(first.list_ok);
    EXPECT_FALSE(first.trail_ok) << "no ghost of that area on the server: 404";
    std::vector<std::pair<uint32_t, int32_t>> crowns;
    ASSERT_TRUE(decode_crown_list(first.crowns, crowns));
    EXPECT_EQ(crowns, (std::vector<std::pair<uint32_t, int32_t>>{{rival, 2}, {rival, 18}}));

    const size_t trails = server.count("ghost_trail");
    const CrownCalls second = crown_calls(lock, crown_trail_query(rival, 2));
    EXPECT_EQ(second.lock_error, kCrownLocked);
    EXPECT_EQ(server.count("ghost_trail"), trails) << "a locked crown reads no trail";
    const CrownCalls stranger = crown_calls(pb::Writer().u(1, rival + 1).u(2, 2).u(3, 36000), "");
    EXPECT_EQ(stranger.lock_error, 2u);
    testing::internal::GetCapturedStderr();
}

TEST(DataTransfer, PollsWhileTheServerIsNotReadyAndWithinItsWait) {
    GameServer server;
    server.with_state([](GsState& s) {
        test::GsUser& user = s.add_user("99990000111122223333");
        user.kitocard_id = 4242;
        return 0;
    });
    use(server.url());
    std::vector<int64_t> sleeps;
    auto sleep = [&](int64_t ms) { sleeps.push_back(ms); };
    testing::internal::CaptureStderr();

    struct Case {
        uint32_t interval;
        int pending;
        int32_t error;
        size_t polls;
        int64_t sleep_ms;
    };
    const Case cases[] = {
        {3, 100, -2, 4, 3000},  // polled at 3, 6, 9 and 12 s of waiting, then given up
        {3, 2, 0, 3, 3000},     // ready at the third poll
        {0, 100, -2, 11, 1000}, // an interval of 0 is waited as 1 s: still bounded
        {50000, 100, -2, 2, 10000},  // a huge one as the whole wait
    };
    for (const Case& k : cases) {
        server.with_state([&](GsState& s) {
            s.transfer_interval = k.interval;
            s.users.begin()->second.transfer_pending = k.pending;
            return 0;
        });
        sleeps.clear();
        const size_t before = server.count("load_user");
        const TransferPoll poll = run_transfer(4242, sleep);
        EXPECT_EQ(poll.error, k.error) << k.interval;
        EXPECT_EQ(poll.ready, k.error == 0) << k.interval;
        EXPECT_EQ(poll.user, 1001u) << k.interval;
        EXPECT_EQ(server.count("load_user") - before, k.polls) << k.interval;
        ASSERT_FALSE(sleeps.empty());
        EXPECT_EQ(sleeps[0], k.sleep_ms) << k.interval;
    }

    // An unknown account: the server's code; no answer at all: -1.
    EXPECT_EQ(run_transfer(1, sleep).error, 1);
    server.stop_answering_after(0);
    EXPECT_EQ(run_transfer(4242, sleep).error, -1);
    server.resume();
    server.with_state([](GsState& s) { return s.users.begin()->second.transfer_pending = 100; });
    server.stop_answering_after(1);  // start_transfer answers, the first poll does not
    EXPECT_EQ(run_transfer(4242, sleep).error, -1);
    testing::internal::GetCapturedStderr();
}

TEST(CarEntry, OutcomeCodes) {
    EXPECT_EQ(create_car_error(false, pb::Message{}), 3);
    pb::Message ok, refused, no_code;
    ASSERT_TRUE(ok.parse(pb::Writer().u(1, 0).u(6, 5).bytes));
    ASSERT_TRUE(refused.parse(pb::Writer().u(1, 7).bytes));
    ASSERT_TRUE(no_code.parse(pb::Writer().u(6, 5).bytes));
    EXPECT_EQ(create_car_error(true, ok), 0);
    EXPECT_EQ(create_car_error(true, refused), 13);
    EXPECT_EQ(create_car_error(true, no_code), 13);
}

TEST(SaveResult, AFailedSaveRegistersNothingAndAServerGoneMidwayFailsTheTail) {
    GameServer server;
    const uint32_t car = add_player(server);
    use(server.url());
    testing::internal::CaptureStderr();
    pb::Writer ghost;
    ghost.u(1, car).s(25, pb::Writer().u(4, 1).bytes);
    HttpReply broken;
    broken.status = 500;
    server.fail_next("save_game_result", 1, broken);
    const SaveOutcome failed = save_result_calls(ghost.bytes, true, "", car, 9);
    EXPECT_FALSE(failed.saved);
    EXPECT_EQ(failed.trail, -1);
    EXPECT_FALSE(failed.ranking_ok);
    EXPECT_EQ(server.count("register_ghost_trail") + server.count("load_ghost_competition_ranking"), 0u);

    // The server stops answering after the save: the trail and the ranking fail, the save stands.
    server.stop_answering_after(1);
    const SaveOutcome half = save_result_calls(ghost.bytes, true, "", car, 9);
    EXPECT_TRUE(half.saved);
    EXPECT_EQ(half.trail, 0);
    EXPECT_FALSE(half.ranking_ok);
    testing::internal::GetCapturedStderr();
}

TEST(AnswerReaders, HistoryTicketsAndPrizes) {
    pb::Writer history;
    history.u(1, 0).u(7, 12000);
    for (int i = 0; i < 30; ++i) history.u(8, uint64_t(i + 1));
    history.s(2, pb::Writer().u(1, 25).u(2, 60000).bytes);   // no such course
    history.s(2, pb::Writer().u(1, 4).u(2, 0).bytes);        // no time
    history.s(2, pb::Writer().u(1, 24).u(2, 90000).u(3, 17).u(4, 16).u(5, 3).u(6, 40).u(7, 1).u(8, 2).bytes);
    // Numbers at their limits: tunes held to their levels, times and ranks at the int range.
    history.s(2, pb::Writer().u(1, 0).u(2, 0xFFFFFFFF).u(3, 0x7FFFFFFF).u(4, 0xFFFFFFFF).u(6, 0xFFFFFFFF).bytes);
    pb::Message h;
    ASSERT_TRUE(h.parse(history.bytes));
    History out;
    ASSERT_TRUE(decode_history(h, out));
    EXPECT_TRUE(out.has_stamps);
    EXPECT_EQ(out.sheets, 9999);
    ASSERT_EQ(out.stamps.size(), 25u);
    EXPECT_EQ(out.stamps.back(), 25);
    ASSERT_EQ(out.records.size(), 2u);
    EXPECT_EQ(out.records[0].course, "Hiroshima");
    EXPECT_EQ(out.records[0].tune_power, 17);
    EXPECT_EQ(out.records[0].model_entries, 2);
    EXPECT_EQ(out.records[1].time, INT32_MAX);
    EXPECT_EQ(out.records[1].tune_power, 24);
    EXPECT_EQ(out.records[1].tune_handling, 0);
    EXPECT_EQ(out.records[1].entries, INT32_MAX);

    pb::Writer user;
    for (uint64_t kind : {4, 5, 1, 2, 3, 6}) user.s(13, pb::Writer().u(1, 203).u(2, kind).u(3, 100 + kind).bytes);
    user.s(13, pb::Writer().u(1, 202).u(2, 4).u(3, 1).bytes);  // another category
    user.u(15, 1).u(15, 0).u(15, 1);
    user.s(39, pb::Writer().u(1, 7).u(2, 8).u(3, 9).bytes);
    pb::Message u;
    ASSERT_TRUE(u.parse(user.bytes));
    UserItems items;
    ASSERT_TRUE(decode_user_items(u, items));
    EXPECT_EQ(items.full_tune, (std::vector<uint32_t>{104, 105}));
    EXPECT_EQ(items.hp600, (std::vector<uint32_t>{101, 102, 103}));
    EXPECT_EQ(items.tutorials, (std::vector<int32_t>{0, 2}));
    ASSERT_EQ(items.bingo_prizes.size(), 1u);
    EXPECT_EQ(items.bingo_prizes[0][2], 9);
}

TEST(AnswerReaders, EventRecords) {
    pb::Message prize;
    ASSERT_TRUE(prize.parse(
        pb::Writer().s(1, pb::Writer().u(1, 3).u(2, 30).bytes).s(11, pb::Writer().u(1, 4).u(2, 40).bytes).bytes));
    const KoshienPrize p = koshien_prize_of(prize);
    EXPECT_TRUE(p.present);
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(p.kind[i], i == 1 ? 3 : i == 11 ? 4 : 0) << i;
        EXPECT_EQ(p.id[i], i == 1 ? 30 : i == 11 ? 40 : 0) << i;
    }
    EXPECT_FALSE(koshien_prize_of(pb::Message{}).present);

    pb::Message entry;
    const std::string car = pb::Writer().u(1, 77).s(4, std::string(1000, 'N')).u(6, 41).u(7, 2).u(8, 5).u(31, 17)
                                .u(32, 16).s(33, "TITLE").u(34, 30).u(47, 3).bytes;
    ASSERT_TRUE(entry.parse(pb::Writer().u(1, 2).u(2, 123456).s(3, car).bytes));
    const ExpeditionRankWire e = expedition_rank_entry(entry);
    EXPECT_EQ(e.rank, 2);
    EXPECT_EQ(e.value, 123456);
    EXPECT_EQ(e.car_id, 77u);
    EXPECT_EQ(e.driver.size(), kAnswerTextLimit) << "a long name is cut";
    EXPECT_EQ(e.title, "TITLE");
    EXPECT_EQ(e.model, 41u);
    EXPECT_EQ(e.variant, 2u);
    EXPECT_EQ(e.level, 30);
    EXPECT_EQ(e.aura, 3);
}

// Hostile answers: counts beyond the readers' limits are refused, not allocated, and a flood of tiny
// fields is refused by the codec itself.
TEST(AnswerReaders, HostileAnswersAreRefused) {
    pb::Writer many;
    for (size_t i = 0; i <= kCompetitionRowLimit; ++i) many.s(6, "");
    pb::Message rows;
    ASSERT_TRUE(rows.parse(many.bytes));
    CompetitionRanking ranking;
    EXPECT_FALSE(decode_competition_ranking(rows, ranking));
    BattleInfo info;
    pb::Writer challengers;
    for (size_t i = 0; i <= kChallengerLimit; ++i) challengers.s(3, "");
    pb::Message c;
    ASSERT_TRUE(c.parse(challengers.bytes));
    EXPECT_FALSE(decode_battle_info(c, info));
    pb::Writer crowns;
    for (size_t i = 0; i <= kCrownLimit; ++i) crowns.s(1, "");
    pb::Message list;
    ASSERT_TRUE(list.parse(crowns.bytes));
    std::vector<std::pair<uint32_t, int32_t>> held;
    EXPECT_FALSE(decode_crown_list(list, held));

    // A packed ranking of more times than kept: refused whole.
    std::string packed;
    for (size_t i = 0; i <= kRankingLimit; ++i) packed += char(1);
    pb::Message ranking_answer;
    ASSERT_TRUE(ranking_answer.parse(pb::Writer().s(2, packed).bytes));
    NetTaRecord record;
    record.national = {1};
    EXPECT_FALSE(decode_ta_record(ranking_answer, record));
    EXPECT_TRUE(record.national.empty());

    // 2 bytes per field: a body of a few MB would otherwise become hundreds of MB of fields.
    std::string flood;
    for (size_t i = 0; i <= pb::kFieldLimit; ++i) flood += std::string("\x08\x01", 2);
    pb::Message m;
    EXPECT_FALSE(m.parse(flood));
    EXPECT_EQ(m.fields.size(), pb::kFieldLimit);
    std::string packed_flood(pb::kFieldLimit + 10, char(1));
    pb::Message p;
    ASSERT_TRUE(p.parse(pb::Writer().s(2, packed_flood).bytes));
    EXPECT_EQ(p.us(2).size(), pb::kFieldLimit) << "packed values are cut at the same limit";
}

// Hostile bytes over the wire: truncated or wrongly typed answers end the call with its error.
TEST(GameServer, HostileAnswersEndTheCall) {
    GameServer server;
    const uint32_t car = add_player(server);
    use(server.url());
    testing::internal::CaptureStderr();
    server.answer_raw("load_car", std::string("\x12\xff\xff\xff\x0f", 5));  // a length far past the end
    pb::Message answer;
    std::string error;
    EXPECT_FALSE(rpc("load_car", pb::Writer().u(1, car), answer, &error));
    EXPECT_NE(error.find("bad protobuf"), std::string::npos) << error;
    // A message where a number was expected reads as the fallbacks, never as garbage.
    server.answer_raw("load_ghost_battle_info", pb::Writer().s(1, "x").s(7, "y").u(3, 5).bytes);
    ASSERT_TRUE(rpc("load_ghost_battle_info", pb::Writer().u(1, car), answer, nullptr));
    BattleInfo info;
    ASSERT_TRUE(decode_battle_info(answer, info));
    EXPECT_TRUE(info.challengers.empty());
    EXPECT_EQ(info.sheets, 0);
    testing::internal::GetCapturedStderr();
}

}  // namespace
}  // namespace vl::net
