/*
 * Turns effect sprites into textured, blended triangles and gets them to the GPU. Effects append
 * six vertices per sprite through the quad builders, then hand the list to a batch, which uploads
 * it once and splits it into parts by texture; each part is queued in the current draw sink or,
 * without one, drawn at once. Pipelines sit in one process-wide table and are built on first need
 * for each multisample class. Ready-made draws can also be read from a text file and go through
 * the same batches.
 */
#include "fx/fx_layer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>

#include "base/paths.h"
#include "data/folders.h"
#include "data/overlay.h"
#include "gpu/draw_list.h"
#include "gpu/pass_kit.h"
#include "gpu/resolution.h"
#include "gpu/samplers.h"

namespace vl {

namespace {

// The attribute locations and the uniform block have to match the layout in fx_init_pipelines and
// the description in make_fx_shader.
constexpr const char* kFxVs =
    "#version 330\n"
    "layout(location = 0) in vec3 a_pos;\n"
    "layout(location = 1) in vec4 a_color;\n"
    "layout(location = 2) in vec2 a_uv;\n"
    "layout(std140) uniform fx_vs_params { mat4 vp; };\n"
    "out vec4 v_color;\n"
    "out vec2 v_uv;\n"
    "void main() {\n"
    "    gl_Position = vp * vec4(a_pos, 1.0);\n"
    "    v_color = a_color;\n"
    "    v_uv = a_uv;\n"
    "}\n";

// The colour's alpha is lifted by 256/255 so that a full texel times a full vertex alpha reaches 1 after
// the 8-bit rounding of the source textures.
constexpr const char* kFxFs =
    "#version 330\n"
    "in vec4 v_color;\n"
    "in vec2 v_uv;\n"
    "uniform sampler2D t_tex;\n"
    "layout(location = 0) out vec4 o_color;\n"
    "layout(location = 1) out vec4 o_glow;\n"
    "layout(location = 2) out vec4 o_fog;\n"
    "void main() {\n"
    "    vec4 c = texture(t_tex, v_uv) * v_color;\n"
    "    o_color = vec4(c.rgb, c.a * 1.003921985626220703125);\n"
    "    o_glow = vec4(0.0, 0.0, 0.0, c.a);\n"
    "    o_fog = c;\n"
    "}\n";

// Process-wide, remade for a GPU layer set up anew (ids of an earlier set-up mean nothing).
struct Table {
    gfx::Shader shader;
    // First index is the sample class, second is twice the blend number, plus one when the depth
    // test is off.
    gfx::Pipeline pip[4][6];
    uint32_t generation = 0;
};
Table g_table;
gfx::PixelFormat g_fmt = gfx::PixelFormat::rgba8;

// Use this rather than g_table, since a new GPU generation is noticed only here. Old handles are
// forgotten and not destroyed, as their ids could now belong to other objects.
Table& table() {
    const uint32_t now = gpu_generation();
    if (g_table.generation != now) {
        g_table = Table{};
        g_table.generation = now;
    }
    return g_table;
}

// Colour is added for 0 and 2 and laid over the target for 1. Alpha is replaced for 0, laid over
// for 1 and added, weighted by itself, for 2. All three targets share the state, so the black glow
// output leaves the glow colour alone when adding but dims it by the sprite's alpha under 1.
gfx::BlendState blend_state(int blend) {
    gfx::BlendState b;
    b.enabled = true;
    b.src_factor_rgb = gfx::BlendFactor::src_alpha;
    b.dst_factor_rgb = gfx::BlendFactor::one;
    b.src_factor_alpha = gfx::BlendFactor::one;
    b.dst_factor_alpha = gfx::BlendFactor::zero;
    if (blend == 1) {
        b.dst_factor_rgb = gfx::BlendFactor::one_minus_src_alpha;
        b.dst_factor_alpha = gfx::BlendFactor::one_minus_src_alpha;
    } else if (blend == 2) {
        b.src_factor_alpha = gfx::BlendFactor::src_alpha;
        b.dst_factor_alpha = gfx::BlendFactor::one;
    }
    return b;
}

gfx::Shader make_fx_shader() {
    gfx::ShaderDesc d;
    d.vertex_source = kFxVs;
    d.fragment_source = kFxFs;
    d.uniform_blocks[0] = {gfx::Stage::vertex, 64, "fx_vs_params"};
    d.textures[0] = {gfx::Stage::fragment};
    d.samplers[0] = {gfx::Stage::fragment};
    d.texture_samplers[0] = {gfx::Stage::fragment, 0, 0, "t_tex"};
    d.label = "fx_sprite_shader";
    return gfx::make_shader(d);
}

// What a queued draw needs, copied so that it does not depend on the effect after queuing.
struct FxDrawCall {
    gfx::Pipeline pipeline;
    float vp[16];
    // Only the handle is copied, not the vertices, so the batch's buffer must keep its contents
    // until the queued call has run.
    gfx::Buffer buffer;
    gfx::View view;
    int first = 0;
    int count = 0;

