#include "sim/files/trail_check.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "fixtures/race_files_writer.h"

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

}  // namespace
