// The player car catalogue: fields read from a car sheet, the icon numbers, and the look-up of a
// maker table entry by name, by icon and through an unusable car's usable twin.
#include <gtest/gtest.h>

#include "data/car_ids.h"
#include "data/folders.h"
#include "fixtures/temp_dir.h"
#include "screens/entry/car_catalogue.h"

namespace vl {
namespace {

TEST(CarCatalogue, SpecificationFieldsAndTheirDefaults) {
    const PlcCar car = plc_car_of_text("PLC_X", "Specification = {\n MakerID = 4,\n VisualModelID = 19,\n"
                                                " CarIconB051 = \"abc051/def117\",\n MakerSelectNameUS = \"EVO\",\n"
                                                " CarLogoLarge = \"logo9\",\n MissionNumber = 2,\n}\n");
    EXPECT_EQ(car.model, "PLC_X");
    EXPECT_EQ(car.maker_id, 4);
    EXPECT_EQ(car.visual_model_id, 19);
    EXPECT_EQ(car.icon_ids, (std::vector<int>{51, 117}));
    EXPECT_EQ(car.select_name, "EVO");
    EXPECT_EQ(car.logo_large, "logo9");
    EXPECT_EQ(car.mission_number, 2);
    EXPECT_EQ(car.drive_system, 0) << "absent: 0";
    EXPECT_FALSE(car.usable);

    const PlcCar bare = plc_car_of_text("PLC_Y", "CarLogoSmall = \"logo_s_077\"");
    EXPECT_EQ(bare.maker_id, -1);
    EXPECT_EQ(bare.visual_model_id, -1);
    EXPECT_EQ(bare.icon_ids, (std::vector<int>{77})) << "CarLogoSmall stands in for an absent CarIconB051";
}

TEST(CarCatalogue, IconNumbers) {
    const struct {
        const char* value;
        std::vector<int> ids;
    } cases[] = {{"abc051/def117", {51, 117}}, {"ab/c", {}}, {"", {}}, {"icon_19", {0}}, {"x12/345", {0, 345}}};
    for (const auto& c : cases) EXPECT_EQ(plc_icon_ids(c.value), c.ids) << c.value;
}

TEST(CarCatalogue, LookUpByNameIconAndUsableTwin) {
    const int e92 = car_id_of("PLC_E92");
    const int se3p = car_id_of("PLC_SE3P");
    ASSERT_GE(e92, 0);
    ASSERT_GE(se3p, 0);
    std::vector<PlcCar> cars;
    cars.push_back(plc_car_of_text("PLC_A", "MakerID = 1, VisualModelID = 5, CarIconB051 = \"ic083\""));
    cars.push_back(plc_car_of_text("PLC_E92", "MakerID = 1, VisualModelID = 5"));
    cars.push_back(plc_car_of_text("PLC_TWIN", "MakerID = 1, VisualModelID = 5"));
    cars[2].usable = true;
    cars.push_back(plc_car_of_text("PLC_SE3P", "MakerID = 2, VisualModelID = 8"));
    cars[3].usable = true;

    EXPECT_EQ(plc_of_in(cars, se3p, 999), &cars[3]) << "by name";
    EXPECT_EQ(plc_of_in(cars, e92, 0), &cars[2]) << "an unusable car gives way to its usable twin";
    EXPECT_EQ(plc_of_in(cars, -1, 83), &cars[2]) << "no name: by icon, then the twin";
    EXPECT_EQ(plc_of_in(cars, -1, 7), nullptr);
    cars[2].usable = false;
    EXPECT_EQ(plc_of_in(cars, e92, 0), &cars[1]) << "no usable twin: the unusable car found";
    EXPECT_EQ(plc_of_in({}, se3p, 9), nullptr);
}

// The catalogue is built once per process: this suite runs in a process of its own, on a game folder
// without a single car sheet.
TEST(CarCatalogueOfNoCars, StaysEmptyAndSaysSo) {
    test::TempDir root;
    set_game_root(root.path());
    testing::internal::CaptureStderr();
    const std::vector<PlcCar>& cars = plc_cars();
    const std::string err = testing::internal::GetCapturedStderr();
    set_game_root("");
    EXPECT_TRUE(cars.empty());
    EXPECT_NE(err.find("flow: no data/car/specification/PLC_*_Specification.lua\n"), std::string::npos) << err;
}

}  // namespace
}  // namespace vl
