// The ghost-battle events against the test game server: the schedule and its phases, the competition
// status, the bingo, the Koshien standing, ranking and notice, the expedition, and the event targets.
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "fixtures/game_server.h"
#include "fixtures/race_files_writer.h"
#include "fixtures/temp_dir.h"
#include "flow/card/card_in.h"
#include "flow/card/menu_session.h"
#include "flow/driver/net_wait.h"
#include "flow/results/ghost_ramps.h"
#include "flow/server/server_bingo.h"
#include "flow/server/server_event_targets.h"
#include "flow/server/server_events.h"
#include "flow/server/server_expedition.h"
#include "flow/server/server_koshien.h"
#include "flow/server/server_session.h"
#include "net/client.h"

namespace vl {
namespace {

// Both variables are set at namespace scope, so they are in place before the first test runs. The
// loopback address is exempted from a proxy, because the test server is reached there.
const test::ScopedEnv g_no_proxy("no_proxy", "127.0.0.1");
const test::ScopedEnv g_seed("VL_BINGO_SEED", "11");

// The id of the player's own car: Session registers it for car 0, the requests are expected to
// carry it, and the state maps of the session are keyed by it.
constexpr uint32_t kOwn = 50001;

// The event clock is a plain function pointer and cannot capture anything, so the time it returns
// lives in a global. Session does not set it back to 0: a test whose result depends on the time
// has to set it before the call.
uint64_t g_now = 0;
uint64_t test_now() { return g_now; }

using W = pb::Writer;

// A competition schedule: qualifying 100..200, main draw 300..1300 in cycles of 700 open + 300 closed,
// results to 1500.
std::string competition_schedule(uint32_t id) {
    // The open and closed spans add up to 1000, the exact length of the main draw, so there is one
    // cycle and its closed part begins at 300 + 700 = 1000.
    return W().u(1, id).u(2, 100).u(3, 200).u(4, 300).u(5, 1300).u(6, 1500).u(7, 700).u(8, 300).u(9, 4).u(10, 2).bytes;
}

// A Koshien schedule with t1..t10 = 10, 20 .. 100 and the given spans and flags.
std::string koshien_schedule(uint32_t id, uint64_t open, uint64_t closed, bool reception, bool store_open,
                             bool qualified, const std::string& prize = {}) {
    W times;
    times.u(1, id);
    // The field numbers of the ten times are not consecutive: 12 and 13 hold the cycle spans, so
    // t9 and t10 move on to 15 and 16. Index 6, for example, writes t7 = 70 into field 9.
    const int fields[10] = {2, 3, 4, 5, 6, 7, 9, 10, 15, 16};
    for (int i = 0; i < 10; ++i) times.u(fields[i], uint64_t(10 * (i + 1)));
    times.u(12, open).u(13, closed);
    W k;
    k.s(1, times.bytes);
    // An empty prize leaves the field out altogether, which is how a test gets a schedule without
    // a prize table.
    if (!prize.empty()) k.s(2, prize);
    k.u(3, reception).u(4, store_open).u(5, qualified);
    return k.bytes;
}

// A prize table whose slot n holds kind `kinds[n-1]` and id 100 + n.
std::string prize_table(const std::vector<int>& kinds, const std::string& name) {
    W p;
    // The slot number is the field number, so the third kind goes into field 3 with id 103. Field
    // 12 carries the name, which limits the table to 11 slots.
    for (size_t n = 0; n < kinds.size(); ++n) p.s(int32_t(n + 1), W().u(1, uint64_t(kinds[n])).u(2, 101 + n).bytes);
    p.s(12, name);
    return p.bytes;
}

// Gives a test its own server, temporary folder and flow context, and points the process-wide
// network client, server session and event schedule at them. Because that state is global, two
// Sessions must not be alive at the same time.
struct Session {
    test::GameServer server;
    test::TempDir dir;
    FlowContext ctx;

