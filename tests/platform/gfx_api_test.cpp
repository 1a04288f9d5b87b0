// The GPU layer's object and command rules, on both backends: ids, pools, state queries, live counts, hooks,
// and the refusal (with a logged reason and id 0, or a skipped draw) of everything malformed.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "gpu_harness.h"
#include "platform/gfx.h"

namespace vl {
namespace {

using namespace gfx;
using test::GfxScope;

// The vertex shader reads no attributes or uniforms, so pipelines built from this pair can draw
// without any bindings. All vertices land on one point, which is enough where only the command
// rules matter.
const char* kVs = "#version 330\nvoid main() { gl_Position = vec4(0.0, 0.0, 0.0, 1.0); }\n";
const char* kFs = "#version 330\nlayout(location = 0) out vec4 c;\nvoid main() { c = vec4(1.0); }\n";

// Turns the backend into the suffix of each test's name. GoogleTest accepts only letters, digits
// and underscores there.
std::string backend_name(const ::testing::TestParamInfo<Backend>& info) {
    return info.param == Backend::gl ? "gl" : "dummy";
}

// The parameter is the backend, so every TEST_P below runs once for each value given to the
// instantiation further down.
class GfxApi : public ::testing::TestWithParam<Backend> {};

// Shared source of buffer and image content. The tests look at sizes and not at values, and none
// of them passes more than 64 bytes from it.
uint8_t g_bytes[4096] = {};

TEST_P(GfxApi, MakesQueriesAndDestroysEveryKindOfObject) {
    GfxScope scope(GetParam());
    ASSERT_TRUE(scope.ok());
    const Buffer b = make_buffer({0, BufferType::vertex, Usage::immutable, {g_bytes, 64}, "b"});
    ImageDesc id;
    id.width = 4;
    id.height = 4;
    // A 4x4 image at 4 bytes per pixel needs exactly 4 * 4 * 4 = 64 bytes for its one level. The
    // format is left at its default, which the query below expects to be rgba8.
    id.data.mip_levels[0] = {g_bytes, 64};
    const Image im = make_image(id);
    const Sampler s = make_sampler({});
    const Shader sh = test::plain_shader(kVs, kFs);
    PipelineDesc pd;
    pd.shader = sh;
    const Pipeline p = make_pipeline(pd);
    const View v = make_view({ViewType::texture, im});
    // Failures show up as a counter and a message, so one check after all six calls covers every
    // creation and prints the latest reason.
    EXPECT_EQ(error_count(), 0u) << last_error();
    for (uint32_t id : {b.id, im.id, s.id, sh.id, p.id, v.id}) EXPECT_NE(id, 0u);

    const Counts c = pool_counts();
    EXPECT_EQ(std::vector<int>({c.buffers, c.images, c.samplers, c.shaders, c.pipelines, c.views}),
              std::vector<int>({1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(query_buffer_size(b), 64u);
    const ImageInfo info = query_image_info(im);
    EXPECT_EQ(info.width, 4);
    EXPECT_EQ(info.format, PixelFormat::rgba8);
    EXPECT_EQ(query_view_image(v).id, im.id);

    // Destroyed in the reverse order of creation, so the view goes before the image it refers to
    // and the pipeline before its shader.
    destroy_view(v);
    destroy_pipeline(p);
    destroy_shader(sh);
    destroy_sampler(s);
    destroy_image(im);
    destroy_buffer(b);
    // The local handles still carry their old ids. A query on such an id has to answer invalid,
    // even though the id is not zero.
    EXPECT_EQ(query_buffer_state(b), State::invalid);
    EXPECT_EQ(query_image_state(im), State::invalid);
    EXPECT_EQ(query_sampler_state(s), State::invalid);
    EXPECT_EQ(query_shader_state(sh), State::invalid);
    EXPECT_EQ(query_pipeline_state(p), State::invalid);
    EXPECT_EQ(query_view_state(v), State::invalid);
    const Counts z = pool_counts();
    EXPECT_EQ(z.buffers + z.images + z.samplers + z.shaders + z.pipelines + z.views, 0);
    EXPECT_EQ(error_count(), 0u) << last_error();
}

TEST_P(GfxApi, StaleAndZeroIdsAreHarmless) {
    GfxScope scope(GetParam(), [] {
        Desc d;
        // Two slots are few enough that the test can fill the pool with its second live buffer and
        // see the next request refused.
        d.buffer_pool_size = 2;
        return d;
    }());
    ASSERT_TRUE(scope.ok());
    const BufferDesc bd{16, BufferType::vertex, Usage::dynamic, {}, "dyn"};
    const Buffer a = make_buffer(bd);
    destroy_buffer(a);
    destroy_buffer(a);        // twice
    destroy_buffer(Buffer{}); // zero
    destroy_view(View{12345});
    const Buffer b = make_buffer(bd);  // takes the freed slot
    // The two buffers follow one another in the same slot, yet their ids must differ. That
    // difference is what lets the layer tell the old handle from the new one.
    EXPECT_NE(a.id, b.id);
    EXPECT_EQ(query_buffer_state(a), State::invalid);
    EXPECT_EQ(query_buffer_state(b), State::valid);
    destroy_buffer(a);  // the stale id must not free the slot's new owner
    EXPECT_EQ(query_buffer_state(b), State::valid);
    // Only b is alive here, so one of the two slots is free: the next buffer fits and the one
    // after it does not.
    EXPECT_EQ(pool_counts().buffers, 1);
    // Destroying a dead, zero or made-up id is silent and does not count as an error.
    EXPECT_EQ(error_count(), 0u);

    // A full pool refuses with a reason.
    EXPECT_NE(make_buffer(bd).id, 0u);
    EXPECT_EQ(make_buffer(bd).id, 0u);
    EXPECT_NE(last_error().find("pool"), std::string::npos) << last_error();
    EXPECT_EQ(pool_sizes().buffers, 2);
}

struct BadCase {
    const char* what;
    std::function<uint32_t()> make;  // returns the id made
};

// Each entry aims at one broken rule and keeps the rest of its description acceptable, so that the
// refusal comes from the rule named. When adding a case, fill in the other fields accordingly.
TEST_P(GfxApi, RefusesMalformedDescriptionsWithAReason) {
    GfxScope scope(GetParam());
    ASSERT_TRUE(scope.ok());
    const Shader good = test::plain_shader(kVs, kFs);
    ImageDesc att;
    att.width = att.height = 8;
    att.color_attachment = true;
    const Image target = make_image(att);
    ImageDesc msaa = att;
    msaa.sample_count = 4;
    const Image ms_image = make_image(msaa);
    ASSERT_NE(ms_image.id, 0u) << last_error();
    ImageDesc gone = att;
    // This keeps the id of an image that is destroyed at once, for the case that asks for a view
    // of it.
    const Image dead = make_image(gone);
    destroy_image(dead);

    const std::vector<BadCase> cases = {
        {"buffer of 0 bytes", [] { return make_buffer({}).id; }},
        {"immutable buffer without content",
         [] { return make_buffer({64, BufferType::vertex, Usage::immutable, {}, nullptr}).id; }},
        {"content larger than the buffer",
         [] { return make_buffer({16, BufferType::index, Usage::dynamic, {g_bytes, 32}, nullptr}).id; }},
        {"image of no size", [] { return make_image({}).id; }},
        {"image beyond 16384", [] {
             // One past the limit of 16384. The small height and the attachment flag, which
             // permits an image without content, leave the width as the only thing wrong.
             ImageDesc d;
             d.width = 16385;
             d.height = 4;
             d.color_attachment = true;
             return make_image(d).id;
         }},
        {"cube that is not square", [] {
             ImageDesc d;
             d.type = ImageType::cube;
             d.width = 8;
             d.height = 4;
             // Dynamic images may start without content, so the missing data is not what gets this
             // description refused. The mip level and multisampling cases do the same.
             d.usage = Usage::dynamic;
             return make_image(d).id;
         }},
        {"more mip levels than the size has", [] {
             ImageDesc d;
             d.width = d.height = 4;
             // A 4x4 image has three levels, 4x4, 2x2 and 1x1, so four is one too many.
             d.num_mipmaps = 4;
             d.usage = Usage::dynamic;
             return make_image(d).id;
         }},
        {"immutable image without content", [] {
             ImageDesc d;
             d.width = d.height = 4;
             return make_image(d).id;
         }},
        {"level content of the wrong size", [] {
             ImageDesc d;
             d.width = d.height = 4;
             // The level takes 4 * 4 * 4 = 64 bytes. A short level must be refused before it is
             // uploaded, or the upload would read past the caller's data.
             d.data.mip_levels[0] = {g_bytes, 60};
             return make_image(d).id;
         }},
        {"BC1 level of the wrong size", [] {
             ImageDesc d;
             d.width = d.height = 8;
             d.format = PixelFormat::bc1;
             d.data.mip_levels[0] = {g_bytes, 16};  // 8x8 BC1 takes 4 blocks of 8 bytes
             return make_image(d).id;
         }},
        {"multisampled image that is no attachment", [] {
             ImageDesc d;
             d.width = d.height = 4;
             d.sample_count = 4;
             d.usage = Usage::dynamic;
             return make_image(d).id;
         }},
        {"sample count of 3", [] {
             ImageDesc d;
             d.width = d.height = 4;
             d.color_attachment = true;
             // Sample counts are powers of two. The colour attachment flag is set so that the
             // count itself is what gets refused.
             d.sample_count = 3;
             return make_image(d).id;
         }},
        {"depth format as a colour attachment", [] {
             ImageDesc d;
             d.width = d.height = 4;
             d.format = PixelFormat::depth_stencil;
             d.color_attachment = true;
             return make_image(d).id;
         }},
        {"compressed colour attachment", [] {
             ImageDesc d;
             d.width = d.height = 4;
             d.format = PixelFormat::bc3;
             d.color_attachment = true;
             return make_image(d).id;
         }},
        {"attachment with content", [] {
             ImageDesc d;
             d.width = d.height = 4;
             d.color_attachment = true;
             d.data.mip_levels[0] = {g_bytes, 64};
             return make_image(d).id;
         }},
        {"anisotropy 17", [] {
             SamplerDesc d;
             // Both filters are linear because anisotropy with nearest filters is refused by a
             // separate rule, covered by the next case. Here only the value 17 is at fault.
             d.min_filter = d.mag_filter = Filter::linear;
             d.max_anisotropy = 17;
             return make_sampler(d).id;
         }},
        {"anisotropy with nearest filters", [] {
             SamplerDesc d;
             d.max_anisotropy = 4;
             return make_sampler(d).id;
         }},
        {"shader without sources", [] { return make_shader({}).id; }},
        {"uniform block of 20 bytes", [] {
             ShaderDesc d;
             d.vertex_source = kVs;
             d.fragment_source = kFs;
             // 20 bytes is one 16-byte vec4 and a quarter of another, so the block is not a whole
             // number of vec4 rows. The shader sources are present and are not the reason for the
             // refusal.
             d.uniform_blocks[0] = {Stage::vertex, 20, "params"};
             return make_shader(d).id;
         }},
        {"pair naming an undeclared texture", [] {
             ShaderDesc d;
             d.vertex_source = kVs;
             d.fragment_source = kFs;
             d.samplers[0].stage = Stage::fragment;
             // The pair refers to texture slot 3 and sampler slot 0. Slot 0 has a sampler declared
             // just above, while no texture is declared at all.
             d.texture_samplers[0] = {Stage::fragment, 3, 0, "tex"};
             return make_shader(d).id;
         }},
        {"pipeline without a shader", [] { return make_pipeline({}).id; }},
        {"pipeline with 5 colours", [&] {
             PipelineDesc d;
             d.shader = good;
             d.color_count = 5;
             return make_pipeline(d).id;
         }},
        {"stencil without a stencil format", [&] {
             PipelineDesc d;
             d.shader = good;
             // This format holds depth only, so there are no stencil bits for the enabled test to
             // use.
             d.depth.format = PixelFormat::depth;
             d.stencil.enabled = true;
             return make_pipeline(d).id;
         }},
        {"blending into a depth format", [&] {
             PipelineDesc d;
             d.shader = good;
             d.colors[0].format = PixelFormat::depth;
             return make_pipeline(d).id;
         }},
        {"view of a destroyed image", [&] { return make_view({ViewType::texture, dead}).id; }},
        {"texture view of a multisampled image", [&] { return make_view({ViewType::texture, ms_image}).id; }},
        {"depth view of a colour image", [&] {
             return make_view({ViewType::depth_stencil_attachment, target}).id;
         }},
        {"attachment view of a level the image lacks", [&] {
             // The last value is the mip level. The target has a single level, so 0 is its only
             // usable index and 1 is just past the end.
             return make_view({ViewType::color_attachment, target, 1}).id;
         }},
    };
    for (const BadCase& c : cases) {
        const uint64_t before = error_count();
        EXPECT_EQ(c.make(), 0u) << c.what;
        // Exactly one error is expected per refusal, so a call that logs twice for the same fault
        // fails here as well.
        EXPECT_EQ(error_count(), before + 1) << c.what;
        EXPECT_FALSE(last_error().empty()) << c.what;
    }
    // Refused objects must not keep a pool slot. The two images are those made before the table;
    // the destroyed one no longer counts.
    const Counts n = pool_counts();
    EXPECT_EQ(n.buffers, 0);
    EXPECT_EQ(n.images, 2);  // target and ms_image
    EXPECT_EQ(n.views, 0);
}

TEST_P(GfxApi, HooksSeeEveryMakeAndDestroyAndChain) {
    GfxScope scope(GetParam());
    ASSERT_TRUE(scope.ok());
    // The hooks are lambdas without captures, so each set finds its own log through the user
    // pointer that is handed back to it.
    struct Log {
        std::vector<std::string> events;
    } outer, inner;
    Hooks first;
    first.user = &outer;
    // The comparison becomes "1" for an image that was made and "0" for a refused one, so the log
    // also shows the outcome.
    first.make_image = [](const ImageDesc&, Image im, void* u) {
        static_cast<Log*>(u)->events.push_back("image " + std::to_string(im.id != 0));
    };
    install_hooks(first);
    // A second set that records buffers and views and passes images on to the set it replaced.
    static Hooks prev;
    Hooks second;
    second.user = &inner;
    second.make_buffer = [](const BufferDesc&, Buffer b, void* u) {
        static_cast<Log*>(u)->events.push_back("buffer " + std::to_string(b.id != 0));
    };
    second.make_image = [](const ImageDesc& d, Image im, void* u) {
        static_cast<Log*>(u)->events.push_back("image");
        // The older hook gets its own user pointer and not the one passed in here, otherwise its
        // entry would land in the inner log. The check allows for a replaced set that has no image
        // hook.
        if (prev.make_image) prev.make_image(d, im, prev.user);
    };
    second.destroy_view = [](View, void* u) { static_cast<Log*>(u)->events.push_back("destroy view"); };
    // Installing returns the set that was active. It is kept in a static variable because the
    // lambda above cannot capture, and it is assigned before the first image is made.
    prev = install_hooks(second);

    make_buffer({16, BufferType::vertex, Usage::stream, {}, nullptr});
    make_buffer({});  // refused: the hook sees id 0
    ImageDesc d;
    d.width = d.height = 2;
    d.color_attachment = true;
    const Image im = make_image(d);
    const View v = make_view({ViewType::texture, im});
    destroy_view(v);
    destroy_view(v);  // dead: no hook

    EXPECT_EQ(inner.events, std::vector<std::string>({"buffer 1", "buffer 0", "image", "destroy view"}));
    // The outer log holds just the image, because the second set forwards nothing else. Making the
    // view leaves no entry in either log, as neither set has a hook for it.
    EXPECT_EQ(outer.events, std::vector<std::string>({"image 1"}));
    // The user pointers refer to logs on this function's stack, so the hooks are removed before
    // those logs go out of scope.
    install_hooks({});
}

TEST_P(GfxApi, CommandsOutOfOrderAreRefusedAndSkipped) {
    GfxScope scope(GetParam());
    ASSERT_TRUE(scope.ok());
    const test::Target t = test::make_target(8, 8);
    const test::Target t2 = test::make_target(4, 4);
    PipelineDesc pd;
    pd.shader = test::plain_shader(kVs, kFs);
    // The pass below has a colour attachment and no depth, and a pipeline must agree with its pass
    // on the depth format.
    pd.depth.format = PixelFormat::none;
    const Pipeline pip = make_pipeline(pd);
    ASSERT_NE(pip.id, 0u) << last_error();
    Pass pass;
    pass.attachments.colors[0] = t.color;

    struct Step {
        const char* what;
        std::function<void()> run;
    };
    const std::vector<Step> steps = {
        {"draw outside a pass", [] { draw(0, 3); }},
        {"pipeline outside a pass", [&] { apply_pipeline(pip); }},
        {"end without a pass", [] { end_pass(); }},
        {"attachments of two sizes", [&] {
             Pass p;
             p.attachments.colors[0] = t.color;
             p.attachments.colors[1] = t2.color;
             begin_pass(p);
             end_pass();
         }},
        {"a pass inside a pass", [&] {
             // The inner begin is refused and leaves the outer pass open, so a single end closes
             // it. The check after each step proves that no pass remains.
             begin_pass(pass);
             begin_pass(pass);
             end_pass();
         }},
        {"pipeline whose depth format the pass lacks", [&] {
             PipelineDesc with_depth = pd;
             with_depth.depth.format = PixelFormat::depth_stencil;
             const Pipeline p2 = make_pipeline(with_depth);
             begin_pass(pass);
             apply_pipeline(p2);
             draw(0, 3);  // skipped without a second message of its own kind
             end_pass();
         }},
        {"uniforms the shader does not declare", [&] {
             begin_pass(pass);
             apply_pipeline(pip);
             float f[4] = {};
             apply_uniforms(0, {f, sizeof f});
             end_pass();
         }},
        {"read-back inside a pass", [&] {
             uint8_t px[4];
             begin_pass(pass);
             read_image(t.image, 0, 0, 1, 1, px);
             end_pass();
         }},
        {"read-back outside the image", [&] {
             uint8_t px[4 * 4];
             // Columns 6 to 9 are asked for, but the image is 8 wide. The array does fit the 4x1
             // request, so only the position is wrong.
             read_image(t.image, 6, 6, 4, 1, px);
         }},
        {"read-back of a float image", [&] {
             const test::Target f = test::make_target(2, 2, PixelFormat::rgba16f);
             uint8_t px[16];
             read_image(f.image, 0, 0, 2, 2, px);
         }},
    };
    for (const Step& s : steps) {
        const uint64_t before = error_count();
        s.run();
        // A step may contain several calls that are refused, so any rise in the count is enough.
        EXPECT_GT(error_count(), before) << s.what;
        // Each step has to end outside a pass, since the next one starts from that state.
        EXPECT_FALSE(in_pass()) << s.what;
    }

    // A complete pass with a valid pipeline draws without complaint.
    const uint64_t before = error_count();
    begin_pass(pass);
    apply_pipeline(pip);
    draw(0, 3);
    draw(0, 0);  // nothing to draw is no error
    end_pass();
    commit();
    EXPECT_EQ(error_count(), before) << last_error();
}

TEST_P(GfxApi, BindingsMustMatchThePipeline) {
    GfxScope scope(GetParam());
    ASSERT_TRUE(scope.ok());
    ShaderDesc sd;
    sd.vertex_source =
        "#version 330\nlayout(location = 0) in vec2 pos;\nvoid main() { gl_Position = vec4(pos, 0.0, 1.0); }\n";
    sd.fragment_source =
        "#version 330\nuniform sampler2D tex;\nlayout(location = 0) out vec4 c;\n"
        "void main() { c = texture(tex, vec2(0.5)); }\n";
    sd.textures[0].stage = Stage::fragment;
    sd.samplers[0].stage = Stage::fragment;
    // Links texture slot 0 and sampler slot 0 to the combined sampler2D uniform; the name must
    // match the one in the GLSL source.
    sd.texture_samplers[0] = {Stage::fragment, 0, 0, "tex"};
    PipelineDesc pd;
    pd.shader = make_shader(sd);
    pd.layout.attrs[0].format = VertexFormat::float2;
    pd.depth.format = PixelFormat::none;
    const Pipeline pip = make_pipeline(pd);
    ASSERT_NE(pip.id, 0u) << last_error();
    const test::Target t = test::make_target(4, 4);
    const test::Target src = test::make_target(4, 4);
    // Three vertices of one float2 attribute take 3 * 8 = 24 bytes, exactly enough for the draw of
    // three vertices below.
    const Buffer vb = make_buffer({24, BufferType::vertex, Usage::immutable, {g_bytes, 24}, nullptr});
    const Buffer ib = make_buffer({12, BufferType::index, Usage::immutable, {g_bytes, 12}, nullptr});
    const Sampler smp = make_sampler({});
    ImageDesc cd;
    cd.type = ImageType::cube;
    cd.width = cd.height = 1;
    // Six faces of one 4-byte pixel each make 24 bytes.
    cd.data.mip_levels[0] = {g_bytes, 24};
    const View cube_view = make_view({ViewType::texture, make_image(cd)});

    Bindings good;
    good.vertex_buffers[0] = vb;
    good.textures[0] = src.texture;
    good.samplers[0] = smp;
    Pass pass;
    pass.attachments.colors[0] = t.color;

    // Runs a whole pass with the given bindings and returns how many errors it added. The pass is
    // closed each time, so a refused attempt does not affect the next.
    auto attempt = [&](const Bindings& b) {
        const uint64_t before = error_count();
        begin_pass(pass);
        apply_pipeline(pip);
        apply_bindings(b);
        draw(0, 3);
        end_pass();
        return error_count() - before;
    };
    EXPECT_EQ(attempt(good), 0u) << last_error();

    Bindings no_vb = good;
    no_vb.vertex_buffers[0] = {};
    Bindings index_as_vertex = good;
    index_as_vertex.vertex_buffers[0] = ib;
    Bindings stray_index = good;
    // The pipeline is set up without an index type, so supplying an index buffer is a mismatch and
    // is not quietly ignored.
    stray_index.index_buffer = ib;
    Bindings no_sampler = good;
    no_sampler.samplers[0] = {};
    Bindings cube_for_2d = good;
    cube_for_2d.textures[0] = cube_view;
    Bindings attachment_view = good;
    // This is the same image as in the good bindings, reached through its attachment view. The
    // kind of view decides, not the image behind it.
    attachment_view.textures[0] = src.color;
    for (const Bindings* b : {&no_vb, &index_as_vertex, &stray_index, &no_sampler, &cube_for_2d, &attachment_view})
        EXPECT_EQ(attempt(*b), 2u) << "the bindings and then the draw are refused";

    // A texture whose image is gone is refused, not drawn from.
    destroy_image(src.image);
    // The texture view itself was not destroyed, so the bindings still carry its id. The image
    // behind it has to be checked each time bindings are applied.
    EXPECT_EQ(attempt(good), 2u);
}

// A pipeline whose vertex stage reads one 16-byte uniform block, "vs_params", and no depth.
Pipeline offset_pipeline() {
    ShaderDesc sd;
    sd.vertex_source =
        "#version 330\nlayout(std140) uniform vs_params { vec4 offset; };\n"
        "void main() { gl_Position = offset; }\n";
    sd.fragment_source = kFs;
    // The size is that of the single vec4 in the std140 block, and the name has to equal the
    // block's name in the source above.
    sd.uniform_blocks[0] = {Stage::vertex, 16, "vs_params"};
    PipelineDesc pd;
    pd.shader = make_shader(sd);
    pd.depth.format = PixelFormat::none;
    return make_pipeline(pd);
}

TEST_P(GfxApi, UniformsMustComeInTheirDeclaredSize) {
    GfxScope scope(GetParam());
    ASSERT_TRUE(scope.ok());
    const Pipeline pip = offset_pipeline();
    ASSERT_NE(pip.id, 0u) << last_error();
    const test::Target t = test::make_target(4, 4);
    Pass pass;
    pass.attachments.colors[0] = t.color;
    float v[8] = {};
    begin_pass(pass);
    apply_pipeline(pip);
    uint64_t before = error_count();
    draw(0, 3);  // the block was never applied
    EXPECT_EQ(error_count(), before + 1);
    // The array really holds 32 bytes, so the pointer and size are sound. They are refused because
    // the size must equal the declared 16; a larger one is not cut down.
    apply_uniforms(0, {v, 32});
    EXPECT_EQ(error_count(), before + 2);
    apply_uniforms(0, {v, 16});
    before = error_count();
    draw(0, 3);
    EXPECT_EQ(error_count(), before) << last_error();
    end_pass();
}

TEST_P(GfxApi, BufferWritesStayInsideTheBuffer) {
    GfxScope scope(GetParam());
    ASSERT_TRUE(scope.ok());
    const Buffer dyn = make_buffer({64, BufferType::vertex, Usage::dynamic, {}, nullptr});
    const Buffer imm = make_buffer({64, BufferType::vertex, Usage::immutable, {g_bytes, 64}, nullptr});
    uint64_t before = error_count();
    // Ends exactly at the buffer's last byte, 60 + 4 = 64, which is allowed. Starting at 61 below
    // would end at 65.
    write_buffer(dyn, 60, {g_bytes, 4});
    update_buffer(dyn, {g_bytes, 64});
    EXPECT_EQ(error_count(), before) << last_error();
    write_buffer(dyn, 61, {g_bytes, 4});
    // Added as size_t, this offset and 16 give 8, which looks like a valid end in a 64-byte
    // buffer. The range check must therefore not rely on the plain sum.
    write_buffer(dyn, size_t(-8), {g_bytes, 16});  // an offset that would wrap around
    update_buffer(imm, {g_bytes, 4});
    EXPECT_EQ(error_count(), before + 3);

    // Appends are 4-byte aligned, restart each frame and refuse what does not fit.
    EXPECT_EQ(append_buffer(dyn, {g_bytes, 10}), 0);
    EXPECT_EQ(append_buffer(dyn, {g_bytes, 10}), 12);
    EXPECT_EQ(append_buffer(dyn, {g_bytes, 40}), 24);
    EXPECT_EQ(append_buffer(dyn, {g_bytes, 4}), -1);
    commit();
    EXPECT_EQ(append_buffer(dyn, {g_bytes, 64}), 0);
}

// The profiler's per-picture figures: what reached the GPU in the last committed frame, refusals left out.
TEST_P(GfxApi, FrameStatsCountTheLastCommittedFrame) {
    GfxScope scope(GetParam());
    ASSERT_TRUE(scope.ok());
    const Pipeline pip = offset_pipeline();
    ASSERT_NE(pip.id, 0u) << last_error();
    const test::Target t = test::make_target(4, 4), t2 = test::make_target(2, 2);
    Pass pass;
    pass.attachments.colors[0] = t.color;
    Pass mismatched;
    mismatched.attachments.colors[0] = t.color;
    mismatched.attachments.colors[1] = t2.color;
    float v[4] = {};
    auto counts = [] {
        const FrameStats s = last_frame_stats();
        return std::vector<int>{s.passes, s.draws, s.pipelines, s.bindings, s.uniforms};
    };

    begin_pass(mismatched);  // refused: no pass
    end_pass();
    begin_pass(pass);
    apply_pipeline(pip);
    // The shader has no vertex inputs or textures, so empty bindings match it and count as one
    // applied set.
    apply_bindings({});
    draw(0, 3);  // refused: the uniform block is missing
    apply_uniforms(0, {v, sizeof v});
    draw(0, 3);
    draw(0, 3);
    draw(0, 0);  // nothing to draw
    end_pass();
    EXPECT_EQ(counts(), std::vector<int>(5, 0)) << "nothing is known before the frame is committed";
    commit();
    // One pass, since the mismatched one was refused, and two of the four draw calls: the first
    // lacked its uniforms and the last had no vertices. Pipeline, bindings and uniforms were
    // applied once each.
    EXPECT_EQ(counts(), (std::vector<int>{1, 2, 1, 1, 1}));
    begin_pass(pass);
    end_pass();
    EXPECT_EQ(counts(), (std::vector<int>{1, 2, 1, 1, 1})) << "the frame being recorded does not count yet";
    commit();
    // A commit replaces the figures and does not add to them. An empty pass still counts as a
    // pass.
    EXPECT_EQ(counts(), (std::vector<int>{1, 0, 0, 0, 0}));
}

TEST_P(GfxApi, CountsAndQueriesAnswerBeforeSetUp) {
    // Puts the layer into its state before set-up, whatever ran earlier in the process.
    shutdown();
    EXPECT_FALSE(is_valid());
    EXPECT_EQ(query_backend(), Backend::none);
    const Counts c = pool_counts();
    EXPECT_EQ(c.buffers + c.images + c.samplers + c.shaders + c.pipelines + c.views, 0);
    EXPECT_EQ(query_buffer_state(Buffer{1}), State::invalid);
    EXPECT_EQ(make_buffer({16, BufferType::vertex, Usage::dynamic, {}, nullptr}).id, 0u);
    // Set up only now, halfway through, so the checks above see no backend and those below see a
    // live one.
    GfxScope scope(GetParam());
    ASSERT_TRUE(scope.ok());
    EXPECT_EQ(query_backend(), GetParam());
    EXPECT_EQ(native_device(), nullptr);
    EXPECT_TRUE(supports_samples(PixelFormat::rgba8, 1));
    // A block-compressed format can be sampled but not rendered to, which rules out multisampling
    // as well.
    EXPECT_FALSE(supports_samples(PixelFormat::bc1, 4));
    EXPECT_TRUE(query_pixel_format(PixelFormat::rgba16f).render);
    EXPECT_FALSE(query_pixel_format(PixelFormat::bc1).render);
    EXPECT_TRUE(query_pixel_format(PixelFormat::bc1).sample);
    EXPECT_GE(query_limits().max_image_size_2d, 4096);
}

INSTANTIATE_TEST_SUITE_P(Backends, GfxApi, ::testing::Values(Backend::gl, Backend::dummy), backend_name);

TEST(GfxLevels, LevelSizesFollowTheFormat) {
    struct Case {
        PixelFormat f;
        int w, h;
        size_t bytes;
    };
    // Block formats round both sides up to whole 4x4 blocks, of 8 bytes for BC1 and 16 for BC2 and
    // BC3. So 5x4 in BC2 is 2 * 1 * 16 = 32, 4x9 in BC3 is 1 * 3 * 16 = 48, and even 1x1 in BC1
    // takes a full 8. A side of zero gives zero bytes.
    for (const Case& c : std::vector<Case>{{PixelFormat::rgba8, 3, 5, 60},
                                           {PixelFormat::rgba16f, 2, 2, 32},
                                           {PixelFormat::bc1, 1, 1, 8},
                                           {PixelFormat::bc1, 8, 8, 32},
                                           {PixelFormat::bc2, 5, 4, 32},
                                           {PixelFormat::bc3, 4, 9, 48},
                                           {PixelFormat::r8, 7, 1, 7},
                                           {PixelFormat::rgba8, 0, 4, 0}})
        EXPECT_EQ(image_level_bytes(c.f, c.w, c.h), c.bytes) << int(c.f) << " " << c.w << "x" << c.h;
}

TEST(GfxDummy, SupportsSampleCountsUpToItsLimit) {
    Desc d;
    // The limit is inclusive: 2 and 4 samples are supported, 8 is not.
    d.dummy_max_samples = 4;
    GfxScope scope(Backend::dummy, d);
    ASSERT_TRUE(scope.ok());
    EXPECT_TRUE(supports_samples(PixelFormat::rgba8, 2));
    EXPECT_TRUE(supports_samples(PixelFormat::depth_stencil, 4));
    EXPECT_FALSE(supports_samples(PixelFormat::rgba8, 8));
    uint8_t px[4];
    const test::Target t = test::make_target(1, 1);
    // The rectangle and the array both fit the 1x1 image, yet the read reports failure, so callers
    // have to check the result on this backend.
    EXPECT_FALSE(read_image(t.image, 0, 0, 1, 1, px));
}

}  // namespace
}  // namespace vl
