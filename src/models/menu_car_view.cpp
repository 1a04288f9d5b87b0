/*
 * Plays a parsed motion file and draws the cars of a menu scene along it. init() makes the targets
 * and the shared textures, add_car() and add_empty() fill the slots, and set_motion() and play()
 * decide what step() advances. step() moves one shared frame number, which render() reads through
 * camera_frame(), slot_track() and slot_frame() to pose the camera and the cars. render() works in
 * two passes: the scene into its own targets, then a flipped copy into the output. Callers address
 * slots by index, so taking a car out leaves its slot in place.
 */
#include "models/menu_car_view.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/switches.h"
#include "data/car_path.h"
#include "data/files.h"
#include "data/folders.h"
#include "data/nut.h"
#include "gpu/arena.h"
#include "gpu/pass_kit.h"
#include "gpu/resolution.h"
#include "gpu/samplers.h"

namespace vl {

namespace {

constexpr float kDefaultAspect = 1.7708334f;  // 1360 / 768
constexpr double kDeg = 0.017453292;

// Little-endian whatever the host's byte order, and without a bounds check: the caller must know
// that at + 3 lies inside the bytes.
uint32_t u32_at(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
float f32_at(const std::vector<uint8_t>& b, size_t at) {
    const uint32_t u = u32_at(b, at);
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}

// A function-local static, so a maker can be stored during another file's static initialisation,
// before this file's own statics exist.
std::function<MenuAuraHooks()>& aura_maker() {
    static std::function<MenuAuraHooks()> maker;
    return maker;
}

// The three vertices form one triangle with corners (-1,-1), (3,-1) and (-1,3), which covers the
// whole target without a vertex buffer.
const char* kFlipVs = R"(#version 330
out vec2 v_uv;
void main() {
    vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    gl_Position = vec4(p, 0.0, 1.0);
    // v runs from 0 at the bottom edge to 1 at the top: the copy is flipped.
    v_uv = (p + 1.0) * 0.5;
}
)";
const char* kFlipFs = R"(#version 330
uniform sampler2D t_src;
in vec2 v_uv;
layout(location = 0) out vec4 o_color;
void main() { o_color = texture(t_src, v_uv); }
)";

// Cached between calls and built again when gpu_generation() differs from the value at which it
// was made, so a pipeline of an earlier generation is not reused.
gfx::Pipeline flip_pipeline() {
    static gfx::Pipeline pip;
    static uint32_t made_at = 0;
    if (made_at == gpu_generation() && pip.id) return pip;
    gfx::ShaderDesc d;
    d.vertex_source = kFlipVs;
    d.fragment_source = kFlipFs;
    d.label = "menu_flip_shader";
    d.textures[0] = {gfx::Stage::fragment};
    d.samplers[0] = {gfx::Stage::fragment};
    d.texture_samplers[0] = {gfx::Stage::fragment, 0, 0, "t_src"};
    gfx::PipelineDesc p;
    p.shader = gfx::make_shader(d);
    // The formats and the sample count have to match the output target that init() makes: rgba8,
    // no depth, one sample.
    p.depth.format = gfx::PixelFormat::none;
    p.colors[0].format = gfx::PixelFormat::rgba8;
    p.sample_count = 1;
    p.label = "menu_flip_shader";
    pip = gfx::make_pipeline(p);
    made_at = gpu_generation();
    return pip;
}

// The first texture of a NUT file, or the first cube map with the id, as a GPU texture.
bool nut_texture_of(const std::string& path, bool want_cube, uint32_t id, GpuTexture& out) {
    std::vector<NutFile> files;
    if (!nut_load_all(path, files)) return false;
    for (const NutFile& f : files)
        for (const NutTexture& t : f.textures) {
            // Without want_cube the id is ignored and the very first texture is taken.
            if (want_cube && !(t.cube && t.id == id)) continue;
            out = make_texture(t);
            // The first match decides: if it gives no GPU texture, the search does not go on to
            // later ones.
            return !out.empty();
        }
    return false;
}

}  // namespace

