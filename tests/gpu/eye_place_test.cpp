#include "gpu/eye_place.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "data/folders.h"
#include "fixtures/temp_dir.h"

namespace vl {
namespace {

// A course of boxes with a game folder of its own for the camera paths.
class EyePlace : public ::testing::Test {
protected:
    void SetUp() override { set_game_root(dir.path()); }
    void TearDown() override { set_game_root(""); }

    // A box from lo to hi placed at `at`; the centroid in its middle.
    void add(const std::string& name, std::array<float, 3> lo, std::array<float, 3> hi, Vec3 at = {},
             bool sky = false) {
        DrawItem& d = items.emplace_back();
        d.name = name;
        d.box_min = lo;
        d.box_max = hi;
        for (int k = 0; k < 3; ++k) d.centroid[size_t(k)] = (lo[size_t(k)] + hi[size_t(k)]) / 2;
        EyeItem e;
        e.item = &d;
        e.world.m[12] = at.x, e.world.m[13] = at.y, e.world.m[14] = at.z;
        e.sky = sky;
        course.items.push_back(e);
    }
    void path(const std::string& file, const std::vector<Vec3>& points) {
        std::string bytes(points.size() * 12, '\0');
        std::memcpy(bytes.data(), points.data(), bytes.size());
        test::write_text(dir.file("data/course/path/TEST/" + file), bytes);
    }

