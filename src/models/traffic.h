// Traffic cars: the other road users of a race picture, and the developer placements of --traffic. Each
// traffic model is loaded once by name from the game's car data; every picture takes a fresh list of
// placements (whole cars with distance-dependent detail and turning tyres, or single model parts) and
// draws them with the two traffic programs, at once or through the installed draw sink. Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/vec.h"
#include "gpu/draw_items.h"
#include "gpu/lighting.h"
#include "gpu/texture.h"
#include "gpu/texture_lib.h"
#include "platform/gfx.h"

namespace vl {

struct TrafficSpec {
    std::string name;  // model name, e.g. "OTH_TRUCK"
    int slot = -1;     // the model part to draw, -1 for a whole car
    Mat4 matrix;       // the placement
    float spin = 0;    // tyre turn angle in radians (whole cars only)
};

// "NAME:SUB:16 numbers": SUB "car" (or -1) places a whole car, which may take a 17th number, the spin.
// False for anything else.
bool parse_traffic_spec(const std::string& text, TrafficSpec& spec);

// A traffic car's main light: follows the scene light smoothly and dims in shade. The race picture keeps
// one per traffic car between pictures.
struct TrafficLight {
    float dir[3] = {0, 1, 0};
    float colour[3] = {0, 0, 0};
    // Toward the scene's main light (straight up or down and 0.4 of the colour in shade), 0.3 of the way
    // per step, or at once with `snap`.
    void step(bool shaded, const Lighting& lighting, bool snap);
};

class Traffic {
public:
    struct Model {
        std::string name;
        std::vector<DrawItem> items;
        TextureLib lib;
        float env_day[4] = {-0.246f, -0.72f, 1.86f, 1.86f};
        float env_night[4] = {-0.246f, -0.72f, 1.86f, 1.86f};
        Vec3 tyre_front{0, 0, 13.606109f};
        Vec3 tyre_rear{0, 0, -12.997383f};
    };

    // One queued draw.
    struct Item {
        const DrawItem* item = nullptr;
        const Model* model = nullptr;
        int part = 0;
        Mat4 matrix;
        bool reflective = false;  // material flags 0x1000000F
        int group = 0;            // 0..3 from the material's src word
        bool shaded = false;
        Vec3 position;            // the car's reference point
        bool has_light = false;
        float light[6] = {0, 1, 0, 0, 0, 0};  // direction, colour
    };

    // Both programs and base descriptions for the scene targets; empties the pipeline cache.
    static void init_pipelines(gfx::PixelFormat colour, int samples);
    // The model of that name, loading it on first use; null (logged, retried next time) without one.
    Model* load_model(const std::string& name);
    // A parsed placement: a whole car, or one part at the matrix. Whether anything was queued.
    bool add(const TrafficSpec& spec);
    // A whole car at a pose: body and tyres near the camera, the low-detail body beyond 150 units (x and z),
    // nothing from 3500; part 3 at every distance. Whether anything was queued.
    bool add_car(const std::string& name, const Mat4& pose, float spin, const Vec3& camera, bool shaded,
                 const TrafficLight* light = nullptr);
    // Every item of the model's part `part`; the number queued.
    int add_entry(const Model& model, int part, const Mat4& matrix, bool shaded, const Vec3& position,
                  const TrafficLight* light = nullptr);
    // The model's part-0 bounding sphere moved by the pose's translation (0.3 up).
    bool cull_sphere(const std::string& name, const Mat4& pose, Vec3& centre, float& radius);
    // The first item of a loaded model's part: its bounding sphere (x, y, z, radius).
    bool sphere_of(const std::string& name, int part, float out[4]) const;
    // Draws the queued items (`view_proj` × item matrix); pass 3 writes identity colours from `id_base`.
    // Group -1 draws every group (queued in the draw sink when one is installed and the pass is 0).
    void draw(const DMat4& view_proj, const Vec3& eye, const Lighting& lighting, const GpuTexture& environment,
              int pass, int id_base, int group);
    // One line on a queued item; "none" past the list.
    std::string describe(size_t index) const;

    std::map<std::string, std::unique_ptr<Model>> models;
    std::vector<Item> entries;  // the current picture's list
    GpuTexture white, black;
};

// The draw group of a material's src word: 0 bit 0 clear; 2 bit 0 set, bit 1 clear; 3 bits 0, 1 and 3;
// 1 bits 0 and 1 without bit 3.
int traffic_group(uint16_t src);
// The pipeline cache key of an item in a pass.
uint32_t traffic_pipeline_key(const Traffic::Item& item, int pass, int samples);
// How many traffic pipelines the cache holds.
size_t traffic_pipeline_count();

}  // namespace vl
