/*
 * Collects quads in a 1360x768 stage space and draws them over a render target in one pass per
 * flush. Shapes, images and text append to the queue; text comes from bitmap fonts or from a
 * TrueType atlas shared by every overlay. A flush uploads the atlas, expands each quad to six
 * vertices, joins neighbours with equal texture and glyph flag into batches and draws them in
 * queue order, then empties the queue and lets the atlas do a start-over that waited. GPU objects
 * are tied to the set-up generation they were made under and are made again when it changes.
 */
#include "overlay/overlay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "config/render_res.h"
#include "gpu/arena.h"
#include "gpu/pass_kit.h"
#include "gpu/resolution.h"
#include "gpu/samplers.h"
#include "overlay/glyph_atlas.h"
#include "ui/text_filter.h"
#include "ui/ui_font.h"
#include "ui/ui_shader.h"
#include "ui/utf8_codes.h"

namespace vl {

namespace {

constexpr float kStageW = 1360, kStageH = 768;
constexpr int kBuffers = 8;
// The vertex attributes span 64 bytes, so this holds 4096 vertices or 682 whole quads before a
// buffer has to be replaced by a larger one.
constexpr size_t kMinBufferBytes = 262144;

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
long nearest(double v) { return std::lround(v); }

GlyphAtlas& atlas() {
    static auto* a = new GlyphAtlas;  // kept for the run (its texture is bound by quads of any overlay)
    return *a;
}

// The layout-movie renderer's UI shader as the overlay uses it (its other modes stay off): its vertex stage,
// then the texture times the tint plus the add colour, and for bitmap-font glyphs the crisp filter.
const char* const kFragmentSource = R"(#version 330
layout(std140) uniform fs_mode { vec4 mode; };
layout(std140) uniform fs_crisp { vec4 crisp; };
uniform sampler2D tex;
in vec2 v_uv;
in vec4 v_mult;
in vec4 v_add;
in vec4 v_rect;
layout(location = 0) out vec4 frag;

// (red x alpha, alpha) of texel t, clamped to the glyph's texels.
vec2 premul_texel(ivec2 t, ivec2 lo, ivec2 hi) {
    vec4 c = texelFetch(tex, clamp(t, lo, hi), 0);
    return vec2(c.r * c.a, c.a);
}

float catmull_rom(float x) {
    x = abs(x);
    if (x < 1.0) return 1.5 * x * x * x - 2.5 * x * x + 1.0;
    if (x < 2.0) return -0.5 * x * x * x + 2.5 * x * x - 4.0 * x + 2.0;
    return 0.0;
}

float sharpen(float c) {
    float d = max(length(vec2(dFdx(c), dFdy(c))), 0.0001);
    return clamp((c - 0.5) / d + 0.5, 0.0, 1.0);
}

void main() {
    vec4 plain = texture(tex, v_uv);
    vec4 texel = plain;
    if (crisp.x > 0.5) {
        vec2 size = vec2(textureSize(tex, 0));
        vec2 p = v_uv * size;
        if (crisp.x > 1.5) {
            vec2 f = max(fwidth(p), vec2(0.00001));
            vec2 q = floor(p + 0.5);
            vec2 s = clamp(q + clamp((p - q) / f, -0.5, 0.5), v_rect.xy * size + 0.5, v_rect.zw * size - 0.5) / size;
            texel = mix(texture(tex, s), plain, smoothstep(0.7, 1.0, max(f.x, f.y)));
        } else {
            ivec2 lo = ivec2(floor(v_rect.xy * size + 0.5));
            ivec2 hi = max(ivec2(floor(v_rect.zw * size + 0.5)) - 1, lo);
            vec2 t = p - 0.5;
            vec2 i = floor(t);
            vec2 fr = t - i;
            vec2 acc = vec2(0.0);
            for (int y = -1; y <= 2; ++y) {
                float wy = catmull_rom(float(y) - fr.y);
                for (int x = -1; x <= 2; ++x)
                    acc += wy * catmull_rom(float(x) - fr.x) * premul_texel(ivec2(i) + ivec2(x, y), lo, hi);
            }
            float r = sharpen(acc.x), a = sharpen(acc.y);
            vec4 sharp = vec4(vec3(a > 0.0 ? min(r, a) / a : 0.0), a);
            float grain = max(length(dFdx(p)), length(dFdy(p)));
            texel = mix(sharp, plain, smoothstep(0.7, 1.0, grain));
        }
    }
    frag = clamp(texel * v_mult + v_add, 0.0, 1.0);
}
)";

// The block indices 0, 1 and 2 are the slots that flush passes to apply_uniforms, and the names
// must match the GLSL sources. Each block is one vec4, hence 16 bytes.
gfx::ShaderDesc shader_desc() {
    gfx::ShaderDesc d;
    d.vertex_source = ui_vertex_source();
    d.fragment_source = kFragmentSource;
    d.uniform_blocks[0] = {gfx::Stage::vertex, 16, "ui_vs_params"};
    d.uniform_blocks[1] = {gfx::Stage::fragment, 16, "fs_mode"};
    d.uniform_blocks[2] = {gfx::Stage::fragment, 16, "fs_crisp"};
    d.textures[0].stage = gfx::Stage::fragment;
    d.samplers[0].stage = gfx::Stage::fragment;
    d.texture_samplers[0] = {gfx::Stage::fragment, 0, 0, "tex"};
    d.label = "overlay";
    return d;
}

gfx::Pipeline make_pipeline(gfx::Shader shader, int samples) {
    gfx::PipelineDesc d;
    d.shader = shader;
    const gfx::VertexFormat formats[5] = {gfx::VertexFormat::float2, gfx::VertexFormat::float2, gfx::VertexFormat::float4,
                                          gfx::VertexFormat::float4, gfx::VertexFormat::float4};
    // Position, texture coordinate, tint, add colour and glyph rectangle, in the order of
    // OverlayVertex. A change to that struct has to be repeated here.
    const int offsets[5] = {0, 8, 16, 32, 48};
    for (int i = 0; i < 5; ++i) d.layout.attrs[i] = {0, offsets[i], formats[i]};
    d.layout.buffers[0].stride = sizeof(OverlayVertex);
    // No depth buffer takes part, so what is drawn later covers what came before.
    d.depth.format = gfx::PixelFormat::none;
    d.colors[0].format = gfx::PixelFormat::rgba8;
    gfx::BlendState& b = d.colors[0].blend;
    b.enabled = true;
    b.src_factor_rgb = gfx::BlendFactor::src_alpha;
    b.dst_factor_rgb = gfx::BlendFactor::one_minus_src_alpha;
    // Alpha uses a source factor of one so that coverage adds up: 0.5 over 0.5 gives 0.5 + 0.5 *
    // 0.5 = 0.75. With src_alpha it would stay at 0.5.
    b.src_factor_alpha = gfx::BlendFactor::one;
    b.dst_factor_alpha = gfx::BlendFactor::one_minus_src_alpha;
    d.sample_count = samples;
    d.label = "overlay";
    return gfx::make_pipeline(d);
}

// A pipeline is built for one sample count, so 1, 2, 4 and 8 samples each have a slot of their own
// in pipelines_.
int sample_slot(int samples) { return samples >= 8 ? 3 : samples >= 4 ? 2 : samples >= 2 ? 1 : 0; }

// Uploads the atlas when its pixels changed (a dynamic image made once, updated in place).
void upload_atlas(uint32_t generation) {
    GlyphAtlas& a = atlas();
    if (a.generation != generation) {  // a GPU layer set up anew: the old image is gone, its id means nothing
        a.tex = {};
        // The CPU copy outlives the GPU image, so whatever was packed is uploaded again. An empty
        // atlas has nothing to send.
        a.dirty = !a.pixels.empty();
        a.generation = generation;
    }
    if (!a.dirty || a.pixels.empty()) return;
    a.dirty = false;
    gfx::ImageData data;
    // The whole image goes up each time, 2048 * 2048 * 4 bytes or 16 MiB, even for one new glyph.
    data.mip_levels[0] = {a.pixels.data(), a.pixels.size()};
    if (gfx::query_image_state(a.tex.image) == gfx::State::valid) {
        gfx::update_image(a.tex.image, data);
        return;
    }
    // Reached when there is no usable image: on first use, after a release, or after a failed
    // creation. The view goes with the image it was made for.
    gfx::destroy_view(a.tex.view);
    gfx::ImageDesc d;
    d.width = d.height = GlyphAtlas::kSize;
    d.usage = gfx::Usage::dynamic;
    d.format = gfx::PixelFormat::rgba8;
    d.data = data;
    d.label = "overlay atlas";
    a.tex.image = gfx::make_image(d);
    a.tex.view = gfx::make_view({gfx::ViewType::texture, a.tex.image});
    // A failed image leaves the size at 0, which image_uv takes as a texture not to draw.
    a.tex.width = a.tex.image.id ? GlyphAtlas::kSize : 0;
    a.tex.height = a.tex.width;
}

bool uses_atlas(const std::vector<Overlay::Quad>& quads) {
    // Compares the address of the atlas texture, not its GPU id, so it also holds for text queued
    // before the first upload.
    const GpuTexture* t = &atlas().tex;
    return std::any_of(quads.begin(), quads.end(), [t](const Overlay::Quad& q) { return q.tex == t; });
}

void put(OverlayVertex& v, float x, float y, float u, float t, const OverlayColor& c, const float* rect) {
    v.pos[0] = x;
    v.pos[1] = y;
    v.uv[0] = u;
    v.uv[1] = t;
    v.mult[0] = c.r;
    v.mult[1] = c.g;
    v.mult[2] = c.b;
    v.mult[3] = c.a;
    // The shader adds this after the tint; zero leaves the tinted texel unchanged.
    v.add[0] = v.add[1] = v.add[2] = v.add[3] = 0;
    for (int i = 0; i < 4; ++i) v.rect[i] = rect[i];
}

}  // namespace