    Session() {
        net::Config c;
        c.server = server.url();
        c.timeout = 10;
        // Asynchronous work is switched off, since the tests look at the context and the server's
        // request counts directly after a call.
        c.async = 0;
        net::configure(c);
        server_session_reset();
        event_schedule_reset();
        set_event_clock(test_now);
        // Entry 0 of car_ids and car 0 of the card describe the same car, so car_index 0 leads to
        // kOwn in the requests.
        server_session().car_ids = {kOwn};
        server_session().user_id = 1001;
        ctx.card_in = true;
        ctx.card.cars.resize(1);
        ctx.car_index = 0;
        ctx.card_path = dir.file("cards/7.json");
    }
    ~Session() {
        // The wait comes first, while ctx and the server still exist and the client is still
        // configured for them. Only then are the globals put back, so the next test, which may run
        // offline, inherits no server, schedule or clock.
        net_wait(ctx, true);
        net::configure(net::Config());
        server_session_reset();
        event_schedule_reset();
        set_event_clock(nullptr);
    }
    // Sets the body the server answers with for that name; a second call with the same name
    // replaces it.
    void blob(const std::string& name, const std::string& bytes) {
        server.with_state([&](test::GsState& s) { s.blobs[name] = bytes; });
    }
    // Field 1 is the result code, and 0 means success; the failure tests put another number there.
    // Joining the two byte strings is enough, because protobuf fields can simply be appended. A
    // schedule already read is kept, so a new announcement in the same test needs
    // event_schedule_reset first.
    void announce(const std::string& bytes) { blob("register_system_info", W().u(1, 0).bytes + bytes); }
};

// No Session is made here, so no server is configured and nothing can be asked. The calls must
// still return and leave defined values behind.
TEST(ServerEvents, OfflineEveryOperationAnswersNothing) {
    event_schedule_reset();
    FlowContext ctx;
    ctx.card.cars.resize(1);
    KoshienNotice notice;
    ExpeditionCardResult result;
    // Starting from 5 shows that the outputs are cleared to 0 even when the call answers false;
    // with 0 here the later sum would prove nothing.
    int kind = 5, id = 5;
    EXPECT_FALSE(system_info());
    EXPECT_FALSE(net_competition_info(ctx));
    EXPECT_EQ(ctx.competition_icon, "0:2:0:0:0");
    EXPECT_FALSE(net_bingo_info(ctx));
    EXPECT_FALSE(net_koshien_info(ctx));
    EXPECT_FALSE(net_koshien_race_prize(kind, id));
    EXPECT_EQ(kind + id, 0);
    EXPECT_FALSE(net_koshien_prompt(ctx, notice));
    EXPECT_FALSE(net_expedition_info(ctx));
    EXPECT_FALSE(net_expedition_card_result(ctx, result));
    EXPECT_EQ(net_expedition_phase(), 0);
    // The one call that answers true offline: having no server to load the car from does not count
    // as a failure.
    EXPECT_TRUE(net_load_car_again(ctx));
    EXPECT_FALSE(net_competition_target(ctx));
}

TEST(ServerEvents, SystemInfoReadOnceAndRequestAsSent) {
    Session s;
    // The bingo numbers include a 0 in the middle, which has to survive as an entry of its own:
    // the list read back is 5, 0, 70 and the log counts 3 numbers.
    s.announce(W().s(12, competition_schedule(9)).u(32, 5).u(32, 0).u(32, 70)
                   .s(33, W().u(1, 1).u(2, 2).u(3, 3).bytes).u(40, 77)
                   .s(30, W().u(1, 3).u(2, 10).u(3, 20).u(4, 30).s(5, "North").bytes).bytes);
    testing::internal::CaptureStderr();
    ASSERT_TRUE(system_info());
    EXPECT_TRUE(system_info());
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(s.server.count("register_system_info"), 1u) << "a second call sends nothing";
    const EventSchedule& e = event_schedule();
    EXPECT_EQ(e.competition.id, 9u);
    EXPECT_EQ(e.competition.results_to, 1500u);
    EXPECT_EQ(e.bingo_numbers, (std::vector<int>{5, 0, 70}));
    ASSERT_EQ(e.bingo_prize.size(), 1u);
    // Values are indexed from 0 while the fields count from 1, so field 3 of the prize is
    // values[2].
    EXPECT_EQ(e.bingo_prize[0].values[2], 3u);
    EXPECT_EQ(e.prev_koshien_id, 77u);
    EXPECT_EQ(e.expedition.against, "North");
    EXPECT_NE(log.find("register_system_info: bingo card of 3 numbers, 1 prizes"), std::string::npos) << log;
    EXPECT_NE(log.find("expedition 3 (10..20, after-event to 30, against North)"), std::string::npos) << log;
    // The body the server received is parsed again, so these checks cover what really went over
    // the wire. A default that differs from the expected value makes a missing field fail as well.
    pb::Message req;
    ASSERT_TRUE(req.parse(s.server.bodies("register_system_info").at(0)));
    EXPECT_EQ(req.s(6), "vorlyn");
    EXPECT_EQ(req.si(16, 0), 32400);
    EXPECT_EQ(req.s(12), "JPN01234");
    EXPECT_TRUE(req.has(13));
    pb::Message settings;
    ASSERT_TRUE(settings.parse(req.s(17)));
    EXPECT_EQ(settings.u(8, 0), 1u);
    // Field 7 has to be absent, not merely zero, which is why its presence is tested instead of
    // its value.
    EXPECT_FALSE(settings.has(7));
    EXPECT_EQ(settings.u(26, 0), 10u);
}

TEST(ServerEvents, FailedSystemInfoIsAskedAgain) {
    Session s;
    test::HttpReply down;
    down.status = 500;
    // Only the next request fails. The second call must send a new one, which shows that a failed
    // reading is not remembered as a schedule already read; the successful reading in the test
    // above was.
    s.server.fail_next("register_system_info", 1, down);
    EXPECT_FALSE(system_info());
    EXPECT_TRUE(system_info());
    EXPECT_EQ(s.server.count("register_system_info"), 2u);
}

TEST(ServerEvents, CompetitionAndKoshienPhases) {
    Session s;
    s.announce(W().s(12, competition_schedule(9)).s(37, koshien_schedule(4, 3, 2, true, false, true)).bytes);
    ASSERT_TRUE(system_info());
    // Each phase includes its first second and excludes its last: 99 is still before the event,
    // 100 is qualifying, and 200 is already the gap before the main draw. The value 1000 is the
    // first second of the closed part, 1300 the start of the results, and 1500 the end of them.
    const std::vector<std::pair<uint64_t, int>> competition = {
        {99, 1}, {100, 2}, {200, 3}, {300, 4}, {999, 4}, {1000, 5}, {1299, 5}, {1300, 6}, {1500, 7}};
    for (const auto& [now, phase] : competition) EXPECT_EQ(competition_phase(now), phase) << now;
    // t1..t10 = 10..100; cycles of 3 open + 2 closed from t5 = 50 and t7 = 70.
    const std::vector<std::pair<uint64_t, int>> koshien = {{5, 1},  {10, 2}, {45, 5},  {50, 6}, {53, 7},
                                                          {55, 6}, {60, 8}, {70, 9},  {74, 10}, {80, 11},
                                                          {90, 12}, {100, 0}};
    for (const auto& [now, phase] : koshien) EXPECT_EQ(koshien_phase(now), phase) << now;
    // Indexed by phase. Phases 2 and 3 belong to round 1, 4 and 5 to round 2, 6 to 8 to round 3, 9
    // to 11 to round 4, and 12 to the finished event, counted as round 5; phases 0 and 1 have no
    // round.
    const int rounds[13] = {0, 0, 1, 1, 2, 2, 3, 3, 3, 4, 4, 4, 5};
    for (int p = 0; p <= 12; ++p) EXPECT_EQ(koshien_round(p), rounds[p]) << p;
}

// With both spans 0 or absent the cycle length is 0, so no position inside a cycle can be worked
// out and the whole stretch counts as open. The times 53 and 74 are those that gave the closed
// phases 7 and 10 with spans of 3 and 2.
TEST(ServerEvents, CyclesWithoutSpansStayOpen) {
    Session s;
    s.announce(W().s(12, W().u(1, 2).u(2, 1).u(3, 2).u(4, 3).u(5, 900).u(6, 950).bytes)
                   .s(37, koshien_schedule(4, 0, 0, false, false, false)).bytes);
    ASSERT_TRUE(system_info());
    EXPECT_EQ(competition_phase(500), 4);
    EXPECT_EQ(koshien_phase(53), 6);
    EXPECT_EQ(koshien_phase(74), 9);
    // The whole main draw is one cycle, begun at the main draw's start (3), not at the current time.
    g_now = 500;
    s.blob("load_ghost_competition_info", W().u(2, 8).u(5, 1).bytes);
    EXPECT_TRUE(net_competition_info(s.ctx));
    EXPECT_EQ(s.ctx.competition_cycle_start, 3);
}

TEST(ServerEvents, CompetitionInfoIconByPhase) {
    Session s;
    s.announce(W().s(12, competition_schedule(9)).bytes);
    // Here closed and qualified are what the server answers, in fields 3 and 5, while icon and
    // open are what the call must make of them at the time now.
    struct Case {
        uint64_t now;
        bool qualified, closed;
        const char* icon;
        bool open;
    };
    // The icon and the return value are separate results. At 150 the closed flag turns the return
    // value to false but leaves the icon alone; at 400 a missing qualification changes both. The
    // times 400 and 501 are both in the open part and differ only in the icon's last figure.
    const Case cases[] = {
        {50, true, false, "0:1:0:1:0", false},  {150, true, false, "0:0:0:2:0", true},
        {150, true, true, "0:0:0:2:0", false},  {250, false, false, "0:1:0:4:0", false},
        {400, true, false, "0:0:0:3:0", true},  {400 + 101, true, false, "0:0:0:3:1", true},
        {400, false, false, "0:1:0:4:0", false}, {1100, true, false, "0:1:0:6:0", false},
        {1400, true, false, "0:1:0:7:0", false}, {1600, true, false, "0:1:0:5:0", false},
    };
    for (const Case& c : cases) {
        g_now = c.now;
        s.blob("load_ghost_competition_info", W().u(2, 8).u(3, c.closed).u(5, c.qualified).u(8, 3).bytes);
        EXPECT_EQ(net_competition_info(s.ctx), c.open) << c.now;
        EXPECT_EQ(s.ctx.competition_icon, c.icon) << c.now;
    }
    // From here on the context holds what the last case left, at time 1600. INT_MIN stands for a
    // result the answer did not contain, so that a real result of 0 can be told apart from it.
    EXPECT_EQ(s.ctx.competition_result, INT_MIN) << "absent result";
    EXPECT_EQ(s.ctx.competition_before_brake_point, -1);
    EXPECT_EQ(s.ctx.competition_period, 8);
    // After the results have ended the period shown starts at their end, 1500, and lasts 604800
    // seconds, which is seven days.
    EXPECT_EQ(s.ctx.competition_from, 1500);
    EXPECT_EQ(s.ctx.competition_to, 1500 + 604800);
    g_now = 1100;  // main draw, the closed part of the one cycle that began at 300
    net_competition_info(s.ctx);
    // The cycle start stays 300 in the closed part; it is not moved to 1000, where that part
    // begins. The competition also still counts as running, although racing in it is closed.
    EXPECT_EQ(s.ctx.competition_cycle_start, 300);
    EXPECT_TRUE(s.ctx.competition_running);
    pb::Message req;
    ASSERT_TRUE(req.parse(s.server.bodies("load_ghost_competition_info").back()));
    EXPECT_EQ(req.u(1, 0), kOwn);
    EXPECT_EQ(req.u(2, 0), 9u);
}

TEST(ServerEvents, NoCompetitionAsksNothing) {
    Session s;
    s.announce({});
    // No schedule entry gives the same icon as a failed request, but here the server must not be
    // asked at all.
    EXPECT_FALSE(net_competition_info(s.ctx));
    EXPECT_EQ(s.ctx.competition_icon, "0:2:0:0:0");
    EXPECT_EQ(s.server.count("load_ghost_competition_info"), 0u);
}

// The competition status that fails (no answer, or an error code): false without a line of the flow's own,
// the icon "0:2:0:0:0", not open, and the rest of the block as it was.
TEST(ServerEvents, AFailedCompetitionInfoLeavesTheCompetitionClosed) {
    Session s;
    s.announce(W().s(12, competition_schedule(9)).bytes);
    // Reading the schedule before the capture starts keeps its own log lines out of the text that
    // is searched for "flow: " below.
    ASSERT_TRUE(system_info());
    g_now = 150;  // qualifying, which an answer would open
    test::HttpReply down;
    down.status = 500;
    for (const bool answered : {false, true}) {
        // The two ways to fail: an HTTP error without a usable body, and a well-formed answer with
        // result code 3. The second also carries a period of 8 and a qualification, which must not
        // reach the context.
        if (answered) s.server.answer_raw("load_ghost_competition_info", W().u(1, 3).u(2, 8).u(5, 1).bytes);
        else s.server.fail_next("load_ghost_competition_info", 1, down);
        // These values describe an open competition and differ from what a reset would give, so
        // the checks can tell fields that were cleared from fields that were left alone.
        s.ctx.competition_icon = "0:0:0:2:0";
        s.ctx.competition_open = true;
        s.ctx.competition_period = 77;
        s.ctx.competition_phase = 5;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(net_competition_info(s.ctx)) << answered;
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(s.ctx.competition_icon, "0:2:0:0:0") << answered;
        EXPECT_FALSE(s.ctx.competition_open) << answered;
        EXPECT_EQ(s.ctx.competition_period, 77) << answered;
        EXPECT_EQ(s.ctx.competition_phase, 5) << answered;
        EXPECT_EQ(log.find("flow: "), std::string::npos) << answered << "\n" << log;
    }
    EXPECT_EQ(s.server.count("load_ghost_competition_info"), 2u);
}

std::string bingo_card_fields() {
    W w;
    // The numbers 1 to 25 in order, with the middle square free (0): number n sits at index n - 1
    // of the 5 by 5 card, which makes lines easy to work out by hand.
    for (int n = 1; n <= 25; ++n) w.u(32, uint64_t(n == 13 ? 0 : n));
    return w.bytes;
}

TEST(ServerEvents, BingoCardLinesChanceAndDeal) {
    Session s;
    s.announce(bingo_card_fields());
    // The numbers 1, 7, 19 and 25 are at indexes 0, 6, 18 and 24; with the free square at index 12
    // they complete one diagonal and no other line.
    s.blob("load_bingo_stats", W().u(3, 1).u(3, 7).u(3, 19).u(3, 25).bytes);
    s.ctx.bingo_plays = 2;  // this play is the third: a chance
    ASSERT_TRUE(net_bingo_info(s.ctx));
    EXPECT_EQ(s.ctx.bingo_card.size(), 25u);
    EXPECT_EQ(bingo_lines(s.ctx, nullptr), 1) << "the diagonal through the free square";
    EXPECT_EQ(s.ctx.bingo_chance_kind, 1) << "without tutorial 58 the chance stays small";
    ASSERT_EQ(s.ctx.bingo_chance_balls.size(), 3u);
    const int chance = s.ctx.bingo_chance_balls[0].second;
    // Opponent 0 already carries the chance ball, so the draw has to leave it as it is and must
    // not hand its number to another opponent. The other four get their numbers from the draw.
    std::vector<FlowGhostPick> picks(5);
    picks[0].bingo_chance = true;
    picks[0].bingo_number = chance;
    picks[1].bingo_kind = 2;
    bingo_draw(s.ctx, picks);
    EXPECT_EQ(picks[0].bingo_number, chance) << "a chance ball is kept";
    // Counts the drawn opponents whose number lies within the card's range and is not one of the
    // four already acquired. It starts at index 1 because the chance ball was not drawn here.
    int open_on_card = 0;
    for (size_t i = 1; i < picks.size(); ++i) {
        const int n = picks[i].bingo_number;
        ASSERT_GT(n, 0);
        EXPECT_NE(n, chance);
        if (n <= 25 && n != 1 && n != 7 && n != 19 && n != 25) ++open_on_card;
    }
    EXPECT_EQ(open_on_card, 3) << "three opponents carry open card numbers";
    // A race won against all: the card numbers are acquired once.
    s.ctx.ghost_mode = 5;
    s.ctx.picks = picks;
    s.ctx.race_goal = true;
    // Opponents 0, 1 and 2 have a lead and count as beaten, so exactly their three numbers are
    // added.
    s.ctx.lead_count = 3;
    s.ctx.leads[0] = s.ctx.leads[1] = s.ctx.leads[2] = 500;
    const size_t before = s.ctx.bingo_numbers.size();
    // Called twice for the same finished race: the second call must find it already applied and
    // add nothing.
    net_bingo_race(s.ctx);
    EXPECT_EQ(s.ctx.bingo_numbers.size(), before + 3) << "opponents 3 and 4 lie beyond the three leads";
    net_bingo_race(s.ctx);
    EXPECT_EQ(s.ctx.bingo_numbers.size(), before + 3) << "applied once";
}

TEST(ServerEvents, BingoLockedOnShortCardOrFailedStats) {
    Session s;
    // Two numbers do not make a card of 25, so the bingo is locked from the schedule alone and the
    // stats are never requested.
    s.announce(W().u(32, 1).u(32, 2).bytes);
    EXPECT_FALSE(net_bingo_info(s.ctx));
    EXPECT_EQ(s.server.count("load_bingo_stats"), 0u);
    // Without this reset the short card would be kept, and the second half would never get as far
    // as the stats request.
    event_schedule_reset();
    s.announce(bingo_card_fields());
    test::HttpReply down;
    down.status = 500;
    s.server.fail_next("load_bingo_stats", 1, down);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(net_bingo_info(s.ctx));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("flow: net: load_bingo_stats failed: the bingo stays locked\n"), std::string::npos) << log;
    // A failed stats request must not leave half a bingo behind: card, acquired numbers and prizes
    // all stay empty, although the card itself was valid.
    EXPECT_TRUE(s.ctx.bingo_card.empty());
    EXPECT_TRUE(s.ctx.bingo_numbers.empty());
    EXPECT_TRUE(s.ctx.bingo_prizes.empty());
    FlowContext short_card;
    // One square short of a full card. All of the squares are 0, which would count as free, yet
    // the answer has to be no lines.
    short_card.bingo_card.assign(24, 0);
    EXPECT_EQ(bingo_lines(short_card, nullptr), 0);
}

TEST(ServerEvents, BingoChanceOnlyOnEveryThirdPlay) {
    FlowContext ctx;
    for (int i = 1; i <= 25; ++i) ctx.bingo_card.push_back(i);
    // The count is of plays already made, so the current play is one more: 2 and 5 make it the 3rd
    // and 6th. A count of -1 would give play 0, which also divides by 3, so negative counts have
    // to be excluded separately.
    const std::vector<std::pair<int, bool>> plays = {{-1, false}, {0, false}, {1, false}, {2, true}, {5, true}};
    for (const auto& [played, chance] : plays) {
        ctx.bingo_plays = played;
        bingo_roll_chance(ctx);
        EXPECT_EQ(ctx.bingo_chance_kind != -1, chance) << played;
    }
}

TEST(ServerEvents, KoshienInfoRankingAndPrizes) {
    Session s;
    // Round 2 open (phase 4 at t = 35); prize slots 1..11 with kinds 27, 17, 15...
    s.announce(W().s(37, koshien_schedule(4, 0, 0, true, false, true,
                                          prize_table({27, 17, 15, 26, 27, 27, 27, 27, 27, 27, 17}, "Cup")))
                   .bytes);
    // The time 35 lies between t3 = 30 and t4 = 40, so round 2 is open and its end is 40.
    g_now = 35;
    s.blob("load_ghost_koshien_info", W().u(2, 6).u(6, 2).bytes);
    EXPECT_TRUE(net_koshien_info(s.ctx)) << "state 1 (absent) follows reception";
    EXPECT_EQ(s.ctx.koshien_round, 2);
    EXPECT_EQ(s.ctx.koshien_round_end, 40u);
    EXPECT_EQ(s.ctx.koshien_result, INT_MIN);
    // The stored state of the car decides together with the reception flag: the server's answer is
    // unchanged, and only state 7 turns the result to false.
    server_session().koshien_state[kOwn] = 7;
    EXPECT_FALSE(net_koshien_info(s.ctx)) << "state 7 may not race";
    int kind = 0, id = 0;
    EXPECT_TRUE(net_koshien_race_prize(kind, id));
    // Slot 2 of the table, kind 17 with id 102, is the prize for a race in round 2. Slot 11 has
    // the same kind but would give id 111.
    EXPECT_EQ(kind, 17);
    EXPECT_EQ(id, 102);
    EXPECT_EQ(koshien_prize_item(1, 3), (std::pair<uint32_t, uint32_t>(0, 0))) << "slot 0";
    EXPECT_EQ(koshien_item_msg(2, 1).first, 102);
    EXPECT_EQ(koshien_item_msg(3, 1).first, 104);
    g_now = 95;  // phase 12: round 5, no request
    // The blob is still in place, so a request would succeed unnoticed; comparing the count before
    // and after is what shows that none was sent.
    const size_t asked = s.server.count("load_ghost_koshien_info");
    EXPECT_FALSE(net_koshien_info(s.ctx));
    EXPECT_EQ(s.ctx.koshien_round, 5);
    EXPECT_EQ(s.server.count("load_ghost_koshien_info"), asked);
    // Ranking of round 2: a car in two lists gives one entry.
    s.ctx.koshien_id = 4;
    // The ranking takes event and round from the context, and the call at time 95 has just left
    // round 5 there, so round 2 is set by hand.
    s.ctx.koshien_round = 2;
    const std::string car_a = W().u(1, 7).si(2, 0).bytes;
    // Car 7 is in the first and third list and car 8 in the second, which makes two entries; the
    // one for car 7 joins the distance 900 from one list with the 3 updates from the other. The
    // negative distance is widened to 64 bits first, as protobuf encodes negative integers.
    s.blob("load_ghost_koshien_ranking",
           W().s(6, W().u(1, 5).u(2, 2).u(3, uint64_t(int64_t(-40))).bytes)
               .s(9, W().s(1, W().u(1, 7).u(2, 900).bytes).s(2, W().u(1, 8).bytes).s(3, W().u(1, 7).u(4, 3).bytes).bytes)
               .s(5, W().u(1, 1).u(3, 40).s(4, "JPN01234").s(6, "Home").bytes)
               .s(5, W().u(1, 2).s(4, "").s(6, "Other").bytes)
               .bytes);
    FlowKoshienRecord rec;
    ASSERT_TRUE(net_koshien_ranking(s.ctx, rec));
    EXPECT_TRUE(rec.has_distance);
    EXPECT_EQ(rec.distance, -40);
    ASSERT_EQ(rec.entries.size(), 2u);
    EXPECT_EQ(rec.entries[0].distance, 900);
    EXPECT_EQ(rec.entries[0].updates, 3u);
    ASSERT_EQ(rec.shops.size(), 2u);
    // A shop is marked as the player's own when its id equals this store's id, JPN01234. The shop
    // with an empty id is listed too, but not as own.
    EXPECT_TRUE(rec.shops[0].own);
    EXPECT_FALSE(rec.shops[1].own);
    pb::Message req;
    ASSERT_TRUE(req.parse(s.server.bodies("load_ghost_koshien_ranking").at(0)));
    // The request counts rounds from 0, so round 2 is sent as 1. The default 9 makes a missing
    // field fail.
    EXPECT_EQ(req.u(4, 9), 1u);
}

// The Koshien standing or the store ranking that fails (no answer, or an error code): its line and false;
// what the standing stored before its request stays, the ranking record is left empty.
TEST(ServerEvents, KoshienRequestsThatFail) {
    Session s;
    s.announce(W().s(37, koshien_schedule(4, 0, 0, true, false, true)).bytes);
    ASSERT_TRUE(system_info());
    g_now = 35;  // round 2 open
    test::HttpReply down;
    down.status = 500;
    for (const bool answered : {false, true}) {
        // Prepares one failure for the given method, of the kind this pass is about. The error
        // answer carries a 9 in the rank's field, so a rank taken over by mistake would show up as
        // 9 instead of 77.
        const auto fail = [&](const char* method) {
            if (answered) s.server.answer_raw(method, W().u(1, 2).u(6, 9).bytes);
            else s.server.fail_next(method, 1, down);
        };
        fail("load_ghost_koshien_info");
        s.ctx.koshien_open = true;
        s.ctx.koshien_rank = 77;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(net_koshien_info(s.ctx)) << answered;
        std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("flow: net: load_ghost_koshien_info failed: Koshien closed\n"), std::string::npos) << log;
        EXPECT_FALSE(s.ctx.koshien_open) << answered;
        // Id, phase, round and round end come from the schedule and the clock, not from the
        // answer, so they are right even though the request failed.
        EXPECT_EQ(s.ctx.koshien_id, 4) << answered;
        EXPECT_EQ(s.ctx.koshien_phase, 4) << answered;
        EXPECT_EQ(s.ctx.koshien_round, 2) << answered;
        EXPECT_EQ(s.ctx.koshien_round_end, 40u) << answered;
        EXPECT_EQ(s.ctx.koshien_rank, 77) << "the answer's rank is not taken";

        fail("load_ghost_koshien_ranking");
        FlowKoshienRecord record;
        // The record is filled beforehand, because only then does finding it empty show that a
        // failed ranking clears what an earlier one left.
        record.has_distance = true;
        record.shops.resize(2);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(net_koshien_ranking(s.ctx, record)) << answered;
        log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("flow: net: load_ghost_koshien_ranking failed\n"), std::string::npos) << log;
        EXPECT_FALSE(record.has_distance) << answered;
        EXPECT_TRUE(record.shops.empty()) << answered;
        EXPECT_EQ(s.ctx.koshien_round, 2) << answered;
        s.server.answer_raw("load_ghost_koshien_info", std::nullopt);
        s.server.answer_raw("load_ghost_koshien_ranking", std::nullopt);
    }
}

