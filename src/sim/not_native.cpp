// The course, shape and wheel operations of course_ops.h that have no native code yet. Each one throws
// SeqMissing with its name: the logic client then runs the race in the logic host program. An operation
// leaves this file when its native code arrives.
#include "sim/course_ops.h"
#include "sim/seq_missing.h"

namespace vl::sim {

namespace {
[[noreturn]] void missing(const char* part) { throw SeqMissing(part); }
}  // namespace

int course_side(Obj, float, float) { missing("course_side"); }
int course_marker(Obj, float, float) { missing("course_marker"); }
int course_joint(Obj, float, float, float) { missing("course_joint"); }
int area_zone(Obj, float, float) { missing("area_zone"); }
void course_track(Obj, const float*, Obj) { missing("course_track"); }
void course_set_road(Obj, float, float, Obj) { missing("course_set_road"); }
float course_place_start(Obj, Obj, Obj) { missing("course_place_start"); }
void course_place(Obj, Obj, Obj) { missing("course_place"); }
int16_t course_road_heading(Obj, float, float, Obj) { missing("course_road_heading"); }
void course_road_frame(Obj, float*) { missing("course_road_frame"); }
bool course_shape_wall(Obj, float*, float*, const float*) { missing("course_shape_wall"); }
uint64_t area_call(Obj, int, Obj, Obj) { missing("area_call"); }
float area_call_f(Obj, int, Obj, float, Obj) { missing("area_call_f"); }
void shape_collide(Obj, const float*, Obj, const ExecEnv&) { missing("shape_collide"); }
void wheels_on_road(Obj, float*, const float*) { missing("wheels_on_road"); }
void native_road_to_world(void*, Obj, const float*, const float*, const float*, Obj) { missing("road_to_world"); }
float native_course_curvature(void*, Obj, float, float) { missing("course_curvature"); }
float native_road_align_assist(void*, Obj, float) { missing("road_align_assist"); }
bool native_wall_collide(void*, Obj, float*, const float*, float, float) { missing("course_wall"); }
void native_attitude(void*, Obj, const float*, const float*, const float*, float, float) { missing("attitude"); }

}  // namespace vl::sim