// Gives the scale and offsets from stage units to the target. A target of stage shape, or of no
// size, is filled edge to edge with the scale factors a StageMap starts with; any other keeps the
// stage's proportions and centres it between bars.
StageMap stage_map(int w, int h) {
    StageMap m;
    const double W = w, H = h;
    if (w <= 0 || h <= 0 || is_stage_aspect(W, H)) {
        m.fills = true;
        m.s = W / kStageW;
        return m;
    }
    m.fills = false;
    // For 2720x768 the scale is min(2, 1) = 1 and ox is 680. x_scale is then 2 / 2720 and x_offset
    // -0.5, so stage x from 0 to 1360 lands on -0.5 to 0.5 in clip space.
    m.s = std::min(W / kStageW, H / kStageH);
    m.ox = (W - kStageW * m.s) / 2;
    m.oy = (H - kStageH * m.s) / 2;
    m.x_scale = static_cast<float>(2 * m.s / W);
    m.x_offset = static_cast<float>(2 * m.ox / W - 1);
    // Negative because stage y grows downwards and clip space y upwards.
    m.y_scale = static_cast<float>(-2 * m.s / H);
    m.y_offset = static_cast<float>(1 - 2 * m.oy / H);
    return m;
}

void overlay_vertices(const std::vector<Overlay::Quad>& quads, const StageMap& map, std::vector<OverlayVertex>& out) {
    out.resize(quads.size() * 6);
    // The side bar's width in stage units: 680 for a 2720x768 target, 0 when the bars are above
    // and below.
    const float bar = !map.fills && map.s > 0 ? static_cast<float>(map.ox / map.s) : 0.0f;
    // Two triangles that share the diagonal from corner 0 to corner 2, with the corners numbered
    // around the outline.
    static const int kOrder[6] = {0, 1, 2, 0, 2, 3};
    for (size_t i = 0; i < quads.size(); ++i) {
        const Overlay::Quad& q = quads[i];
        float x[4], y[4], u[4], v[4];
        OverlayColor c[4];
        if (q.is_quad) {
            for (int k = 0; k < 4; ++k) {
                x[k] = q.qx[k];
                y[k] = q.qy[k];
                // Free-form quads carry no texture coordinates; the centre of the solid white
                // texture serves all four corners.
                u[k] = v[k] = 0.5f;
                c[k] = q.qc[k];
            }
        } else {
            // The slant moves only the top edge to the right, which turns the rectangle into a
            // parallelogram.
            x[0] = q.x0 + q.slant, y[0] = q.y0, u[0] = q.tu0, v[0] = q.tv0;
            x[1] = q.x1 + q.slant, y[1] = q.y0, u[1] = q.tu1, v[1] = q.tv0;
            x[2] = q.x1, y[2] = q.y1, u[2] = q.tu1, v[2] = q.tv1;
            x[3] = q.x0, y[3] = q.y1, u[3] = q.tu0, v[3] = q.tv1;
            c[0] = c[1] = q.color;
            // A negative red in color2 marks a quad of one colour; otherwise color2 belongs to the
            // bottom edge.
            c[2] = c[3] = q.color2.r >= 0 ? q.color2 : q.color;
        }
        // Full-width backgrounds also cover the side bars of a letterboxed target.
        if (bar > 0) {
            bool left = false, right = false;
            for (int k = 0; k < 4; ++k) {
                left = left || x[k] <= 0.5f;
                right = right || x[k] >= kStageW - 0.5f;
            }
            // Only a quad that touches both stage edges is widened, so a panel at one side stays
            // put. With a bar of 680, a background from 0 to 1360 becomes -680 to 2040.
            if (left && right)
                for (int k = 0; k < 4; ++k) {
                    if (x[k] <= 0.5f) x[k] -= bar;
                    else if (x[k] >= kStageW - 0.5f) x[k] += bar;
                }
        }
        const float none[4] = {0, 0, 0, 0};
        // The glyph's bounds in the texture let the crisp filter clamp its samples, so that
        // neighbouring glyphs do not bleed in.
        const float glyph[4] = {q.tu0, q.tv0, q.tu1, q.tv1};
        const float* rect = q.is_glyph ? glyph : none;
        for (int k = 0; k < 6; ++k) {
            const int j = kOrder[k];
            put(out[i * 6 + k], x[j], y[j], u[j], v[j], c[j], rect);
        }
    }
}

