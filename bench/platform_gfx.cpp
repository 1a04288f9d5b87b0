// Cost per draw call through the GPU layer against the same draws issued as raw OpenGL calls, in one run.
// Heavy draws (argument 1) bind a vertex buffer at an offset, an index buffer at an offset, one of two
// textures and a sampler, and write a vertex and a fragment uniform block; light draws (argument 0) change
// only the buffer offsets, with one texture and the uniforms written once. Each draws 36 indices of a
// one-pixel mesh, so rasterising costs next to nothing and the CPU side is what is measured. The raw path
// makes only the calls that change between draws, with a mapped uniform ring like the layer's, as careful
// hand-written GL would. The two paths alternate inside each iteration; "ratio" is the median of the
// iterations' layer / raw times (the machine's load moves single figures). A third figure is the layer's
// own work per draw on the dummy backend (no driver below). Runs on SDL's offscreen video driver when no
// display is set.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gfx.h"
#include "platform/gl_api.h"
#include "platform/window.h"

namespace {

using namespace vl;

const char* kVs =
    "#version 330\n"
    "layout(location = 0) in vec3 pos;\n"
    "layout(location = 1) in vec2 uv_in;\n"
    "layout(std140) uniform vs_params { mat4 mvp; };\n"
    "out vec2 uv;\n"
    "void main() { uv = uv_in; gl_Position = mvp * vec4(pos, 1.0); }\n";
const char* kFs =
    "#version 330\n"
    "in vec2 uv;\n"
    "uniform sampler2D tex;\n"
    "layout(std140) uniform fs_params { vec4 tint; };\n"
    "layout(location = 0) out vec4 o;\n"
    "void main() { o = texture(tex, uv) * tint; }\n";

constexpr int kDraws = 2000;
constexpr int kIndices = 36;
constexpr int kMeshes = 4;  // meshes packed in one buffer at 256-byte steps

struct Scene {
    gfx::Pipeline pipeline;
    gfx::Shader shader;
    gfx::Buffer vb, ib;
    gfx::View tex[2];
    gfx::Image tex_image[2];
    gfx::Sampler smp;
    gfx::Image target;
    gfx::View target_view;
    float mvp[16] = {0.01f, 0, 0, 0, 0, 0.01f, 0, 0, 0, 0, 0.01f, 0, -0.99f, 0.99f, 0.5f, 1};
    float tint[4] = {1, 1, 1, 1};
};

// kMeshes tiny cubes (8 vertices of position and texture coordinate, 36 indices), each at a 256-byte step.
std::vector<uint8_t> mesh_vertices() {
    std::vector<uint8_t> bytes(256 * kMeshes);
    for (int m = 0; m < kMeshes; ++m) {
        float* v = reinterpret_cast<float*>(bytes.data() + 256 * m);
        for (int i = 0; i < 8; ++i) {
            v[i * 5 + 0] = (i & 1) ? 0.5f : -0.5f;
            v[i * 5 + 1] = (i & 2) ? 0.5f : -0.5f;
            v[i * 5 + 2] = (i & 4) ? 0.5f : -0.5f;
            v[i * 5 + 3] = v[i * 5 + 4] = 0.5f;
        }
    }
    return bytes;
}

std::vector<uint8_t> mesh_indices() {
    std::vector<uint8_t> bytes(256 * kMeshes);
    const uint16_t faces[kIndices] = {0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1,
                                      2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3};
    for (int m = 0; m < kMeshes; ++m) std::memcpy(bytes.data() + 256 * m, faces, sizeof faces);
    return bytes;
}

bool open_gl(Scene& s, std::string& error) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    window::Desc wd;
    wd.hidden = true;
    wd.width = 64;
    wd.height = 64;
    if (!window::open(wd, &error)) return false;
    gfx::Desc d;
    d.uniform_buffer_size = 16 << 20;
    if (!gfx::setup(d)) {
        error = "no GPU layer";
        return false;
    }
    gfx::ShaderDesc sd;
    sd.vertex_source = kVs;
    sd.fragment_source = kFs;
    sd.uniform_blocks[0] = {gfx::Stage::vertex, 64, "vs_params"};
    sd.uniform_blocks[1] = {gfx::Stage::fragment, 16, "fs_params"};
    sd.textures[0].stage = gfx::Stage::fragment;
    sd.samplers[0].stage = gfx::Stage::fragment;
    sd.texture_samplers[0] = {gfx::Stage::fragment, 0, 0, "tex"};
    s.shader = gfx::make_shader(sd);
    gfx::PipelineDesc pd;
    pd.shader = s.shader;
    pd.layout.buffers[0].stride = 20;
    pd.layout.attrs[0] = {0, 0, gfx::VertexFormat::float3};
    pd.layout.attrs[1] = {0, 12, gfx::VertexFormat::float2};
    pd.index_type = gfx::IndexType::uint16;
    pd.depth.format = gfx::PixelFormat::none;
    pd.cull_mode = gfx::CullMode::back;
    s.pipeline = gfx::make_pipeline(pd);

