// A car on screen, built from a CarConfig: its draw items (body through the part filter, tyres, rims,
// wheel parts, GT wing), textures, placement values and drawing state. It is loaded on the render thread
// inside the GPU arena or part its owner opened: the arena destroys the GPU objects behind its items,
// textures and targets, the car only holds their ids. Drawing, posing and paint compositing are members
// too; everything runs on the render thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "gpu/draw_items.h"
#include "gpu/lighting.h"
#include "gpu/render_target.h"
#include "gpu/texture.h"
#include "gpu/texture_lib.h"
#include "models/car_config.h"
#include "models/plate.h"
#include "base/vec.h"
#include "platform/gfx.h"

namespace vl {

// One body shadow mesh with the vertex buffers its corners were stretched into, one per shadow light.
struct ShadowPiece {
    const DrawItem* item = nullptr;
    gfx::Buffer buffers[2];
    float offsets[2][7][2] = {};  // per light, per corner tag: the (x, z) offsets the buffer was made with
    bool valid[2] = {};
};

class Car {
public:
    Car() = default;
    Car(const Car&) = delete;
    Car& operator=(const Car&) = delete;

    // Set by the car's owner.
    bool state_flag0 = false;  // false hides parts 297..308 and 321..335
    bool state_flag1 = true;   // chooses part sets 249..260 (false) or 261..296 (true) and the wing group
    bool shadow_only = false;  // draw only the shadow meshes and part 7
    bool hide_shadow = false;  // skip them
    int32_t muffler_level = 17;
    int32_t height_level = 17;
    int32_t car_id = -1;  // car id of the visual model
    float shadow_base = 0.70229f;
    Vec3 shadow_lights[2] = {{4, 4, 0}, {4, 4, 0}};
    int32_t shadow_light_count = 1;
    bool shadow_lights_are_points = false;
    float shadow_density = 1.0f;
    float tire_radius = 3.1715f;
    Vec3 contact_centre;
    bool contact_centre_set = false;
    bool shadow_frame_set = false;
    DMat4 shadow_frame;
    Vec3 shadow_points[7];
    bool shadow_points_ok = false;
    std::vector<ShadowPiece> shadow_pieces;
    CarConfig config;
    // Body colours 1 and 2, specular colour, and (specular scale, reflection mix, exponent, Fresnel).
    float paint[4][4] = {{0.5f, 0.5f, 0.5f, 1}, {0.5f, 0.5f, 0.5f, 1}, {1, 1, 1, 1}, {1, 0.5f, 10, 0.1f}};
    bool paint_ok = false;
    float env_param[4] = {-0.3215f, -0.625f, 2.7f, 2.7f};
    bool env_param_ok = false;
    std::vector<DrawItem> body;
    std::vector<DrawItem> tires[4];
    std::vector<DrawItem> rims[2];         // right, left
    std::vector<DrawItem> wheel_parts[4];  // parts 25, 26, 33, 34
    std::vector<DrawItem> rw_parts[6];     // parts 27, 35, 29, 30, 37, 38
    int32_t run_levels[2] = {0, 0};
    Vec3 wheel_pos[4];
    float wheel_scale[4] = {1, 1, 1, 1};
    float tire_width[4] = {1, 1, 1, 1};
    bool aftermarket_wheel = false;
    float aero_tire_offset[2] = {0, 0};
    float hight_down[4] = {0, 0, 0, 0};
    int32_t wheel_fit = 0;
    float tire_offset_base[2] = {0, 0};
    bool id_below_149 = false;
    float neon_key = 1.0f;
    bool ground_frame_set = false;
    DMat4 ground_frame;
    const GpuTexture* cube_env = nullptr;
    bool neon_ok = false;
    GpuTexture neon_texture;
    float neon_color[3] = {1, 1, 1};
    RenderTarget neon_target;
    bool wheel_pose_set = false;
    Mat4 wheel_matrices[4];
    TextureLib textures;  // ids 2 and 3: the plate's two composed textures
    TextureLib tire_textures;
    TextureLib rim_textures;
    TextureLib shared_rim_textures;
    const Car* rim_texture_source = nullptr;
    int32_t rim_source_generation = 0;
    int32_t rim_generation = 0;
    const Car* rim_source = nullptr;
    TextureLib aero_textures;
    TextureLib bonnet_textures;
    TextureLib vinyl_textures;
    std::vector<DrawItem> gt_wing_items;
    std::vector<DrawItem> gt_wing_end_plates;
    TextureLib gt_wing_textures;
    DMat4 gt_wing_matrix;
    DMat4 gt_end_plate_matrix;
    RenderTarget paint_targets[4];
    Plate plate;
    bool plate_ok = false;
    GpuTexture black, white, grey;