    void run() const {
        gfx::apply_pipeline(pipeline);
        gfx::Bindings b;
        b.vertex_buffers[0] = buffer;
        b.textures[0] = view;
        b.samplers[0] = sampler_clamp_linear();
        gfx::apply_bindings(b);
        gfx::apply_uniforms(0, {vp, sizeof vp});
        gfx::draw(first, count);
    }
};

Vec3 add(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 scale(const Vec3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }

void push(std::vector<FxVertex>& out, const Vec3& p, const float* color, float u, float v) {
    FxVertex x;
    x.pos[0] = p.x;
    x.pos[1] = p.y;
    x.pos[2] = p.z;
    std::memcpy(x.color, color, sizeof x.color);
    x.uv[0] = u;
    x.uv[1] = v;
    out.push_back(x);
}

// Corners in the order (0,0), (1,0), (0,1), (1,1), appended as two triangles.
void push_quad(std::vector<FxVertex>& out, const Vec3 c[4], const float uv[4][2], const float* color) {
    // The triangles 0-1-2 and 3-2-1 share the diagonal 1-2 and wind the same way.
    static constexpr int kOrder[6] = {0, 1, 2, 3, 2, 1};
    for (int i : kOrder) push(out, c[i], color, uv[i][0], uv[i][1]);
}

struct Cell {
    float u0, u1, width;
};
// A cell is a full-height slice of the texture from u0 to u1, with the quad's width relative to
// its height. Cell 1 is cell 0 mirrored; cells 4 and 5 stretch a half slice to a square, while 6
// to 9 are quarters at half width.
constexpr Cell kUv[10] = {{0, 1, 1},     {1, 0, 1},        {0, 0.5f, 0.5f},  {0.5f, 1, 0.5f},  {0, 0.5f, 1},
                          {0.5f, 1, 1},  {0, 0.25f, 0.5f}, {0.25f, 0.5f, 0.5f}, {0.5f, 0.75f, 0.5f},
                          {0.75f, 1, 0.5f}};

}  // namespace

// Keeps no state, so the same four inputs give the same number in whatever order effects ask.
// Unsigned wrap-around is intended, and both terms of the result stay below 2^31, so it does too.
uint32_t fx_rand31(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    uint32_t x = (a * 0x9E3779B1u) ^ (b * 0x85EBCA77u + 0xC1CF3FC3u) ^ (c * 0xC2B2AE3Du + 0xC2B2AE3Du) ^
                 (d * 0x27D4EB2Fu + 0x16D26E49u);
    x ^= x >> 15;
    x *= 0x2C1B3C6Du;
    x ^= x >> 12;
    x *= 0x297A2D39u;
    return (x & 0x7FFFFFFFu) ^ (x >> 15);
}

// Builds a turn by b about y followed by a turn by a about x. Each entry is where one axis ends
// up, so tilt_quad sums them weighted by x, y and z; zero angles give the identity.
void tilt_rows(float a, float b, Vec3 rows[3]) {
    const float sa = std::sin(a), ca = std::cos(a), sb = std::sin(b), cb = std::cos(b);
    rows[0] = {cb, sa * sb, -ca * sb};
    rows[1] = {0, ca, sa};
    rows[2] = {sb, -sa * cb, ca * cb};
}

// The spin turns the camera axes within the screen plane first, and the tilt is then applied in
// world space, so the sprite does not fully face the camera. Size 1.5 in a cell of width 0.5 gives
// half extents of 0.375 by 0.75.
void tilt_quad(std::vector<FxVertex>& vertices, const TiltBillboard& bb, const Vec3& right, const Vec3& up) {
    const Cell& cell = kUv[std::clamp(bb.cell, 0, 9)];
    const float c = std::cos(bb.angle), s = std::sin(bb.angle);
    const Vec3 r = add(scale(right, c), scale(up, s));
    const Vec3 u = add(scale(up, c), scale(right, -s));
    auto rotate = [&](const Vec3& v) {
        return add(add(scale(bb.rows[0], v.x), scale(bb.rows[1], v.y)), scale(bb.rows[2], v.z));
    };
    const Vec3 a = scale(rotate(r), bb.size * 0.5f * cell.width);
    const Vec3 b = scale(rotate(u), bb.size * 0.5f);
    const Vec3 na = scale(a, -1), nb = scale(b, -1);
    const Vec3 corners[4] = {add(add(bb.pos, na), nb), add(add(bb.pos, a), nb), add(add(bb.pos, na), b),
                             add(add(bb.pos, a), b)};
    const float uv[4][2] = {{cell.u0, 0}, {cell.u1, 0}, {cell.u0, 1}, {cell.u1, 1}};
    push_quad(vertices, corners, uv, bb.color);
}

void fx_quad(std::vector<FxVertex>& vertices, const Vec3& centre, float size, float angle, const Vec3& right,
             const Vec3& up, const float* color) {
    // Half the diagonal of a square of side size: for 2 it is 1.414, which at 45 degrees lands on
    // (1, 1). The four angles follow the corner order of push_quad.
    const float h = size * 0.70710677f;
    const float t[4] = {angle - 2.3561945f, angle - 0.7853982f, angle + 2.3561945f, angle + 0.7853982f};
    Vec3 corners[4];
    for (int i = 0; i < 4; ++i)
        corners[i] = add(centre, add(scale(right, h * std::cos(t[i])), scale(up, h * std::sin(t[i]))));
    static constexpr float kUvs[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    push_quad(vertices, corners, kUvs, color);
}

void fx_move(std::vector<FxVertex>& vertices, size_t first, size_t count, const Mat4& m, float t) {
    if (first >= vertices.size()) return;
    // Clamping count to what remains before adding keeps a huge count from overflowing: first 90
    // and count 50 in a list of 100 end at 100.
    const size_t end = first + std::min(count, vertices.size() - first);
    for (size_t i = first; i < end; ++i) {
        float* p = vertices[i].pos;
        // All three coordinates are computed before any is written, because each needs the old
        // position. t of 0 leaves the vertex in place and 1 moves it fully.
        const float x = m.m[0] * p[0] + m.m[4] * p[1] + m.m[8] * p[2] + m.m[12];
        const float y = m.m[1] * p[0] + m.m[5] * p[1] + m.m[9] * p[2] + m.m[13];
        const float z = m.m[2] * p[0] + m.m[6] * p[1] + m.m[10] * p[2] + m.m[14];
        p[0] += t * (x - p[0]);
        p[1] += t * (y - p[1]);
        p[2] += t * (z - p[2]);
    }
}

Vec3 fx_moved(const Vec3& point, const Mat4& m) {
    std::vector<FxVertex> one{FxVertex{{point.x, point.y, point.z}, {}, {}}};
    fx_move(one, 0, 1, m, 1);
    return {one[0].pos[0], one[0].pos[1], one[0].pos[2]};
}

// With a limit of 12, a part of 12 vertices from 6 is cut to 6, and one starting at 12 becomes
// empty. Empty parts stay in the list, and draw_parts skips them.
void fx_clip_parts(std::vector<FxPart>& parts, uint32_t limit) {
    for (FxPart& part : parts) {
        const uint32_t end = std::min<uint32_t>(part.first + part.count, limit);
        part.count = part.first < end ? end - part.first : 0;
    }
}

// Rounds down to 1, 2, 4 or 8 samples, so that 1 << class gives the count back.
int fx_sample_class(int samples) {
    if (samples <= 1) return 0;
    if (samples < 4) return 1;
    if (samples < 8) return 2;
    return 3;
}

void fx_init_pipelines(gfx::PixelFormat format, int samples) {
    g_fmt = format;
    Table& t = table();
    if (t.generation == 0) return;  // no GPU layer
    if (t.shader.id == 0) t.shader = make_fx_shader();
    const int cls = fx_sample_class(samples);
    for (int i = 0; i < 6; ++i) {
        gfx::PipelineDesc d;
        d.shader = t.shader;
        // 36 bytes are three position, four colour and two texture floats, hence the offsets 12
        // and 28.
        d.layout.buffers[0].stride = 36;
        d.layout.attrs[0] = {0, 0, gfx::VertexFormat::float3};
        d.layout.attrs[1] = {0, 12, gfx::VertexFormat::float4};
        d.layout.attrs[2] = {0, 28, gfx::VertexFormat::float2};
        d.primitive_type = gfx::PrimitiveType::triangles;
        d.cull_mode = gfx::CullMode::none;
        d.depth.format = gfx::PixelFormat::depth_stencil;
        d.depth.compare = i % 2 == 0 ? gfx::CompareFunc::less_equal : gfx::CompareFunc::always;
        // Sprites can be hidden by the scene but leave no depth, so they never cut holes into one
        // another.
        d.depth.write_enabled = false;
        d.color_count = 3;
        const gfx::PixelFormat formats[3] = {gfx::PixelFormat::rgba8, gfx::PixelFormat::rgba16f,
                                             gfx::PixelFormat::rgba8};
        for (int c = 0; c < 3; ++c) {
            d.colors[c].format = formats[c];
            d.colors[c].blend = blend_state(i / 2);
        }
        d.sample_count = samples;
        d.label = "fx_sprite";
        gfx::destroy_pipeline(t.pip[cls][i]);  // made again: the old one is not used any more
        t.pip[cls][i] = gfx::make_pipeline(d);
    }
}

gfx::Pipeline fx_pipeline(int sample_class, FxBlend blend, bool depth_test) {
    if (sample_class < 0 || sample_class > 3) return {};
    return table().pip[sample_class][int(blend) * 2 + (depth_test ? 0 : 1)];
}

int fx_layer_of(int layer) { return layer == 13 || layer == 39 ? 0 : 3; }

bool FxBatch::ready() const {
    // The generation is compared before the state is queried, since an id from an earlier set-up
    // could name a different buffer now.
    return buffer != 0 && generation == gpu_generation() &&
           gfx::query_buffer_state(gfx::Buffer{buffer}) == gfx::State::valid;
}

// Keeps a valid buffer that is large enough. Capacity is recorded even when no GPU layer exists,
// because draw_parts uses it to make the buffer later.
void FxBatch::init(uint64_t n) {
    if (ready() && capacity >= n) return;
    if (generation == gpu_generation()) gfx::destroy_buffer(gfx::Buffer{buffer});
    buffer = 0;
    capacity = n;
    generation = gpu_generation();
    if (generation == 0) return;  // no GPU layer yet: made on the first draw
    gfx::BufferDesc d;
    d.size = std::max<uint64_t>(n, 6) * sizeof(FxVertex);
    d.usage = gfx::Usage::stream;
    d.label = "fx_batch";
    buffer = gfx::make_buffer(d).id;
}

void FxBatch::draw(const std::vector<FxVertex>& vertices, const GpuTexture* texture, FxBlend blend,
                   const DMat4& view_proj, int layer) {
    const FxPart part{texture, 0, static_cast<uint32_t>(vertices.size()), layer};
    draw_parts(vertices, {&part, 1}, blend, view_proj, true);
}

void FxBatch::draw_parts(const std::vector<FxVertex>& vertices, std::span<const FxPart> parts, FxBlend blend,
                         const DMat4& view_proj, bool depth_test) {
    const int cls = fx_sample_class(pass_samples());
    // The six pipelines of a class are made together, so testing one of them is enough.
    if (fx_pipeline(cls, FxBlend::Add, true).id == 0) fx_init_pipelines(g_fmt, 1 << cls);
    if (vertices.empty() || capacity == 0) return;
    // A buffer released with its race's arena, or left from an earlier set-up of the GPU layer, is made
    // again at the same capacity rather than silently drawing nothing for the rest of the run.
    if (!ready()) {
        init(capacity);
        if (!ready()) return;
    }
    const gfx::Pipeline pip = fx_pipeline(cls, blend, depth_test);
    if (pip.id == 0) return;
    // Vertices beyond the capacity are dropped and the buffer does not grow, so callers must size
    // it in init.
    const uint64_t n = std::min<uint64_t>(capacity, vertices.size());
    gfx::update_buffer(gfx::Buffer{buffer}, {vertices.data(), n * sizeof(FxVertex)});
    FxDrawCall call;
    call.pipeline = pip;
    call.buffer = gfx::Buffer{buffer};
    put_mat(call.vp, view_proj);
    DrawSink* sink = draw_sink();
    for (const FxPart& part : parts) {
        if (!part.texture || part.first >= n) continue;
        const uint64_t count = std::min<uint64_t>(n - part.first, part.count);
        if (count < 1) continue;
        call.view = part.texture->view;
        call.first = static_cast<int>(part.first);
        call.count = static_cast<int>(count);
        if (sink && part.layer >= 0) {
            sink->label = "fx tex" + std::to_string(part.layer) + " " + std::to_string(count);
            // The call is captured by value, because the next part overwrites its view, first and
            // count.
            sink->add(3, fx_layer_of(part.layer), 0.0f, float(part.layer) * 0.01f, [call] { call.run(); });
            sink->label.clear();
        } else {
            call.run();
        }
    }
}

// Reads records of the form: draw, texture file, texture id, blend, vertex count, then nine
// numbers per vertex. The only successful end is between records, so an empty file is accepted; on
// a malformed one, the draws completed before the error remain.
bool FxFile::load(const std::string& path) {
    const std::string file = game_file(path);
    std::string text;
    if (!read_whole(file, text)) return false;  // also a folder or a FIFO in the file's place
    std::istringstream in(text);
    std::map<std::string, size_t> lib_of;
    for (;;) {
        std::string word;
        if (!(in >> word)) {
            std::fprintf(stderr, "fx file %s: %zu draws\n", path.c_str(), draws.size());
            return true;
        }
        if (word != "draw") return false;
        std::string name, blend;
        uint32_t id = 0;
        uint32_t count = 0;
        if (!(in >> name >> id >> blend >> count)) return false;
        // Draws naming the same texture file share one library; the index is taken before the
        // push, so it is the new entry's place.
        auto [it, fresh] = lib_of.emplace(name, libs.size());
        if (fresh) {
            libs.push_back(std::make_unique<TextureLib>());
            libs.back()->add_file(game_root() + "/data/effect/common_effect/nut/" + name);
        }
        Draw d;
        d.texture_id = id;
        d.blend = blend == "add" ? FxBlend::Add : FxBlend::Alpha;
        d.lib = it->second;
        // Grown as numbers arrive, so a count that the file does not back allocates nothing.
        for (uint32_t i = 0; i < count; ++i) {
            float f[9];
            for (float& x : f)
                if (!(in >> x)) return false;
            FxVertex v;
            std::memcpy(v.pos, f, 12);
            std::memcpy(v.color, f + 3, 16);
            std::memcpy(v.uv, f + 7, 8);
            d.vertices.push_back(v);
        }
        // The floor of six gives a record without vertices a valid buffer, though draw_parts
        // returns early for it.
        d.batch.init(std::max<uint64_t>(count, 6));
        draws.push_back(std::move(d));
    }
}

// Each draw has its own batch, so uploading one does not overwrite the vertices of another that is
// still queued.
void FxFile::draw(const DMat4& view_proj) {
    for (Draw& d : draws) {
        const GpuTexture* tex = d.lib < libs.size() ? libs[d.lib]->get(d.texture_id) : nullptr;
        if (!tex) continue;
        const FxPart part{tex, 0, static_cast<uint32_t>(d.vertices.size()), static_cast<int32_t>(d.texture_id)};
        d.batch.draw_parts(d.vertices, {&part, 1}, d.blend, view_proj, true);
    }
}

}  // namespace vl
