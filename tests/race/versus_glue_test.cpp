// The versus link glue without a network: the link settings merged from the command line and the
// configuration, the versus states without a match, and a session that hands out no link it does not have.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>
#include <arpa/inet.h>
#include <netinet/in.h>

#include "base/bytes.h"
#include "fixtures/car_writer.h"
#include "fixtures/fake_game.h"
#include "fixtures/scene_set_writer.h"
#include "net/local_link.h"
#include "net/pb.h"
#include "net/trial_nodes.h"
#include "net/versus_match.h"
#include "net/versus_messages.h"
#include "race/replay_player.h"
#include "sim/course/course_harness.h"
#include "sim/link/link_harness.h"
#include "sim/link/linked_pair.h"
#include "fixtures/input_scripts.h"
#include "sim/rules/race_state.h"

namespace vl {
namespace {

// A link block's check as a rival's logic takes it: the sum of its bytes after the check, each signed.
int32_t block_check_of(const uint8_t* block) {
    uint32_t sum = 0;
    for (size_t i = 4; i < 652; ++i) sum += static_cast<uint32_t>(int32_t(int8_t(block[i])));
    return int32_t(sum);
}

// One cabinet's race rules in a linked versus: its player car and the others' cars as its link shows them, a
// course of two sections with the goal at 1,000, and the peer areas into which the link exchange puts each
// other's block in use.
struct LinkedRules {
    course_test::CourseImage w{[](test::ModuleKit&, test::CourseKit&) {}};
    sim::Obj img, cfg, player, split, own;
    std::vector<int> peers;               // the others' nodes, by peer area
    std::vector<sim::Obj> records;        // each other's car record in use

