/*
 * Turns a flash level into at most one quad and draws it additively. draw gives nothing until load
 * has run. It has build fill the vertices first, and looks up the texture only when build accepts.
 */
#include "fx/zoziv_flash.h"

#include <algorithm>
#include <cmath>

#include "data/folders.h"
#include "data/lua_params.h"
#include "fx/fx_space.h"

namespace vl {

int32_t zoziv_stage_area(const std::string& stage) {
    if (stage.find("TURNPIKE") != std::string::npos) return 7;
    if (stage.find("KOBE") != std::string::npos) return 8;
    if (stage.find("HIROSHIMA") != std::string::npos) return 9;
    if (stage.find("HAKONE") != std::string::npos) return 1;
    return 0;
}

void ZozivFlash::load() {
    if (loaded) return;
    // Set before the reads, so a later call does not read the files again, whatever they gave.
    loaded = true;
    const std::string root = game_root() + "/data/effect/common_effect/";
    const std::string path = root + "parameter/ZozivParam.lua";
    fx_space::read_param(path, "DISP_SCALE", scale);
    fx_space::read_param(path, "DISP_ALPHA", min_level);
    const std::vector<float> c = read_lua_table(path, "COLOR");
    // Eight floats fill both colour rows; a shorter table leaves the built-in colours.
    if (c.size() >= 8) std::copy(c.begin(), c.begin() + 8, &colors[0][0]);
    lib.add_file(root + "nut/zoziv.nut");
    batch.init(6);
}

bool ZozivFlash::build(float level, int32_t area, bool night, const DMat4& view, const Vec3& position, float distance,
                       std::vector<FxVertex>& out) const {
    out.clear();
    // Written as a negation so that a NaN level is rejected too.
    if (!(level >= min_level)) return false;
    if (area == 1 || area == 8 || area == 9 || area == 10 || (area == 7 && !night)) return false;
    const Vec3 f = fx_space::normalised({float(view.m[8]), float(view.m[9]), float(view.m[10])});
    const float reach = distance + 3;
    // f.y is left out, so the quad keeps the height of position. With an identity view and
    // distance 2, reach is 5 and the centre lies 5 towards negative z.
    const Vec3 centre{position.x + reach * f.x, position.y, position.z - reach * f.z};
    float colour[4];
    // Area 7 gets here only at night; its day case has already returned.
    std::copy(colors[area == 7 ? 1 : 0], colors[area == 7 ? 1 : 0] + 4, colour);
    colour[3] *= level;
    const Vec3 right{float(view.m[0]), float(view.m[4]), float(view.m[8])};
    const Vec3 up{float(view.m[1]), float(view.m[5]), float(view.m[9])};
    fx_quad(out, centre, scale, 0, right, up, colour);
    return true;
}

void ZozivFlash::draw(float level, int32_t area, bool night, const DMat4& view_proj, const DMat4& view,
                      const Vec3& position, float distance) {
    drawn = false;
    if (!loaded) return;
    if (!build(level, area, night, view, position, distance, vertices)) return;
    const GpuTexture* texture = lib.get(kTexture);
    if (!texture) return;
    const FxPart part{texture, 0, uint32_t(vertices.size()), int32_t(kTexture)};
    batch.draw_parts(vertices, {&part, 1}, FxBlend::Add, view_proj, false);
    drawn = true;
}

}  // namespace vl
