// Drawing a loaded car for one pass: its draw items are gathered into four layers by their material, then
// either queued in the installed draw sink (one entry each, in its layer's pass) or drawn at once.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/switches.h"
#include "gpu/draw_list.h"
#include "gpu/pass_kit.h"
#include "gpu/samplers.h"
#include "models/car.h"
#include "models/car_gpu.h"
#include "models/scene_pipeline.h"

namespace vl {

namespace {

bool rim_scale_old() {
    static const bool old = switch_is("VL_RIM_SCALE", "old");
    return old;
}

struct Entry {
    const DrawItem* item = nullptr;
    DMat4 matrix;                   // car space to world
    const TextureLib* lib = nullptr;
    bool body = false;              // went through the part filter (body, GT wing, rims)
};

// Everything an entry's draw needs besides the entry, built once per call.
struct CallBlock {
    const Car* car = nullptr;
    DMat4 view_proj;
    SceneVsParams vs{};
    GpuTexture env;
    GpuTexture cube;  // empty unless the car reflects a cube map
    CarPhongParams phong{};
    CarPhongRefParams phong_ref{};
    CarBodyParams body{};
    CarSimpleParams simple{};
    CarNeonParams neon{};
    float shadow_opacity = 0;
    int light_count = 0;
};

int layer_of(uint16_t word8) {
    if (!(word8 & 1)) return 0;
    if (!(word8 & 2)) return 2;
    return word8 & 8 ? 3 : 1;
}

template <class P>
void copy_lights(P& p, const Lighting& l) {
    copy4(p.light_dir, l.light_dir);
    copy4(p.light_col, l.light_col);
    copy4(p.light_amb, l.light_amb);
    copy4(p.light_dir1, l.light_dir1);
    copy4(p.light_col1, l.light_col1);
    copy4(p.light_dir2, l.light_dir2);
    copy4(p.light_col2, l.light_col2);
}

DMat4 translation(double x, double y, double z) {
    DMat4 m = DMat4::identity();
    m.m[12] = x, m.m[13] = y, m.m[14] = z;
    return m;
}

Mat4 to_float(const DMat4& d) {
    Mat4 m;
    for (int i = 0; i < 16; ++i) m.m[i] = float(d.m[i]);
    return m;
}

bool finite(const DMat4& m) {
    for (double v : m.m)
        if (!std::isfinite(v)) return false;
    return true;
}

// The world matrix an entry is drawn with: shadow meshes lie in the shadow frame, part 7 (the car's own
// shadow plate) and part 9 (its floor piece) on the road under the car.
DMat4 world_of(const Car& car, const Entry& e) {
    const uint32_t kind = e.item->material.flags & 0xFFu;
    if (kind == 10) return car.shadow_frame_for(e.matrix);
    if (!e.body || (e.item->index != 7 && e.item->index != 9)) return e.matrix;
    const bool on_contacts = car.shadow_frame_set && car.contact_centre_set;
    if (e.item->index == 9 && car.ground_frame_set) return car.ground_frame;
    if (on_contacts) {
        DMat4 f = car.shadow_frame_for(e.matrix);
        f.m[12] = car.contact_centre.x;
        f.m[13] = car.contact_centre.y;
        f.m[14] = car.contact_centre.z;
        return f;
    }
    if (e.item->index == 7)
        return car.shadow_frame_for(e.matrix) * translation(0.025, -0.25 * double(car.tire_radius), 0.127);
    return e.matrix * translation(0, -double(car.tire_radius), 0);
}

// A texture of the entry's library: the car's own ids 0, 1, 4, 5 are its composed paint targets; a
// missing or cube texture gives the fallback.
GpuTexture texture_of(const Car& car, const TextureLib* lib, uint32_t id, const GpuTexture& fallback) {
    if (lib == &car.textures) {
        const int slot = id == 0 ? 0 : id == 1 ? 1 : id == 4 ? 2 : id == 5 ? 3 : -1;
        if (slot >= 0) {
            const GpuTexture t = target_texture(car.paint_targets[slot]);
            return t.empty() ? fallback : t;
        }
    }
    const GpuTexture* t = lib ? lib->get(id) : nullptr;
    return t && !t->empty() && !t->cube ? *t : fallback;
}

void draw_entry(const CallBlock& b, const Entry& e) {
    const Car& car = *b.car;
    const DrawItem& item = *e.item;
    const NudMaterial& mat = item.material;
    const uint32_t kind = mat.flags & 0xFFu;
    const std::vector<NudTexRef>& tex = mat.textures;
    const bool own = e.lib == &car.textures;
    const bool cube = !b.cube.empty();
    const GpuTexture& env = cube ? b.cube : b.env;

    SceneVsParams vs = b.vs;
    const DMat4 world = world_of(car, e);
    const Mat4 wf = to_float(world), mvp = to_float(b.view_proj * world);
    std::memcpy(vs.world, wf.m, sizeof vs.world);
    std::memcpy(vs.mvp, mvp.m, sizeof vs.mvp);

    gfx::Bindings bind = item_bindings(item);
    int program;
    gfx::Range block;
    CarSimpleParams simple;
    const bool plate_ok_or_plain = tex.size() >= 2 && (car.plate_ok || (tex[0].id != 2 && tex[0].id != 3));
    if ((kind == 6 || kind == 8) && plate_ok_or_plain) {
        program = kind == 6 ? (cube ? kCarCubePhongRef : kCarPhongRef) : (cube ? kCarCubePhong : kCarPhong);
        bind.textures[0] = texture_of(car, e.lib, tex[0].id, car.grey).view;
        bind.textures[1] = texture_of(car, e.lib, tex[1].id, car.black).view;
        bind.textures[2] = env.view;
        bind.samplers[0] = sampler_for(&tex[0]);
        bind.samplers[1] = sampler_clamp_linear();
        bind.samplers[2] = sampler_for(&tex[1]);
        block = kind == 6 ? gfx::Range{&b.phong_ref, sizeof b.phong_ref} : gfx::Range{&b.phong, sizeof b.phong};
    } else if (kind == 12 && own && car.neon_ok) {
        program = kCarNeon;
        bind.textures[0] = car.neon_target.texture_view;
        bind.samplers[0] = sampler_for(tex.empty() ? nullptr : &tex[0]);
        block = {&b.neon, sizeof b.neon};
    } else if ((mat.flags & 0xFFFFu) == 0 && own && !tex.empty() && (tex[0].id == 0 || tex[0].id == 4)) {
        program = cube ? kCarCubeBody : kCarBody;
        const int first = tex[0].id == 0 ? 0 : 2;
        const GpuTexture paint = target_texture(car.paint_targets[first]);
        const GpuTexture spec = target_texture(car.paint_targets[first + 1]);
        bind.textures[0] = (paint.empty() ? car.grey : paint).view;
        bind.textures[1] = (spec.empty() ? car.black : spec).view;
        bind.textures[2] = env.view;
        bind.samplers[0] = sampler_for(&tex[0]);
        bind.samplers[1] = sampler_clamp_linear();
        block = {&b.body, sizeof b.body};
    } else {
        program = kCarSimple;
        GpuTexture t = tex.empty() ? car.grey : texture_of(car, e.lib, tex[0].id, car.grey);
        const uint32_t part = item.index;
        if (own && part >= 309 && part <= 320 && !car.plate.illumination.empty()) t = car.plate.illumination;
        bind.textures[0] = t.view;
        bind.samplers[0] = sampler_for(tex.empty() ? nullptr : &tex[0]);
        simple = b.simple;
        set4(simple.flags, kind == 7 ? 1.0f : 0.0f, mat.raw14 != 0 ? float(mat.raw16) / 255.0f : 0.0f,
             kind == 10 ? 1.0f : 0.0f, b.shadow_opacity);
        block = {&simple, sizeof simple};
    }

    const gfx::Pipeline pip = draw_pipeline(program, mat.blend, !(mat.raw8 & 4));
    // A shadow mesh is drawn from the buffers its corners were stretched into, once per light.
    const ShadowPiece* piece = nullptr;
    if (kind == 10)
        for (const ShadowPiece& p : car.shadow_pieces)
            if (p.item == &item) piece = &p;
    const int draws = piece && piece->valid[0] ? (b.light_count == 2 && piece->valid[1] ? 2 : 1) : 1;
    for (int d = 0; d < draws; ++d) {
        if (piece && piece->valid[d]) {
            bind.vertex_buffers[0] = piece->buffers[d];
            bind.vertex_buffer_offsets[0] = 0;
        }
        gfx::apply_pipeline(pip);
        gfx::apply_bindings(bind);
        gfx::apply_uniforms(0, {&vs, sizeof vs});
        gfx::apply_uniforms(1, block);
        gfx::draw(0, item.index_count, 1);
    }
}

}  // namespace

void Car::draw(const DMat4& view_proj, const DMat4& pose, const Vec3& eye, const Lighting& light,
               const GpuTexture& env, int out_mode, int layer) {
    // A pose that is not finite (a broken logic record) would put the car nowhere sensible: nothing is drawn.
    if (!finite(pose)) return;
    update_shadow(pose);

    std::vector<Entry> layers[4];
    const auto gather = [&](const std::vector<DrawItem>& items, const DMat4& m, const TextureLib* lib, bool body_flag) {
        for (const DrawItem& item : items) {
            const bool shadow = (item.material.flags & 0xFFu) == 10 || (body_flag && item.index == 7);
            if ((shadow_only && !shadow) || (hide_shadow && shadow)) continue;
            if (body_flag && !part_shown(int(item.index & 0xFFFFu))) continue;
            layers[layer_of(item.material.raw8)].push_back({&item, m, lib, body_flag});
        }
    };
    gather(body, pose, &textures, true);
    if (!gt_wing_items.empty()) {
        gather(gt_wing_items, pose * gt_wing_matrix, &gt_wing_textures, true);
        gather(gt_wing_end_plates, pose * gt_end_plate_matrix, &gt_wing_textures, true);
    }
    const bool old = rim_scale_old();
    const Car& r = rim_source ? *rim_source : *this;
    for (int i = 0; i < 4; ++i) {
        const int a = i < 2 ? 0 : 1;
        const int s = wheel_pos[i].x >= 0 ? 1 : 0;
        DMat4 w;
        if (wheel_pose_set) {
            for (int k = 0; k < 16; ++k) w.m[k] = wheel_matrices[i].m[k];
        } else {
            const Vec3 c = wheel_position(i);
            w = translation(c.x, c.y, c.z);
        }
        DMat4 m = pose * w;
        const int k = !old && aftermarket_wheel ? a + 2 : a;
        if (wheel_fit != 0)
            for (int e = 0; e < 4; ++e) m.m[e] *= double(tire_width[k]);
        gather(tires[s + (old ? 0 : 2 * a)], m, &tire_textures, false);

        const bool rear_rw = a == 1 && !r.rw_parts[s].empty();
        const std::vector<DrawItem>* rim = nullptr;
        const int level = run_levels[a];
        if (level == 1 || level == 2) {
            const std::vector<DrawItem>& run = rear_rw ? r.rw_parts[2 + 2 * s + level - 1] : r.wheel_parts[2 * s + level - 1];
            if (!run.empty()) rim = &run;
        }
        if (!rim) rim = rear_rw ? &r.rw_parts[s] : &r.rims[s];
        float scale = wheel_scale[k];
        if (!old && !r.aftermarket_wheel && std::fabs(wheel_scale[0] - wheel_scale[1]) < 0.04f) scale = 1.0f;
        DMat4 stretch = DMat4::identity();
        stretch.m[5] = stretch.m[10] = scale;
        gather(*rim, m * stretch, &r.rim_textures, true);
    }

    DrawSink* sink = draw_sink();
    const bool immediate = out_mode != 0 || layer != -1 || !sink;

    auto block = std::make_shared<CallBlock>();
    CallBlock& b = *block;
    b.car = this;
    b.view_proj = view_proj;
    set4(b.vs.eye, eye.x, eye.y, eye.z, 0);
    copy4(b.vs.fog_near, light.fog_near);
    copy4(b.vs.fog_far, light.fog_far);
    copy4(b.vs.fog_param, light.fog_param);
    b.env = env.empty() || env.cube ? black : env;
    if (cube_env && !cube_env->empty() && cube_env->cube) b.cube = *cube_env;
    const bool night = light.night;

    copy_lights(b.body, light);
    set4(b.body.fresnel_col, 0, 0, 0, 1);
    set4(b.body.spec_col, paint[2][0], paint[2][1], paint[2][2], 0);
    set4(b.body.vinyl_spec_col, 0.8f, 0.8f, 0.8f, 0);
    set4(b.body.key, 0, night ? 0.04f : 0.14f, paint[3][3], 0);
    set4(b.body.power, paint[3][2], night ? 2.0f : 3.0f, paint[3][1], paint[3][0]);
    copy4(b.body.env_offset, env_param);
    set4(b.body.env_color, 1.775f, -2.715f, 0, 0);
    set4(b.body.out_mode, float(out_mode), 0, 0, 0);

    copy_lights(b.phong, light);
    set4(b.phong.fresnel_col, 0, 0.1f, 0, 0);
    set4(b.phong.key, 0, 0.12f, 0.65f, 0);
    set4(b.phong.power, 100, night ? 0.0f : 2.34f, night ? 0.9f : 0.45f, 0.85f);
    copy4(b.phong.env_offset, env_param);
    set4(b.phong.env_color, 1.775f, -2.715f, 0, 0);

    copy_lights(b.phong_ref, light);
    set4(b.phong_ref.power, 21, 0, 0, 0);
    copy4(b.phong_ref.env_offset, env_param);
    set4(b.phong_ref.env_color, 1.775f, -2.715f, 0, 0);

    copy_lights(b.simple, light);
    set4(b.neon.key, neon_key, 0, 0, 0);
    b.shadow_opacity = shadow_pieces.empty() ? shadow_base : shadow_density;
    b.light_count = shadow_light_count < 0 ? 0 : shadow_light_count > 2 ? 2 : shadow_light_count;

    if (immediate) {
        std::vector<Entry>& sorted = layers[2];
        std::vector<float> keys(sorted.size());
        std::vector<size_t> order(sorted.size());
        for (size_t i = 0; i < sorted.size(); ++i) {
            const auto& c = sorted[i].item->centroid;
            const double* m = sorted[i].matrix.m;
            const float x = float(m[0] * c[0] + m[4] * c[1] + m[8] * c[2] + m[12]) - eye.x;
            const float y = float(m[1] * c[0] + m[5] * c[1] + m[9] * c[2] + m[13]) - eye.y;
            const float z = float(m[2] * c[0] + m[6] * c[1] + m[10] * c[2] + m[14]) - eye.z;
            keys[i] = x * x + y * y + z * z;
            order[i] = i;
        }
        std::sort(order.begin(), order.end(), [&](size_t l, size_t r) { return keys[l] > keys[r]; });
        std::vector<Entry> far_first;
        far_first.reserve(sorted.size());
        for (size_t i : order) far_first.push_back(sorted[i]);
        sorted.swap(far_first);
        for (int l = 0; l < 4; ++l) {
            if (layer >= 0 && layer <= 3 && l != layer) continue;
            for (const Entry& e : layers[l]) draw_entry(b, e);
        }
        return;
    }

    const double dx = pose.m[12] - eye.x, dz = pose.m[14] - eye.z;
    const float distance = float(std::sqrt(dx * dx + dz * dz));
    for (int l = 0; l < 4; ++l) {
        for (const Entry& e : layers[l]) {
            const int p = e.body ? int(e.item->index) : -1;
            const int slot = car_parts_slot(p);
            const float bias = slot < 0 ? 0.95f : car_slot_bias(slot);
            const int sub = e.body && car_part_is_effect(p) ? 4 : 1;
            sink->label = "car " + e.item->name + "/p" + std::to_string(p) + " " + std::to_string(e.item->poly_index_count);
            const float depth = sink->depth(to_float(world_of(*this, e)), e.item->object_sphere.data());
            sink->add(l, sub, depth, distance + bias, [block, e] { draw_entry(*block, e); });
        }
    }
    sink->label.clear();
}

}  // namespace vl
