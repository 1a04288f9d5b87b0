// The environment map and the reflection pass. Every race picture the course's side items are drawn into
// two off-screen pictures: the environment map (512x512, the REFC and RFBG objects seen from above the
// player car; the car paint samples it) and the reflection picture (the REFR objects with the main view,
// blurred into 128x128; the course's water and night materials sample it in screen space). Also the
// machinery the rear mirror shares: collecting and sorting side-item draws, drawing one, and the pipelines
// of the three passes. Render thread only.
#pragma once

#include <string>
#include <vector>

#include "gpu/lighting.h"
#include "gpu/render_target.h"
#include "gpu/side_clip.h"
#include "gpu/texture.h"
#include "base/vec.h"
#include "platform/gfx.h"

namespace vl {

// The main view as the caller hands it over.
struct MainCamera {
    Vec3 eye;
    Vec3 up;           // the view's up axis (row 1 of its view matrix)
    Vec3 back;         // the view's backward axis (row 2)
    float fov = 1.0f;  // full vertical field of view, radians
    float aspect = 1360.0f / 768.0f;
    float far = 35700.0f;
};

// A pass camera (also the mirror's): view, projection (depth 0..1), their product and the eye.
struct EnvCamera {
    DMat4 view, proj, view_proj;
    Vec3 eye;
};

// The environment camera: above the car looking back at the main eye turned 30 degrees up, or without a
// car from the main eye along its backward axis with 2.5 times its field of view.
EnvCamera env_camera(const Mat4* car, const MainCamera& main);

class EnvMap {
public:
    // One side-item draw.
    struct Draw {
        const SideItem* item = nullptr;
        Mat4 world;
        double dist2 = 0;      // squared distance from the eye to the item's centroid in the world
        bool background = false;  // an RFBG item, drawn around the background centre
    };

    std::string stage;
    RenderTarget env;        // 512x512 RGBA8 with depth
    RenderTarget refl;       // 128x128 RGBA8 with depth
    RenderTarget refl_blur;  // 128x128 RGBA8
    float key_default[2] = {1.45f, 0.5f};  // colour key of ordinary items: contrast, brightness
    float key_bg[2] = {0.595f, 1.0f};      // of background items (shader id 536)
    GpuTexture white;                      // 4x4 white fallback texture
    int env_draws = 0;
    int refl_draws = 0;
    std::vector<std::string> draw_names;   // of the last render_env, in draw order

    // Sets up for a stage: the pipelines (once), the three targets and the white texture (made anew; the
    // ones of an earlier call are destroyed), the colour keys from EnvmapParam.lua, the stage's clip tables.
    void init(const std::string& stage);
    // Renders the environment map: cleared to `clear_rgb`, then the REFC and RFBG draws.
    void render_env(const SideCourse& course, const EnvCamera& cam, const Vec3& bg_centre, const Vec3& clip_point,
                    const float* clear_rgb);
    // Renders the REFR objects with the main view into `refl` and blurs it into `refl_blur`.
    void render_reflection(const SideCourse& course, const DMat4& view_proj, const Vec3& eye, const Vec3& clip_point,
                           const Lighting& lighting);
    static GpuTexture as_texture(const RenderTarget& target);
    std::string env_draw_list() const;

    // The REFC and RFBG draws of the course: opaque ones and blended ones (material word 8 or 12 set).
    static void collect_refc(const SideCourse& course, const DMat4& view_proj, const Vec3& eye,
                             const Vec3& bg_centre, const Vec3& clip_point, std::vector<Draw>& opaque,
                             std::vector<Draw>& blended);
    // Farthest first.
    static void sort_draws(std::vector<Draw>& draws);
    // Draws one side item in the open pass. Mode 0 environment, 1 reflection without fog, 2 with fog;
    // `mirror` takes the mirror pipelines of the current pass sample count.
    static void draw_item(const SideCourse& course, const Draw& d, const DMat4& view_proj, const float* key, int mode,
                          const GpuTexture& white, const Lighting* lighting, bool mirror);
    // The pipelines of the three passes, made once (again after a new set-up of the GPU layer).
    static void make_pipelines();
    // The colour keys of EnvmapParam.lua's text for a stage (unchanged where the text does not give them).
    void read_keys(const std::string& text, const std::string& stage);
};

// The side-item programs ("envmap_shader", "envrefl_shader"), shared with the mini map: made once per
// set-up of the GPU layer.
gfx::Shader envmap_shader();
gfx::Shader envrefl_shader();

}  // namespace vl
