#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/udp_port.h"
#include "net/local_link.h"
#include "net/versus_match.h"

namespace vl::net {
namespace {

double g_clock = 500;
double clock_now() { return g_clock; }

// Links for nodes on 127.0.0.1, each sending to all the others by unicast.
struct Machines {
    std::vector<std::unique_ptr<LocalLink>> links;
    explicit Machines(const std::vector<int>& nodes) {
        std::vector<int> ports;
        for (size_t i = 0; i < nodes.size(); ++i) ports.push_back(test::free_port());
        testing::internal::CaptureStderr();
        for (size_t i = 0; i < nodes.size(); ++i) {
            LinkConfig c;
            c.node = nodes[i];
            c.port = ports[i];
            c.multicast = false;
            for (size_t j = 0; j < nodes.size(); ++j)
                if (j != i) c.peers.push_back("127.0.0.1:" + std::to_string(ports[j]));
            links.push_back(std::make_unique<LocalLink>());
            links.back()->clock = clock_now;
            EXPECT_TRUE(links.back()->open(c));
        }
        testing::internal::GetCapturedStderr();
    }
};

// Ticks every match in turn until all are complete or finished, letting the datagrams land between steps.
int run_until_done(std::vector<VersusMatch*> matches, int steps = 400) {
    std::vector<bool> done(matches.size(), false);
    for (int step = 0; step < steps; ++step) {
        bool all = true;
        for (size_t i = 0; i < matches.size(); ++i) {
            if (!done[i]) done[i] = matches[i]->tick() || matches[i]->finished;
            all = all && done[i];
        }
        if (all) return step;
        for (VersusMatch* m : matches) m->link.poll(2);
        g_clock += 1.0 / 60;
    }
    return -1;
}

TEST(VersusRules, MajorityDistanceAndBarriers) {
    struct Vote {
        std::vector<int32_t> votes;
        bool tie_break;
        uint32_t index;
        int32_t expected;
    };
    const Vote votes[] = {
        {{0, 1, 1}, false, 0, 1}, {{0, 0, 1}, true, 1, 0}, {{0, 1}, false, 1, 0}, {{0, 1}, true, 3, 1},
        {{0, 1}, true, 4, 0},     {{-1, 2, 7}, true, 1, 0}, {{}, true, 1, 0},      {{1, -1}, false, 0, 1},
    };
    for (const Vote& v : votes) EXPECT_EQ(vs_majority(v.votes, v.tie_break, v.index), v.expected);

    EXPECT_FLOAT_EQ(vs_fixed_distance(32), 8.45f);
    EXPECT_FLOAT_EQ(vs_fixed_distance(33), 8.3f);
    EXPECT_FLOAT_EQ(vs_fixed_distance(64), 12.755f);
    EXPECT_FLOAT_EQ(vs_fixed_distance(65), 12.07f);
    EXPECT_EQ(vs_fixed_distance(31), 0.0f);

    auto car = [](uint32_t id, uint32_t power, uint32_t handling) {
        VsCar c;
        c.car_id = id;
        c.tune_power = power;
        c.tune_handling = handling;
        return c;
    };
    EXPECT_EQ(vs_base_distance({car(1, 10, 11), car(2, 5, 5)}), 13.0f);
    EXPECT_EQ(vs_base_distance({car(0, 10, 10), car(0, 10, 10)}), 8.0f);
    EXPECT_EQ(vs_base_distance({car(0, 10, 10), car(9, 0, 0)}), 10.0f);
    EXPECT_EQ(vs_base_distance({}), 8.0f);

    std::vector<int32_t> barriers;
    for (int32_t id = -1; id <= 130; ++id)
        if (vs_is_barrier(id)) barriers.push_back(id);
    EXPECT_EQ(barriers, (std::vector<int32_t>{0, 7, 9, 11, 14, 16, 18, 20, 22, 24, 100, 102, 110, 112, 114, 116, 118,
                                              120, 122, 124, 126}));
}

TEST(VersusMatchRun, TwoMachinesAgreeOnEverything) {
    Machines m({0, 1});
    VsCar car_a, car_b;
    car_a.driver = "A";
    car_a.car_id = 10;
    car_a.tune_power = 10;
    car_a.tune_handling = 10;
    car_b.driver = "B";
    car_b.car_id = 20;
    VsCourse course_a, course_b;
    course_a.seed = 0x12345678;
    course_a.extreme = 1;
    course_b.extreme = 1;
    course_a.area = 4;
    course_b.area = 4;
    course_a.ramp = 9;
    course_a.time_zone = 1;
    course_b.time_zone = 1;
    course_a.assist_off = true;
    course_b.assist_off = false;
    course_a.bgm = 2;
    course_b.bgm = 6;
    VersusMatch a(*m.links[0], 2, car_a, course_a);
    VersusMatch b(*m.links[1], 2, car_b, course_b);
    testing::internal::CaptureStderr();
    const int steps = run_until_done({&a, &b});
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_GE(steps, 0) << log;
    ASSERT_FALSE(a.finished || b.finished) << log;
    EXPECT_EQ(a.sync_id, 21);
    EXPECT_EQ(b.sync_id, 21);
    EXPECT_TRUE(a.is_host);
    EXPECT_FALSE(b.is_host);
    EXPECT_EQ(a.members_at_start, 2);
    EXPECT_EQ(b.members_at_start, 2);
    EXPECT_NE(log.find("versus: node 0 sync_id 5 -> 7\n"), std::string::npos) << log;
    EXPECT_NE(log.find("versus: node 0 (host): area 4 by the votes (1 tied), start ramp -1\n"), std::string::npos);

    for (const VsCourse* c : {&a.final_course, &b.final_course}) {
        EXPECT_EQ(c->extreme, 1);
        EXPECT_EQ(c->area, 4);
        EXPECT_EQ(c->ramp, 9) << "without area_ramp the host keeps its proposed ramp";
        EXPECT_EQ(c->time_zone, 1);
        EXPECT_TRUE(c->assist_off) << "the guest took the host's course at barrier 11, its own votes with it";
        EXPECT_EQ(c->members, 2u);
        EXPECT_EQ(c->order, "01");
        EXPECT_EQ(c->seed, 0x12345678u);
        EXPECT_EQ(c->distance[0], 10.0f);
        EXPECT_EQ(c->distance[1], 2.0f);
        EXPECT_EQ(c->distance[2], float((0x12345678u >> 4) % 6 + 1) * 0.5f);
    }
    EXPECT_EQ(a.final_course.bgm, 2);
    EXPECT_EQ(b.final_course.bgm, 2) << "the first starter's music";
    EXPECT_EQ(a.self_slot, 0);
    EXPECT_EQ(b.self_slot, 1);
    ASSERT_EQ(a.rivals.size(), 1u);
    EXPECT_EQ(a.rivals[0].node, 1);
    EXPECT_EQ(a.rivals[0].order, 1);
    EXPECT_EQ(a.rivals[0].car.driver, "B");
    EXPECT_EQ(a.rivals[0].car.car_id, 20u);
    ASSERT_EQ(b.rivals.size(), 1u);
    EXPECT_EQ(b.rivals[0].car.driver, "A");
    const std::vector<VsPeer> members = b.members();
    ASSERT_EQ(members.size(), 2u);
    EXPECT_EQ(members[0].node, 0);
    EXPECT_EQ(members[1].car.driver, "B");
}

// A machine whose status carries a course outside its tables (a distance of +inf, which would give a race
// that never ends) is not present to the others: it is named once, and no one matches with it or takes its
// course. Once its status is sound again, the match goes on.
TEST(VersusMatchRun, AStatusWithACourseOutsideItsTablesIsRefused) {
    Machines m({0, 1});
    VsCourse bad;
    bad.distance[0] = std::numeric_limits<float>::infinity();
    VersusMatch a(*m.links[0], 2, VsCar(), bad);
    VersusMatch b(*m.links[1], 2, VsCar(), VsCourse());
    testing::internal::CaptureStderr();
    for (int i = 0; i < 30; ++i) {
        a.tick();
        b.tick();
        a.link.poll(2);
        b.link.poll(2);
        g_clock += 1.0 / 60;
    }
    EXPECT_FALSE(b.nodes[0].present);
    EXPECT_EQ(b.sync_id, 5) << "no member beside itself";
    EXPECT_LT(a.sync_id, 10) << "the other waits for it at the start";
    a.course.distance[0] = 0;
    const int steps = run_until_done({&a, &b});
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_GE(steps, 0) << log;
    EXPECT_EQ(b.sync_id, 21) << log;
    EXPECT_TRUE(std::isfinite(b.final_course.distance[0]));
    const std::string refused = "versus: node 0 sends a course outside its tables (distance): its status is refused\n";
    const size_t first = log.find(refused);
    EXPECT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find(refused, first + 1), std::string::npos) << "named once\n" << log;
    EXPECT_EQ(log.find("node 1 sends a course"), std::string::npos) << log;
}

// A cabinet that joins the match after the host laid the starting order down (the first two wanted two
// players and had them) is not in the order: every cabinet, the late one too, counts the same place for it,
// after those in the order, and the places are one each.
TEST(VersusMatchRun, ALateMemberTakesTheSamePlaceOnEveryCabinet) {
    Machines m({0, 1, 2});
    VersusMatch a(*m.links[0], 2, VsCar(), VsCourse());
    VersusMatch b(*m.links[1], 2, VsCar(), VsCourse());
    testing::internal::CaptureStderr();
    for (int i = 0; i < 200 && a.sync_id < 10; ++i) {
        a.tick();
        b.tick();
        a.link.poll(2);
        b.link.poll(2);
        g_clock += 1.0 / 60;
    }
    ASSERT_GE(a.sync_id, 10) << testing::internal::GetCapturedStderr();
    VersusMatch c(*m.links[2], 3, VsCar(), VsCourse());
    const int steps = run_until_done({&a, &b, &c}, 2000);
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_GE(steps, 0) << log;
    ASSERT_FALSE(a.finished || b.finished || c.finished) << log;
    for (const VersusMatch* x : {&a, &b, &c}) {
        EXPECT_EQ(x->final_course.order, "01") << "laid down at barrier 7 with the two members then";
        ASSERT_EQ(x->rivals.size(), 2u);
    }
    const int32_t slot[3] = {a.self_slot, b.self_slot, c.self_slot};
    EXPECT_EQ(slot[0], 0);
    EXPECT_EQ(slot[1], 1);
    EXPECT_EQ(slot[2], 2) << "after the order, not beyond the members";
    for (const VersusMatch* x : {&a, &b, &c})
        for (const VsPeer& rival : x->rivals) EXPECT_EQ(rival.order, slot[rival.node]) << "node " << rival.node;
}

// Two machines wanting two players match and race, sending their match's status (sync id 21) all along; a
// third comes to the link then: a match racing is not one to join. It waits for a match of its own; a
// machine that comes while the others still gather joins them.
TEST(VersusMatchRun, AMachineThatComesLateDoesNotJoinAMatchPastItsStart) {
    Machines m({0, 1, 2});
    VersusMatch a(*m.links[0], 2, VsCar(), VsCourse());
    VersusMatch b(*m.links[1], 2, VsCar(), VsCourse());
    testing::internal::CaptureStderr();
    ASSERT_GE(run_until_done({&a, &b}), 0);
    VersusMatch late(*m.links[2], 2, VsCar(), VsCourse());
    for (int step = 0; step < 120; ++step) {
        for (VersusMatch* x : {&a, &b}) x->link.send_status(x->status_message());  // racing
        late.tick();
        m.links[2]->poll(2);
        g_clock += 1.0 / 60;
    }
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(late.sync_id, 5) << "no member but itself";
    EXPECT_TRUE(late.members().size() == 1 && late.members()[0].node == 2);
    EXPECT_TRUE(a.rivals.size() == 1 && b.rivals.size() == 1);

    // Two that gather take a third that comes while they are still at 5 to 7.
    Machines n({0, 1, 2});
    VersusMatch c(*n.links[0], 2, VsCar(), VsCourse()), d(*n.links[1], 2, VsCar(), VsCourse()),
        e(*n.links[2], 2, VsCar(), VsCourse());
    testing::internal::CaptureStderr();
    ASSERT_GE(run_until_done({&c, &d, &e}), 0);
    testing::internal::GetCapturedStderr();
    for (const VersusMatch* x : {&c, &d, &e}) EXPECT_EQ(x->rivals.size(), 2u);
}

// A match whose node views are set by hand, for the host's decisions.
struct HostDesk {
    LocalLink link;
    std::unique_ptr<VersusMatch> match;
    HostDesk(std::vector<int32_t> areas, uint32_t seed) {
        link.config.node = 0;
        VsCourse own;
        own.seed = seed;
        own.ramp = 3;
        match = std::make_unique<VersusMatch>(link, 4, VsCar(), own);
        for (size_t n = 0; n < areas.size() && n < 4; ++n) {
            match->nodes[n].present = true;
            match->nodes[n].sync_id = 11;
            match->nodes[n].course.area = areas[n];
        }
    }
};

uint32_t start_of(uint32_t seed, size_t tied) { return ((seed * 0x9E3779B1u) >> 7) % tied; }

TEST(VersusMatchHost, AreaByTheVotes) {
    testing::internal::CaptureStderr();
    {
        HostDesk d({3, 3, 5}, 1);
        d.match->host_area_11();
        EXPECT_EQ(d.match->course.area, 3);
        EXPECT_EQ(d.match->course.ramp, 3);
    }
    // One vote each for 3 and 5: the seed decides which comes first.
    uint32_t seed_first_3 = 0, seed_first_5 = 0;
    for (uint32_t s = 1; s < 100 && (!seed_first_3 || !seed_first_5); ++s)
        (start_of(s, 2) == 0 ? seed_first_3 : seed_first_5) = s;
    for (auto [seed, expected] : {std::pair{seed_first_3, 3}, std::pair{seed_first_5, 5}}) {
        HostDesk d({3, 5}, seed);
        d.match->host_area_11();
        EXPECT_EQ(d.match->course.area, expected) << seed;
        HostDesk refusing({3, 5}, seed);
        std::vector<std::pair<int32_t, uint32_t>> asked;
        const int no_ramp = expected;  // a lambda may not name a structured binding (clang before 16)
        refusing.match->area_ramp = [&](int32_t area, uint32_t number) {
            asked.emplace_back(area, number);
            return area == no_ramp ? -1 : 40 + area;
        };
        refusing.match->host_area_11();
        EXPECT_EQ(refusing.match->course.area, 8 - expected) << "the other tied area when the first has no ramp";
        EXPECT_EQ(refusing.match->course.ramp, 48 - expected);
        ASSERT_EQ(asked.size(), 2u);
        EXPECT_EQ(asked[0].second, (seed * 0x9E3779B1u) >> 3);
    }
    {
        // Below the tied areas come the areas with fewer votes, ascending; none left gives no change.
        HostDesk d({7, 7, 9, 2}, 5);
        std::vector<int32_t> order;
        d.match->area_ramp = [&](int32_t area, uint32_t) {
            order.push_back(area);
            return -1;
        };
        d.match->host_area_11();
        EXPECT_EQ(order, (std::vector<int32_t>{7, 2, 9}));
        EXPECT_EQ(d.match->course.area, -1);
        EXPECT_EQ(d.match->course.ramp, 3);
    }
    {
        HostDesk d({-1, 19, 40}, 5);
        d.match->host_area_11();
        EXPECT_EQ(d.match->course.area, -1) << "no counted vote changes nothing";
    }
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("versus: node 0 (host): area 7 has no start ramp here, passed over\n"), std::string::npos);
    EXPECT_NE(log.find("versus: node 0 (host): area -1 by the votes (1 tied), start ramp -1\n"), std::string::npos)
        << log;
}