TEST(ServerEvents, NoPrizeTableAnswersKindOne) {
    Session s;
    s.announce(W().s(37, koshien_schedule(4, 0, 0, true, false, true)).bytes);
    ASSERT_TRUE(system_info());
    // A missing table answers kind 1 with id 0, unlike a slot that does not exist in a present
    // table, which gives kind 0.
    EXPECT_EQ(koshien_prize_item(4, 3), (std::pair<uint32_t, uint32_t>(1, 0)));
}

TEST(ServerEvents, KoshienNoticeByPhase) {
    Session s;
    s.announce(W().s(37, koshien_schedule(4, 0, 0, true, true, true)).bytes);
    KoshienNotice notice;
    // The card is not registered anywhere yet, so reception alone decides and there is no round
    // standing to ask for.
    g_now = 15;  // phase 2 with reception: message 0 and no request
    ASSERT_TRUE(net_koshien_prompt(s.ctx, notice));
    EXPECT_EQ(notice.tutorial, 56);
    ASSERT_EQ(notice.steps.size(), 1u);
    EXPECT_EQ(notice.steps[0].messages.at(0).message, 0);
    EXPECT_EQ(s.server.count("load_ghost_koshien_round"), 0u);
    // A registered card at another store: no round notice; phase 12 gives the finished notice.
    server_session().koshien_regist_place = "JPN99999";
    g_now = 95;
    ASSERT_TRUE(net_koshien_prompt(s.ctx, notice));
    EXPECT_EQ(notice.tutorial, 59);
    ASSERT_EQ(notice.steps.size(), 2u);
    EXPECT_EQ(notice.steps[0].messages.at(0).message, 8);
    EXPECT_EQ(notice.steps[1].kind, 3);
    // Confirming one tutorial brings up the next: 59 hides 60 until it is confirmed, and after
    // both nothing is left to show.
    s.ctx.card.confirmed_tutorials.push_back(59);
    ASSERT_TRUE(net_koshien_prompt(s.ctx, notice));
    EXPECT_EQ(notice.tutorial, 60) << "the store welcome";
    s.ctx.card.confirmed_tutorials.push_back(60);
    EXPECT_FALSE(net_koshien_prompt(s.ctx, notice));
    // The same notice object is used throughout, so the tutorial of the previous prompt has to be
    // cleared when there is nothing to show.
    EXPECT_EQ(notice.tutorial, 0);
}