    test::TempDir dir;
    std::deque<DrawItem> items;  // stable addresses
    CourseEye course{"C_TEST_DAY", {}, {0, 7, 0}};
};

TEST_F(EyePlace, WithoutCandidatesTheEyeStays) {
    add("A_EVER_1", {0, 0, 0}, {500, 1, 500});
    add("A_ROAD_SKY", {0, 0, 0}, {500, 1, 500}, {}, true);  // makes road mode but is never a candidate
    Vec3 eye{1e6f, 2, 3};
    float yaw = 9;
    EXPECT_FALSE(place_course_eye(course, eye, yaw));
    EXPECT_EQ(eye.x, 1e6f);
    EXPECT_EQ(yaw, 9);
    CourseEye empty;
    EXPECT_FALSE(place_course_eye(empty, eye, yaw));
}

TEST_F(EyePlace, KeepsAnEyeOverAFlatRoadPieceWithinFiftyUnits) {
    add("A_ROAD_1", {0, 0, 0}, {200, 2, 200}, {1000, 0, 0});
    add("A_LONG_1", {-5000, 0, -5000}, {5000, 10, 5000});  // not a candidate in road mode
    const struct {
        Vec3 eye;
        bool kept;
    } cases[] = {
        {{1100, 52, 100}, true},    {{1000, -50, 200}, true}, {{1100, 52.01f, 100}, false},
        {{1100, -50.5f, 100}, false}, {{999, 10, 100}, false},
    };
    for (const auto& c : cases) {
        Vec3 eye = c.eye;
        float yaw = 0;
        EXPECT_EQ(place_course_eye(course, eye, yaw), !c.kept) << c.eye.x << "," << c.eye.y;
    }
}

TEST_F(EyePlace, RoadNamesWeighFourFromTheirPieceMarkOn) {
    // Flat pieces 200 (weight 4 with "road" after "_pice_") and 500 (weight 1: "road" only before it):
    // 800 beats 500. A name without "_pice_" weighs 4 for "romen" anywhere: 4 x 150 = 600 is not enough.
    add("S_ROAD_road_PICE_b", {0, 0, 0}, {500, 0, 0}, {0, 0, 3000});
    add("S_ROAD_a_PICE_Road", {0, 0, 0}, {200, 0, 0}, {0, 0, 6000});
    add("S_ROAD_ROMEN", {0, 0, 0}, {150, 0, 0}, {0, 0, 9000});
    add("S_ROAD_steep", {0, 0, 0}, {1000, 300, 0});  // |dy| above a quarter of its width: not flat
    Vec3 eye{-1e5f, 0, 0};
    float yaw = 0;
    ASSERT_TRUE(place_course_eye(course, eye, yaw));
    EXPECT_FLOAT_EQ(eye.x, 100);
    EXPECT_FLOAT_EQ(eye.y, 20);
    EXPECT_FLOAT_EQ(eye.z, 6000);
    // Looking toward the middle of the road range (0..1000, 0..9000).
    EXPECT_FLOAT_EQ(yaw, std::atan2(500.0f - 100, 4500.0f - 6000));
}

TEST_F(EyePlace, BestPieceOverTheRangeCentreLooksAlongZ) {
    add("A_ROAD_1", {-100, 0, -100}, {100, 4, 100});
    Vec3 eye{5000, 0, 0};
    float yaw = 3;
    ASSERT_TRUE(place_course_eye(course, eye, yaw));
    EXPECT_FLOAT_EQ(eye.x, 0);
    EXPECT_FLOAT_EQ(eye.y, 22);
    EXPECT_FLOAT_EQ(eye.z, 0);
    EXPECT_EQ(yaw, 0);  // eye and range centre coincide
    EXPECT_EQ(eye_placed_line(eye, 3.14159265f / 2, "C_TEST_DAY"),
              "eye 0.0,22.0,0.0 yaw 90.0 (above the road of C_TEST_DAY; --eye to choose)\n");
}

TEST_F(EyePlace, SmallPiecesUseTheRoadRange) {
    // Without "ROAD" items every class but "EVER" is a candidate; nothing 100 across: no road boxes.
    add("B_NEAR_1", {0, 0, 0}, {50, 1, 50});
    add("B_x", {0, 0, 0}, {50, 1, 50}, {300, 0, 200});
    add("B_EVER_1", {-9000, 0, -9000}, {9000, 1, 9000});
    Vec3 eye{100, 900, 100};  // in the range in x and z: kept whatever its height
    float yaw = 0;
    EXPECT_FALSE(place_course_eye(course, eye, yaw));

    eye = {-1, 0, 0};
    ASSERT_TRUE(place_course_eye(course, eye, yaw));
    EXPECT_FLOAT_EQ(eye.x, 175);
    EXPECT_FLOAT_EQ(eye.y, 57);  // the course centre's y + 50
    EXPECT_FLOAT_EQ(eye.z, 125);

    // A path point inside the range wins over the centre: the x-z nearest to the range centre.
    path("a.bin", {{400, 3, 400}, {170, 5, 120}, {170, 5, 130}, {999, 0, 999}});
    path("b.txt", {{175, 1, 125}, {176, 1, 125}});  // not a ".bin" file
    path("short.bin", {{175, 1, 125}});             // fewer than two points
    eye = {-1, 0, 0};
    ASSERT_TRUE(place_course_eye(course, eye, yaw));
    EXPECT_FLOAT_EQ(eye.x, 170);
    EXPECT_FLOAT_EQ(eye.y, 20);
    EXPECT_FLOAT_EQ(eye.z, 120);
    EXPECT_FLOAT_EQ(yaw, 0);  // along +z
}

TEST_F(EyePlace, PathPointsMustLieOverARoadBoxAndTheNearestFirstStays) {
    add("A_ROAD_1", {0, 0, 0}, {1000, 2, 1000});  // target: the centroid (500, 1, 500)
    path("p.bin", {
                      {500, 52.01f, 500},  // nearest, but beyond the box's height
                      {600, 52, 500},      // 50 above the box: kept
                      {600, 0, 600},       // its follower, farther
                      {400, 52, 500},      // as near as the kept one, read later: not taken
                      {-10, 1, 500},       // outside the range
                      {500, 1, 500},       // the last point is only a follower
                  });
    Vec3 eye{-500, 0, 0};
    float yaw = 0;
    ASSERT_TRUE(place_course_eye(course, eye, yaw));
    EXPECT_FLOAT_EQ(eye.x, 600);
    EXPECT_FLOAT_EQ(eye.y, 67);
    EXPECT_FLOAT_EQ(eye.z, 500);
    EXPECT_FLOAT_EQ(yaw, std::atan2(0.0f, 100.0f));
}

}  // namespace
}  // namespace vl