TEST(VersusMatchHost, RulesAndDistance) {
    HostDesk d({1, 1}, 0x40);
    VersusMatch& m = *d.match;
    m.nodes[0].course.time_zone = 0;
    m.nodes[1].course.time_zone = 1;
    m.nodes[0].course.assist_off = true;
    m.nodes[1].course.assist_off = true;
    m.course.ramp = 64;
    m.host_rules_14();
    EXPECT_EQ(m.course.time_zone, 0) << "a tie gives 0";
    EXPECT_TRUE(m.course.assist_off);
    EXPECT_FLOAT_EQ(m.course.distance[0], 12.755f);
    EXPECT_EQ(m.course.distance[1], 0.0f);
    EXPECT_EQ(m.course.distance[2], 0.0f);

    m.course.ramp = 10;
    m.car.car_id = 3;
    m.nodes[2].present = true;  // a third member
    m.nodes[2].sync_id = 14;
    m.nodes[2].course.time_zone = 1;
    m.nodes[2].course.assist_off = false;
    m.host_rules_14();
    EXPECT_EQ(m.course.time_zone, 1) << "two votes of three";
    EXPECT_FALSE(m.course.assist_off) << "off only when every member turned assists off";
    EXPECT_EQ(m.course.distance[0], 10.0f) << "a car known to the server, tunes of 20 or less";
    EXPECT_EQ(m.course.distance[1], 3.0f);
    EXPECT_EQ(m.course.distance[2], float((0x40 >> 4) % 6 + 1) * 0.5f);
}

