// What the car's pipelines, drawing and paint compositing share: the uniform blocks of the car programs
// (std140, four floats a vector) and the compositor pipelines. Internal to the car code.
#pragma once

#include "platform/gfx.h"

namespace vl {

// Car program kinds (the template index).
constexpr int kCarBody = 0;
constexpr int kCarSimple = 1;
constexpr int kCarPhongRef = 2;
constexpr int kCarPhong = 3;
constexpr int kCarNeon = 4;
constexpr int kCarCubeBody = 5;
constexpr int kCarCubePhongRef = 6;
constexpr int kCarCubePhong = 7;
constexpr int kCarKinds = 8;

struct CarBodyParams {
    float light_dir[4], light_col[4], light_amb[4], fresnel_col[4], spec_col[4], vinyl_spec_col[4];
    float light_dir1[4], light_col1[4], light_dir2[4], light_col2[4];
    float key[4], power[4], env_offset[4], env_color[4], out_mode[4];
};
static_assert(sizeof(CarBodyParams) == 240);

struct CarPhongParams {
    float light_dir[4], light_col[4], light_amb[4], fresnel_col[4];
    float light_dir1[4], light_col1[4], light_dir2[4], light_col2[4];
    float key[4], power[4], env_offset[4], env_color[4];
};
static_assert(sizeof(CarPhongParams) == 192);

struct CarPhongRefParams {
    float light_dir[4], light_col[4], light_amb[4];
    float light_dir1[4], light_col1[4], light_dir2[4], light_col2[4];
    float power[4], env_offset[4], env_color[4];
};
static_assert(sizeof(CarPhongRefParams) == 160);

struct CarSimpleParams {
    float light_dir[4], light_col[4], light_amb[4];
    float light_dir1[4], light_col1[4], light_dir2[4], light_col2[4];
    float flags[4];  // unlit, alpha reference, emissive, opacity
};
static_assert(sizeof(CarSimpleParams) == 128);

struct CarNeonParams {
    float key[4];
};

struct BlendParams {
    float vinyl1[4], vinyl2[4], body1[4], body2[4];
};
struct SpecParams {
    float power[4];
};
struct NeonBlendParams {
    float color[4];
};

// The compositors: paint ("color_blend_shader"), specular ("spec_blend_shader") and neon
// ("neon_blend_shader"), made by Car::init_pipelines; 0 before.
gfx::Pipeline car_blend_pipeline();
gfx::Pipeline car_spec_pipeline();
gfx::Pipeline car_neon_blend_pipeline();

// How many car pipelines the cache holds (tests and diagnostics).
size_t car_pipeline_count();

}  // namespace vl