// Joins only quads that follow each other, because sorting by texture would change what covers
// what: textures A A B A give three batches. `first` and `count` are in quads, not vertices.
void overlay_batches(const std::vector<Overlay::Quad>& quads, std::vector<OverlayBatch>& out) {
    out.clear();
    for (size_t i = 0; i < quads.size(); ++i) {
        const Overlay::Quad& q = quads[i];
        if (!out.empty() && out.back().tex == q.tex && out.back().glyph == (q.is_glyph != 0)) {
            ++out.back().count;
            continue;
        }
        out.push_back({q.tex, q.is_glyph != 0, static_cast<int>(i), 1});
    }
}

OverlayAtlasInfo overlay_atlas_info() {
    const GlyphAtlas& a = atlas();
    OverlayAtlasInfo i;
    i.pen_x = a.pen_x;
    i.pen_y = a.pen_y;
    i.row_h = a.row_h;
    i.glyphs = a.glyphs.size();
    i.wipes = a.wipes;
    i.wipe_pending = a.wipe_pending;
    i.texture = &a.tex;
    return i;
}

// Wipes at once, without the wait that store grants to queued text, so it belongs where no queued
// quad points into the atlas.
void overlay_atlas_reset() { atlas().wipe(); }

// ---------------------------------------------------------------------------------------------------------
// Queueing.