TEST(VersusMatchRun, HeldStepsWaitWithoutTimingOut) {
    Machines m({0, 2});
    VersusMatch a(*m.links[0], 2, VsCar(), VsCourse());
    VersusMatch b(*m.links[1], 2, VsCar(), VsCourse());
    a.hold_mask = b.hold_mask = 1u << 13;
    testing::internal::CaptureStderr();
    for (int i = 0; i < 200 && !(a.sync_id == 13 && b.sync_id == 13); ++i) {
        a.tick();
        b.tick();
        a.link.poll(2);
        b.link.poll(2);
    }
    ASSERT_EQ(a.sync_id, 13);
    ASSERT_EQ(b.sync_id, 13);
    for (int i = 0; i < 10; ++i) {
        g_clock += 2;  // 20 s in all: the peers stay fresh, the step stays held
        a.tick();
        b.tick();
        a.link.poll(2);
        b.link.poll(2);
    }
    for (int i = 0; i < 25; ++i) {  // over a minute at 13 in all
        g_clock += 2;
        a.tick();
        b.tick();
        a.link.poll(2);
        b.link.poll(2);
    }
    EXPECT_FALSE(a.finished);
    EXPECT_EQ(a.sync_id, 13);
    a.released_mask = b.released_mask = 1u << 13;
    a.tick();
    EXPECT_EQ(a.sync_id, 14) << "released: on in the next tick";
    const int steps = run_until_done({&a, &b});
    testing::internal::GetCapturedStderr();
    EXPECT_GE(steps, 0);
    EXPECT_EQ(a.sync_id, 21);
    EXPECT_EQ(b.sync_id, 21);
    EXPECT_EQ(b.self_slot, 1);
}