// Matrices are stored by columns, with the translation in m[12..14]. For az = 90 the first column
// becomes (0, 1, 0), so the local x axis points along y.
Mat4 med_pose(const float p[3], float ax, float ay, float az) {
    const double x = ax * kDeg, y = ay * kDeg, z = az * kDeg;
    Mat4 rx = Mat4::identity(), ry = Mat4::identity(), rz = Mat4::identity();
    rx.m[5] = float(std::cos(x)), rx.m[6] = float(std::sin(x)), rx.m[9] = float(-std::sin(x)), rx.m[10] = float(std::cos(x));
    ry.m[0] = float(std::cos(y)), ry.m[2] = float(-std::sin(y)), ry.m[8] = float(std::sin(y)), ry.m[10] = float(std::cos(y));
    rz.m[0] = float(std::cos(z)), rz.m[1] = float(std::sin(z)), rz.m[4] = float(-std::sin(z)), rz.m[5] = float(std::cos(z));
    Mat4 r = mat_mul(rz, mat_mul(ry, rx));
    r.m[12] = p[0], r.m[13] = p[1], r.m[14] = p[2];
    return r;
}

// The header gives the frame count at 260, the start of the data at 264 and four block sizes after
// it. The blocks follow each other: 2560 bytes that are skipped, the car tracks, the 76 bytes of
// settings and the cameras. With one frame the file must be exactly h + 2560 + 480 + 76 + 60 bytes
// long.
bool MedMotion::parse(const std::vector<uint8_t>& b) {
    if (b.size() < 288) return false;
    // Held in 64 bits so that the products and sums below cannot wrap; a huge count then fails the
    // comparison with the 32-bit sizes in the header.
    const uint64_t n = u32_at(b, 260), h = u32_at(b, 264);
    if (n < 1 || u32_at(b, 268) != 2560 || u32_at(b, 272) != n * 480 || u32_at(b, 276) != 76 ||
        u32_at(b, 280) != n * 60)
        return false;
    const uint64_t tracks_at = h + 2560, settings_at = tracks_at + n * 480, cameras_at = settings_at + 76;
    // This equality is what keeps the unchecked reads below inside the file.
    if (cameras_at + n * 60 != b.size()) return false;

    // Filled as a local and moved into place at the end, so a rejected file leaves the present
    // motion alone.
    MedMotion m;
    m.frames = int(n);
    for (int i = 0; i < 19; ++i) m.settings[i] = f32_at(b, settings_at + 4 * size_t(i));
    m.cameras.resize(n);
    for (uint64_t f = 0; f < n; ++f) {
        float v[8];
        for (int i = 0; i < 8; ++i) v[i] = f32_at(b, cameras_at + f * 60 + 4 * size_t(i));
        // A camera record starts with the position, then three angles in degrees, then the focal
        // length.
        m.cameras[f].pose = med_pose(v, v[3], v[4], v[5]);
        m.cameras[f].focal = v[6];
    }
    for (int t = 0; t < 4; ++t) {
        m.tracks[t].resize(n);
        for (uint64_t f = 0; f < n; ++f) {
            float v[30];
            // The tracks lie one after another, each with all its frames. With 100 frames, track 2
            // at frame 5 is record 205, which starts 24600 bytes into the block.
            const uint64_t at = tracks_at + (uint64_t(t) * n + f) * 120;
            for (int i = 0; i < 30; ++i) {
                v[i] = f32_at(b, at + 4 * size_t(i));
                if (v[i] != 0) m.present[t] = true;
            }
            CarFrame& c = m.tracks[t][f];
            c.body = med_pose(v, v[3], v[4], v[5]);
            for (int w = 0; w < 4; ++w) {
                // The body takes the first six values and each wheel the next six, so wheel 2
                // starts at value 18.
                const float* wv = v + 6 + 6 * w;
                // The wheel's x angle is left out of its pose and kept apart as the spin, so the
                // car can be given the two separately.
                c.wheels[w] = med_pose(wv, 0, wv[4], wv[5]);
                c.spin[w] = float(wv[3] * kDeg);
            }
        }
    }
    *this = std::move(m);
    return true;
}

bool MedMotion::load(const std::string& path) { return parse(read_file(path)); }