    const std::vector<uint8_t> vbytes = mesh_vertices(), ibytes = mesh_indices();
    s.vb = gfx::make_buffer({0, gfx::BufferType::vertex, gfx::Usage::immutable, {vbytes.data(), vbytes.size()}, "vb"});
    s.ib = gfx::make_buffer({0, gfx::BufferType::index, gfx::Usage::immutable, {ibytes.data(), ibytes.size()}, "ib"});
    for (int t = 0; t < 2; ++t) {
        std::vector<uint8_t> px(16 * 16 * 4, static_cast<uint8_t>(100 + 50 * t));
        gfx::ImageDesc id;
        id.width = id.height = 16;
        id.data.mip_levels[0] = {px.data(), px.size()};
        s.tex_image[t] = gfx::make_image(id);
        s.tex[t] = gfx::make_view({gfx::ViewType::texture, s.tex_image[t]});
    }
    s.smp = gfx::make_sampler({});
    gfx::ImageDesc td;
    td.width = td.height = 16;
    td.color_attachment = true;
    s.target = gfx::make_image(td);
    s.target_view = gfx::make_view({gfx::ViewType::color_attachment, s.target});
    if (gfx::error_count() != 0) {
        error = gfx::last_error();
        return false;
    }
    return true;
}

Scene& scene() {
    static Scene s;
    static bool ok = [] {
        std::string error;
        const bool good = open_gl(s, error);
        if (!good) std::fprintf(stderr, "bench: %s\n", error.c_str());
        return good;
    }();
    if (!ok) std::exit(1);
    return s;
}

bool g_heavy = true;

// kDraws draws through the layer, inside one pass.
void layer_draws(Scene& s) {
    gfx::Pass p;
    p.attachments.colors[0] = s.target_view;
    gfx::begin_pass(p);
    gfx::apply_pipeline(s.pipeline);
    gfx::Bindings b;
    b.vertex_buffers[0] = s.vb;
    b.index_buffer = s.ib;
    b.samplers[0] = s.smp;
    for (int i = 0; i < kDraws; ++i) {
        b.vertex_buffer_offsets[0] = 256 * (i % kMeshes);
        b.index_buffer_offset = 256 * ((i / 2) % kMeshes);
        b.textures[0] = s.tex[g_heavy ? i & 1 : 0];
        gfx::apply_bindings(b);
        if (g_heavy || i == 0) {
            s.mvp[12] = -0.99f + 0.001f * static_cast<float>(i % 16);
            gfx::apply_uniforms(0, {s.mvp, sizeof s.mvp});
            gfx::apply_uniforms(1, {s.tint, sizeof s.tint});
        }
        gfx::draw(0, kIndices);
    }
    gfx::end_pass();
    gfx::finish();
}

// The same draws as raw GL calls on GL objects of their own (program, vertex array, buffers, textures,
// sampler, framebuffer, uniform ring) in the same context.
struct RawGl {
    GLuint program = 0, vao = 0, vb = 0, ib = 0, tex[2] = {}, smp = 0, fbo = 0, ubo = 0;
    size_t ubo_pos = 0;
    size_t align = 256;
    uint8_t* map = nullptr;
    static constexpr size_t kUbo = 16 << 20;
};

GLuint compile(GLenum kind, const char* src) {
    const GLuint sh = gl::CreateShader(kind);
    gl::ShaderSource(sh, 1, &src, nullptr);
    gl::CompileShader(sh);
    return sh;
}

