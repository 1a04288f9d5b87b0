// The loaded course stage: every drawable polygon of the stage's models as an Item (main pass) or a SideItem
// (reflection objects, drawn only by the environment map, reflection and mirror passes), the stage's
// textures in one library, the section streaming around the view, the keep-out, junction and gimmick
// models, and the drawing. A stage is data/course/stage/<stage>/ with a COMMON folder whose models are
// always present and one folder per area whose models are cut into numbered sections.
//
// Sections: 0 is COMMON, positive numbers are the areas' section files, -1 marks keep-out, junction and
// gimmick models. One Course lives for the whole run; each race scene loads a stage into a fresh one.
// The items' GPU buffers belong to the race scene's arena, except those the section release frees.
// Everything runs on the render thread.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "gpu/draw_items.h"
#include "gpu/fog_surface.h"
#include "gpu/lighting.h"
#include "gpu/side_clip.h"
#include "gpu/texture.h"
#include "gpu/texture_lib.h"
#include "models/course_clip.h"
#include "base/vec.h"
#include "platform/gfx.h"

namespace vl {

// How one course item is drawn, translated once from its material.
struct MaterialStyle {
    bool reflect = false;     // cube-map reflection shader
    float mode[3] = {0, 0, 0};
    int32_t blend = 0;        // blend word handed to the course pipeline
    bool sky = false;         // drawn around the eye
    bool zwrite = true;
    int32_t pass = 0;         // 0 OPAQUE, 1 FAR, 2 SORT, 3 NEAR
    int32_t fog_mode = 0;     // 0 fog colour, 1 premultiplied, 2 towards white, 3 additive vertex colour
    bool layer = false;       // a second texture on the second UV set
    bool glow = false;
    bool water = false;
    int32_t anim = 0;         // 1 kanban, 2 scroll
    int32_t kanban = 0;       // kanban table index 0..4
    int32_t fade = 0;         // 1 lamp, 2 depth
    int32_t night_kind = 0;
    bool depth_only = false;
    int32_t base_slot = 0;    // texture reference numbers; -1 none
    int32_t mask_slot = -1;
    int32_t cube_slot = -1;
    int32_t layer_slot = -1;
    int32_t glow_slot = -1;
};

// Low 12 bits of a material's flags (its shader id) whose polygons never become course items.
bool course_dropped_shader(uint32_t flags);

class Course {
public:
    struct Item : DrawItem {
        Mat4 world = Mat4::identity();
        MaterialStyle style;
        int32_t section = 0;
        int32_t cls = -1;
        std::string model;
        std::array<float, 4> sphere{};  // world bounding sphere
        bool shown = true;
        bool ready = true;
        bool is_keepout = false;
        bool is_junction = false;
        Mat4 rest;                      // what gimmick and junction poses apply to
        int32_t gimmick = -1;
    };
    using SideItem = vl::SideItem;
    struct Released {
        int32_t section = 0;
        uint32_t index = 0;
        std::vector<uint32_t> buffers;
    };

    Course() = default;
    Course(const Course&) = delete;
    Course& operator=(const Course&) = delete;

    // ---- Stage loading.
    // Loads a stage: its COMMON models, then either the whole area (no sections) or the listed sections.
    // False when the stage cannot be resolved or no item was made.
    bool load(const std::string& stage, const std::string& area, const std::vector<int>& sections);
    // One model file's polygons into items and side_items (given draw items instead of the file when
    // `given` is set); the number of Items added.
    size_t add_models(const std::string& path, const Vec3& pivot, int section, const std::vector<DrawItem>* given);
    void use_area(const std::string& area);
    Vec3 pivot_of(const std::string& area) const;
    void fix_cube_slots(size_t first);

    // ---- Section streaming.
    std::string section_file(int n, const std::string& area) const;
    static void prefetch_stage(const std::string& stage, const std::vector<int>& sections);
    void prefetch_sections(const std::vector<int>& sections, bool force);
    static void prefetch_models(const std::vector<std::string>& paths);
    bool load_section(int n);
    void release_sections(const std::vector<int>& keep);
    void step_loading();
    static int load_speed_create();
    static int load_speed_release();
    void update_view(const Vec3& eye, const Vec3& focus);

