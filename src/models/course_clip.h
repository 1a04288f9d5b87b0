// Which course sections a view draws, which it only keeps loaded, and which course models it hides, from
// the game's own clip data: the section polygons (data/course/section/SECT_<prefix>.lua), the related
// sections (RelatedSection.lua), the stage's default clip distances and each area's DISTCLIP and HIDECLIP
// surfaces with their per-section tables. Sections are numbered 100 x group + entry (101, 102, ... 201);
// 0 means none. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/vec.h"

namespace vl {

// Model classes by the tag in a course model's name: 0 BGSP, 1 EVER, 2 LONG, 3 NEAR, 4 LODM, 5 ROAD,
// 6 ONRD, 7 BACK, 8 CAST, 9 REFC, 10 REFR, 11 RFBG. Classes 0 and 1 are never clipped by distance.
constexpr int kCourseClasses = 12;
extern const char* const kCourseClassTags[kCourseClasses];

// The class of a model name: the first tag i (in class order) that occurs in course_model_name(name) as
// "_" + tag followed by "_" or the end of the name; -1 when none does.
int course_class_of(const std::string& object_name);
// The name up to its first "___"; the whole name when it has none.
std::string course_model_name(const std::string& object_name);

class CourseClip {
public:
    struct Tri {
        Vec3 p[3];  // x and z decide inside; y gives the height window
    };
    struct Surface {
        int32_t section = 0;
        int32_t index = 0;  // SURFACE_ID - 1
        std::vector<Tri> tris;
    };
    struct Relation {
        std::vector<int32_t> related;  // drawn with the section
        std::vector<int32_t> hidden;   // kept loaded, not drawn
    };
    using Distances = std::array<int32_t, kCourseClasses>;

    // Reads the stage's clip data; true when at least one section polygon was read.
    bool init(const std::string& stage);
    // Once per picture with the camera and the player car (the camera again when there is none); true when
    // the current section changed.
    bool update(const Vec3& view, const Vec3& car);
    // The section under the point (ground plane), or the fallback.
    int32_t section_at(const Vec3& pos, int32_t fallback) const;
    bool section_hidden(int32_t section) const;
    // True when the model is hidden for the current view.
    bool clipped(int cls, const std::string& model, const Vec3& centre, float radius) const;
    // The section's related list followed by its hidden list; empty without a relation.
    std::vector<int32_t> related_sections(int32_t section) const;
    // The ending event scene hides the models of its own list.
    static void set_ending_event(bool on);
    static bool ending_event();
    std::string describe() const;
    // The model names of a section in a LOADLIST file, in load order; a shared empty list when none.
    const std::vector<std::string>& loadlist_names(const std::string& file, int32_t section);

    // The building blocks of update and clipped.
    static bool contains(const Tri& tri, const Vec3& p, bool height, float* above = nullptr);
    std::string clip_file(const std::string& kind, int32_t section, int32_t index) const;
    // Null when the file has no table (logged once per pair, read again next time).
    const Distances* distances(int32_t section, int32_t index);
    const std::set<std::string>& hide_list(int32_t section, int32_t index);

    bool ready = false;
    std::string stage;
    int32_t region = -1;
    std::map<int32_t, std::vector<Tri>> sections;
    std::map<int32_t, Relation> relations;
    std::vector<Surface> dist_surfaces;
    std::vector<Surface> hide_surfaces;
    Distances default_distances{};
    std::map<std::string, std::map<int32_t, std::vector<std::string>>> loadlists;
    std::map<std::pair<int32_t, int32_t>, Distances> distance_cache;
    std::map<std::pair<int32_t, int32_t>, std::set<std::string>> hide_cache;
    std::set<std::pair<int32_t, int32_t>> reported;
    int32_t current = 0;
    std::vector<int32_t> related;
    std::vector<int32_t> hidden;
    Vec3 clip_pos;
    int32_t dist_surface = -1;
    Distances class_distances{};
    std::vector<int32_t> hide_hits;
    std::set<std::string> hidden_models;

private:
    int32_t find_section(const Vec3& p) const;
};

}  // namespace vl