RawGl& raw() {
    static RawGl r = [] {
        using namespace gl;
        scene();  // the context
        RawGl g;
        GLint align = 256;
        GetIntegerv(GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, &align);
        g.align = static_cast<size_t>(align);
        GLint vao = 0, program = 0, array = 0;
        GetIntegerv(GL_VERTEX_ARRAY_BINDING, &vao);
        GetIntegerv(GL_CURRENT_PROGRAM, &program);
        GetIntegerv(GL_ARRAY_BUFFER_BINDING, &array);
        g.program = CreateProgram();
        AttachShader(g.program, compile(GL_VERTEX_SHADER, kVs));
        AttachShader(g.program, compile(GL_FRAGMENT_SHADER, kFs));
        LinkProgram(g.program);
        UniformBlockBinding(g.program, GetUniformBlockIndex(g.program, "vs_params"), 0);
        UniformBlockBinding(g.program, GetUniformBlockIndex(g.program, "fs_params"), 1);
        UseProgram(g.program);
        Uniform1i(GetUniformLocation(g.program, "tex"), 0);
        GenVertexArrays(1, &g.vao);
        BindVertexArray(g.vao);
        const std::vector<uint8_t> vbytes = mesh_vertices(), ibytes = mesh_indices();
        GenBuffers(1, &g.vb);
        BindBuffer(GL_ARRAY_BUFFER, g.vb);
        BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vbytes.size()), vbytes.data(), GL_STATIC_DRAW);
        GenBuffers(1, &g.ib);
        BindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ib);
        BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(ibytes.size()), ibytes.data(), GL_STATIC_DRAW);
        EnableVertexAttribArray(0);
        EnableVertexAttribArray(1);
        GLuint color = 0;
        GenTextures(1, &color);
        GenTextures(2, g.tex);
        std::vector<uint8_t> px(16 * 16 * 4, 128);
        for (GLuint t : {g.tex[0], g.tex[1], color}) {
            BindTexture(GL_TEXTURE_2D, t);
            TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
            TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        }
        BindTexture(GL_TEXTURE_2D, 0);
        GenSamplers(1, &g.smp);
        GenFramebuffers(1, &g.fbo);
        BindFramebuffer(GL_FRAMEBUFFER, g.fbo);
        FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color, 0);
        BindFramebuffer(GL_FRAMEBUFFER, 0);
        GenBuffers(1, &g.ubo);
        BindBuffer(GL_UNIFORM_BUFFER, g.ubo);
        const GLbitfield flags = GL_MAP_WRITE_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT;
        BufferStorage(GL_UNIFORM_BUFFER, RawGl::kUbo, nullptr, flags);
        g.map = static_cast<uint8_t*>(MapBufferRange(GL_UNIFORM_BUFFER, 0, RawGl::kUbo, flags));
        BindVertexArray(static_cast<GLuint>(vao));
        UseProgram(static_cast<GLuint>(program));
        BindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(array));
        return g;
    }();
    return r;
}

// Writes into the mapped ring; the iteration's Finish makes the wrap safe without fences.
void raw_uniform(RawGl& g, GLuint slot, const void* data, size_t size) {
    size_t at = (g.ubo_pos + g.align - 1) / g.align * g.align;
    if (at + size > RawGl::kUbo) at = 0;
    std::memcpy(g.map + at, data, size);
    gl::BindBufferRange(GL_UNIFORM_BUFFER, slot, g.ubo, static_cast<GLintptr>(at), static_cast<GLsizeiptr>(size));
    g.ubo_pos = at + size;
}

void raw_draws(Scene& s) {
    using namespace gl;
    RawGl& g = raw();
    // What the layer's state cache believes is put back afterwards.
    GLint vao = 0, program = 0, array = 0, ubo = 0, tex = 0, smp = 0, unit = 0;
    GetIntegerv(GL_VERTEX_ARRAY_BINDING, &vao);
    GetIntegerv(GL_CURRENT_PROGRAM, &program);
    GetIntegerv(GL_ARRAY_BUFFER_BINDING, &array);
    GetIntegerv(GL_UNIFORM_BUFFER_BINDING, &ubo);
    GetIntegerv(GL_ACTIVE_TEXTURE, &unit);
    ActiveTexture(GL_TEXTURE0);
    GetIntegerv(GL_TEXTURE_BINDING_2D, &tex);
    GetIntegerv(GL_SAMPLER_BINDING, &smp);

    BindFramebuffer(GL_FRAMEBUFFER, g.fbo);
    Viewport(0, 0, 16, 16);
    const float clear[4] = {0, 0, 0, 1};
    ClearBufferfv(GL_COLOR, 0, clear);
    UseProgram(g.program);
    BindVertexArray(g.vao);
    BindBuffer(GL_UNIFORM_BUFFER, g.ubo);
    BindBuffer(GL_ARRAY_BUFFER, g.vb);
    BindSampler(0, g.smp);
    for (int i = 0; i < kDraws; ++i) {
        const uintptr_t vo = 256 * static_cast<uintptr_t>(i % kMeshes);
        VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 20, reinterpret_cast<const void*>(vo));
        VertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 20, reinterpret_cast<const void*>(vo + 12));
        if (g_heavy || i == 0) {
            BindTexture(GL_TEXTURE_2D, g.tex[g_heavy ? i & 1 : 0]);
            s.mvp[12] = -0.99f + 0.001f * static_cast<float>(i % 16);
            raw_uniform(g, 0, s.mvp, sizeof s.mvp);
            raw_uniform(g, 1, s.tint, sizeof s.tint);
        }
        DrawElements(GL_TRIANGLES, kIndices, GL_UNSIGNED_SHORT,
                     reinterpret_cast<const void*>(256 * static_cast<uintptr_t>((i / 2) % kMeshes)));
    }
    Finish();

    BindFramebuffer(GL_FRAMEBUFFER, 0);
    BindVertexArray(static_cast<GLuint>(vao));
    UseProgram(static_cast<GLuint>(program));
    BindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(array));
    BindBuffer(GL_UNIFORM_BUFFER, static_cast<GLuint>(ubo));
    BindTexture(GL_TEXTURE_2D, static_cast<GLuint>(tex));
    BindSampler(0, static_cast<GLuint>(smp));
    ActiveTexture(static_cast<GLenum>(unit));
}

