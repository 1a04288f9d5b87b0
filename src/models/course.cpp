// Stage loading: the COMMON models and textures, then a whole area or a list of sections; the per-file
// model intake that sorts polygons into items and side items; the cube-slot check; the solid fallback
// textures.
#include "models/course.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "base/paths.h"
#include "data/folders.h"
#include "data/lua_params.h"
#include "stage/stage_areas.h"
#include "stage/stage_resolve.h"
#include "gpu/prefetch.h"
#include "data/prof_sinks.h"

namespace fs = std::filesystem;

namespace vl {

namespace {

// Matrices are column-major, with the position in elements 12 to 14; load reads them the same way
// for the centre.
Mat4 translation(const Vec3& p) {
    Mat4 m = Mat4::identity();
    m.m[12] = p.x;
    m.m[13] = p.y;
    m.m[14] = p.z;
    return m;
}

// Ends with a slash, so callers append the folder name directly.
std::string stage_dir(const std::string& stage) { return game_root() + "/data/course/stage/" + stage + "/"; }

// The section number after the last "_SECT" of a path, 0 without one. Numbers that are not section
// numbers (negative, or beyond the int range) count as none.
int section_of_path(const std::string& path) {
    const size_t at = path.rfind("_SECT");
    if (at == std::string::npos) return 0;
    const char* p = path.c_str() + at + 5;
    // strtol sets errno on overflow but does not clear it on success, so an older ERANGE would
    // otherwise reject a good number.
    errno = 0;
    // Reading stops at the first non-digit: "_SECT012.bin" gives 12.
    const long v = std::strtol(p, nullptr, 10);
    if (errno == ERANGE || v < 0 || v > INT_MAX) return 0;
    return static_cast<int>(v);
}

}  // namespace

// add_models applies this to main-pass objects only; reflection objects with these ids are kept.
bool course_dropped_shader(uint32_t flags) {
    const uint32_t id = flags & 0xFFF;
    return id == 0x200 || id == 0x217 || id == 0x218;
}

std::vector<std::string> files_in(const std::string& folder, const char* ext) { return files_ending_with(folder, ext); }

std::string model_file_name(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

bool main_pass_object(const std::string& object_name) {
    for (const char* mark : {"_REFC_", "_REFR_", "_RFBG", "_BACK_", "_CAST_"})
        if (object_name.find(mark) != std::string::npos) return false;
    return true;
}

// Of the objects outside the main pass, those marked only "_BACK_" or "_CAST_" are dropped here,
// so they never reach side_items from a file.
bool course_keep(uint32_t, const std::string& object_name) {
    if (main_pass_object(object_name)) return true;
    for (const char* mark : {"_REFC_", "_RFBG", "_REFR_"})
        if (object_name.find(mark) != std::string::npos) return true;
    return false;
}

// A missing pivot is not an error: it is logged, and the area's models stay at their own
// coordinates.
Vec3 Course::pivot_of(const std::string& area) const {
    float p[3];
    if (area_pivot(stage, area, p)) return Vec3{p[0], p[1], p[2]};
    std::fprintf(stderr, "no pivot for %s, using the origin\n", area.c_str());
    return Vec3{};
}

// areas records whose textures are already in lib, so repeated calls for one area load its files
// once.
void Course::use_area(const std::string& area) {
    if (std::find(areas.begin(), areas.end(), area) != areas.end()) return;
    areas.push_back(area);
    for (const std::string& path : files_in(stage_dir(stage) + area + "/model/nut", ".nut")) lib.add_file(path);
}

// Each polygon becomes a SideItem, an Item or nothing. Section 0 takes no load list names, and the
// pivot is applied as a pure translation.
size_t Course::add_models(const std::string& path, const Vec3& pivot, int section, const std::vector<DrawItem>* given) {
    const std::vector<std::string>* names = nullptr;
    if (section != 0) {
        const size_t mark = path.find("/model/bin/");
        if (mark != std::string::npos) {
            // The folder before "/model/bin/" names the area: ".../A1/model/bin/x.bin" gives "A1",
            // which is part of the load list's file name.
            const std::string area_dir = path.substr(0, mark);
            const size_t slash = area_dir.find_last_of('/');
            const std::string area = slash == std::string::npos ? area_dir : area_dir.substr(slash + 1);
            names = &clip.loadlist_names(area_dir + "/model/LOADLIST_" + stage + "_" + area + ".lua", section);
        }
    }
    // A given list is copied because the loop below moves items out of it, and the caller's list
    // must survive.
    std::vector<DrawItem> draws = given ? *given : load_draw_items(path, course_keep);
    const bool resident = path.find("_COMMON_RESIDENT") != std::string::npos;
    const Mat4 world = translation(pivot);
    // The load list name at the item's own index, or null when there is none or its class differs
    // from the item's; the item then keeps the name derived from its object.
    auto listed = [&](const DrawItem& d, int cls) -> const std::string* {
        if (!names || d.index >= names->size()) return nullptr;
        const std::string& n = (*names)[d.index];
        return course_class_of(n) == cls ? &n : nullptr;
    };

    const size_t first = items.size();
    for (DrawItem& d : draws) {
        // Tested before the dropped shaders, so those ids do not remove reflection objects.
        if (!main_pass_object(d.name)) {
            SideItem s;
            // Only the DrawItem part is moved. d is used up afterwards, so the name must be read
            // from s.
            static_cast<DrawItem&>(s) = std::move(d);
            s.world = world;
            s.section = section;
            s.cls = course_class_of(s.name);
            s.model = course_model_name(s.name);
            s.ready = true;
            if (const std::string* n = listed(s, s.cls)) s.model = *n;
            side_items.push_back(std::move(s));
            continue;
        }
        if (course_dropped_shader(d.material.flags)) continue;
        Item it;
        static_cast<DrawItem&>(it) = std::move(d);
        it.style = style_for(it.material, it.name);
        // Only entry 0 of a COMMON resident file is marked here; style_for may already have marked
        // others.
        if (section == 0 && it.index == 0 && resident) it.style.sky = true;
        it.world = world;
        it.section = section;
        it.cls = course_class_of(it.name);
        it.model = course_model_name(it.name);
        // The world matrix only translates, so the centre shifts by the pivot and the radius
        // stays.
        it.sphere = {it.model_sphere[0] + pivot.x, it.model_sphere[1] + pivot.y, it.model_sphere[2] + pivot.z,
                     it.model_sphere[3]};
        if (const std::string* n = listed(it, it.cls)) {
            if (*n != it.model) ++loadlist_renames;
            it.model = *n;
        }
        items.push_back(std::move(it));
    }
    // A sky polygon makes its whole entry sky, of its class.
    for (size_t i = first; i < items.size(); ++i) {
        // The search starts at first because entry indices are only compared within one file;
        // items of other files may carry the same index.
        if (!items[i].style.sky) continue;
        for (size_t j = first; j < items.size(); ++j)
            if (items[j].index == items[i].index) {
                items[j].style.sky = true;
                items[j].cls = items[i].cls;
            }
    }
    // Side items are not counted, so a file holding only reflection objects returns 0.
    return items.size() - first;
}

// Looks the textures up in lib, so it must run after the textures of these items have been added.
// Items before first are left alone.
void Course::fix_cube_slots(size_t first) {
    auto cube_at = [&](const Item& it, int slot) {
        // Slots outside the material's texture list, -1 included, count as not a cube.
        if (slot < 0 || slot >= static_cast<int>(it.material.textures.size())) return false;
        const GpuTexture* t = lib.get(it.material.textures[slot].id);
        return t && t->cube;
    };
    for (size_t i = first; i < items.size(); ++i) {
        Item& it = items[i];
        MaterialStyle& s = it.style;
        if (!s.reflect) continue;
        // A slot that really holds a cube map is kept, along with the mask slot chosen by
        // style_for.
        if (s.cube_slot >= 0 && cube_at(it, s.cube_slot)) continue;
        s.cube_slot = -1;
        const int n = static_cast<int>(it.material.textures.size());
        if (n >= 2)
            for (int k = 1; k < n; ++k)
                if (cube_at(it, k)) {
                    // The first cube map from slot 1 upwards wins; slot 0 is never considered. If
                    // none is found, cube_slot stays -1.
                    s.cube_slot = k;
                    break;
                }
        // The mask is the texture just before the cube map: a cube in slot 2 gives mask 1. A cube
        // in slot 1 has only slot 0 before it, so there is no mask.
        s.mask_slot = s.cube_slot >= 2 ? s.cube_slot - 1 : -1;
    }
}

// COMMON comes first, then the area or the sections, and only then the steps that need all items
// and textures: the cube slots and the centre.
bool Course::load(const std::string& stage_name, const std::string& area_name, const std::vector<int>& sections) {
    std::string s = stage_name;
    // With a section list the given area name is ignored.
    std::string area = sections.empty() ? area_name : std::string();
    if (!resolve_stage_area(s, area)) return false;
    stage = s;
    prof::LoadScope scope("course", stage.c_str());
    night = stage_is_night(stage);

    // Missing fog or section tables are only logged, and loading goes on.
    if (!fog_surface.load(stage)) std::fprintf(stderr, "course %s: no FOG SURFACE table\n", stage.c_str());
    if (!clip.init(stage))
        std::fprintf(stderr, "course %s: no section table, no RelatedSection/DISTCLIP/HIDECLIP\n", stage.c_str());

    const std::string dir = stage_dir(stage);
    const std::vector<std::string> common_nut = files_in(dir + "COMMON/model/nut", ".nut");
    const std::vector<std::string> common_bin = files_in(dir + "COMMON/model/bin", ".bin");
    // The prefetches come before the loads they serve, and the models use the same filter as
    // add_models.
    prefetch_textures(common_nut);
    prefetch_draw_items(common_bin, course_keep);
    prefetch_sections(sections, false);
    for (const std::string& path : common_nut) lib.add_file(path);

    const std::string params = game_root() + "/data/course/parameter/shader_param/";
    if (read_kanban_param(params + "KanbanParam.lua", kanban_count, kanban_step, 5) != 5)
        std::fprintf(stderr, "could not read %s, using the built-in kanban table\n",
                     (params + "KanbanParam.lua").c_str());
    // The result is not checked; if nothing is read, scroll_specular keeps its value.
    read_lua_number(params + "ScrollParam.lua", "SCROLL_SPECULAR", scroll_specular);

    size_t added = 0;
    for (const std::string& path : common_bin) added += add_models(path, Vec3{}, 0, nullptr);
    if (sections.empty()) {
        use_area(area);
        const Vec3 pivot = pivot_of(area);
        for (const std::string& path : files_in(dir + area + "/model/bin", ".bin")) {
            // An area file without a section number gets 0: it takes no load list names and is not
            // entered in loaded.
            const int n = section_of_path(path);
            const size_t k = add_models(path, pivot, n, nullptr);
            added += k;
            // Only sections that produced at least one item are recorded.
            if (n != 0 && k > 0) loaded.push_back(n);
        }
        whole_area = true;
    }
    for (int n : sections) {
        const size_t before = items.size();
        if (!load_section(n)) std::fprintf(stderr, "no section %d in stage %s\n", n, stage.c_str());
        // load_section reports only success, so the number of new items is taken from the growth
        // of the list.
        added += items.size() - before;
    }
    // Returning here also guarantees that items is not empty, which the division for the centre
    // relies on.
    if (added == 0) {
        std::fprintf(stderr, "course %s: no models for %s\n", stage.c_str(),
                     sections.empty() ? area.c_str() : "these sections");
        return false;
    }

    fix_cube_slots(0);
    // Summed in double so that many large coordinates do not lose precision before the division.
    double sum[3] = {0, 0, 0};
    for (const Item& it : items) {
        const float* m = it.world.m;
        const auto& c = it.centroid;
        // Row r of the matrix times the centroid, plus the translation, gives the item's world
        // centroid.
        for (int r = 0; r < 3; ++r)
            sum[r] += double{m[r]} * c[0] + double{m[4 + r]} * c[1] + double{m[8 + r]} * c[2] + double{m[12 + r]};
    }
    // A plain mean in which every item weighs the same, whatever its size: centroids at x = 10 and
    // 30 give 20.
    for (int r = 0; r < 3; ++r) centre[r] = static_cast<float>(sum[r] / static_cast<double>(items.size()));

    white = make_solid(255, 255, 255, 255);
    black = make_solid(0, 0, 0, 255);
    clear = make_solid(0, 0, 0, 0);
    // 128, 128, 255 encodes a normal pointing straight out of the surface.
    flat_normal = make_solid(128, 128, 255, 255);
    {
        // Six faces of 4 x 4 texels with 4 bytes each make 384 bytes. Alpha is 0x60 as well.
        const std::vector<uint8_t> texels(384, 0x60);
        gfx::ImageDesc d;
        d.type = gfx::ImageType::cube;
        d.width = d.height = 4;
        d.format = gfx::PixelFormat::rgba8;
        d.data.mip_levels[0] = {texels.data(), texels.size()};
        d.label = "course grey cube";
        grey_cube.image = gfx::make_image(d);
        gfx::ViewDesc v;
        v.image = grey_cube.image;
        // The view is made only from a valid image; otherwise it stays empty.
        grey_cube.view = grey_cube.image.id ? gfx::make_view(v) : gfx::View{};
        grey_cube.width = grey_cube.height = 4;
        grey_cube.cube = true;
    }
    cube_made = true;
    std::fprintf(stderr, "course %s/%s: %zu draw items, %zu textures\n", stage.c_str(),
                 sections.empty() ? area.c_str() : "(sections)", items.size(), lib.textures.size());
    return true;
}

// The result points into this Course, and its two functions hold a pointer to clip, so it must not
// outlive the Course.
SideCourse Course::side_course() const {
    SideCourse c;
    c.items = &side_items;
    c.lib = &lib;
    // Fixed at the time of the call: clipping is on only when it is enabled, the view has been
    // updated and the tables are ready. A later change needs a new SideCourse, whereas the two
    // functions below query clip live.
    c.course_clip = use_clip && clip_updated && clip.ready;
    const CourseClip* cl = &clip;
    c.section_hidden = [cl](int section) { return cl->section_hidden(section); };
    c.clipped = [cl](int kind, const std::string& model, const Vec3& centre, float radius) {
        return cl->clipped(kind, model, centre, radius);
    };
    return c;
}

}  // namespace vl
