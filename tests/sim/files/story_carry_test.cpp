/*
 * Builds a race image in memory and compares the text that carryover_text makes of it with
 * expected strings. The Story fixture lays out a short course, then writes the configuration, cars
 * and section ends at fixed offsets in the image. Tests start from a fresh Story and change a few
 * fields, so a difference in the text comes from those fields alone. The last test checks the
 * length limit of the formatter by itself.
 */
#include "sim/files/story_carry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "sim/car/car_object.h"
#include "sim/course/course_harness.h"
#include "sim/course/course_ops.h"
#include "sim/course/course_tracker.h"
#include "sim/frame/globals.h"

namespace {

using course_test::CourseImage;
using vl::sim::Obj;
using vl::test::CourseArea;
using vl::test::CourseKit;
using vl::test::ModuleKit;

constexpr float kLen = 40960.0f;  // each straight area: 10 segments 4096 apart

// Area n covers kLen * (n - 1) to kLen * n, so area 2 runs from 40960 to 81920. Links 0 and 2 name
// the areas before and after; numbers start at 1, so the 0 at either end of the chain names no
// area.
void straight_course(CourseKit& c) {
    for (int n = 1; n <= 4; ++n) {
        CourseArea a;
        a.number = n;
        a.length = kLen;
        const float start = kLen * static_cast<float>(n - 1);
        a.segments = vl::test::straight_segments(10, 4096.0f, start, 0.0f, 1.0f, 0.0f, -5000.0f, 5000.0f, 0.0f, 0.0f, 0.0f);
        a.links[0] = n - 1;
        a.links[2] = n < 4 ? n + 1 : 0;
        c.add_area(a);
    }
}

// A story race stopped at its distance limit: the player in area 2, story rival 2 in area 3, rivals 1 and 3
// absent.
struct Story {
    CourseImage w{[](ModuleKit&, CourseKit& c) { straight_course(c); }};
    Obj img, cfg, player, rival, S;
    Obj proc;