    // ---- Keep-out, junction and gimmick models.
    static void prefetch_keepout(const std::string& stage);
    int load_keepout();
    void set_keepout(int behind, int ahead);
    int load_junction();
    static int jct_select_state(int key, int key2);
    // `line`: nine floats, point A at 0..2 and point B at 6..8; null hides only.
    void set_junction(int type, const float* line);
    size_t add_gimmick_model(const std::string& path, int id);
    void set_gimmick(int id, bool shown, const std::vector<Mat4>& matrices);
    bool effect_item_visible(const Item& item) const;

    // ---- Drawing.
    static void init_pipelines(gfx::PixelFormat colour, int samples);
    // pass_kind 0 colour picture, 3 item-id picture; lists: -1 everything, 0 sky and OPAQUE, 1 FAR, 2 SORT,
    // 3 NEAR (drawing directly).
    void draw(const DMat4& view_proj, const Vec3& eye, const Lighting& lighting, int pass_kind, int lists);

    // ---- Material styles.
    static MaterialStyle style_for(const NudMaterial& material, const std::string& name);
    std::string describe(size_t i) const;

    // ---- Developer reports.
    // The quality report of the loaded stage on standard output (--qa).
    void qa_report() const;
    // Puts the free eye over the stage's road when it is not over it already; true when it placed one
    // (`yaw` in radians), false leaving both untouched.
    bool place_eye(Vec3& eye, float& yaw) const;

    // What the side passes (environment map, reflection, mirror) read of the course.
    SideCourse side_course() const;

    std::vector<Item> items;
    std::map<std::string, std::vector<DrawItem>> model_cache;
    std::vector<std::string> areas;
    std::vector<int32_t> loaded;
    int32_t create_speed = 0;
    std::vector<std::pair<int32_t, uint32_t>> pending;
    std::deque<Released> released;
    int32_t release_speed = 0;
    CourseClip clip;
    int32_t keepout[2] = {0, 0};
    int32_t loadlist_renames = 0;
    bool use_clip = true;  // the stage's clip tables decide which items are shown (off with --no-clip)
    bool whole_area = false;
    bool clip_updated = false;
    std::vector<SideItem> side_items;
    TextureLib lib;
    GpuTexture white, black, clear, flat_normal;
    GpuTexture grey_cube;  // image and texture view of a 4x4 cube map
    bool cube_made = false;
    const GpuTexture* reflection = nullptr;  // set by the race session; not owned
    bool night = false;
    FogSurface fog_surface;
    Headlights night_state;
    float scroll_specular = 0.7f;
    float centre[3] = {0, 0, 0};
    std::string stage;  // the loaded stage's folder name; empty while none is loaded
    int32_t frame = 2128;
    double frame_time = -1;
    std::vector<int32_t> visible;
    int32_t kanban_count[5] = {48, 48, 48, 256, 48};
    int32_t kanban_step[5] = {600, 100, 20, 10, 2};
};

// Files of a folder with the extension `ext` (".bin": "a.bin", not "a.bin.gz"), sorted by byte order; empty
// when the folder is missing or unreadable.
std::vector<std::string> files_in(const std::string& folder, const char* ext);
// The file name after the last "/" or "\", cut before its first ".".
std::string model_file_name(const std::string& path);
// False for reflection and shadow objects (names holding "_REFC_", "_REFR_", "_RFBG", "_BACK_", "_CAST_").
bool main_pass_object(const std::string& object_name);
// The object filter of every course model load: main-pass objects and the reflection objects.
bool course_keep(uint32_t index, const std::string& object_name);

// The pipeline of one course draw setting, made on first use from template `kind` (0 plain, 1 cube
// reflection, 2 water, 3 night, 4 night water) and cached by its settings and the pass sample count: cull
// 1 front, 2 back, else none; the blend of the word's low byte on all three scene targets; depth writes
// when `zwrite` and not `no_depth`; with `no_depth` the depth test always passes; with `first_only` only
// the colour target is written; `plain_left_out`: for kind 0, the plain program without those parts
// (CoursePlainPart bits, for a draw that switches them off). Null for another kind or before init_pipelines.
gfx::Pipeline course_pipeline(int kind, int cull, uint16_t blend, bool zwrite, bool no_depth, bool first_only,
                              int plain_left_out = 0);
// Pipelines cached since the last init_pipelines.
size_t course_pipeline_count();
// The far-to-near order of the SORT list: a's centroid in the world is strictly farther from the eye.
bool course_farther(const Course::Item& a, const Course::Item& b, const Vec3& eye);

// The keep-out model names by index (1..148; 0 is "NONE"); null outside 0..148.
const char* keepout_name(int index);
bool keepout_shown(const std::string& model, const int32_t pair[2]);

}  // namespace vl