// Not qualified and no previous result: no steps, the tutorial confirmed. A round request that fails gives
// the same notice.
TEST(ServerEvents, KoshienRoundNoticeWithoutStepsConfirmsItself) {
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "the round request fails" : "answered");
        // A new Session for each pass, because the first pass confirms tutorial 56 in its context
        // and would hide the notice from the second.
        Session s;
        s.announce(W().s(37, koshien_schedule(4, 0, 0, false, false, true)).bytes);
        server_session().koshien_regist_place = "JPN01234";
        test::HttpReply down;
        down.status = 500;
        if (fails) s.server.fail_next("load_ghost_koshien_round", 1, down);
        g_now = 35;  // phase 4, registered, not entered, not qualified, no previous result
        KoshienNotice notice;
        EXPECT_FALSE(net_koshien_prompt(s.ctx, notice));
        EXPECT_TRUE(notice.steps.empty());
        EXPECT_EQ(s.server.count("load_ghost_koshien_round"), 1u);
        // The winners are asked for only when there is a previous result to report, so this
        // request must stay away here.
        EXPECT_EQ(s.server.count("load_ghost_koshien_mvp"), 0u);
        pb::Message req;
        ASSERT_TRUE(req.parse(s.server.bodies("load_ghost_koshien_round").at(0)));
        EXPECT_EQ(req.u(4, 9), 1u);
        // The call answers false, since there is nothing to show, but still marks the notice as
        // confirmed.
        EXPECT_TRUE(tutorial_confirmed(s.ctx, 56));
    }
}

