// The menu side of the server's ghosts and attract data against the test game server: searches applied
// into the session (bingo balls, expedition winners), the target table and its revenge marks, opponent and
// challenger picks with their trails, the attract record and the contents table.
#include <gtest/gtest.h>

#include <openssl/sha.h>

#include <future>
#include <string>
#include <vector>

#include "data/folders.h"
#include "fixtures/game_server.h"
#include "fixtures/ghost_screen_files.h"
#include "fixtures/race_files_writer.h"
#include "fixtures/temp_dir.h"
#include "flow/card/menu_session.h"
#include "flow/driver/net_wait.h"
#include "flow/results/ghost_ramps.h"
#include "flow/server/server_attract.h"
#include "flow/server/server_ghosts.h"
#include "flow/server/server_queue.h"
#include "flow/server/server_session.h"
#include "net/client.h"

namespace vl {
namespace {

// Both objects are built during static initialisation, before main runs a test, so the settings
// already hold for the first request. The no_proxy entry keeps requests to the local test server
// from going through a configured proxy.
const test::ScopedEnv g_no_proxy("no_proxy", "127.0.0.1");
const test::ScopedEnv g_seed("VL_BINGO_SEED", "7");

// The card's own car. The session's car ids, the server's car table and the keys of the opponent
// and challenger maps must all use this one value, or the two sides would speak of different cars.
constexpr uint32_t kOwn = 50001;

// A trail recorded on ghost ramp `ramp`.
std::string trail(int ramp) { return test::ramp_trail(flow_ghost_ramps()[size_t(ramp)], uint32_t(ramp)); }

// Puts the id in front of the shared car fields. Two serialised protobuf messages laid end to end
// parse as one merged message, so joining the strings is enough.
std::string car_of(uint32_t id, const std::string& name) {
    return pb::Writer().u(1, id).bytes + test::gs_car_message(name, 1, 2, 3, 6, 4, 8);
}

// The driver's name follows from the id, so car 100 is driven by "D100". With `bytes` left empty
// the server has the ghost but no trail for it.
test::GsGhost ghost(uint32_t id, int area, int ramp, int path, std::string bytes = {}, uint64_t trail_id = 0) {
    test::GsGhost g;
    g.car_id = id;
    g.car = car_of(id, "D" + std::to_string(id));
    g.area = area;
    g.ramp = ramp;
    g.path = path;
    g.trail = std::move(bytes);
    g.trail_id = trail_id;
    return g;
}

// Ties a test server, a card in a temporary directory and the process-wide client state to one
// test's lifetime. The client configuration, the server session and the attract record are
// globals, so they are reset on both ends to keep one test's data out of the next.
struct Session {
    test::GameServer server;
    test::TempDir dir;
    FlowContext ctx;

