// The shape and wheel operations of course_ops.h that have no native code yet (the course ones are in
// course_areas.cpp, course_tracker.cpp, course_geometry.cpp and course_attitude.cpp). Each one throws
// SeqMissing with its name: the logic client then runs the race in the logic host program. An operation
// leaves this file when its native code arrives.
#include "sim/course_ops.h"
#include "sim/seq_missing.h"

namespace vl::sim {

namespace {
[[noreturn]] void missing(const char* part) { throw SeqMissing(part); }
}  // namespace

void shape_collide(Obj, const float*, Obj, const ExecEnv&) { missing("shape_collide"); }
void wheels_on_road(Obj, float*, const float*) { missing("wheels_on_road"); }

}  // namespace vl::sim