    // Makes the car programs, their templates and the compositor pipelines (once, after the GPU layer is
    // set up), empties the pipeline cache, then sets up the plate's pipelines.
    static void init_pipelines(gfx::PixelFormat color_format, int samples);

    // Loads model, textures, wheels, GT wing, plate, neon, paint values and targets; false (with the car's
    // earlier drawing data kept) when the body model gives no draw item, or at once for a name that names no
    // car (car_name_ok).
    bool load(const CarConfig& config);
    // Queues the car's big files for reading on the worker pool (nothing for a name that names no car);
    // returns at once.
    static void prefetch(const CarConfig& config);
    void load_wheels(const std::string& car_folder);
    // The texture group of an aftermarket wheel's colour.
    static int wheel_group(const std::string& texture_file, int color);
    void load_gt_wing(const std::string& visual_id);

    // Draws the car for one pass (queued when a draw sink is installed, out_mode is 0 and layer is -1).
    void draw(const DMat4& view_proj, const DMat4& pose, const Vec3& eye, const Lighting& light,
              const GpuTexture& env, int out_mode, int layer);

    // Composites paint, vinyl and specular into the paint targets and tints the neon (after each load).
    void composite_paint();
    // Story cars may show another car's rims (VL_RIM_SHARE: off, id, all; anything else shares meshes).
    void share_rim_textures(const Car& source, bool share);

    // Four car-space wheel matrices from the race logic (null: back to the loaded positions), their spin
    // angles (may be null) and wheel speeds (elements 0 and 2 read; may be null).
    void set_wheel_pose(const Mat4* wheels, const float* spin, const float* speed);
    // Car-space centre of wheel i with the wheel fit applied.
    Vec3 wheel_position(int i) const;
    // Lays the shadow on the road given by four world contact points (front pair first); false, with the
    // previous frame kept, when they are degenerate.
    bool set_shadow_frame_from_contacts(const Vec3* contacts, const DMat4& pose, float lift);
    DMat4 shadow_frame_for(const DMat4& pose) const;
    void update_shadow(const DMat4& pose);
    bool part_shown(int part) const;
    std::pair<float, float> height_down(int i) const;
    int height_mode(bool versus) const;
    int muffler_type() const;
    // The quality report of the loaded car on standard output (--qa).
    void qa_report() const;
};

struct CarReport;
// What the car report reads of a loaded car.
CarReport car_report_of(const Car& car);

// The car ids whose roll bars, mufflers and ride heights follow their own rules (27, 28, 118, 120, 127 to
// 132, 134, 135).
bool car_is_special(int car_id);

// Whether a body mesh of this entry id belongs to the configured car (aero mask, GT wing stays, wings,
// trunks, roll bar variant v, neon, plate, mirrors, bonnet and aero-dependent parts).
bool keep_part(uint32_t id, const CarConfig& cfg, const Car& car, int v);

// The car pipeline for program kind 0..7, a material blend word (low byte used) and the depth
// write flag, at the current pass's sample count; made on first use and cached.
gfx::Pipeline draw_pipeline(int kind, uint16_t blend, bool depth_write);

}  // namespace vl