    // The client is pointed at the server first, then the globals are cleared, and only after that
    // is the car id filled in, since a later reset would take it away again. Index 0 of the car
    // ids then means kOwn.
    explicit Session(int async = 0) {
        net::Config c;
        c.server = server.url();
        c.timeout = 10;
        c.async = async;
        net::configure(c);
        server_session_reset();
        net_attract_reset();
        server_session().car_ids = {kOwn};
        ctx.card_in = true;
        ctx.car_index = 0;
        ctx.card_path = dir.file("cards/7.json");
        // The server needs the car too, so that the id sent by the client names a car it holds.
        server.with_state([](test::GsState& s) { s.cars[kOwn].id = kOwn; });
    }
    // Running work is waited for while the context and the server still exist, because the members
    // are destroyed only after this body. The client goes back to its default configuration once
    // the attract task has ended as well.
    ~Session() {
        net_wait(ctx, true);
        net_attract_reset();
        net::configure(net::Config());
        server_session_reset();
    }
    void add(test::GsGhost g) {
        server.with_state([&](test::GsState& s) { s.ghosts.push_back(std::move(g)); });
    }
    // Returns null when the search refuses to start. Otherwise it waits, so a caller can look at
    // `done`, `ok` and the ghosts straight away.
    std::shared_ptr<NetGhostSearch> search(int kind) {
        auto r = net_ghost_search(ctx, kind);
        if (r) net_wait(ctx, true);
        return r;
    }
};

// Takes away one precondition at a time. The first context is tried before a Session exists, while
// the client has no server, and the call count at the end proves that each refusal came before a
// request was sent.
TEST(ServerGhostSearch, NothingStartsWithoutServerCardOrCarId) {
    FlowContext ctx;
    EXPECT_EQ(net_ghost_search(ctx, 1), nullptr) << "server off";
    Session s;
    s.ctx.card_in = false;
    EXPECT_EQ(net_ghost_search(s.ctx, 1), nullptr);
    s.ctx.card_in = true;
    s.ctx.car_index = 1;
    EXPECT_EQ(net_ghost_search(s.ctx, 1), nullptr) << "index past the car ids";
    // The index is valid here, but an id of 0 counts as no id.
    server_session().car_ids = {0};
    s.ctx.car_index = 0;
    EXPECT_EQ(net_ghost_search(s.ctx, 1), nullptr) << "no server id";
    EXPECT_EQ(s.server.calls().size(), 0u);
}

TEST(ServerGhostSearch, RecommendedListAppliedWithDriveData) {
    Session s;
    s.add(ghost(100, 0, 1, 3, trail(1)));
    // This ghost has no trail. It is still listed, and its ramp still follows from path 4, but its
    // file name must stay empty.
    s.add(ghost(200, 0, 2, 4));
    testing::internal::CaptureStderr();
    auto r = s.search(1);
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(r);
    ASSERT_TRUE(r->done);
    ASSERT_TRUE(r->ok);
    ASSERT_EQ(r->ghosts.size(), 2u);
    EXPECT_EQ(r->ghosts[0].car_id, 100u);
    EXPECT_EQ(r->ghosts[0].driver, "D100");
    EXPECT_EQ(r->ghosts[0].run.ramp, "C1In_Shiodome") << "path 3 lies on ramp 1";
    // The trail's place is derived from the card's path: cards/7.json gives the directory
    // cards/7.ghosts, and the car id and path number make the file name.
    EXPECT_EQ(r->ghosts[0].run.file, s.dir.file("cards/7.ghosts/net_car100_path3.sampling"));
    EXPECT_EQ(r->ghosts[1].run.ramp, "C1Out_Kandabashi");
    EXPECT_TRUE(r->ghosts[1].run.file.empty());
    EXPECT_NE(log.find("flow: net: ghost search (recommend, area 0): 2 cars, 2 listed, 1 with a trail, 1 with the "
                       "port's drive data"),
              std::string::npos)
        << log;
    pb::Message request;
    ASSERT_TRUE(request.parse(s.server.bodies("search_cars").at(0)));
    EXPECT_EQ(request.s(4), "JPN01234") << "the place before a place list told another";
}

TEST(ServerGhostSearch, BingoTargetsCarryBalls) {
    Session s;
    // Twelve cars are offered, more than either search below keeps, so the sizes checked are the
    // limits of the bingo rules and not of the supply.
    for (uint32_t id = 1; id <= 12; ++id) s.add(ghost(id, 2, 6, 16));
    s.ctx.search_choice = 2;
    // Only inner squares open (the edge is all free), no chance: every target inner, no number.
    s.ctx.bingo_card.assign(25, 0);
    // These indexes are the middle three by three of the five by five card. They get the numbers
    // 46 to 58, while a 0 marks a free square.
    for (int i : {6, 7, 8, 11, 12, 13, 16, 17, 18}) s.ctx.bingo_card[size_t(i)] = 40 + i;
    s.ctx.bingo_chance_kind = -1;
    testing::internal::CaptureStderr();
    auto r = s.search(5);
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(r && r->ok);
    ASSERT_EQ(r->ghosts.size(), 9u) << "no chance: nine targets";
    for (const NetGhost& g : r->ghosts) {
        EXPECT_EQ(g.bingo_kind, 2);
        EXPECT_EQ(g.bingo_number, 0);
    }
    EXPECT_NE(log.find("flow: net: bingo targets: 9 cars, balls i i i i i i i i i"), std::string::npos);

    s.ctx.bingo_chance_kind = 0;
    // 46 and 47 are the numbers that squares 6 and 7 get below (40 + 6 and 40 + 7). They must
    // reach the first two targets in this order, and the third, with no ball left for it, keeps
    // number 0.
    s.ctx.bingo_chance_balls = {{2, 46}, {2, 47}};
    s.ctx.bingo_card.assign(25, 0);
    for (int i : {0, 6, 7, 12}) s.ctx.bingo_card[size_t(i)] = 40 + i;  // four open: chance 0 keeps four
    auto chance = s.search(5);
    ASSERT_TRUE(chance && chance->ok);
    ASSERT_EQ(chance->ghosts.size(), 4u);
    EXPECT_EQ(chance->ghosts[0].bingo_number, 46);
    EXPECT_EQ(chance->ghosts[1].bingo_number, 47);
    EXPECT_EQ(chance->ghosts[2].bingo_number, 0);
}

TEST(ServerGhostSearch, ExpeditionHandsScoreAndWinnersToTheSession) {
    Session s;
    s.ctx.expedition_id = 4;
    s.ctx.search_path = 50;
    // A value the answer does not contain, so that reading 17 later proves the field was
    // overwritten.
    s.ctx.expedition_shop_base = -5;
    pb::Writer a;
    // The target entry. Its field 2 becomes `wanted`, field 3 the score and field 6 the moves,
    // while field 5 describes the poster's car, which is kept apart from the ghost's own car 701.
    a.s(3, pb::Writer().s(1, pb::Writer().s(1, car_of(701, "W")).bytes).u(2, 11).u(3, 6).u(6, 2)
               .s(5, pb::Writer().s(1, "Poster").s(3, "Boss").u(2, 40).bytes).bytes);
    // At the top level, field 4 is the shop score of 17 and each field 5 is one winner, whose
    // field 7 ends up in `shoot`.
    a.u(4, 17).s(5, pb::Writer().s(1, "Champ").s(3, "King").u(2, 44).u(7, 3).bytes);
    s.server.with_state([&](test::GsState& st) { st.blobs["load_ghost_expedition_targets"] = a.bytes; });
    testing::internal::CaptureStderr();
    auto r = s.search(7);
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(r && r->ok);
    ASSERT_EQ(r->ghosts.size(), 1u);
    EXPECT_EQ(r->ghosts[0].wanted, 11);
    EXPECT_EQ(r->ghosts[0].wanted_score, 6);
    EXPECT_EQ(r->ghosts[0].wanted_moves, 2);
    EXPECT_EQ(r->ghosts[0].wanted_car.driver, "Poster");
    EXPECT_EQ(r->ghosts[0].run.ramp, "Os_Tonbori") << "path 50 lies on ramp 26";
    EXPECT_EQ(s.ctx.expedition_shop_base, 17);
    ASSERT_EQ(s.ctx.expedition_winners.size(), 1u);
    EXPECT_EQ(s.ctx.expedition_winners[0].driver, "Champ");
    EXPECT_EQ(s.ctx.expedition_winners[0].level, 44);
    EXPECT_EQ(s.ctx.expedition_winners[0].shoot, 3);

    // A failed list leaves the session's score and winners as they were.
    test::HttpReply broken;
    broken.status = 503;
    // Only the next request for this list fails, so the same session holds good data from the
    // first search when the error arrives.
    s.server.fail_next("load_ghost_expedition_targets", 1, broken);
    testing::internal::CaptureStderr();
    auto failed = s.search(7);
    const std::string log = testing::internal::GetCapturedStderr();
    // A failed search still counts as done; only `ok` tells it from a good one. A caller waiting
    // for `done` alone is therefore not left hanging.
    ASSERT_TRUE(failed && failed->done);
    EXPECT_FALSE(failed->ok);
    EXPECT_EQ(s.ctx.expedition_shop_base, 17);
    EXPECT_NE(log.find("flow: net: ghost search failed: the card's ghosts"), std::string::npos);
}

// A battle-info answer: challengers (field 3), stamp targets (field 4), history (5) and bookmarks (11).
std::string battle_info() {
    // Each list entry wraps the car in its own field 1, and the id alone is enough for the table.
    auto entry = [](uint32_t id) { return pb::Writer().s(1, pb::Writer().u(1, id).bytes); };
    pb::Writer a;
    // Field 3 becomes the challenge value, 77, and field 4 the lead. The lead is written as a
    // signed field because it can be negative, here -250.
    a.s(3, entry(10).u(3, 77).si(4, -250).bytes);
    a.s(3, entry(10).u(3, 1).si(4, 1).bytes);      // a second entry of car 10: the first one stays
    a.s(4, entry(10).u(2, 3).u(3, 1).bytes);       // car 10 is also a stamp target
    a.s(4, entry(20).u(2, 0).bytes);               // a stamp target, no challenger, count 0
    a.s(4, entry(30).u(2, 5000).bytes);
    a.s(4, entry(kOwn).u(2, 1).bytes);
    a.s(5, car_of(10, "H"));
    return a.bytes;
}

// One answer feeds both the open checks and the record lookups, which is why the battle info is
// counted as requested once after two questions about different kinds.
TEST(ServerTargetTable, RecordsMarksAndOwnership) {
    Session s;
    s.server.with_state([](test::GsState& st) { st.cars[kOwn].battle_info = battle_info(); });
    testing::internal::CaptureStderr();
    EXPECT_TRUE(net_ghost_search_open(s.ctx, 4)) << "one history entry";
    EXPECT_FALSE(net_ghost_search_open(s.ctx, 5)) << "no bookmarks: answered from the table";
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(s.server.count("load_ghost_battle_info"), 1u);

    struct Case {
        uint32_t car;
        bool found;
        bool challenger;
        int mark;
    };
    // The mark is the stamp count plus one, up to a limit: 3 gives 4, 0 gives 1 and 5000 gives
    // 1000. The own car is in the answer's stamp list and yet must not be found, just like car 99,
    // which is not in it at all.
    for (const Case& c : std::vector<Case>{{10, true, true, 4}, {20, true, false, 1}, {30, true, false, 1000},
                                           {kOwn, false, false, 0}, {99, false, false, 0}}) {
        NetTargetRecord r;
        EXPECT_EQ(net_target_record(s.ctx, c.car, r), c.found) << c.car;
        EXPECT_EQ(r.challenger, c.challenger) << c.car;
        EXPECT_EQ(net_revenge_mark(r), c.mark) << c.car;
    }
    NetTargetRecord first;
    ASSERT_TRUE(net_target_record(s.ctx, 10, first));
    EXPECT_EQ(first.challenge_value, 77u);
    EXPECT_EQ(first.lead, -250);

    NetTargetRecord challenger_only;
    // Being a challenger alone gives no mark; it takes a stamp target, even one with count 0.
    challenger_only.present = challenger_only.challenger = true;
    EXPECT_EQ(net_revenge_mark(challenger_only), 0);

    // Another selected car: nothing until the table is refilled for it.
    server_session().car_ids = {kOwn, 50002};
    // The table belongs to the car it was loaded for. Car 20 was found a moment ago, but with
    // index 1 selected the old rows must not answer for car 50002.
    s.ctx.car_index = 1;
    NetTargetRecord none;
    EXPECT_FALSE(net_target_record(s.ctx, 20, none));
}

TEST(ServerTargetTable, EmptyHistoryClosesTheWay) {
    Session s;
    EXPECT_FALSE(net_ghost_search_open(s.ctx, 4));
    EXPECT_EQ(s.server.count("load_ghost_battle_info"), 1u);
    // Kind 3 stays open although the history is empty, so it depends on the server being
    // configured and not on the table. The same kind is refused below once the configuration is
    // cleared.
    EXPECT_TRUE(net_ghost_search_open(s.ctx, 3));
    FlowContext offline;
    net::configure(net::Config());
    EXPECT_FALSE(net_ghost_search_open(offline, 3));
}

TEST(ServerOpponentGhosts, OpponentTrailOnlyWhenFieldFourIsZero) {
    Session s;
    s.add(ghost(600, 0, 0, 0, trail(0), 4242));
    // Field 3 is the ramp, 12, and field 7 names the trail 4242 that the server holds under ramp
    // 0. The two ramps differ on purpose: the ramp picked shows which source was used.
    auto record = [](uint64_t field4) {
        return pb::Writer().s(1, pb::Writer().s(1, car_of(600, "Opp")).bytes).u(3, 12).u(4, field4).u(7, 4242).bytes;
    };
    pb::Message blocked;
    blocked.parse(record(2));
    // With field 4 at 2 the trail must not even be asked for. The pick then rests on the record
    // alone, so it shows ramp 12 and has no ghost file.
    server_session().opponent[kOwn] = blocked;
    EXPECT_TRUE(net_has_opponent_ghost(s.ctx));
    testing::internal::CaptureStderr();
    ASSERT_TRUE(net_opponent_ghost(s.ctx));
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(s.ctx.pick.ramp, "JzOut_13");
    EXPECT_EQ(s.ctx.pick.stage, 260);
    EXPECT_TRUE(s.ctx.pick.ghost_path.empty());
    EXPECT_EQ(s.server.count("ghost_trail"), 0u);
    EXPECT_NE(log.find("flow: net: opponent ghost: car 600"), std::string::npos);
    EXPECT_NE(log.find("trail: no sampling (the DLL's target)"), std::string::npos);

    pb::Message open;
    open.parse(record(0));
    server_session().opponent[kOwn] = open;
    // Two leftover picks are put in so that the check for an empty list further down has something
    // to prove.
    s.ctx.picks.resize(2);
    testing::internal::CaptureStderr();
    ASSERT_TRUE(net_opponent_ghost(s.ctx));
    log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(s.ctx.pick.ramp, "C1In_Kandabashi") << "the trail answer's ramp 0 wins";
    EXPECT_EQ(s.ctx.pick.stage, 262);
    EXPECT_EQ(s.ctx.pick.ghost_path, s.dir.file("cards/7.ghosts/net_opponent600_trail4242.sampling"));
    EXPECT_EQ(test::read_text(s.ctx.pick.ghost_path).value_or(""), trail(0));
    EXPECT_TRUE(s.ctx.picks.empty());
    EXPECT_NE(log.find("trail: " + std::to_string(trail(0).size()) + " bytes"), std::string::npos);
}

TEST(ServerOpponentGhosts, ChallengerTakesItsAreasFirstRamp) {
    Session s;
    pb::Message record;
    // The car lies directly in field 1 here, without the extra wrapping of the opponent's record.
    // Field 4 is the signed lead and field 5 the area; no ramp is taken from the record.
    record.parse(pb::Writer().s(1, car_of(700, "Chal")).u(3, 9).si(4, -3).u(5, 5).bytes);
    server_session().challenger[kOwn] = record;
    // The returns are kept in a map of their own and have to be joined with the record by car id.
    server_session().challenger_returns[kOwn] = 2;
    NetChallenger c;
    ASSERT_TRUE(net_challenger(s.ctx, c));
    EXPECT_EQ(c.car_id, 700u);
    EXPECT_EQ(c.name, "Chal");
    EXPECT_EQ(c.lead, -3);
    EXPECT_EQ(c.area, 5u);
    EXPECT_EQ(c.returns, 2u);
    EXPECT_EQ(c.stamp_targets, 0u);
    testing::internal::CaptureStderr();
    ASSERT_TRUE(net_challenger_ghost(s.ctx));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(s.ctx.pick.ramp, "KgDown_Shibaura") << "no trail: the first ramp of area 5";
    EXPECT_TRUE(s.ctx.pick.ghost_path.empty());

    // Now the server has a trail for car 700 in area 5. The same call must give up the area's
    // first ramp for the trail's ramp 12, and the file is named after the area because the record
    // carries no trail id.
    s.add(ghost(700, 5, 12, 27, trail(12)));
    ASSERT_TRUE(net_challenger_ghost(s.ctx));
    EXPECT_EQ(s.ctx.pick.ramp, "JzOut_13") << "the trail's ramp 12";
    EXPECT_EQ(s.ctx.pick.ghost_path, s.dir.file("cards/7.ghosts/net_challenger700_area5.sampling"));
    EXPECT_EQ(s.ctx.pick.driver, "Chal");
}

TEST(ServerAttract, FetchAppliedOnceWithRankingsAndCrowns) {
    Session s;
    pb::Writer rankings;
    // One list with id 101 and one row: field 2 is the value 95123 and field 4 the driver. Asking
    // for list 7, which was not sent, has to give null.
    rankings.s(1, pb::Writer().u(1, 101).s(2, pb::Writer().u(1, 1).u(2, 95123).u(3, 55).s(4, "Ace").bytes).bytes);
    s.server.with_state([&](test::GsState& st) {
        st.blobs["ranking"] = rankings.bytes;
        st.crowns.push_back(test::GsCrown{});  // area 0's built-in holder (no car message)
    });
    const test::Bytes crowns = test::default_crown_records();
    test::write_text(s.dir.file("data/ghost/default_ghost_jp_crown.bin"), std::string(crowns.begin(), crowns.end()));
    // The game root has to be set before the fetch, since the crown without a car message gets its
    // driver, aura and car id from the file just written. It is cleared again before the first
    // ASSERT, because a failing ASSERT leaves the test at once and would pass the root on to later
    // tests.
    set_game_root(s.dir.path());
    testing::internal::CaptureStderr();
    net_attract_fetch();
    NetAttract& a = net_attract();
    const std::string log = testing::internal::GetCapturedStderr();
    set_game_root("");
    ASSERT_TRUE(a.rankings_loaded);
    ASSERT_NE(a.list(101), nullptr);
    EXPECT_EQ(a.list(101)->at(0).driver, "Ace");
    EXPECT_EQ(a.list(101)->at(0).value, 95123);
    EXPECT_EQ(a.list(7), nullptr);
    EXPECT_TRUE(a.crowns_loaded);
    ASSERT_EQ(a.crowns.size(), 1u);
    const NetCrown& crown = a.crowns[0];
    EXPECT_TRUE(crown.default_holder);
    EXPECT_FALSE(crown.has_car);
    EXPECT_EQ(crown.driver, "KING00");
    EXPECT_EQ(crown.aura, test::DefaultCrownHolders::kAura) << "the record's aura";
    EXPECT_EQ(crown.car_id, test::DefaultCrownHolders::kCarIdBase) << "the record's car id";
    EXPECT_FALSE(a.expedition_loaded);
    EXPECT_NE(log.find("flow: net: ranking: 1 lists"), std::string::npos);

    // Applied once: a changed ranking is not seen until the next fetch.
    a.rankings.clear();
    EXPECT_TRUE(net_attract().rankings.empty());
}

// The handler blocks on the gate, so the first fetch is certain to be running when the second one
// is made. Without the gate the first could finish early and the second would rightly send a
// request.
TEST(ServerAttract, SecondFetchWhileRunningStartsNothing) {
    Session s(1);
    std::promise<void> release;
    // A shared future can be copied, which keeps the handler that captures it copyable too.
    std::shared_future<void> gate = release.get_future().share();
    s.server.on_resource("ranking", [gate](test::GsState&, const test::GsCall&, pb::Writer&) {
        gate.wait();
        return std::optional<test::HttpReply>();
    });
    net_attract_fetch();
    EXPECT_TRUE(net_attract_busy());
    net_attract_fetch();
    // The gate must open before the reset: the reset waits for the task, the task waits for the
    // server's answer, and the answer waits for the gate.
    release.set_value();
    net_attract_reset();  // waits for the task
    EXPECT_EQ(s.server.count("ranking"), 1u);
}

TEST(ServerAttract, ExpeditionAndStoreTournamentFollowTheSchedule) {
    Session s;
    // Static, so that the clock's lambda can read it without a capture.
    static uint64_t now = 0;
    set_attract_clock([] { return now; });
    attract_schedule_hook() = [] {
        AttractSchedule a;
        a.expedition_id = 8;
        a.expedition_from = 100;
        a.expedition_to = 200;
        a.expedition_after_to = 5000;
        return a;
    };
    struct Case {
        uint64_t at;
        bool asked;
        int phase;
    };
    // The expedition runs from 100 to 200, so 150 falls inside it. After the end the ranking is
    // asked for again only from 1100, which is 900 past 200, and no longer at 6000, beyond the
    // limit of 5000. Where nothing is asked the phase is expected to be 0, so the phases in those
    // rows are not compared.
    for (const Case& c : std::vector<Case>{{150, true, 2}, {1099, false, 3}, {1100, true, 3}, {6000, false, 4}}) {
        now = c.at;
        // The server's count grows over the whole loop, so each case looks at the difference.
        const size_t before = s.server.count("ghost_expedition_ranking");
        testing::internal::CaptureStderr();
        net_attract_fetch();
        const NetAttract& a = net_attract();
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(s.server.count("ghost_expedition_ranking") - before, c.asked ? 1u : 0u) << c.at;
        EXPECT_EQ(a.expedition_loaded, c.asked) << c.at;
        EXPECT_EQ(a.expedition_phase, c.asked ? c.phase : 0) << c.at;
        EXPECT_EQ(a.expedition_to, 200u);
    }
    // The hook and the clock outlive the test unless they are taken out here.
    attract_schedule_hook() = nullptr;
    set_attract_clock(nullptr);
}

// Gives the 20 raw digest bytes, not hex text. The length is passed along because a digest may
// contain zero bytes.
std::string sha1(const std::string& bytes) {
    unsigned char d[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), d);
    return std::string(reinterpret_cast<const char*>(d), sizeof d);
}

TEST(ServerContents, NewestCurrentFileDownloadedOnceAndChecked) {
    Session s;
    const std::string pic = "PICTURE-9";
    for (const char* name : {"pic5", "pic9", "bad"})
        s.server.on_resource(name, [name](test::GsState&, const test::GsCall&, pb::Writer& w) {
            w.bytes = std::string(name) == "pic9" ? "PICTURE-9" : "OTHER";
            // An empty result lets the body written to `w` go out as the answer.
            return std::optional<test::HttpReply>();
        });
    // Fields 6 and 7 are the same for all the files, 0 and 2^40, so between the two files of type
    // 1 it is the higher id, 9, that decides.
    auto file = [&](uint32_t id, uint32_t type, const std::string& url, const std::string& body, const std::string& digest) {
        return pb::Writer().u(1, id).u(2, type).u(3, body.size()).s(4, s.server.url() + url).s(5, digest)
            .u(6, 0).u(7, uint64_t(1) << 40).bytes;
    };
    pb::Writer list;
    list.s(1, file(5, 1, "/resource/pic5", "OTHER", sha1("OTHER")));
    list.s(1, file(9, 1, "/resource/pic9", pic, sha1(pic)));
    // The size is right and only the digest is wrong, so the file can be turned down for its
    // digest alone.
    list.s(1, file(3, 12, "/resource/bad", "OTHER", sha1("something else")));
    list.u(2, 30);
    s.server.with_state([&](test::GsState& st) { st.blobs["file_list"] = list.bytes; });
    testing::internal::CaptureStderr();
    file_list_now();
    // The second pass sees the same list, and id 9 must not be fetched again.
    file_list_now();
    const std::string log = testing::internal::GetCapturedStderr();
    uint32_t id = 0;
    auto got = net_contents(1, &id);
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, pic);
    EXPECT_EQ(id, 9u);
    EXPECT_EQ(s.server.count("pic9"), 1u) << "an unchanged id is not downloaded again";
    EXPECT_EQ(s.server.count("pic5"), 0u);
    EXPECT_EQ(net_contents(7, nullptr), nullptr) << "type 12 counts as 7; its digest did not match";
    EXPECT_NE(log.find("flow: net: contents 3: size 5 / 5 or SHA-1 mismatch"), std::string::npos);
    EXPECT_NE(log.find("flow: net: file_list: 3 files (promotion 2, feature 0, spapp 0, trial 1), interval 30"),
              std::string::npos);
    EXPECT_FALSE(net_announce(8));
    EXPECT_FALSE(net_announce(-1));
}

}  // namespace
}  // namespace vl
