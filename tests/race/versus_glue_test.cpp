// The versus link glue without a network: the link settings merged from the command line and the
// configuration, the versus states without a match, and a session that hands out no link it does not have.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "base/bytes.h"
#include "net/local_link.h"
#include "net/pb.h"
#include "net/trial_nodes.h"
#include "race/replay_player.h"
#include "sim/course/course_harness.h"
#include "sim/rules/race_state.h"

namespace vl {
namespace {

// A link block's check as a rival's logic takes it: the sum of its bytes after the check, each signed.
int32_t block_check_of(const uint8_t* block) {
    uint32_t sum = 0;
    for (size_t i = 4; i < 652; ++i) sum += static_cast<uint32_t>(int32_t(int8_t(block[i])));
    return int32_t(sum);
}

// One cabinet's race rules in a linked versus of two: its player car and the other's car as its link shows
// them, a course of two sections with the goal at 1,000, and the peer area into which the link exchange puts
// the other's block in use.
struct LinkedRules {
    course_test::CourseImage w{[](test::ModuleKit&, test::CourseKit&) {}};
    sim::Obj img, cfg, player, other, other_record, split, own, peer;

    LinkedRules(int self, int other_node) {
        img = w.img;
        cfg = w.alloc(1128);
        cfg.set_i32(0x70, 4);  // versus
        img.set_ptr(0x29B470, cfg);
        player = car(0x168);
        img.set_ptr(0x29B3E0, player);
        other = car(0xD0);
        other_record = w.alloc(0x50);
        other.set_ptr(0x298, other_record);
        other.set_u8(8, 1);
        img.set_ptr(0x29B400, other);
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
        img.set_i32(0x29ADB0, 1);
        peer = sim::peer_block(img, 0);
        peer.set_i32(0x7B8, other_node);
    }
    sim::Obj car(int start_at) {
        const sim::Obj c = w.alloc(0xF00), start = w.alloc(0x30);
        start.set_f32(0x28, 0.0f);
        c.set_ptr(start_at, start);
        return c;
    }
    // Where this cabinet sees the two cars; past 1,000 its own car has passed the goal.
    void see(float own_progress, float other_progress) {
        player.set_f32(0x958, own_progress);
        other_record.set_f32(0x40, other_progress);
        if (own_progress > 1000.0f) split.set_i32(0x28, 2);
    }
    void step() { sim::race_state_machine(w.world.rules); }
    int state() const { return img.i32(sim::rules_rva::kState); }
    int place() const { return img.i32(sim::rules_rva::kFrozenBlock + sim::rank_f::kRank); }
    // The block it sends: its own link block at the head of a link buffer, through the glue when `kept`.
    std::vector<uint8_t> sent(FrozenView* kept) const {
        std::vector<uint8_t> b(1400, 0);
        std::memcpy(b.data(), own.data(), 652);
        if (kept) keep_frozen_view(b.data(), b.size(), *kept);
        return b;
    }
    void take(const std::vector<uint8_t>& block) {
        std::memcpy(peer.data() + sim::peer_f::kProgress, block.data() + 0x64, 16);
        peer.set_u8(sim::peer_f::kFinished, block[0x74]);
    }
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
    std::array<int, 4> since{-1, -1, -1, -1};
    testing::internal::CaptureStderr();
    for (const Step& s : steps) EXPECT_EQ(rivals_keep_race_on({1, 2, 3}, s.gone, s.states, s.frames, since, 9), s.on) << s.why;
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(since, (std::array<int, 4>{-1, kRaceOnOver, kRaceOnOver, kRaceOnOver}));
    for (const char* line : {"node 1 still waits at its goal at step 9", "node 2 still waits at its goal at step 9",
                             "node 3 still waits at its goal at step 9", "node 3 still waits at its goal 600 of its steps on"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;

    // A rival that leaves its goal wait (it has the finish) keeps nothing going; one whose steps ran out is not
    // taken up again.
    std::array<int, 4> fresh{-1, -1, -1, -1};
    testing::internal::CaptureStderr();
    EXPECT_TRUE(rivals_keep_race_on({1, 2}, 0, {0, kWait, kWait, 0}, {0, 10, 10, 0}, fresh, 0));
    EXPECT_FALSE(rivals_keep_race_on({1, 2}, 0, {0, 8, 8, 0}, {0, 20, 20, 0}, fresh, 1)) << "both have the finish";
    EXPECT_TRUE(rivals_keep_race_on({1, 2}, 0, {0, kWait, 0, 0}, {0, 600, 0, 0}, fresh, 2));
    EXPECT_FALSE(rivals_keep_race_on({1, 2}, 0, {0, kWait, 0, 0}, {0, 611, 0, 0}, fresh, 3));
    EXPECT_FALSE(rivals_keep_race_on({1, 2}, 0, {0, kWait, 0, 0}, {0, 612, 0, 0}, fresh, 4)) << "its steps ran out";
    testing::internal::GetCapturedStderr();
}

}  // namespace
}  // namespace vl