void Overlay::rect(float x, float y, float w, float h, const OverlayColor& c) {
    Quad q;
    q.x0 = x, q.y0 = y, q.x1 = x + w, q.y1 = y + h;
    q.color = c;
    quads.push_back(q);
}

void Overlay::gradient(float x, float y, float w, float h, const OverlayColor& top, const OverlayColor& bottom,
                       float slant) {
    Quad q;
    q.x0 = x, q.y0 = y, q.x1 = x + w, q.y1 = y + h;
    q.color = top;
    q.color2 = bottom;
    q.slant = slant;
    quads.push_back(q);
}

void Overlay::image(float x, float y, float w, float h, const GpuTexture* t, const OverlayColor& tint) {
    image_uv(x, y, w, h, t, 0, 0, 1, 1, tint);
}

void Overlay::image_uv(float x, float y, float w, float h, const GpuTexture* t, float tu0, float tv0, float tu1,
                       float tv1, const OverlayColor& tint) {
    // A missing or failed texture drops the quad here. Queued with a null texture it would come
    // out as a solid block of the tint.
    if (!t || t->width <= 0) return;
    Quad q;
    q.tex = t;
    q.x0 = x, q.y0 = y, q.x1 = x + w, q.y1 = y + h;
    q.tu0 = tu0, q.tv0 = tv0, q.tu1 = tu1, q.tv1 = tv1;
    q.color = tint;
    quads.push_back(q);
}

