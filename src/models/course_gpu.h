// What the course drawing shares between its files: the three course programs and the layout of their
// uniform blocks. Render thread only.
#pragma once

#include <cstddef>

#include "gpu/lighting.h"
#include "models/course.h"
#include "platform/gfx.h"

namespace vl {

enum CourseProgram { kCoursePlain = 0, kCourseRefCube = 1, kCourseWater = 2 };

// Vertex block 0 (256 bytes): world, mvp, eye, fog_near, fog_far, fog_param, ref_param, anim, anim_param,
// depth_param.
struct CourseVsParams {
    float world[16];
    float mvp[16];
    float eye[4];
    float fog_near[4];
    float fog_far[4];
    float fog_param[4];
    float ref_param[4];
    float anim[4];
    float anim_param[4];
    float depth_param[4];
};
static_assert(sizeof(CourseVsParams) == 256);

// Fragment block 1 (96 bytes).
struct CoursePsParams {
    float fog_power[4];
    float vtx_shadow[4];
    float alpha[4];
    float mode[4];
    float layer[4];
    float lod_bias[4];
};
static_assert(sizeof(CoursePsParams) == 96);

// The two blocks of one item's draw: `world` and `mvp` as the item is drawn (a sky item around the eye),
// the scene's fog, the time-of-day constants (six), the picture kind and the item's number (its index in
// the course's list plus one).
void course_uniforms(const Course& c, const Course::Item& it, const Mat4& world, const Mat4& mvp, const Vec3& eye,
                     const Lighting& lighting, const float* consts, int pass_kind, size_t number, CourseVsParams& vs,
                     CoursePsParams& ps);

// Parts of the plain program that a material switches off through its block (layer.x, mode.w): a program
// made without them does not sample their textures. Mesa's llvmpipe runs both sides of a branch on a
// uniform for every fragment, so the switched-off texture reads cost as much as the used ones.
enum CoursePlainPart { kPlainLayer = 1, kPlainGlow = 2 };

// The program (plain "course_vtxcolor_shader", cube reflection "course_refcube_shader", water
// "course_water_shader"); made anew on every call. Texture slots: plain 0 base, 1 glow, 2 layer;
// reflection 0 base, 1 mask, 2 cube, 3 layer, 4 glow; water 0 base, 1 cube, 2 and 3 normal maps, 4 layer,
// 5 projected reflection, 6 glow; one sampler per texture at the same slot. `left_out`: the plain program's
// CoursePlainPart bits it is made without (its draws must switch those parts off).
gfx::Shader make_course_shader(CourseProgram program, int left_out = 0);

}  // namespace vl