TEST(ServerEvents, KoshienRoundNoticeWithPreviousResultAndMvp) {
    Session s;
    s.announce(W().s(37, koshien_schedule(4, 0, 0, false, false, true,
                                          prize_table({27, 27, 27, 27, 17, 27, 27, 27, 27, 27, 27}, "Cup")))
                   .bytes);
    // The card is registered at this very store, which is what lets the round notice appear; the
    // test above with JPN99999 gets none.
    server_session().koshien_regist_place = "JPN01234";
    s.blob("load_ghost_koshien_round", W().u(2, 1).u(3, 1).bytes);
    // Record 1 names the player (count 0 still counts).
    s.blob("load_ghost_koshien_mvp", W().s(2, W().s(9, W().u(1, 1).u(2, 1001).s(4, "Me").bytes).bytes).bytes);
    g_now = 35;  // phase 4: round 2; the MVP item is round 1's award 2 (slot 5, kind 17)
    KoshienNotice notice;
    ASSERT_TRUE(net_koshien_prompt(s.ctx, notice));
    EXPECT_TRUE(notice.mvp[0].present);
    EXPECT_EQ(notice.mvp[0].name, "Me");
    // The order of the steps matters: first the messages about the round, then the item, then a
    // closing message that carries the item's number 102 as its value.
    ASSERT_EQ(notice.steps.size(), 3u);
    ASSERT_EQ(notice.steps[0].messages.size(), 2u);
    EXPECT_EQ(notice.steps[0].messages[0].message, 4);
    EXPECT_EQ(notice.steps[0].messages[1].message, 10);
    EXPECT_EQ(notice.steps[1].kind, 2);
    EXPECT_EQ(notice.steps[1].messages.at(0).message, 102);
    EXPECT_FALSE(notice.steps[1].messages.at(0).shown);
    EXPECT_EQ(notice.steps[2].messages.at(0).message, 1);
    EXPECT_EQ(notice.steps[2].messages.at(0).value, 102);
}

