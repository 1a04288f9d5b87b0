// A car's paint compositing (paint colours, vinyl and specular maps composed once into four targets, the
// neon pattern tinted into its target) and the rim sharing of story characters' cars.
#include <cstdlib>
#include <cstring>

#include "gpu/samplers.h"
#include "base/switches.h"
#include "models/car.h"
#include "models/car_gpu.h"

namespace vl {

namespace {

// A 2D texture of the library, or the fallback when the id is missing or a cube map.
const GpuTexture& flat_or(const TextureLib& lib, uint32_t id, const GpuTexture& fallback) {
    const GpuTexture* t = lib.get(id);
    return t && !t->empty() && !t->cube ? *t : fallback;
}

// Runs one compositor over the whole target: clears it to the given colour, binds count views from
// slot 0 upwards and hands params to uniform slot 0. The views must stand in the order of the
// names given to make_compositor, since they are matched by slot.
void full_screen_pass(const RenderTarget& target, const float (&clear)[4], gfx::Pipeline pip,
                      const gfx::View* textures, int count, gfx::Range params) {
    // A target that was not made, or a compositor asked for before init_pipelines, makes the pass
    // a no-op.
    if (target.color.id == 0 || pip.id == 0) return;
    gfx::PassAction action;
    std::memcpy(action.colors[0].clear_value, clear, sizeof clear);
    gfx::begin_pass(render_target_pass(target, action));
    gfx::apply_pipeline(pip);
    gfx::Bindings b;
    for (int i = 0; i < count; ++i) b.textures[i] = textures[i];
    b.samplers[0] = sampler_clamp_linear();
    gfx::apply_bindings(b);
    gfx::apply_uniforms(0, params);
    // No vertex buffer is bound: the vertex stage derives (-1,-1), (3,-1) and (-1,3) from the
    // vertex number, one triangle that covers the target.
    gfx::draw(0, 3, 1);
    gfx::end_pass();
}

}  // namespace

void Car::composite_paint() {
    if (plate_ok) plate.composite();
    if (neon_ok) {
        NeonBlendParams p{{neon_color[0], neon_color[1], neon_color[2], 1}};
        const gfx::View shape[1] = {neon_texture.view};
        full_screen_pass(neon_target, {0, 0, 0, 0}, car_neon_blend_pipeline(), shape, 1, {&p, sizeof p});
    }
    const TextureLib* libs[2] = {&aero_textures, &bonnet_textures};
    // Layer 0 writes targets 0 (colour) and 1 (specular) from the aero textures; layer 1 writes 2
    // and 3 from the bonnet textures and takes black for both vinyl maps.
    for (int layer = 0; layer < 2; ++layer) {
        const TextureLib& lib = *libs[layer];
        const GpuTexture& u = layer == 0 ? flat_or(vinyl_textures, 0, black) : black;
        const GpuTexture& w = layer == 0 ? flat_or(vinyl_textures, 1, black) : black;
        const gfx::View mask = flat_or(lib, 2, black).view;

        BlendParams colour{};
        for (int c = 0; c < 3; ++c) colour.vinyl1[c] = colour.vinyl2[c] = 1.0f;
        std::memcpy(colour.body1, paint[0], sizeof colour.body1);
        std::memcpy(colour.body2, paint[1], sizeof colour.body2);
        const gfx::View colour_textures[4] = {flat_or(lib, 0, white).view, mask, u.view, w.view};
        full_screen_pass(paint_targets[2 * layer], {0, 0, 0, 1}, car_blend_pipeline(), colour_textures, 4,
                         {&colour, sizeof colour});

        SpecParams spec{{paint[3][2], 3, paint[3][1], paint[3][0]}};
        const gfx::View spec_textures[4] = {flat_or(lib, 1, black).view, mask, u.view, black.view};
        full_screen_pass(paint_targets[2 * layer + 1], {0, 0, 0, 1}, car_spec_pipeline(), spec_textures, 4,
                         {&spec, sizeof spec});
    }
}

// Shares either by pointer (rim_source, which is borrowed, so the source must outlive its use) or,
// in mode 1, by merging the source's textures into this car's. Any other outcome undoes an earlier
// merge at the end.
void Car::share_rim_textures(const Car& source, bool share) {
    static const int mode = [] {
        const std::string v = env_text("VL_RIM_SHARE");
        if (v == "off") return 0;
        if (v == "id") return 1;
        if (v == "all") return 3;
        return 2;
    }();
    if (config.car.rfind("CRC_", 0) != 0) return;
    const bool self = &source == this;
    if (self || mode == 3) {
        rim_source = self || mode < 2 ? nullptr : &source;
    } else {
        rim_source = mode > 1 && share ? &source : nullptr;
        if (mode == 1 && share) {
            // The merge is already up to date; a new rim_generation in the source forces it to be
            // redone.
            if (rim_texture_source == &source && rim_source_generation == source.rim_generation) return;
            // The car's own set is saved before the first merge only. Saving it again later would
            // store a mixture, and the restore below could not bring the own rims back.
            if (!rim_texture_source) shared_rim_textures = rim_textures;
            // Starting from the saved set keeps textures of an earlier source from piling up.
            rim_textures = shared_rim_textures;
            // Where both cars have the same id, the source's texture wins.
            for (const auto& [id, t] : source.rim_textures.textures) rim_textures.textures[id] = t;
            rim_textures.files.insert(rim_textures.files.end(), source.rim_textures.files.begin(),
                                      source.rim_textures.files.end());
            rim_texture_source = &source;
            rim_source_generation = source.rim_generation;
            return;
        }
    }
    if (rim_texture_source) {
        rim_textures = shared_rim_textures;
        rim_texture_source = nullptr;
    }
}

}  // namespace vl
