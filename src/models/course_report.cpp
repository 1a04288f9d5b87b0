// The course's side of the developer reports: what the quality report and the eye placement read of the
// loaded stage, handed over as plain views of the main-pass items.
#include "gpu/eye_place.h"
#include "gpu/model_report.h"
#include "models/course.h"

namespace vl {

void Course::qa_report() const {
    CourseReport r;
    r.stage = stage;
    r.lib = &lib;
    r.loadlist_renames = loadlist_renames;
    r.items.reserve(items.size());
    for (const Item& it : items) {
        CourseReportItem c;
        c.item = &it;
        c.world = it.world;
        c.reflect = it.style.reflect;
        c.sky = it.style.sky;
        c.blend = it.style.blend;
        c.night_kind = it.style.night_kind;
        c.base_slot = it.style.base_slot;
        c.glow_slot = it.style.glow_slot;
        c.layer_slot = it.style.layer_slot;
        c.mask_slot = it.style.mask_slot;
        c.cube_slot = it.style.cube_slot;
        r.items.push_back(c);
    }
    course_qa_report(r);
}

bool Course::place_eye(Vec3& eye, float& yaw) const {
    CourseEye c;
    c.stage = stage;
    c.centre = Vec3{centre[0], centre[1], centre[2]};
    c.items.reserve(items.size());
    for (const Item& it : items) c.items.push_back(EyeItem{&it, it.world, it.style.sky});
    return place_course_eye(c, eye, yaw);
}

}  // namespace vl
