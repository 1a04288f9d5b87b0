/*
 * Pins the values a freshly constructed App holds before any option, file or frame has touched it.
 * Each test builds its own App and only reads it, so the tests share no state and can run in any
 * order. A default changed on purpose has to be changed here as well.
 */
#include <gtest/gtest.h>

#include <memory>

#include "app/app.h"

namespace vl {
namespace {

// Covers the car, stage, flow, camera and display defaults. Exact comparison suits the floats set
// from a literal, as both sides round alike; EXPECT_FLOAT_EQ allows four units in the last place.
TEST(AppDefaults, DeveloperCarStageAndCounters) {
    const auto app = std::make_unique<App>();
    EXPECT_EQ(app->car.car, "PLC_CP9A6_GSR");
    EXPECT_EQ(app->car.plate.place, "ARG");
    EXPECT_EQ(app->car.plate.number, 0);
    const CarConfig::GtWing& w = app->car.gt_wing;
    // Compared as one vector, so a failure prints all six wing values together.
    EXPECT_EQ((std::vector<int>{w.kind, w.mount, w.stay, w.flap, w.end_plate, w.color}),
              (std::vector<int>{0, 1, 0, 1, 1, 0}));
    EXPECT_EQ(app->stage, "A_TOKYO_DAY_NML");
    EXPECT_EQ(app->flow_start, "attract");
    EXPECT_EQ(app->flow_frames, -1);
    EXPECT_EQ(app->render_scale, -1);
    EXPECT_EQ(app->msaa, 1);
    EXPECT_EQ(app->picture_frame, 2128);
    EXPECT_FLOAT_EQ(app->orbit_yaw, 2.3f);
    EXPECT_FLOAT_EQ(app->orbit_distance, 55.0f);
    EXPECT_FLOAT_EQ(app->eye.x, -74896.7f);
    EXPECT_FLOAT_EQ(app->eye.z, 167949.8f);
    EXPECT_TRUE(app->post_on);
    EXPECT_TRUE(app->show_car);
    EXPECT_TRUE(app->course_model.use_clip);
    EXPECT_EQ(app->pacer.snapped, 1.0);
    EXPECT_EQ(app->pacer.fraction, 0.0);
    EXPECT_EQ(app->camera_file.fov, -1.0f);
    EXPECT_EQ(app->scene.pass, -1);
    EXPECT_EQ(app->present.brightness_level, 100);
    EXPECT_EQ(app->render_res.mode, 0);
    EXPECT_EQ(app->render_res.width, 1360);
    EXPECT_EQ(app->render_res.percent, 100);
    EXPECT_EQ(app->flow_target.format, gfx::PixelFormat::rgba8);
    EXPECT_EQ(app->flow_target.samples, 1);
    EXPECT_EQ(app->ui_layer.frame_rate, 60.0f);
    EXPECT_EQ(app->ui_layer.stage_w, 1360);
    EXPECT_EQ(app->ui_layer.stage_h, 768);
    // Two diagonal elements and one beside the diagonal stand in for the whole identity matrix.
    EXPECT_EQ(app->navi_input.matrix.m[0], 1.0f);
    EXPECT_EQ(app->navi_input.matrix.m[1], 0.0f);
    EXPECT_EQ(app->navi_input.matrix.m[15], 1.0f);
    EXPECT_EQ(app->pace_log, nullptr);
}

// Three Lighting objects must start out with the same daylight values, so one table serves them
// all.
TEST(AppDefaults, DayLightingAndPostProcessing) {
    const auto app = std::make_unique<App>();
    const float expected[12][4] = {
        {0.57866f, 0.57866f, 0, 0.57473f}, {0.61f, 0.61f, 0.55f, 1},        {0.38f, 0.38f, 0.38f, 1},
        {0.81838f, 0.53558f, -0.20834f, 0}, {0.14073f, 0.14073f, 0.14073f, 0.08485f},
        {-0.33041f, 0.38071f, 0.86365f, 0}, {0.0709f, 0.0709f, 0.0709f, 0.06184f},
        {0.54f, 0.61f, 0.73f, 0},          {0.54f, 0.61f, 0.73f, 0},        {1000, 8000, 0.1f, 0.6f},
        {0.61f, 0.61f, 0.55f, 1},          {0.38f, 0.38f, 0.38f, 1},
    };
    for (const Lighting* l : {&app->lighting, &app->stage_lighting, &app->rear_mirror.fog}) {
        // Pointers to the four-float arrays, in the order of the rows of expected: row 9, {1000,
        // 8000, 0.1, 0.6}, is checked against fog_param. A row moved or added needs the same
        // change here and in the two counts of 12.
        const float(*groups[12])[4] = {&l->light_dir,  &l->light_col,  &l->light_amb, &l->light_dir1,
                                       &l->light_col1, &l->light_dir2, &l->light_col2, &l->fog_near,
                                       &l->fog_far,    &l->fog_param,  &l->sun_col,   &l->sun_amb};
        for (int g = 0; g < 12; ++g)
            for (int k = 0; k < 4; ++k) EXPECT_EQ((*groups[g])[k], expected[g][k]) << "group " << g << " value " << k;
        EXPECT_FALSE(l->night);
    }
    const float post[11] = {0.6f, 0.5f, 5, 0.04f, 200, 5, 0.55f, 2, 0, 0, 0.37f};
    for (int i = 0; i < 11; ++i) EXPECT_EQ(app->post_params.p[i], post[i]) << i;
    EXPECT_EQ(app->post_chain.stage_width, 1360.0f);
}

}  // namespace
}  // namespace vl
