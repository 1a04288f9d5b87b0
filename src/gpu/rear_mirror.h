// The rear-view mirror pass: what lies behind the player car, the course's REFC and RFBG side items drawn
// here plus cars, traffic and effects drawn by the caller through a callback, into scene targets of the
// mirror's size (272x104 at the 1360x768 stage, scaled with the render resolution). Its texture goes to
// the HUD. Render thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "gpu/lighting.h"
#include "gpu/mirror_camera.h"
#include "gpu/render_target.h"
#include "gpu/side_clip.h"
#include "gpu/texture.h"
#include "base/vec.h"

namespace vl {

class RearMirror {
public:
    Lighting fog = day_lighting();  // only fog_near, fog_far and fog_param are set and used
    std::string stage;
    SceneTargets targets;
    GpuTexture white;
    bool ready = false;  // set by init; render does nothing before
    int draws = 0;       // side items drawn by the last render
    std::vector<std::string> draw_names;

    // The pipelines and clip tables, the targets for the render resolution, the white texture and the
    // mirror's fog (MIRROR_FOG of GlobalLight.lua, the night set on "_NGT_" stages; VL_MIRROR_FOG=off keeps
    // its colours but no fog amount).
    void init(const std::string& stage);
    // Makes the targets fit the render resolution; true when they were made anew.
    bool fit_render_res();
    GpuTexture texture() const;
    std::string draw_list() const;
    // Draws the mirror picture: the side items, then `draw_more` (when set) with the mirror's view and eye
    // inside the same pass, at the targets' sample count.
    void render(const SideCourse& course, const MirrorCamera& cam, const Vec3& bg_centre, const Vec3& clip_point,
                const std::function<void(const DMat4& view_proj, const Vec3& eye)>& draw_more);
};

// The mirror's picture size for a render resolution.
void mirror_size(int render_w, int render_h, int& width, int& height);
// The mirror fog of MIRROR_FOG's numbers for a stage; false (fog params (0, 1, 0, 0)) with fewer than 24
// usable numbers.
bool mirror_fog_from(const std::vector<float>& block, const std::string& stage, Lighting& fog);

}  // namespace vl
