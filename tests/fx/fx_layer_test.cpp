// The effect layer on the dummy GPU backend: the hash, the quad builders, the pipeline table, the batch's
// buffer and its draws into the deferred draw list, and the effect text file.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "data/folders.h"
#include "fixtures/effect_writer.h"
#include "fixtures/fake_game.h"
#include "fx/fx_layer.h"
#include "gpu/draw_list.h"
#include "gpu/resolution.h"
#include "platform/gfx.h"

namespace vl {
namespace {

// Copies of the descriptors given to the make hooks, in order of creation, so a test can check by
// index what the layer asked the backend for.
struct Made {
    std::vector<gfx::PipelineDesc> pipelines;
    std::vector<gfx::BufferDesc> buffers;
};

class FxLayer : public ::testing::Test {
protected:
    void SetUp() override {
        gfx::Desc desc;
        desc.backend = gfx::Backend::dummy;
        ASSERT_TRUE(gfx::setup(desc));
        gfx::Hooks h;
        h.user = &made;
        h.make_pipeline = [](const gfx::PipelineDesc& d, gfx::Pipeline, void* u) {
            static_cast<Made*>(u)->pipelines.push_back(d);
        };
        h.make_buffer = [](const gfx::BufferDesc& d, gfx::Buffer, void* u) {
            static_cast<Made*>(u)->buffers.push_back(d);
        };
        gfx::install_hooks(h);
    }
    // Undoes the global state a test may have set. Sinks are locals of the test bodies and already
    // gone here, so the pointer is cleared before anything could queue into one. The hooks go
    // before shutdown, while made still exists.
    void TearDown() override {
        set_draw_sink(nullptr);
        set_pass_samples(1);
        gfx::install_hooks({});
        gfx::shutdown();
    }
    Made made;
};

TEST(FxRand, ThirtyOneBitsAndTheSameForTheSameInputs) {
    // Values worked out separately from the hash's definition.
    EXPECT_EQ(fx_rand31(0, 0, 0, 0), 274253433u);
    EXPECT_EQ(fx_rand31(1, 2, 3, 4), 1721998785u);
    EXPECT_EQ(fx_rand31(~0u, ~0u, ~0u, ~0u), 1506994848u);
    std::set<uint32_t> seen;
    for (uint32_t i = 0; i < 1000; ++i) {
        // The fourth argument wraps: it is 4294967295 at i = 15 and 0 at i = 16, so the run
        // crosses the unsigned limit.
        const uint32_t v = fx_rand31(i, 7, i * 3, 0xFFFFFFF0u + i);
        EXPECT_LT(v, 1u << 31);
        EXPECT_EQ(v, fx_rand31(i, 7, i * 3, 0xFFFFFFF0u + i));
        seen.insert(v);
    }
    EXPECT_GT(seen.size(), 990u);  // a hash, not a handful of values
}

// One quad is two triangles, vertices 0 to 2 and 3 to 5. Vertices 1 and 5 are the same corner, as
// are 2 and 4, so the triangles share that diagonal.
TEST(FxQuad, CornersUvAndOrderOfASquare) {
    std::vector<FxVertex> v;
    const float colour[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    fx_quad(v, {0, 0, 0}, 2, 0, {1, 0, 0}, {0, 1, 0}, colour);
    ASSERT_EQ(v.size(), 6u);
    const float want[6][4] = {{-1, -1, 0, 0}, {1, -1, 1, 0}, {-1, 1, 0, 1}, {1, 1, 1, 1}, {-1, 1, 0, 1}, {1, -1, 1, 0}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(v[i].pos[0], want[i][0], 1e-6) << i;
        EXPECT_NEAR(v[i].pos[1], want[i][1], 1e-6) << i;
        EXPECT_EQ(v[i].pos[2], 0);
        EXPECT_EQ(v[i].uv[0], want[i][2]) << i;
        EXPECT_EQ(v[i].uv[1], want[i][3]) << i;
        EXPECT_EQ(v[i].color[3], 0.4f);
    }
    // Turned a quarter, at (5, 0, 0) in the plane of x and z: the (0,0) corner moves to +right, -up.
    v.clear();
    // Turning (-1, -1) by 90 degrees gives (1, -1) in right and up. Right is x and up is z here,
    // so around x 5 the corner lands at x 6, z -1.
    fx_quad(v, {5, 0, 0}, 2, 1.5707964f, {1, 0, 0}, {0, 0, 1}, colour);
    EXPECT_NEAR(v[0].pos[0], 6, 1e-6);
    EXPECT_NEAR(v[0].pos[2], -1, 1e-6);
}

TEST(FxQuad, TiltedBillboardCellsAndRotation) {
    struct Case {
        int cell;
        float u0, u1, half_width;
    };
    // Columns are cell, u0, u1 and half width. The width does not follow from the u range: cells 2
    // and 5 both take half the texture, yet only cell 2 halves the width. Cell 1 mirrors u, and -3
    // gives the same as 0.
    const Case cases[] = {{0, 0, 1, 1}, {1, 1, 0, 1}, {2, 0, 0.5f, 0.5f}, {5, 0.5f, 1, 1},
                          {7, 0.25f, 0.5f, 0.5f}, {12, 0.75f, 1, 0.5f}, {-3, 0, 1, 1}};
    for (const Case& c : cases) {
        TiltBillboard b;
        b.pos = {10, 0, 0};
        b.size = 2;
        b.cell = c.cell;
        tilt_rows(0, 0, b.rows);
        std::vector<FxVertex> v;
        tilt_quad(v, b, {1, 0, 0}, {0, 1, 0});
        ASSERT_EQ(v.size(), 6u);
        EXPECT_NEAR(v[0].pos[0], 10 - c.half_width, 1e-6) << c.cell;
        EXPECT_NEAR(v[0].pos[1], -1, 1e-6) << c.cell;
        EXPECT_NEAR(v[3].pos[0], 10 + c.half_width, 1e-6) << c.cell;
        EXPECT_EQ(v[0].uv[0], c.u0) << c.cell;
        EXPECT_EQ(v[1].uv[0], c.u1) << c.cell;
        EXPECT_EQ(v[2].uv[1], 1) << c.cell;
    }
    // Rows of a quarter turn about x: y goes to z, z to -y.
    Vec3 rows[3];
    tilt_rows(1.5707964f, 0, rows);
    EXPECT_NEAR(rows[1].z, 1, 1e-6);
    EXPECT_NEAR(rows[2].y, -1, 1e-6);
    EXPECT_NEAR(rows[0].x, 1, 1e-6);
    TiltBillboard b;
    b.size = 2;
    std::copy(rows, rows + 3, b.rows);
    std::vector<FxVertex> v;
    // The corner (-1, -1) takes its up part from rows[1], now (0, 0, 1): -1 times that gives y 0
    // and z -1.
    tilt_quad(v, b, {1, 0, 0}, {0, 1, 0});
    EXPECT_NEAR(v[0].pos[1], 0, 1e-6);  // the up half turned into z
    EXPECT_NEAR(v[0].pos[2], -1, 1e-6);
}

TEST(FxQuad, MoveTowardsTheImageByAFraction) {
    std::vector<FxVertex> v(4);
    for (int i = 0; i < 4; ++i) v[i].pos[0] = float(i);
    Mat4 m = Mat4::identity();
    m.m[12] = 10;  // translation
    m.m[5] = 2;    // y doubled
    for (auto& x : v) x.pos[1] = 1;
    auto moved = v;
    fx_move(moved, 0, 4, m, 0);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(moved[i].pos[0], v[i].pos[0]);
    // First 1 and count 2 touch vertices 1 and 2 alone. At fraction 1 a vertex lands on its image:
    // (1, 1) goes to (1 + 10, 1 * 2) = (11, 2).
    fx_move(moved, 1, 2, m, 1);
    EXPECT_EQ(moved[0].pos[0], 0);
    EXPECT_EQ(moved[1].pos[0], 11);
    EXPECT_EQ(moved[1].pos[1], 2);
    EXPECT_EQ(moved[2].pos[0], 12);
    EXPECT_EQ(moved[3].pos[0], 3);
    // The image of (3, 1) is (13, 2), and half the way there is (8, 1.5).
    fx_move(moved, 3, 100, m, 0.5f);  // cut at the end
    EXPECT_EQ(moved[3].pos[0], 8);
    EXPECT_EQ(moved[3].pos[1], 1.5f);
    fx_move(moved, 4, 1, m, 1);  // starts at the end: nothing
    fx_move(moved, ~size_t{0}, ~size_t{0}, m, 1);
    EXPECT_EQ(moved[3].pos[0], 8);
}

TEST_F(FxLayer, PipelinesOfOneSampleClassWithTheirBlendAndDepth) {
    // A count between two classes takes the lower one: 3 samples give class 1 and 7 give class 2,
    // while 16 gives class 3 and not 4.
    EXPECT_EQ(fx_sample_class(0), 0);
    EXPECT_EQ(fx_sample_class(3), 1);
    EXPECT_EQ(fx_sample_class(4), 2);
    EXPECT_EQ(fx_sample_class(7), 2);
    EXPECT_EQ(fx_sample_class(16), 3);
    fx_init_pipelines(gfx::PixelFormat::rgba8, 4);
    // Three blends, each with and without a depth test: the pair for blend b is at 2 * b and 2 * b
    // + 1.
    ASSERT_EQ(made.pipelines.size(), 6u);
    for (int i = 0; i < 6; ++i) {
        const gfx::PipelineDesc& d = made.pipelines[i];
        EXPECT_EQ(d.sample_count, 4);
        // A vertex is nine floats, 36 bytes. The third attribute starts at 28, which leaves the
        // last 8 bytes for two floats.
        EXPECT_EQ(d.layout.buffers[0].stride, 36);
        EXPECT_EQ(d.layout.attrs[2].offset, 28);
        EXPECT_EQ(d.color_count, 3);
        EXPECT_EQ(d.colors[1].format, gfx::PixelFormat::rgba16f);
        EXPECT_FALSE(d.depth.write_enabled);
        EXPECT_EQ(d.depth.compare, i % 2 ? gfx::CompareFunc::always : gfx::CompareFunc::less_equal);
        EXPECT_EQ(d.colors[2].blend.dst_factor_rgb, made.pipelines[i].colors[0].blend.dst_factor_rgb);
    }
    using F = gfx::BlendFactor;
    // With source alpha 0.4 over a target alpha of 0.5 and the usual adding, the rows leave 0.4,
    // then 0.4 + 0.5 * 0.6 = 0.7, then 0.4 * 0.4 + 0.5 = 0.66.
    const struct {
        F src_a, dst_rgb, dst_a;
    } want[3] = {{F::one, F::one, F::zero},
                 {F::one, F::one_minus_src_alpha, F::one_minus_src_alpha},
                 {F::src_alpha, F::one, F::one}};
    for (int b = 0; b < 3; ++b) {
        const gfx::BlendState& s = made.pipelines[b * 2].colors[0].blend;
        EXPECT_TRUE(s.enabled);
        EXPECT_EQ(s.src_factor_rgb, F::src_alpha) << b;
        EXPECT_EQ(s.dst_factor_rgb, want[b].dst_rgb) << b;
        EXPECT_EQ(s.src_factor_alpha, want[b].src_a) << b;
        EXPECT_EQ(s.dst_factor_alpha, want[b].dst_a) << b;
    }
    EXPECT_NE(fx_pipeline(2, FxBlend::Alpha, false).id, 0u);
    EXPECT_EQ(fx_pipeline(0, FxBlend::Add, true).id, 0u);  // other classes wait for first use
    // Made again on a second call, without keeping the first set alive.
    const gfx::Pipeline first = fx_pipeline(2, FxBlend::Add, true);
    fx_init_pipelines(gfx::PixelFormat::rgba8, 4);
    EXPECT_NE(fx_pipeline(2, FxBlend::Add, true).id, first.id);
    // Handles fetched before a second fx_init_pipelines are dead after it, so a caller has to ask
    // fx_pipeline again instead of keeping one.
    EXPECT_EQ(gfx::query_pipeline_state(first), gfx::State::invalid);
}

TEST_F(FxLayer, BatchBufferGrowsOnlyWhenTooSmallAndComesBackAfterRelease) {
    FxBatch b;
    b.init(3);
    ASSERT_TRUE(b.ready());
    EXPECT_EQ(b.capacity, 3u);
    // 216 bytes are six vertices of 36 bytes, though the capacity stays 3. Ten vertices below take
    // exactly 360.
    EXPECT_EQ(gfx::query_buffer_size({b.buffer}), 216u);
    ASSERT_FALSE(made.buffers.empty());
    EXPECT_EQ(made.buffers.back().usage, gfx::Usage::stream);
    const uint32_t first = b.buffer;
    b.init(2);
    EXPECT_EQ(b.buffer, first);
    EXPECT_EQ(b.capacity, 3u);
    b.init(10);
    EXPECT_NE(b.buffer, first);
    EXPECT_EQ(gfx::query_buffer_size({b.buffer}), 360u);
    EXPECT_EQ(gfx::query_buffer_state({first}), gfx::State::invalid);

    // The buffer went with a race's GPU objects: the next draw makes it again at the same capacity.
    gfx::destroy_buffer({b.buffer});
    GpuTexture tex = make_solid(255, 255, 255, 255);
    std::vector<FxVertex> v(6);
    DrawSink sink;
    set_draw_sink(&sink);
    const uint64_t errors = gfx::error_count();
    // b.buffer still holds the id of the destroyed buffer, so draw has to ask for the buffer's
    // state and not just test the id for zero.
    b.draw(v, &tex, FxBlend::Add, DMat4::identity(), 24);
    EXPECT_TRUE(b.ready());
    EXPECT_EQ(gfx::query_buffer_size({b.buffer}), 360u);
    EXPECT_EQ(gfx::error_count(), errors);  // no write into the dead buffer
    EXPECT_EQ(sink.entries().size(), 1u);
}

TEST_F(FxLayer, PartsQueueByLayerOrDrawAtOnce) {
    set_pass_samples(2);
    DrawSink sink;
    set_draw_sink(&sink);
    FxBatch b;
    b.init(12);
    GpuTexture tex = make_solid(255, 255, 255, 255);
    std::vector<FxVertex> v(18);  // 6 beyond the capacity are dropped
    // Each part is texture, first vertex, count and layer. Twelve vertices fit, so the second part
    // keeps 12 - 6 = 6 of its 100 and the fourth, starting at 12, has none left. Layers 13, 24 and
    // 39 remain.
    const FxPart parts[] = {
        {&tex, 0, 6, 13},    // before the near cars
        {&tex, 6, 100, 24},  // cut to the 6 uploaded
        {nullptr, 0, 6, 30}, // no texture
        {&tex, 12, 6, 40},   // beyond what was uploaded
        {&tex, 0, 6, 39},
    };
    b.draw_parts(v, parts, FxBlend::Alpha, DMat4::identity(), false);
    EXPECT_NE(fx_pipeline(1, FxBlend::Add, true).id, 0u);  // the pass's class made on first use
    ASSERT_EQ(sink.entries().size(), 3u);
    EXPECT_EQ(sink.entries()[0].slot, 3);
    EXPECT_EQ(sink.entries()[0].sub, 0);
    EXPECT_EQ(sink.entries()[0].label, "fx tex13 6");
    EXPECT_EQ(sink.entries()[1].sub, 3);
    // The priority is the layer over 100, so 24 becomes 0.24, and the label carries the layer and
    // the number of vertices.
    EXPECT_FLOAT_EQ(sink.entries()[1].prio, 0.24f);
    EXPECT_EQ(sink.entries()[1].z, 0);
    EXPECT_EQ(sink.entries()[1].label, "fx tex24 6");
    EXPECT_EQ(sink.entries()[2].sub, 0);
    EXPECT_TRUE(sink.label.empty());

    // A negative layer draws at once even while a list is active; an empty list draws nothing.
    const uint64_t before = gfx::error_count();
    const FxPart now[] = {{&tex, 0, 6, -1}};
    b.draw_parts(v, now, FxBlend::Add, DMat4::identity(), true);
    EXPECT_EQ(sink.entries().size(), 3u);
    EXPECT_GT(gfx::error_count(), before);  // it tried to draw, and no pass is open
    b.draw_parts({}, parts, FxBlend::Add, DMat4::identity(), true);
    EXPECT_EQ(sink.entries().size(), 3u);
    FxBatch never;
    never.draw_parts(v, parts, FxBlend::Add, DMat4::identity(), true);
    EXPECT_EQ(sink.entries().size(), 3u);
}

class FxFileLoad : public FxLayer {
protected:
    test::FakeGame game;
    void SetUp() override {
        FxLayer::SetUp();
        set_game_root(game.root());
    }
    void TearDown() override {
        set_game_root("");
        FxLayer::TearDown();
    }
};

TEST_F(FxFileLoad, RecordsUntilTheEndOrTheFirstFault) {
    // The only texture on disk is id 7 in a.nut; the draws for b.nut and for id 8 below name
    // things that do not exist.
    game.write("data/effect/common_effect/nut/a.nut", test::solid_nut({7}, {255, 0, 0, 255}));
    // Nine numbers per vertex: x y z, r g b a, u v. The third vertex has alpha 0.5 and uv (0, 1).
    const std::string three = " 0 0 0 1 1 1 1 0 0  1 0 0 1 1 1 1 1 0\n 0 1 0 1 1 1 0.5 0 1\n";
    struct Case {
        std::string text;
        bool ok;
        size_t draws;
    };
    // Loading checks the text, not the textures: b.nut does not exist and still counts. The
    // unknown word glow passes as well, so the fourth case keeps its first draw and fails on the
    // second, which stops after four numbers.
    const Case cases[] = {
        {"draw a.nut 7 add 3" + three, true, 1},
        {"", true, 0},
        {"drew a.nut 7 add 3" + three, false, 0},
        {"draw a.nut 7 glow 3" + three + "draw a.nut 7 add 3 0 0 0 1", false, 1},
        {"draw a.nut 7 add x" + three, false, 0},
        {"draw a.nut 7 add 3" + three + "draw b.nut 9 alpha 3" + three, true, 2},
    };
    for (const Case& c : cases) {
        const std::string path = game.write("fx.txt", c.text);
        FxFile f;
        EXPECT_EQ(f.load(path), c.ok) << c.text;
        EXPECT_EQ(f.draws.size(), c.draws) << c.text;
    }
    FxFile f;
    ASSERT_TRUE(f.load(game.write("fx.txt", "draw a.nut 7 add 3" + three + "draw b.nut 9 alpha 3" + three +
                                                "draw a.nut 8 blend 3" + three)));
    ASSERT_EQ(f.draws.size(), 3u);
    EXPECT_EQ(f.draws[0].blend, FxBlend::Add);
    EXPECT_EQ(f.draws[1].blend, FxBlend::Alpha);
    EXPECT_EQ(f.draws[2].blend, FxBlend::Alpha);
    EXPECT_EQ(f.libs.size(), 2u);  // one library per distinct file name
    EXPECT_EQ(f.draws[2].lib, 0u);
    EXPECT_EQ(f.draws[0].vertices[2].color[3], 0.5f);
    EXPECT_EQ(f.draws[0].vertices[1].uv[0], 1);
    EXPECT_EQ(f.draws[0].batch.capacity, 6u);
    EXPECT_FALSE(FxFile{}.load(game.path("missing.txt")));
    EXPECT_FALSE(FxFile{}.load(game.make_dir("a_folder")));

    // Only the draw whose texture exists is queued, with its id as the layer.
    DrawSink sink;
    set_draw_sink(&sink);
    // The second draw lacks its file and the third its id in a.nut, so the first alone is queued,
    // at 7 / 100 = 0.07.
    f.draw(DMat4::identity());
    ASSERT_EQ(sink.entries().size(), 1u);
    EXPECT_FLOAT_EQ(sink.entries()[0].prio, 0.07f);
}

}  // namespace
}  // namespace vl