TEST(VersusMatchRun, AMemberThatGoesQuietAbortsTheMatch) {
    Machines m({1, 3});
    VersusMatch a(*m.links[0], 2, VsCar(), VsCourse());
    VersusMatch b(*m.links[1], 2, VsCar(), VsCourse());
    b.hold_mask = 1u << 17;  // b stops past barrier 7
    testing::internal::CaptureStderr();
    for (int i = 0; i < 200 && b.sync_id != 17; ++i) {
        a.tick();
        b.tick();
        a.link.poll(2);
        b.link.poll(2);
    }
    ASSERT_EQ(b.sync_id, 17);
    g_clock += 3.5;  // b falls silent
    a.tick();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(a.finished);
    EXPECT_EQ(a.sync_id, 25);
    EXPECT_NE(log.find("versus: node 1: a member is gone at sync_id "), std::string::npos) << log;
    EXPECT_NE(log.find("(1 of 2): abort (25)\n"), std::string::npos) << log;
    EXPECT_FALSE(a.tick()) << "a finished match does nothing more";
}

TEST(VersusMatchRun, NoMatchWithinAMinute) {
    Machines m({0});
    VersusMatch a(*m.links[0], 3, VsCar(), VsCourse());
    testing::internal::CaptureStderr();
    a.tick();
    g_clock += 59.9;
    a.tick();
    EXPECT_FALSE(a.finished);
    g_clock += 0.2;
    a.tick();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(a.finished);
    EXPECT_EQ(a.sync_id, 5);
    EXPECT_NE(log.find("versus: node 0: no match within 60 s (sync_id 5, 1 member(s))\n"), std::string::npos) << log;
    EXPECT_EQ(a.status_count, 3u);
    EXPECT_TRUE(a.is_host);
}

TEST(VersusMatchRun, ANodeNumberOutsideTheMatchIsNeverAnIndex) {
    LocalLink link;  // closed: a relay may have given any byte as the node
    link.clock = clock_now;
    for (int32_t node : {-1, 4, 9, 255}) {
        link.config.node = node;
        VersusMatch match(link, 2, VsCar(), VsCourse());
        EXPECT_FALSE(match.tick());
        EXPECT_EQ(match.host(), node);
        EXPECT_TRUE(match.members().empty());
        EXPECT_FALSE(match.barrier_open()) << "no member reaches the players wanted";
    }
}

}  // namespace
}  // namespace vl::net
