/*
 * Builds the course for trail checks by loading a module file as an image and extracting the
 * layout from it. install_trail_course only registers a callback that does this work, and a
 * failure on the way is logged and answered with null.
 */
#include "flow/server/trail_course.h"

#include <cstdio>

#include "data/folders.h"
#include "drive/drive_lookup.h"
#include "sim/frame/dll_image.h"

namespace vl {

std::shared_ptr<const sim::TrailCourse> trail_course_of_module(const std::string& path) {
    sim::DllImage image;
    std::string error;
    if (!image.load(path, &error)) {
        std::fprintf(stderr, "flow: trails: %s: no course to check trails against\n", error.c_str());
        return nullptr;
    }
    auto course = std::make_shared<sim::TrailCourse>();
    if (!sim::trail_course_of(image, drive_ramp_id, *course)) {
        std::fprintf(stderr, "flow: trails: %s lays out no course: trails are checked for their numbers only\n",
                     path.c_str());
        return nullptr;
    }
    std::fprintf(stderr, "flow: trails: checked against the course of %s (%zu ramps)\n", path.c_str(),
                 course->ramps.size());
    return course;
}

void install_trail_course() {
    // The path is put together inside the callback, so installing reads no file.
    sim::set_trail_course_source([] { return trail_course_of_module(game_root() + "/Jz6Kova_Release_IDL0.dll"); });
}

}  // namespace vl
