// The course's side items (reflection objects: "_REFC_", "_REFR_", "_RFBG" in their names) and which of
// them the environment map, the reflection pass and the rear mirror draw: the stage's DISTCLIP tables cut
// the ground into triangular regions, each with its own REFC and REFR draw distances and a list of
// sections to leave out. Also the view-frustum test of the passes and the course drawing. Render thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "gpu/draw_items.h"
#include "gpu/texture_lib.h"
#include "base/vec.h"

namespace vl {

// One reflection object of the course: its draw item with the course's placement of it.
struct SideItem : DrawItem {
    Mat4 world = Mat4::identity();  // model to world
    int32_t section = 0;            // 0 common models, > 0 section files, -1 keep-out, junction, gimmick
    int32_t cls = -1;               // course item class (9 REFC, 10 REFR, 11 RFBG)
    std::string model;              // model name
    bool ready = true;              // revealed by the section streaming
};

// What the side passes read of the loaded course. The course fills it in; the passes only borrow it.
struct SideCourse {
    const std::vector<SideItem>* items = nullptr;
    const TextureLib* lib = nullptr;
    // The course decides visibility by its own clip tables (its clip is used, has been updated and has its
    // tables): then these two answer instead of the DISTCLIP regions.
    bool course_clip = false;
    std::function<bool(int section)> section_hidden;
    std::function<bool(int kind, const std::string& model, const Vec3& centre, float radius)> clipped;
};

// Six planes (a, b, c, d) of a view-projection's frustum (depth 0..1): near, far, left, right, bottom,
// top, each normalised by the length of (a, b, c). A point p is inside a plane when a p.x + b p.y + c p.z
// + d >= 0.
struct Frustum {
    explicit Frustum(const DMat4& view_proj);
    double planes[6][4] = {};
    // Outside when the sphere lies wholly beyond any plane.
    bool sphere_outside(const Vec3& centre, float radius) const;
};

bool sphere_visible(const DMat4& view_proj, const Vec3& centre, float radius);

namespace clip {

struct ClipRegion {
    int32_t id = 0;    // section id in force where the triangle was read
    std::string name;  // parameter file name in force
    float x0 = 0, z0 = 0, x1 = 0, z1 = 0, x2 = 0, z2 = 0;
};

struct ClipData {
    std::string stage;  // whose tables are loaded
    std::string root;   // the game folder they came from
    std::vector<ClipRegion> regions;
    std::map<std::string, std::pair<float, float>> params;  // name -> (refc, refr)
    std::map<int32_t, std::vector<int32_t>> related;        // section id -> sections left out there
    float refc = 500;
    float refr = 500;
};

extern ClipData g_clip;

struct ClipState {
    float refc = 500;
    float refr = 500;
    const std::vector<int32_t>* sections = nullptr;
};

// Loads the stage's tables into g_clip; nothing when they are loaded already (for this game folder).
void load_clip(const std::string& stage);
// The whole file (through the game packs) as text; empty when missing.
std::string read_text(const std::string& path);
// The first number of the 40 characters from "\t" + name (else " " + name) on; `fallback` when neither
// occurs or no number follows.
float table_value(const std::string& text, const std::string& name, float fallback);
// The DISTCLIP regions of one area file's text, appended to `out`.
void scan_regions(const std::string& text, std::vector<ClipRegion>& out);
// The related-section lists of RelatedSection.lua's text.
std::map<int32_t, std::vector<int32_t>> related_of(const std::string& text);

// The distances and left-out sections where the point lies (first region that holds it, edges included).
ClipState clip_at(const Vec3& point);
// Whether a side item of class `kind` (9 REFC, 10 REFR) is not to be drawn.
bool side_clipped(const SideCourse& course, const ClipState& state, const SideItem& item, int kind,
                  const Vec3& clip_point, const Vec3& centre, float radius, float distance);

}  // namespace clip

}  // namespace vl