// The corners have to go around the outline, since the quad is split along the line from the first
// to the third.
void Overlay::quad(const float* xs, const float* ys, const OverlayColor* colors) {
    Quad q;
    q.is_quad = 1;
    for (int i = 0; i < 4; ++i) {
        q.qx[i] = xs[i];
        q.qy[i] = ys[i];
        q.qc[i] = colors[i];
    }
    quads.push_back(q);
}

// ---------------------------------------------------------------------------------------------------------
// Text.

UiFont* Overlay::font(int index) const { return font_source ? font_source(index) : ui_font(index); }

// Measures and draws with the same loop, so width and picture cannot drift apart: without `out` or
// `c` it only moves the pen. Returns the advance in stage units, or 0 when the font is missing.
float Overlay::bitmap_text(float x, float y, const std::string& s, float size, const OverlayColor* c,
                           std::vector<Quad>* out) const {
    UiFont* main = font(size >= 24 ? 2 : 5);
    if (!main) return 0;
    if (!antq_fetched_) {
        antq_ = font(6);
        // Set even when the font came back null, so a missing fallback is asked for once and not
        // for every string.
        antq_fetched_ = true;
    }
    float pen = x;
    for (const uint32_t code : utf8_codes(s)) {
        const UiFont* f = main;
        const UiGlyph* g = main->glyph(code);
        // The fallback font is tried only for codes outside ASCII that the main font lacks.
        if (!g && code >= 128 && antq_) {
            f = antq_;
            g = antq_->glyph(code);
        }
        if (!g || f->size <= 0) {  // a font of no size has nothing to scale by
            // A missing character outside ASCII leaves a gap one text size wide; a missing ASCII
            // one takes no room.
            pen += code > 127 ? size : 0;
            continue;
        }
        const float k = size / static_cast<float>(f->size);
        if (out && c && g->width >= 1) {
            const GpuTexture* t = g->texture ? g->texture : f->textures.get(g->texture_index);
            if (t && t->width > 0 && t->height > 0) {
                // The glyph's own scale shrinks the quad but not its offset or advance: a bitmap
                // 40 wide with k = 0.75 and scale 2 covers 15 units.
                const float d = g->scale > 0 ? g->scale : 1.0f;
                Quad q;
                q.tex = t;
                q.x0 = pen + g->x_offset * k;
                // `y` is the top of the line and the baseline lies `size` below it; y_offset
                // counts upwards from there.
                q.y0 = (y + size) - g->y_offset * k;
                q.x1 = q.x0 + static_cast<float>(g->width) * k / d;
                q.y1 = q.y0 + static_cast<float>(g->height) * k / d;
                q.tu0 = static_cast<float>(g->x) / static_cast<float>(t->width);
                q.tv0 = static_cast<float>(g->y) / static_cast<float>(t->height);
                q.tu1 = static_cast<float>(g->x + g->width) / static_cast<float>(t->width);
                q.tv1 = static_cast<float>(g->y + g->height) / static_cast<float>(t->height);
                q.color = *c;
                q.is_glyph = 1;
                out->push_back(q);
            }
        }
        pen += g->advance * k;
    }
    return pen - x;
}