double seconds_of(void (*fn)(Scene&), Scene& s) {
    const auto t0 = std::chrono::steady_clock::now();
    fn(s);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Both paths in one loop: each path's cost per draw and the median of their ratios.
void BM_DrawCallLayerVsRawGl(benchmark::State& state) {
    Scene& s = scene();
    raw();
    g_heavy = state.range(0) != 0;
    layer_draws(s);  // warm both paths up (shader compilation happens on first use)
    raw_draws(s);
    double layer = 0, rawgl = 0;
    std::vector<double> ratios;
    for (auto _ : state) {
        const double r = seconds_of(raw_draws, s);
        const double l = seconds_of(layer_draws, s);
        rawgl += r;
        layer += l;
        ratios.push_back(l / r);
    }
    std::sort(ratios.begin(), ratios.end());
    const double n = static_cast<double>(state.iterations()) * kDraws;
    state.counters["layer_ns_per_draw"] = layer / n * 1e9;
    state.counters["raw_gl_ns_per_draw"] = rawgl / n * 1e9;
    state.counters["ratio"] = ratios.empty() ? 0 : ratios[ratios.size() / 2];
    if (gfx::error_count() != 0) state.SkipWithError(gfx::last_error().c_str());
}
BENCHMARK(BM_DrawCallLayerVsRawGl)->ArgName("heavy")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The layer's own work per draw (validation, bookkeeping) with no driver below it: the dummy backend.
void BM_DrawCallLayerOnly(benchmark::State& state) {
    Scene& gl_scene = scene();
    (void)gl_scene;
    gfx::shutdown();
    gfx::Desc d;
    d.backend = gfx::Backend::dummy;
    gfx::setup(d);
    Scene s;
    gfx::ShaderDesc sd;
    sd.vertex_source = kVs;
    sd.fragment_source = kFs;
    sd.uniform_blocks[0] = {gfx::Stage::vertex, 64, "vs_params"};
    sd.uniform_blocks[1] = {gfx::Stage::fragment, 16, "fs_params"};
    sd.textures[0].stage = gfx::Stage::fragment;
    sd.samplers[0].stage = gfx::Stage::fragment;
    sd.texture_samplers[0] = {gfx::Stage::fragment, 0, 0, "tex"};
    gfx::PipelineDesc pd;
    pd.shader = gfx::make_shader(sd);
    pd.layout.attrs[0] = {0, 0, gfx::VertexFormat::float3};
    pd.layout.attrs[1] = {0, 12, gfx::VertexFormat::float2};
    pd.index_type = gfx::IndexType::uint16;
    pd.depth.format = gfx::PixelFormat::none;
    s.pipeline = gfx::make_pipeline(pd);
    const std::vector<uint8_t> vbytes = mesh_vertices(), ibytes = mesh_indices();
    s.vb = gfx::make_buffer({0, gfx::BufferType::vertex, gfx::Usage::immutable, {vbytes.data(), vbytes.size()}, nullptr});
    s.ib = gfx::make_buffer({0, gfx::BufferType::index, gfx::Usage::immutable, {ibytes.data(), ibytes.size()}, nullptr});
    std::vector<uint8_t> px(16 * 16 * 4);
    for (int t = 0; t < 2; ++t) {
        gfx::ImageDesc id;
        id.width = id.height = 16;
        id.data.mip_levels[0] = {px.data(), px.size()};
        s.tex[t] = gfx::make_view({gfx::ViewType::texture, gfx::make_image(id)});
    }
    s.smp = gfx::make_sampler({});
    gfx::ImageDesc td;
    td.width = td.height = 16;
    td.color_attachment = true;
    s.target_view = gfx::make_view({gfx::ViewType::color_attachment, gfx::make_image(td)});
    for (auto _ : state) layer_draws(s);
    state.counters["layer_ns_per_draw"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kDraws,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    if (gfx::error_count() != 0) state.SkipWithError(gfx::last_error().c_str());
}
BENCHMARK(BM_DrawCallLayerOnly)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
