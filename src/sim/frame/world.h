// vl::sim::World: the race view over one module image. The module's race code reaches shared state through
// globals at fixed RVAs and shared operations through function tables in its objects; the native logic keeps the
// globals in the image and replaces each indirect operation by an entry of an environment record, filled once by
// World::bind. Every operation takes the record's user value first and the object it works on second.
//
// Every entry is 8 bytes wide, in the module's order, so the records have the module's layout.
#pragma once

#include <cstdint>

#include "sim/frame/obj.h"

namespace vl::sim {

// The allocation hook through which every module object of a race is allocated.
using AllocFn = void* (*)(void* user, uint64_t size);

// Operations of an Env (user: the Env itself).
using CurvatureFn = float (*)(void* user, Obj tracker, float a, float g);
using AlignAssistFn = float (*)(void* user, Obj car, float x);
using WallCollideFn = bool (*)(void* user, Obj tracker, float* out, const float* position, float margin, float scale);
using AttitudeFn = void (*)(void* user, Obj attitude, const float* m, const float* p, const float* b, float g, float h);

// Course and car operations of the other records (user: the World, or the rival Env for the rival entries).
using AreaTestFn = int (*)(void* user, Obj area, float a, float b);
using JointFn = int (*)(void* user, Obj area, float g, float h, float lateral);
using RoadToWorldFn = void (*)(void* user, Obj record, const float* m, const float* p, const float* e, Obj tracker);
using TrackFn = void (*)(void* user, Obj tracker, const float* position);
using ShapeWallFn = bool (*)(void* user, Obj tracker, float* push, float* normal, const float* point);
using ErrorFn = void (*)(void* user, const char* message);
using SetRoadFn = void (*)(void* user, Obj tracker, float distance, float lateral);
using RoadFrameFn = void (*)(void* user, Obj tracker, float* m);
using WallsFn = void (*)(void* user, Obj shape, const float* previous_position, Obj tracker);
using AreaCallFn = uint64_t (*)(void* user, Obj processor, int slot, Obj cursor);
using AreaCallFFn = float (*)(void* user, Obj processor, int slot, Obj cursor, float x);
using LocateFn = float (*)(void* user, Obj tracker, Obj location);
using PlaceFn = void (*)(void* user, Obj tracker, Obj location);
using HeadingOutFn = int32_t (*)(void* user, Obj tracker, int16_t* out, float a, float g);
using HeadingFn = int32_t (*)(void* user, Obj tracker, float a, float g);
using BodyFn = void (*)(void* user, Obj attitude, float* lift, const float* road);

// The environment of a car (the player's, and the rivals' copy).
struct Env {
    CurvatureFn course_curvature = nullptr;
    void* user = nullptr;  // this Env
    float* grip_assist = nullptr;  // image + 0x28BC0C
    float* frame_step = nullptr;   // image + 0x29AD5C
    float* time_scale = nullptr;   // image + 0x29AD58
    float* frame_rate = nullptr;   // image + 0x29AD54
    AlignAssistFn road_align_assist = nullptr;
    WallCollideFn wall_collide = nullptr;
    AttitudeFn attitude = nullptr;
    Obj image;
};

struct ExecEnv {
    void* user = nullptr;  // the World
    Obj image;
    float* frame_step = nullptr;       // image + 0x29AD5C
    uint32_t* random_state = nullptr;  // image + 0x29A5F8
    AreaTestFn side = nullptr;
    AreaTestFn marker = nullptr;
    JointFn joint = nullptr;
    RoadToWorldFn road_to_world = nullptr;
    TrackFn track = nullptr;
    ShapeWallFn shape_wall = nullptr;
    ErrorFn error = nullptr;  // the last entry; the World leaves it null
};

struct GhostEnv {
    ExecEnv* exec = nullptr;       // the World's ghost exec
    float* frame_rate = nullptr;   // image + 0x29AD54
    Env* env = nullptr;            // the player's env
};

struct TrafficEnv {
    void* user = nullptr;  // the World
    float* frame_time = nullptr;  // image + 0x29AD50
    float* time_scale = nullptr;  // image + 0x29AD58
    float* frame_step = nullptr;  // image + 0x29AD5C
    float* listener = nullptr;    // image + 0x29B598, the sound listener's position
    Obj list_a;                   // image + 0x29B150
    Obj list_b;                   // image + 0x29B160
    SetRoadFn advance = nullptr;
    RoadFrameFn frame = nullptr;
    TrackFn follow = nullptr;
    RoadToWorldFn road_to_world = nullptr;
    WallsFn walls = nullptr;
    AreaCallFn course = nullptr;
    LocateFn locate = nullptr;
    Obj models;                    // image + 0x28C760, the traffic model table
    Obj engine_curve;              // the pointer stored at image + 0x598C0 when bound
    float* pitch_table = nullptr;  // image + 0x59290
    Obj image;
    Obj side_table;                // image + 0x282048, a course-area function table
    AllocFn alloc = nullptr;       // t_alloc
};

struct RulesEnv {
    Obj image;
    void* user = nullptr;  // the World
    AreaCallFn area_call = nullptr;
    AreaCallFFn area_call_f = nullptr;
    HeadingOutFn heading = nullptr;
    AreaTestFn zone = nullptr;
};

// Built afresh for each use, with the current object pointers.
struct RivalEnv {
    Env* env = nullptr;  // the World's rival env; its user entry is the first argument of the operations
    Obj player;
    Obj traffic;
    Obj rival_car[3];
    float* weave = nullptr;  // image + 0x598E0, 1024 f32
    HeadingFn heading = nullptr;
    SetRoadFn move = nullptr;
    RoadFrameFn frame = nullptr;
    RoadToWorldFn road_to_world = nullptr;
    BodyFn body = nullptr;
    TrackFn track = nullptr;
    Obj image;
    PlaceFn init = nullptr;
};

struct CollideSources {
    Obj player;
    Obj ghost_car[3];
    Obj ghost_driver[3];
    Obj rival_car[3];
    Obj rival_brain[3];
    Obj link_car[3];
    Obj target;
    Obj traffic;
    Obj link_extra;
};

struct TrafficParticipants {
    Obj player;
    Obj ghost_car[3];
    Obj target;
    Obj link_cars;  // image + 0x29B400, the three link-car pointers
    int32_t link_peers = 0;
    float frame_rate = 0.0f;
};

static_assert(sizeof(Env) == 80 && sizeof(ExecEnv) == 88 && sizeof(GhostEnv) == 24 && sizeof(TrafficEnv) == 160 &&
                  sizeof(RulesEnv) == 48 && sizeof(RivalEnv) == 120 && sizeof(CollideSources) == 152 &&
                  sizeof(TrafficParticipants) == 56,
              "environment records keep the module's 8-byte entries");

struct World {
    Obj image;
    Env env;         // the player car's
    Env rival;       // the rival cars'
    ExecEnv exec;    // the player car's
    ExecEnv ghost_exec;
    GhostEnv ghost;
    TrafficEnv traffic;
    RulesEnv rules;
    AllocFn alloc = nullptr;
    void* alloc_user = nullptr;

