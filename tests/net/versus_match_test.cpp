#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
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

// Links for nodes on 127.0.0.1, each sending to all the others by unicast, or with `reach`, machine i to the
// machines in reach[i].
struct Machines {
    std::vector<std::unique_ptr<LocalLink>> links;
    explicit Machines(const std::vector<int>& nodes, const std::vector<std::vector<size_t>>& reach = {}) {
        std::vector<int> ports;
        for (size_t i = 0; i < nodes.size(); ++i) ports.push_back(test::free_port());
        testing::internal::CaptureStderr();
        for (size_t i = 0; i < nodes.size(); ++i) {
            LinkConfig c;
            c.node = nodes[i];
            c.port = ports[i];
            c.multicast = false;
            for (size_t j = 0; j < nodes.size(); ++j)
                if (j != i && (reach.empty() || std::count(reach[i].begin(), reach[i].end(), j)))
                    c.peers.push_back("127.0.0.1:" + std::to_string(ports[j]));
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

// Ticks the matches in turn for `seconds` of the test clock (or until `until` holds), the datagrams landing
// between steps.
void run_for(std::vector<VersusMatch*> matches, double seconds, const std::function<bool()>& until = nullptr) {
    for (double t = 0; t < seconds && !(until && until()); t += 1.0 / 60) {
        for (VersusMatch* m : matches) m->tick();
        for (VersusMatch* m : matches) m->link.poll(2);
        g_clock += 1.0 / 60;
    }
}

// What one finished match looks like from each of its members: one order and seed on all, each member its own
// place in it, and the others of the order its rivals.
void expect_one_match(const std::vector<const VersusMatch*>& members, const std::string& log) {
    ASSERT_FALSE(members.empty());
    const VsCourse& first = members[0]->final_course;
    std::vector<int32_t> slots;
    for (const VersusMatch* m : members) {
        SCOPED_TRACE("node " + std::to_string(m->link.config.node));
        ASSERT_EQ(m->sync_id, 21) << log;
        EXPECT_EQ(m->final_course.order, first.order) << log;
        EXPECT_EQ(m->final_course.seed, first.seed);
        EXPECT_EQ(m->final_course.order.size(), members.size()) << log;
        EXPECT_EQ(m->rivals.size(), members.size() - 1) << log;
        for (const VsPeer& r : m->rivals)
            EXPECT_NE(first.order.find(char('0' + r.node)), std::string::npos) << "a rival of another match: " << r.node;
        slots.push_back(m->self_slot);
    }
    std::sort(slots.begin(), slots.end());
    for (size_t i = 0; i < slots.size(); ++i) EXPECT_EQ(slots[i], int32_t(i)) << "each its own place";
}

// Cabinets started within the first seconds of each other, each wanting two players, gather into one match of
// all of them: none goes on with the first one it hears while the others still come. Three start half a second
// apart; four, the last two a second after the first two.
TEST(VersusMatchRun, CabinetsStartedTogetherMakeOneMatch) {
    for (const size_t n : {3u, 4u}) {
        SCOPED_TRACE(std::to_string(n) + " cabinets");
        std::vector<int> nodes;
        for (size_t i = 0; i < n; ++i) nodes.push_back(int(i));
        Machines m(nodes);
        std::vector<std::unique_ptr<VersusMatch>> matches;
        std::vector<VersusMatch*> running;
        testing::internal::CaptureStderr();
        // The second-lowest first: it hears one other before the lowest comes.
        const size_t start_order[] = {2, 0, 1, 3};
        for (size_t k = 0; k < n; ++k) {
            VsCourse own;
            own.seed = 0x1000u + uint32_t(start_order[k]);
            matches.push_back(std::make_unique<VersusMatch>(*m.links[start_order[k]], 2, VsCar(), own));
            running.push_back(matches.back().get());
            run_for(running, n == 3 ? 0.5 : (k % 2 == 1 ? 1.0 : 0.0));
        }
        run_for(running, 30, [&] {
            return std::all_of(running.begin(), running.end(), [](const VersusMatch* x) { return x->sync_id == 21; });
        });
        const std::string log = testing::internal::GetCapturedStderr();
        expect_one_match({running.begin(), running.end()}, log);
        EXPECT_EQ(running[0]->final_course.seed, 0x1000u) << "the host's, the lowest node";
    }
}

// A cabinet that comes once the others have laid their order down is no member of theirs, nor they of its: the
// two race each other, each with one rival, and it gathers alone. Two more that come later make a match of their
// own beside them, disjoint.
TEST(VersusMatchRun, ACabinetThatComesAfterTheOrderIsLaidDownIsNoMember) {
    Machines m({0, 1, 2, 3});
    VersusMatch a(*m.links[0], 2, VsCar(), VsCourse());
    VersusMatch c(*m.links[2], 2, VsCar(), VsCourse());
    testing::internal::CaptureStderr();
    run_for({&a, &c}, 10, [&] { return a.sync_id >= 10 && c.sync_id >= 10; });
    ASSERT_GE(a.sync_id, 10);
    VsCourse late;
    late.seed = 77;
    VersusMatch b(*m.links[1], 2, VsCar(), late);
    run_for({&a, &c, &b}, 1);
    EXPECT_EQ(b.sync_id, 5) << "no member but itself";
    EXPECT_TRUE(b.members().size() == 1 && b.members()[0].node == 1);
    for (const VersusMatch* x : {&a, &c}) EXPECT_EQ(x->members().size(), 2u);
    VersusMatch d(*m.links[3], 2, VsCar(), VsCourse());
    run_for({&a, &c, &b, &d}, 30, [&] { return a.sync_id == 21 && c.sync_id == 21 && b.sync_id == 21 && d.sync_id == 21; });
    const std::string log = testing::internal::GetCapturedStderr();
    expect_one_match({&a, &c}, log);
    expect_one_match({&b, &d}, log);
    EXPECT_EQ(a.final_course.order, "02");
    EXPECT_EQ(b.final_course.order, "13");
    EXPECT_EQ(b.final_course.seed, 77u);
}

// Node 0 and node 1 do not hear each other; node 2 hears both. Each of the two lays its order down with node 2
// in it, and node 2 follows the lower host: it takes that host's order and seed at once, so the other sees it in
// another match and gives its own up. Node 2 races node 0 alone, no cabinet is a member of two matches.
TEST(VersusMatchRun, ACabinetInTwoHostsOrdersFollowsTheLowerAndTheOtherGivesItsMatchUp) {
    Machines m({0, 1, 2}, {{2}, {2}, {0, 1}});
    VersusMatch a(*m.links[0], 2, VsCar(), VsCourse());
    VersusMatch b(*m.links[1], 2, VsCar(), VsCourse());
    VersusMatch c(*m.links[2], 2, VsCar(), VsCourse());
    testing::internal::CaptureStderr();
    run_for({&a, &b, &c}, 30, [&] { return a.sync_id == 21 && c.sync_id == 21 && b.finished; });
    const std::string log = testing::internal::GetCapturedStderr();
    expect_one_match({&a, &c}, log);
    EXPECT_EQ(c.final_course.order, "02") << log;
    EXPECT_TRUE(b.finished) << log;
    EXPECT_EQ(b.sync_id, 25) << log;
    EXPECT_NE(log.find("versus: node 1: a member is gone at sync_id "), std::string::npos) << log;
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
        own.order = "0123";  // past barrier 7: its members are those of the order it laid down
        match = std::make_unique<VersusMatch>(link, 4, VsCar(), own);
        match->sync_id = 11;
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
    run_for({&a, &b}, 10, [&] { return a.sync_id == 13 && b.sync_id == 13; });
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
    run_for({&a, &b}, 10, [&] { return b.sync_id == 17; });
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
