#include "gpu/samplers.h"

namespace vl {

namespace {

gfx::Sampler cached(gfx::Sampler& slot, gfx::Filter filter, gfx::MipFilter mip) {
    if (gfx::query_sampler_state(slot) != gfx::State::valid) {
        gfx::SamplerDesc d;
        d.min_filter = d.mag_filter = filter;
        d.mipmap_filter = mip;
        d.wrap_u = d.wrap_v = d.wrap_w = gfx::Wrap::clamp_to_edge;
        slot = gfx::make_sampler(d);
    }
    return slot;
}

}  // namespace

gfx::Sampler sampler_clamp_linear() {
    static gfx::Sampler s;
    return cached(s, gfx::Filter::linear, gfx::MipFilter::none);
}

gfx::Sampler sampler_clamp_trilinear() {
    static gfx::Sampler s;
    return cached(s, gfx::Filter::linear, gfx::MipFilter::linear);
}

gfx::Sampler sampler_clamp_nearest() {
    static gfx::Sampler s;
    return cached(s, gfx::Filter::nearest, gfx::MipFilter::none);
}

}  // namespace vl