// A frame outside the motion falls back on the default focal length, and a focal length of 0 there
// gives a fixed 48 degrees. With a film height of 1 inch and 50 mm the result is 2 * atan(25.4 /
// 100), about 0.4975 radians.
float MedMotion::fov_y(int frame) const {
    float f = settings[1];
    if (frame >= 0 && frame < int(cameras.size()) && cameras[size_t(frame)].focal != 0) f = cameras[size_t(frame)].focal;
    if (f == 0) return 0.83775806f;
    return float(2 * std::atan(settings[3] * 25.4 / (2.0 * f)));
}

// Has to be called before a view is built, because the constructor asks the maker once and later
// changes do not reach that view.
void set_menu_aura_maker(std::function<MenuAuraHooks()> maker) { aura_maker() = std::move(maker); }

MenuCarView::MenuCarView() {
    if (aura_maker()) aura = aura_maker()();
}
// The cars go first, then the targets, which are released by explicit calls.
MenuCarView::~MenuCarView() {
    slots.clear();
    destroy_scene_targets(scene);
    destroy_render_target(output);
}

// May be called again for a new size: the old targets are destroyed first and output_texture is
// taken anew from the new output. Missing textures do not fail it; the reflection becomes plain
// grey and the cars go without the cube.
bool MenuCarView::init(int w, int h, float a) {
    width = w;
    height = h;
    aspect = a == 0 ? kDefaultAspect : a;
    destroy_scene_targets(scene);
    destroy_render_target(output);
    scene = make_scene_targets(w, h, render_res().samples);
    output = make_render_target(w, h, gfx::PixelFormat::rgba8, false, 1);
    output_texture = target_texture(output);
    if (!nut_texture_of(car_path("texture/car_viewer_reflect_texture.nut"), false, 0, reflection))
        reflection = make_solid(128, 128, 128, 255);
    cube_found = nut_texture_of(game_root() + "/data/shader/tex/shader.nut", true, 2, cube);
    if (!cube_found) std::fprintf(stderr, "menu car: no showroom cube in data/shader/tex/shader.nut (race shaders used)\n");
    initialised = true;
    return true;
}

// The part is open from before the car is constructed until its paint is done, so what loading and
// painting create is recorded in it. Both outcomes pass through end() before returning.
std::unique_ptr<Car> MenuCarView::make_car(const CarConfig& config, int tune_a, int tune_b,
                                           std::shared_ptr<GpuPart>& part) {
    part = make_shared_part();
    part->begin();
    auto car = std::make_unique<Car>();
    const bool loaded = car->load(config);
    if (loaded) {
        car->muffler_level = tune_a;
        car->height_level = tune_b;
        // Read once per run, so changing the switch later has no effect.
        static const bool no_cube = switch_starts_with("VL_MENU_CUBE", '0');
        // The car keeps a pointer to this view's cube, so it must not outlive the view.
        if (cube_found && !no_cube) car->cube_env = &cube;
        car->composite_paint();
    }
    part->end();
    if (!loaded) {
        std::fprintf(stderr, "menu car: could not load %s\n", config.car.c_str());
        part.reset();  // what the failed load made goes with it
        return nullptr;
    }
    return car;
}

// A failed load adds no slot, so the next car gets the index this one would have had. Callers with
// fixed indices should look at the result.
bool MenuCarView::add_car(const CarConfig& config, int tune_a, int tune_b) {
    Slot s;
    s.car = make_car(config, tune_a, tune_b, s.part);
    if (!s.car) return false;
    s.model = config.car;
    slots.push_back(std::move(s));
    return true;
}

// Holds an index open for a later replace_car(); render() passes over a slot without a car.
void MenuCarView::add_empty() { slots.emplace_back(); }

// The slot stays, with its track, drop and visibility, so the indices of the other slots do not
// move.
void MenuCarView::clear_car(int slot) {
    if (slot < 0 || slot >= int(slots.size())) return;
    Slot& s = slots[size_t(slot)];
    s.car.reset();
    s.part.reset();
}

