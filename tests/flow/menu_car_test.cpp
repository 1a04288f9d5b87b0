// The menu car picture's size rule and the car description made from a card car.
#include <gtest/gtest.h>

#include "flow/card.h"
#include "flow/menu_car.h"

namespace vl {
namespace {

TEST(MenuCarSize, InProportionOnTheStagesShapeElseByTheSmallerRatio) {
    struct Case {
        int w, h, rw, rh, ew, eh;
    };
    const Case cases[] = {
        {400, 300, 1920, 1080, 563, 422},  // 16:9 is not the stage's shape: s = 1.40625
        {400, 300, 2720, 1536, 800, 600},  // the stage's shape: (400*2720+680)/1360, (300*1536+384)/768
        {401, 301, 1366, 772, 403, 303},   // (401*1366+680)/1360 = 403.27, (301*772+384)/768 = 303.06
        {400, 300, 1920, 1200, 565, 424},  // s = 1.41176: 564.7 and 423.5 rounded
        {400, 300, 1360, 768, 400, 300},
        {1, 1, 100, 50, 1, 1},             // never below one pixel
        {400, 300, 0, 0, 1, 1},            // no render size yet
    };
    for (const Case& c : cases) {
        int w = 0, h = 0;
        menu_car_view_size(c.w, c.h, c.rw, c.rh, w, h);
        EXPECT_EQ(w, c.ew) << c.rw << "x" << c.rh;
        EXPECT_EQ(h, c.eh) << c.rw << "x" << c.rh;
    }
}

TEST(MenuCarConfig, TakesTheCardCarsLook) {
    FlowCar car;
    EXPECT_EQ(menu_car_config(car).car, "PLC_CP9A6_GSR");  // no model: the default
    EXPECT_EQ(menu_car_config(car).color, 0);              // the card's -1 keeps colour 0
    car.player_car = "PLC_XX";
    car.color = 3;
    car.wheel = 7;
    car.gt_wing = "2,3";
    car.plate = "TOKYO,1234,stripe1,2";
    car.plate_frame = 5;  // outside 1..4: the plate text's frame stays
    CarConfig c = menu_car_config(car);
    EXPECT_EQ(c.car, "PLC_XX");
    EXPECT_EQ(c.color, 3);
    EXPECT_EQ(c.wheel, 7);
    EXPECT_EQ(c.gt_wing.kind, 2);
    EXPECT_EQ(c.gt_wing.mount, 3);
    EXPECT_EQ(c.plate.number, 1234);
    EXPECT_EQ(c.plate.frame, 2);
    EXPECT_EQ(c.plate.frame_color, 2);
    car.plate_frame = 4;
    car.plate_frame_color = 1;
    c = menu_car_config(car);
    EXPECT_EQ(c.plate.frame, 4);
    EXPECT_EQ(c.plate.frame_color, 1);
}

}  // namespace
}  // namespace vl