// Lays the text out in pixels of the render resolution and turns the quads back into stage units,
// so glyphs are made at the size they appear at. Their is_glyph flag stays unset, which keeps the
// crisp filter off them.
float Overlay::ttf_run(float x, float y, const std::string& s, float size, const OverlayColor* c,
                       std::vector<Quad>* out) const {
    const RenderRes& res = render_res();
    const StageMap m = stage_map(res.width, res.height);
    const double sc = m.s > 0 ? m.s : 1.0;  // a target of no size: one pixel a unit
    // Size 20 on a 2720x1536 target has sc = 2 and asks for 38 pixels. The floor of 1 keeps tiny
    // text from asking for size 0.
    const int px = static_cast<int>(std::max(1L, nearest(size * 0.95 * sc)));
    const bool bold = size >= 26;
    const double start = x * sc + m.ox;
    double pen = start;
    // Rounded once for the whole run, so all its glyphs stand on the same pixel row.
    const double baseline = static_cast<double>(nearest((y + size * 0.91) * sc + m.oy));
    GlyphAtlas& a = atlas();
    for (const uint32_t code : utf8_codes(s)) {
        const uint64_t key = GlyphAtlas::key(bold, px, code);
        AtlasGlyph g;
        if (const AtlasGlyph* found = a.find(key)) {
            g = *found;
        } else {
            TtfBitmap bm;
            const bool made = ui_ttf_glyph(bold, px, code, bm);
            // Text already queued that points into the atlas must keep its texels until it is drawn.
            const bool may_wipe = !(out && uses_atlas(*out)) && !uses_atlas(quads);
            // Measuring comes through here too, so it can fill the atlas; the test above therefore
            // looks at the queue as well as at `out`.
            g = a.store(key, made, bm, may_wipe);
        }
        if (out && c && g.ok && g.w >= 1) {
            // Only the drawn position is rounded while the pen keeps its fraction: three advances
            // of 10.4 end at 31.2, not at 30.
            const double px0 = static_cast<double>(nearest(pen + g.left));
            const double py0 = baseline - g.top;
            Quad q;
            q.tex = &a.tex;
            q.x0 = static_cast<float>((px0 - m.ox) / sc);
            q.y0 = static_cast<float>((py0 - m.oy) / sc);
            q.x1 = static_cast<float>((px0 + g.w - m.ox) / sc);
            q.y1 = static_cast<float>((py0 + g.h - m.oy) / sc);
            q.tu0 = g.tu0, q.tv0 = g.tv0, q.tu1 = g.tu1, q.tv1 = g.tv1;
            q.color = *c;
            out->push_back(q);
        }
        // The same gap as in bitmap_text for a glyph that could not be made, here in pixels.
        pen += g.ok ? g.advance : (code > 127 ? size * sc : 0.0);
    }
    return static_cast<float>((pen - start) / sc);
}

float Overlay::text(float x, float y, const std::string& s, float size, const OverlayColor& c) {
    return ttf_text ? ui_text(x, y, s, size, &c) : bitmap_text(x, y, s, size, &c, &quads);
}

// Null colour and output make both text paths measure only, so nothing is queued.
float Overlay::text_width(const std::string& s, float size) const {
    return ttf_text ? ttf_run(0, 0, s, size, nullptr, nullptr) : bitmap_text(0, 0, s, size, nullptr, nullptr);
}