    LinkedRules(int self, std::vector<int> others) : peers(std::move(others)) {
        img = w.img;
        cfg = w.alloc(1128);
        cfg.set_i32(0x70, 4);  // versus
        img.set_ptr(0x29B470, cfg);
        player = car(0x168);
        img.set_ptr(0x29B3E0, player);
        for (size_t i = 0; i < peers.size(); ++i) {
            const sim::Obj other = car(0xD0), record = w.alloc(0x50);
            other.set_ptr(0x298, record);
            other.set_u8(8, 1);
            img.set_ptr(0x29B400 + 8 * uint32_t(i), other);
            records.push_back(record);
        }
        split = w.alloc(64);
        const sim::Obj ends = w.alloc(8), times = w.alloc(8), splits = w.alloc(8);
        ends.set_f32(0, 0.0f);
        ends.set_f32(4, 1000.0f);
        times.set_f32(0, 60.0f);
        split.set_i32(0, 2);
        split.set_ptr(8, ends);
        split.set_ptr(0x10, times);
        split.set_ptr(0x20, splits);
        split.set_i32(0x28, 1);
        img.set_ptr(0x29B3F8, split);
        own = w.alloc(652);
        img.set_ptr(0x29ADA0, own);
        sim::race_state_init(w.world.rules, false, 2, 1.0e9f);
        img.set_i32(0x29AD98, self);
        img.set_i32(0x29ADB0, int32_t(peers.size()));
        for (size_t i = 0; i < peers.size(); ++i) sim::peer_block(img, int32_t(i)).set_i32(sim::peer_f::kSlot, peers[i]);
    }
    LinkedRules(int self, int other) : LinkedRules(self, std::vector<int>{other}) {}
    sim::Obj car(int start_at) {
        const sim::Obj c = w.alloc(0xF00), start = w.alloc(0x30);
        start.set_f32(0x28, 0.0f);
        c.set_ptr(start_at, start);
        return c;
    }
    // Where this cabinet sees its own car and the others' (by peer area); past 1,000 its own car has passed
    // the goal.
    void see(float own_progress, const std::vector<float>& others) {
        player.set_f32(0x958, own_progress);
        for (size_t i = 0; i < others.size() && i < records.size(); ++i) records[i].set_f32(0x40, others[i]);
        if (own_progress > 1000.0f) split.set_i32(0x28, 2);
    }
    void see(float own_progress, float other_progress) { see(own_progress, std::vector<float>{other_progress}); }
    void step() { sim::race_state_machine(w.world.rules); }
    int state() const { return img.i32(sim::rules_rva::kState); }
    int place() const { return img.i32(sim::rules_rva::kFrozenBlock + sim::rank_f::kRank); }
    // The block it sends: its own link block (with its race state, as a racing frame writes it) at the head
    // of a link buffer, through the glue when `kept`.
    std::vector<uint8_t> sent(FrozenView* kept) const {
        std::vector<uint8_t> b(1400, 0);
        std::memcpy(b.data(), own.data(), 652);
        const int32_t s = state();
        std::memcpy(b.data() + 0x38, &s, 4);
        if (kept) keep_frozen_view(b.data(), b.size(), *kept);
        return b;
    }
    // A block of the other with node `node` taken in as its block in use.
    void take(const std::vector<uint8_t>& block, int node) {
        const auto at = std::find(peers.begin(), peers.end(), node);
        ASSERT_NE(at, peers.end());
        std::memcpy(sim::peer_block(img, int32_t(at - peers.begin())).data() + 0x520, block.data(), 652);
    }
    void take(const std::vector<uint8_t>& block) { take(block, peers.front()); }
};

// Each cabinet's logic freezes its view of the race at its goal and then averages the two views; both come to
// one order only when each averages the other's view as frozen. Here each saw itself ahead at its goal (node 0
// by 10, node 1 by 15: node 1 was held up and raced on behind the other's last known place). Node 1 finished
// second, averaged node 0's frozen view and took the win; node 0, which took only node 1's latest block, would
// average node 1's average and take the win as well, unless the blocks after the freeze carry the view as
// frozen.
TEST(VersusLink, BothCabinetsRankTheRaceAlikeThoughOneSeesOnlyTheOthersAveragedBlock) {
    for (const bool kept : {false, true}) {
        SCOPED_TRACE(kept ? "the view kept" : "the logic's block as it is");
        LinkedRules a(0, 1), b(1, 0);
        FrozenView a_kept, b_kept;
        a.see(1200.0f, 1190.0f);
        a.step();
        ASSERT_EQ(a.state(), 7);
        b.take(a.sent(kept ? &a_kept : nullptr));
        b.see(1195.0f, 1180.0f);
        b.step();
        ASSERT_EQ(b.state(), 7) << "node 1 at its goal";
        const std::vector<uint8_t> b_frozen = b.sent(kept ? &b_kept : nullptr);
        b.step();
        ASSERT_EQ(b.state(), 8);
        EXPECT_EQ(b.place(), 0) << "(1,195 + 1,190) / 2 against (1,200 + 1,180) / 2";
        // The block node 1 sends once it averaged; node 0 lagged and never took the frozen one.
        const std::vector<uint8_t> b_averaged = b.sent(kept ? &b_kept : nullptr);
        if (kept) {
            EXPECT_EQ(std::memcmp(b_averaged.data() + 0x64, b_frozen.data() + 0x64, 17), 0);
            EXPECT_EQ(i32_at(b_averaged.data(), 0), block_check_of(b_averaged.data())) << "the check of the block as sent";
        }
        a.take(b_averaged);
        a.step();
        ASSERT_EQ(a.state(), 8);
        if (kept)
            EXPECT_EQ(a.place(), 1) << "node 0 ranks the race as node 1 does";
        else
            EXPECT_EQ(a.place(), 0) << "the fault this guards against: both take the win";
    }
}

// Blocks before the freeze go out as the logic wrote them; the first frozen one is kept; a later one whose view
// changed carries the kept view with its check made anew; a fresh race keeps nothing of the last.
TEST(VersusLink, BlocksAfterTheFreezeCarryTheFrozenView) {
    struct Block {
        uint8_t frozen;
        float first_slot;
        int32_t frame;
        bool put_back;
        float sent_first_slot;
        const char* why;
    };
    const Block blocks[] = {
        {0, 900.0f, 10, false, 900.0f, "racing"},
        {1, 1000.0f, 11, false, 1000.0f, "frozen at the goal: kept"},
        {1, 1000.0f, 12, false, 1000.0f, "the goal wait: unchanged"},
        {1, 1050.0f, 13, true, 1000.0f, "averaged: the frozen view goes out"},
        {1, 1050.0f, 14, true, 1000.0f, "and on every block after"},
    };
    FrozenView kept;
    for (const Block& b : blocks) {
        std::vector<uint8_t> block(1400, 0);
        block[0x74] = b.frozen;
        std::memcpy(block.data() + 0x34, &b.frame, 4);
        std::memcpy(block.data() + 0x64, &b.first_slot, 4);
        block[0x100] = 0xF0;  // a negative byte, for the check
        EXPECT_EQ(keep_frozen_view(block.data(), block.size(), kept), b.put_back) << b.why;
        float sent = 0;
        std::memcpy(&sent, block.data() + 0x64, 4);
        EXPECT_EQ(sent, b.sent_first_slot) << b.why;
        if (b.put_back) {
            EXPECT_EQ(i32_at(block.data(), 0), block_check_of(block.data())) << b.why;
        }
    }
    EXPECT_EQ(kept.from, 11);
    std::vector<uint8_t> short_block(100, 1);
    EXPECT_FALSE(keep_frozen_view(short_block.data(), short_block.size(), kept)) << "shorter than a link block";
}

TEST(VersusLink, TheConfigurationFillsWhatTheCommandLineLeavesOpen) {
    ReplayPlayer s;
    s.link_config.group = 3;
    s.link_config.peers = {"10.0.0.9"};
    s.config_link.node = 2;
    s.config_link.group = 7;
    s.config_link.port = 50800;
    s.config_link.peers = {"10.0.0.1", "10.0.0.2"};
    s.config_link.multicast = false;
    s.config_link.interface = "10.0.0.5";
    s.config_link.room = "room";

    net::LinkConfig c = s.versus_link_config();
    EXPECT_EQ(c.node, -1) << "without the configuration's settings nothing is filled";
    s.config_link_set = true;
    c = s.versus_link_config();
    EXPECT_EQ(c.node, 2);
    EXPECT_EQ(c.group, 3) << "the command line's group stays";
    EXPECT_EQ(c.port, 50800);
    EXPECT_EQ(c.peers, (std::vector<std::string>{"10.0.0.9"}));
    EXPECT_FALSE(c.multicast);
    EXPECT_EQ(c.interface, "10.0.0.5");
    EXPECT_EQ(c.room, "room");

    s.multicast_given = true;
    EXPECT_TRUE(s.versus_link_config().multicast) << "--versus-multicast given: the command line's";
    s.config_link.relay = "relay.example";
    EXPECT_EQ(s.versus_link_config().node, -1) << "with a relay the node is assigned, not configured";
}

TEST(VersusLink, WithoutAMatchTheStepsAnswerTheirEmptyValues) {
    ReplayPlayer s;
    EXPECT_EQ(s.versus_step(), -1);
    s.versus_state = 2;
    EXPECT_EQ(s.versus_step(), 1) << "matched and applied";
    EXPECT_TRUE(s.versus_rival_wins().empty());
    EXPECT_TRUE(s.versus_rival_cars().empty());
    EXPECT_EQ(s.versus_status_rank(1), -1);
    EXPECT_EQ(s.versus_status_rank(7), -1);
    EXPECT_EQ(s.take_lan_link(), nullptr);
    s.link_config.node = 5;
    net::LinkConfig out;
    EXPECT_FALSE(s.versus_open_link(out)) << "a node above 3 without a relay";
    EXPECT_FALSE(s.link);
}

// A direct link opened without a node of this cabinet hears the others but is never heard: the match does
// not start on it (it could only wait for its time-out).
TEST(VersusLink, ADirectLinkWithoutANodeIsNoLinkToMatchOn) {
    ReplayPlayer s;
    s.link_config.multicast = false;
    s.link_config.port = 0;  // any free port
    testing::internal::CaptureStderr();
    EXPECT_FALSE(s.versus_begin());
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("versus: no node (--versus-node 0..3"), std::string::npos) << log;
    EXPECT_EQ(s.versus_state, 0);
    EXPECT_FALSE(s.versus);
    EXPECT_GE(s.versus_peek(), 0) << "the open link still hears the others";
    net::TrialNodes nodes;
    EXPECT_TRUE(s.versus_trial_nodes(nodes));
    EXPECT_EQ(nodes.own_node, -1) << "the trial reads a view without its own node as a failed read";
}

// The sync id of the last status a listener heard from a node; -1 when none.
int heard_sync(net::LocalLink& listener, int node) {
    listener.poll(200);
    pb::Message m;
    if (listener.status[node].empty() || !m.parse(listener.status[node]) || !m.has(9)) return -1;
    return int(m.m(9).si(2, -1));
}

// A session whose match is made (or raced) announces nothing: its statuses are the match's own. When the
// race is over the link goes on to a fresh session, which announces the cabinet again: the result phase
// (sync id 22) that a winner waiting for challengers reads.
TEST(VersusLink, AFinishedMatchHandsItsLinkToAFreshSessionThatAnnouncesTheResult) {
    net::LocalLink listener;
    net::LinkConfig heard_on;
    heard_on.node = 1;
    heard_on.port = 0;
    heard_on.multicast = false;
    ASSERT_TRUE(listener.open(heard_on));

    ReplayPlayer matched;
    matched.link_config.node = 0;
    matched.link_config.port = 0;
    matched.link_config.multicast = false;
    matched.link_config.peers = {"127.0.0.1:" + std::to_string(listener.local_port())};
    EXPECT_FALSE(matched.versus_presence_tick(3, "", 4, 0, ""));
    ASSERT_EQ(heard_sync(listener, 0), 3) << "before the match: the presence";

    matched.versus_state = 2;
    EXPECT_FALSE(matched.versus_presence_tick(22, "", 4, 0, ""));
    EXPECT_EQ(heard_sync(listener, 0), 3) << "a matched session sends no presence";

    std::unique_ptr<net::LocalLink> link = matched.take_lan_link();
    ASSERT_TRUE(link);
    ReplayPlayer fresh;
    fresh.link_config = matched.link_config;
    fresh.link = std::move(link);
    EXPECT_FALSE(fresh.versus_presence_tick(22, "", 4, 0, ""));
    EXPECT_EQ(heard_sync(listener, 0), 22) << "the fresh session announces the result phase on the same link";
}

// A cabinet whose race is over races on for each rival still waiting at its goal (state 7), each for its own
// 600 steps from when this cabinet first saw it there; a rival gone, racing or finished keeps nothing going.
// With three rivals, the first to run out of steps does not end the race while the others still wait.
TEST(VersusLink, EachRivalWaitingAtItsGoalKeepsTheRaceOnForItsOwnSteps) {
    constexpr int kWait = 7, kRacing = 5;
    struct Step {
        std::array<int, 4> states, frames;
        int gone;
        bool on;
        const char* why;
    };
    const Step steps[] = {
        {{0, kRacing, kRacing, kRacing}, {0, 50, 60, 70}, 0, false, "every rival still races"},
        {{0, kWait, kRacing, kWait}, {0, 100, 110, 120}, 1 << 3, true, "node 1 waits (node 3 waits but is gone)"},
        {{0, kWait, kWait, kRacing}, {0, 400, 400, 400}, 0, true, "nodes 1 and 2 wait"},
        {{0, kWait, kWait, kWait}, {0, 701, 701, 701}, 0, true, "node 1 at its 601st step; nodes 2 and 3 go on"},
        {{0, kWait, kWait, kWait}, {0, 1001, 1001, 1001}, 0, true, "node 2 at its 601st step; node 3 goes on"},
        {{0, kWait, kWait, kWait}, {0, 1302, 1302, 1302}, 0, false, "node 3's steps ran out too"},
    };
    RaceOnWatch watch;
    testing::internal::CaptureStderr();
    for (const Step& s : steps)
        EXPECT_EQ(rivals_keep_race_on({1, 2, 3}, s.gone, s.states, s.frames, watch, 9, 0), s.on) << s.why;
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(watch.from, (std::array<int, 4>{-1, kRaceOnOver, kRaceOnOver, kRaceOnOver}));
    for (const char* line : {"node 1 still waits at its goal at step 9", "node 2 still waits at its goal at step 9",
                             "node 3 still waits at its goal at step 9", "node 3 still waits at its goal 600 of its steps on"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;

    // A rival that leaves its goal wait (it has the finish) keeps nothing going; one whose steps ran out is not
    // taken up again.
    RaceOnWatch fresh;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(rivals_keep_race_on({1, 2}, 0, {0, kWait, kWait, 0}, {0, 10, 10, 0}, fresh, 0, 0));
    EXPECT_FALSE(rivals_keep_race_on({1, 2}, 0, {0, 8, 8, 0}, {0, 20, 20, 0}, fresh, 1, 0))
        << "both have the finish";
    EXPECT_TRUE(rivals_keep_race_on({1, 2}, 0, {0, kWait, 0, 0}, {0, 600, 0, 0}, fresh, 2, 0));
    EXPECT_FALSE(rivals_keep_race_on({1, 2}, 0, {0, kWait, 0, 0}, {0, 611, 0, 0}, fresh, 3, 0));
    EXPECT_FALSE(rivals_keep_race_on({1, 2}, 0, {0, kWait, 0, 0}, {0, 612, 0, 0}, fresh, 4, 0))
        << "its steps ran out";
    testing::internal::GetCapturedStderr();
}

// A rival that waits at its goal but no longer steps (held up for long, or gone back to its menus while its
// status still comes) keeps the race on for this cabinet's own kOwnGoalSteps and kOwnGoalSeconds at most, not
// for good.
TEST(VersusLink, ARivalThatNoLongerStepsKeepsTheRaceOnForThisCabinetsStepsAtMost) {
    constexpr int kWait = 7;
    const std::array<int, 4> states{0, kWait, kWait, 0}, frames{0, 500, 40, 0};
    const double t0 = 1000;
    RaceOnWatch watch;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(rivals_keep_race_on({1, 2}, 0, states, frames, watch, 100, t0));
    // Both bounds must have passed: steps run through in a moment when this cabinet steps unpaced, and time
    // passes without steps while it is held up.
    EXPECT_TRUE(rivals_keep_race_on({1, 2}, 0, states, frames, watch, 101 + kOwnGoalSteps, t0 + 1))
        << "this cabinet's steps ran out, but not its time";
    EXPECT_TRUE(rivals_keep_race_on({1, 2}, 0, states, frames, watch, 110, t0 + kOwnGoalSeconds + 1))
        << "its time ran out, but not its steps";
    EXPECT_TRUE(rivals_keep_race_on({1, 2}, 0, states, frames, watch, 100 + kOwnGoalSteps, t0 + kOwnGoalSeconds + 1));
    EXPECT_FALSE(rivals_keep_race_on({1, 2}, 0, states, frames, watch, 101 + kOwnGoalSteps, t0 + kOwnGoalSeconds + 1))
        << "neither rival stepped on, and this cabinet's steps and time ran out";
    EXPECT_FALSE(rivals_keep_race_on({1, 2}, 0, states, frames, watch, 10 * kOwnGoalSteps, t0 + 10 * kOwnGoalSeconds));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("node 2 still waits at its goal 1800 of this cabinet's steps and 30 s on (at its step 40)"),
              std::string::npos)
        << log;
}

// A cabinet that stays feeds its logic, in a gone rival's place, the stand-in made from the rival's last block
// as it came to this cabinet (`last`) and this cabinet's own last block.
std::vector<uint8_t> stand_in(std::vector<uint8_t> last, const LinkedRules& self, int self_node, int gone) {
    last.resize(1400, 0);
    EXPECT_TRUE(stand_in_for_gone_rival(last.data(), last.size(), self.sent(nullptr).data(), 1400, self_node, gone));
    return last;
}

// A gone rival's last block as one cabinet took it: racing, at its own place, with the fork sample it sent;
// what differs between the cabinets that stay (each took another of its last blocks) must not reach their
// results.
std::vector<uint8_t> last_racing_block(float fork_position, int32_t race_state) {
    std::vector<uint8_t> b(1400, 0);
    std::memcpy(b.data() + 0x38, &race_state, 4);
    std::memcpy(b.data() + 0x3C, &fork_position, 4);
    const int32_t fork = 1;
    std::memcpy(b.data() + 0x60, &fork, 4);
    b[0x300] = 0x9C;  // beyond the link block: carried, not checked
    return b;
}

// Four cabinets race; one (or two) leave before the end, and the logic of each that stays would wait at its
// goal for their finish for good. With the stand-ins each ends its race, and the cabinets that stay rank it
// alike: each a different place, the same order on every one of them. A rival that left before its result
// froze stands last, behind every cabinet that stays, wherever its car stood (node 3's stood ahead of node
// 1's); one that left after it froze (node 2 in the second case) keeps the result it froze.
TEST(VersusLink, FourCabinetsWithOneOrTwoGoneEndTheRaceAndRankItAlike) {
    struct Case {
        const char* why;
        std::vector<int> stay;
        int froze_then_left;  // -1 none
        std::vector<int> order;  // nodes, first place first
    };
    const Case cases[] = {
        {"node 3 gone mid-race", {0, 1, 2}, -1, {2, 0, 1, 3}},
        {"node 3 gone mid-race, node 2 gone at its goal", {0, 1}, 2, {2, 0, 1, 3}},
    };
    // Each cabinet's view as its result froze, by node: node 2 was first to the goal, node 0 next; node 3's car
    // stood at 900 as its blocks stopped (in one cabinet's view 880: it took an earlier one last).
    const std::vector<std::vector<float>> view = {
        {1200.0f, 850.0f, 1180.0f, 900.0f}, {990.0f, 855.0f, 1170.0f, 880.0f},
        {1100.0f, 840.0f, 1210.0f, 900.0f}, {0, 0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::vector<std::unique_ptr<LinkedRules>> rules(4);
        for (int node : {0, 1, 2}) {
            std::vector<int> others;
            std::vector<float> seen;
            for (int n = 0; n < 4; ++n)
                if (n != node) {
                    others.push_back(n);
                    seen.push_back(view[size_t(node)][size_t(n)]);
                }
            rules[size_t(node)] = std::make_unique<LinkedRules>(node, others);
            // Every car past the goal sends a cabinet to its goal wait; each freezes its view there.
            rules[size_t(node)]->see(view[size_t(node)][size_t(node)], seen);
            rules[size_t(node)]->step();
            ASSERT_EQ(rules[size_t(node)]->state(), 7) << "node " << node << " at its goal";
        }
        std::vector<std::vector<uint8_t>> frozen(4);
        for (int node : {0, 1, 2}) frozen[size_t(node)] = rules[size_t(node)]->sent(nullptr);
        const auto stays = [&c](int n) { return std::find(c.stay.begin(), c.stay.end(), n) != c.stay.end(); };
        for (int node : c.stay) {
            LinkedRules& r = *rules[size_t(node)];
            for (int n : {0, 1, 2})
                if (n != node && (stays(n) || n == c.froze_then_left)) r.take(frozen[size_t(n)], n);
            r.take(last_racing_block(float(100 * node), 2), 3);
            r.step();
            EXPECT_EQ(r.state(), 7) << "node " << node << ": the logic alone waits for the gone for good";
            r.take(stand_in(last_racing_block(float(100 * node), 2), r, node, 3), 3);
            if (c.froze_then_left >= 0)
                r.take(stand_in(frozen[size_t(c.froze_then_left)], r, node, c.froze_then_left), c.froze_then_left);
            r.step();
            ASSERT_EQ(r.state(), 8) << "node " << node << " has every finish";
            std::vector<int> order;
            for (int k = 0; k < 4; ++k) {
                const int entry = r.img.i32(sim::rules_rva::kFrozenBlock + sim::rank_f::kOrder + 4 * uint32_t(k));
                order.push_back(entry == 0 ? node : r.peers[size_t(entry - 1)]);
            }
            EXPECT_EQ(order, c.order) << "node " << node << "'s order";
        }
    }
}

// The stand-in holds none of the logic's waits: the time-up wait takes it as stopped (the rival still racing
// holds it, as it should), a fork wait as seen and decided with nothing added to the choice, and the
// handshake's echo answers this cabinet's token for it. Its check is made anew; a block or own block shorter
// than a link block, or a node outside 0..3, is refused.
TEST(VersusLink, AGoneRivalsStandInHoldsNoWaitOfTheLogic) {
    LinkedRules r(1, {0, 2, 3});
    r.own.set_u32(0x14 + 4 * 3, 0xC0FFEE);  // this cabinet's token for node 3
    std::vector<uint8_t> last = last_racing_block(700.0f, 2);
    ASSERT_TRUE(stand_in_for_gone_rival(last.data(), last.size(), r.sent(nullptr).data(), 1400, 1, 3));
    EXPECT_EQ(u32_at(last.data(), 0x04 + 4 * 1), 0xC0FFEEu) << "the echo of this cabinet's token";
    EXPECT_EQ(i32_at(last.data(), 0x38), 6) << "a time-up result";
    EXPECT_EQ(f32_at(last.data(), 0x3C), 0.0f) << "nothing added to a fork's choice";
    EXPECT_EQ(i32_at(last.data(), 0x60), 3) << "the fork seen and decided";
    EXPECT_EQ(last[0x74], 1) << "finished";
    EXPECT_EQ(f32_at(last.data(), 0x64 + 4 * 3), kGoneRivalProgress);
    EXPECT_EQ(i32_at(last.data(), 0), block_check_of(last.data()));
    EXPECT_EQ(last[0x300], 0x9C) << "the rest as it came";

    // At its time-up the cabinet waits for every rival's time to be up: node 2 still races and holds it, the
    // gone node 3 does not.
    r.img.set_i32(sim::rules_rva::kState, 5);
    r.see(500.0f, {400.0f, 300.0f, 200.0f});
    r.take(last_racing_block(0, 6), 0);
    r.take(last_racing_block(0, 2), 2);
    r.take(last, 3);
    r.step();
    EXPECT_EQ(r.state(), 5) << "node 2 still races";
    r.take(last_racing_block(0, 5), 2);
    r.step();
    EXPECT_EQ(r.state(), 6) << "every rival stopped or gone";

    std::vector<uint8_t> shorter(651, 0);
    EXPECT_FALSE(stand_in_for_gone_rival(shorter.data(), shorter.size(), r.sent(nullptr).data(), 1400, 1, 3));
    EXPECT_FALSE(stand_in_for_gone_rival(last.data(), last.size(), shorter.data(), shorter.size(), 1, 3));
    EXPECT_FALSE(stand_in_for_gone_rival(last.data(), last.size(), r.sent(nullptr).data(), 1400, 1, 4));
    EXPECT_FALSE(stand_in_for_gone_rival(last.data(), last.size(), r.sent(nullptr).data(), 1400, 3, 3));
}

// Three cabinets' link steps; the third leaves before it ever answered the handshake. The logic's race starts
// only once every peer is connected: the two that stay never start on their own, and start with the stand-in.
TEST(VersusLink, TheHandshakeWithAGoneRivalEndsWithItsStandIn) {
    for (const bool stand_ins : {false, true}) {
        SCOPED_TRACE(stand_ins ? "with the stand-ins" : "the logic alone");
        link_test::Machine a, b;
        a.linked(0, {1, 2});
        b.linked(1, {0, 2});
        sim::link_init(a.world, a.cfg);
        sim::link_init(b.world, b.cfg);
        for (int frame = 0; frame < 8; ++frame) {
            a.frame();
            b.frame();
            link_test::carry(a, b);
            link_test::carry(b, a);
            if (!stand_ins) continue;
            for (link_test::Machine* m : {&a, &b}) {
                std::vector<uint8_t> gone(1400, 0);
                ASSERT_TRUE(stand_in_for_gone_rival(gone.data(), gone.size(), m->own_buffer().as<uint8_t>(0), 1400,
                                                    m->cfg.i32(0x104), 2));
                std::memcpy(m->peer_buffer(2).data(), gone.data(), gone.size());
            }
        }
        EXPECT_EQ(a.connected(), stand_ins);
        EXPECT_EQ(b.connected(), stand_ins);
        EXPECT_EQ(a.peer(0).i32(sim::link::kState), 2) << "the two that stay answered each other either way";
    }
}

// Two cabinets match on loopback; the second is held up (a loaded machine) right after it reached the last
// barrier before sync id 21, while the first makes the match and sends 21. The first returns from each step at
// once and goes on sending 21 while the second is heard short of it; when the first had announced its result
// (what it sends once it has stopped sending 21) before the second read 21, the second would give the match up.
// Held up longer than the announcement's least time, the second still reads 21 and matches.
TEST(VersusLink, ARivalThatReadsSyncId21LateStillMatches) {
    ReplayPlayer s[2];
    net::LocalLink port_of[2];
    for (int node : {0, 1}) {
        net::LinkConfig c;
        c.port = 0;
        c.multicast = false;
        ASSERT_TRUE(port_of[node].open(c));
    }
    const int ports[2] = {port_of[0].local_port(), port_of[1].local_port()};
    for (auto& p : port_of) p.close();
    for (int node : {0, 1}) {
        s[node].versus_players = 2;
        s[node].link_config.node = node;
        s[node].link_config.port = ports[node];
        s[node].link_config.multicast = false;
        s[node].link_config.peers = {"127.0.0.1:" + std::to_string(ports[1 - node])};
        s[node].versus_driver = node == 0 ? "RYO" : "KEI";
        s[node].drive_options.seed = 7;
    }
    testing::internal::CaptureStderr();
    ASSERT_TRUE(s[0].versus_begin());
    ASSERT_TRUE(s[1].versus_begin());
    // Both step until the second reached sync id 20 and the first has the match made.
    int first = 0;
    while (s[1].versus && s[1].versus->sync_id < 20 && !s[1].versus->finished) {
        first = s[0].versus_step();
        s[1].versus_step();
    }
    ASSERT_EQ(s[1].versus->sync_id, 20);
    while (first == 0 && s[0].match_decided_at < 0 && !s[0].versus->finished) first = s[0].versus_step();
    ASSERT_EQ(first, 0) << "the first sends 21 on";
    ASSERT_EQ(s[0].versus->sync_id, 21);
    // The second is held up well past the announcement's least time; its link's keeper keeps it heard (at 20).
    const double held_until = s[0].match_decided_at + 1.0;
    while (std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count() < held_until) {
        ASSERT_EQ(s[0].versus_step(), 0) << "the second is heard short of 21";
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The second takes up its steps again and reads 21; both match, the first announcing its result after.
    int second = 0;
    while (first == 0 || second == 0) {
        if (first == 0) {
            first = s[0].versus_step();
            if (first == 1) s[0].link->send_status(net::vs_presence_message(0, 22, 1, "", 4, 0, ""));
        }
        if (second == 0) second = s[1].versus_step();
        ASSERT_GE(first, 0);
        ASSERT_GE(second, 0) << "the second gave the match up";
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(s[1].versus_state, 2) << log;
    EXPECT_EQ(s[1].rival_nodes, std::vector<int>{0}) << log;
    EXPECT_EQ(log.find("abort (25)"), std::string::npos) << log;
}

// A cabinet that came to the link as node 1 after another one did, and matched before it heard that one (a
// loaded machine: the first was silent for a while). Hearing it while it sends 21, it gives the match up,
// said once: the match was made with the other's node, and its race blocks would be refused.
TEST(VersusLink, ACabinetThatHearsItsNodeTakenOnceMatchedDoesNotRaceIt) {
    ReplayPlayer s[2];
    net::LocalLink port_of[2];
    for (int node : {0, 1}) {
        net::LinkConfig c;
        c.port = 0;
        c.multicast = false;
        ASSERT_TRUE(port_of[node].open(c));
    }
    const int ports[2] = {port_of[0].local_port(), port_of[1].local_port()};
    for (auto& p : port_of) p.close();
    for (int node : {0, 1}) {
        s[node].versus_players = 2;
        s[node].link_config.node = node;
        s[node].link_config.port = ports[node];
        s[node].link_config.multicast = false;
        s[node].link_config.peers = {"127.0.0.1:" + std::to_string(ports[1 - node])};
        s[node].versus_driver = node == 0 ? "RYO" : "KEI";
        s[node].drive_options.seed = 7;
    }
    testing::internal::CaptureStderr();
    ASSERT_TRUE(s[0].versus_begin());
    ASSERT_TRUE(s[1].versus_begin());
    int first = 0, second = 0;
    while (s[1].match_decided_at < 0 && !s[1].versus->finished && first >= 0) {
        if (first == 0) first = s[0].versus_step();
        second = s[1].versus_step();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_GE(s[1].match_decided_at, 0) << "the match is made";
    ASSERT_EQ(second, 0) << "and 21 goes out";
    // The cabinet on the link first as node 1 is heard now.
    net::LocalLink earlier;
    net::LinkConfig c;
    c.node = 1;
    c.port = 0;
    c.multicast = false;
    c.peers = {"127.0.0.1:" + std::to_string(ports[1])};
    ASSERT_TRUE(earlier.open(c));
    earlier.instance = s[1].link->instance - 1;
    ASSERT_TRUE(earlier.send_status(net::vs_presence_message(1, 5, 1, "", 4, 0, "")));
    for (int step = 0; step < 200 && second == 0; ++step) {
        second = s[1].versus_step();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    for (int step = 0; step < 3; ++step) EXPECT_EQ(s[1].versus_step(), -1) << step;
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(second, -1) << log;
    EXPECT_EQ(s[1].versus_state, -1) << log;
    const std::string no_match = "versus: node 1: another cabinet on the link before this one is node 1: no match\n";
    const size_t said = log.find(no_match);
    EXPECT_NE(said, std::string::npos) << log;
    EXPECT_EQ(log.find(no_match, said + 1), std::string::npos) << "said once\n" << log;
    EXPECT_EQ(log.find("versus: node 1 matched in"), std::string::npos) << log;
}

// The menus' match through a relay that has not answered yet: each step asks once and returns (the frame loop
// draws and reads input meanwhile), and the link is kept for the next step to ask again.
TEST(VersusLink, ARelayNotYetAnsweringKeepsTheMenusMatchWaitingWithoutHoldingTheStep) {
    net::LocalLink silent;  // a socket that takes the hellos and answers none
    net::LinkConfig quiet;
    quiet.port = 0;
    quiet.multicast = false;
    ASSERT_TRUE(silent.open(quiet));
    ReplayPlayer s;
    s.versus_players = 2;
    s.link_config.relay = "127.0.0.1:" + std::to_string(silent.local_port());
    s.link_config.room = "AAISEM2EKVTHPCEZVK54ZXPO74";
    testing::internal::CaptureStderr();
    for (int step = 0; step < 3; ++step) EXPECT_TRUE(s.versus_link_pending()) << step;
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(s.link) << "kept for the next step";
    EXPECT_EQ(s.versus_state, 0);
    EXPECT_EQ(log.find("no answer in 5 s"), std::string::npos) << "no step waited for the answer\n" << log;
}

// A session whose link (node 0) hears one other node on loopback, on a clock the test sets.
struct HearingSession {
    double t = 100;
    ReplayPlayer s;
    net::LocalLink other;
    explicit HearingSession(int other_node) {
        net::LinkConfig c;
        c.node = other_node;
        c.port = 0;
        c.multicast = false;
        EXPECT_TRUE(other.open(c));
        s.link_config.node = 0;
        s.link_config.port = 0;
        s.link_config.multicast = false;
        s.link = std::make_unique<net::LocalLink>();
        s.link->clock = [this] { return t; };
        EXPECT_TRUE(s.link->open(s.versus_link_config()));
        other.destinations.clear();
        other.destinations.push_back({htonl(INADDR_LOOPBACK), htons(uint16_t(s.link->local_port()))});
    }
    // The other node's status, taken in by the session's link.
    void hear(const std::string& status) {
        other.send_status(status);
        s.link->poll(200);
    }
};

// A rival's race block is refused where a number the logic moves its own world on with is a NaN or an
// infinity: in the car record, in the fork sample, or in the progress it froze. A finite number passes this
// check, however large (the progress is bounded by link_block_on_course), and so does anything where the logic
// reads no number: the progress before it froze, the bytes past the block. So do the traffic entries, in use or
// free: the rival's logic writes NaNs into a traffic car it is about to take off the road (tests/sim: the road
// normal of no length), and its block is an honest one.
TEST(VersusLink, ARaceBlockNotFiniteWhereTheLogicMovesTheCarsIsRefused) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    struct Field {
        const char* what;
        size_t at;
        bool read;  // the logic moves the cars on with it
        int32_t serial = 0;  // the traffic entry's serial number (+0x30 of an entry at 0x78)
        bool frozen = false;
    };
    const Field fields[] = {
        {"the car's position y", 0x210 + 0x14, true},
        {"its first wheel height", 0x210 + 0x20, true},
        {"its last wheel height before the limit", 0x210 + 0x3C, true},
        {"its distance along the course", 0x210 + 0x40, true},
        {"its course speed", 0x210 + 0x44, true},
        {"its place across the road", 0x210 + 0x4C, true},
        {"its engine value", 0x210 + 0x54, true},
        {"its velocity x", 0x210 + 0x58, true},
        {"its acceleration z", 0x210 + 0x6C, true},
        {"its yaw rate", 0x210 + 0x70, true},
        {"its height above the road", 0x210 + 0x74, true},
        {"a traffic entry's position x, in use", 0x78 + 68 * 2 + 0x0C, false, 7},
        {"a traffic entry's wheel height, in use", 0x78 + 68 * 5 + 0x28, false, 1},
        {"a traffic entry's velocity z, in use", 0x78 + 0x40, false, 3},
        {"a free traffic entry's velocity", 0x78 + 68 * 4 + 0x38, false},
        {"the frozen progress, frozen", 0x64 + 8, true, 0, true},
        {"the progress before it froze", 0x64 + 8, false},
        {"the fork sample", 0x3C + 4 * 7, true},
        {"past the block", 700, false},
    };
    for (const Field& f : fields)
        for (const float v : {nan, inf, -inf, 3e38f}) {
            SCOPED_TRACE(std::string(f.what) + " " + std::to_string(v));
            std::vector<uint8_t> b(1400, 0);
            const size_t entry = f.at >= 0x78 && f.at < 0x210 ? 0x78 + 68 * ((f.at - 0x78) / 68) : 0;
            if (entry) std::memcpy(b.data() + entry + 0x30, &f.serial, 4);
            b[0x74] = f.frozen ? 1 : 0;
            EXPECT_TRUE(link_block_finite(b.data(), b.size())) << "as it came, all zeros";
            std::memcpy(b.data() + f.at, &v, 4);
            EXPECT_EQ(link_block_finite(b.data(), b.size()), !f.read || std::isfinite(v));
        }
    const std::vector<uint8_t> shorter(651, 0);
    EXPECT_FALSE(link_block_finite(shorter.data(), shorter.size()));
}

// Every whole number of a rival's block that the logic turns into something is bounded by what the logic takes:
// a value just inside is taken, one just outside refused as a bad block. The angle orders of the car record and
// of a traffic entry in use (any other stops the logic; a free entry's is never read), the link frame (the
// logic takes none below 0), the race state (0 to 10; 0 before the rival's first racing frame), the fork result
// (0 before its first fork, then 1 to 3), and the echo this cabinet's handshake takes: 0 until the rival has a
// block of this cabinet's, then the token this cabinet sent it last or the one before (the handshake moves it on
// once); without an own block sent yet any echo is taken, and the echoes meant for other cabinets are theirs.
TEST(VersusLink, AWholeNumberOfARaceBlockOutsideWhatTheLogicTakesIsRefused) {
    constexpr uint32_t kToken = 0x5EED1234;
    std::vector<uint8_t> own(1400, 0);
    std::memcpy(own.data() + 0x14 + 4 * 1, &kToken, 4);  // this cabinet (node 0) sends node 1 its token
    const LinkListener to{1, 0, own.data(), own.size()}, nothing_sent{1, 0, nullptr, 0};
    struct Row {
        const char* what;
        size_t at;
        uint32_t value;
        bool taken;
        const LinkListener* listener;
        int32_t serial;  // of the traffic entry at 0x78 + 68 x 3
    };
    const Row rows[] = {
        {"the car record's angle order 0", 0x210 + 8, 0, true, &to, 0},
        {"the car record's angle order 5", 0x210 + 8, 5, true, &to, 0},
        {"the car record's angle order 6", 0x210 + 8, 6, false, &to, 0},
        {"the car record's angle order -1", 0x210 + 8, uint32_t(-1), false, &to, 0},
        {"a traffic entry's angle order 5, in use", 0x78 + 68 * 3 + 8, 5, true, &to, 9},
        {"a traffic entry's angle order 6, in use", 0x78 + 68 * 3 + 8, 6, false, &to, 9},
        {"a traffic entry's angle order -1, in use", 0x78 + 68 * 3 + 8, uint32_t(-1), false, &to, 9},
        {"a free traffic entry's angle order 6", 0x78 + 68 * 3 + 8, 6, true, &to, 0},
        {"link frame 0", 0x34, 0, true, &to, 0},
        {"link frame -1", 0x34, uint32_t(-1), false, &to, 0},
        {"race state 10", 0x38, 10, true, &to, 0},
        {"race state 11", 0x38, 11, false, &to, 0},
        {"race state -1", 0x38, uint32_t(-1), false, &to, 0},
        {"fork result 3", 0x60, 3, true, &to, 0},
        {"fork result 4", 0x60, 4, false, &to, 0},
        {"fork result -1", 0x60, uint32_t(-1), false, &to, 0},
        {"echo 0", 0x04, 0, true, &to, 0},
        {"echo of the token sent last", 0x04, kToken, true, &to, 0},
        {"echo of the token before it", 0x04, kToken - 1, true, &to, 0},
        {"echo of the token after it", 0x04, kToken + 1, false, &to, 0},
        {"echo of another", 0x04, 0x3C0FFEE, false, &to, 0},
        {"echo of another, no own block sent yet", 0x04, 0x3C0FFEE, true, &nothing_sent, 0},
        {"echo for node 2", 0x04 + 4 * 2, 0x3C0FFEE, true, &to, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        std::vector<uint8_t> b(1400, 0);
        std::memcpy(b.data() + 0x78 + 68 * 3 + 0x30, &r.serial, 4);
        std::memcpy(b.data() + r.at, &r.value, 4);
        const int32_t check = block_check_of(b.data());
        std::memcpy(b.data(), &check, 4);
        const char* fault = link_block_fault(b.data(), b.size(), *r.listener);
        EXPECT_EQ(fault == nullptr, r.taken) << (fault ? fault : "taken");
    }
}

// The progress in a rival's block is bounded by what a race on a course gives: its car's course distances within
// a course's reach, and once frozen (the result the listener's logic averages into its own at the goal) each
// slot's progress within it too, down to the stand-in of a rival let go averaged with the others' views, and the
// rival's view of the listener not behind the start. A frozen result of -3e38 or +3e38, finite, would rank the
// listener beyond the race's players or tie every car; before the freeze the logic reads no progress there.
TEST(VersusLink, ARaceBlocksProgressBeyondACourseIsRefused) {
    const LinkListener to{1, 0, nullptr, 0};
    struct Row {
        const char* what;
        bool frozen;
        float slot[4];  // frozen progress by link slot (node); the listener is node 0, the sender node 1
        float distance;  // the car record's course distance
        bool taken;
    };
    const Row rows[] = {
        {"an honest goal of a race of two", true, {1.49e6f, 1.52e6f, 0, 0}, 1.52e6f, true},
        {"a goal 900 km along a long route", true, {9.0e8f, 9.0e8f, 0, 0}, 9.0e8f, true},
        {"-3e38 in every slot", true, {-3e38f, -3e38f, -3e38f, -3e38f}, 1.5e6f, false},
        {"+3e38 in every slot", true, {3e38f, 3e38f, 3e38f, 3e38f}, 1.5e6f, false},
        {"+3e38 in a slot no car races in", true, {1.49e6f, 1.52e6f, 3e38f, 0}, 1.5e6f, false},
        {"a third car let go, its stand-in averaged", true, {1.49e6f, 1.52e6f, -3.3e11f, 0}, 1.5e6f, true},
        {"the listener a grid place behind the start", true, {-4.0e3f, 1.52e6f, 0, 0}, 1.5e6f, true},
        {"the listener 1 km behind the start", true, {-1.0e6f, 1.52e6f, 0, 0}, 1.5e6f, false},
        {"the sender itself 1 km behind the start", true, {1.49e6f, -1.0e6f, 0, 0}, 1.5e6f, true},
        {"-3e38 before it froze", false, {-3e38f, -3e38f, -3e38f, -3e38f}, 1.5e6f, true},
        {"a course distance of 2,000 km", false, {0, 0, 0, 0}, 2.0e9f, false},
        {"a course distance of -3e38", false, {0, 0, 0, 0}, -3e38f, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        std::vector<uint8_t> b(1400, 0);
        std::memcpy(b.data() + 0x64, r.slot, 16);
        b[0x74] = r.frozen ? 1 : 0;
        std::memcpy(b.data() + 0x210 + 0x40, &r.distance, 4);
        std::memcpy(b.data() + 0x210 + 0x48, &r.distance, 4);
        const int32_t check = block_check_of(b.data());
        std::memcpy(b.data(), &check, 4);
        EXPECT_EQ(link_block_on_course(b.data(), to), r.taken);
        const char* fault = link_block_fault(b.data(), b.size(), to);
        EXPECT_EQ(fault == nullptr, r.taken) << (fault ? fault : "taken");
    }
}

// Random blocks sealed anew in a rival's place never stop the logic that takes what passes the check. Two
// native races of the kit's versus course run linked (delay matching on, as the program's linked races), the
// second's blocks to the first spoilt at random at one step in three: all their bytes random, a few bytes random,
// or a whole number of the block's layout set to a random value near its range. Each is sealed anew and judged
// as the session judges it (link_block_fault): what passes reaches the first's logic, the rest is refused and
// the logic keeps the block it had. For every seed the first's logic runs every step, and takes spoilt blocks.
TEST(VersusLink, RandomSealedBlocksThatPassTheCheckNeverStopTheLogic) {
    constexpr int kSteps = 2400;  // the handshake, the countdown and some 2,100 racing frames
    const std::vector<CGameInput> inputs = test::script_steering_sine(kSteps, 600, 0.25f);
    for (const uint32_t seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        uint32_t x = seed * 2654435761u;
        const auto draw = [&x](uint32_t n) { return ((x = x * 1664525u + 1013904223u) >> 8) % n; };
        link_test::LinkedSide side[2];
        for (int m = 0; m < 2; ++m) {
            link_test::link_config(side[m].kit.config, m);
            side[m].kit.config.set_u8(cfg::kLinkPlay, 1);
        }
        const sim::SeqParts* installed = &sim::seq_parts();
        sim::set_seq_parts(nullptr);
        for (link_test::LinkedSide& s : side) {
            sim::set_work_dir(s.kit.work_dir());
            ASSERT_TRUE(s.seq.load(s.kit.module_path(), nullptr)) << s.seq.error();
            s.seq.set_link_mode(true);
            ASSERT_TRUE(s.seq.init(s.kit.config.bytes.data(), s.sink())) << s.seq.error();
        }
        static const size_t kWholes[] = {0x210 + 8, 0x38, 0x60, 0x34, 0x04, 0x08, 0x24, 0x28};
        int taken = 0, steps = 0;
        for (const CGameInput& in : inputs) {
            uint8_t* to_first = side[0].seq.link_buffer(1);
            std::memcpy(side[1].seq.link_buffer(0), side[0].seq.link_buffer(-1), link_test::kLinkRecordBytes);
            std::vector<uint8_t> b(side[1].seq.link_buffer(-1), side[1].seq.link_buffer(-1) + 1400);
            if (draw(3) == 0) {
                const uint32_t how = draw(4);
                if (how == 0) {
                    for (size_t i = 4; i < 652; ++i) b[i] = uint8_t(draw(256));
                } else if (how == 1) {
                    for (uint32_t k = 1 + draw(8); k > 0; --k) b[4 + draw(648)] = uint8_t(draw(256));
                } else {
                    const size_t e = 0x78 + 68 * draw(6);
                    const size_t at = how == 2 ? kWholes[draw(8)] : e + (draw(2) ? 0x08 : 0x30);
                    const int32_t v = draw(4) ? int32_t(draw(17)) - 3 : int32_t(draw(0xFFFFFF) << 8);
                    std::memcpy(b.data() + at, &v, 4);
                }
                const int32_t check = block_check_of(b.data());
                std::memcpy(b.data(), &check, 4);
                const uint8_t* own = side[0].seq.link_buffer(-1);
                if (!link_block_fault(b.data(), b.size(), LinkListener{1, 0, own, 1400})) {
                    ++taken;
                    std::memcpy(to_first, b.data(), b.size());
                }
            } else {
                std::memcpy(to_first, b.data(), b.size());
            }
            for (link_test::LinkedSide& s : side) {
                sim::set_work_dir(s.kit.work_dir());
                ASSERT_TRUE(s.seq.exec(in.bytes(), s.sink())) << "step " << steps << ": " << s.seq.error();
            }
            ++steps;
        }
        sim::set_seq_parts(installed);
        EXPECT_GT(taken, 100);
        EXPECT_EQ(sim::Obj(side[0].seq.image()).i32(sim::rva::kLinkPeerCount), 1);
        EXPECT_GT(sim::Obj(side[0].seq.image()).i32(sim::rva::kLinkFrame), kSteps / 2) << "the race ran";
    }
}

// An accepting cabinet (sync id 3) is intruded on only by another node heard within 3 s, in the same event
// mode and at a cabinet (activity 3 to 5), that starts a versus (sync id 5 to 7): a cabinet that left while
// starting one keeps its last status on the link, and starts nothing.
TEST(VersusLink, AnAcceptingCabinetIsIntrudedOnOnlyByAnotherCabinetHeardLately) {
    struct Case {
        int node, sync, activity, event_mode;
        double later;
        bool intrudes;
        const char* why;
    };
    const Case cases[] = {
        {1, 5, 4, 0, 0, true, "node 1 starts a versus from its menus"},
        {1, 7, 5, 0, 2.9, true, "heard 2.9 s ago, racing"},
        {1, 5, 4, 0, 3.1, false, "heard 3.1 s ago: gone"},
        {1, 6, 4, 1, 0, false, "another event mode"},
        {1, 5, 2, 0, 0, false, "not at a cabinet (activity 2)"},
        {0, 5, 4, 0, 0, false, "a status of this cabinet's own node"},
        {1, 8, 4, 0, 0, false, "sync id 8: past the start"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        HearingSession h(c.node);
        net::vs_set_event_mode(c.event_mode);
        h.hear(net::vs_presence_message(c.node, c.sync, 0, "", c.activity, 0, ""));
        net::vs_set_event_mode(0);
        h.t += c.later;
        testing::internal::CaptureStderr();
        EXPECT_EQ(h.s.versus_presence_tick(3, "", 4, 0, ""), c.intrudes);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(log.find("starts a versus") != std::string::npos, c.intrudes) << log;
    }
}

// The presence word asked for some nodes only reads those: node 1 showing its result sets the result bits and
// its presence for a word over node 1, and nothing for a word over the others.
TEST(VersusLink, APresenceWordOverSomeNodesReadsOnlyThem) {
    HearingSession h(1);
    h.hear(net::vs_presence_message(1, 23, 0, "", 4, 0, ""));
    const int all = h.s.versus_peek(), one = h.s.versus_peek(1u << 1), others = h.s.versus_peek(0xFu & ~(1u << 1));
    EXPECT_EQ(one, all);
    EXPECT_TRUE((one & (1 << 16)) && (one & (1 << 19)) && (one & (1 << 9))) << one;
    EXPECT_EQ(others, 0);
}

// The rank a node announces with its car after a versus: what its last status says, the car record's default 4
// where its status names no car or it sent none, and -1 for no node.
TEST(VersusLink, AStatusRankIsTheCarsAnnouncedRank) {
    net::VsCar placed;
    placed.driver = "KEI";
    placed.rank = 2;
    const std::string none, placed_bytes = placed.write().bytes;
    struct Case {
        int asked;
        const std::string* car;  // the status's car: none sent (null), an empty one, or the one placed 2nd
        int rank;
    };
    const Case cases[] = {{1, nullptr, 4}, {1, &none, 4}, {1, &placed_bytes, 2}, {2, &placed_bytes, 4},
                          {4, &placed_bytes, -1}, {-1, &placed_bytes, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.asked) + (!c.car ? " no status" : c.car->empty() ? " no car" : " placed"));
        HearingSession h(1);
        if (c.car) h.hear(net::vs_presence_message(1, 22, 0, *c.car, 4, 0, ""));
        EXPECT_EQ(h.s.versus_status_rank(c.asked), c.rank);
    }
}

// A rival's race block as its link carries it: its link frame, its car's distance along the course, and its
// frozen flag.
std::vector<uint8_t> race_block(int32_t frame, float distance, bool frozen = false) {
    std::vector<uint8_t> b(1400, 0);
    std::memcpy(b.data() + 0x34, &frame, 4);
    std::memcpy(b.data() + 0x210 + 0x40, &distance, 4);
    b[0x74] = frozen ? 1 : 0;
    const int32_t check = block_check_of(b.data());
    std::memcpy(b.data(), &check, 4);
    return b;
}

// The status a racing cabinet sends (its match's, at sync id 21).
std::string racing_status(int node) { return net::vs_status_message(node, 21, 0, net::VsCar{}, net::VsCourse{}); }

// In a race only the race blocks this cabinet takes keep a rival. A block the logic cannot take as it came is
// refused whole: one whose check fails (the logic's handshake reads it without the check), one whose link frame
// lies below 0 or whose angle order (of the car record, or of a traffic entry in use) the logic cannot turn into
// a matrix, one with a number that is not finite; and a late one, older than the newest taken, is left. The
// session keeps the last block it took (and the logic the last it was given) and names the first refused one,
// once. A rival heard by its status alone, or by such blocks alone, has left the race once it gave no block for
// 3 s, and stays let go: a block taken later does not bring it back.
TEST(VersusLink, ARivalIsKeptOnlyByTheRaceBlocksThisCabinetTakes) {
    struct Case {
        const char* what;
        void (*spoil)(std::vector<uint8_t>& block);  // null: no block at all, its status only
        const char* told;
        const char* gone;
    };
    static const auto put = [](std::vector<uint8_t>& b, size_t at, auto v) { std::memcpy(b.data() + at, &v, 4); };
    static void (*const reseal)(std::vector<uint8_t>&) = [](std::vector<uint8_t>& b) {
        const int32_t check = block_check_of(b.data());
        std::memcpy(b.data(), &check, 4);
    };
    const Case cases[] = {
        {"its check fails", [](std::vector<uint8_t>& b) { b[0] ^= 1; }, "that fails its check",
         "sent no race block this cabinet can take"},
        {"its car record's angle order is 1410134623",
         [](std::vector<uint8_t>& b) { put(b, 0x210 + 8, int32_t(1410134623)), reseal(b); },
         "whose whole numbers lie outside what the logic takes", "sent no race block this cabinet can take"},
        {"a traffic entry in use has angle order 6",
         [](std::vector<uint8_t>& b) { put(b, 0x78 + 68 * 2 + 0x30, int32_t(9)), put(b, 0x78 + 68 * 2 + 8, int32_t(6)), reseal(b); },
         "whose whole numbers lie outside what the logic takes", "sent no race block this cabinet can take"},
        {"its link frame is below 0", [](std::vector<uint8_t>& b) { put(b, 0x34, int32_t(-2)), reseal(b); },
         "of a link frame below 0", "sent no race block this cabinet can take"},
        {"its distance is a NaN", [](std::vector<uint8_t>& b) { put(b, 0x210 + 0x40, std::numeric_limits<float>::quiet_NaN()), reseal(b); },
         "whose numbers are not finite", "sent no race block this cabinet can take"},
        {"it is older than the newest taken", [](std::vector<uint8_t>& b) { put(b, 0x34, int32_t(4)), reseal(b); },
         "of link frame 4 after one of 10: the late block is left", "sent no race block this cabinet can take"},
        {"no block, its status only", nullptr, nullptr, "sent no race block"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HearingSession h(1);
        h.s.rival_nodes = {1};
        const auto step = [&h](const std::vector<uint8_t>* block) {
            h.other.send_status(racing_status(1));
            if (block) h.other.send_race(i32_at(block->data(), 0x34), 0, block->data());
            h.s.link->poll(200);
            if (block) h.s.link->poll(200);
            h.s.link_before_step();
        };
        testing::internal::CaptureStderr();
        const std::vector<uint8_t> taken = race_block(10, 500.0f);
        step(&taken);
        EXPECT_EQ(h.s.peer_frames[1], 10);
        for (int k = 1; k <= 4; ++k) {
            h.t += k < 4 ? 1 : 0.5;
            std::vector<uint8_t> bad = race_block(10 + k, 600.0f + float(k));
            if (c.spoil) c.spoil(bad);
            step(c.spoil ? &bad : nullptr);
            EXPECT_EQ(h.s.peer_frames[1], 10) << "refused";
            EXPECT_EQ(f32_at(h.s.peer_last_block[1].data(), 0x250), 500.0f) << "the last block taken";
            EXPECT_EQ(h.s.gone_rivals, k < 4 ? 0 : 1 << 1) << "no block taken for " << h.t - 100 << " s";
        }
        h.t += 1;
        const std::vector<uint8_t> again = race_block(20, 540.0f);
        step(&again);
        EXPECT_EQ(h.s.gone_rivals, 1 << 1) << "let go until the race ends";
        EXPECT_EQ(h.s.peer_frames[1], 10) << "a block of a rival let go is left";
        const std::string log = testing::internal::GetCapturedStderr();
        if (c.told) {
            const std::string refused = std::string("versus: step 1: node 1 sends a race block ") + c.told;
            EXPECT_NE(log.find(refused), std::string::npos) << log;
            EXPECT_EQ(log.find("versus: step", log.find(refused) + refused.size()), std::string::npos)
                << "named once\n" << log;
        }
        EXPECT_NE(log.find(std::string("versus: node 1 ") + c.gone + " for 3 s at step 4: it has left the race\n"),
                  std::string::npos)
            << log;
        EXPECT_EQ(log.find("back in the race"), std::string::npos) << log;
    }
}

// While the logic waits at its link handshake (its last step left its link frame where it was), a step changes
// nothing once a step has run on the blocks it has, until a rival's block brings something new: such a step is
// held (nothing is run, nothing recorded), while the link goes on as for a step: the rival's blocks are taken,
// and the own block and the status go out again. A block that differs from the one the logic was given ends
// the hold, for the step that takes it and the one after (a handshake it completes shows only then); the same
// block sent again does not.
TEST(VersusLink, AStepThatWouldOnlyWaitAtTheHandshakeIsHeldUntilARivalsBlockBringsSomethingNew) {
    HearingSession h(1);
    h.s.rival_nodes = {1};
    h.s.link_note = racing_status(0);
    h.s.link->destinations.push_back({htonl(INADDR_LOOPBACK), htons(uint16_t(h.other.local_port()))});
    h.s.own_link_record = race_block(1, 100.0f);
    h.hear(racing_status(1));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(h.s.link_wait_holds()) << "the last step raced";
    h.s.logic_at_link_wait = true;
    const auto stepped = [&h] { return h.s.begin_live_step(); };  // a step runs on the blocks given
    stepped();
    EXPECT_TRUE(h.s.link_wait_holds()) << "a step ran on the blocks it has";
    h.other.poll(200);
    uint8_t got[1400];
    ASSERT_TRUE(h.other.take_race(0, got, nullptr, nullptr)) << "the own block goes out again";
    EXPECT_EQ(std::memcmp(got, h.s.own_link_record.data(), sizeof got), 0);
    EXPECT_FALSE(h.other.status[0].empty()) << "and the status";
    const auto comes = [&h](const std::vector<uint8_t>& b) {
        h.other.send_status(racing_status(1));
        h.other.send_race(i32_at(b.data(), 0x34), 0, b.data());
        h.s.link->poll(200);
        h.s.link->poll(200);
        return h.s.link_wait_holds();
    };
    const std::vector<uint8_t> first = race_block(1, 500.0f), moved = race_block(1, 510.0f);
    EXPECT_FALSE(comes(first)) << "its first block";
    stepped();
    EXPECT_FALSE(h.s.link_wait_holds()) << "the step after the one that took it";
    stepped();
    EXPECT_TRUE(comes(first)) << "the same block again";
    EXPECT_FALSE(comes(moved)) << "a block that differs";
    EXPECT_EQ(h.s.peer_frames[1], 1);
    EXPECT_EQ(f32_at(h.s.peer_last_block[1].data(), 0x250), 510.0f);
    const std::string log = testing::internal::GetCapturedStderr();
    if (HasFailure()) ADD_FAILURE() << log;
}

// A linked race's wait (its own race over or waiting for its rivals) keeps what it holds flat however long it
// runs: its first kWaitKeptSteps steps are kept as they come, each step after that on the recording's last two
// frames, and the HUD's time goes on by a frame for each such step (held_time). Once the race runs again its
// steps are kept after those frames.
TEST(VersusLink, AWaitThatRunsLongKeepsItsStepsOnTheRecordingsLastFrames) {
    ReplayPlayer s;
    s.replay.begin_records();
    uint32_t frame = 0;
    const auto step = [&](int32_t state) {
        const bool kept = s.begin_live_step();
        std::vector<uint8_t> own = race_block(int32_t(frame) + 1, 0.0f);
        std::memcpy(own.data() + 0x38, &state, 4);
        s.take_record(38, 0, frame, own.data(), uint32_t(own.size()));
        const std::vector<uint8_t> play(8, uint8_t(state));
        s.take_record(10, 0, frame, play.data(), uint32_t(play.size()));
        const std::vector<uint8_t> car = test::disp_record(test::car_at(float(frame), 0, 0));
        s.take_record(13, 0, frame, car.data(), uint32_t(car.size()));
        s.end_live_step(kept);
        ++frame;
    };
    for (int k = 0; k < 300; ++k) step(2);
    for (int k = 0; k < 20000; ++k) step(7);
    EXPECT_EQ(s.held_time, 20000 - ReplayPlayer::kWaitKeptSteps);
    EXPECT_LT(s.replay.frame_count(), size_t(2048)) << "not a frame for each step";
    const uint32_t last = s.replay.max_frame;
    EXPECT_EQ(last, 300u + ReplayPlayer::kWaitKeptSteps - 1);
    EXPECT_EQ(s.replay.tracks[0].frames[last].pose.m[12], float(frame - 1)) << "the last step's car";
    EXPECT_EQ(s.replay.tracks[0].frames[last - 1].pose.m[12], float(frame - 2));
    step(2);
    EXPECT_EQ(s.replay.max_frame, last) << "the step after the wait still folds: the wait was that long";
    step(2);
    EXPECT_EQ(s.replay.max_frame, last + 1) << "then the race's steps come after the wait's";
    EXPECT_EQ(s.replay.play_state(int64_t(last + 1)), 2);
}

// A rival that has not sent its first race block is on its road from the match while its status comes (a
// loaded machine takes its time to load its race), for 30 s of this cabinet's race at most: one heard by its
// status alone holds the race no longer.
TEST(VersusLink, ARivalThatNeverSendsARaceBlockIsLetGoAfter30Seconds) {
    HearingSession h(1);
    h.s.rival_nodes = {1};
    testing::internal::CaptureStderr();
    int gone_after = -1;
    for (int second = 0; second <= 32 && gone_after < 0; ++second, h.t += 1) {
        h.hear(racing_status(1));
        h.s.watch_rivals();
        if (h.s.gone_rivals) gone_after = second;
    }
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(gone_after, 31) << log;
    EXPECT_NE(log.find("versus: node 1 sent no race block for 30 s at step 0: it has left the race\n"),
              std::string::npos)
        << log;
}

// A rival heard back out of its race (its status past it: its race ended early, as one whose logic stopped
// ends; back at the menus' presence, or at a card's menus; in a new match) has left it, though it is still
// heard: the logic would wait for it for good. Not so a rival still on its way from the match (a late one
// short of sync id 21, that has sent no race block yet), nor one out of its race once both it and this cabinet
// have their results (a race ending as it should: the last blocks carry both). One let go stays let go, though
// it comes back to this race's match status.
TEST(VersusLink, ARivalBackInItsMenusBeforeTheRaceEndedHasLeftIt) {
    constexpr uint32_t kSeed = 0x1234;
    struct Case {
        const char* why;
        int sync;  // what it sends after its match's status
        uint32_t seed;  // its course's seed then
        bool raced, its_result, own_result;
        bool gone;
    };
    const Case cases[] = {
        {"its race over (22)", 22, kSeed, true, false, false, true},
        {"back at the menus' presence (4)", 4, kSeed, false, false, false, true},
        {"at a card's menus (-1)", -1, kSeed, true, false, false, true},
        {"aborted (25)", 25, kSeed, false, false, false, true},
        {"still matching (20)", 20, kSeed, false, false, false, false},
        {"in a new match (5) after it raced", 5, 77, true, false, false, true},
        {"short of 20 before it raced", 13, kSeed, false, false, false, false},
        {"a new match made (21), another seed", 21, 77, true, false, false, true},
        {"its result in, not this cabinet's", 22, kSeed, true, true, false, true},
        {"this cabinet's result in, not its", 22, kSeed, true, false, true, true},
        {"both results in", 22, kSeed, true, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        HearingSession h(1);
        h.s.rival_nodes = {1};
        h.s.race_seed = kSeed;
        net::VsCourse course;
        course.seed = kSeed;
        testing::internal::CaptureStderr();
        h.hear(net::vs_status_message(1, 21, 0, net::VsCar{}, course));
        if (c.raced) {
            h.other.send_race(700, 0, race_block(700, 1100.0f, c.its_result).data());
            h.s.link->poll(200);
        }
        h.s.link_before_step();
        if (c.own_result) h.s.own_frozen.from = 650;
        EXPECT_EQ(h.s.gone_rivals, 0);
        h.t += 0.5;
        course.seed = c.seed;
        h.hear(c.sync >= 5 && c.sync <= 21 ? net::vs_status_message(1, c.sync, 1, net::VsCar{}, course)
                                           : net::vs_presence_message(1, c.sync, 1, "", 4, 0, ""));
        h.s.link_before_step();
        EXPECT_EQ(h.s.gone_rivals, c.gone ? 1 << 1 : 0);
        h.t += 0.5;
        course.seed = kSeed;
        h.hear(net::vs_status_message(1, 21, 2, net::VsCar{}, course));
        if (c.raced) {
            h.other.send_race(730, 0, race_block(730, 1200.0f, c.its_result).data());
            h.s.link->poll(200);
        }
        h.s.link_before_step();
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(h.s.gone_rivals, c.gone ? 1 << 1 : 0) << "back at this race's match: " << log;
        EXPECT_EQ(log.find("versus: node 1 is out of its race before its end at step 1: it has left the race\n") !=
                      std::string::npos,
                  c.gone)
            << log;
    }
}

// Two cabinets matched at once; the second takes 20 s longer on its road to the race (the menus hand the race
// over and load it; a loaded machine takes its time), the first steps its race meanwhile and watches it. The
// second is heard at its match (sync id 21) all along: its road announces the match again, where its link's
// keeper would stand in for a held step only, for at most 15 s, and the first would count it gone at its race's
// first step (with every rival gone, its race would end at the start, and then the second's would too). Once
// the second steps its race, the road sends nothing more.
TEST(VersusLink, ACabinetOnItsLongRoadFromTheMatchToTheRaceIsNotGone) {
    HearingSession first(1);
    first.s.rival_nodes = {1};
    ReplayPlayer road;
    road.versus_state = 2;
    net::VsCar car;
    car.driver = "KEI";
    road.link_note = net::vs_status_message(1, 21, 0, car, net::VsCourse{});
    road.link.reset(new net::LocalLink);
    road.link->clock = [&first] { return first.t; };
    net::LinkConfig c;
    c.node = 1;
    c.port = 0;
    c.multicast = false;
    ASSERT_TRUE(road.link->open(c));
    road.link->destinations = first.other.destinations;
    first.other.close();

    testing::internal::CaptureStderr();
    int gone_at = -1;
    for (int quarter = 0; quarter <= 4 * 20; ++quarter, first.t += 0.25) {
        const uint64_t sent = road.link->sent;
        road.versus_road_announce();
        first.s.link->poll(road.link->sent != sent ? 200 : 0);
        first.s.watch_rivals();
        if (first.s.versus_left_alone() && gone_at < 0) gone_at = quarter;
    }
    road.link_steps = 1;
    const uint64_t sent = road.link->sent;
    first.t += 1;
    road.versus_road_announce();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(gone_at, -1) << "counted gone after " << gone_at / 4.0 << " s\n" << log;
    EXPECT_EQ(road.link->sent, sent) << "racing: the road's announcements are over";
    pb::Message m;
    ASSERT_TRUE(m.parse(first.s.link->status[1]));
    EXPECT_EQ(m.m(9).si(2, -1), 21);
}

// This cabinet's offer names its car by the menus' ids (model, visual model, maker), and a rival is raced as
// the car its two ids name, drawn with the look its car message gives.
TEST(VersusLink, TheCarsOfAVersusAreTheMenusCarsWithTheirLooks) {
    VersusCarLookups lookups;
    lookups.ids = [](const std::string& car, int& model, int& visual) {
        model = car == "PLC_A" ? 12 : -1;
        visual = car == "PLC_A" ? 140 : -1;
        return model >= 0;
    };
    lookups.maker = [](const std::string& car) { return car == "PLC_A" ? 6 : -1; };
    lookups.player_car = [](int model, int visual) { return model == 12 && visual == 141 ? std::string("PLC_A_V2") : std::string(); };
    lookups.look = [](const std::string& message, const std::string& car) {
        CarConfig c;
        c.car = car;
        c.aero = int(message.size());
        c.color = 9;
        return c;
    };
    set_versus_car_lookups(lookups);
    ReplayPlayer s;
    s.versus_players = 2;
    s.link_config.node = 0;
    s.link_config.port = 0;
    s.link_config.multicast = false;
    s.drive_options.car = "PLC_A";
    testing::internal::CaptureStderr();
    ASSERT_TRUE(s.versus_begin());
    EXPECT_EQ(s.versus->car.model, 12);
    EXPECT_EQ(s.versus->car.visual, 140);
    EXPECT_EQ(s.versus->car.maker, 6);

    net::VsPeer dressed, plain;
    dressed.node = 1;
    dressed.car.model = 12;
    dressed.car.visual = 141;
    dressed.car.car_bytes = "dress";
    plain.node = 2;
    plain.car.model = 3;
    plain.car.record[4] = 5;
    s.versus->rivals = {dressed, plain};
    // The rivals' car types come from their cars' model ids (12: type 12, 80: type 142); those of an earlier
    // race go.
    test::FakeGame game;
    const test::CarTree tree(game);
    tree.write("specification/PLC_A_V2_Specification.lua", "Specification = {\n\tModelID = 12,\n}\n");
    tree.write("specification/PLC_SE3P_Specification.lua", "Specification = {\n\tModelID = 80,\n}\n");
    s.replay.tracks.assign(4, ReplayTrack{});
    for (ReplayTrack& t : s.replay.tracks) t.car_type = 7;
    s.versus_apply();
    const std::string log = testing::internal::GetCapturedStderr();
    set_versus_car_lookups({});
    ASSERT_EQ(s.rival_configs.size(), 2u) << log;
    EXPECT_EQ(s.rival_configs[0].car, "PLC_A_V2") << "its own variant";
    EXPECT_EQ(s.rival_configs[0].aero, 5) << "the look of its car message";
    EXPECT_EQ(s.rival_configs[0].color, 9);
    EXPECT_EQ(s.rival_configs[1].car, "PLC_SE3P") << "ids that name no car: the stock car";
    EXPECT_EQ(s.rival_configs[1].color, 5) << "no car message: the colour of its record";
    EXPECT_NE(log.find("versus:   node 1 drawn as PLC_A_V2 colour 9 custom 0 aero 5"), std::string::npos) << log;
    EXPECT_EQ(s.versus_rival_cars().at(0).model_key, "PLC_A_V2");
    const int types[4] = {s.replay.tracks[0].car_type, s.replay.tracks[1].car_type, s.replay.tracks[2].car_type,
                          s.replay.tracks[3].car_type};
    EXPECT_EQ(types[0], 7) << "the player's own";
    EXPECT_EQ(types[1], 12);
    EXPECT_EQ(types[2], 142);
    EXPECT_EQ(types[3], 0) << "no third rival";
}
}  // namespace
}  // namespace vl
