// The quality report of a loaded car reads the car's own lists and libraries.
#include <gtest/gtest.h>

#include <string>

#include "fixtures/car_writer.h"
#include "fixtures/fake_game.h"
#include "gpu/model_report.h"
#include "models/car.h"

namespace vl {
namespace {

TEST(CarReportOf, HandsTheLoadedCarsListsAndLibrariesToTheReport) {
    test::DummyGpu gpu;
    ASSERT_TRUE(gpu.ok());
    test::FakeGame game;
    test::CarTree tree{game};
    test::StockCar stock;
    test::write_car(tree, stock);
    CarConfig cfg;
    cfg.car = stock.key;
    cfg.aero = 1;
    cfg.bonnet = 2;
    Car car;
    ASSERT_TRUE(car.load(cfg));
    const CarReport r = car_report_of(car);
    EXPECT_EQ(r.body, &car.body);
    EXPECT_EQ(r.tyres[1], &car.tires[1]);
    EXPECT_EQ(r.rims[1], &car.rims[1]);
    EXPECT_EQ(r.change_lib, &car.bonnet_textures);
    const std::string text = car_report_text(r);
    // The report tells the loaded car's choices (a bonnet the car does not have falls back on load).
    EXPECT_EQ(r.bonnet, car.config.bonnet);
    const std::string head = "qa car " + stock.key + " aero 1 colour 0 bonnet " + std::to_string(car.config.bonnet) +
                             ": items " + std::to_string(car.body.size());
    EXPECT_EQ(text.rfind(head, 0), 0u) << text;
    EXPECT_NE(text.find("wheels 4"), std::string::npos) << text;
    EXPECT_NE(text.find(car.env_param_ok ? "env_param ok" : "env_param default"), std::string::npos);
}

}  // namespace
}  // namespace vl