    World() = default;
    // The records point into the World itself: it stays where it was bound.
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // Stores the image, installs default_alloc when no allocation hook is set, and fills every record. Reads the
    // image once (the engine curve pointer). May be called again for another image.
    void bind(Obj image);

    RivalEnv rival_env() const;
    CollideSources collide_sources() const;
    TrafficParticipants participants() const;

    // A new module object through the allocation hook.
    Obj allocate(uint64_t size) const { return Obj(alloc(alloc_user, size)); }
};

// The hook used when none was installed: a zero-filled block of max(size, 1) bytes that nothing records (the
// caller owns it; std::free releases it).
void* default_alloc(void* user, uint64_t size);

// The operation entries that bind installs (user: the World; r_*: the rival Env).
int x_side(void* user, Obj area, float d, float lateral);
int x_marker(void* user, Obj area, float g, float h);
int x_joint(void* user, Obj area, float g, float h, float lateral);
void x_r2w(void* user, Obj record, const float* m, const float* p, const float* e, Obj tracker);
void x_track(void* user, Obj tracker, const float* position);
bool x_shape_wall(void* user, Obj tracker, float* push, float* normal, const float* point);
void t_advance(void* user, Obj tracker, float distance, float lateral);
void t_frame(void* user, Obj tracker, float* m);
void t_follow(void* user, Obj tracker, const float* position);
void t_r2w(void* user, Obj record, const float* m, const float* p, const float* e, Obj tracker);
void t_walls(void* user, Obj shape, const float* previous_position, Obj tracker);
uint64_t t_course(void* user, Obj processor, int slot, Obj cursor);
float t_locate(void* user, Obj tracker, Obj location);
void* t_alloc(void* user, uint64_t size);
uint64_t u_vcall(void* user, Obj processor, int slot, Obj cursor);
float u_vcall_f(void* user, Obj processor, int slot, Obj cursor, float x);
int32_t u_heading(void* user, Obj tracker, int16_t* out, float a, float g);
int u_zone(void* user, Obj area, float d, float lateral);
int32_t r_heading(void* user, Obj tracker, float a, float g);
void r_move(void* user, Obj tracker, float distance, float lateral);
void r_frame(void* user, Obj tracker, float* m);
void r_r2w(void* user, Obj record, const float* m, const float* p, const float* e, Obj tracker);
void r_body(void* user, Obj attitude, float* lift, const float* road);
void r_track(void* user, Obj tracker, const float* position);
void r_init(void* user, Obj tracker, Obj location);

}  // namespace vl::sim