// The old car is released before the new one loads, so the two are not held at once. If the load
// fails the slot is left empty, but its visibility, drop, track and offset remain for the next
// car.
bool MenuCarView::replace_car(int slot, const CarConfig& config, int tune_a, int tune_b) {
    if (slot < 0 || slot >= int(slots.size())) return false;
    Slot& s = slots[size_t(slot)];
    s.car.reset();
    s.part.reset();
    s.car = make_car(config, tune_a, tune_b, s.part);
    s.model = config.car;
    return s.car != nullptr;
}

void MenuCarView::show_car(int slot, bool shown) {
    if (slot >= 0 && slot < int(slots.size())) slots[size_t(slot)].shown = shown;
}
// The levels live on the car and not in the slot, so a replacement takes its own from
// replace_car().
void MenuCarView::set_tune(int slot, int a, int b) {
    if (slot < 0 || slot >= int(slots.size()) || !slots[size_t(slot)].car) return;
    slots[size_t(slot)].car->muffler_level = a;
    slots[size_t(slot)].car->height_level = b;
}
// A negative track returns the slot to the default choice in slot_track(), and a negative offset
// counts as 0.
void MenuCarView::set_car_track(int slot, int track, int offset) {
    if (slot < 0 || slot >= int(slots.size())) return;
    slots[size_t(slot)].track = track;
    slots[size_t(slot)].frame_offset = offset < 0 ? 0 : offset;
}
void MenuCarView::set_car_drop(int slot, float drop) {
    if (slot >= 0 && slot < int(slots.size())) slots[size_t(slot)].drop = drop;
}

// Only kinds with one of the low three bits set get through, and the hook receives the whole
// value: 8 is ignored, 9 is passed on as 9. A maker that sets load must set disp as well, since
// calling an empty std::function throws.
void MenuCarView::set_aura(int slot, int kind) {
    static const bool off = switch_starts_with("VL_MENU_AURA", '0');
    if (off || !aura.load || slot < 0 || slot >= int(slots.size()) || !slots[size_t(slot)].car || !(kind & 7)) return;
    if (aura.load()) aura.disp(slot, kind, slots[size_t(slot)].model);
}

// Playback starts at frame 0 of the new motion, but state and steps_left carry over, so a stopped
// view stays stopped until play().
bool MenuCarView::set_motion(const std::string& path, bool l) {
    loop = l;
    frame = 0;
    if (motion.load(game_root() + "/" + path)) return true;
    std::fprintf(stderr, "menu car: could not load the motion %s\n", path.c_str());
    // load() keeps the previous motion when it fails, so it is cleared here; with no frames,
    // step() moves nothing and render() draws no cars.
    motion = MedMotion{};
    return false;
}

// Ignored while a counted run is under way. Asking for 3 stores 2, since the step that finds 0
// left still moves before it stops: three frames in all.
void MenuCarView::play(int direction, int steps) {
    if (steps_left != -1) return;
    state = direction < 0 ? kBackward : kForward;
    if (steps != -1) steps_left = steps - 1;
}

void MenuCarView::step() {
    // The aura advances even when the motion is stopped or absent.
    if (aura.step) aura.step();
    const int n = motion.frames;
    if (n <= 0 || state == kStopped) return;
    bool wrapped = false;
    if (state == kForward) {
        if (++frame >= n) {
            if (!loop) {
                // Without looping the last frame stays on show instead of an index past the end.
                frame = n - 1;
                state = kStopped;
                return;
            }
            frame = 0;
            wrapped = true;
        }
    } else {
        if (--frame < 0) {
            if (!loop) {
                frame = 0;
                state = kStopped;
                return;
            }
            frame = n - 1;
            wrapped = true;
        }
    }
    // A step that wraps is not counted. With 10 frames, a run of 3 from frame 8 goes 9, 0, 1, 2
    // and so takes four steps.
    if (steps_left == -1 || wrapped) return;
    if (steps_left == 0) {
        steps_left = -1;
        state = kStopped;
    } else {
        --steps_left;
    }
}

int MenuCarView::camera_frame() const { return std::min(frame, std::max(motion.frames - 1, 0)); }

// A track set for the slot wins, limited to 3. Otherwise the first four slots take the track of
// their own index and later ones take track 0, so slot 5 follows track 0.
int MenuCarView::slot_track(int slot) const {
    const int t = slot >= 0 && slot < int(slots.size()) ? slots[size_t(slot)].track : -1;
    if (t >= 0) return std::min(t, 3);
    return slot < 4 ? slot : 0;
}