float Overlay::ui_text(float x, float y, const std::string& s, float size, const OverlayColor* c) {
    return ttf_run(x, y, s, size, c, c ? &quads : nullptr);
}

// ---------------------------------------------------------------------------------------------------------
// Notices.

void Overlay::notice(const std::string& text, double seconds) {
    std::fprintf(stderr, "vorlyn: %s\n", text.c_str());
    for (Notice& n : notices_)
        if (n.text == text) {
            // A repeated text renews the notice already there instead of stacking a copy; an
            // `until` of 0 restarts its time at the next draw.
            n.seconds = seconds;
            n.until = 0;
            return;
        }
    notices_.push_back({text, seconds, 0});
    // At most four notices stay; a fifth pushes out the oldest.
    if (notices_.size() >= 5) notices_.erase(notices_.begin());
}

void Overlay::draw_notices(double now) {
    notices_.erase(std::remove_if(notices_.begin(), notices_.end(),
                                  [now](const Notice& n) { return n.until > 0 && now >= n.until; }),
                   notices_.end());
    // The stack grows upwards from a fixed last row: two notices start at 676 and 710, a single
    // one at 710.
    float y = 744.0f - 34.0f * static_cast<float>(notices_.size());
    for (Notice& n : notices_) {
        // The time runs from the first draw, not from the call to notice, so a message raised
        // before anything is on screen still gets its full duration.
        if (n.until == 0) n.until = now + n.seconds;
        // Fades over the last 0.4 seconds: with 0.1 left the opacity is 0.25.
        const float fade = static_cast<float>(std::clamp((n.until - now) / 0.4, 0.0, 1.0));
        rect(24, y, text_width(n.text, 20) + 24, 30, {0, 0, 0, 0.7f * fade});
        text(36, y + 4, n.text, 20, {1, 1, 1, fade});
        y += 34;
    }
}

// ---------------------------------------------------------------------------------------------------------
// Flush.

void Overlay::release_gpu() {
    // Objects of an earlier set-up of the GPU layer are only forgotten: their ids may name others' now.
    const uint32_t generation = gpu_generation();
    const bool ours = generation != 0 && generation == generation_;
    for (gfx::Pipeline& p : pipelines_) {
        if (ours) gfx::destroy_pipeline(p);
        p = {};
    }
    if (ours) gfx::destroy_shader(shader_);
    shader_ = {};
    for (int i = 0; i < kBuffers; ++i) {
        if (ours) gfx::destroy_buffer(buffers_[i]);
        buffers_[i] = {};
        buffer_sizes_[i] = 0;
    }
    if (ours) destroy_texture(white_);
    white_ = {};
    GlyphAtlas& a = atlas();
    // The atlas is checked against its own generation, because it is shared and this overlay's may
    // differ from it.
    if (generation != 0 && generation == a.generation) destroy_texture(a.tex);
    a.tex = {};
    // Lets the next flush build the texture again from the pixels kept in memory.
    a.dirty = !a.pixels.empty();
}

