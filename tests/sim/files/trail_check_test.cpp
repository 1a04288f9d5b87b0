#include "sim/files/trail_check.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "fixtures/pe_kit.h"
#include "fixtures/race_files_writer.h"
#include "fixtures/race_kit.h"
#include "sim/frame/dll_image.h"

namespace {

using vl::test::TrailFile;

constexpr char kRamp[] = "C1In_Kandabashi";

TrailFile drive(int samples = 8) {
    TrailFile t;
    t.ramp = kRamp;
    t.areas = {"AREA_02", "AREA_03"};
    t.records = vl::test::drive_samples(samples);
    return t;
}

const char* fault_of(const TrailFile& t, const std::string& ramp = kRamp) {
    const std::vector<uint8_t> b = vl::test::trail_file_bytes(t);
    return vl::sim::trail_file_fault(b.data(), b.size(), ramp);
}

void put_f32(TrailFile& t, int sample, int at, float v) { std::memcpy(t.records[size_t(sample)].data() + at, &v, 4); }
void put_u32(TrailFile& t, int sample, int at, uint32_t v) { std::memcpy(t.records[size_t(sample)].data() + at, &v, 4); }

TEST(TrailCheck, ARecordedDriveIsTakenOnItsRamp) {
    EXPECT_EQ(fault_of(drive()), nullptr);
    EXPECT_EQ(fault_of(drive(), ""), nullptr) << "no ramp asked: any";
    EXPECT_EQ(fault_of(drive(3)), nullptr) << "three samples are enough";
}

// One sample of a good drive changed: the numbers the race logic cannot drive, each refused with its reason.
TEST(TrailCheck, ASampleTheLogicCannotDriveRefusesTheTrail) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        std::function<void(TrailFile&)> change;
        const char* why;
    };
    const char* speed = "a speed that is not finite or out of range";
    const char* road = "a road position that is not finite or out of range";
    const char* course = "a course distance that is not finite or out of range";
    const Case cases[] = {
        {"speed +inf", [&](TrailFile& t) { put_f32(t, 5, 12, inf); }, speed},
        {"speed 3e38", [](TrailFile& t) { put_f32(t, 5, 12, 3e38f); }, speed},
        {"speed NaN", [&](TrailFile& t) { put_f32(t, 5, 12, nan); }, speed},
        {"lateral 3e38", [](TrailFile& t) { put_f32(t, 5, 4, 3e38f); }, road},
        {"lateral NaN", [&](TrailFile& t) { put_f32(t, 0, 4, nan); }, road},
        {"height -inf", [&](TrailFile& t) { put_f32(t, 7, 8, -inf); }, road},
        {"distance NaN", [&](TrailFile& t) { put_f32(t, 3, 0, nan); }, course},
        {"distance past 1,000 km", [](TrailFile& t) { put_f32(t, 3, 0, 1.5e9f); }, course},
        {"area distance -inf", [&](TrailFile& t) { put_f32(t, 3, 32, -inf); }, course},
        {"time scale NaN", [&](TrailFile& t) { put_f32(t, 2, 36, nan); }, speed},
        {"wall speed 3e38", [](TrailFile& t) { put_f32(t, 2, 40, 3e38f); }, speed},
        {"area id 150", [](TrailFile& t) { put_u32(t, 6, 28, 150); }, "an area id outside the area table"},
        {"angle order 6", [](TrailFile& t) { put_u32(t, 6, 24, 6); }, "an angle order outside 0..5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TrailFile t = drive();
        c.change(t);
        EXPECT_STREQ(fault_of(t), c.why);
    }
    // At the bounds: taken.
    TrailFile edge = drive();
    put_f32(edge, 1, 4, -1.0e5f);
    put_f32(edge, 1, 12, 1.0e6f);
    put_u32(edge, 1, 24, 0);
    put_u32(edge, 1, 28, 149);
    EXPECT_EQ(fault_of(edge), nullptr);
}