// Frames past the end wrap, but an exact multiple lands on the last frame and not on 0. With 100
// frames, frame 90 with offset 15 gives 5, and frame 99 with offset 1 gives 99.
int MenuCarView::slot_frame(int slot) const {
    const int n = motion.frames;
    int f = camera_frame();
    const int offset = slot >= 0 && slot < int(slots.size()) ? slots[size_t(slot)].frame_offset : 0;
    if (offset != 0) f += offset;
    if (n > 0 && f > n - 1) {
        f %= n;
        if (f == 0) f = n - 1;
    }
    return f;
}

// Depends on no state of the view, so the cars are lit alike in every menu. The near and far fog
// share one colour.
Lighting MenuCarView::menu_lighting() {
    Lighting l;
    const float dir[4] = {0.20306922f, 0.8122769f, -0.20306922f, 0.50767308f};
    std::memcpy(l.light_dir, dir, sizeof dir);
    const float col[4] = {0.9f, 0.9f, 0.9f, 1.0f};
    std::memcpy(l.light_col, col, sizeof col);
    const float amb[4] = {0.55f, 0.55f, 0.55f, 0.2f};
    std::memcpy(l.light_amb, amb, sizeof amb);
    const float d1[4] = {0.81838f, 0.53558f, -0.20834f, 0};
    const float d2[4] = {-0.33041f, 0.38071f, 0.86365f, 0};
    std::memcpy(l.light_dir1, d1, sizeof d1);
    std::memcpy(l.light_dir2, d2, sizeof d2);
    const float fog[4] = {0.54f, 0.61f, 0.73f, 0};
    std::memcpy(l.fog_near, fog, sizeof fog);
    std::memcpy(l.fog_far, fog, sizeof fog);
    const float fp[4] = {1000000.0f, 10000000.0f, 0, 0};
    std::memcpy(l.fog_param, fp, sizeof fp);
    std::memcpy(l.sun_col, col, sizeof col);
    const float base_amb[4] = {0.55f, 0.55f, 0.55f, 1.0f};
    std::memcpy(l.sun_amb, base_amb, sizeof base_amb);
    l.night = false;
    return l;
}