void Overlay::flush(const RenderTarget& target) {
    // An empty queue opens no pass, uses up no buffer and leaves last_flush as it was.
    if (quads.empty()) return;
    GpuKeep keep;  // nothing made here belongs to a race's arena
    const uint32_t generation = gpu_generation();
    if (generation != generation_) {
        // Made under an earlier set-up of the GPU layer: gone with it (ids restart, so an old id may name
        // another object now); made again below.
        shader_ = {};
        for (gfx::Pipeline& p : pipelines_) p = {};
        for (int i = 0; i < kBuffers; ++i) buffers_[i] = {}, buffer_sizes_[i] = 0;
        white_ = {};
        generation_ = generation;
    }
    upload_atlas(generation);

    const int slot = sample_slot(target.samples);
    if (gfx::query_shader_state(shader_) != gfx::State::valid) {
        shader_ = gfx::make_shader(shader_desc());
        // The pipelines were built from the old shader and have to go with it; the slot in use is
        // rebuilt just below, the others when a target needs them.
        for (gfx::Pipeline& p : pipelines_) {
            gfx::destroy_pipeline(p);
            p = {};
        }
    }
    if (gfx::query_pipeline_state(pipelines_[slot]) != gfx::State::valid)
        pipelines_[slot] = make_pipeline(shader_, target.samples < 1 ? 1 : target.samples);
    if (gfx::query_image_state(white_.image) != gfx::State::valid) white_ = make_solid(255, 255, 255, 255);

    const StageMap map = stage_map(target.width, target.height);
    std::vector<OverlayVertex> verts;
    overlay_vertices(quads, map, verts);
    const size_t bytes = verts.size() * sizeof(OverlayVertex);

    // One buffer per flush of the frame; a ninth flush takes the first buffer again, which the GL layer
    // orders after the draws that read it.
    const int i = static_cast<int>(flushes % kBuffers);
    ++flushes;
    if (gfx::query_buffer_state(buffers_[i]) != gfx::State::valid || buffer_sizes_[i] < bytes) {
        gfx::destroy_buffer(buffers_[i]);
        gfx::BufferDesc d;
        d.size = std::max(bytes, kMinBufferBytes);
        d.usage = gfx::Usage::stream;
        d.label = "overlay";
        buffers_[i] = gfx::make_buffer(d);
        // A failed buffer records size 0, so the next flush that takes this slot tries again.
        buffer_sizes_[i] = buffers_[i].id ? d.size : 0;
    }
    gfx::update_buffer(buffers_[i], {verts.data(), bytes});

    std::vector<OverlayBatch> batches;
    overlay_batches(quads, batches);
    last_flush = {0, static_cast<int>(verts.size()), i};

    gfx::PassAction action;
    // Keeps what the target already shows, since the overlay is blended over it.
    action.colors[0].load = gfx::LoadAction::load;
    gfx::Pass pass = render_target_pass(target, action);
    pass.label = "overlay";
    gfx::begin_pass(pass);
    gfx::apply_pipeline(pipelines_[slot]);
    // Both scales first, then both offsets.
    const float stage[4] = {map.x_scale, map.y_scale, map.x_offset, map.y_offset};
    gfx::apply_uniforms(0, {stage, sizeof stage});
    // Target pixels per stage unit, taken from the axis with the larger scale: width 2720 with
    // x_scale 2 / 2720 gives 1. y_scale is negative, hence the minus.
    const float pixels = static_cast<float>(
        std::max(target.width * map.x_scale, target.height * -map.y_scale) / 2);
    const float crisp_mode = ui_text_crisp_mode(pixels);
    for (const OverlayBatch& b : batches) {
        const GpuTexture* t = b.tex ? b.tex : &white_;
        gfx::Bindings bind;
        bind.vertex_buffers[0] = buffers_[i];
        bind.textures[0] = t->view;
        const int mips = gfx::query_image_info(t->image).num_mipmaps;
        bind.samplers[0] = mips >= 2 ? sampler_clamp_trilinear() : sampler_clamp_linear();
        gfx::apply_bindings(bind);
        const float mode[4] = {0, 0, 0, 0};
        // In the shader 0 samples plainly, a value up to 1.5 runs the 16-texel Catmull-Rom filter,
        // and a higher one sharpens at texel edges. Both filters fade back to plain sampling as a
        // pixel nears the size of a texel.
        const float crisp[4] = {b.glyph ? crisp_mode : 0.0f, 0, 0, 0};
        gfx::apply_uniforms(1, {mode, sizeof mode});
        gfx::apply_uniforms(2, {crisp, sizeof crisp});
        gfx::draw(6 * b.first, 6 * b.count);
        ++last_flush.draws;
    }
    gfx::end_pass();
    // Emptied before the atlas may start over, so no queued quad is left pointing at texels that
    // are wiped.
    quads.clear();
    atlas().finish_flush();
}

Overlay& overlay() {
    static Overlay instance;
    return instance;
}

}  // namespace vl
