/*
 * Turns texture references and a few fixed wishes into GPU samplers that are shared between calls.
 * sampler_for looks a reference up by sampler_key and builds a missing entry from sampler_desc,
 * while the clamp samplers each keep one static Slot. Both paths compare gpu_generation() before
 * they use a stored id, and ask the GPU layer whether the sampler is still valid. The caches are
 * plain statics without a lock.
 */
#include "gpu/samplers.h"

#include "gpu/pass_kit.h"

#include <algorithm>
#include <map>

namespace vl {

namespace {

bool anisotropic(const NudTexRef& r) { return r.filter_a == 3 || r.filter_b == 3 || r.filter_c == 3; }

int max_anisotropy(const NudTexRef& r) { return anisotropic(r) ? std::clamp<int>(r.anisotropy, 1, 16) : 1; }

gfx::Wrap wrap_of(uint8_t code) {
    if (code == 2) return gfx::Wrap::mirrored_repeat;
    if (code == 3) return gfx::Wrap::clamp_to_edge;
    return gfx::Wrap::repeat;
}

// A sampler made once per set-up of the GPU layer: ids start over with every set-up, so an id kept from an
// earlier one could name another object.
struct Slot {
    gfx::Sampler sampler;
    uint32_t generation = 0;
};

gfx::Sampler cached(Slot& slot, gfx::Filter filter, gfx::MipFilter mip) {
    const uint32_t now = gpu_generation();
    if (slot.generation != now || gfx::query_sampler_state(slot.sampler) != gfx::State::valid) {
        gfx::SamplerDesc d;
        d.min_filter = d.mag_filter = filter;
        d.mipmap_filter = mip;
        d.wrap_u = d.wrap_v = d.wrap_w = gfx::Wrap::clamp_to_edge;
        slot.sampler = gfx::make_sampler(d);
        slot.generation = now;
    }
    return slot.sampler;
}

}  // namespace

uint64_t sampler_key(const NudTexRef& r) {
    // The key holds the clamped anisotropy, not the raw byte: without a filter code of 3 it is 1,
    // so references that differ only in an unused anisotropy byte share one sampler. The shifts
    // leave eight bits per field.
    return uint64_t{r.wrap_s} << 40 | uint64_t{r.wrap_t} << 32 | uint64_t{r.filter_a} << 24 |
           uint64_t{r.filter_b} << 16 | uint64_t{r.filter_c} << 8 | uint64_t(max_anisotropy(r));
}

gfx::SamplerDesc sampler_desc(const NudTexRef& r) {
    const bool aniso = anisotropic(r);
    gfx::SamplerDesc d;
    d.min_filter = aniso || r.filter_b > 1 ? gfx::Filter::linear : gfx::Filter::nearest;
    d.mag_filter = aniso || r.filter_a > 1 ? gfx::Filter::linear : gfx::Filter::nearest;
    d.mipmap_filter = aniso || r.filter_c > 1 ? gfx::MipFilter::linear : gfx::MipFilter::nearest;
    if (r.filter_c == 0) d.max_lod = 0.0001f;  // only level 0 is ever sampled
    d.wrap_u = wrap_of(r.wrap_s);
    d.wrap_v = wrap_of(r.wrap_t);
    d.max_anisotropy = max_anisotropy(r);
    return d;
}

gfx::Sampler sampler_for(const NudTexRef* ref) {
    static std::map<uint64_t, gfx::Sampler> cache;
    static uint32_t made_at = 0;
    if (const uint32_t now = gpu_generation(); now != made_at) {
        cache.clear();
        made_at = now;
    }
    NudTexRef def;
    def.wrap_s = def.wrap_t = 1;
    def.filter_a = def.filter_b = def.filter_c = 2;
    const NudTexRef& r = ref ? *ref : def;
    // For a new key operator[] inserts an empty sampler; its id of 0 leads to the creation below,
    // and the reference s stores the result in the map.
    gfx::Sampler& s = cache[sampler_key(r)];
    if (s.id == 0 || gfx::query_sampler_state(s) != gfx::State::valid) s = gfx::make_sampler(sampler_desc(r));
    return s;
}

gfx::Sampler sampler_clamp_linear() {
    static Slot s;
    return cached(s, gfx::Filter::linear, gfx::MipFilter::none);
}

gfx::Sampler sampler_clamp_trilinear() {
    static Slot s;
    return cached(s, gfx::Filter::linear, gfx::MipFilter::linear);
}

gfx::Sampler sampler_clamp_nearest() {
    static Slot s;
    return cached(s, gfx::Filter::nearest, gfx::MipFilter::none);
}

}  // namespace vl
