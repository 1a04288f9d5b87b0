// The post-processing chain drawn for real on flat pictures: the final mix, the afterglow carried from
// picture to picture (also through pictures that do not show it), and the screen filters.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "gpu/post.h"
#include "gpu/readback.h"
#include "gpu/redraw.h"
#include "gpu/texture.h"
#include "platform/gfx.h"
#include "platform/gpu_harness.h"
#include "platform/pass_stats.h"

namespace vl {
namespace {

class GlPost : public ::testing::Test {
protected:
    // The middle pixel of a target.
    test::Rgba middle(const RenderTarget& t) {
        std::vector<uint8_t> px;
        EXPECT_TRUE(readback_rgba8(t.color, t.width, t.height, px));
        if (px.size() != size_t(t.width) * size_t(t.height) * 4) return {};
        return test::pixel(px, t.width, t.width / 2, t.height / 2);
    }

    // Every pixel of a target.
    static std::vector<uint8_t> bytes(const RenderTarget& t) {
        std::vector<uint8_t> px;
        EXPECT_TRUE(readback_rgba8(t.color, t.width, t.height, px));
        return px;
    }

    test::GfxScope scope{gfx::Backend::gl};
};

// Scene gain 1 and nothing of bloom or star: the final picture is the fog-mixed scene.
PostParams plain() {
    PostParams p;
    for (float& v : p.p) v = 0;
    p.p[1] = 1;                   // bloom key y (divides)
    p.p[4] = 1;                   // star key y
    p.p[6] = 1.0f / 1.996008f;    // scene gain
    p.p[9] = 1;                   // afterglow gain
    p.p[10] = 1;                  // afterglow keeps the last picture entirely
    return p;
}

TEST_F(GlPost, FinalMixAfterglowAndFilters) {
    ASSERT_TRUE(scope.ok());
    const GpuTexture scene = make_solid(200, 100, 50, 255);
    const GpuTexture glow = make_solid(0, 0, 0, 255);
    const GpuTexture fog = make_solid(100, 150, 200, 128);
    Post post;
    post.init(16, 8);
    ASSERT_EQ(post.targets[12].width, 16);

    PostParams p = plain();
    post.run(scene.view, glow.view, fog.view, p, 1, 0);
    gfx::commit();
    test::Rgba c = middle(post.targets[12]);
    EXPECT_NEAR(c.r, 100, 1);
    EXPECT_NEAR(c.g, 150, 1);
    EXPECT_NEAR(c.b, 200, 1);
    EXPECT_EQ(c.a, 128);  // the scene's alpha

    // A bright scene makes a star glare; with feedback 1 the afterglow keeps its cleared start.
    p.p[3] = 2.0f / 1.996008f;
    post.run(scene.view, glow.view, fog.view, p, 1, 0);
    gfx::commit();
    c = middle(post.targets[12]);
    EXPECT_NEAR(c.r, 100, 1);
    // With feedback 0 the afterglow is the current star picture, added in by the afterglow gain.
    p.p[10] = 0;
    post.run(scene.view, glow.view, fog.view, p, 1, 0);
    gfx::commit();
    const test::Rgba lit = middle(post.targets[12]);
    EXPECT_GT(lit.r, 110);
    EXPECT_NEAR(lit.b, 200, 1);  // the scene's blue is below the bright threshold
    // Back to feedback 1 and no star: the afterglow of the last picture stays.
    p.p[10] = 1;
    p.p[3] = 0;
    post.run(scene.view, glow.view, fog.view, p, 1, 0);
    gfx::commit();
    EXPECT_EQ(middle(post.targets[12]).r, lit.r);
    // A new size clears it.
    post.init(16, 8);
    post.run(scene.view, glow.view, fog.view, p, 1, 0);
    gfx::commit();
    EXPECT_NEAR(middle(post.targets[12]).r, 100, 1);

    // Screen filters of the final picture (100, 150, 200).
    EXPECT_EQ(&post.filter(1, 0), &post.targets[12]);
    const double l = (0.298912 * 100 + 0.586611 * 150 + 0.114478 * 200);
    const struct {
        int kind;
        float amount;
        double r, g, b;
    } filters[] = {
        {1, 1, l, l, l},
        {3, 1, 155, 105, 55},
        {2, 0.5f, (l + 0.157091 * 255 + 100) / 2, (l - 0.016996 * 255 + 150) / 2, (l - 0.315406 * 255 + 200) / 2},
        {5, 0, 100, 150, 200},  // radial blur without taps: the picture as it is
    };
    for (const auto& f : filters) {
        const RenderTarget& out = post.filter(f.kind, f.amount);
        gfx::commit();
        EXPECT_EQ(&out, &post.filter_target);
        c = middle(out);
        EXPECT_NEAR(c.r, f.r, 1.5) << f.kind;
        EXPECT_NEAR(c.g, f.g, 1.5) << f.kind;
        EXPECT_NEAR(c.b, f.b, 1.5) << f.kind;
        EXPECT_EQ(c.a, 255) << f.kind;
    }
    EXPECT_NEAR(middle(post.nega(0.5f)).r, 127.5, 1.5);
}

// A w x h picture whose texels run through many values in every channel (the channels apart).
GpuTexture varied(int w, int h, int seed) {
    std::vector<uint8_t> px(size_t(w) * size_t(h) * 4);
    for (size_t i = 0; i < px.size(); ++i) px[i] = uint8_t((i * 37 + size_t(seed) * 101 + i / 7 * 13) & 0xFF);
    return make_texture_rgba(w, h, px.data());
}

// Pictures that add the star and the afterglow times 0 (a day race) still carry the star into the afterglow
// that a later picture shows (the night race after it): the final pictures, by day and then at night, are the
// bytes of a chain drawn with every target, and the night picture shows the day's afterglow (it differs
// from a chain just made). Only pictures whose feedback also keeps the afterglow as it is (1) leave the star
// chain out, and change no picture by it either.
TEST_F(GlPost, TheAfterglowCarriesThroughPicturesThatDoNotShowIt) {
    ASSERT_TRUE(scope.ok());
    const GpuTexture scene = varied(64, 32, 1);
    const GpuTexture glow = varied(64, 32, 2);
    const GpuTexture fog = varied(64, 32, 3);
    auto final_bytes = [](const Post& post) { return bytes(post.targets[12]); };
    // A day whose bright parts make a strong star, shown nowhere.
    PostParams day;
    day.p[3] = 1;
    day.p[4] = 1;
    PostParams held = day;
    held.p[10] = 1;
    const auto star_passes = [] {
        int n = 0;
        for (const gfx::PassStats& s : gfx::take_pass_stats()) n += std::string(s.label) == "12_star00";
        return n;
    };
    struct Case {
        const char* what;
        PostParams before;  // three pictures of it, then one at night
        bool chain;         // the pictures before the night draw the star chain
    };
    for (const Case& c : {Case{"day", day, true}, Case{"held", held, false}}) {
        Post post, every, fresh;
        post.init(64, 32);
        every.init(64, 32);
        fresh.init(64, 32);
        every.every_target = true;
        post.run(scene.view, glow.view, fog.view, kNightPost, 1, 0);  // an afterglow to hold
        every.run(scene.view, glow.view, fog.view, kNightPost, 1, 0);
        gfx::set_pass_stats(true);
        for (int picture = 0; picture < 3; ++picture) {
            post.run(scene.view, glow.view, fog.view, c.before, 1, 0);
            gfx::commit();
            EXPECT_EQ(star_passes(), c.chain ? 1 : 0) << c.what << " " << picture;
            every.run(scene.view, glow.view, fog.view, c.before, 1, 0);
            gfx::commit();
            gfx::take_pass_stats();
            EXPECT_TRUE(final_bytes(post) == final_bytes(every)) << c.what << " " << picture;
        }
        gfx::set_pass_stats(false);
        post.run(scene.view, glow.view, fog.view, kNightPost, 1, 0);
        every.run(scene.view, glow.view, fog.view, kNightPost, 1, 0);
        fresh.run(scene.view, glow.view, fog.view, kNightPost, 1, 0);
        gfx::commit();
        const std::vector<uint8_t> night = final_bytes(post);
        EXPECT_TRUE(night == final_bytes(every)) << c.what;
        EXPECT_FALSE(night == final_bytes(fresh)) << c.what << ": no afterglow carried into the night";
    }
}

// In a picture of the stage's size the blurs' taps and the final mix's scene read land on texel centres and
// are fetched; the targets are the same bytes as the filtered reads of a full redraw give, by day and by
// night (the star chain's targets in between), over a scene of many values.
TEST_F(GlPost, FetchedReadsGiveTheBytesOfFilteredOnes) {
    ASSERT_TRUE(scope.ok());
    const GpuTexture scene = varied(1360, 768, 4);
    const GpuTexture glow = varied(1360, 768, 5);
    const GpuTexture fog = varied(1360, 768, 6);
    for (const PostParams& p : {PostParams{}, kNightPost}) {
        std::vector<uint8_t> out[2][3];
        for (int full = 0; full < 2; ++full) {
            set_full_redraw(full == 1);
            Post post;
            post.init(1360, 768);
            post.run(scene.view, glow.view, fog.view, p, 1, 0);
            gfx::commit();
            out[full][0] = bytes(post.targets[2]);
            out[full][1] = bytes(post.targets[3]);
            out[full][2] = bytes(post.targets[12]);
        }
        set_full_redraw(false);
        for (int k = 0; k < 3; ++k) {
            ASSERT_FALSE(out[0][k].empty());
            EXPECT_TRUE(out[0][k] == out[1][k]) << "target " << k << " night " << (p.p[8] != 0);
        }
    }
}

}  // namespace
}  // namespace vl
