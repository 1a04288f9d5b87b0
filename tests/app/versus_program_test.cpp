// Two runs of the program on one machine race each other over the LAN link from the menus: each starts at
// the versus wait screen, the link (unicast on loopback, ports of their own) matches them, and the screens
// hold the match at their barriers: the area choice, the start ramp, the time zone and music, the course
// loading and the VS intro, then both hand the race over. Each run steps its flow as fast as it can: a
// cabinet that waits at a barrier for the other steps on (its waits cost frames, not time). The folder's
// logic module cannot race the versus stage: a race handed over does not load, earns nothing and goes back
// to the title, where the runs end (or, given a result, on the screens after it).

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <csignal>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <deque>
#include <memory>
#include <optional>
#include <ostream>
#include <regex>
#include <thread>
#include <future>
#include <string>
#include <vector>
#include <poll.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "base/bytes.h"
#include "flow/card/card.h"
#include "flow/card/card_json.h"
#include "fixtures/udp_port.h"
#include "net/local_link.h"
#include "net/pb.h"
#include "net/versus_match.h"
#include "net/versus_messages.h"
#include "link_runs.h"
#include "fixtures/run_program.h"
#include "fixtures/stage_env_files.h"
#include "race_shot.h"
#include "road_log.h"

namespace vl {
namespace {

using vl::test::has;

// Gas held from the batch's step 500 on, for as long as the run goes.
const std::string kGasFrom500 = std::string("500-") + test::kLinkFlowFrames + ":gas";

class VersusProgram : public ::testing::Test {
protected:
    void SetUp() override { test::write_game_folder(game, {}); }

    // Both cabinets side by side: node 0 and node 1, each sending to the other's port; `per_node` adds
    // arguments of one node's own.
    std::vector<test::RaceRun> run_pair(std::vector<std::string> env, const std::string& input,
                                        const std::vector<std::string> per_node[2] = nullptr,
                                        const std::vector<std::string> env_node[2] = nullptr,
                                        const std::string& until = "post_race") {
        env.push_back("VL_QUIT_AFTER_PICTURES=2");
        const int ports[2] = {test::free_port(), test::free_port()};
        if (on_ports) on_ports(ports);
        std::vector<std::future<test::RaceRun>> runs;
        std::atomic<int> pids[2] = {0, 0};
        for (int node : {0, 1}) {
            std::vector<std::string> args = {"--data", game.root(), "--flow-start", "versus",
                                             "--flow-course", "C1In_Kandabashi", "--flow-frames", test::kLinkFlowFrames};
            test::add_link_args(args, node, {ports[0], ports[1]});
            if (!input.empty()) args.insert(args.end(), {"--flow-input", input});
            if (per_node) args.insert(args.end(), per_node[node].begin(), per_node[node].end());
            if (std::find(args.begin(), args.end(), "--card-file") == args.end())
                args.insert(args.end(), {"--card-file", "none"});
            args.insert(args.end(), {"--flow-until", until});
            std::vector<std::string> node_env = env;
            if (env_node) node_env.insert(node_env.end(), env_node[node].begin(), env_node[node].end());
            const std::string home_dir = homes[node].path();
            std::atomic<int>* pid = &pids[node];
            runs.push_back(std::async(std::launch::async, [args, node_env, home_dir, pid] {
                return test::run_linked(args, node_env, home_dir, pid);
            }));
        }
        test::LinkWatch watch({{homes[0].path(), &runs[0], &pids[0]}, {homes[1].path(), &runs[1], &pids[1]}},
                              test::kOffTheRoad, race_end);
        if (!watch.finish()) ADD_FAILURE() << watch.report;
        std::vector<test::RaceRun> out;
        for (auto& r : runs) out.push_back(r.get());
        return out;
    }

    // Called with the two cabinets' link ports before they start.
    std::function<void(const int ports[2])> on_ports;
    // Where the cabinets' roads part (the watch's end): a given result's screen, else the race that did not start.
    std::string race_end = ": screen post_race\n";

    // A card with one car whose versus medals stand one win below the first rank.
    std::string card_one_win_from_rank(int node) {
        FlowCard card = FlowCard::new_card(3, 0);
        card.driver = node == 0 ? "RYO" : "KEI";
        card.cars.resize(1);
        card.cars[0].player_car = "PLC_CP9A6_GSR";
        card.cars[0].vs.medals[2] = 99;
        card.cars[0].vs.star_count = 5;
        const std::string path = homes[node].file("card.json");
        test::write_text(path, card_to_json(card));
        return path;
    }

