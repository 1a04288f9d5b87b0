/*
 * Builds versus-race messages from cars, courses and a few numbers, parses the bytes with
 * pb::Message and checks which fields are present and which values come back. Cars and courses are
 * written on their own first and then nested: the status message carries both, and the presence
 * message carries a car's bytes when it is given them. The ramp codec and the event mode are
 * shared by the whole process, so the tests that set them put them back.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <string>

#include "net/local_link.h"
#include "net/pb.h"
#include "net/versus_messages.h"

namespace vl::net {
namespace {

TEST(VersusCourse, WritesOnlyWhatIsSetUnlessChosen) {
    VsCourse course;
    pb::Message m;
    ASSERT_TRUE(m.parse(course.write().bytes));
    EXPECT_FALSE(m.has(3));
    EXPECT_FALSE(m.has(4));
    EXPECT_FALSE(m.has(5));
    EXPECT_FALSE(m.has(7));
    EXPECT_FALSE(m.has(8));
    EXPECT_FALSE(m.has(11));
    for (int n : {6, 9, 10, 12, 13, 14, 15}) EXPECT_TRUE(m.has(n)) << n;

    course.chosen = true;
    const std::string chosen = course.write().bytes;
    // 0x20 is the key of field 4 as a varint (4 << 3 | 0), and 0x01 is -1 in zigzag form.
    EXPECT_NE(chosen.find(std::string("\x20\x01", 2)), std::string::npos) << "area -1 goes out when chosen";
    ASSERT_TRUE(m.parse(chosen));
    EXPECT_EQ(m.si(4, 0), -1);
    EXPECT_EQ(m.si(5, 0), -1);
    // The fallback 9 differs from the expected 0, so this passes only if field 8 was sent; a
    // fallback of 0 would hide a missing field.
    EXPECT_EQ(m.u(8, 9), 0u);

    // Missing fields read as open, -1, except the time zone: it falls back to 0, as -1 would be
    // judged a fault there.
    const VsCourse empty = VsCourse::read(pb::Message());
    EXPECT_EQ(empty.extreme, -1);
    EXPECT_EQ(empty.area, -1);
    EXPECT_EQ(empty.ramp, -1);
    EXPECT_EQ(empty.time_zone, 0);
    EXPECT_EQ(empty.bgm, -1);
    EXPECT_FALSE(empty.chosen);
}

TEST(VersusCourse, RoundTripsThroughTheRampCodec) {
    VsCourse c;
    c.extreme = 1;
    c.area = 18;
    c.ramp = 5;
    c.time_zone = 1;
    c.bgm = 3;
    c.random_area = true;
    c.assist_off = true;
    c.chosen = true;
    c.members = 3;
    c.order = "201";
    c.distance[0] = 10;
    c.distance[1] = 3;
    c.distance[2] = 1.5f;
    c.seed = 0xDEADBEEF;
    // The first function runs on writing and the second on reading: ramp 5 travels as 105 and
    // comes back as 5. Swapped, it would travel as -95.
    vs_set_ramp_codec([](int32_t r) { return r + 100; }, [](int32_t id) { return id - 100; });
    pb::Message m;
    ASSERT_TRUE(m.parse(c.write().bytes));
    EXPECT_EQ(m.si(5, 0), 105) << "the game id travels";
    const VsCourse back = VsCourse::read(m);
    // back must be read before this reset. Reading the same parsed message again gives 105, which
    // shows that the conversion happens in read and not in the parser.
    vs_set_ramp_codec(nullptr, nullptr);
    EXPECT_EQ(VsCourse::read(m).ramp, 105) << "without a codec the ramp is unconverted";
    EXPECT_EQ(back.extreme, 1);
    EXPECT_EQ(back.area, 18);
    EXPECT_EQ(back.ramp, 5);
    EXPECT_EQ(back.time_zone, 1);
    EXPECT_EQ(back.bgm, 3);
    EXPECT_TRUE(back.random_area);
    EXPECT_TRUE(back.assist_off);
    // chosen was true when written, yet it isn't restored: it steers what write sends, and read
    // leaves it off.
    EXPECT_FALSE(back.chosen);
    EXPECT_EQ(back.members, 3u);
    EXPECT_EQ(back.order, "201");
    EXPECT_EQ(back.distance[0], 10.0f);
    EXPECT_EQ(back.distance[1], 3.0f);
    EXPECT_EQ(back.distance[2], 1.5f);
    EXPECT_EQ(back.seed, 0xDEADBEEFu);
}

// A course from another machine is judged before use: every value within its table (-1 leaving a vote or a
// choice open), each distance finite and not negative with a sum the race can take in millimetres, and an
// order of node digits, each at most once. A course as a machine proposes it, and one as the match agrees it,
// pass.
TEST(VersusCourse, AnotherMachinesCourseOutsideItsTablesIsAFault) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        std::function<void(VsCourse&)> change;
        const char* fault;  // null: usable
    };
    // The distance cases each catch a different short cut. With 13 and -1 the sum is still 12, so
    // each part must be checked; 3e38 fits a float but not once multiplied by 1000; 2e38 is
    // finite, while twice that passes the float limit of about 3.4e38.
    const Case cases[] = {
        {"a proposal", [](VsCourse&) {}, nullptr},
        {"the agreed course",
         [](VsCourse& c) {
             // Extreme 1, area 18, ramp 75, time zone 1 and BGM 141 are the highest values
             // accepted: one more of each appears below as a fault. The order uses the node digits
             // 0 to 3 once each.
             c.extreme = 1, c.area = 18, c.ramp = 75, c.time_zone = 1, c.bgm = 141, c.order = "3102";
             c.distance[0] = 13, c.distance[1] = 2, c.distance[2] = 2.5f;
         },
         nullptr},
        {"a mountain ramp's one distance", [](VsCourse& c) { c.ramp = 64, c.distance[0] = 12.755f; }, nullptr},
        {"extreme 2", [](VsCourse& c) { c.extreme = 2; }, "extreme"},
        {"extreme -2", [](VsCourse& c) { c.extreme = -2; }, "extreme"},
        {"area 19", [](VsCourse& c) { c.area = 19; }, "area"},
        {"ramp 0 (none)", [](VsCourse& c) { c.ramp = 0; }, "ramp"},
        {"ramp 76", [](VsCourse& c) { c.ramp = 76; }, "ramp"},
        {"time zone 2", [](VsCourse& c) { c.time_zone = 2; }, "time zone"},
        {"time zone -1", [](VsCourse& c) { c.time_zone = -1; }, "time zone"},
        {"BGM 142", [](VsCourse& c) { c.bgm = 142; }, "BGM"},
        {"distance +inf", [inf](VsCourse& c) { c.distance[0] = inf; }, "distance"},
        {"distance NaN", [nan](VsCourse& c) { c.distance[2] = nan; }, "distance"},
        {"distance -1", [](VsCourse& c) { c.distance[1] = -1, c.distance[0] = 13; }, "distance"},
        {"distance 3e38: finite, but not in millimetres", [](VsCourse& c) { c.distance[0] = 3e38f; }, "distance"},
        {"distances 2e38 twice: a sum past the float's range",
         [](VsCourse& c) { c.distance[0] = c.distance[1] = 2e38f; }, "distance"},
        {"order 9999", [](VsCourse& c) { c.order = "9999"; }, "order"},
        {"order 0120: a node twice", [](VsCourse& c) { c.order = "0120"; }, "order"},
        {"order of five", [](VsCourse& c) { c.order = "01234"; }, "order"},
        {"order with a letter", [](VsCourse& c) { c.order = "0a"; }, "order"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VsCourse course;
        c.change(course);
        const char* fault = vs_course_fault(course);
        if (c.fault) {
            EXPECT_STREQ(fault, c.fault);
        } else {
            // gtest evaluates the streamed part only when the check fails, and then fault isn't
            // null.
            EXPECT_EQ(fault, nullptr) << fault;
        }
    }
}

TEST(VersusCar, WritesAndReadsItsValues) {
    VsCar car;
    car.driver = "ＤＲＩＶＥＲ";
    car.car_id = 77;
    car.maker = 0;
    car.model = 12;
    car.visual = 3;
    car.tune_power = 16;
    car.tune_handling = 8;
    car.record = {5, 4, 3, 1, 9, -2};
    car.rank = 2;
    const std::string bytes = car.write().bytes;
    EXPECT_TRUE(VsCar::complete(bytes)) << "a car without server bytes still carries every field a rival needs";
    const VsCar back = VsCar::read(bytes);
    EXPECT_EQ(back.driver, car.driver);
    EXPECT_EQ(back.car_id, 77u);
    // Maker 0 is a real value and must be written, because an absent maker reads as -1, as the
    // bare car below shows.
    EXPECT_EQ(back.maker, 0);
    EXPECT_EQ(back.model, 12);
    EXPECT_EQ(back.visual, 3);
    EXPECT_EQ(back.tune_power, 16u);
    EXPECT_EQ(back.tune_handling, 8u);
    EXPECT_EQ(back.record, (std::array<int32_t, 6>{5, 4, 3, 1, 9, 0})) << "negative car-message record values go as 0";
    EXPECT_EQ(back.rank, 2);
    EXPECT_EQ(back.title, "");
    pb::Message outer;
    ASSERT_TRUE(outer.parse(bytes));
    // Reading keeps the raw nested message, so that a later write can start from it and carry its
    // other fields along.
    EXPECT_EQ(back.car_bytes, outer.s(1));

    VsCar plain;
    plain.record = {-1, 0, 0, 0, 0, 0};
    ASSERT_TRUE(outer.parse(plain.write().bytes));
    EXPECT_FALSE(outer.has(5)) << "record value 3 only when above 0";
    EXPECT_FALSE(outer.m(1).has(1));
    EXPECT_FALSE(outer.m(1).has(5));
    EXPECT_EQ(VsCar::read(plain.write().bytes).record[0], -1);

    const VsCar no_rank = VsCar::read(pb::Writer().s(1, pb::Writer().s(4, "x").bytes).bytes);
    EXPECT_EQ(no_rank.rank, 4);
    EXPECT_EQ(no_rank.maker, -1);
    EXPECT_EQ(no_rank.model, -1);
    EXPECT_EQ(no_rank.visual, -1);
    EXPECT_EQ(no_rank.driver, "x");
    // 0x0b is field 1 with wire type 3, a group start with nothing after it. Reading reports no
    // failure but returns a car with its defaults.
    const VsCar bad = VsCar::read("\x0b");
    EXPECT_EQ(bad.rank, 4);
    EXPECT_TRUE(bad.car_bytes.empty());
}

TEST(VersusCar, KeepsTheServersOtherFields) {
    pb::Writer server;
    const uint32_t odd_bits = 0x7FA00001;  // a signalling NaN pattern must travel unchanged
    server.u(1, 5).u(2, 900).s(4, "server name").u(6, 1).u(8, 1).u(10, 11).s(12, "parts");
    // The key of field 13 with wire type 5 (13 << 3 | 5 = 109), followed by four raw bytes.
    // Writing them by hand avoids a float argument, which could turn the signalling NaN into a
    // quiet one on some platforms. The copy is in wire order on a little-endian host.
    server.varint(uint64_t(13) << 3 | 5);
    server.bytes.append(reinterpret_cast<const char*>(&odd_bits), 4);
    server.u(31, 1).u(32, 2).s(33, "TITLE").u(34, 40).u(47, 3);
    VsCar car;
    car.car_bytes = server.bytes;
    car.car_id = 6;
    car.driver = "own";
    car.model = 2;
    car.tune_power = 10;
    car.tune_handling = 11;
    pb::Message outer, m;
    ASSERT_TRUE(outer.parse(car.write().bytes));
    m = outer.m(1);
    EXPECT_EQ(m.u(1, 0), 6u);
    EXPECT_EQ(m.s(4), "own");
    EXPECT_EQ(m.u(6, 0), 2u);
    // Replaced, not appended: a second field 6 beside the server's could go unnoticed in a
    // single-value read.
    EXPECT_EQ(m.us(6).size(), 1u);
    EXPECT_EQ(m.u(31, 0), 10u);
    EXPECT_EQ(m.u(32, 0), 11u);
    EXPECT_EQ(m.u(2, 0), 900u);
    EXPECT_EQ(m.u(10, 0), 11u);
    EXPECT_EQ(m.s(12), "parts");
    EXPECT_EQ(m.s(33), "TITLE");
    EXPECT_EQ(m.u(34, 0), 40u);
    EXPECT_EQ(m.u(47, 0), 3u);
    ASSERT_TRUE(m.has(13));
    float f = m.f(13, 0);
    uint32_t bits;
    // A NaN compares unequal even to itself, so the bits are compared instead.
    std::memcpy(&bits, &f, 4);
    EXPECT_EQ(bits, odd_bits);
    EXPECT_FALSE(VsCar::complete(car.write().bytes)) << "the server's message lacks fields 9, 11, 14 ...";
    EXPECT_FALSE(VsCar::complete(""));
    EXPECT_FALSE(VsCar::complete("\x10\x01"));
}

TEST(VersusMessages, StatusAndPresence) {
    vs_set_event_mode(7);
    VsCar car;
    VsCourse course;
    pb::Message m;
    ASSERT_TRUE(m.parse(vs_status_message(2, 22, 9, car, course)));
    EXPECT_EQ(m.s(2), car.write().bytes);
    EXPECT_EQ(m.s(3), course.write().bytes);
    EXPECT_EQ(m.m(5).u(1, 0), 9u);
    EXPECT_EQ(m.m(5).s(2), "PORT2");
    EXPECT_TRUE(m.m(5).has(3));
    EXPECT_EQ(m.m(7).u(11, 0), 7u);
    // Field 9's first value depends on the arguments: 2 and 22 give 5, 0 and 20 give 4, and the
    // presence with 1 and 3 gives 2.
    EXPECT_EQ(m.m(9).u(1, 0), 5u);
    EXPECT_EQ(m.m(9).si(2, 0), 22);
    ASSERT_TRUE(m.parse(vs_status_message(0, 20, 0, car, course)));
    EXPECT_EQ(m.m(9).u(1, 0), 4u);
    vs_set_event_mode(0);

    // The last text goes into field 12 only when the number before it isn't 0: the 1 here sends
    // "waiting", the 0 further down drops "ignored".
    const std::string trial = vs_presence_message(1, 3, 4, "", 2, 1, "waiting");
    ASSERT_TRUE(m.parse(trial));
    EXPECT_FALSE(m.has(2)) << "no car, no field 2";
    EXPECT_EQ(m.m(5).s(2), "PORT1");
    EXPECT_EQ(m.m(9).u(1, 0), 2u);
    EXPECT_EQ(m.m(9).si(2, 0), 3);
    EXPECT_EQ(m.m(12).u(1, 0), 1u);
    EXPECT_EQ(m.m(12).s(2), "waiting");
    const std::string plain = vs_presence_message(1, 4, 5, car.write().bytes, 2, 0, "ignored");
    ASSERT_TRUE(m.parse(plain));
    EXPECT_FALSE(m.has(12));
    EXPECT_TRUE(m.has(2));
    // A receiver merging the later presence keeps the trial state it heard before.
    ASSERT_TRUE(m.parse(merge_status(trial, plain)));
    EXPECT_EQ(m.m(12).s(2), "waiting");
    // Where both messages carry a field the later one wins: trial had 3 here, plain has 4.
    EXPECT_EQ(m.m(9).si(2, 0), 4);
}

}  // namespace
}  // namespace vl::net