TEST(ServerEvents, ExpeditionStandingMapAndRace) {
    Session s;
    s.announce(W().s(30, W().u(1, 3).u(2, 10).u(3, 2000).u(4, 3000).s(5, "North").bytes).bytes);
    g_now = 100;
    s.blob("load_ghost_expedition_info",
           W().u(2, 5000000).u(3, 12).u(4, 7).u(5, 1).u(6, 2).u(9, 601).u(9, 602).bytes);
    EXPECT_TRUE(net_expedition_info(s.ctx));
    // The server's 5000000 is cut to 1048576, the number of squares on the board.
    EXPECT_EQ(s.ctx.expedition_sugoroku, 1048576);
    EXPECT_EQ(s.ctx.expedition_against, "North");
    EXPECT_EQ(s.ctx.expedition_battled, (std::vector<uint32_t>{601, 602}));
    EXPECT_EQ(s.server.count("ghost_expedition_participants"), 0u) << "not the after-event";
    // Area 3 comes twice. The first entry fixes its path, 14, but the wanted cars of both entries
    // are joined: number n sets bit n - 1, so 2 and 5 give 0b10010, while number 6, whose second
    // field is 9, sets no bit.
    s.blob("load_ghost_expedition_target_by_path",
           W().s(2, W().u(1, 3).u(2, 14).s(3, W().u(1, 2).u(2, 1).bytes).bytes)
               .s(2, W().u(1, 3).u(2, 15).s(3, W().u(1, 5).u(2, 2).bytes).s(3, W().u(1, 6).u(2, 9).bytes).bytes)
               .s(2, W().u(1, 40).u(2, 1).bytes)
               .bytes);
    ASSERT_TRUE(net_expedition_map(s.ctx));
    EXPECT_EQ(s.ctx.expedition_path[3], 14) << "the first entry of an area wins";
    EXPECT_EQ(s.ctx.expedition_wanted[3], 0b10010u);
    EXPECT_EQ(expedition_path_of(s.ctx, 3), 14u);
    // An area without an entry keeps -1, so it cannot be confused with a path number.
    EXPECT_EQ(s.ctx.expedition_path[0], -1);
    // A lost race still moves: kMoves[0][stop] + rescued.
    s.ctx.ghost_mode = 7;
    s.ctx.expedition_shop_base = 40;
    s.ctx.race_goal = true;
    s.ctx.lead_first = -10;
    const int before = s.ctx.expedition_sugoroku;
    net_expedition_race(s.ctx);
    EXPECT_EQ(s.ctx.expedition_earned, 0);
    EXPECT_EQ(s.ctx.expedition_shop, 40);
    // The stop is chosen during the race, so the expected moves are worked out afterwards from the
    // same table, using the stop the call left in the context.
    EXPECT_EQ(s.ctx.expedition_moves, expedition_roulette_moves(0, s.ctx.expedition_roulette_stop) + 2);
    EXPECT_EQ(s.ctx.expedition_sugoroku, before + s.ctx.expedition_moves);
    // A won race against a wanted car: the bonus is limited to 99.
    s.ctx.expedition_race_applied = false;
    s.ctx.lead_first = 10;
    s.ctx.pick.wanted = 77;
    s.ctx.pick.wanted_score = 150;
    s.ctx.pick.wanted_moves = 2;
    net_expedition_race(s.ctx);
    // The win itself counts 1 and the wanted car's 150 is cut to 99, which makes 100.
    EXPECT_EQ(s.ctx.expedition_earned, 100);
    EXPECT_EQ(s.ctx.expedition_moves, expedition_roulette_moves(1, s.ctx.expedition_roulette_stop) + 3 + 2);
    net_expedition_race(s.ctx);
    EXPECT_EQ(s.ctx.expedition_earned, 100) << "applied once";
    // A server that hands out totals at the limit of their counts: they stay there, and the moves are no more
    // than the board has squares.
    s.ctx.expedition_race_applied = false;
    // Adding anything to these totals would overflow a signed 32-bit integer, so the sums have to
    // stop at the limit instead of wrapping to a negative value.
    s.ctx.expedition_score = s.ctx.expedition_shop_base = s.ctx.expedition_rescued = INT32_MAX;
    s.ctx.pick.wanted_moves = INT32_MAX;
    net_expedition_race(s.ctx);
    EXPECT_EQ(s.ctx.expedition_score, INT32_MAX);
    EXPECT_EQ(s.ctx.expedition_shop, INT32_MAX);
    EXPECT_EQ(s.ctx.expedition_moves, 1048576);
}