// What the race always refuses is refused here: another ramp's trail, a file larger than the race takes
// (it would be cut), and containers the loader fails or the car cannot drive.
TEST(TrailCheck, TheContainerMustBeWholeOfItsRampAndWithinWhatARaceTakes) {
    EXPECT_STREQ(fault_of(drive(), "C1Out_Shibakouen"), "it starts on another ramp");
    TrailFile no_ramp = drive();
    no_ramp.ramp.clear();
    EXPECT_STREQ(fault_of(no_ramp), "it starts on another ramp") << "an empty ramp name is ramp 0";

    // The largest drive a race takes whole, and one sample more.
    const size_t header = vl::test::trail_file_bytes(drive(0)).size();
    const int most = int((vl::sim::kTrailFileMax - header) / 52);
    EXPECT_EQ(fault_of(drive(most)), nullptr);
    EXPECT_STREQ(fault_of(drive(most + 1)), "larger than a race takes");
    const std::vector<uint8_t> big = vl::test::trail_file_bytes(drive(250000));  // 13 MB
    EXPECT_STREQ(vl::sim::trail_file_fault(big.data(), big.size(), kRamp), "larger than a race takes");

    TrailFile spacing = drive();
    spacing.interval = 0;
    EXPECT_STREQ(fault_of(spacing), "a sample spacing below 1");
    spacing.interval = 0x80000000u;
    EXPECT_STREQ(fault_of(spacing), "a sample spacing below 1");
    spacing.interval = 0x7FFFFFFFu;
    EXPECT_STREQ(fault_of(spacing), "a sample spacing out of range") << "the trail's end passes 32 bits";
    EXPECT_STREQ(fault_of(drive(2)), "fewer than three samples");
    TrailFile nowhere = drive();
    nowhere.areas.clear();
    EXPECT_STREQ(fault_of(nowhere), "no course areas");
    TrailFile magic = drive();
    magic.magic = 0x0170316Bu;
    EXPECT_STREQ(fault_of(magic), "not a trail file");

    const std::vector<uint8_t> whole = vl::test::trail_file_bytes(drive());
    std::vector<uint8_t> flipped = whole;
    flipped[flipped.size() / 2] ^= 0x40;
    EXPECT_STREQ(vl::sim::trail_file_fault(flipped.data(), flipped.size(), kRamp), "its byte sum does not match");
    for (size_t cut = 0; cut < whole.size(); ++cut)
        EXPECT_NE(vl::sim::trail_file_fault(whole.data(), cut, kRamp), nullptr) << cut << " bytes";
}

// A course as the race kit lays it out: areas 1 to 3 one after the other (area 1 before area 2), 240 m
// each, and the one ramp a race starts trails on, on area 2 at 30 m.
vl::sim::TrailCourse kit_course() {
    vl::sim::TrailCourse c;
    for (int n = 1; n <= 3; ++n) {
        vl::sim::TrailCourse::Area& a = c.areas[size_t(n)];
        a.present = true;
        a.name = vl::test::init_area_name(n);
        a.id = n;
        a.length = 240000.0f;
        a.before = n - 1;
    }
    c.ramps[kRamp] = {2, 30000.5f};
    return c;
}

// Raced on the trail's own ramp.
const char* course_fault_of(const TrailFile& t, const vl::sim::TrailCourse& course) {
    const std::vector<uint8_t> b = vl::test::trail_file_bytes(t);
    return vl::sim::trail_file_fault(b.data(), b.size(), t.ramp, &course);
}

// Against the course, a trail is taken as the race's Init and its trackers take it: its areas the course's,
// its ramp one a race starts it on, its first sample at that ramp, its distances on its areas.
TEST(TrailCheck, ATrailIsTakenOnlyWhereTheCourseLetsItsCarDrive) {
    const vl::sim::TrailCourse course = kit_course();
    EXPECT_EQ(course_fault_of(drive(), course), nullptr);
    const char* area = "an area the course does not have";
    const char* start_area = "it does not start on its ramp's area";
    const char* reach = "a course distance beyond its areas";
    struct Case {
        const char* name;
        std::function<void(TrailFile&)> change;
        const char* why;
    };
    const Case cases[] = {
        {"an unknown area name", [](TrailFile& t) { t.areas[1] = "AREA_99"; }, area},
        {"an empty area name", [](TrailFile& t) { t.areas[0].clear(); }, area},
        {"a ramp no race starts it on", [](TrailFile& t) { t.ramp = "C1Out_Shibakouen"; }, "a ramp no race starts it on"},
        {"the first sample on another area", [](TrailFile& t) { put_u32(t, 0, 28, 3); }, start_area},
        {"the first area listed is another", [](TrailFile& t) { t.areas = {"AREA_03", "AREA_02"}; }, start_area},
        {"every number the smallest denormal",
         [](TrailFile& t) {
             for (std::vector<uint8_t>& r : t.records)
                 for (size_t k = 0; k < r.size(); k += 4) r[k] = 1, r[k + 1] = r[k + 2] = r[k + 3] = 0;
         },
         start_area},
        {"the first sample 31 m past the ramp's start", [](TrailFile& t) { put_f32(t, 0, 0, 61500.0f); },
         "it does not start at its ramp"},
        {"the first sample past its area's end", [](TrailFile& t) { put_f32(t, 0, 0, 250000.0f); },
         "it does not start at its ramp"},
        {"a course distance of 990 km", [](TrailFile& t) { put_f32(t, 5, 0, 9.9e8f); }, reach},
        {"past the two listed areas", [](TrailFile& t) { put_f32(t, 5, 0, 480001.0f); }, reach},
        {"behind the area before the first", [](TrailFile& t) { put_f32(t, 5, 0, -240001.0f); }, reach},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TrailFile t = drive();
        c.change(t);
        EXPECT_STREQ(course_fault_of(t, course), c.why);
        EXPECT_EQ(fault_of(t, ""), nullptr) << "the numbers alone pass";
    }
    // The car may walk back onto the area before the first, and to the last listed area's end.
    TrailFile edges = drive();
    put_f32(edges, 3, 0, -240000.0f);
    put_f32(edges, 5, 0, 480000.0f);
    EXPECT_EQ(course_fault_of(edges, course), nullptr);
    vl::sim::TrailCourse without_before = course;
    without_before.areas[2].before = 0;
    EXPECT_STREQ(course_fault_of(edges, without_before), reach);
}

