// The ghost searches, the expedition targets and the attract fetch on the wire, against the test game
// server: what each kind asks for, which cars it lists in which order, where drive data lands, and how a
// hostile answer ends the exchange.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "base/file_replace.h"
#include "data/files.h"
#include "fixtures/game_server.h"
#include "fixtures/race_files_writer.h"
#include "fixtures/temp_dir.h"
#include "flow/server/server_ghosts.h"
#include "net/client.h"
#include "net/exchange_attract.h"
#include "net/exchange_expedition.h"
#include "net/exchange_ghosts.h"
#include "net/exchange_results.h"
#include "net/trail_bytes.h"

namespace vl::net {
namespace {

// Built at namespace scope, so the variable is set before a test runs: requests to the loopback
// server must go there directly even where a proxy is configured.
const test::ScopedEnv g_no_proxy("no_proxy", "127.0.0.1");

using test::GameServer;
using test::GsGhost;

// The id the fixture searches as. Tests put it among the listed cars on purpose, to see it left
// out.
constexpr uint32_t kOwn = 50001;

// A trail recorded on the ramp named `ramp`.
std::string trail(const std::string& ramp, uint32_t seed = 0) { return test::ramp_trail(ramp, seed); }

// The gzip form of the given bytes, held in a string because the test server keeps trails and
// answers as strings.
std::string gz(const std::string& bytes) {
    const std::vector<uint8_t> z = gzip_bytes(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    return std::string(z.begin(), z.end());
}

// Protobuf fields may be joined end to end, so the id (field 1) is written first and the rest of
// the car message appended. The 7 among the fixed numbers comes back as tune_power in the battle
// info test.
std::string car_of(uint32_t id, const std::string& name, uint32_t level = 8) {
    return pb::Writer().u(1, id).bytes + test::gs_car_message(name, 1, 2, 3, 7, 9, level);
}

// A ghost the server knows by car and path. With no trail bytes the car is still listed but has no
// drive data to give; a nonzero trail_id ties the trail to an expedition target that names the
// same id.
GsGhost ghost(uint32_t id, int area, int ramp, int path, std::string trail_bytes = {}, uint64_t trail_id = 0) {
    GsGhost g;
    g.car_id = id;
    g.car = car_of(id, "D" + std::to_string(id));
    g.area = area;
    g.ramp = ramp;
    g.path = path;
    g.level = 8;
    g.trail = std::move(trail_bytes);
    g.trail_id = trail_id;
    return g;
}

// A running server, a temporary folder and a search input that fit together. The client's
// configuration outlives a fixture, so the constructor points it at this server and the destructor
// puts the defaults back while the server member still exists.
struct Fixture {
    GameServer server;
    test::TempDir dir;
    GhostSearchInput in;

    Fixture() {
        Config c;
        c.server = server.url();
        c.timeout = 10;
        configure(c);
        in.own_car_id = kOwn;
        in.ramps = net_ghost_ramps();
        in.dir = dir.file("card.ghosts");
    }
    ~Fixture() { configure(Config()); }
    void add(GsGhost g) {
        server.with_state([&](test::GsState& s) { s.ghosts.push_back(std::move(g)); });
    }
    // Sets the stored answer for one named call, such as lock_wanted_list; a second call with the
    // same name replaces it.
    void blob(const std::string& name, const std::string& bytes) {
        server.with_state([&](test::GsState& s) { s.blobs[name] = bytes; });
    }
};

// Keeps the order of the list, so that one comparison checks both which cars are there and how
// they are sorted.
std::vector<uint32_t> ids(const GhostSearchOutput& out) {
    std::vector<uint32_t> v;
    for (const WireGhost& g : out.ghosts) v.push_back(g.car_id);
    return v;
}

// With 39 names the valid ramp indexes are 0 to 38, which is why another test uses 39 as the first
// one past the end.
TEST(GhostRampTable, PathsAndAreas) {
    const GhostRamps r = net_ghost_ramps();
    ASSERT_EQ(r.names.size(), 39u);
    // The last two first paths are out of order: the table is searched, not bisected.
    for (auto [path, ramp] : std::vector<std::pair<int, int>>{{56, 37}, {57, 38}, {55, 28}, {58, 29}, {0, 0},
                                                              {2, 0}, {65, 36}, {-1, -1}})
        EXPECT_EQ(ramp_of_path(r, path), ramp) << "path " << path;
    // An area's paths come back in ascending order, and a search falls back through them in that
    // order. Area 18 shows the paths out of table order, 56 and 57; an area without ramps, such as
    // 14, gives an empty list.
    EXPECT_EQ(area_paths(r, 4), (std::vector<int>{20, 21, 22, 23, 24, 25, 26}));
    EXPECT_EQ(area_paths(r, 18), (std::vector<int>{56, 57}));
    EXPECT_EQ(area_paths(r, 14), std::vector<int>{});
    EXPECT_EQ(first_ramp_of_area(r, 5), 14);
    // An index past either end of the table gives the first name, so a ramp number from the server
    // cannot read outside it.
    EXPECT_EQ(ramp_name(r, 50), r.names[0]);
    EXPECT_EQ(ramp_name(r, -3), r.names[0]);
}

// Checks the request message field by field without a server. The second argument of u() is what a
// missing field reads as, so it is chosen to differ from the value expected.
TEST(GhostSearchRequest, KindsAndNames) {
    EXPECT_EQ(encode_name("a b&c"), "a%20b%26c");
    EXPECT_EQ(encode_name("\xE5\xA4\xAA"), "%E5%A4%AA") << "each byte of a UTF-8 character escaped, upper case";
    GhostSearchInput in;
    in.own_car_id = 7;
    in.place_id = "JPN0123";
    in.kind = 10;
    pb::Message shop;
    ASSERT_TRUE(shop.parse(ghost_search_request(in).bytes));
    EXPECT_EQ(shop.u(2, 0), 6u);
    EXPECT_EQ(shop.ss(4), std::vector<std::string>{"JPN0123"});
    EXPECT_EQ(shop.s(7), "JPN0123") << "the shop search sends the place twice";
    in.kind = 0;
    in.level = 15;
    in.area = -4;
    pb::Message level;
    ASSERT_TRUE(level.parse(ghost_search_request(in).bytes));
    EXPECT_EQ(level.u(2, 0), 11u);
    // The fallback of 99 tells a field sent as 0 from one not sent at all, which would read as 99
    // here.
    EXPECT_EQ(level.u(3, 99), 0u) << "a negative area is sent as 0";
    // Kind 42 stands for a number outside the known kinds: it takes the same call as the recommend
    // search, and the same log name.
    for (int kind : {1, 3, 4, 6, 8, 9, 42}) EXPECT_STREQ(ghost_search_call(kind), "search_cars");
    EXPECT_STREQ(ghost_search_log_name(42), "recommend");
}

// Runs one search from request to files on disk. Five cars are answered and three stay, in the
// server's order; the ids 999999000 and 999999001 lie next to each other to mark where the dropped
// ones begin.
TEST(GhostSearch, RecommendListsDropsOwnAndServerCarsAndDownloadsDrives) {
    Fixture f;
    f.add(ghost(100, 4, 10, 22, trail("JzIn_Airport")));
    f.add(ghost(kOwn, 4, 10, 22, trail("JzIn_Airport")));
    f.add(ghost(999999000, 4, 11, 23));
    f.add(ghost(999999001, 4, 11, 23, trail("JzIn_Daikoku")));
    f.add(ghost(200, 4, 12, 24));
    f.in.kind = 1;
    f.in.area = 4;
    GhostSearchOutput out;
    // googletest allows one stderr capture at a time, so the text is fetched before the first
    // ASSERT: a fatal failure returns from the test, and a capture left running would abort the
    // next one.
    testing::internal::CaptureStderr();
    search_step(f.in, out);
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(out.ok);
    // The count covers the whole answer, dropped cars included, while with_trail below counts kept
    // cars with drive data: the own car's trail and that of 999999001 add nothing.
    EXPECT_EQ(out.cars, 5u);
    EXPECT_EQ(ids(out), (std::vector<uint32_t>{100, 999999000, 200})) << "own car and 999999001 dropped";
    EXPECT_EQ(out.with_trail, 1u);
    const WireGhost& g = out.ghosts[0];
    // The file name is made of car and path, so trails of one car on different paths do not
    // overwrite each other.
    EXPECT_EQ(g.file, f.in.dir + "/net_car100_path22.sampling");
    EXPECT_EQ(test::read_text(g.file).value_or(""), trail("JzIn_Airport"));
    EXPECT_EQ(g.ramp, "JzIn_Airport") << "path 22 lies on ramp 10";
    EXPECT_EQ(out.ghosts[1].ramp, "JzIn_Daikoku") << "entry field 3 picks the ramp";
    EXPECT_NE(log.find("flow: net: ghost car 100: path 22 (JzIn_Airport), " + std::to_string(trail("JzIn_Airport").size()) +
                       " bytes of trail"),
              std::string::npos);
}

// Uses a table of two ramps instead of the real one: area 3 starts at path 20 and area 9 at 24, so
// area 3 owns paths 20 to 23. Two cars want data and only car 11 has some.
TEST(GhostSearch, DrivePathsTriedFirstPathFirstAndShortTrailsIgnored) {
    Fixture f;
    GhostRamps r;
    r.names = {"A", "B"};
    r.areas = {3, 9};
    r.first_paths = {20, 24};
    std::vector<WireGhost> ghosts(2);
    ghosts[0].car_id = 11;
    ghosts[1].car_id = 12;
    // Sixteen bytes are too few for a trail. Car 11 must go on lacking data after path 20, so that
    // the good trail on path 21 is still taken.
    f.add(ghost(11, 3, 0, 20, trail("A").substr(0, 16)));  // cut short: not a trail
    f.add(ghost(11, 3, 0, 21, gz(trail("A"))));
    load_drive_data(f.in.dir, r, ghosts, 22, 3);
    std::vector<int> asked;
    for (const std::string& body : f.server.bodies("load_ghost_drive_data")) {
        pb::Message m;
        ASSERT_TRUE(m.parse(body));
        asked.push_back(int(m.u(1, 0)));
    }
    // The wanted path 22 comes first and is skipped when the area's paths follow. The last
    // request, for 23, is made for car 12 alone, which has found nothing yet.
    EXPECT_EQ(asked, (std::vector<int>{22, 20, 21, 23})) << "the first path, then the area's others; stop when none lacks";
    EXPECT_EQ(ghosts[0].file, f.in.dir + "/net_car11_path21.sampling") << "the gzipped trail of path 21, unpacked";
    EXPECT_EQ(test::read_text(ghosts[0].file).value_or(""), trail("A"));
    EXPECT_TRUE(ghosts[1].file.empty());

    std::vector<WireGhost> again(1);
    again[0].car_id = 12;
    // The server keeps the bodies of both runs, so the count taken here marks where the second
    // run's begin.
    const size_t before = f.server.count("load_ghost_drive_data");
    load_drive_data(f.in.dir, r, again, 5, 3);
    std::vector<int> second;
    const std::vector<std::string> bodies = f.server.bodies("load_ghost_drive_data");
    for (size_t i = before; i < bodies.size(); ++i) {
        pb::Message m;
        m.parse(bodies[i]);
        second.push_back(int(m.u(1, 0)));
    }
    // Path 5 does not belong to area 3. It is asked for first all the same, and then all four
    // paths of the area follow, since none of them was the first.
    EXPECT_EQ(second, (std::vector<int>{5, 20, 21, 22, 23}));
}

// A downloaded trail the race could not take (a number it cannot drive, another ramp's, larger than a race
// takes) is dropped as a damaged one is: nothing is written, the ghost stays listed without drive data (the
// race logic's own target), and the log says why.
TEST(GhostSearch, ATrailTheRaceCannotTakeIsNotKept) {
    GhostRamps r;
    r.names = {"A", "B"};
    r.areas = {3, 9};
    r.first_paths = {20, 24};
    test::TrailFile bad_speed;
    bad_speed.areas = {"AREA_02"};
    bad_speed.ramp = "A";
    bad_speed.records = test::drive_samples(4);
    const float inf = std::numeric_limits<float>::infinity();
    // Puts an infinite speed into the third of four records. The first two are sound, so a check
    // of only the start of the trail would let this one through.
    std::memcpy(bad_speed.records[2].data() + 12, &inf, 4);
    const std::vector<uint8_t> bytes = test::trail_file_bytes(bad_speed);
    // The reason is the text the log must give inside its parentheses, so each case proves that
    // its own check refused the trail and not another one.
    struct Case {
        const char* name;
        std::string trail;
        const char* why;
    };
    const Case cases[] = {
        {"speed +inf", std::string(bytes.begin(), bytes.end()), "a speed that is not finite or out of range"},
        {"another ramp", trail("B"), "it starts on another ramp"},
        {"larger than a race takes", gz(test::ramp_trail("A", 0, 6300)), "larger than a race takes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh server and folder for each case, so a file or a ghost from an earlier one cannot
        // change the result.
        Fixture f;
        f.add(ghost(11, 3, 0, 21, c.trail));
        std::vector<WireGhost> ghosts(1);
        ghosts[0].car_id = 11;
        testing::internal::CaptureStderr();
        load_drive_data(f.in.dir, r, ghosts, 21, 3);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(ghosts[0].file.empty());
        EXPECT_FALSE(std::filesystem::exists(f.in.dir + "/net_car11_path21.sampling"));
        // The match runs to the closing parenthesis and the line end, so a longer or different
        // reason does not pass.
        EXPECT_NE(log.find(std::string("flow: net: ghost car 11: path 21: trail refused (") + c.why + ")\n"),
                  std::string::npos)
            << log;
    }
}

// A downloaded trail that cannot be put on the disk whole (a full disk, one that turns read-only before
// its folder is synced) is said not written, leaves no file, and the ghost is offered without drive data.
TEST(GhostSearch, ATrailThatCannotBeWrittenWholeIsNotOffered) {
    GhostRamps r;
    r.names = {"A", "B"};
    r.areas = {3, 9};
    r.first_paths = {20, 24};
    // Each case names the step of the file replacement that fails, the errno it fails with and the
    // start of the message the log must carry.
    const struct {
        ReplaceCall at;
        int error;
        std::string said;
    } cases[] = {
        {ReplaceCall::write, ENOSPC, "cannot write "},
        {ReplaceCall::sync_folder, EROFS, "cannot sync the folder of "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said);
        Fixture f;
        f.add(ghost(11, 3, 0, 21, trail("A")));
        std::vector<WireGhost> ghosts(1);
        ghosts[0].car_id = 11;
        const std::string path = f.in.dir + "/net_car11_path21.sampling";
        // Returning 0 lets a call go ahead; only the chosen step on this one trail gets the error.
        // Other files and the steps before it run for real, so the second case fails after the
        // trail's bytes have been written.
        set_replace_hook([&](ReplaceCall call, const std::string& file) { return call == c.at && file == path ? c.error : 0; });
        testing::internal::CaptureStderr();
        load_drive_data(f.in.dir, r, ghosts, 21, 3);
        const std::string log = testing::internal::GetCapturedStderr();
        // The hook holds references to this turn's path and case, so it is taken out before they
        // go out of scope and before the next fixture writes files.
        set_replace_hook({});
        EXPECT_TRUE(ghosts[0].file.empty());
        // Looking at the whole folder, not just the trail's name, also catches a temporary file
        // left under another name.
        EXPECT_TRUE(std::filesystem::is_empty(f.in.dir)) << "no file of the trail, whole or cut";
        EXPECT_NE(log.find("flow: net: ghost car 11: path 21: trail not written (" + c.said), std::string::npos) << log;
        EXPECT_NE(log.find(std::string(": ") + std::strerror(c.error) + ")\n"), std::string::npos) << log;
        // The line that reports a stored trail must be missing, or the log would claim both
        // success and failure.
        EXPECT_EQ(log.find("bytes of trail"), std::string::npos) << log;
    }
}

// The history and the paths come from two calls: the first gives the cars, the second is asked
// with their ids and decides which of them can be listed. The history here is own car, 300, 300,
// 400, 500, and only 300 and 500 remain.
TEST(GhostSearch, BattleInfoListsOnceEachNeverOwnOnlyWithAPath) {
    Fixture f;
    f.server.with_state([](test::GsState& s) {
        // The own car must exist on the server, since its battle_info bytes are what the history
        // call answers with.
        test::GsCar& own = s.cars[kOwn];
        own.id = kOwn;
        // History (field 5): the own car, car 300 twice, car 400 (no path entry), car 500.
        for (uint32_t id : {kOwn, 300u, 300u, 400u, 500u}) own.battle_info += pb::Writer().s(5, car_of(id, "H")).bytes;
    });
    f.add(ghost(300, 5, 14, 27, trail("KgDown_Shibaura")));
    f.add(ghost(300, 5, 15, 28, trail("KgDown_Haneda")));  // a second path of the same car: only the first counts
    // Car 500 has a path but no trail, so it is listed without drive data: having a path entry is
    // what counts for the list.
    f.add(ghost(500, 5, 16, 30));
    f.in.kind = 11;
    GhostSearchOutput out;
    testing::internal::CaptureStderr();
    battle_info_step(f.in, out);
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(out.ok);
    ASSERT_TRUE(out.has_info);
    EXPECT_EQ(ids(out), (std::vector<uint32_t>{300, 500})) << "400 has no path entry; duplicates and the own car go";
    EXPECT_EQ(out.ghosts[0].ramp, "KgDown_Shibaura");
    EXPECT_EQ(out.ghosts[0].tune_power, 7);
    EXPECT_EQ(out.ghosts[0].file, f.in.dir + "/net_car300_path27.sampling");
    pb::Message asked;
    ASSERT_TRUE(asked.parse(f.server.bodies("load_paths_and_tunings").at(0)));
    // Duplicates and the own car are removed before the request goes out, not only from the final
    // list. Car 400 is still asked about, because its missing path is known only from the answer.
    EXPECT_EQ(asked.us(2), (std::vector<uint64_t>{300, 400, 500}));

    // The name search reads car_summary with the encoded name and never copies an answer for the table.
    f.add(ghost(600, 0, 0, 0));
    // The car just added is the last in the list, and it gets the name that is searched for, with
    // a space that has to be escaped.
    f.server.with_state([](test::GsState& s) { s.ghosts.back().car = car_of(600, "a b"); });
    f.in.kind = 13;
    f.in.name = "a b";
    GhostSearchOutput named;
    testing::internal::CaptureStderr();
    battle_info_step(f.in, named);
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(named.ok);
    EXPECT_FALSE(named.has_info);
    EXPECT_EQ(ids(named), std::vector<uint32_t>{600});
    // The same server has already answered the history search, so the request is looked for
    // anywhere in the list. The whole target is compared, which fixes the limit, the parameter
    // order and %20 for the space.
    const std::vector<test::HttpRequest> requests = f.server.http().requests();
    EXPECT_TRUE(std::any_of(requests.begin(), requests.end(), [](const test::HttpRequest& r) {
        return r.target == "/resource/car_summary?limit=30&name=a%20b";
    }));
}

// Both searches meet a status 500, one after a good first answer and one on its only call.
TEST(GhostSearch, FailuresLeaveTheListEmpty) {
    Fixture f;
    f.add(ghost(300, 5, 14, 27));
    f.server.with_state([](test::GsState& s) {
        s.cars[kOwn].id = kOwn;
        s.cars[kOwn].battle_info = pb::Writer().s(5, car_of(300, "H")).bytes;
    });
    f.in.kind = 11;
    test::HttpReply broken;
    broken.status = 500;
    // Only the next call of this name fails. The history has arrived by then with car 300 in it,
    // and that half of the result must not show up as a list.
    f.server.fail_next("load_paths_and_tunings", 1, broken);
    GhostSearchOutput out;
    battle_info_step(f.in, out);
    EXPECT_FALSE(out.ok) << "a failed tunings call clears ok";
    EXPECT_TRUE(out.ghosts.empty());

    f.in.kind = 0;
    f.server.fail_next("search_cars_by_level", 1, broken);
    GhostSearchOutput level;
    search_step(f.in, level);
    EXPECT_FALSE(level.ok);
    // A refused answer counts no cars, so a caller that reads the number without looking at ok
    // still sees none.
    EXPECT_EQ(level.cars, 0u);
}

// Answers that are too long, cut short or blown up by packing are refused whole: no part of them
// is kept.
TEST(GhostSearch, HostileAnswersEndTheExchange) {
    Fixture f;
    f.in.kind = 1;
    std::string many = pb::Writer().u(1, 0).bytes;
    const std::string entry = pb::Writer().s(4, pb::Writer().s(1, car_of(77, "x")).bytes).bytes;
    // The loop includes kListLimit itself, so the answer holds one entry more than the limit
    // allows. All entries name the same car, which shows that the limit is on entries and not on
    // different cars.
    for (size_t i = 0; i <= kListLimit; ++i) many += entry;
    f.server.answer_raw("search_cars", many);
    GhostSearchOutput out;
    testing::internal::CaptureStderr();
    search_step(f.in, out);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(out.ok);
    EXPECT_TRUE(out.ghosts.empty());
    EXPECT_NE(log.find("the answer is refused"), std::string::npos);

    // A truncated message (a length running past the end) is no answer.
    f.server.answer_raw("search_cars", std::string("\x08\x00\x22\x7f\x0a", 5));
    GhostSearchOutput cut;
    testing::internal::CaptureStderr();
    search_step(f.in, cut);
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(cut.ok);

    // A gzip bomb is refused whole.
    const std::vector<uint8_t> zeros(kTrailLimit + 1024, 0);
    std::vector<uint8_t> bomb = gzip_bytes(zeros);
    EXPECT_EQ(unpack_trail(std::string(bomb.begin(), bomb.end())), "");
    // Half of this stream unpacks to roughly half the zeros, which is below the limit. It is
    // refused because the stream never reaches its end, not for its size.
    bomb.resize(bomb.size() / 2);
    EXPECT_EQ(unpack_trail(std::string(bomb.begin(), bomb.end())), "") << "truncated stream";
    // The gzip signature is two bytes long, so a single 0x1F cannot be recognized and comes back
    // unchanged, as unpacked data does.
    EXPECT_EQ(unpack_trail("\x1F"), "\x1F") << "one byte is not gzip";
}

// Two wanted cars (the second with a trail) and three candidates (the last with a trail).
std::string expedition_answer(uint64_t lock_probe_wanted) {
    auto target = [](uint32_t id, uint64_t trail_id) {
        pb::Writer t;
        t.s(1, car_of(id, "T")).u(3, 20);  // ramp 20
        // The trail id is left out when it is zero, so the reader sees a target without the field
        // instead of one with the value 0.
        if (trail_id) t.u(7, trail_id);
        return t.bytes;
    };
    pb::Writer a;
    // Fields 3, 6 and 4 of a wanted entry end up in values[0], [1] and [2]. The three numbers 5, 2
    // and 9 differ so that a mix-up would show.
    a.s(3, pb::Writer().s(1, target(701, 0)).u(2, 11).u(3, 5).u(6, 2).u(4, 9).bytes);
    a.s(3, pb::Writer().s(1, target(702, 8802)).u(2, 12).s(5, pb::Writer().s(1, "").s(3, "T").u(2, 30).bytes).bytes);
    if (lock_probe_wanted) a.s(3, pb::Writer().s(1, target(703, 0)).u(2, lock_probe_wanted).bytes);
    a.s(2, target(801, 0)).s(2, target(802, 0)).s(2, target(803, 8803));
    a.u(4, 42);
    a.s(5, pb::Writer().s(1, "W").u(2, 30).u(4, 2).u(5, 3).u(7, 12).bytes);
    return a.bytes;
}

// Joins three kinds of answers: the targets, the locks on wanted cars and the trails fetched by
// id. What is still missing afterwards is looked for by path.
TEST(ExpeditionTargets, OrderLocksTrailsAndWinners) {
    Fixture f;
    f.in.kind = 7;
    f.in.expedition_id = 3;
    f.in.path = 27;
    f.in.area = 5;
    f.in.now = 1000;
    // The argument 13 is the number the lock list below refers to, so car 703 is in the answer
    // only to be dropped again.
    f.blob("load_ghost_expedition_targets", expedition_answer(13));
    // Wanted 13 locked until a second past now: dropped; wanted 11 locked until now: listed.
    f.blob("lock_wanted_list", pb::Writer().s(1, pb::Writer().u(1, 13).u(3, 1001).bytes)
                                   .s(1, pb::Writer().u(1, 11).u(3, 1000).bytes).bytes);
    GsGhost with_bad_ramp = ghost(702, 5, 39, 27, trail("YsOut_Kandabashi"), 8802);  // ramp 39 lies past the table
    f.add(with_bad_ramp);
    f.add(ghost(803, 5, 2, 27, trail("C1Out_Kandabashi"), 8803));
    GhostSearchOutput out;
    testing::internal::CaptureStderr();
    expedition_step(f.in, out);
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(out.ok);
    // Wanted cars come before candidates, and inside each group those with a trail come first: 702
    // before 701, then 803 before 801 and 802. Cars that are equal in this keep the order of the
    // answer.
    EXPECT_EQ(ids(out), (std::vector<uint32_t>{702, 701, 803, 801, 802}));
    EXPECT_EQ(out.ghosts[0].ramp, "YsOut_Kandabashi") << "a trail's ramp 39 keeps the target's ramp";
    EXPECT_EQ(out.ghosts[2].ramp, "C1Out_Kandabashi") << "a valid trail ramp replaces it";
    EXPECT_EQ(out.ghosts[0].file, f.in.dir + "/net_expedition_car702_trail8802.sampling");
    EXPECT_EQ(out.ghosts[0].wanted.poster_name, " ") << "an empty poster name becomes a space";
    EXPECT_EQ(out.ghosts[1].wanted.values[0], 5u);
    EXPECT_EQ(out.ghosts[1].wanted.values[1], 2u);
    EXPECT_EQ(out.ghosts[1].wanted.values[2], 9u);
    EXPECT_FALSE(out.ghosts[1].wanted.has_poster);
    EXPECT_EQ(out.shop_score, 42);
    ASSERT_EQ(out.winners.size(), 1u);
    EXPECT_EQ(out.winners[0].shoot_count, 12u);
    // All six targets of the answer are counted, the locked 703 among them, although five are
    // listed and the log line below speaks of 2 wanted.
    EXPECT_EQ(out.cars, 6u);
    EXPECT_EQ(out.with_trail, 2u);
    EXPECT_NE(log.find("flow: net: expedition: wanted 13 is locked until 1001"), std::string::npos);
    EXPECT_NE(log.find("expedition targets (path 27): 2 wanted, 3 candidates, shop score 42, 1 recent winners"),
              std::string::npos);
    // Cars 701, 801 and 802 have no trail id and the server has no drive data for them, so the
    // search runs through the whole area without finding an early end.
    EXPECT_EQ(f.server.count("load_ghost_drive_data"), 7u)
        << "targets without a trail id fall back through the area's seven paths";
}

// The only target names trail 77 and gets it, so no car is left without data and not one path
// request may go out.
TEST(ExpeditionTargets, NoFallbackWhenEveryTrailCameById) {
    Fixture f;
    f.in.kind = 7;
    f.in.path = -1;
    f.in.area = 9;
    pb::Writer a;
    a.s(2, pb::Writer().s(1, car_of(901, "C")).u(7, 77).bytes);
    f.blob("load_ghost_expedition_targets", a.bytes);
    f.add(ghost(901, 9, 26, 50, trail("Os_Tonbori"), 77));
    GhostSearchOutput out;
    testing::internal::CaptureStderr();
    expedition_step(f.in, out);
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(out.ok);
    ASSERT_EQ(out.ghosts.size(), 1u);
    EXPECT_EQ(out.ghosts[0].ramp, "Os_Tonbori") << "no path: the area's first ramp; then the trail's";
    EXPECT_EQ(f.server.count("load_ghost_drive_data"), 0u);
}

// An expedition answer at the limits of its numbers and texts: tunes held to their levels, levels to the top
// class, scores and counts at the int range, names cut as every answer text is.
TEST(ExpeditionTargets, NumbersAndTextsAreHeldWhereTheyAreRead) {
    GhostSearchInput in;
    in.kind = 7;
    const std::string long_name(5000, 'n');
    pb::Writer car;
    // The two tunes leave their range at opposite ends: 0x7FFFFFFF is held to 24, while 0xFFFFFFFF
    // comes out as 0.
    car.u(1, 701).u(31, 0x7FFFFFFF).u(32, 0xFFFFFFFF);
    pb::Writer a;
    a.s(3, pb::Writer()
               .s(1, pb::Writer().s(1, car.bytes).bytes)
               .u(2, 11)
               .u(3, 0xFFFFFFFF)
               .u(6, 1ull << 40)
               .s(5, pb::Writer().s(1, long_name).u(2, 0x7FFFFFFF).bytes)
               .bytes);
    a.u(4, 0xFFFFFFFF);
    a.s(5, pb::Writer().s(1, long_name).s(3, long_name).u(2, 0x7FFFFFFF).u(7, 1ull << 40).bytes);
    pb::Message answer;
    ASSERT_TRUE(answer.parse(a.bytes));
    GhostSearchOutput out;
    ASSERT_TRUE(decode_expedition(in, answer, {}, 0, out));
    ASSERT_EQ(out.ghosts.size(), 1u);
    const WireGhost& g = out.ghosts[0];
    EXPECT_EQ(g.tune_power, 24);
    EXPECT_EQ(g.tune_handling, 0);
    // Here 0xFFFFFFFF is held to the top of the int range, unlike the tune above. The next value
    // was sent as 1 << 40, whose low 32 bits are zero: cutting it to 32 bits before the check
    // would give 0.
    EXPECT_EQ(g.wanted.values[0], uint32_t(INT32_MAX));
    EXPECT_EQ(g.wanted.values[1], uint32_t(INT32_MAX));
    EXPECT_EQ(g.wanted.poster_name.size(), kAnswerTextLimit);
    EXPECT_EQ(g.wanted.poster_values[0], 74u);
    EXPECT_EQ(out.shop_score, INT32_MAX);
    ASSERT_EQ(out.winners.size(), 1u);
    EXPECT_EQ(out.winners[0].name.size(), kAnswerTextLimit);
    EXPECT_EQ(out.winners[0].title.size(), kAnswerTextLimit);
    EXPECT_EQ(out.winners[0].level, 74u);
    EXPECT_EQ(out.winners[0].shoot_count, uint32_t(INT32_MAX));
}

// The number kept depends on both arguments: four open squares keep 4 with chance 0 but 9 with
// chance 1. Nine is the largest result in the table, and a chance of -1 gives it too.
TEST(BingoBalls, KeptCountsAndKinds) {
    struct Case {
        int chance;
        size_t open;
        size_t kept;
    };
    for (const Case& c : std::vector<Case>{{0, 4, 4}, {1, 4, 9}, {2, 9, 9}, {-1, 2, 9}, {0, 2, 2}, {2, 8, 8}, {0, 6, 9}})
        EXPECT_EQ(bingo_targets_kept(c.chance, c.open), c.kept) << c.chance << " " << c.open;

    uint32_t draws = 0;
    // Each draw differs from the one before, in steps of 0x10000000, so the result below cannot
    // rest on one lucky value.
    auto rand = [&] { return ++draws * 0x10000000u; };
    const std::vector<BingoBall> inner = deal_bingo_balls({{2, 7}, {2, 8}}, {}, 3, rand);
    EXPECT_EQ(bingo_balls_text(inner), "i i i") << "only inner squares open: every ball inner, no numbers";

    // Two chance balls: the first two targets carry them; the kinds left follow.
    const std::vector<BingoBall> chance = deal_bingo_balls({{1, 3}, {2, 8}, {1, 5}}, {{1, 3}, {2, 8}}, 4, [] { return 0u; });
    EXPECT_EQ(bingo_balls_text(chance), "e3 i8 e e");
}

// The second argument of attract_step is the expedition and the third the koshien; zero means
// there is none, and then only the ranking and the crown list are read.
TEST(AttractFetch, ReadsFollowTheEvents) {
    Fixture f;
    AttractFetch none;
    attract_step(none, 0, 0);
    EXPECT_EQ(f.server.calls(), (std::vector<std::string>{"ranking", "crown_list"}));
    EXPECT_TRUE(none.ranking_ok);

    AttractFetch koshien;
    koshien.koshien_round = 2;
    attract_step(koshien, 0, 5);
    const std::vector<std::string> calls = f.server.calls();
    // The server's list still begins with the two calls of the first step, so they are skipped.
    EXPECT_EQ(std::vector<std::string>(calls.begin() + 2, calls.end()),
              (std::vector<std::string>{"ranking", "crown_list", "place_list", "ghost_koshien_participating_shop"}));
    // Round 2 is sent as round_id 1. The checks below show the same step down for 4, which gives
    // 3, while 0 and 5 both give 4.
    EXPECT_EQ(f.server.http().requests().back().query, "koshien_id=5&place_id=JPN0123&round_id=1");
    EXPECT_EQ(koshien.place_name, "Test Arcade");
    EXPECT_EQ(koshien.place_region, 13);
    EXPECT_EQ(koshien_round_id(0), 4);
    EXPECT_EQ(koshien_round_id(5), 4);
    EXPECT_EQ(koshien_round_id(4), 3);

    // A place id from the server is escaped: it stays one query value.
    f.server.with_state([](test::GsState& s) { s.places[0].id = "X&koshien_id=1"; });
    AttractFetch odd;
    attract_step(odd, 0, 5);
    // The ampersand, the underscore and the equals sign all leave as escapes, so the text behind
    // the X cannot add a second koshien_id to the query.
    EXPECT_EQ(f.server.http().requests().back().query, "koshien_id=5&place_id=X%26koshien%5Fid%3D1&round_id=4");

    f.server.with_state([](test::GsState& s) { s.places.clear(); });
    AttractFetch expedition;
    attract_step(expedition, 9, 0);
    EXPECT_TRUE(expedition.expedition_ok);
    // With no place on the server the read is still made, with a built-in place id in the query.
    EXPECT_EQ(f.server.http().requests().back().query, "ghost_expedition_id=9&place_id=JPN01234");
}

}  // namespace
}  // namespace vl::net