// Each expedition request that fails (no answer, or an error code) logs its line and answers false; the
// after-event's participants that cannot be read leave the list empty.
TEST(ServerEvents, ExpeditionRequestsThatFail) {
    Session s;
    s.announce(W().s(30, W().u(1, 3).u(2, 10).u(3, 2000).u(4, 3000).s(5, "North").bytes).bytes);
    ASSERT_TRUE(system_info());
    // State 2 marks the car as a participant; without it the card result would have no reason to
    // send its request.
    server_session().expedition_state[kOwn] = 2;
    // Ties one request to the call that sends it, the time at which that call needs it, the exact
    // log line, and a check of the context afterwards. A resource is a plain body without a result
    // code, so it can fail only by not being answered.
    struct Case {
        const char* call;
        bool resource;
        uint64_t now;
        std::function<bool(FlowContext&)> run;
        const char* line;
        std::function<bool(const FlowContext&)> kept;  // what the failure leaves
    };
    const Case cases[] = {
        {"load_ghost_expedition_info", false, 100, net_expedition_info,
         "flow: net: load_ghost_expedition_info failed: the expedition stays hidden\n",
         [](const FlowContext& c) { return !c.expedition_racing; }},
        {"load_ghost_expedition_target_by_path", false, 100, net_expedition_map,
         "flow: net: load_ghost_expedition_target_by_path failed\n",
         [](const FlowContext& c) { return c.expedition_wanted[3] == 0 && c.expedition_path[3] == -1; }},
        {"load_ghost_expedition_result", false, 3500,
         [](FlowContext& c) {
             ExpeditionCardResult r;
             return net_expedition_card_result(c, r);
         },
         "flow: net: expedition 3: car 50001 participated, phase 4: B171_8 0 (score 0, shop 0), B171_9 0\n",
         [](const FlowContext&) { return true; }},
        {"ghost_expedition_participants", true, 2500, net_expedition_info,
         "flow: net: expedition 3 after-event: 0 participants, 0 battled\n",
         [](const FlowContext& c) { return c.expedition_participants.empty(); }},
    };
    test::HttpReply down;
    down.status = 500;
    for (const Case& c : cases) {
        for (const bool answered : {false, true}) {
            if (answered && c.resource) continue;  // a resource has no error code
            // The error answer contains believable values, 40 and 7, in its other fields. The log
            // line for the card result expects score 0 and shop 0, so a value taken from a refused
            // answer is noticed.
            if (answered) s.server.answer_raw(c.call, W().u(1, 6).u(2, 40).u(3, 7).bytes);
            else s.server.fail_next(c.call, 1, down);
            g_now = c.now;
            // Set again for every pass, because the call before may have cleared them and the
            // checks need something to be cleared.
            s.ctx.expedition_id = 3;
            s.ctx.expedition_wanted[3] = 5;
            s.ctx.expedition_path[3] = 14;
            s.ctx.expedition_participants = {601, 602};
            const size_t asked = s.server.count(c.call);
            testing::internal::CaptureStderr();
            EXPECT_FALSE(c.run(s.ctx)) << c.call << " " << answered;
            const std::string log = testing::internal::GetCapturedStderr();
            // Takes the fixed answer away again. The last case calls net_expedition_info as well
            // and needs the standing to be answered normally, so that only the participants fail.
            s.server.answer_raw(c.call, std::nullopt);
            // Exactly one more request: a failure is reported at once and not retried within the
            // call.
            EXPECT_EQ(s.server.count(c.call), asked + 1) << c.call << " " << answered;
            EXPECT_NE(log.find(c.line), std::string::npos) << c.call << " " << answered << "\n" << log;
            EXPECT_TRUE(c.kept(s.ctx)) << c.call << " " << answered;
        }
    }
}

