/*
 * Ties a race to one module image. World::bind fills the environment records with addresses of
 * globals in the image and with small adapter functions, which turn their untyped user value back
 * into a World or Env, take the image or hook they need from it and forward to the course, car and
 * area routines. Object pointers are mostly left out of the bound records: the const builders at
 * the end read them from the image at each call, so their results hold only until an object is
 * replaced.
 */
#include "sim/frame/world.h"

#include <cstdlib>

#include "sim/course/course_ops.h"
#include "sim/frame/globals.h"

namespace vl::sim {

namespace {

Obj image_of_world(void* user) { return static_cast<World*>(user)->image; }
// The user value carries no type, so the two helpers are not interchangeable: the image is the
// first member of World but lies 72 bytes into Env, and the wrong cast would read some other field
// as the image.
Obj image_of_env(void* user) { return static_cast<Env*>(user)->image; }

// Gives the address of a global, not its value, so a record filled once still sees later changes
// to the frame step or time scale.
float* f32_at(Obj image, uint32_t rva) { return image.as<float>(rva); }

}  // namespace

// calloc may return null for zero bytes; asking for one keeps null as the sign of failure.
void* default_alloc(void*, uint64_t size) { return std::calloc(size == 0 ? 1 : size, 1); }

int x_side(void*, Obj area, float d, float lateral) { return course_side(area, d, lateral); }
int x_marker(void*, Obj area, float g, float h) { return course_marker(area, g, h); }
int x_joint(void*, Obj area, float g, float h, float lateral) { return course_joint(area, g, h, lateral); }
void x_r2w(void*, Obj record, const float* m, const float* p, const float* e, Obj tracker) {
    native_road_to_world(nullptr, record, m, p, e, tracker);
}
void x_track(void* user, Obj tracker, const float* position) {
    // Only the first two floats of position are read, and the callee gets a copy of them.
    const float p[2] = {position[0], position[1]};
    course_track(tracker, p, image_of_world(user));
}
bool x_shape_wall(void*, Obj tracker, float* push, float* normal, const float* point) {
    return course_shape_wall(tracker, push, normal, point);
}

void t_advance(void* user, Obj tracker, float distance, float lateral) {
    course_set_road(tracker, distance, lateral, image_of_world(user));
}
void t_frame(void*, Obj tracker, float* m) { course_road_frame(tracker, m); }
void t_follow(void* user, Obj tracker, const float* position) {
    const float p[2] = {position[0], position[1]};
    course_track(tracker, p, image_of_world(user));
}
void t_r2w(void*, Obj record, const float* m, const float* p, const float* e, Obj tracker) {
    native_road_to_world(nullptr, record, m, p, e, tracker);
}
void t_walls(void* user, Obj shape, const float* previous_position, Obj tracker) {
    shape_collide(shape, previous_position, tracker, static_cast<World*>(user)->exec);
}
uint64_t t_course(void* user, Obj processor, int slot, Obj cursor) {
    return area_call(processor, slot, cursor, image_of_world(user));
}
float t_locate(void* user, Obj tracker, Obj location) {
    return course_place_start(tracker, location, image_of_world(user));
}
void* t_alloc(void* user, uint64_t size) {
    // The hook is looked up at each call, so one installed after bind also serves traffic. The
    // user value here is the World; the hook gets its own alloc_user.
    const World* w = static_cast<World*>(user);
    return w->alloc(w->alloc_user, size);
}

uint64_t u_vcall(void* user, Obj processor, int slot, Obj cursor) {
    return area_call(processor, slot, cursor, image_of_world(user));
}
float u_vcall_f(void* user, Obj processor, int slot, Obj cursor, float x) {
    return area_call_f(processor, slot, cursor, x, image_of_world(user));
}
int32_t u_heading(void* user, Obj tracker, int16_t* out, float a, float g) {
    const int32_t h = course_road_heading(tracker, a, g, image_of_world(user));
    *out = static_cast<int16_t>(static_cast<uint16_t>(h));
    // The caller gets the full 32 bits back while out holds the low 16 as a signed value: 0x18000
    // is returned whole and stored as -32768.
    return h;
}
int u_zone(void*, Obj area, float d, float lateral) { return area_zone(area, d, lateral); }

int32_t r_heading(void* user, Obj tracker, float a, float g) {
    return course_road_heading(tracker, a, g, image_of_env(user));
}
void r_move(void* user, Obj tracker, float distance, float lateral) {
    course_set_road(tracker, distance, lateral, image_of_env(user));
}
void r_frame(void*, Obj tracker, float* m) { course_road_frame(tracker, m); }
void r_r2w(void*, Obj record, const float* m, const float* p, const float* e, Obj tracker) {
    native_road_to_world(nullptr, record, m, p, e, tracker);
}
void r_body(void*, Obj attitude, float* lift, const float* road) { wheels_on_road(attitude, lift, road); }
void r_track(void* user, Obj tracker, const float* position) {
    const float p[2] = {position[0], position[1]};
    course_track(tracker, p, image_of_env(user));
}
void r_init(void* user, Obj tracker, Obj location) { course_place(tracker, location, image_of_env(user)); }

void World::bind(Obj img) {
    image = img;
    // A hook set before bind survives it, and so does the one in place when another image is
    // bound.
    if (!alloc) {
        alloc = default_alloc;
        alloc_user = nullptr;
    }

    env = Env{};
    env.course_curvature = native_course_curvature;
    env.user = &env;
    env.grip_assist = f32_at(img, rva::kGripAssist);
    env.frame_step = f32_at(img, rva::kFrameStep);
    env.time_scale = f32_at(img, rva::kTimeScale);
    env.frame_rate = f32_at(img, rva::kFrameRate);
    env.road_align_assist = native_road_align_assist;
    env.wall_collide = native_wall_collide;
    env.attitude = native_attitude;
    env.image = img;

    // Copied only once env is complete. The copy's user still names the player's Env, so it must
    // be redirected, or operations called through the rival record would be handed the wrong one.
    rival = env;
    rival.user = &rival;
    rival.road_align_assist = nullptr;
    rival.wall_collide = nullptr;

    exec = ExecEnv{};
    exec.user = this;
    exec.image = img;
    exec.frame_step = f32_at(img, rva::kFrameStep);
    exec.random_state = img.as<uint32_t>(rva::kRandomState);
    exec.side = x_side;
    exec.marker = x_marker;
    exec.joint = x_joint;
    exec.road_to_world = x_r2w;
    exec.track = x_track;
    exec.shape_wall = x_shape_wall;
    // Here the copied user is right as it stands, since both records belong to the World. Both
    // also point at the same random state, so drawing through one moves the other on.
    ghost_exec = exec;

    ghost = GhostEnv{&ghost_exec, f32_at(img, rva::kFrameRate), &env};

    traffic = TrafficEnv{};
    traffic.user = this;
    traffic.frame_time = f32_at(img, rva::kFrameTime);
    traffic.time_scale = f32_at(img, rva::kTimeScale);
    traffic.frame_step = f32_at(img, rva::kFrameStep);
    traffic.listener = f32_at(img, rva::kListener);
    traffic.list_a = img.at(rva::kTrafficListA);
    traffic.list_b = img.at(rva::kTrafficListB);
    traffic.advance = t_advance;
    traffic.frame = t_frame;
    traffic.follow = t_follow;
    traffic.road_to_world = t_r2w;
    traffic.walls = t_walls;
    traffic.course = t_course;
    traffic.locate = t_locate;
    traffic.models = img.at(rva::kTrafficModels);
    // Unlike its neighbours this reads a pointer out of the image, so the image must hold it
    // before bind, and a later change to it is not seen.
    traffic.engine_curve = img.ptr(rva::kEngineCurvePtr);
    traffic.pitch_table = f32_at(img, rva::kPitchTable);
    traffic.image = img;
    traffic.side_table = img.at(rva::kSideRouteTable);
    traffic.alloc = t_alloc;

    rules = RulesEnv{img, this, u_vcall, u_vcall_f, u_heading, u_zone};
}

RivalEnv World::rival_env() const {
    RivalEnv r;
    // The cast is needed because this method is const while RivalEnv holds a mutable Env; nothing
    // is written here.
    r.env = const_cast<Env*>(&rival);
    r.player = image.ptr(rva::kPlayerCar);
    r.traffic = image.ptr(rva::kTraffic);
    // The three pointers lie side by side, 8 bytes apart: k = 2 reads kRivalCar1 + 16.
    for (int k = 0; k < 3; ++k) r.rival_car[k] = image.ptr(rva::kRivalCar1 + 8 * k);
    r.weave = f32_at(image, rva::kWeaveTable);
    r.heading = r_heading;
    r.move = r_move;
    r.frame = r_frame;
    r.road_to_world = r_r2w;
    r.body = r_body;
    r.track = r_track;
    r.image = image;
    r.init = r_init;
    return r;
}

CollideSources World::collide_sources() const {
    CollideSources c;
    c.player = image.ptr(rva::kPlayerCar);
    for (int k = 0; k < 3; ++k) {
        c.ghost_car[k] = image.ptr(rva::kGhostCar1 + 8 * k);
        c.ghost_driver[k] = image.ptr(rva::kGhostDriver1 + 8 * k);
        c.rival_car[k] = image.ptr(rva::kRivalCar1 + 8 * k);
        c.rival_brain[k] = image.ptr(rva::kRivalBrain1 + 8 * k);
        c.link_car[k] = image.ptr(rva::kLinkCar1 + 8 * k);
    }
    c.target = image.ptr(rva::kTargetCar);
    c.traffic = image.ptr(rva::kTraffic);
    c.link_extra = image.ptr(rva::kLinkExtraCars);
    return c;
}

TrafficParticipants World::participants() const {
    TrafficParticipants t;
    t.player = image.ptr(rva::kPlayerCar);
    for (int k = 0; k < 3; ++k) t.ghost_car[k] = image.ptr(rva::kGhostCar1 + 8 * k);
    t.target = image.ptr(rva::kTargetCar);
    // Here the address of the link-car slots is passed, so their pointers are read when used; the
    // other cars' pointers, the peer count and the frame rate are values of this moment.
    t.link_cars = image.at(rva::kLinkCar1);
    t.link_peers = image.i32(rva::kLinkPeerCount);
    t.frame_rate = image.f32(rva::kFrameRate);
    return t;
}

}  // namespace vl::sim
