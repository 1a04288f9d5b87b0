// The quality reports of a loaded car and a loaded course stage (developer option --qa): a few lines on
// standard output telling how many draw items and textures came in, which texture references the loaded
// libraries cannot answer, which items use a cube map where a flat texture belongs (or the reverse), how
// the course's materials and model classes are distributed and where the course lies. Both only read.
// The car and the course hand over what the reports read; their qa_report calls print these.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "gpu/draw_items.h"
#include "gpu/texture_lib.h"
#include "base/vec.h"

namespace vl {

// The tally of one texture id: the items that refer to it and their object names.
struct Missing {
    int item_count = 0;
    std::set<std::string> objects;
    // At most three object names in ascending order joined by ","; ",..." after the third when more.
    std::string examples() const;
};

// The class of a course object name: the first of "_BGSP", "_EVER_", "_LONG_", "_NEAR_", "_LODM_",
// "_ROAD_", "_ONRD_" that occurs in it, without its underscores; "other" when none does.
std::string model_class(const std::string& name);

// What the car report reads of a loaded car.
struct CarReport {
    std::string car;
    int aero = 0, colour = 0, bonnet = 0;
    const std::vector<DrawItem>* body = nullptr;
    const std::vector<DrawItem>* tyres[2] = {};
    const std::vector<DrawItem>* rims[2] = {};
    const TextureLib* body_lib = nullptr;
    const TextureLib* tyre_lib = nullptr;
    const TextureLib* rim_lib = nullptr;
    const TextureLib* aero_lib = nullptr;
    const TextureLib* change_lib = nullptr;  // bonnet variants
    const TextureLib* vinyl_lib = nullptr;
    Vec3 wheels[4];
    bool colour_read = false;
    bool shader_params_read = false;
};
std::string car_report_text(const CarReport& car);
// Prints the text on standard output and flushes it.
void car_qa_report(const CarReport& car);

// One main-pass course item as the course report reads it: its draw item, placement and material style.
struct CourseReportItem {
    const DrawItem* item = nullptr;
    Mat4 world = Mat4::identity();
    bool reflect = false;
    bool sky = false;
    int blend = 0;
    int night_kind = 0;
    int base_slot = 0, glow_slot = -1, layer_slot = -1, mask_slot = -1, cube_slot = -1;
};

struct CourseReport {
    std::string stage;
    std::vector<CourseReportItem> items;
    const TextureLib* lib = nullptr;
    int loadlist_renames = 0;
};
std::string course_report_text(const CourseReport& course);
void course_qa_report(const CourseReport& course);

}  // namespace vl