// Arguments outside the tables, such as row 9 or stop -1, must still give an entry instead of
// reading past the end. For the ramp index of 18 the step lies between 56 and 57.
TEST(ServerEvents, ExpeditionTables) {
    EXPECT_EQ(expedition_roulette_moves(9, 7), 4);
    EXPECT_EQ(expedition_roulette_moves(-3, -1), 1);
    EXPECT_EQ(expedition_ramp_index(18, 57), 1);
    EXPECT_EQ(expedition_ramp_index(18, 56), 0);
    EXPECT_EQ(expedition_ramp_index(0, -1), 0);
}

TEST(ServerEvents, ExpeditionAfterEventAndCardResult) {
    Session s;
    s.announce(W().s(30, W().u(1, 3).u(2, 10).u(3, 2000).u(4, 3000).bytes).bytes);
    // The time 2500 lies between the end of the expedition, 2000, and the end of its after-event,
    // 3000, so the participants are read and normal racing is over.
    g_now = 2500;
    s.blob("load_ghost_expedition_info", W().u(9, 601).bytes);
    s.blob("ghost_expedition_participants", W().u(2, 601).u(2, 602).u(2, kOwn).bytes);
    EXPECT_FALSE(net_expedition_info(s.ctx));
    // The list is stored as the server sent it, own car included; cars that may not be raced are
    // turned away only when a target is checked.
    EXPECT_EQ(s.ctx.expedition_participants.size(), 3u);
    EXPECT_TRUE(net_expedition_afterevent_target(s.ctx, 602));
    EXPECT_FALSE(net_expedition_afterevent_target(s.ctx, 601)) << "already battled";
    EXPECT_FALSE(net_expedition_afterevent_target(s.ctx, kOwn)) << "own car";
    g_now = 3000;
    EXPECT_FALSE(net_expedition_afterevent_target(s.ctx, 602)) << "at exactly after_to";
    // Card result: a participating car after the tally time asks; during the tally or running it does not.
    ExpeditionCardResult r;
    server_session().expedition_state[kOwn] = 2;
    s.blob("load_ghost_expedition_result", W().u(2, 33).u(3, 4).bytes);
    g_now = 2950;
    EXPECT_TRUE(net_expedition_card_result(s.ctx, r));
    EXPECT_TRUE(r.has_result && r.after_event);
    EXPECT_EQ(r.score, 33);
    g_now = 2100;
    EXPECT_TRUE(net_expedition_card_result(s.ctx, r));
    // During the tally the call still answers true, because the car took part, but has_result
    // stays false and nothing is requested. While the expedition runs it answers false.
    EXPECT_FALSE(r.has_result) << "tally";
    g_now = 100;
    EXPECT_FALSE(net_expedition_card_result(s.ctx, r));
    // Of the three calls only the one at 2950 asked the server.
    EXPECT_EQ(s.server.count("load_ghost_expedition_result"), 1u);
}


TEST(ServerEvents, CompetitionTargetStoresTheTrail) {
    Session s;
    // The target request relies on the id and period that the competition status normally stores,
    // so they are set by hand here.
    s.ctx.competition_id = 9;
    s.ctx.competition_period = 2;
    const std::string car = W().u(1, 700).bytes + test::gs_car_message("Rival", 1, 2, 3, 6, 4, 8);
    s.blob("ghost_competition_target", W().s(3, W().s(1, car).u(7, 0).u(8, 21).bytes).bytes);
    // The target's answer holds only a trail id. The trail itself is a second request, so the
    // server also needs this ghost, with a trail made for the same ramp index, 5.
    test::GsGhost g;
    g.car_id = 700;
    g.car = car;
    g.trail = test::ramp_trail(flow_ghost_ramps()[5]);
    g.trail_id = 0;
    g.ramp = 5;
    s.server.with_state([&](test::GsState& st) { st.ghosts.push_back(g); });
    ASSERT_TRUE(net_competition_target(s.ctx));
    EXPECT_EQ(s.ctx.pick.car_id, 700u);
    EXPECT_EQ(s.ctx.pick.driver, "Rival");
    EXPECT_EQ(s.ctx.competition_path, 21);
    ASSERT_FALSE(s.ctx.pick.ghost_path.empty());
    // The name is built from the competition id 9 and the trail id 0. The equal size below shows
    // that the trail was written in full.
    EXPECT_EQ(std::filesystem::path(s.ctx.pick.ghost_path).filename(), "net_ocm9_trail0.sampling");
    EXPECT_EQ(std::filesystem::file_size(s.ctx.pick.ghost_path), g.trail.size());
    const std::vector<std::string> calls = s.server.calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "ghost_trail"), calls.end()) << "trail id 0 is still read";
}

TEST(ServerEvents, KoshienTargetQueryAndNoTrail) {
    Session s;
    s.ctx.koshien_id = 4;
    s.ctx.koshien_round = 3;
    s.ctx.koshien_period = 6;
    const std::string car = W().u(1, 701).bytes + test::gs_car_message("Target", 1, 2, 3, 6, 4, 8);
    // Fields 7 and 8 are left out, unlike in the competition target above. A missing trail id
    // means there is no trail, whereas an id of 0 is a real one and is fetched.
    s.blob("ghost_koshien_target", W().s(3, W().s(1, car).bytes).s(9, W().s(2, "Rival Arcade").bytes).bytes);
    // Compared with a default-made pick instead of a fixed number, so the check still holds if the
    // default ramp changes.
    const FlowGhostPick defaults;
    ASSERT_TRUE(net_koshien_target(s.ctx));
    EXPECT_EQ(s.ctx.koshien_target_shop, "Rival Arcade") << "the target's shop";
    EXPECT_EQ(s.ctx.pick.ramp, defaults.ramp) << "no ramp index keeps the default ramp";
    EXPECT_TRUE(s.ctx.pick.ghost_path.empty());
    EXPECT_EQ(s.server.count("ghost_trail"), 0u) << "no trail id: no trail";
    testing::internal::CaptureStderr();
    s.blob("ghost_koshien_target", "");
    EXPECT_FALSE(net_koshien_target(s.ctx));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("ghost_koshien_target: no target"), std::string::npos);
}

}  // namespace
}  // namespace vl
