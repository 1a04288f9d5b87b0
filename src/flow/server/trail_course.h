// The course that every trail coming in is checked against (sim/files/trail_check.h): the one the game's logic
// module lays out, read from the module of the game folder at the first check.
#pragma once

#include <memory>
#include <string>

#include "sim/files/trail_check.h"

namespace vl {

// The course of the module file at `path` with the races' own ramp numbers; null when the file is no module
// or holds no such course (then trails are checked for their numbers only).
std::shared_ptr<const sim::TrailCourse> trail_course_of_module(const std::string& path);

// Installs the game folder's module (as game_root() names it at the first check) as the trails' course.
void install_trail_course();

}  // namespace vl