// The course of a module: its areas with their lengths and what its first link table puts before each, and
// the ramps a race starts on the index of their name (a name met first at another index is left out).
TEST(TrailCheck, TheCourseIsReadFromTheModulesTables) {
    vl::test::RaceKit kit(vl::test::RaceMode::menus);
    vl::test::ModuleKit& m = kit.module();
    m.put_text(0x1B4000, kRamp);
    m.put_ptr(vl::test::InitTables::kRamps + 32 * 4, 0x1B4000);
    m.put_text(0x1B4040, "C1In_Shiodome");
    m.put_ptr(vl::test::InitTables::kRamps + 32 * 3, 0x1B4040);  // the race starts C1In_Shiodome on ramp 6
    vl::sim::DllImage image;
    std::string error;
    ASSERT_TRUE(image.load(kit.module_path(), &error)) << error;
    const auto race_ramp = [](const std::string& name) {
        return name == kRamp ? 4 : name == "C1In_Shiodome" ? 6 : -1;
    };
    vl::sim::TrailCourse course;
    ASSERT_TRUE(vl::sim::trail_course_of(image, race_ramp, course));
    const vl::sim::TrailCourse::Area& second = course.areas[2];
    EXPECT_TRUE(second.present);
    EXPECT_EQ(second.name, "AREA_02");
    EXPECT_EQ(second.id, 2);
    EXPECT_FLOAT_EQ(second.length, vl::test::RaceCourse::area_length(2, vl::test::RaceMode::menus));
    EXPECT_EQ(second.before, 1);
    ASSERT_EQ(course.ramps.size(), 1u);
    EXPECT_EQ(course.ramps.count(kRamp), 1u);
    EXPECT_EQ(course.ramps.at(kRamp).area, vl::test::RaceCourse::kRampArea);
    EXPECT_FLOAT_EQ(course.ramps.at(kRamp).start, vl::test::RaceCourse::kRampStart);
    // The kit's own drive on its ramp area is raced there.
    EXPECT_EQ(course_fault_of(drive(), course), nullptr);

    // An image without areas lays out no course.
    vl::sim::DllImage empty;
    EXPECT_FALSE(vl::sim::trail_course_of(empty, race_ramp, course));
}

// The installed course is asked for once and checks every trail after it; none checks the numbers only.
TEST(TrailCheck, TheInstalledCourseChecksEveryTrail) {
    int asked = 0;
    vl::sim::set_trail_course_source([&] {
        ++asked;
        return std::make_shared<const vl::sim::TrailCourse>(kit_course());
    });
    TrailFile elsewhere = drive();
    elsewhere.areas = {"AREA_99"};
    EXPECT_STREQ(fault_of(elsewhere), "an area the course does not have");
    EXPECT_EQ(fault_of(drive()), nullptr);
    EXPECT_EQ(asked, 1);
    vl::sim::set_trail_course_source(nullptr);
    EXPECT_EQ(fault_of(elsewhere), nullptr);
}

}  // namespace