    Story() {
        img = w.img;
        proc = w.list_proc(CourseKit::kListedTable, {1, 2, 3, 4});
        for (int n = 1; n <= 4; ++n) w.area(n).set_ptr(8, text("AREA_" + std::to_string(n)));
        img.set_f32(vl::sim::rva::kFrameRate, 60.0f);
        cfg = w.alloc(1128);
        cfg.set_i32(0x70, 3);
        cfg.set_i32(0x450, 7);
        img.set_ptr(vl::sim::rva::kConfig, cfg);
        // Entries are 24 bytes long, and the 7 has to match the number stored in the configuration
        // at 0x450.
        img.set_ptr(0x65830 + 24 * 7, text("FIELD_X"));
        img.set_i32(vl::sim::rva::kRaceState, 10);
        img.set_f32(0x29B01C, 20000.0f);
        img.set_f32(0x29B4F8, 12.5f);
        img.set_i32(0x29ADB4, 1);
        // The rival's four offsets below are the player's less 0x1F0.
        player = car(0x788, 0x958, 0x954, 0x98C, 50000.0f, 120.0f, 49500.0f);
        img.set_ptr(vl::sim::rva::kPlayerCar, player);
        rival = car(0x598, 0x768, 0x764, 0x79C, 90000.0f, -300.0f, 89700.0f);
        // The slots hold 8-byte pointers, so + 8 is rival 2. The slots for rivals 1 and 3 stay
        // null and give the "false" rows.
        img.set_ptr(vl::sim::rva::kRivalCar1 + 8, rival);
        S = w.alloc(64);
        const Obj ends = w.alloc(8);
        ends.set_f32(0, 30000.0f);
        // The last end is the goal: 140000 - 50000 gives the 90000 to go in the expected text. It
        // lies inside the course, which ends at 163840, so a car can be past the goal and still be
        // in area 4.
        ends.set_f32(4, 140000.0f);
        S.set_i32(0, 2);
        S.set_ptr(8, ends);
        S.set_f32(0x18, 95.25f);
        img.set_ptr(vl::sim::rva::kSplitLines, S);
    }
    Obj text(const std::string& s) {
        const Obj t = w.alloc(s.size() + 1);
        std::memcpy(t.data(), s.c_str(), s.size() + 1);
        return t;
    }
    // A car with its tracker placed at the start of area 1 and its distance fields set.
    Obj car(int tracker, int at_d, int at_l, int at_prev, float d, float l, float prev) {
        const Obj c = w.alloc(vl::sim::kCarBytes);
        const Obj T = c.at(tracker);
        T.set_ptr(vl::sim::trk::kProcessor, proc);
        const Obj loc = w.alloc(32);
        loc.set_ptr(8, w.area(1));
        loc.set_f32(0x10, 10000.0f);
        vl::sim::course_place(T, loc, img);
        // Written after course_place, so these numbers stand whatever placing stores in the car.
        c.set_f32(at_d, d);
        c.set_f32(at_l, l);
        c.set_f32(at_prev, prev);
        return c;
    }
    std::string text_now() { return vl::sim::carryover_text(w.world); }
};

TEST(StoryCarry, PrintsThePlayerAndTheStoryRivals) {
    Story s;
    // In the player's row, distance 50000 falls in the second area (index 1, counted from 0),
    // 50000 - 40960 = 9040 into it. The last number is the step since the previous distance times
    // the frame rate: (50000 - 49500) * 60 = 30000. For the rival it is 300 * 60 = 18000.
    const std::string want =
        "FIELD_X\n"
        "30000.000000\n"
        "90000.000000\n"
        "12.500000\n"
        "95.250000\n"
        "1\n"
        "\t  true,\t{ 1, AREA_2,  9040.000000, 40960.000000,  120.000000 }, 30000.000000 \n"
        "\t  false,\t{ 0, NULL,  0.000000, 0.000000,  0.000000 }, 1.000000 \n"
        "\t  true,\t{ 2, AREA_3,  8080.000000, 81920.000000,  -300.000000 }, 18000.000000 \n"
        "\t  false,\t{ 0, NULL,  0.000000, 0.000000,  0.000000 }, 1.000000 \n";
    EXPECT_EQ(s.text_now(), want);

    // Past the goal the distance to go is negative; an area without a name prints "(null)".
    s.player.set_f32(0x958, 150000.0f);
    // The previous distance moves along with the current one, so the row ends in 0 and not in a
    // huge jump.
    s.player.set_f32(0x98C, 150000.0f);
    s.w.area(4).set_ptr(8, Obj());
    const std::string past = s.text_now();
    EXPECT_NE(past.find("\n-10000.000000\n"), std::string::npos) << past;
    EXPECT_NE(past.find("\t  true,\t{ 3, (null),  27120.000000, 122880.000000,  120.000000 }, 0.000000 \n"),
              std::string::npos)
        << past;
}

TEST(StoryCarry, RaceFieldNamesOutsideTheTablePrintNull) {
    for (const int field : {0, 305, -1}) {
        Story s;
        s.cfg.set_i32(0x450, field);
        EXPECT_EQ(s.text_now().substr(0, 7), "(null)\n") << field;
    }
}

TEST(StoryCarry, OnlyAStoryRaceEndedAtItsLimitCarriesOver) {
    const struct {
        const char* what;
        void (*change)(Story&);
    } cases[] = {
        {"ended by time", [](Story& s) { s.img.set_i32(vl::sim::rva::kRaceState, 9); }},
        {"still racing", [](Story& s) { s.img.set_i32(vl::sim::rva::kRaceState, 2); }},
        {"not a story race", [](Story& s) { s.cfg.set_i32(0x70, 2); }},
        {"no configuration", [](Story& s) { s.img.set_ptr(vl::sim::rva::kConfig, Obj()); }},
        {"no player car", [](Story& s) { s.img.set_ptr(vl::sim::rva::kPlayerCar, Obj()); }},
        {"no sections record", [](Story& s) { s.img.set_ptr(vl::sim::rva::kSplitLines, Obj()); }},
    };
    for (const auto& c : cases) {
        Story s;
        // The unchanged story must give text first; otherwise an empty result after the change
        // would prove nothing.
        ASSERT_FALSE(s.text_now().empty());
        c.change(s);
        EXPECT_EQ(s.text_now(), "") << c.what;
    }
}

TEST(StoryCarry, FormatterCutsAt512Bytes) {
    const std::string long_text(600, 'x');
    // The limit of 512 includes the closing NUL, which leaves 511 characters.
    EXPECT_EQ(vl::sim::fmt("%s", long_text.c_str()), std::string(511, 'x'));
    EXPECT_EQ(vl::sim::fmt("%d|%f", -4, 0.5), "-4|0.500000");
}

}  // namespace