void MenuCarView::render() {
    if (!initialised || !gfx::is_valid() || gfx::query_image_state(scene.main.color) != gfx::State::valid) return;
    gfx::Pass pass;
    const RenderTarget* targets[3] = {&scene.main, &scene.hdr, &scene.aux};
    for (int i = 0; i < 3; ++i) {
        // Clearing to zero, alpha included, leaves the picture transparent where nothing is drawn,
        // and the copy below does not blend, so it keeps that alpha.
        for (int k = 0; k < 4; ++k) pass.action.colors[i].clear_value[k] = 0;
        pass.attachments.colors[i] = targets[i]->color_view;
        pass.attachments.resolves[i] = targets[i]->resolve_view;
        // With several samples the resolved picture is the one used afterwards, so the samples
        // themselves need not be kept.
        pass.action.colors[i].store = targets[i]->samples > 1 ? gfx::StoreAction::dont_care : gfx::StoreAction::store;
    }
    pass.action.depth.clear_value = 1;
    pass.attachments.depth_stencil = scene.main.depth_view;
    // The sample count is shared with other drawing code, so it is put back after the pass.
    const int saved = pass_samples();
    set_pass_samples(scene.main.samples);
    // The pass runs even without a motion, so the output is cleared and does not keep an old
    // picture.
    gfx::begin_pass(pass);
    if (motion.frames > 0) {
        const int cf = camera_frame();
        const Mat4& cam = motion.cameras[size_t(cf)].pose;
        const Vec3 eye{cam.m[12], cam.m[13], cam.m[14]};
        // The view looks along the camera pose's negative third axis: its inverse (rotation transposed).
        DMat4 view = DMat4::identity();
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) view.m[4 * c + r] = cam.m[4 * r + c];
            // Minus the dot product of each camera axis with the eye: an unrotated camera at (0,
            // 2, 5) gives the translation (0, -2, -5).
            view.m[12 + r] = -(double(cam.m[4 * r]) * eye.x + double(cam.m[4 * r + 1]) * eye.y +
                               double(cam.m[4 * r + 2]) * eye.z);
        }
        const double ys = 1.0 / std::tan(double(motion.fov_y(cf)) / 2.0);
        DMat4 proj;
        proj.m[0] = ys / aspect;
        proj.m[5] = ys;
        // With these constants clip z is 0 at distance 5 and reaches w at about 35068.
        proj.m[10] = -1.0001426;
        proj.m[11] = -1;
        proj.m[14] = -5.000713;
        const DMat4 vp = proj * view;
        const Lighting light = menu_lighting();
        std::vector<const Mat4*> poses(slots.size(), nullptr);
        // Sized before the loop and never grown, because poses holds pointers into it. Entries of
        // hidden or empty slots stay null, which keeps the aura's indices equal to the slot
        // indices.
        std::vector<Mat4> bodies(slots.size());
        for (size_t s = 0; s < slots.size(); ++s) {
            Slot& slot = slots[s];
            if (!slot.shown || !slot.car) continue;
            Car& car = *slot.car;
            const MedMotion::CarFrame& fr = motion.tracks[slot_track(int(s))][size_t(slot_frame(int(s)))];
            const float drop = slot.drop >= 0 ? slot.drop : car.height_down(car.height_mode(versus)).first;
            Mat4 body = fr.body;
            // The body sinks by the drop and the wheels, placed relative to it, rise by the same
            // amount, so on a level car they keep their height above the floor.
            body.m[13] -= drop;
            Mat4 wheels[4];
            float spin[4] = {};
            for (int w = 0; w < 4; ++w) {
                if (versus) {
                    wheels[w] = fr.wheels[w];
                    wheels[w].m[13] += drop;
                    spin[w] = fr.spin[w];
                } else {
                    // Outside versus the wheels stand straight and still: only their x and z come
                    // from the motion.
                    wheels[w] = Mat4::identity();
                    wheels[w].m[12] = fr.wheels[w].m[12];
                    wheels[w].m[13] = drop;
                    wheels[w].m[14] = fr.wheels[w].m[14];
                }
            }
            // What the car makes while drawn (its shadow's buffers) goes with it too.
            if (slot.part) slot.part->begin();
            car.set_wheel_pose(wheels, spin, nullptr);
            // Its floor piece lies at the mean of its wheels, turned with the body.
            Vec3 mean;
            for (int w = 0; w < 4; ++w) {
                const Vec3 p = car.wheel_position(w);
                mean.x += p.x, mean.y += p.y, mean.z += p.z;
            }
            DMat4 at_wheels = DMat4::identity();
            at_wheels.m[12] = mean.x * 0.25f, at_wheels.m[13] = mean.y * 0.25f, at_wheels.m[14] = mean.z * 0.25f;
            car.ground_frame = to_dmat(body) * at_wheels;
            car.ground_frame_set = true;
            car.draw(vp, to_dmat(body), eye, light, reflection, 0, -1);
            if (slot.part) slot.part->end();
            bodies[s] = body;
            poses[s] = &bodies[s];
        }
        // Drawn after the cars in the same pass; the camera's first two axes are handed over as
        // right and up.
        if (aura.has_any && aura.has_any())
            aura.draw(vp, poses, Vec3{cam.m[0], cam.m[1], cam.m[2]}, Vec3{cam.m[4], cam.m[5], cam.m[6]});
    }
    gfx::end_pass();
    set_pass_samples(saved);

    const gfx::Pipeline pip = flip_pipeline();
    if (gfx::query_view_state(output.color_view) != gfx::State::valid ||
        gfx::query_pipeline_state(pip) != gfx::State::valid)
        return;
    gfx::PassAction action;
    gfx::begin_pass(render_target_pass(output, action));
    gfx::apply_pipeline(pip);
    gfx::Bindings b;
    b.textures[0] = scene.main.texture_view;
    b.samplers[0] = sampler_clamp_linear();
    gfx::apply_bindings(b);
    gfx::draw(0, 3, 1);
    gfx::end_pass();
}

}  // namespace vl
