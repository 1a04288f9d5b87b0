/*
 * Draws the course's side items into an environment picture and a reflection picture, and blurs
 * the second. After init has made the targets, colour keys and clip tables, each render call
 * gathers the visible items into an opaque and a blended list, sorts the blended one, opens a pass
 * and sends the draws through draw_item. Shaders and pipelines sit in function-local statics
 * shared by all EnvMap objects and are rebuilt when gpu_generation changes. Opaque draws come
 * first because only they write depth, which the blended ones are tested against.
 */
#include "gpu/env_map.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>
#include <utility>

#include "data/folders.h"
#include "data/lua_params.h"
#include "gpu/pass_kit.h"
#include "gpu/redraw.h"
#include "gpu/resolution.h"
#include "gpu/samplers.h"

namespace vl {

namespace {

const char* const kSideVsHead =
    "#version 330\n"
    "layout(location = 0) in vec3 position;\n"
    "layout(location = 2) in vec4 colour;\n"
    "layout(location = 3) in vec2 texcoord;\n"
    "out vec4 v_colour;\n"
    "out vec2 v_uv;\n"
    "out vec4 v_fog;\n";

// These draws have no fog, yet v_fog must be written: both vertex shaders feed the same fragment
// shader, which takes it as an input.
const char* const kEnvVsBody =
    "layout(std140) uniform env_vs_params { mat4 mvp; };\n"
    "void main() {\n"
    "    gl_Position = mvp * vec4(position, 1.0);\n"
    "    v_colour = colour;\n"
    "    v_uv = texcoord;\n"
    "    v_fog = vec4(0.0);\n"
    "}\n";

// vl_fog comes from kGlslFog, so programs() must put that text between the head and this body. The
// block is one mat4 and three vec4, 64 + 48 = 112 bytes, the size declared there.
const char* const kReflVsBody =
    "layout(std140) uniform refl_vs_params { mat4 mvp; vec4 fog_near; vec4 fog_far; vec4 fog_param; };\n"
    "void main() {\n"
    "    gl_Position = mvp * vec4(position, 1.0);\n"
    "    v_colour = colour;\n"
    "    v_uv = texcoord;\n"
    "    v_fog = vl_fog(fog_near, fog_far, fog_param, gl_Position.w);\n"
    "}\n";

// The alpha vector carries four separate values: x the alpha-test reference, y the texture level
// bias, z the alpha-test code, w the mode. In mode 0 the key scales contrast about 127 and then
// adds brightness: with key (1.45, 0.5) a channel of 0.5 gives (0.5 * 1.45 + 127 + 63.5) *
// 0.003922, about 0.75.
const char* const kSideFsHead =
    "#version 330\n"
    "layout(std140) uniform env_ps_params { vec4 key; vec4 alpha; vec4 fog; };\n"
    "uniform sampler2D t_diffuse;\n"
    "in vec4 v_colour;\n"
    "in vec2 v_uv;\n"
    "in vec4 v_fog;\n"
    "layout(location = 0) out vec4 o_colour;\n";

// Mode 1 and 2 (alpha.w): reflection and mirror draws, 2 fogged; mode 0: the environment's colour key.
const char* const kSideFsBody =
    "void main() {\n"
    "    vec4 c = texture(t_diffuse, v_uv, alpha.y) * v_colour;\n"
    "    if (alpha.w > 0.5) {\n"
    "        float a = c.a * 1.003922;\n"
    "        if (!vl_alpha_pass_strict(a, alpha.x, alpha.z)) discard;\n"
    "        vec3 rgb = alpha.w > 1.5 ? mix(c.rgb, v_fog.rgb, v_fog.a * fog.x) : c.rgb;\n"
    "        o_colour = vec4(rgb, a);\n"
    "    } else {\n"
    "        float a = clamp(c.a, 0.0, 1.0) * 1.003922;\n"
    "        if (!vl_alpha_pass_strict(a, alpha.x, alpha.z)) discard;\n"
    "        vec3 rgb = clamp(((c.rgb * 255.0 - 127.0) * key.x + 127.0 + key.y * 127.0) * 0.003922, 0.0, 1.0);\n"
    "        o_colour = vec4(rgb, a);\n"
    "    }\n"
    "}\n";

// The blur's triangle keeps the coordinate rule of the game's filter: v grows with clip-space y.
const char* const kFilterVs =
    "#version 330\n"
    "out vec2 v_uv;\n"
    "void main() {\n"
    "    float x = gl_VertexID == 1 ? 3.0 : -1.0;\n"
    "    float y = gl_VertexID == 2 ? 3.0 : -1.0;\n"
    "    gl_Position = vec4(x, y, 0.5, 1.0);\n"
    "    v_uv = vec2((x + 1.0) * 0.5, (y + 1.0) * 0.5);\n"
    "}\n";

// A diamond of 25 taps, two texels apart. The extra half texel puts each tap on the corner between
// four texels, so a linear sampler averages a 2x2 block per tap; this holds while source and
// target have the same size. The weights add up to about 20.05, and 0.04987 brings that back to 1,
// so an even colour keeps its value.
const char* const kFilterFs =
    "#version 330\n"
    "layout(std140) uniform filter_params { vec4 size; };\n"
    "uniform sampler2D t_src;\n"
    "in vec2 v_uv;\n"
    "layout(location = 0) out vec4 o_colour;\n"
    "void main() {\n"
    "    vec4 sum = vec4(0.0);\n"
    "    for (int j = -3; j <= 3; ++j)\n"
    "        for (int i = -3; i <= 3; ++i) {\n"
    "            if (abs(i) + abs(j) > 3) continue;\n"
    "            vec2 at = v_uv + vec2(2.0 * float(i) - 0.5, 2.0 * float(j) - 0.5) / size.xy;\n"
    "            sum += texture(t_src, at) * exp2(-0.08015 * float(i * i + j * j));\n"
    "        }\n"
    "    o_colour = sum * 0.04987;\n"
    "}\n";

struct Programs {
    uint32_t generation = 0;
    gfx::Shader envmap, envrefl;
};

// Makes the two side-item programs on first use and again when the GPU generation differs from the
// stored one. Handles of the earlier generation are dropped, not destroyed. One descriptor serves
// both programs, with only the vertex source, its uniform block and the label replaced. The
// sources are named locals so that the pointers in the descriptor stay valid through both
// make_shader calls.
Programs& programs() {
    static Programs p;
    const uint32_t g = gpu_generation();
    if (p.generation != g) {
        p = Programs{};
        p.generation = g;
        const std::string vs_env = std::string(kSideVsHead) + kEnvVsBody;
        const std::string vs_refl = std::string(kSideVsHead) + kGlslFog + kReflVsBody;
        const std::string fs = std::string(kSideFsHead) + kGlslAlphaStrict + kSideFsBody;
        gfx::ShaderDesc d;
        d.fragment_source = fs.c_str();
        d.uniform_blocks[1] = {gfx::Stage::fragment, 48, "env_ps_params"};
        d.textures[0] = {gfx::Stage::fragment, gfx::ImageType::image2d, gfx::SampleType::float_};
        d.samplers[0] = {gfx::Stage::fragment};
        d.texture_samplers[0] = {gfx::Stage::fragment, 0, 0, "t_diffuse"};
        d.vertex_source = vs_env.c_str();
        d.uniform_blocks[0] = {gfx::Stage::vertex, 64, "env_vs_params"};
        d.label = "envmap_shader";
        p.envmap = gfx::make_shader(d);
        d.vertex_source = vs_refl.c_str();
        d.uniform_blocks[0] = {gfx::Stage::vertex, 112, "refl_vs_params"};
        d.label = "envrefl_shader";
        p.envrefl = gfx::make_shader(d);
    }
    return p;
}

struct Pipes {
    uint32_t generation = 0;
    // Indexed by cull choice, then blend choice; the mirror's last index is the sample class.
    // Mirror pipelines start empty, and draw_item makes one from mirror_desc when a pass with that
    // sample count first needs it.
    gfx::Pipeline env[3][3], refl[3][3], mirror[3][3][4];
    gfx::PipelineDesc mirror_desc[3][3];
    gfx::Pipeline filter;
};

Pipes& pipes() {
    static Pipes p;
    return p;
}

// Choice 1 is ordinary alpha blending that stores the source alpha. Choice 2 multiplies the
// picture by the source colour and leaves the stored alpha alone. Any other value leaves blending
// at its default.
gfx::BlendState blend_of(int u) {
    gfx::BlendState b;
    if (u == 1) {
        b.enabled = true;
        b.src_factor_rgb = gfx::BlendFactor::src_alpha;
        b.dst_factor_rgb = gfx::BlendFactor::one_minus_src_alpha;
        b.src_factor_alpha = gfx::BlendFactor::one;
        b.dst_factor_alpha = gfx::BlendFactor::zero;
    } else if (u == 2) {
        b.enabled = true;
        b.src_factor_rgb = gfx::BlendFactor::dst_color;
        b.dst_factor_rgb = gfx::BlendFactor::zero;
        b.src_factor_alpha = gfx::BlendFactor::zero;
        b.dst_factor_alpha = gfx::BlendFactor::one;
    }
    return b;
}

gfx::PipelineDesc side_desc(gfx::Shader shader, int c, int u) {
    gfx::PipelineDesc d;
    d.shader = shader;
    d.layout = model_vertex_layout(4);
    d.index_type = gfx::IndexType::uint32;
    d.depth.format = gfx::PixelFormat::depth_stencil;
    d.depth.compare = gfx::CompareFunc::less_equal;
    // Blended draws test depth but do not write it, so one of them cannot hide another that is
    // drawn later.
    d.depth.write_enabled = u == 0;
    d.cull_mode = c == 1 ? gfx::CullMode::front : c == 2 ? gfx::CullMode::back : gfx::CullMode::none;
    d.colors[0].format = gfx::PixelFormat::rgba8;
    d.colors[0].blend = blend_of(u);
    return d;
}

// Rounds a sample count down to a power of two and returns the exponent, so `1 << class` gives the
// count back: 4 samples give class 2. The result stays in 0..3, the range of the mirror array's
// last index.
int sample_class(int samples) {
    if (samples >= 8) return 3;
    if (samples >= 4) return 2;
    if (samples >= 2) return 1;
    return 0;
}

Vec3 transform(const Mat4& m, const float* p) {
    const double x = p[0], y = p[1], z = p[2];
    return {float(m.m[0] * x + m.m[4] * y + m.m[8] * z + m.m[12]),
            float(m.m[1] * x + m.m[5] * y + m.m[9] * z + m.m[13]),
            float(m.m[2] * x + m.m[6] * y + m.m[10] * z + m.m[14])};
}

// Must agree with the blend choice in draw_item: an item is blended here exactly when that choice
// is not 0. Otherwise a draw without depth writes would land in the unsorted opaque list.
bool blended_material(const NudMaterial& m) { return mat_word8(m) != 0 || mat_word12(m) != 0; }

struct D3 {
    double x, y, z;
};
D3 d3(const Vec3& v) { return {v.x, v.y, v.z}; }
D3 operator+(D3 a, D3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
D3 operator-(D3 a, D3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
D3 operator*(D3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double dot(D3 a, D3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
D3 cross(D3 a, D3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
// A zero, NaN or infinite length gives the fallback, so callers never divide by zero.
D3 normalized(D3 a, D3 fallback) {
    const double l = std::sqrt(dot(a, a));
    return l > 0 && std::isfinite(l) ? a * (1.0 / l) : fallback;
}

}  // namespace

gfx::Shader envmap_shader() { return programs().envmap; }
gfx::Shader envrefl_shader() { return programs().envrefl; }

// Builds everything for the current GPU generation and returns at once while that is unchanged,
// which makes it cheap enough for draw_item to call per draw. The environment, reflection and
// filter pipelines are made here; for the mirror only descriptions are stored, because the sample
// count is not known yet.
void EnvMap::make_pipelines() {
    Pipes& p = pipes();
    const uint32_t g = gpu_generation();
    if (p.generation == g) return;
    p = Pipes{};
    p.generation = g;
    const Programs& pr = programs();
    for (int c = 0; c < 3; ++c)
        for (int u = 0; u < 3; ++u) {
            gfx::PipelineDesc d = side_desc(pr.envmap, c, u);
            d.label = "envmap";
            p.env[c][u] = gfx::make_pipeline(d);
            d = side_desc(pr.envrefl, c, u);
            d.label = "envrefl";
            p.refl[c][u] = gfx::make_pipeline(d);
            d.label = "mirror";
            // A pipeline has to match the attachments of its pass, so the mirror's description
            // names three colour targets. The loop below masks off the second and third, leaving
            // only the first to be written.
            d.color_count = 3;
            d.colors[1].format = gfx::PixelFormat::rgba16f;
            d.colors[2].format = gfx::PixelFormat::rgba8;
            for (int k = 1; k < 3; ++k) {
                d.colors[k].blend = d.colors[0].blend;
                d.colors[k].write_mask = gfx::kColorMaskNone;
            }
            p.mirror_desc[c][u] = d;
        }
    gfx::ShaderDesc sd;
    sd.vertex_source = kFilterVs;
    sd.fragment_source = kFilterFs;
    // Slot 2 is the one render_reflection passes to apply_uniforms for the texel size.
    sd.uniform_blocks[2] = {gfx::Stage::fragment, 16, "filter_params"};
    sd.textures[0] = {gfx::Stage::fragment, gfx::ImageType::image2d, gfx::SampleType::float_};
    sd.samplers[0] = {gfx::Stage::fragment};
    sd.texture_samplers[0] = {gfx::Stage::fragment, 0, 0, "t_src"};
    sd.label = "envfilter_shader";
    static gfx::Shader filter_shader;
    static uint32_t filter_generation = 0;
    if (filter_generation != g) {
        filter_shader = gfx::make_shader(sd);
        filter_generation = g;
    }
    gfx::PipelineDesc fd;
    fd.shader = filter_shader;
    fd.depth.format = gfx::PixelFormat::none;
    fd.colors[0].format = gfx::PixelFormat::rgba8;
    // Over a target cleared to zeros this stores the colour multiplied by its alpha: colour 0.8
    // with alpha 0.5 leaves 0.4, and alpha 0.5 beside it.
    fd.colors[0].blend = blend_of(1);
    fd.label = "envfilter";
    p.filter = gfx::make_pipeline(fd);
}

// Finds an eye, a forward axis F and a half angle h, then builds the matrices from them. The work
// is done in doubles and each axis has a fallback, so coinciding points or parallel axes still
// give a usable camera.
EnvCamera env_camera(const Mat4* car, const MainCamera& main) {
    const D3 U = normalized(d3(main.up), {0, 1, 0});
    D3 eye, F;
    double h;
    if (car) {
        const D3 p = {car->m[12], car->m[13], car->m[14]};
        const D3 D = normalized(d3(main.eye) - p, {0, 0, 1});
        // Perpendicular to D, which makes the last term of the turn below vanish; that term counts
        // only with the fallback axis. For U (0, 1, 0) and D (0, 0, 1), A is (1, 0, 0) and F
        // becomes (0, 0.5, 0.866).
        const D3 A = normalized(cross(U, D), {1, 0, 0});
        // Elements 4 to 6 are the car's own up axis, so the eye tilts with the car instead of
        // staying straight above it.
        eye = p + D3{car->m[4], car->m[5], car->m[6]} * 3.5;
        // D turned 30 degrees upward about A.
        F = normalized(D * 0.8660254 - cross(A, D) * 0.5 + A * (dot(A, D) * 0.13397461), {0, 0, 1});
        // Half the vertical angle in radians: 58 degrees, so the view spans 116.
        h = 1.012291;
    } else {
        eye = d3(main.eye);
        F = normalized(d3(main.back), {0, 0, 1});
        // Also a half angle: a main angle of 1.0 gives 1.25, which is 2.5 in full. Main angles
        // above about 1.2566 run into the upper limit below.
        h = double(main.fov) * 1.25;
    }
    // A view along the up axis has no side axis: any axis across the view will do then.
    D3 S = normalized(cross(F, U), {2, 2, 2});
    // No part of a unit vector can be 2, so this value marks the fallback. If F lies along x as
    // well, the second cross product is zero too, and z is then a valid side axis.
    if (S.x == 2) S = normalized(cross(F, D3{1, 0, 0}), {0, 0, 1});
    const D3 up = cross(S, F);

    EnvCamera cam;
    double* v = cam.view.m;
    v[0] = S.x, v[4] = S.y, v[8] = S.z, v[12] = -dot(S, eye);
    v[1] = up.x, v[5] = up.y, v[9] = up.z, v[13] = -dot(up, eye);
    // The third row is minus F, so points in front of the camera have negative view z.
    v[2] = -F.x, v[6] = -F.y, v[10] = -F.z, v[14] = dot(F, eye);
    v[15] = 1;

    // Projections that would divide by zero fall back to usable values: an aspect that is not above 0 to
    // 1, a far distance not beyond the near distance 1 to the race camera's, an angle outside (0, 90) deg
    // into it.
    const double aspect = main.aspect > 0 && std::isfinite(main.aspect) ? main.aspect : 1.0;
    const double k = main.far > 1.0001f && std::isfinite(main.far) ? double(main.far) : 35700.0;
    // The negated comparison also catches NaN, which ends up at the lower limit.
    if (!(h > 1e-4)) h = 1e-4;
    if (!(h < 1.5706963)) h = 1.5706963;
    double* pr = cam.proj.m;
    pr[0] = 1.0 / std::tan(h) / aspect;
    pr[5] = 1.0 / std::tan(h);
    // With the near distance fixed at 1, depth is k / (1 - k) * (z + 1) divided by -z: z = -1
    // gives 0 and z = -k gives 1.
    pr[10] = pr[14] = k / (1.0 - k);
    pr[11] = -1;
    cam.view_proj = dmul(cam.proj, cam.view);
    cam.eye = {float(eye.x), float(eye.y), float(eye.z)};
    return cam;
}

// Each key is changed only when two finite numbers are found for it, so a missing or broken entry
// keeps the present pair.
void EnvMap::read_keys(const std::string& text, const std::string& stage_name) {
    const bool night = stage_name.size() >= 5 && (stage_name.find("_NGT_") != std::string::npos ||
                                                  stage_name.find("NIGHT") != std::string::npos);
    const std::pair<const char*, float*> entries[2] = {{"DEFAULT =", key_default}, {"BG =", key_bg}};
    for (const auto& [name, key] : entries) {
        const size_t at = text.find(name);
        if (at == std::string::npos) continue;
        // The search runs from the entry's name to the end of the text, so each entry must hold
        // its own NIGHT and DAY words. The numbers are read from that word up to the next closing
        // brace.
        const size_t word = text.find(night ? "NIGHT" : "DAY", at);
        if (word == std::string::npos) continue;
        const size_t end = text.find('}', word);
        const std::vector<float> n =
            numbers_in(std::string_view(text).substr(word, end == std::string::npos ? std::string::npos : end - word));
        if (n.size() >= 2 && std::isfinite(n[0]) && std::isfinite(n[1])) {
            key[0] = n[0];
            key[1] = n[1];
        }
    }
}

// Has to run before the render calls, which do nothing without valid targets. It can be called
// again for another stage.
void EnvMap::init(const std::string& stage_name) {
    stage = stage_name;
    make_pipelines();
    // Targets of an earlier stage are normally gone with their race's arena; those made outside any arena
    // would stay for the rest of the run.
    destroy_render_target(env);
    destroy_render_target(refl);
    destroy_render_target(refl_blur);
    destroy_texture(white);
    env = make_render_target(512, 512, gfx::PixelFormat::rgba8, true, 1);
    refl = make_render_target(128, 128, gfx::PixelFormat::rgba8, true, 1);
    // No depth buffer, as the filter pipeline declares none. The size equals that of `refl`, which
    // the filter's half-texel offsets rely on.
    refl_blur = make_render_target(128, 128, gfx::PixelFormat::rgba8, false, 1);
    white = make_solid(255, 255, 255, 255);
    read_keys(clip::read_text(game_root() + "/data/course/parameter/shader_param/EnvmapParam.lua"), stage);
    clip::load_clip(stage);
}

GpuTexture EnvMap::as_texture(const RenderTarget& target) { return target_texture(target); }

std::string EnvMap::env_draw_list() const {
    std::string s;
    for (const std::string& n : draw_names) {
        if (!s.empty()) s += ' ';
        s += n;
    }
    return s;
}

// Appends to both lists without clearing them. The draws point into course.items, so they must be
// used before that list changes.
void EnvMap::collect_refc(const SideCourse& course, const DMat4& view_proj, const Vec3& eye, const Vec3& bg_centre,
                          const Vec3& clip_point, std::vector<Draw>& opaque, std::vector<Draw>& blended) {
    if (!course.items) return;
    const clip::ClipState state = clip::clip_at(clip_point);
    const Frustum frustum(view_proj);
    for (const SideItem& item : *course.items) {
        if (!item.ready || item.name.size() <= 4) continue;
        Draw d;
        d.item = &item;
        // Background items are moved to the background centre, ignoring their own world matrix,
        // and skip both the clip tables and the frustum test.
        if (item.name.find("_RFBG") != std::string::npos) {
            d.world = Mat4::identity();
            d.world.m[12] = bg_centre.x;
            d.world.m[13] = bg_centre.y;
            d.world.m[14] = bg_centre.z;
            d.background = true;
        } else if (item.name.size() > 5 && item.name.find("_REFC_") != std::string::npos) {
            d.world = item.world;
            const Vec3 centre = transform(d.world, item.model_sphere.data());
            const float radius = item.model_sphere[3];
            if (clip::side_clipped(course, state, item, 9, clip_point, centre, radius, state.refc) ||
                frustum.sphere_outside(centre, radius))
                continue;
        } else {
            continue;
        }
        // Sorting uses the centroid, while the visibility tests above use the bounding sphere's
        // centre. The squared distance orders the same way as the distance, so no root is taken.
        const Vec3 c = transform(d.world, item.centroid.data());
        const double dx = double(c.x) - eye.x, dy = double(c.y) - eye.y, dz = double(c.z) - eye.z;
        d.dist2 = dx * dx + dy * dy + dz * dz;
        (blended_material(item.material) ? blended : opaque).push_back(d);
    }
}

void EnvMap::sort_draws(std::vector<Draw>& draws) {
    // Draws at equal distance may come out in either order, as std::sort is not stable.
    std::sort(draws.begin(), draws.end(), [](const Draw& a, const Draw& b) { return a.dist2 > b.dist2; });
}

// Needs an open pass whose attachments match the chosen pipeline. The mirror pipelines are built
// on the reflection program, so `mirror` goes with mode 1 or 2: mode 0 uploads 64 bytes where that
// program's block takes 112.
void EnvMap::draw_item(const SideCourse& course, const Draw& d, const DMat4& view_proj, const float* key, int mode,
                       const GpuTexture& white, const Lighting* lighting, bool mirror) {
    make_pipelines();
    Pipes& p = pipes();
    const SideItem& item = *d.item;
    const NudMaterial& m = item.material;
    // Words 8 and 12 both 0 mean opaque; otherwise word 12 equal to 10 selects the multiply blend,
    // and the rest use alpha blending.
    const int u = mat_word8(m) == 0 && mat_word12(m) == 0 ? 0 : mat_word12(m) == 10 ? 2 : 1;
    // Word 18 counts from 1: 1 culls nothing, 2 front faces, 3 back faces. Values outside 1..3
    // also cull nothing.
    const int c = mat_word18(m) - 1 >= 0 && mat_word18(m) - 1 <= 2 ? mat_word18(m) - 1 : 0;
    gfx::Pipeline pip;
    if (mirror) {
        const int s = sample_class(pass_samples());
        gfx::Pipeline& slot = p.mirror[c][u][s];
        // An empty slot is not valid, so the first draw at this sample count makes the pipeline
        // and later draws reuse it.
        if (gfx::query_pipeline_state(slot) != gfx::State::valid) {
            gfx::PipelineDesc desc = p.mirror_desc[c][u];
            desc.sample_count = 1 << s;
            slot = gfx::make_pipeline(desc);
        }
        pip = slot;
    } else {
        pip = mode != 0 ? p.refl[c][u] : p.env[c][u];
    }
    // The callers count a draw even when it is skipped here.
    if (gfx::query_pipeline_state(pip) != gfx::State::valid) return;
    gfx::apply_pipeline(pip);

    const NudTexRef* ref = m.textures.empty() ? nullptr : &m.textures[0];
    const GpuTexture* tex = ref && course.lib ? course.lib->get(ref->id) : nullptr;
    gfx::Bindings b = item_bindings(item);
    // A cube texture cannot feed the shader's sampler2D, so it is replaced by white, as a missing
    // one is. White leaves the vertex colour unchanged.
    b.textures[0] = tex && !tex->cube ? tex->view : white.view;
    b.samplers[0] = sampler_for(ref);
    gfx::apply_bindings(b);

    // Laid out as the vertex block: 16 floats of matrix, then near, far and parameter fog vectors
    // at 16, 20 and 24; 28 floats are 112 bytes. The matrices are multiplied in doubles before
    // being stored.
    float vs[28] = {};
    put_mat(vs, dmul(view_proj, to_dmat(d.world)));
    if (mode == 0) {
        gfx::apply_uniforms(0, {vs, 64});
    } else {
        if (lighting) {
            std::memcpy(vs + 16, lighting->fog_near, 16);
            std::memcpy(vs + 20, lighting->fog_far, 16);
            std::memcpy(vs + 24, lighting->fog_param, 16);
        } else {
            vs[25] = 1;  // fog_param (0, 1, 0, 0)
        }
        gfx::apply_uniforms(0, {vs, 112});
    }
    // Three vec4 in the order key, alpha, fog. The alpha reference goes from a byte scale to 0..1,
    // so 128 becomes about 0.502.
    const float fs[12] = {key[0], key[1], 0, 0,
                          float(mat_word16(m)) / 255.0f, ref ? ref->scalar20 : 0.0f, mat_alpha_code(m), float(mode),
                          mat_param(m, "NU_FOGPOWER", 0, 1.0f), 0, 0, 0};
    gfx::apply_uniforms(1, {fs, sizeof fs});
    gfx::draw(0, item.index_count, 1);
}

void EnvMap::render_env(const SideCourse& course, const EnvCamera& cam, const Vec3& bg_centre, const Vec3& clip_point,
                        const float* clear_rgb) {
    // Reset before the target check, so a call that draws nothing does not leave the previous
    // call's list behind.
    draw_names.clear();
    env_draws = 0;
    if (gfx::query_view_state(env.color_view) != gfx::State::valid) return;
    std::vector<Draw> opaque, blended;
    collect_refc(course, cam.view_proj, cam.eye, bg_centre, clip_point, opaque, blended);
    // Only the blended list needs an order; the depth test settles the opaque one.
    sort_draws(blended);

    gfx::PassAction action;
    for (int k = 0; k < 3; ++k) action.colors[0].clear_value[k] = clear_rgb[k];
    action.colors[0].clear_value[3] = 1;
    action.depth.clear_value = 1;
    gfx::Pass pass = render_target_pass(env, action);
    pass.label = "environment map";
    gfx::begin_pass(pass);
    for (const std::vector<Draw>* list : {&opaque, &blended})
        for (const Draw& d : *list) {
            const float* key = (d.item->material.flags & 0xFFF) == 536 ? key_bg : key_default;
            draw_item(course, d, cam.view_proj, key, 0, white, nullptr, false);
            ++env_draws;
            draw_names.push_back(d.item->name);
        }
    gfx::end_pass();
}

// Gathers the REFR items much as collect_refc does, but with no background case and its own clip
// state. The blur reads `refl` as a texture, so the first pass must end before the second begins.
void EnvMap::render_reflection(const SideCourse& course, const DMat4& view_proj, const Vec3& eye,
                               const Vec3& clip_point, const Lighting& lighting) {
    refl_draws = 0;
    if (gfx::query_view_state(refl.color_view) != gfx::State::valid) return;
    std::vector<Draw> opaque, blended;
    if (course.items) {
        const clip::ClipState state = clip::clip_at(clip_point);
        const Frustum frustum(view_proj);
        for (const SideItem& item : *course.items) {
            if (!item.ready || item.name.size() <= 5 || item.name.find("_REFR_") == std::string::npos) continue;
            const Vec3 centre = transform(item.world, item.model_sphere.data());
            const float radius = item.model_sphere[3];
            if (clip::side_clipped(course, state, item, 10, clip_point, centre, radius, state.refr) ||
                frustum.sphere_outside(centre, radius))
                continue;
            Draw d;
            d.item = &item;
            d.world = item.world;
            const Vec3 c = transform(d.world, item.centroid.data());
            const double dx = double(c.x) - eye.x, dy = double(c.y) - eye.y, dz = double(c.z) - eye.z;
            d.dist2 = dx * dx + dy * dy + dz * dz;
            (blended_material(item.material) ? blended : opaque).push_back(d);
        }
    }
    sort_draws(blended);

    gfx::PassAction action;
    // Alpha is cleared to 0 as well, so pixels that no item covers stay empty through the blur.
    // The same action clears the blur target.
    for (float& v : action.colors[0].clear_value) v = 0;
    action.depth.clear_value = 1;
    gfx::Pass pass = render_target_pass(refl, action);
    pass.label = "reflection";
    gfx::begin_pass(pass);
    const float no_key[2] = {0, 0};
    for (const std::vector<Draw>* list : {&opaque, &blended})
        for (const Draw& d : *list) {
            // Only items with shader id 535 are fogged.
            const int mode = (d.item->material.flags & 0xFFF) == 535 ? 2 : 1;
            draw_item(course, d, view_proj, no_key, mode, white, &lighting, false);
            ++refl_draws;
        }
    gfx::end_pass();

    if (gfx::query_view_state(refl_blur.color_view) != gfx::State::valid) return;
    pass = render_target_pass(refl_blur, action);
    pass.label = "reflection blur";
    gfx::begin_pass(pass);
    const Pipes& p = pipes();
    // Nothing reflected leaves `refl` cleared to zeros, whose blur is zeros, blended onto this pass's clear
    // to zeros: the clear alone is the picture.
    const bool blur = refl_draws > 0 || full_redraw();
    if (blur && gfx::query_pipeline_state(p.filter) == gfx::State::valid) {
        gfx::apply_pipeline(p.filter);
        gfx::Bindings b;
        b.textures[0] = refl.texture_view;
        // The filter's taps fall between texels and need linear sampling; clamping keeps those
        // near the border from wrapping to the opposite edge.
        b.samplers[0] = sampler_clamp_linear();
        gfx::apply_bindings(b);
        const float size[4] = {float(refl.width), float(refl.height), 0, 0};
        gfx::apply_uniforms(2, {size, sizeof size});
        // No vertex buffer is bound: the shader derives the three corners from gl_VertexID, and
        // the triangle covers the whole target.
        gfx::draw(0, 3, 1);
    }
    gfx::end_pass();
}

}  // namespace vl
