/*
 * Checks two lookups that answer -1 on a miss: a course id to its table row, and a car's visual
 * model number read from its specification file under the game root.
 */
#include <gtest/gtest.h>

#include <string>

#include "data/folders.h"
#include "fixtures/temp_dir.h"
#include "screens/car_visual_model.h"
#include "screens/ta_courses.h"

namespace vl {
namespace {

TEST(TaCourses, IdsAreLookedUpExactly) {
    EXPECT_EQ(honor_ta_course_id("C1In"), 0);
    EXPECT_EQ(honor_ta_course_id("TokyoAll"), 22);
    EXPECT_EQ(honor_ta_course_id("Hiroshima"), 24);
    EXPECT_EQ(honor_ta_course_id("c1in"), -1);
    EXPECT_EQ(honor_ta_course_id("C1In "), -1);
    EXPECT_EQ(honor_ta_course_id(""), -1);
    // Each row's id must lead back to that same row, so a duplicate id would fail here.
    for (int row = 0; row < kTaCourseCount; ++row) EXPECT_EQ(honor_ta_course_id(ta_course_id(row)), row);
    EXPECT_EQ(ta_course_id(25), nullptr);
}

TEST(CarVisualModel, ReadFromTheSpecificationAndCached) {
    test::TempDir root;
    set_game_root(root.path());
    const std::string dir = root.path() + "/data/car/specification/";
    // ModelID must not be taken for VisualModelID, and mixed spaces and tabs around the equals
    // sign are accepted.
    test::write_text(dir + "PLC_VMA_Specification.lua", "Specification = {\n\tModelID = 3,\n\tVisualModelID  =\t42,\n}\n");
    test::write_text(dir + "PLC_VMB_Specification.lua", "VisualModelID = 99999999999999999999\n");
    test::write_text(dir + "PLC_VMC_Specification.lua", "ModelID = 3\n");
    EXPECT_EQ(car_visual_model_id("PLC_VMA"), 42);
    EXPECT_EQ(car_visual_model_id("PLC_VMB"), -1);  // beyond int: no model
    EXPECT_EQ(car_visual_model_id("PLC_VMC"), -1);
    EXPECT_EQ(car_visual_model_id("PLC_VMMISSING"), -1);
    // PLC_VMC was already looked up without the key, so the 7 written now must not show.
    test::write_text(dir + "PLC_VMC_Specification.lua", "VisualModelID = 7\n");
    EXPECT_EQ(car_visual_model_id("PLC_VMC"), -1);  // a miss is cached too
    set_game_root("");
}

}  // namespace
}  // namespace vl
