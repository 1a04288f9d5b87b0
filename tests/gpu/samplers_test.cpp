/*
 * Checks how the settings in a texture reference become a sampler description and a lookup key,
 * and how samplers are shared by that key. The first test works on plain values and needs no
 * graphics layer; the second sets up the dummy backend twice, because cached handles must not
 * outlive the layer that made them.
 */
#include <gtest/gtest.h>

#include "gpu/samplers.h"
#include "platform/gfx.h"

namespace vl {
namespace {

// The texture id defaults to 1, so most cases vary just the sampling settings.
NudTexRef ref(uint8_t wrap_u, uint8_t wrap_v, uint8_t filter_a, uint8_t filter_b, uint8_t mip, uint8_t aniso,
              uint32_t id = 1) {
    NudTexRef r;
    r.id = id;
    r.wrap_s = wrap_u;
    r.wrap_t = wrap_v;
    r.filter_a = filter_a;
    r.filter_b = filter_b;
    r.filter_c = mip;
    r.anisotropy = aniso;
    return r;
}

TEST(Samplers, TextureReferenceSettingsChooseFiltersWrapsAndAnisotropy) {
    using F = gfx::Filter;
    using M = gfx::MipFilter;
    using W = gfx::Wrap;
    struct Case {
        NudTexRef r;
        F min, mag;
        M mip;
        bool level0_only;
        int aniso;
        W u, v;
    };
    // filter_a picks the magnifying filter and filter_b the minifying one: the pair 2, 1 gives
    // linear mag and nearest min. Anisotropy 40 is capped at 16, and 9 with nearest filters gives
    // 1. Wrap 2 mirrors, 3 clamps, and 0 and 4 repeat.
    const Case cases[] = {
        {ref(1, 1, 1, 1, 0, 0), F::nearest, F::nearest, M::nearest, true, 1, W::repeat, W::repeat},
        {ref(1, 1, 2, 1, 1, 0), F::nearest, F::linear, M::nearest, false, 1, W::repeat, W::repeat},
        {ref(1, 1, 1, 2, 2, 0), F::linear, F::nearest, M::linear, false, 1, W::repeat, W::repeat},
        {ref(1, 1, 0, 0, 3, 40), F::linear, F::linear, M::linear, false, 16, W::repeat, W::repeat},
        {ref(1, 1, 3, 0, 0, 0), F::linear, F::linear, M::linear, true, 1, W::repeat, W::repeat},
        {ref(1, 1, 1, 1, 1, 9), F::nearest, F::nearest, M::nearest, false, 1, W::repeat, W::repeat},
        {ref(3, 2, 2, 2, 2, 0), F::linear, F::linear, M::linear, false, 1, W::clamp_to_edge, W::mirrored_repeat},
        {ref(0, 4, 2, 2, 2, 0), F::linear, F::linear, M::linear, false, 1, W::repeat, W::repeat},
    };
    for (const Case& c : cases) {
        const gfx::SamplerDesc d = sampler_desc(c.r);
        const std::string what = "case key " + std::to_string(sampler_key(c.r));
        EXPECT_EQ(d.min_filter, c.min) << what;
        EXPECT_EQ(d.mag_filter, c.mag) << what;
        EXPECT_EQ(d.mipmap_filter, c.mip) << what;
        // A tiny max_lod pins sampling to level 0; the cases with mip setting 0 expect it.
        EXPECT_EQ(d.max_lod == 0.0001f, c.level0_only) << what;
        EXPECT_EQ(d.max_anisotropy, c.aniso) << what;
        EXPECT_EQ(d.wrap_u, c.u) << what;
        EXPECT_EQ(d.wrap_v, c.v) << what;
    }
    // One byte per setting, wrap_u highest and anisotropy lowest; the anisotropy byte holds the
    // resulting value, so 0 is stored as 1.
    EXPECT_EQ(sampler_key(ref(1, 2, 3, 4, 5, 0)), 0x010203040501ull);
    EXPECT_EQ(sampler_key(ref(1, 2, 3, 4, 5, 0)), sampler_key(ref(1, 2, 3, 4, 5, 1)));  // both anisotropy 1
}

TEST(Samplers, OneSamplerPerSettingKeptUntilTheLayerIsSetUpAnew) {
    for (int round = 0; round < 2; ++round) {
        gfx::Desc d;
        d.backend = gfx::Backend::dummy;
        ASSERT_TRUE(gfx::setup(d));
        const NudTexRef a = ref(2, 3, 2, 2, 2, 0, 10), b = ref(2, 3, 2, 2, 2, 0, 11), c = ref(1, 1, 2, 2, 2, 0);
        const gfx::Sampler sa = sampler_for(&a);
        EXPECT_EQ(gfx::query_sampler_state(sa), gfx::State::valid);
        EXPECT_EQ(sampler_for(&b).id, sa.id);  // differs only in the texture id
        EXPECT_NE(sampler_for(&c).id, sa.id);
        EXPECT_EQ(sampler_for(nullptr).id, sampler_for(&c).id);  // the default reference is c's setting
        EXPECT_EQ(sampler_clamp_linear().id, sampler_clamp_linear().id);
        EXPECT_NE(sampler_clamp_nearest().id, sampler_clamp_trilinear().id);
        // One for a and b, one for c and the null reference, and three clamp samplers; the
        // repeated calls above added none.
        EXPECT_EQ(gfx::pool_counts().samplers, 5);
        gfx::shutdown();
    }
}

}  // namespace
}  // namespace vl