    test::FakeGame game;
    test::TempDir homes[2];
};

// Loading and intro only (VL_VS_SETUP=0); the race's result is given (no race is run), and the winner's screens
// follow: the rank rise with its aura motif, the stars. Each run ends on the title-get screen that follows
// the results, however long a cabinet waits for a late peer.
TEST_F(VersusProgram, TwoCabinetsMatchAndTheWinnerSeesItsRankRiseAndStars) {
    const std::vector<std::string> args[2] = {{"--card-file", card_one_win_from_rank(0)},
                                              {"--card-file", card_one_win_from_rank(1)}};
    const std::vector<std::string> env[2] = {{"VL_FLOW_RACE_RESULT=0"}, {"VL_FLOW_RACE_RESULT=1"}};
    const std::vector<test::RaceRun> runs =
        run_pair({"VL_VS_SETUP=0", "VL_RACE_SAVE=off"}, kGasFrom500, args, env, "get_title");
    for (int node : {0, 1}) {
        const std::string& err = runs[size_t(node)].err;
        SCOPED_TRACE("node " + std::to_string(node));
        test::expect_no_sanitizer_report(err);
        for (const char* line :
             {"flow: frame 0: versus (start; 2 players)", "versus: please wait (B091_03), matching",
              "versus: course loading (B091_06): C1In_Kandabashi (GID_RAMP 0, course_name 0), time zone 0",
              "versus: loading done (sync_id 17 released)", "versus: VS intro (B091_07_VS00): ",
              "versus: VS intro done (sync_id 19 released)", "versus: matched"})
            EXPECT_TRUE(has(err, line)) << line << "\n" << err;
        EXPECT_FALSE(has(err, "area select (B091_2_1")) << "VL_VS_SETUP=0 leaves only the loading and the intro";
        EXPECT_TRUE(has(err, "versus: node " + std::to_string(node) + " matched in")) << err;
        EXPECT_TRUE(has(err, "reached get_title (--flow-until)")) << "the run ends on an event\n" << err;
    }
    const std::string& winner = runs[0].err;
    for (const char* line : {"versus: VS intro (B091_07_VS00): RYO (", "flow: versus result: place 1 of 2, +1 star -> 6",
                             "rank 0 -> 1", "flow: frame", "versus class up (B091_21_01): rank 0 -> 1 (picture row 1)",
                             "versus class up: aura motif 1 (new item), now the car's", "versus stars (B091_08): +1, now 6"})
        EXPECT_TRUE(has(winner, line)) << line << "\n" << winner;
    EXPECT_FALSE(has(runs[1].err, "versus stars (B091_08)")) << "the loser's stars did not change";
}

// Two cabinets without a card (so without cars) match and are given the result: the versus is over (sync id
// 22, then 23 as the results show) and each announces that on the link, as a cabinet with cars does; each
// hears the other there. Each steps at the display rate, so that the results last while the other announces.
TEST_F(VersusProgram, CabinetsWithoutACardCarAnnounceTheVersusResult) {
    const std::vector<std::string> env[2] = {{"VL_FLOW_RACE_RESULT=0"}, {"VL_FLOW_RACE_RESULT=1"}};
    const std::vector<test::RaceRun> runs = run_pair({"VL_VS_SETUP=0", "VL_RACE_SAVE=off", "VL_VS_REALTIME=1"}, "",
                                                     nullptr, env, "attract|mode_select");
    for (int node : {0, 1}) {
        const std::string& err = runs[size_t(node)].err;
        SCOPED_TRACE("node " + std::to_string(node));
        test::expect_no_sanitizer_report(err);
        const size_t over = err.find("flow: versus race over: sync_id 22");
        ASSERT_NE(over, std::string::npos) << err;
        const std::regex heard("versus: node " + std::to_string(node) + " hears node " + std::to_string(1 - node) +
                               " at sync_id 2[23]\n");
        EXPECT_TRUE(std::regex_search(err.substr(over), heard)) << err.substr(over);
    }
}

// A third machine floods both cabinets' link ports at full speed for as long as they match: statuses of a
// node outside the match with ever new fields, race packets of the status-only node, frames of another
// group, broken checks and bytes that are no frame at all. The match goes on to the hand-over, the flood's
// status is held to its bounds and named once.
TEST_F(VersusProgram, AFloodOnTheLinkPortHoldsNoMatchUp) {
    std::atomic<bool> stop{false};
    std::thread flooder;
    on_ports = [&](const int ports[2]) {
        const int to[2] = {ports[0], ports[1]};
        flooder = std::thread([&stop, to] {
            // The flood yields the processor between bursts and runs at the lowest priority: on a machine with
            // no core to spare a sender that never pauses starves the two programs of time, and that would
            // test the scheduler, not the link. Thousands of datagrams a second still reach each port.
            ::setpriority(PRIO_PROCESS, pid_t(::syscall(SYS_gettid)), 19);
            const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
            const std::string race(net::kRacePayloadBytes, '\x07');
            uint64_t n = 1;
            std::string noise;
            while (!stop) {
                pb::Writer status;
                for (int i = 0; i < 40; ++i, ++n) status.u(n, n);
                std::string broken = net::link_frame(1, 2, false, status.bytes.data(), status.bytes.size());
                broken.back() ^= 1;
                noise.assign(size_t(n % 8000), char(n));
                const std::string datagrams[] = {
                    net::link_frame(1, 3, false, status.bytes.data(), status.bytes.size()),
                    net::link_frame(1, 4, true, race.data(), race.size()),
                    net::link_frame(2, 0, false, status.bytes.data(), status.bytes.size()),
                    broken, noise};
                for (const int port : to)
                    for (const std::string& d : datagrams) {
                        sockaddr_in a{};
                        a.sin_family = AF_INET;
                        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                        a.sin_port = htons(uint16_t(port));
                        ::sendto(fd, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
                    }
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            ::close(fd);
        });
    };
    race_end = ": race could not start\n";
    const std::vector<test::RaceRun> runs =
        run_pair({"VL_VS_SETUP=0", "VL_RACE_SAVE=off"}, kGasFrom500, nullptr, nullptr, "title_return");
    stop = true;
    if (flooder.joinable()) flooder.join();
    for (int node : {0, 1}) {
        const std::string& err = runs[size_t(node)].err;
        SCOPED_TRACE("node " + std::to_string(node));
        test::expect_no_sanitizer_report(err);
        for (const char* line : {"versus: loading done (sync_id 17 released)", "versus: VS intro done (sync_id 19 released)",
                                 "versus: matched", "--drive-mode vs --versus 2"})
            EXPECT_TRUE(has(err, line)) << line << "\n" << err;
        const std::string bound = "versus: node 3 sends more status than any machine needs";
        const size_t first = err.find(bound);
        EXPECT_NE(first, std::string::npos) << err;
        EXPECT_EQ(err.find(bound, first + 1), std::string::npos) << "named once\n" << err;
    }
}

// A peer played by a script: node 0 matching as the host does, whose course, once it has laid down the
// match's rules, goes out of its tables: a race distance of +inf (a race that would never end) or the starting
// order "9999" (a place beyond the players). The cabinet (node 1) refuses that status as a bad one and names it
// once; the host is gone from its match, which it gives up, and it goes back to the attract (where the test
// ends it: no race was run, so no --flow-until ends it).
TEST_F(VersusProgram, APeersCourseOutsideItsTablesIsRefusedAndTheMatchGivenUp) {
    struct Case {
        const char* fault;
        std::function<void(net::VsCourse&)> spoil;
    };
    const Case cases[] = {
        {"distance", [](net::VsCourse& c) { c.distance[0] = std::numeric_limits<float>::infinity(); }},
        {"order", [](net::VsCourse& c) { c.order = "9999"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        test::TempDir home;
        const int ports[2] = {test::free_port(), test::free_port()};
        std::vector<std::string> args = {"--data", game.root(), "--flow-start", "versus", "--flow-course",
                                         "C1In_Kandabashi", "--flow-frames", test::kLinkFlowFrames,
                                         "--card-file", "none"};
        test::add_link_args(args, 1, {ports[0], ports[1]});
        std::atomic<int> pid{0};
        std::future<test::RaceRun> run = std::async(std::launch::async, [&] {
            return test::run_linked(args, {"VL_QUIT_AFTER_PICTURES=2", "VL_VS_SETUP=0", "VL_RACE_SAVE=off"},
                                    home.path(), &pid);
        });
        net::LocalLink link;
        net::LinkConfig config;
        config.node = 0;
        config.port = ports[0];
        config.multicast = false;
        config.peers = {"127.0.0.1:" + std::to_string(ports[1])};
        ASSERT_TRUE(link.open(config));
        testing::internal::CaptureStderr();
        net::VersusMatch host(link, 2, net::VsCar{}, net::VsCourse{});
        bool spoilt = false;
        while (run.wait_for(std::chrono::milliseconds(16)) != std::future_status::ready) {
            host.tick();
            // Spoilt once the host has laid down the rules (sync id 15): the cabinet, then at 14 or 15, can only
            // go on from 16 on what the host sends after that.
            if (!spoilt && host.sync_id >= 15) {
                c.spoil(host.course);
                spoilt = true;
            }
            const std::string log = test::read_text(home.file(".vorlyn/vorlyn.log")).value_or("");
            const size_t failed = log.find("versus: matching failed");
            if (const int p = pid.load(); p > 0 && failed != std::string::npos &&
                                          log.find(": screen attract\n", failed) != std::string::npos)
                kill(p, SIGKILL);
        }
        const std::string host_log = testing::internal::GetCapturedStderr();
        const test::RaceRun r = run.get();
        const std::string& err = r.err;
        test::expect_no_sanitizer_report(err);
        EXPECT_TRUE(spoilt) << err << "\nthe script:\n" << host_log;
        const std::string refused =
            std::string("versus: node 0 sends a course outside its tables (") + c.fault + "): its status is refused\n";
        const size_t at = err.find(refused);
        ASSERT_NE(at, std::string::npos) << err;
        EXPECT_EQ(err.find(refused, at + 1), std::string::npos) << "named once\n" << err;
        size_t next = at;
        for (const char* line :
             {"versus: node 1: a member is gone at sync_id ", "versus: matching failed", ": screen attract\n"}) {
            next = err.find(line, next);
            ASSERT_NE(next, std::string::npos) << line << "\n" << err;
        }
        EXPECT_FALSE(has(err, "versus: matched")) << err;
    }
}

TEST_F(VersusProgram, TheCabinetsAgreeOnAnAreaARampAndTheTimeOfDayAndHandTheRaceOver) {
    // Gas every 40 steps of the wait: on the area select it decides the random choice the cursor opens on, on
    // the time zone it decides that (the wait's other states take no keys).
    race_end = ": race could not start\n";
    const std::vector<test::RaceRun> runs =
        run_pair({"VL_RACE_SAVE=off"}, "versus_wait+0/40:gas", nullptr, nullptr, "title_return");
    std::string agreed[2];
    for (int node : {0, 1}) {
        const std::string& err = runs[size_t(node)].err;
        SCOPED_TRACE("node " + std::to_string(node));
        test::expect_no_sanitizer_report(err);
        for (const char* line : {"versus: area select (B091_2_1, sync_id 10)", "versus: area item 0 (random)",
                                 "please wait (sync_id 11)", "versus: the agreed area ",
                                 "versus: time zone / music (B091_5) (sync_id 13)", "versus: sync_id 13 released",
                                 "versus: loading done (sync_id 17 released)",
                                 "versus: VS intro done (sync_id 19 released)", "versus: matched", "--drive-mode vs --versus 2"})
            EXPECT_TRUE(has(err, line)) << line << "\n" << err;
        // The wait is one screen to scripted keys, whatever set-up menu it shows: its steps count from its one
        // entry, so the gas that decides the time zone is still a pulse of that entry.
        const size_t zone = err.find("versus: time zone / music (B091_5) (sync_id 13)");
        const size_t released = err.find("versus: sync_id 13 released", zone);
        const size_t pulse = err.find(": input gas (versus_wait+0/40)\n", zone);
        ASSERT_NE(pulse, std::string::npos) << err;
        EXPECT_LT(pulse, released) << err;
        const auto step_of = [&err](size_t at) { return std::atoi(err.c_str() + err.rfind("flow: frame ", at) + 12); };
        EXPECT_EQ((step_of(pulse) - step_of(err.find(": input gas (versus_wait+0/40)\n"))) % 40, 0) << err;
        const size_t at = err.find("versus: the agreed area ");
        if (at != std::string::npos) agreed[node] = err.substr(at + 24, err.find(' ', at + 24) - at - 24);
        const bool ramp_shown = has(err, "versus: B091_4 done (sync_id 12 released)");
        EXPECT_TRUE(ramp_shown || has(err, "has one ramp: no B091_4")) << err;
        // The race is handed over as a linked race with the other cabinet as its rival.
        const size_t play = err.find("link play: self PCB " + std::to_string(node) + " player ");
        ASSERT_NE(play, std::string::npos) << err;
        EXPECT_EQ(err.substr(play + 30, 14), ", 1 rival(s); ") << err.substr(play, 80);
        // The race did not load: it earns nothing and is no play's result. The cabinet goes back to the title
        // (a versus refuses the title only until it has a result), not through the results.
        const size_t failed = err.find(": race could not start\n");
        ASSERT_NE(failed, std::string::npos) << err;
        const size_t back = err.find(": back to title (from race, the race did not start)\n", failed);
        EXPECT_NE(back, std::string::npos) << err;
        EXPECT_NE(err.find(": screen title_return\n", back), std::string::npos) << err;
        for (const char* line : {": screen post_race\n", ": screen get_title\n", ": screen run_result\n",
                                 ": screen continue\n", ": screen save_card\n", "flow: versus result:"})
            EXPECT_FALSE(has(err, line)) << line << "\n" << err;
    }
    EXPECT_FALSE(agreed[0].empty());
    EXPECT_EQ(agreed[0], agreed[1]) << "both cabinets race in the host's area";
}

// A host on the link that names no start ramp (this test plays it: a match of its own on the link, node 0) leads
// the cabinet to a race that does not load (a ramp out of range is refused with the host's status before that). That race earns nothing and is no play's result: the
// cabinet goes back to the title, as from any race that did not load, and never reaches the results.
TEST_F(VersusProgram, AVersusWhoseHostNamesNoRampGoesBackToTheTitleWithoutAResult) {
    const int ports[2] = {test::free_port(), test::free_port()};
    std::vector<std::string> args = {"--data", game.root(), "--flow-start", "versus", "--flow-course", "C1In_Kandabashi",
                                     "--flow-frames", test::kLinkFlowFrames, "--card-file", "none", "--flow-until",
                                     "title_return|post_race"};
    test::add_link_args(args, 1, {ports[0], ports[1]});
    const std::vector<std::string> env = {"VL_VS_SETUP=0", "VL_RACE_SAVE=off", "VL_QUIT_AFTER_PICTURES=2"};
    const std::string home = homes[1].path();
    std::future<test::RaceRun> run =
        std::async(std::launch::async, [args, env, home] { return test::run_linked(args, env, home); });

    net::LinkConfig config;
    config.node = 0;
    config.port = ports[0];
    config.multicast = false;
    config.peers = {"127.0.0.1:" + std::to_string(ports[1])};
    net::LocalLink link;
    ASSERT_TRUE(link.open(config));
    net::VsCar car;
    car.driver = "HOST";
    net::VsCourse course;
    course.seed = 7;
    net::VersusMatch host(link, 2, car, course);
    // The host matches, then goes on answering (as a cabinet at its race would) until the cabinet's run ends.
    while (run.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
        if (!host.finished) host.tick();
        else link.send_status(host.status_message());
        link.poll(16);
    }
    const test::RaceRun r = run.get();
    const std::string& err = r.err;
    test::LogOnFailure shown{err};
    test::expect_no_sanitizer_report(err);
    EXPECT_EQ(r.status, 0);
    size_t at = test::after(err, "versus: matched", 0);
    at = test::after(err, "drive: unknown course -1 for --drive-mode vs", at);
    at = test::after(err, ": race could not start\n", at);
    at = test::after(err, ": back to title (from race, the race did not start)\n", at);
    test::after(err, ": screen title_return\n", at);
    for (const char* line : {": screen post_race\n", ": screen get_title\n", ": screen run_result\n",
                             ": screen continue\n", ": screen save_card\n", "flow: versus result:"})
        EXPECT_FALSE(has(err, line)) << line;
}

// What each cabinet of a linked race run to its end shows: the match, the race on the program's own logic
// with the other's car fed by the link, one agreed winner, the results of its place and the card saved with
// the race in it. The winner waits for the next challenger and goes on to the mode select, the loser's game
// is over and it returns to the title. Both ran with kWinnerWaitsForTheResult (the fixture below).
void expect_raced_to_the_end(const test::RaceRun (&r)[2], const std::string (&cards)[2],
                             const std::string& ramp = test::GameFolderLayout::kRampName) {
    int place[2] = {-1, -1};
    for (int node : {0, 1}) {
        const std::string& err = r[node].err;
        SCOPED_TRACE("node " + std::to_string(node));
        test::expect_no_sanitizer_report(err);
        EXPECT_EQ(r[node].status, 0) << err;
        const std::string raced = "from " + ramp + " (ERamp ";
        for (const std::string line : {"versus: matched", "drive: native simulation (port/src/sim), native Init:",
                                       raced.c_str(), ", Battle.eStage 261), link play: self PCB ", ", goal, ",
                                       ".json written (save play result)", "reached attract|mode_select (--flow-until)",
                                       "result frozen at link frame"})
            EXPECT_TRUE(has(err, line)) << line << "\n" << err;
        // Both finish: neither is left waiting at its goal until it counts the other gone.
        // A cabinet whose race is over while the other still waits at its goal races on until the other has its
        // finish (it sends its finished block at every step), not until the other's 600 steps run out. Every
        // block an honest cabinet's logic writes is one the other takes.
        for (const char* line : {"drive: falling back", "drive: the helper runs", "race could not start",
                                 "it has left the race", "with every rival gone", "it keeps the race no longer",
                                 ": the block is refused"})
            EXPECT_FALSE(has(err, line)) << line << "\n" << err << "\nthe other cabinet:\n" << r[1 - node].err;
        // The link carried the race both ways, and the other's car was on this one's course.
        std::smatch m;
        ASSERT_TRUE(std::regex_search(err, m, std::regex(R"(versus: race link: (\d+) steps, \d+ waits, sent (\d+) )"
                                                         R"(received (\d+) dropped \d+[^;\n]*; node (\d)'s car on the )"
                                                         R"(course in (\d+) frames)")))
            << err;
        EXPECT_GT(std::stoi(m[1]), 0);
        EXPECT_GT(std::stoll(m[2]), 0);
        EXPECT_GT(std::stoll(m[3]), 0);
        EXPECT_EQ(std::stoi(m[4]), 1 - node);
        const int alongside = std::stoi(m[5]);
        // The race is its time to the goal at the logic's 60 steps a second, not the link's steps: a cabinet
        // steps on at the start and at the goal while it waits for the other, as fast as its machine goes.
        ASSERT_TRUE(std::regex_search(err, m, std::regex(R"(flow: race over at drive frame \d+ \(rank \d, \d+ km, goal, (\d+) ms)")))
            << err;
        EXPECT_GT(alongside, std::stoi(m[1]) * 60 / 1000 / 2) << "the other's car raced alongside for most of the race";
        ASSERT_TRUE(std::regex_search(err, m, std::regex(R"(flow: versus result: place (\d) of 2)"))) << err;
        place[node] = std::stoi(m[1]);
        const bool won = place[node] == 1;
        for (const char* line : {"screen versus_star", "screen versus_win_wait"})
            EXPECT_EQ(has(err, line), won) << line << "\n" << err;
        EXPECT_TRUE(has(err, "held up on run_result until the gate other_result opens")) << err;
        for (const char* line : {"screen save_card", "screen game_over"})
            EXPECT_EQ(has(err, line), !won) << line << "\n" << err;
        const size_t over = err.find("flow: versus result: place");
        EXPECT_NE(err.find(won ? "screen mode_select" : "screen attract", over), std::string::npos) << err;
        // The saved card holds the race: one versus play, a star for the winner only.
        const std::optional<std::string> text = test::read_text(cards[node]);
        ASSERT_TRUE(text);
        FlowCard card;
        ASSERT_TRUE(card_from_json(*text, card, nullptr));
        ASSERT_FALSE(card.cars.empty());
        EXPECT_EQ(card.cars[0].vs.play_count, 1);
        EXPECT_EQ(card.cars[0].vs.star_count, place[node] == 1 ? 1 : 0);
    }
    EXPECT_EQ(place[0] + place[1], 3) << "one winner and one loser";
}

// Two cabinets on a folder whose logic module races the matched stage; the cars drive themselves (the
// autopilot). Each run steps as fast as it can, so the races keep in step over the link (a cabinet at most 30
// frames ahead of the other waits for it), as two cabinets at their display rate do. The race is the match's
// distance (some 12,000 steps): the time limit is the hang guard of a long run.
class VersusRace : public ::testing::Test {
protected:
    void SetUp() override {
        test::GameFolderOptions options;
        options.versus_race = true;
        options.race_hud = race_hud;
        ASSERT_TRUE(test::write_game_folder(game, options).race_module);
        cards[0] = test::write_cabinet_card(homes[0], "RYO");
        cards[1] = test::write_cabinet_card(homes[1], "KEI");
    }

    // Starts cabinet `node` with the arguments given and the common ones (its card, the end on the menus,
    // where the arguments do not say otherwise), and `env` beside the common switches; its running program's
    // id goes to pids[node].
    void start(int node, std::vector<std::string> args, const std::vector<std::string>& env = {}) {
        const auto given = [&args](const char* option) {
            return std::find(args.begin(), args.end(), option) != args.end();
        };
        if (!given("--card-file")) args.insert(args.end(), {"--card-file", cards[node]});
        if (!given("--flow-until")) args.insert(args.end(), {"--flow-until", "attract|mode_select"});
        if (!setup && !course.empty()) args.insert(args.end(), {"--flow-course", course});
        const std::string data = folders[node].empty() ? game.root() : folders[node];
        args.insert(args.end(), {"--data", data, "--flow-frames", test::kLinkFlowFrames, "--versus-lockstep", "30"});
        test::add_link_args(args, node,
                            {node == 1 && through ? through : ports[0], node == 0 && through_back ? through_back : ports[1]});
        std::vector<std::string> all = {"VL_QUIT_AFTER_PICTURES=2", "VL_RACE_SAVE=off",
                                        "VL_FLOW_GATES=" + gates[node].path()};
        // The autopilot races unless `env` says otherwise.
        if (std::none_of(env.begin(), env.end(), [](const std::string& e) { return e.rfind("KOVA_RIRE_AUTOPILOT=", 0) == 0; }))
            all.push_back("KOVA_RIRE_AUTOPILOT=race");
        if (!setup) all.push_back("VL_VS_SETUP=0");
        all.insert(all.end(), env.begin(), env.end());
        const std::string home = homes[node].path();
        std::atomic<int>* pid = &pids[node];
        runs[node] = std::async(std::launch::async, [args, all, home, pid] {
            return test::run_vorlyn(args, all, home, "340x192", pid, test::kLinkRunLimit);
        });
    }
    // The watch over both cabinets' roads (see LinkWatch); on the road from the menus each also has its own
    // turns it must not take.
    test::LinkWatch watch() {
        std::vector<test::OffRoad> own[2];
        if (setup)
            for (int node : {0, 1}) {
                // Left without hearing the other, or taken the other's part.
                own[node] = {{"car data leaves for mode_select", ""},
                             {node == 0 ? "intrusion check (B051_13_1)" : "intrusion mode select (B051_13)", ""}};
            }
        return test::LinkWatch({{homes[0].path(), &runs[0], &pids[0], own[0]}, {homes[1].path(), &runs[1], &pids[1], own[1]}});
    }
    // Opens the gate `name` of cabinet `node`'s flow input (see start()).
    void open_gate(int node, const char* name) { test::write_text(gates[node].file(name), ""); }
    // On the road from the menus each cabinet leaves its data check by what it has heard of the other then (no
    // countdown leaves it, the menu timers are off): the first once it hears the second on the link, so it
    // accepts challengers; the second once it hears the first accept, so it challenges it. Each gate opens on
    // its own cabinet's log (a cabinet logs what it hears after its own status went out). Without them the
    // first could leave before it ever heard the second, for the plain mode select, or both could leave
    // together, each hearing the other still on its data check, and both accept. Opened whatever comes, so
    // that a cabinet that never hears the other holds nobody for good; true when both heard.
    bool walk_to_the_match(test::LinkWatch& w) {
        const bool heard = w.reaches(0, "versus: node 0 hears node 1 at sync_id ");
        open_gate(0, "heard_other");
        const bool accepted = w.reaches(1, "versus: node 1 hears node 0 at sync_id 3\n");
        open_gate(1, "heard_accept");
        return heard && accepted;
    }
    // The winner's wait decides on what the other cabinet announces at that moment, and a cabinet still in its
    // race announces its match, as one that is matching again does: the winner takes it for a member that
    // continues. Two cabinets at their display rate leave the race a few steps apart and the winner shows its
    // results for seconds; these step as fast as each can, and the winner's results can run ahead of the
    // other's last race steps. So each cabinet is held on its run result (kWinnerWaitsForTheResult), the
    // screen before the winner's wait, until the other shows its result; opened whatever comes, so that a
    // cabinet that ends early holds nobody. Not on the wait itself: a cabinet held takes in nothing, and the
    // wait would decide on the first of the statuses that queued up meanwhile, those of the other's race;
    // the run result's steps take them all in first.
    static constexpr char kWinnerWaitsForTheResult[] = "run_result+0^other_result";
    void let_the_winner_see_the_result(test::LinkWatch& w) {
        bool opened[2] = {false, false};
        while (!opened[0] || !opened[1]) {
            if (w.stopped()) {
                for (int node : {0, 1}) open_gate(node, "other_result");
                return;
            }
            for (int node : {0, 1}) {
                const int other = 1 - node;
                if (opened[node]) continue;
                const std::optional<std::string> log = test::read_text(homes[other].file(".vorlyn/vorlyn.log"));
                if ((log && has(*log, "flow: versus result: sync_id 23")) ||
                    runs[other].wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
                    open_gate(node, "other_result");
                    opened[node] = true;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    // Each cabinet draws its race at every 300th of its frames and shoots it from frame 1,500 to 9,600; its trace
    // log beside (see expect_drawn_where_raced).
    static constexpr int kDrawEvery = 300, kFirstShot = 5, kLastShot = 32;
    std::string shot(int node, int k) const { return homes[node].file("race" + std::to_string(k) + ".png"); }
    // Cabinet `node` draws its race at every `every`th of its frames and shoots the pictures `first` to `last`.
    std::vector<std::string> drawn(int node, int every = kDrawEvery, int first = kFirstShot, int last = kLastShot) const {
        std::string shots;
        for (int k = first; k <= last; ++k)
            shots += (shots.empty() ? "race+" : ",race+") + std::to_string(k) + ":" + shot(node, k);
        return {"VL_FLOW_DRAW_EVERY=" + std::to_string(every), "VL_WINDOW_SHOT=" + shots,
                "VL_DRIVE_RECORD=" + homes[node].file("race.trace")};
    }
    // The other's car is judged on a shot where the logic puts it in view from 90 to 600 units ahead (within two
    // car lengths the player's car, larger on the picture than the back it is placed by, can hide it; further
    // off a car passing between can), no traffic car nearer covers it and its box is large enough to judge.
    static constexpr double kClearOfThePlayer = 90, kNearEnough = 600;
    struct Judged {
        int frame;
        double distance, z;  // from the player, and where along the road
        double share, needed;
    };
    // The shots on which the other's car is judged, nearest first, each with the share of `paint` (the other's)
    // in its box and the share that shows it.
    static std::vector<Judged> judged_rival(const std::vector<test::RaceShot>& shots, const test::Rgb& paint) {
        std::vector<Judged> out;
        for (const test::RaceShot& s : shots)
            if (const auto it = test::rival_in_view(s, {1}, kClearOfThePlayer);
                it && it->distance <= kNearEnough && test::judgeable(it->box))
                out.push_back({s.frame, it->distance, s.replay().tracks[size_t(it->track)].position(s.frame).z,
                               test::rival_paint_share(s, *it, paint), test::rival_paint_needed(it->distance)});
        std::sort(out.begin(), out.end(), [](const Judged& x, const Judged& y) { return x.distance < y.distance; });
        return out;
    }
    // Where the rival stands in each shot, for a failure's message.
    static std::string where_seen(const std::vector<test::RaceShot>& shots) {
        std::string out;
        for (const test::RaceShot& s : shots) {
            const auto it = test::rival_in_view(s, {1});
            out += "\nframe " + std::to_string(s.frame) + ": " +
                   (it ? std::to_string(int(it->distance)) + " units off, box " +
                             std::to_string((it->box.x1 - it->box.x0 + 1) * (it->box.y1 - it->box.y0 + 1)) + " px"
                       : std::string("not in view"));
        }
        return out;
    }
    static std::string describe(const std::vector<Judged>& judged) {
        std::string out;
        for (const Judged& j : judged)
            out += "\nframe " + std::to_string(j.frame) + ", " + std::to_string(int(j.distance)) + " units off: " +
                   std::to_string(j.share) + " (" + std::to_string(j.needed) + " shows it)";
        return out;
    }
    // Cabinet `node`'s shots `first` to `last`, read beside its trace log.
    std::vector<test::RaceShot> read_shots(int node, int first, int last) const {
        std::vector<test::RaceShot> out;
        const auto records = test::read_race_records(homes[node].file("race.trace"));
        if (!records) ADD_FAILURE() << "node " << node << ": no trace log";
        for (int k = first; k <= last && records; ++k) {
            out.push_back(test::read_race_shot(shot(node, k), records));
            if (!out.back().why.empty()) ADD_FAILURE() << "node " << node << ": " << out.back().why;
        }
        return out;
    }
    // Whether the player's car is past the road's first sections, whose boards, zones of light and shade and
    // water the stage's environment tests drive through. A frame number does not tell: a cabinet's race counts
    // its frames from its countdown, which waits for the other cabinet (on the road from the menus, one can come
    // to the race a thousand frames after the other).
    static bool past_the_start_sections(const test::RaceShot& s) {
        using L = test::GameFolderLayout;
        const Vec3 at = s.replay().tracks[size_t(s.replay().player)].position(s.frame);
        return at.z >= L::kRoadStart + L::kStartSections * L::kSectionLength;
    }
    // Each cabinet's pictures show its race where its logic runs it, on the shots past the road's first
    // sections: its car in `paint[node]` on the road's grey under the sky in three shots of four at least (a car
    // passing beside it or a gate's glow can take a shot), and, where the race brings the other's car into view
    // to be judged, its paint in one of the three shots where it is nearest. Whether it comes into view at all
    // lies with the race (the traffic parts the cars by kilometres, and the link shows the other as its latest
    // step put it, up to the lockstep's 30 steps ahead or behind): TheSecondCarIsDrawnWhereItPullsAway has it
    // in view on every run.
    void expect_drawn_where_raced(const test::Rgb (&paint)[2]) {
        for (int node : {0, 1}) {
            SCOPED_TRACE("node " + std::to_string(node) + "'s pictures");
            std::vector<test::RaceShot> shots = read_shots(node, kFirstShot, kLastShot);
            shots.erase(std::remove_if(shots.begin(), shots.end(), [](const test::RaceShot& s) {
                            return !s.why.empty() || !past_the_start_sections(s);
                        }), shots.end());
            ASSERT_FALSE(shots.empty()) << "no shot past the road's first sections";
            int on_road = 0;
            std::string off_road;
            for (const test::RaceShot& s : shots) {
                const auto road = test::road_shares(s, paint[node]);
                if (road && road->ok()) ++on_road;
                else off_road += "\n" + (road ? test::describe(s, *road) : "frame " + std::to_string(s.frame) + ": not in view");
            }
            EXPECT_GE(on_road * 4, int(shots.size()) * 3)
                << on_road << " of " << shots.size() << " shots on the road; the others:" << off_road;
            std::vector<Judged> judged = judged_rival(shots, paint[1 - node]);
            judged.resize(std::min<size_t>(judged.size(), 3));
            EXPECT_TRUE(judged.empty() || std::any_of(judged.begin(), judged.end(), [](const Judged& j) {
                            return j.share >= j.needed;
                        })) << "the other's paint where the logic put it:" << describe(judged);
        }
    }
    // Both cabinets started at the versus or on the road from the menus, the second killed where its log
    // reaches `line` (below); the first ends its race at one of the places `overs` names. With `first_stands`
    // the first, started at the versus, neither drives nor is driven.
    void race_until_one_leaves(bool menus, const char* line, const std::string& hold,
                               const std::vector<std::string>& overs, std::string* log = nullptr,
                               bool first_stands = false);
    void expect_let_go(const test::RaceRun& stays, const std::string& gone, const std::vector<std::string>& overs);
    // Node 1 sends to node 0 through this port (a script in between), when it is not 0; node 0 to node 1
    // through `through_back`.
    int through = 0, through_back = 0;
    // Started at the versus, gas held from step 500 on.
    const std::vector<std::string> at_the_versus = {"--flow-start", "versus", "--flow-input", kGasFrom500};
    // The road from the attract with cabinet `node`'s keys per screen: a card touched, the car picked and its
    // data read, left once the cabinet has heard what walk_to_the_match waits for, challengers accepted or one
    // challenged, area C1 chosen on the versus set-up and the time of day decided (see the walk below; right and
    // gas every 40 steps of the wait: the area select moves its cursor from the random choice to C1 before it
    // takes the gas of the same step, the time zone takes gas before a move, the wait's other states take no
    // keys), no second play after a lost race, a title earned kept. The menu timers are off: each screen waits for its
    // player's key (where a countdown would have chosen, the keys choose the same).
    std::vector<std::string> from_the_menus(int node) {
        setup = true;
        const std::string ini = homes[node].file("operator.ini");
        test::write_text(ini, "[game]\nmenu_timers = off\n");
        return {"--config", ini, "--flow-mode", "versus", "--flow-input",
                std::string("attract+60:card,card+50:card,car_select+60:gas,data_check+40/30^") +
                    (node == 0 ? "heard_other" : "heard_accept") +
                    ":gas,intrusion_mode_select+40:right,intrusion_mode_select+45:gas,intrusion_check+40:right,"
                    "intrusion_check+45:gas,versus_wait+0/40:right,versus_wait+0/40:gas,continue+30:right,"
                    "continue+40:gas,title_write#*+60:right,title_write#*+70:gas,special_write#*+60:right,"
                    "special_write#*+70:gas"};
    }
    void start_at_the_versus(const std::vector<std::string> (&env)[2]) {
        for (int node : {0, 1}) start(node, at_the_versus, env[node]);
    }

    // The players choose the area, the ramp and the time of day on the versus set-up screens; else the ramp is
    // given and only the loading and the intro wait for the other cabinet.
    bool setup = false;
    // The folder holds the race HUD's movies.
    bool race_hud = false;
    // The ramp given to both cabinets when there is no set-up; empty: none, and the players choose no area.
    std::string course = test::GameFolderLayout::kRampName;
    test::FakeGame game;
    std::string folders[2];  // a cabinet's game folder of its own; empty: `game`
    test::TempDir homes[2], gates[2];
    std::string cards[2];
    const int ports[2] = {test::free_port(), test::free_port()};
    std::future<test::RaceRun> runs[2];
    std::atomic<int> pids[2] = {0, 0};
};

// The same with the race HUD's movies in the folder: the races show the versus HUD.
class VersusRaceHud : public VersusRace {
protected:
    void SetUp() override {
        race_hud = true;
        VersusRace::SetUp();
    }
};

// Started at the versus, each races the stage to its goal on the program's own logic (the other's car on its
// course, fed by the link), both agree on who won, each applies its place to its card and saves it after its
// results. The second is held up three times, for 5 s in the course loading and at its race's first step, as a
// long step on a loaded machine holds it, and for 2 s mid-race: the others count a cabinet gone after 3 s
// without its status, but its link sends the status on meanwhile, and the match and the race hold. The first
// hold in the race comes before the second answers the logic's link handshake, which holds the first's
// countdown meanwhile. Held mid-race for more than the second after which the first races on alone, the two
// see the race differently from then on (each saw the other's car stand), and still agree on the winner: each
// ranks by the average of both cabinets' views as frozen at their goals.
// Neither is given a course nor shown the set-up: with no area chosen, they race from the ramp where a
// cabinet that chose nothing starts.
TEST_F(VersusRace, TwoCabinetsRaceTheMatchedStageNativelyToItsEndAndSaveTheirCards) {
    course.clear();
    start_at_the_versus({{std::string("VL_HOLD_UP=") + kWinnerWaitsForTheResult},
                         {std::string("VL_HOLD_UP=versus_wait+120:5,race+1:5,race+8000:2,") + kWinnerWaitsForTheResult}});
    test::LinkWatch w = watch();
    let_the_winner_see_the_result(w);
    w.finish();
    const test::RaceRun r[2] = {runs[0].get(), runs[1].get()};
    ASSERT_TRUE(w.report.empty()) << w.report;
    for (const char* line : {"held up for 5 s on versus_wait (VL_HOLD_UP)", "held up for 5 s on race (VL_HOLD_UP)",
                             "the link sends the status on meanwhile"})
        EXPECT_TRUE(has(r[1].err, line)) << line << "\n" << r[1].err;
    // The hold mid-race: the other's status still comes (the link's keeper sends it), so the first never counts
    // it gone, and the second races on from where it was.
    const size_t mid = r[1].err.find("held up for 2 s on race (VL_HOLD_UP)");
    ASSERT_NE(mid, std::string::npos) << r[1].err;
    EXPECT_NE(r[1].err.find("the link sends the status on meanwhile", mid), std::string::npos) << r[1].err.substr(mid);
    for (const char* line : {"a member is gone", "it has left the race"})
        EXPECT_FALSE(has(r[0].err, line)) << line << "\n" << r[0].err << "\nnode 1:\n" << r[1].err;
    expect_raced_to_the_end(r, cards, test::GameFolderLayout::kNoChoiceRamp);
    if (HasFailure()) ADD_FAILURE() << "node 0:\n" << r[0].err;
}

// Two players with 5,000 stars each, both owning item (15, 2), race to the end from the versus; the second's
// car is dressed up (wheel, aero kit, wing, bonnet, neon). Each cabinet offers its car by the menus' ids (its
// model, visual model and maker), each draws the other's car with the parts its car message gives, and the
// winner's honours judge the other on the words the race end wrote for it: the least stars of all racers
// (710049) and the item both own (710048).
TEST_F(VersusRace, TwoKnownCarsRaceAndTheWinnerEarnsTheHonoursOfTheOthersWords) {
    for (int node : {0, 1}) {
        FlowCard card;
        ASSERT_TRUE(card_from_json(test::read_text(cards[node]).value_or(""), card, nullptr));
        FlowCar& car = card.cars.at(0);
        car.vs.star_count = car.vs.star_count_max = 5000;
        car.items.emplace_back(15, 2);
        if (node == 1) {
            car.wheel = 2;
            car.wheel_color = 3;
            car.aero = 1;
            car.wing = 2;
            car.bonnet = 1;
            car.neon = 3;
        }
        test::write_text(cards[node], card_to_json(card));
    }
    start_at_the_versus({{std::string("VL_HOLD_UP=") + kWinnerWaitsForTheResult, "VL_GEAR_LOG=1"},
                         {std::string("VL_HOLD_UP=") + kWinnerWaitsForTheResult}});
    test::LinkWatch w = watch();
    let_the_winner_see_the_result(w);
    w.finish();
    const test::RaceRun r[2] = {runs[0].get(), runs[1].get()};
    ASSERT_TRUE(w.report.empty()) << w.report;
    // The other's car, known by its data file, gives its track a car type (the link's records give none).
    EXPECT_TRUE(std::regex_search(r[0].err, std::regex(R"(gear:   car 1 type [1-9]\d* at )"))) << r[0].err;
    int winner = -1;
    for (int node : {0, 1}) {
        SCOPED_TRACE("node " + std::to_string(node));
        const std::string& err = r[node].err;
        test::expect_no_sanitizer_report(err);
        EXPECT_EQ(r[node].status, 0) << err;
        // The folder's player car is known by its car data file (model and visual model 19).
        EXPECT_FALSE(has(err, "has no ModelID / VisualModelID")) << err;
        const std::string drawn = "versus:   node " + std::to_string(1 - node) + " drawn as " +
                                  test::GameFolderLayout::kPlayerCar +
                                  (node == 0 ? R"( colour 0 custom 0 aero \d+ wheel 2,3 wing 2 bonnet 1 neon 3\n)"
                                             : R"( colour 0 custom 0 aero 0 wheel 0,0 wing 0 bonnet 0 neon 0\n)");
        EXPECT_TRUE(std::regex_search(err, std::regex(drawn))) << drawn << "\n" << err;
        if (has(err, "flow: versus result: place 1 of 2")) winner = node;
    }
    ASSERT_NE(winner, -1) << r[0].err << "\nnode 1:\n" << r[1].err;
    std::smatch titles;
    ASSERT_TRUE(std::regex_search(r[winner].err, titles, std::regex(R"(flow: titles ([^\n]*))"))) << r[winner].err;
    for (const char* id : {"710049", "710048"}) EXPECT_TRUE(has(titles[1].str(), id)) << id << ": " << titles[1];
}

// A cabinet whose folder cannot load the other's car (its model file is missing there) leaves that car out of
// its race's scene and races on. Both are stopped once the first has raced 60 steps.
TEST_F(VersusRace, ARivalsCarThatThisFolderCannotLoadIsLeftOutOfTheRace) {
    using L = test::GameFolderLayout;
    test::FakeGame own;
    test::GameFolderOptions options;
    options.versus_race = true;
    ASSERT_TRUE(test::write_game_folder(own, options).race_module);
    const std::string other_car = L::kPlayerCar;  // the second cabinet's card car
    std::filesystem::remove(own.path("data/car/car_data/playerCar/" + other_car + "/" + other_car + ".mdl"));
    folders[0] = own.root();
    cards[0] = test::write_cabinet_card(homes[0], "RYO", 0, 0, L::kSecondCar);
    start_at_the_versus({});
    test::LinkWatch w = watch();
    const bool raced = w.reaches(0, "drive: frame 60, ");
    for (const std::atomic<int>& pid : pids)
        if (const int p = pid.load(); p > 0) kill(p, SIGKILL);
    w.finish();
    const test::RaceRun r[2] = {runs[0].get(), runs[1].get()};
    ASSERT_TRUE(w.report.empty()) << w.report;
    const std::string& err = r[0].err;
    const test::LogOnFailure show{err};
    ASSERT_TRUE(raced);
    test::expect_no_sanitizer_report(err);
    size_t at = test::after(err, "versus:   node 1 drawn as " + other_car + " ", 0);
    at = test::after(err, "replay: could not load the versus rival's car " + other_car + "\n", at);
    at = test::after(err, ": race started\n", at);
    test::after(err, "drive: frame 60, ", at);
    EXPECT_FALSE(has(r[1].err, "could not load")) << "the second cabinet's folder has both cars\n" << r[1].err;
}

// The versus road from the menus, as two players take it: both cabinets start at the attract, each player
// touches a card, picks the car and looks at its data; the first leaves the data check once it hears the other
// on the link and accepts challengers (it goes on to the mode select), the other, leaving once it hears that,
// challenges it from the intrusion check, the first gets the rival message, both match, choose area C1 from
// the random choice the area select opens on and the time of day, agree on the host's area and start ramp,
// race that ramp to its end under the versus HUD (its finish banner shows each its place), show their results,
// save their cards and return to the menus. The players' keys are given per screen (see from_the_menus and
// walk_to_the_match). Each draws its race (see expect_drawn_where_raced): the second player's car is a faster
// one in a paint of its own.
TEST_F(VersusRaceHud, TwoPlayersWalkFromTheCardTouchToTheMatchRaceItAndReturnToTheMenus) {
    using L = test::GameFolderLayout;
    cards[1] = test::write_cabinet_card(homes[1], "KEI", 0, 0, L::kSecondCar);
    for (int node : {0, 1}) {
        std::vector<std::string> env = drawn(node);
        env.push_back(std::string("VL_HOLD_UP=") + kWinnerWaitsForTheResult);
        start(node, from_the_menus(node), env);
    }
    test::LinkWatch w = watch();
    const bool heard = walk_to_the_match(w);
    let_the_winner_see_the_result(w);
    w.finish();
    const test::RaceRun r[2] = {runs[0].get(), runs[1].get()};
    ASSERT_TRUE(w.report.empty()) << w.report;
    ASSERT_TRUE(heard) << r[0].err << "\nnode 1:\n" << r[1].err;
    for (int node : {0, 1}) {
        SCOPED_TRACE("node " + std::to_string(node));
        const std::string& err = r[node].err;
        EXPECT_EQ(err.find("versus (start;"), std::string::npos) << "the run began at the attract\n" << err;
        size_t at = 0;
        for (const char* screen : {"attract", "card", "car_select", "data_check"}) {
            at = err.find(std::string(": screen ") + screen + "\n", at);
            ASSERT_NE(at, std::string::npos) << screen << "\n" << err;
        }
    }
    // The first accepts; the second, leaving its data check after that, challenges it.
    const std::string& waiting = r[0].err;
    const std::string& challenger = r[1].err;
    for (const char* line : {"intrusion mode select: accept challenges (sync_id 3): mode select", "screen mode_select",
                             "challenged (sync_id 4): rival message, then the versus",
                             "rival message over: versus (sync_id 5)", "screen versus_wait"})
        EXPECT_TRUE(has(waiting, line)) << line << "\n" << waiting;
    for (const char* line : {"intrusion check (B051_13_1): a cabinet waits for a versus",
                             "intrusion check: challenge (sync_id 5): versus", "screen versus_wait"})
        EXPECT_TRUE(has(challenger, line)) << line << "\n" << challenger;
    // Both chose C1 and the time of day on the set-up screens; the ramp the host drew from C1 is the one raced.
    std::string ramp[2];
    for (int node : {0, 1}) {
        SCOPED_TRACE("node " + std::to_string(node));
        const std::string& err = r[node].err;
        size_t at = 0;
        for (const char* line : {"versus: area select (B091_2_1, sync_id 10)", "input right (versus_wait+0/40)",
                                 "versus: area item 1\n", "versus: the agreed area 0 (", "input gas (versus_wait+0/40)",
                                 "versus: sync_id 13 released (time zone 0", "versus: loading done (sync_id 17 released)"}) {
            at = err.find(line, at);
            ASSERT_NE(at, std::string::npos) << line << "\n" << err;
        }
        EXPECT_TRUE(has(err, "versus: B091_4 done (sync_id 12 released)")) << err;
        std::smatch m;
        // Area 0 by its name in the message database.
        const std::regex agreed(R"(the agreed area 0 \(C1 Inner Loop, item 1\), start ramp (\w+))");
        ASSERT_TRUE(std::regex_search(err, m, agreed)) << err;
        ramp[node] = m[1];
    }
    EXPECT_EQ(ramp[0], ramp[1]) << "both race the host's ramp";
    expect_raced_to_the_end(r, cards, ramp[0]);
    // The versus HUD: set up for the one rival, the finish banner with the place the flow takes as the result
    // (the banner counts from 0), and the end sequence faded out.
    const std::regex finish(R"(hud: versus finish \(B021_05_08_RANNYU_FINISH00\) at frame \d+: place (\d) of 2\n)");
    const std::regex placed(R"(flow: versus result: place (\d) of 2)");
    const std::regex faded(R"(hud: versus end at frame \d+: RaceLayoutBattle 5 \(place \d, goal 1\), done)");
    for (int node : {0, 1}) {
        SCOPED_TRACE("node " + std::to_string(node));
        const std::string& err = r[node].err;
        std::smatch banner, result;
        ASSERT_TRUE(has(err, "hud: versus HUD (RaceLayoutBattle): 1 ghost ")) << err;
        ASSERT_TRUE(std::regex_search(err, banner, finish)) << err;
        ASSERT_TRUE(std::regex_search(err, result, placed)) << err;
        EXPECT_EQ(std::stoi(banner[1]) + 1, std::stoi(result[1]));
        EXPECT_TRUE(std::regex_search(err, faded)) << err;
    }
    expect_drawn_where_raced({test::paint_of(L::kPlayerCarPaint), test::paint_of(L::kSecondCarPaint)});
}

// Races the second cabinet with `env` until its log holds `line`, kills it there and checks that the first
// lets it go, ending its race at one of the places `overs` names, and goes on to the menus. No result was
// agreed, so none is applied: the card keeps its versus record and is saved.
void VersusRace::race_until_one_leaves(bool menus, const char* line, const std::string& hold,
                                       const std::vector<std::string>& overs, std::string* log, bool first_stands) {
    if (first_stands)
        start(0, {"--flow-start", "versus"}, {"KOVA_RIRE_AUTOPILOT=0"});
    else
        start(0, menus ? from_the_menus(0) : at_the_versus);
    start(1, menus ? from_the_menus(1) : at_the_versus,
          hold.empty() ? std::vector<std::string>{} : std::vector<std::string>{"VL_HOLD_UP=" + hold});
    test::LinkWatch w = watch();
    const bool heard = !menus || walk_to_the_match(w);
    const bool reached = w.reaches(1, line);
    if (const int p = pids[1].load(); reached && p > 0) kill(p, SIGKILL);
    w.finish();
    const test::RaceRun stays = runs[0].get(), left = runs[1].get();
    ASSERT_TRUE(w.report.empty()) << w.report;
    ASSERT_TRUE(heard) << stays.err << "\nnode 1:\n" << left.err;
    ASSERT_TRUE(reached) << left.err;
    if (log) *log = stays.err;
    EXPECT_NE(left.status, 0) << "killed";
    expect_let_go(stays, "versus: node 1 sent nothing for 3 s at step ", overs);
}

// The first cabinet's run `stays`: it matched and raced, let the second go on the line `gone` (how it left),
// ended its race at one of the places `overs` names, and went on to the menus. No result was agreed, so none
// is applied: the card keeps its versus record and is saved.
void VersusRace::expect_let_go(const test::RaceRun& stays, const std::string& gone,
                               const std::vector<std::string>& overs) {
    const std::string& err = stays.err;
    test::expect_no_sanitizer_report(err);
    EXPECT_EQ(stays.status, 0) << err;
    size_t at = 0;
    for (const std::string& step : {std::string("versus: matched"), std::string("race started"), gone}) {
        at = err.find(step, at);
        ASSERT_NE(at, std::string::npos) << step << "\n" << err;
    }
    const size_t ended = err.find(" with every rival gone: the race is over\n", at);
    ASSERT_NE(ended, std::string::npos) << err;
    const size_t line_start = err.rfind('\n', ended) + 1;
    const std::string over = err.substr(line_start, err.find('\n', ended) - line_start);
    EXPECT_TRUE(std::any_of(overs.begin(), overs.end(), [&](const std::string& o) { return has(over, o); })) << over;
    for (const char* step : {"screen post_race", ".json written (save play result)",
                             "reached attract|mode_select (--flow-until)"}) {
        at = err.find(step, ended);
        ASSERT_NE(at, std::string::npos) << step << "\n" << err;
    }
    EXPECT_FALSE(has(err, "flow: versus result: place")) << err;
    FlowCard card;
    ASSERT_TRUE(card_from_json(test::read_text(cards[0]).value_or(""), card, nullptr));
    ASSERT_FALSE(card.cars.empty());
    EXPECT_EQ(card.cars[0].vs.play_count, 0);
    EXPECT_EQ(card.cars[0].vs.star_count, 0);
}

// Where a cabinet racing on alone ends its race: at the goal, or, when its clock ran out first (the other's
// car stays on the road where it was left, and the autopilot can be held up behind it and the traffic), at
// its time-up.
const std::vector<std::string> kAloneToTheEnd = {"at the goal", "at its time-up"};

// The second cabinet is killed mid-race. The first races on to its goal, where the logic would wait for the
// other's finish for ever: the other has sent nothing for 3 s, so it has left the race, and the race ends.
TEST_F(VersusRace, AnOpponentThatLeavesMidRaceIsLetGoAtTheGoalAndTheOtherReturnsToTheMenus) {
    race_until_one_leaves(false, "drive: frame 1200, ", "", kAloneToTheEnd);
}

// The first cabinet stands at its start (no gas, no autopilot) and the second is killed mid-race. The first's
// clock runs out, and at its time-up the logic waits until every rival's time is up too, which none will:
// the other has left the race, and the race ends there.
TEST_F(VersusRace, AnOpponentThatLeavesMidRaceIsLetGoAtTheTimeUp) {
    race_until_one_leaves(false, "drive: frame 1200, ", "", {"at its time-up"}, nullptr, true);
}

// The first cabinet neither drives nor is driven (no gas, no autopilot) and shoots its race at every 20th
// frame; the second, a faster car in a paint of its own, drives away from beside it to far ahead. The two meet
// at every shot's step, and the link shows the other where its latest step put it (within the steps since they
// met and the lockstep's 30 ahead or behind): the second's car passes ahead of the first's through every distance in
// the first's pictures, on the road's first stretch before its boards and zones of light and shade: the first
// has it in view to be judged there, and each shot where it is judged shows it in its paint where the logic put
// it. The second's card dresses its car with the folder's rear wing: each of those shots shows the wing in its
// colour above the second's car, and none shows it on the first's own stock car, whose model has the same wing
// part. The shots go on to frame 2,000, some 1,500 frames after the second has pulled out of view on a run whose
// countdown waited for nobody, and the run ends there.
TEST_F(VersusRace, TheSecondCarIsDrawnWhereItPullsAway) {
    using L = test::GameFolderLayout;
    constexpr int kEvery = 20, kShots = 100;
    cards[1] = test::write_cabinet_card(homes[1], "KEI", 0, 0, L::kSecondCar);
    {
        FlowCard card;
        ASSERT_TRUE(card_from_json(test::read_text(cards[1]).value_or(""), card, nullptr));
        card.cars.at(0).wing = L::kDressWing;
        test::write_text(cards[1], card_to_json(card));
    }
    // The two meet at every shot's step: each is held there until the other is there too, as two cabinets
    // stepping at one pace would be. The lockstep alone waits at most 0.2 s a step, and not at all for a rival
    // unheard for a second: on a loaded machine one cabinet (the first, stalled by its shots, or the second)
    // runs hundreds of steps ahead of the other, and the first sees the second only far off, or behind it.
    std::string meets = "VL_HOLD_UP=";
    for (int k = 1; k <= kShots; ++k)
        meets += (k == 1 ? "race+" : ",race+") + std::to_string(kEvery * k) + "^meet" + std::to_string(k);
    std::vector<std::string> stands = drawn(0, kEvery, 1, kShots);
    stands.insert(stands.end(), {"KOVA_RIRE_AUTOPILOT=0", meets});
    start(0, {"--flow-start", "versus"}, stands);
    start(1, at_the_versus, {meets});
    test::LinkWatch w = watch();
    for (int k = 1; k <= kShots; ++k) {
        const std::string gate = "meet" + std::to_string(k), held = "held up on race until the gate " + gate + " opens";
        const bool met = w.reaches(0, held) && w.reaches(1, held);
        for (int node : {0, 1}) open_gate(node, gate.c_str());
        if (!met) break;
    }
    // The log's frame line after the last shot's frame (at every 60th frame).
    const bool reached = w.reaches(0, "drive: frame " + std::to_string((kEvery * kShots / 60 + 1) * 60) + ", ");
    for (std::atomic<int>& pid : pids)
        if (const int p = pid.load(); p > 0) kill(p, SIGKILL);
    w.finish();
    const test::RaceRun r[2] = {runs[0].get(), runs[1].get()};
    ASSERT_TRUE(w.report.empty()) << w.report;
    ASSERT_TRUE(reached) << r[0].err << "\nnode 1:\n" << r[1].err;
    test::expect_no_sanitizer_report(r[0].err);
    test::expect_no_sanitizer_report(r[1].err);
    const std::vector<test::RaceShot> shots = read_shots(0, 1, kShots);
    std::vector<Judged> judged = judged_rival(shots, test::paint_of(L::kSecondCarPaint));
    judged.erase(std::remove_if(judged.begin(), judged.end(),
                                [](const Judged& j) { return j.z >= test::StageEnvLayout::kZoneZ0; }),
                 judged.end());
    ASSERT_FALSE(judged.empty()) << "the second's car never judged in the first's pictures:" << where_seen(shots);
    std::vector<Judged> unshown;
    std::copy_if(judged.begin(), judged.end(), std::back_inserter(unshown), [](const Judged& j) { return j.share < j.needed; });
    EXPECT_TRUE(unshown.empty()) << unshown.size() << " of " << judged.size()
                                 << " shots lack the second's paint where the logic put it:" << describe(unshown);

    // The wing: on the second's car where it is judged, and nowhere on the first's own car where nothing of the
    // second's covers the place the wing would take.
    const test::Rgb wing = {L::kDressWingColour[0], L::kDressWingColour[1], L::kDressWingColour[2]};
    const auto wing_box = [](const test::RaceShot& s, const Mat4& pose) {
        return test::box_of(s, pose, {-L::kDressWingHalf, L::kDressWingHalf}, {L::kDressWingY[0], L::kDressWingY[1]},
                            {L::kDressWingBack});
    };
    const auto wing_share = [&](const test::RaceShot& s, const test::ShotBox& b) {
        return test::share_in(s.picture, b, [&](test::Rgb c) { return test::paint_like(c, wing); });
    };
    std::vector<Judged> winged, wingless;
    int own_looked = 0, own_winged_count = 0;
    std::string own_winged;
    for (const test::RaceShot& s : shots) {
        if (!s.why.empty()) continue;
        const ReplayTrack& player = s.replay().tracks[size_t(s.replay().player)];
        if (!player.lookup(s.frame).has_car) continue;
        if (const auto own = wing_box(s, player.at(s.frame))) {
            // The link draws the second where its latest step put it, up to the lockstep's 30 steps off.
            const ReplayTrack& second = s.replay().tracks[1];
            bool covered = false;
            for (int f = s.frame - 30; f <= s.frame + 30 && !covered; f += 5) {
                if (f < second.first || f > second.last || !second.lookup(f).has_car) continue;
                const auto outline = test::traffic_box(s, second.at(f));
                covered = !outline || outline->overlaps(*own);
            }
            if (!covered) {
                ++own_looked;
                if (const double share = wing_share(s, *own); share >= 0.02) {
                    ++own_winged_count;
                    own_winged += "\nframe " + std::to_string(s.frame) + ": " + std::to_string(share);
                }
            }
        }
        const auto it = test::rival_in_view(s, {1}, kClearOfThePlayer);
        if (!it || it->distance > kNearEnough || !test::judgeable(it->box)) continue;
        const Mat4& pose = s.replay().tracks[size_t(it->track)].at(s.frame);
        if (pose.m[14] >= test::StageEnvLayout::kZoneZ0) continue;
        const auto box = wing_box(s, pose);
        if (!box || !test::judgeable(*box)) continue;
        const Judged j{s.frame, it->distance, pose.m[14], wing_share(s, *box), test::rival_paint_needed(it->distance)};
        (j.share >= j.needed ? winged : wingless).push_back(j);
    }
    EXPECT_FALSE(winged.empty() && wingless.empty()) << "the second's wing never judged in the first's pictures";
    EXPECT_TRUE(wingless.empty()) << wingless.size() << " of " << winged.size() + wingless.size()
                                  << " shots lack the second's wing where the logic put it:" << describe(wingless);
    EXPECT_GT(own_looked, 0) << "the first's own car never clear of the second's";
    // A wing drawn on every car shows on each of these shots; on a loaded machine the link may draw the second,
    // late, over a shot or two of the first's own car.
    EXPECT_LE(own_winged_count * 4, own_looked) << "the wing on the first's stock car in " << own_winged_count << " of "
                                                << own_looked << " shots:" << own_winged;
}

// The first cabinet's road in `err` began at the attract and went through the card touch, the car data and
// the versus set-up to the match.
void expect_the_road_from_the_menus(const std::string& err) {
    EXPECT_FALSE(has(err, "versus (start;")) << "the run began at the attract\n" << err;
    size_t at = 0;
    for (const char* line : {": screen card\n", ": screen data_check\n", "versus: area item 1\n",
                             "versus: sync_id 13 released", "versus: matched"}) {
        at = err.find(line, at);
        ASSERT_NE(at, std::string::npos) << line << "\n" << err;
    }
}

// The same on the road from the menus: both players came from the card touch and the versus set-up, the
// second cabinet is killed mid-race, and the first, let go at the goal, returns to the menus with its card.
TEST_F(VersusRace, AnOpponentThatLeavesMidRaceOnTheRoadFromTheMenusIsLetGo) {
    std::string err;
    race_until_one_leaves(true, "drive: frame 1200, ", "", kAloneToTheEnd, &err);
    expect_the_road_from_the_menus(err);
}

// The second cabinet is held up at its race's first step and killed there, before it ever answered the
// logic's link handshake, which holds the first's countdown until every rival answers.
TEST_F(VersusRace, AnOpponentThatLeavesBeforeTheStartIsLetGoThere) {
    race_until_one_leaves(false, "held up for 20 s on race (VL_HOLD_UP)", "race+1:20", {"at the start"});
}

// The same on the road from the menus: after the card touch and the versus set-up the second cabinet is held
// up at its race's first step and killed there; the first, let go at the start, returns to the menus with
// its card.
TEST_F(VersusRace, AnOpponentThatLeavesBeforeTheStartOnTheRoadFromTheMenusIsLetGo) {
    std::string err;
    race_until_one_leaves(true, "held up for 20 s on race (VL_HOLD_UP)", "race+1:20", {"at the start"}, &err);
    expect_the_road_from_the_menus(err);
}

// A linked race whose logic stops on the second cabinet at the step given (VL_SIM_STOP_AT, as any native step
// that fails stops it; link play cannot go over to the logic host mid-race): its race ends there, at once and
// without a result, and it goes on through the screens after a race to the menus (where the test ends it once
// the first is through: a cabinet back in its menus is heard there). The first hears it out of its race and
// lets it go as a cabinet that left, ends its race at its next wait and goes on to the menus too. At its
// first step (before the logic's link handshake is through) and mid-race.
struct LogicStop {
    const char* step;
    std::vector<std::string> overs;  // where the first's race ends
};
void PrintTo(const LogicStop& s, std::ostream* os) { *os << "stopped at step " << s.step; }
class VersusRaceLogicStop : public VersusRace, public ::testing::WithParamInterface<LogicStop> {};

TEST_P(VersusRaceLogicStop, ItsRaceEndsThereAndTheOtherLetsItGo) {
    const LogicStop& s = GetParam();
    start(0, at_the_versus);
    std::vector<std::string> stops = at_the_versus;
    stops.insert(stops.end(), {"--flow-until", "card"});  // a screen only a card touch reaches
    start(1, stops, {std::string("VL_SIM_STOP_AT=") + s.step});
    test::LinkWatch w = watch();
    w.reaches(0, "reached attract|mode_select (--flow-until)");
    if (const int p = pids[1].load(); p > 0) kill(p, SIGKILL);
    w.finish();
    const test::RaceRun stays = runs[0].get(), stopped = runs[1].get();
    ASSERT_TRUE(w.report.empty()) << w.report;
    const std::string& err = stopped.err;
    test::expect_no_sanitizer_report(err);
    size_t at = 0;
    for (const std::string& line :
         {"drive: native Exec stopped at frame " + std::string(s.step) + ": VL_SIM_STOP_AT\n",
          std::string("drive: link play cannot go over to the helper mid-race; the race ends here\n"),
          std::string(": the race logic stopped at drive frame "), std::string("flow: versus race over: sync_id 22"),
          std::string("flow: race over at drive frame "), std::string(" (rank -1, "),
          std::string(": screen post_race\n")}) {
        at = err.find(line, at);
        ASSERT_NE(at, std::string::npos) << line << "\n" << err;
    }
    EXPECT_FALSE(has(err, "flow: versus result: place")) << "no result\n" << err;
    expect_let_go(stays, "versus: node 1 is out of its race before its end at step ", s.overs);
    if (HasFailure()) ADD_FAILURE() << "node 1:\n" << err;
}

INSTANTIATE_TEST_SUITE_P(Moments, VersusRaceLogicStop,
                         ::testing::Values(LogicStop{"1", {"at the start"}}, LogicStop{"1200", kAloneToTheEnd}));

// The script of a cabinet gone wrong: each race block from the link frame `from` on spoilt with a NaN as its
// car's distance, course speed and velocity, with the block's check and the datagram's made anew (so only the
// numbers tell).
test::ScriptedPeer::Script not_finite_from(int32_t from) {
    return [from](const test::ScriptedPeer::Datagram& came) {
        test::ScriptedPeer::Datagram d = came;
        if (came.race && test::ScriptedPeer::block_frame(came) >= from) {
            const float nan = std::numeric_limits<float>::quiet_NaN();
            for (const size_t at : {0x210 + 0x40, 0x210 + 0x44, 0x210 + 0x58, 0x210 + 0x5C, 0x210 + 0x60})
                std::memcpy(d.payload.data() + 12 + at, &nan, 4);
            test::ScriptedPeer::seal(d.payload);
        }
        return std::vector<test::ScriptedPeer::Datagram>{d};
    };
}

// The second cabinet's race blocks reach the first through that script, spoilt from link frame 300 on (five
// seconds into the race). The first refuses them as bad blocks (their numbers would run through its logic
// into the other's car and its course walk), names that once, lets the second go once it has sent nothing it
// can take for 3 s, races on alone to its end and goes on to the menus. The second, whose blocks alone went
// wrong, races to its end and goes on to the menus too.
TEST_F(VersusRace, ARivalsRaceBlocksWithNumbersThatAreNotFiniteAreRefusedAndTheRivalLetGo) {
    test::ScriptedPeer spoiling({ports[0]}, not_finite_from(300));
    through = spoiling.port;
    start_at_the_versus({{}, {}});
    test::LinkWatch w = watch();
    w.finish();
    const test::RaceRun r[2] = {runs[0].get(), runs[1].get()};
    ASSERT_TRUE(w.report.empty()) << w.report;
    EXPECT_GT(spoiling.changed.load(), 0);
    const std::string& err = r[0].err;
    const std::regex named(
        R"(versus: step \d+: node 1 sends a race block whose numbers are not finite: the block is refused\n)");
    EXPECT_EQ(std::distance(std::sregex_iterator(err.begin(), err.end(), named), std::sregex_iterator()), 1) << err;
    // Let go when none of its blocks has come for 3 s or, in a build that races on to its goal alone within that
    // time, once it is heard at its menus.
    const std::string out = "versus: node 1 is out of its race before its end at step ";
    expect_let_go(r[0], has(err, out) ? out : "versus: node 1 sent no race block this cabinet can take for 3 s at step ",
                  kAloneToTheEnd);
    for (int node : {0, 1}) {
        SCOPED_TRACE("node " + std::to_string(node));
        test::expect_no_sanitizer_report(r[node].err);
        EXPECT_EQ(r[node].status, 0) << r[node].err;
        EXPECT_TRUE(has(r[node].err, "flow: race over at drive frame ")) << r[node].err;
        EXPECT_TRUE(has(r[node].err, "reached attract|mode_select (--flow-until)")) << r[node].err;
        for (const char* line : {"native Exec stopped", "is not native", "the race ends here"})
            EXPECT_FALSE(has(r[node].err, line)) << line << "\n" << r[node].err;
    }
    if (HasFailure()) ADD_FAILURE() << "node 1:\n" << r[1].err;
}

// A rival whose race logic stops mid-race is let go, then takes "continue yes" and looks for a new match: it
// stays let go (its new match's statuses are no longer this race's), and the first races on alone to its end
// and reaches its menus.
TEST_F(VersusRace, ARivalWhoseLogicStoppedStaysLetGoThoughItStartsANewMatch) {
    start(0, at_the_versus);
    start(1, {"--flow-start", "versus", "--flow-input", "500-1300:gas,continue+40:gas", "--flow-until",
              "versus_wait+1800"},
          {"VL_SIM_STOP_AT=1200"});
    test::LinkWatch w = watch();
    w.finish();
    const test::RaceRun r[2] = {runs[0].get(), runs[1].get()};
    ASSERT_TRUE(w.report.empty()) << w.report;
    size_t at = 0;
    for (const char* line : {"flow: frame ", "continue yes", "continue: sync_id 24 (a versus again)",
                             "screen versus_wait", "versus: node 1 matching for 2 players"}) {
        at = r[1].err.find(line, at);
        ASSERT_NE(at, std::string::npos) << line << "\n" << r[1].err;
    }
    expect_let_go(r[0], "versus: node 1 is out of its race before its end at step ", kAloneToTheEnd);
    for (const char* line : {"heard again", "back in the race"})
        EXPECT_FALSE(has(r[0].err, line)) << line << "\n" << r[0].err;
    for (int node : {0, 1}) {
        test::expect_no_sanitizer_report(r[node].err);
        EXPECT_EQ(r[node].status, 0) << r[node].err;
    }
    if (HasFailure()) ADD_FAILURE() << "node 1:\n" << r[1].err;
}

// A linked race holds against a cabinet that misbehaves on the link: a script between the two passes the
// second's datagrams on to the first (and, where the row says, the first's to the second) and changes them as
// the row says. Each cabinet ends its race and reaches its menus; those that place take places of their own;
// neither stops its logic; each holds its memory below a bound (its most, read while it runs).
using Script = test::ScriptedPeer::Script;
using Datagram = test::ScriptedPeer::Datagram;
struct LinkFault {
    const char* name;
    Script one_to_zero;               // the second's datagrams to the first
    Script zero_to_one;               // the first's to the second; null: direct
    std::vector<std::string> told;    // lines of the first's log, in order; " || " between lines of which any will do
    bool placed;                      // the race has a result
    std::vector<std::string> never = {};  // lines neither cabinet's log holds
    long most_kb = 1500 * 1024;       // the most memory either holds
    std::vector<std::string> either = {};  // lines one of the two logs holds (whichever won, say)
};
void PrintTo(const LinkFault& f, std::ostream* os) { *os << f.name; }

// Each race block of a node from its link frame `from` on changed by `spoil`, its check made anew or not.
Script race_blocks_from(int32_t from, void (*spoil)(uint8_t* block), bool sealed = true) {
    return [=](const Datagram& came) {
        Datagram d = came;
        if (came.race && test::ScriptedPeer::block_frame(came) >= from) {
            spoil(d.payload.data() + 12);
            if (sealed) test::ScriptedPeer::seal(d.payload);
        }
        return std::vector<Datagram>{d};
    };
}
void wrong_check(uint8_t* block) { block[0] ^= 0x5A; }
void random_bytes(uint8_t* block) {
    static thread_local uint32_t x = 0x2545F491;
    for (size_t i = 4; i < 652; ++i) block[i] = uint8_t((x = x * 1664525u + 1013904223u) >> 24);
}
// A traffic car of the second's as its logic writes it on the frames before it takes the car off the road (the
// road normal of no length: tests/sim/traffic): twice a race's 300 frames, entry 0 in use with NaN wheel heights
// and velocity for a frame, then a NaN position too.
void traffic_off_the_road(uint8_t* block) {
    const int32_t frame = i32_at(block, 0x34);
    if (frame < 300 || frame % 300 > 1) return;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const uint32_t serial = 7000 + uint32_t(frame / 300);
    std::memcpy(block + 0x78 + 0x30, &serial, 4);
    for (const size_t at : {0x1C, 0x20, 0x24, 0x28, 0x38, 0x3C, 0x40}) std::memcpy(block + 0x78 + at, &nan, 4);
    if (frame % 300 == 1)
        for (const size_t at : {0x0C, 0x10, 0x14}) std::memcpy(block + 0x78 + at, &nan, 4);
}
// The handshake's echo for the first (node 0) set to a number that is none of its tokens.
void wrong_echo(uint8_t* block) {
    const uint32_t echo = 0x3C0FFEE;
    std::memcpy(block + 0x04, &echo, 4);
}
// For 10 s from the second's first race block with a link frame of 1 or more, its blocks come to the first as
// from a cabinet that has not yet heard it: their handshake echo for the first is 0 (each sealed anew). The
// first takes them all (the second stays in its race) and waits at its link handshake meanwhile, stepping as fast
// as it can; the second races on alone (the lockstep holds it to a crawl) until the first answers.
Script unanswered_for_10_seconds() {
    using Clock = std::chrono::steady_clock;
    return [first = std::make_shared<std::optional<Clock::time_point>>()](const Datagram& came) {
        if (!came.race || test::ScriptedPeer::block_frame(came) < 1) return std::vector<Datagram>{came};
        if (!*first) *first = Clock::now();
        if (Clock::now() - **first > std::chrono::seconds(10)) return std::vector<Datagram>{came};
        Datagram d = came;
        std::memset(d.payload.data() + 12 + 0x04, 0, 4);
        test::ScriptedPeer::seal(d.payload);
        return std::vector<Datagram>{d};
    };
}
// Each race datagram passed on, and again as it came once `late` more have passed (60 a second of its race):
// late by its race's time, whatever the pace of its build.
Script sent_again(int late) {
    return [late, kept = std::make_shared<std::deque<Datagram>>()](const Datagram& came) {
        std::vector<Datagram> out = {came};
        if (!came.race) return out;
        kept->push_back(came);
        if (kept->size() > size_t(late)) {
            out.push_back(kept->front());
            kept->pop_front();
        }
        return out;
    };
}
// Where `line` is in `err` from `at` on; a line of alternatives (" || ") is where the first of them found is.
size_t find_told(const std::string& err, const std::string& line, size_t at) {
    size_t found = std::string::npos;
    for (size_t from = 0;;) {
        const size_t bar = line.find(" || ", from);
        found = std::min(found, err.find(line.substr(from, bar - from), at));
        if (bar == std::string::npos) return found;
        from = bar + 4;
    }
}

class VersusLinkFaults : public VersusRace, public ::testing::WithParamInterface<LinkFault> {};

TEST_P(VersusLinkFaults, EachCabinetEndsItsRaceAndReachesItsMenus) {
    const LinkFault& f = GetParam();
    // What the script sends as a node of neither cabinet goes to both (the ports are the fixture's).
    Script zero_to_one = f.zero_to_one;
    if (zero_to_one)
        zero_to_one = [both = std::vector<int>{ports[0], ports[1]}, script = f.zero_to_one](const Datagram& came) {
            std::vector<Datagram> out = script(came);
            for (Datagram& d : out)
                if (d.node > 1) d.to = both;
            return out;
        };
    std::optional<test::ScriptedPeer> one, zero;
    if (f.one_to_zero) one.emplace(std::vector<int>{ports[0]}, f.one_to_zero);
    if (zero_to_one) zero.emplace(std::vector<int>{ports[1]}, zero_to_one);
    through = one ? one->port : 0;
    through_back = zero ? zero->port : 0;
    // A short race: its point is shown well before a full race's goal.
    const std::vector<std::string> short_race = {"--flow-start", "versus", "--flow-input", kGasFrom500,
                                                 "--drive-vs-dist", "1500000"};
    for (int node : {0, 1}) start(node, short_race);
    test::PeakMemory most[2] = {test::PeakMemory(pids[0]), test::PeakMemory(pids[1])};
    test::LinkWatch w = watch();
    w.finish();
    for (test::PeakMemory& m : most) m.stop();
    const test::RaceRun r[2] = {runs[0].get(), runs[1].get()};
    ASSERT_TRUE(w.report.empty()) << w.report;
    EXPECT_GT((one ? one->changed.load() : 0) + (zero ? zero->changed.load() : 0), 0) << "the script changed nothing";
    size_t at = 0;
    for (const std::string& line : f.told) {
        at = find_told(r[0].err, line, at);
        EXPECT_NE(at, std::string::npos) << line << "\n" << r[0].err;
        if (at == std::string::npos) at = 0;
    }
    std::vector<int> places;
    for (int node : {0, 1}) {
        SCOPED_TRACE("node " + std::to_string(node));
        const std::string& err = r[node].err;
        test::expect_no_sanitizer_report(err);
        EXPECT_EQ(r[node].status, 0) << err;
        for (const char* line : {"flow: race over at drive frame ", "reached attract|mode_select (--flow-until)"})
            EXPECT_TRUE(has(err, line)) << line << "\n" << err;
        for (const char* line : {"native Exec stopped", "is not native", "the race ends here", "back in the race"})
            EXPECT_FALSE(has(err, line)) << line << "\n" << err;
        for (const std::string& line : f.never) EXPECT_FALSE(has(err, line)) << line << "\n" << err;
        std::smatch m;
        if (std::regex_search(err, m, std::regex(R"(flow: versus result: place (\d) of)")))
            places.push_back(std::stoi(m[1]));
        // A race of this length holds some hundreds of MB under the sanitizers; a wait that keeps what it holds
        // per step for good grows by gigabytes.
        EXPECT_LT(most[node].kb(), f.most_kb) << "kB at most";
    }
    for (const std::string& line : f.either)
        EXPECT_TRUE(has(r[0].err, line) || has(r[1].err, line)) << line << "\n" << r[0].err << "\nnode 1:\n" << r[1].err;
    if (f.placed) {
        ASSERT_EQ(places.size(), 2u) << r[0].err << "\nnode 1:\n" << r[1].err;
        EXPECT_NE(places[0], places[1]);
    }
    if (HasFailure()) ADD_FAILURE() << "node 1:\n" << r[1].err;
}

// A late block is left by the race (said once), or by the link when a newer one of its node waits untaken
// (a loaded machine reads many at once): the race's summary counts those.
const std::string kLateLeft = "the late block is left || late packet(s) left; node 1's car";

// A rival whose blocks go wrong mid-race is let go when none has come for 3 s, or, in a build that races
// this short race in a few seconds, once it is heard at its menus having raced to its goal alone meanwhile.
const std::string kLetGoMidRace = "versus: node 1 sent no race block this cabinet can take for 3 s at step  || "
                                  "versus: node 1 is out of its race before its end at step ";

// The status a cabinet that lost sends at its result (sync id 23, its car ranked last of two), passed on and
// again 100 times a second for 100 s from the first: a status left standing after the cabinet has gone.
Script loser_result_repeated() {
    return [repeated = std::make_shared<bool>(false)](const Datagram& came) {
        std::vector<Datagram> out = {came};
        pb::Message m;
        if (came.race || *repeated || !m.parse(came.payload.data(), came.payload.size()) ||
            m.m(9).si(2, -1) != 23 || net::VsCar::read(m.s(2)).rank != 1)
            return out;
        *repeated = true;
        for (int k = 1; k <= 10000; ++k) {
            out.push_back(came);
            out.back().after = k * 0.01;
        }
        return out;
    };
}
// Each status from the race's end on (sync id 22 or more) passed on, and copied as a node 2 that never raced.
Script result_copied_as_node_2() {
    return [](const Datagram& came) {
        std::vector<Datagram> out = {came};
        pb::Message m;
        if (!came.race && m.parse(came.payload.data(), came.payload.size()) && m.m(9).si(2, -1) >= 22) {
            out.push_back(came);
            out.back().node = 2;
        }
        return out;
    };
}
// Each race block from the sender's goal on (race state 7, or its result frozen) with `progress` in the four
// slots of its frozen result, sealed anew.
void frozen_at(uint8_t* block, float progress) {
    if (i32_at(block, 0x38) != 7 && block[0x74] == 0) return;
    for (size_t slot = 0; slot < 4; ++slot) std::memcpy(block + 0x64 + 4 * slot, &progress, 4);
}
void frozen_far_behind(uint8_t* block) { frozen_at(block, -3e38f); }
void frozen_far_ahead(uint8_t* block) { frozen_at(block, 3e38f); }
// A rival whose frozen result lies beyond any course is refused at its goal and let go there: the first, left
// alone, ends its race with no place beyond the race's two.
const std::vector<std::string> kFrozenBeyondTold = {
    "node 1 sends a race block whose progress lies beyond what a race on a course gives: the block is refused",
    kLetGoMidRace, " with every rival gone: the race is over"};

INSTANTIATE_TEST_SUITE_P(
    Rows, VersusLinkFaults,
    ::testing::Values(
        LinkFault{"blocks that fail their check from the start", race_blocks_from(0, wrong_check, false), nullptr,
                  {"node 1 sends a race block that fails its check: the block is refused",
                   "versus: node 1 sent no race block this cabinet can take for 3 s at step ",
                   "at the start with every rival gone: the race is over"},
                  false},
        LinkFault{"blocks that fail their check from link frame 300", race_blocks_from(300, wrong_check, false),
                  nullptr,
                  {"node 1 sends a race block that fails its check: the block is refused",
                   kLetGoMidRace,
                   " with every rival gone: the race is over"},
                  false},
        LinkFault{"blocks sent again 3 s late", sent_again(180), nullptr, {kLateLeft}, true},
        LinkFault{"blocks sent again 0.5 s late", sent_again(30), nullptr, {kLateLeft}, true},
        LinkFault{"random sealed blocks from the start", race_blocks_from(0, random_bytes), nullptr,
                  {"node 1 sends a race block ", ": the block is refused",
                   "versus: node 1 sent no race block this cabinet can take for 3 s at step ",
                   "at the start with every rival gone: the race is over"},
                  false},
        LinkFault{"random sealed blocks from link frame 300", race_blocks_from(300, random_bytes), nullptr,
                  {"node 1 sends a race block ", ": the block is refused",
                   kLetGoMidRace,
                   " with every rival gone: the race is over"},
                  false},
        // Its logic's own numbers: the first takes every block, and both place.
        LinkFault{"a traffic car taken off the road with its logic's NaNs", race_blocks_from(300, traffic_off_the_road),
                  nullptr, {}, true, {": the block is refused"}},
        // The first's handshake would wait on it for good: it lets the second go instead, and neither places.
        LinkFault{"blocks whose echo is none of the first's tokens, from the start", race_blocks_from(0, wrong_echo),
                  nullptr,
                  {"node 1 sends a race block that echoes a token this cabinet never sent: the block is refused",
                   "versus: node 1 sent no race block this cabinet can take for 3 s at step ",
                   "at the start with every rival gone: the race is over"},
                  false},
        // A step that only waits is held: what the first holds stays that of a race this short, where a step for
        // each of its waiting frames would hold some hundreds of MB more.
        LinkFault{"the second's blocks unanswered at the first's start for 10 s", unanswered_for_10_seconds(),
                  nullptr, {}, true, {"it has left the race"}, 500 * 1024},
        // Copied until the first's race is over: a node heard at its menus by its status alone would hold the
        // winner's wait (not this row's point).
        LinkFault{"the first's statuses copied as a node 2 that sends no race block", nullptr,
                  [over = std::make_shared<bool>(false)](const Datagram& came) {
                      std::vector<Datagram> out = {came};
                      pb::Message m;
                      if (!came.race && m.parse(came.payload.data(), came.payload.size()) && m.m(9).si(2, -1) >= 22)
                          *over = true;
                      if (!came.race && !*over) {
                          out.push_back(came);
                          out.back().node = 2;
                      }
                      return out;
                  },
                  {"2 rival(s)", "versus: node 2 sent ", "node 2 has left, the others race on: it stands last in the result"},
                  true},
        // The loser's result left standing: the winner waits no longer than a result and its continue stand.
        LinkFault{"the loser's result status repeated for 100 s", loser_result_repeated(), loser_result_repeated(), {},
                  true, {}, 1500 * 1024, {"versus winner: no rival decided within 60 s", "RESULT_WIN_TO_ENTRY"}},
        // A node that raced no race with the winner is not waited on: the winner goes on when the loser decides
        // (its continue's countdown).
        LinkFault{"the statuses from the race's end on copied as a node 2", result_copied_as_node_2(),
                  result_copied_as_node_2(), {}, true, {"versus winner: no rival decided within"}, 1500 * 1024,
                  {"RESULT_WIN_TO_ENTRY"}},
        LinkFault{"a frozen result of -3e38 at the goal", race_blocks_from(0, frozen_far_behind), nullptr,
                  kFrozenBeyondTold, false, {"(rank 2, ", "(rank 3, "}},
        LinkFault{"a frozen result of +3e38 at the goal", race_blocks_from(0, frozen_far_ahead), nullptr,
                  kFrozenBeyondTold, false, {"(rank 2, ", "(rank 3, "}}));

// An event race raced to its end: two guest cabinets of one event group sync on the event title, both enter,
// match as a versus and race the matched stage on their own logic, each with the other's car, to one agreed
// order, then show the event's result and end the game (an event saves no card). The second cabinet starts
// once the first is on its title, and the titles take the entry press only once both have synced, so each
// has heard the other there (see EventProgram).
TEST_F(VersusRace, TwoGuestsRaceAnEventToItsEndAndSeeTheEventResult) {
    const auto event_args = [this](int node) {
        const std::string ini = homes[node].file("operator.ini");
        test::write_text(ini, "[test]\nevent_mode = 1\nevent_mode_count = 2\n");
        return std::vector<std::string>{"--config", ini, "--card-file", "none", "--flow-mode", "versus", "--flow-until",
                                        "event_game_over", "--flow-input",
                                        "event_attract+0/30^synced:gas,event_entry+4/30:gas"};
    };
    start(0, event_args(0));
    ASSERT_TRUE(test::log_reaches(homes[0].path(), "event mode 1 (attract: B141_0_3 sync on the link", runs[0]));
    start(1, event_args(1));
    test::LinkWatch w = watch();
    // Opened whatever comes, so that a cabinet that never syncs does not hold the other for good.
    const bool synced = w.reaches(0, "B141_0_3 sync end (2 cabinets)") && w.reaches(1, "B141_0_3 sync end (2 cabinets)");
    for (int node : {0, 1}) open_gate(node, "synced");
    w.finish();
    const test::RaceRun r[2] = {runs[0].get(), runs[1].get()};
    ASSERT_TRUE(w.report.empty()) << w.report;
    ASSERT_TRUE(synced) << r[0].err << "\n" << r[1].err;
    int rank[2] = {-1, -1};
    for (int node : {0, 1}) {
        const std::string& err = r[node].err;
        SCOPED_TRACE("node " + std::to_string(node));
        test::expect_no_sanitizer_report(err);
        EXPECT_EQ(r[node].status, 0) << err;
        size_t at = 0;
        for (const char* line : {"B141_0_3 sync end (2 cabinets): sync_id 113", "event mode: entry (B141_2_1)",
                                 "screen versus_wait", "versus: matched", "link play: self PCB ",
                                 "drive: native simulation (port/src/sim), native Init:",
                                 "flow: race over at drive frame ", "screen post_race", "screen event_result",
                                 "reached event_game_over (--flow-until)"}) {
            at = err.find(line, at);
            ASSERT_NE(at, std::string::npos) << line << "\n" << err;
        }
        EXPECT_FALSE(has(err, "VL_FLOW_RACE_RESULT")) << err;
        std::smatch m;
        ASSERT_TRUE(std::regex_search(err, m, std::regex(R"(race over at drive frame \d+ \(rank (\d), \d+ km, goal, )")))
            << err;
        rank[node] = std::stoi(m[1]);
        ASSERT_TRUE(std::regex_search(err, m, std::regex(R"(node (\d)'s car on the course in (\d+) frames)"))) << err;
        EXPECT_EQ(std::stoi(m[1]), 1 - node);
        EXPECT_GT(std::stoi(m[2]), 0);
    }
    EXPECT_EQ(rank[0] + rank[1], 1) << "one first and one second place";
}

// The screens between the data check and the mode select, and the trial's matching, each started alone:
// with no other cabinet heard, accepting challengers leads to the mode select, and a trial card cannot be
// matched (this cabinet is not on the link's node list).
TEST_F(VersusProgram, IntrusionAndTrialScreensRunInTheProgram) {
    const std::vector<std::string> base = {"--data", game.root(), "--card-file", "none", "--flow-frames", "400"};
    auto mode = std::async(std::launch::async, [&] {
        std::vector<std::string> args = base;
        args.insert(args.end(), {"--flow-start", "intrusion_mode_select", "--flow-input",
                                 "intrusion_mode_select+20:gas,intrusion_mode_select+40:right,intrusion_mode_select+45:gas"});
        return test::run_linked(args, {"VL_QUIT_AFTER_PICTURES=2"}, homes[0].path());
    });
    auto trial = std::async(std::launch::async, [&] {
        std::vector<std::string> args = base;
        // A --versus option leaves the link to the test: off the shared multicast group, on a free port.
        args.insert(args.end(), {"--flow-start", "trial_matching", "--versus-trial", "--card-chip", "SHOP1",
                                 "--versus-multicast", "off", "--versus-port", "0"});
        return test::run_linked(args, {"VL_QUIT_AFTER_PICTURES=2"}, homes[1].path());
    });
    const test::RaceRun m = mode.get(), t = trial.get();
    test::expect_no_sanitizer_report(m.err);
    test::expect_no_sanitizer_report(t.err);
    EXPECT_TRUE(has(m.err, "intrusion mode select (B051_13): another cabinet on the link")) << m.err;
    EXPECT_EQ(m.err.find("flow: frame 20: intrusion mode select: "), std::string::npos) << "gas in the lead-in is ignored";
    EXPECT_TRUE(has(m.err, "intrusion mode select: accept challenges (sync_id 3): mode select")) << m.err;
    EXPECT_TRUE(has(m.err, "screen mode_select")) << m.err;
    for (const char* line : {"trial: TrialMatchingRootSequence (card chip ...HOP1, matching_state 2)",
                             "trial: ReadFailedState::do_entry (matching_state 0)", "trial: over -> attract"})
        EXPECT_TRUE(has(t.err, line)) << line << "\n" << t.err;
    EXPECT_FALSE(has(t.err, "SHOP1")) << "the chip id is logged by its last four characters only";
}

}  // namespace
}  // namespace vl
