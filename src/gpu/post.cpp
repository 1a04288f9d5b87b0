/*
 * Builds the final picture in full-screen steps, each reading earlier pictures and writing one
 * target. Post::run() takes the bright parts through an averaging step and two blurs to the bloom
 * in targets[3]; when star_needed() says so, run_star() adds the star in targets[9] and the
 * afterglow in targets[11]; the mix lands in targets[12]. init() must come before run(): it makes
 * the targets and clears the afterglow, which is carried from picture to picture. A pass number is
 * a target index plus 7, and pass_done() follows a step at once so that later steps read the
 * override.
 */
#include "gpu/post.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "config/render_res.h"
#include "gpu/pass_kit.h"
#include "gpu/readback.h"
#include "gpu/redraw.h"
#include "gpu/samplers.h"

namespace vl {

namespace {

// Entry i belongs to targets[i] and begins with its pass number, i + 7. The names label the passes
// and become file names in save_targets().
constexpr const char* kNames[Post::kTargets] = {
    "07_bright_bloom", "08_down", "09_gauss", "10_gauss", "11_bright_star", "12_star00", "13_star01",
    "14_star10",       "15_star11", "16_marge", "17_copy", "18_star_blur", "19_final"};

const char* const kVs =
    "#version 330\n"
    "out vec2 uv;\n"
    "%FULLSCREEN%"
    "void main() { gl_Position = vec4(vl_fullscreen(uv), 0.5, 1.0); }\n";

// The block is three vec4s, 48 bytes, laid out as struct Block. programs() puts this head before
// each body that is not a whole shader.
const char* const kFsHead =
    "#version 330\n"
    "in vec2 uv;\n"
    "layout(location = 0) out vec4 o_colour;\n"
    "layout(std140) uniform post_params { vec4 key; vec4 texel; vec4 extra; };\n";

// The glow raises the scene colour to s * (1 + 2 * glow * key.z), a threshold of 0.5 is taken off,
// and c / (c + key.y) squeezes the rest below 1 for a positive key.y. With key (0.6, 0.5, 5) and
// bloom, white without glow gives 0.2 * 1.198 - 0.5, so 0; white with glow 1 gives 11 / 5 = 2.2,
// then 2.135, then 2.135 / 2.635 = 0.81. ratio() keeps a zero divisor from making infinities or
// NaNs that the blurs would spread.
const char* const kBright =
    "uniform sampler2D t_scene;\n"
    "uniform sampler2D t_glow;\n"
    "vec3 ratio(vec3 a, vec3 b) {\n"
    "    return vec3(b.x != 0.0 ? a.x / b.x : 0.0, b.y != 0.0 ? a.y / b.y : 0.0, b.z != 0.0 ? a.z / b.z : 0.0);\n"
    "}\n"
    "vec4 bright(bool bloom) {\n"
    "    vec3 s = texture(t_scene, uv).rgb;\n"
    "    vec3 c = max(s * (texture(t_glow, uv).r * 2.0 * key.z) + s, 0.0);\n"
    "    if (bloom && key.z != 0.0) c /= key.z;\n"
    "    c = max(c * (key.x * 1.996008) - 0.5, 0.0);\n"
    "    return vec4(max(ratio(c, c + key.y), 0.0), 1.0);\n"
    "}\n";

const char* const kBrightBloomMain = "void main() { o_colour = bright(true); }\n";
const char* const kBrightMain = "void main() { o_colour = bright(false); }\n";

// Source and target have the same size here. For a 1360x768 picture the taps lie a quarter of a
// target texel off the centre, so filtering weighs each axis 0.125, 0.75, 0.125.
const char* const kDown =
    "uniform sampler2D t_src;\n"
    "void main() {\n"
    "    vec2 h = texel.xy * 0.5;\n"
    "    o_colour = (texture(t_src, uv + vec2(-h.x, -h.y)) + texture(t_src, uv + vec2(h.x, -h.y)) +\n"
    "                texture(t_src, uv + vec2(-h.x, h.y)) + texture(t_src, uv + vec2(h.x, h.y))) * 0.25;\n"
    "}\n";

// The blur's taps lie 2 and 4 stage texels (texel.xy) from the pixel. The same program reads them
// filtered (any picture size) or, where they fall on texel centres, fetched: in a picture of the stage's
// own size (1360x768, targets of half that) the taps are 1 and 2 of the target's texels away, where a
// filtered read weighs only the texel itself, and fetching it gives the same bytes for a quarter of the work.
const char* const kGaussFiltered =
    "uniform sampler2D t_src;\n"
    "vec3 tap(float x, float y) { return texture(t_src, uv + vec2(x, y) * texel.xy).rgb; }\n";
// Offsets arrive in stage texels and are halved into the target's own: 4 becomes 2, -2 becomes -1.
// texelFetch ignores the sampler, so the clamp here has to repeat the edge texels.
const char* const kGaussFetched =
    "uniform sampler2D t_src;\n"
    "vec3 tap(float x, float y) {\n"
    "    ivec2 size = textureSize(t_src, 0);\n"
    "    ivec2 at = clamp(ivec2(uv * vec2(size)) + ivec2(x, y) / 2, ivec2(0), size - 1);\n"
    "    return texelFetch(t_src, at, 0).rgb;\n"
    "}\n";
// The thirteen weights sum to 0.999998, so a blur keeps the brightness: 0.183858 + 4 * (0.111515 +
// 0.024882 + 0.067638).
const char* const kGaussMain =
    "void main() {\n"
    "    vec3 c = tap(0.0, 0.0) * 0.183858;\n"
    "    c += (tap(2.0, 0.0) + tap(-2.0, 0.0) + tap(0.0, 2.0) + tap(0.0, -2.0)) * 0.111515;\n"
    "    c += (tap(4.0, 0.0) + tap(-4.0, 0.0) + tap(0.0, 4.0) + tap(0.0, -4.0)) * 0.024882;\n"
    "    c += (tap(2.0, 2.0) + tap(-2.0, 2.0) + tap(2.0, -2.0) + tap(-2.0, -2.0)) * 0.067638;\n"
    "    o_colour = vec4(c, 1.0);\n"
    "}\n";

// Each of the four rounds handles two samples, one in xy with weight1 and one in zw with weight2,
// and reads both on either side of the pixel. That makes 16 reads and a streak that runs both ways
// from a bright spot.
const char* const kStarFs =
    "#version 330\n"
    "in vec2 uv;\n"
    "layout(location = 0) out vec4 o_colour;\n"
    "layout(std140) uniform star_params { vec4 offset[4]; vec4 weight1[4]; vec4 weight2[4]; };\n"
    "uniform sampler2D t_src;\n"
    "void main() {\n"
    "    vec4 c = vec4(0.0);\n"
    "    for (int r = 0; r < 4; ++r) {\n"
    "        c += texture(t_src, uv + offset[r].xy) * weight1[r] + texture(t_src, uv - offset[r].xy) * weight1[r];\n"
    "        c += texture(t_src, uv + offset[r].zw) * weight2[r] + texture(t_src, uv - offset[r].zw) * weight2[r];\n"
    "    }\n"
    "    o_colour = vec4(c.rgb, 1.0);\n"
    "}\n";

const char* const kMargeFs =
    "#version 330\n"
    "in vec2 uv;\n"
    "layout(location = 0) out vec4 o_colour;\n"
    "uniform sampler2D t_a;\n"
    "uniform sampler2D t_b;\n"
    "void main() { o_colour = vec4(texture(t_a, uv).rgb + texture(t_b, uv).rgb, 1.0); }\n";

const char* const kCopyFs =
    "#version 330\n"
    "in vec2 uv;\n"
    "layout(location = 0) out vec4 o_colour;\n"
    "uniform sampler2D t_src;\n"
    "void main() { o_colour = texture(t_src, uv); }\n";

// key.x is the share kept from the last afterglow. At 0.37 a flash adds 0.63 in its own picture,
// 0.233 in the next and 0.086 in the one after; at 1 the new star adds nothing.
const char* const kStarBlur =
    "uniform sampler2D t_cur;\n"
    "uniform sampler2D t_prev;\n"
    "void main() { o_colour = texture(t_cur, uv) * (1.0 - key.x) + texture(t_prev, uv) * key.x; }\n";

// The final mix reads the scene at the pixel: filtered (a scene of another size than the picture) or, when
// the two sizes are the same, fetched, which is the same texel.
const char* const kSceneFiltered = "vec4 scene_at(sampler2D t) { return texture(t, uv); }\n";
// uv lies at pixel centres, so truncation finds the pixel: column 10 of 1360 gives 10.5, then 10.
const char* const kSceneFetched =
    "vec4 scene_at(sampler2D t) { return texelFetch(t, ivec2(uv * vec2(textureSize(t, 0))), 0); }\n";

// The scene gain is key.x * 1.996008, about 1.098 for 0.55. Alpha comes from the scene alone. The
// order of the additions matters to the variant below, which must round alike.
const char* const kFinal =
    "uniform sampler2D t_scene;\n"
    "uniform sampler2D t_bloom;\n"
    "uniform sampler2D t_star;\n"
    "uniform sampler2D t_star_blur;\n"
    "void main() {\n"
    "    vec4 s = scene_at(t_scene);\n"
    "    vec3 rgb = texture(t_star_blur, uv).rgb * extra.y + texture(t_star, uv).rgb * key.z +\n"
    "               s.rgb * (key.x * 1.996008) + texture(t_bloom, uv).rgb * key.y;\n"
    "    o_colour = vec4(rgb, s.a);\n"
    "}\n";

// The final mix of a picture that leaves the star chain out: its two terms are 0 then (gains of 0 times the
// finite, non-negative values their targets keep), so their targets are not sampled. The sum of the two
// gains, +0 as the two terms are, stands in their place: the additions keep their order and every pixel
// rounds as in the whole mix.
const char* const kFinalNoStar =
    "uniform sampler2D t_scene;\n"
    "uniform sampler2D t_bloom;\n"
    "void main() {\n"
    "    vec4 s = scene_at(t_scene);\n"
    "    vec3 rgb = vec3(extra.y + key.z) + s.rgb * (key.x * 1.996008) + texture(t_bloom, uv).rgb * key.y;\n"
    "    o_colour = vec4(rgb, s.a);\n"
    "}\n";

// key.x blends from the picture at 0 to its negative at 1; at 0.5 every pixel becomes 0.5 grey.
const char* const kNega =
    "uniform sampler2D t_src;\n"
    "void main() {\n"
    "    vec3 s = texture(t_src, uv).rgb;\n"
    "    o_colour = vec4((1.0 - s) * key.x + s * (1.0 - key.x), 1.0);\n"
    "}\n";

// Kind 5 averages key.x taps towards the centre. Within 0.35 of the centre the direction is zero,
// so the taps all read the pixel itself; at distance 0.5 the strength is 1.5 and tap i lies i *
// 0.00147 away. Weights of 1 / key.x sum to one for whole amounts up to 1024. With no taps, acc
// starts as the picture itself, which also keeps the division out of reach.
const char* const kFilter =
    "uniform sampler2D t_src;\n"
    "void main() {\n"
    "    int kind = int(floor(key.y + 0.5));\n"
    "    vec3 s = texture(t_src, uv).rgb;\n"
    "    if (kind == 5) {\n"
    "        vec2 d = vec2(0.5) - uv;\n"
    "        float len = length(d);\n"
    "        float strength = len < 0.35 ? 0.0 : (len - 0.35) * 10.0;\n"
    "        vec2 dir = strength > 0.0 ? d / len * strength : vec2(0.0);\n"
    "        vec3 acc = key.x == 0.0 ? s : vec3(0.0);\n"
    "        for (int i = 0; i < 1024 && float(i) < key.x; ++i)\n"
    "            acc += texture(t_src, uv + dir * float(i) * 0.000977).rgb / key.x;\n"
    "        o_colour = vec4(acc, 1.0);\n"
    "        return;\n"
    "    }\n"
    "    float l = dot(s, vec3(0.298912, 0.586611, 0.114478));\n"
    "    vec3 f = kind == 1 ? vec3(l) : kind == 2 ? vec3(l) + vec3(0.157091, -0.016996, -0.315406) : 1.0 - s;\n"
    "    o_colour = vec4(f * key.x + s * (1.0 - key.x), 1.0);\n"
    "}\n";

// These values index the table in prog_desc() and the arrays in Programs, so a new program needs
// its table row at the same position, before kProgs.
enum Prog {
    kBrightBloomP, kBrightP, kDownP, kGaussP, kStarP, kMargeP, kCopyP, kStarBlurP, kFinalP, kFinalNoStarP, kNegaP,
    kFilterP, kGaussFetchP, kFinalFetchP, kFinalNoStarFetchP, kProgs
};

struct ProgDesc {
    const char* label;
    const char* body;         // after the block head; null: `fs` is whole
    const char* fs;
    // Names in slot order: input i of step() is bound to the sampler named here at i.
    std::vector<const char*> textures;
    uint32_t block;           // bytes of the fragment block (slot 1), 0 without
};

// Sizes are those of the std140 blocks: 48 for three vec4s, 192 for the star's twelve, 0 where
// step() gets no block. The two bright rows have neither body nor source, because programs()
// assembles them by their number.
const ProgDesc& prog_desc(int p) {
    static const ProgDesc d[kProgs] = {
        {"post_bright_bloom_shader", nullptr, nullptr, {"t_scene", "t_glow"}, 48},
        {"post_bright_shader", nullptr, nullptr, {"t_scene", "t_glow"}, 48},
        {"post_down_shader", kDown, nullptr, {"t_src"}, 48},
        {"post_gauss_shader", kGaussMain, nullptr, {"t_src"}, 48},
        {"post_star_shader", nullptr, kStarFs, {"t_src"}, 192},
        {"post_marge_shader", nullptr, kMargeFs, {"t_a", "t_b"}, 0},
        {"post_copy_shader", nullptr, kCopyFs, {"t_src"}, 0},
        {"post_star_blur_shader", kStarBlur, nullptr, {"t_cur", "t_prev"}, 48},
        {"post_final_shader", kFinal, nullptr, {"t_scene", "t_bloom", "t_star", "t_star_blur"}, 48},
        {"post_final_no_star_shader", kFinalNoStar, nullptr, {"t_scene", "t_bloom"}, 48},
        {"post_nega_shader", kNega, nullptr, {"t_src"}, 48},
        {"post_filter_shader", kFilter, nullptr, {"t_src"}, 48},
        {"post_gauss_fetch_shader", kGaussMain, nullptr, {"t_src"}, 48},
        {"post_final_fetch_shader", kFinal, nullptr, {"t_scene", "t_bloom", "t_star", "t_star_blur"}, 48},
        {"post_final_no_star_fetch_shader", kFinalNoStar, nullptr, {"t_scene", "t_bloom"}, 48},
    };
    return d[p];
}

struct Programs {
    uint32_t generation = 0;
    gfx::Shader shaders[kProgs];
    gfx::Pipeline pipes[kProgs];
    gfx::Pipeline copy16;  // the copy into RGBA16F targets
};

// How a program reads its source: the two blurs' taps and the final mixes' scene.
const char* program_reads(int p) {
    // The returned text defines tap() or scene_at() and goes before the body that calls it, so one
    // body serves both ways of reading.
    switch (p) {
    case kGaussP: return kGaussFiltered;
    case kGaussFetchP: return kGaussFetched;
    case kFinalP: case kFinalNoStarP: return kSceneFiltered;
    case kFinalFetchP: case kFinalNoStarFetchP: return kSceneFetched;
    default: return "";
    }
}

// A pipeline's colour format has to match the target it draws into. These programs write targets 4
// to 9 and 11, which init() makes as RGBA16F; target 10 is filled by copy16 or by a swap.
bool half_float_program(int p) { return p == kBrightP || p == kStarP || p == kMargeP || p == kStarBlurP; }

// Builds everything again when the generation differs from the stored one, dropping the old ids
// because they mean nothing in the new set-up. Before the first set-up both numbers are 0 and the
// empty set is returned.
Programs& programs() {
    static Programs pr;
    const uint32_t g = gpu_generation();
    if (pr.generation == g) return pr;
    pr = Programs{};
    pr.generation = g;
    std::string vs = kVs;
    // 12 is the length of the placeholder %FULLSCREEN%, so renaming it means changing the number.
    vs.replace(vs.find("%FULLSCREEN%"), 12, kGlslFullscreen);
    for (int p = 0; p < kProgs; ++p) {
        const ProgDesc& pd = prog_desc(p);
        std::string fs;
        if (pd.fs) fs = pd.fs;
        else if (p == kBrightBloomP) fs = std::string(kFsHead) + kBright + kBrightBloomMain;
        else if (p == kBrightP) fs = std::string(kFsHead) + kBright + kBrightMain;
        else fs = std::string(kFsHead) + program_reads(p) + pd.body;
        gfx::ShaderDesc sd;
        // The descriptor holds bare pointers into vs and fs, so both strings must live until
        // make_shader() returns.
        sd.vertex_source = vs.c_str();
        sd.fragment_source = fs.c_str();
        sd.label = pd.label;
        // Slot 1 is the one step() fills with apply_uniforms().
        if (pd.block) sd.uniform_blocks[1] = {gfx::Stage::fragment, pd.block, p == kStarP ? "star_params" : "post_params"};
        for (size_t t = 0; t < pd.textures.size(); ++t) {
            sd.textures[t] = {gfx::Stage::fragment, gfx::ImageType::image2d, gfx::SampleType::float_};
            sd.samplers[t] = {gfx::Stage::fragment};
            sd.texture_samplers[t] = {gfx::Stage::fragment, int(t), int(t), pd.textures[t]};
        }
        pr.shaders[p] = gfx::make_shader(sd);
        gfx::PipelineDesc d;
        d.shader = pr.shaders[p];
        d.depth.format = gfx::PixelFormat::none;
        d.colors[0].format = half_float_program(p) ? gfx::PixelFormat::rgba16f : gfx::PixelFormat::rgba8;
        d.label = pd.label;
        pr.pipes[p] = gfx::make_pipeline(d);
        // The copy alone needs two pipelines, as it may write either format; copy_pipe() picks
        // between them.
        if (p == kCopyP) {
            d.colors[0].format = gfx::PixelFormat::rgba16f;
            pr.copy16 = gfx::make_pipeline(d);
        }
    }
    return pr;
}

// One full-screen step into the target: neither cleared nor loaded (every pixel is written). The label
// names the pass (the step's target name, or what the step is for).
void step(const RenderTarget& target, gfx::Pipeline pipe, std::initializer_list<gfx::View> inputs,
          const void* block, size_t block_bytes, const char* label) {
    // Does nothing for a target that was never made. With an invalid pipeline the pass still opens
    // and closes but draws nothing, and since nothing is loaded the old contents cannot be relied
    // on afterwards.
    if (gfx::query_view_state(target.color_view) != gfx::State::valid) return;
    gfx::PassAction action;
    action.colors[0].load = gfx::LoadAction::dont_care;
    gfx::Pass pass = render_target_pass(target, action);
    pass.label = label;
    gfx::begin_pass(pass);
    if (gfx::query_pipeline_state(pipe) == gfx::State::valid) {
        gfx::apply_pipeline(pipe);
        gfx::Bindings b;
        int i = 0;
        for (gfx::View v : inputs) {
            b.textures[i] = v;
            b.samplers[i] = sampler_clamp_linear();
            ++i;
        }
        gfx::apply_bindings(b);
        if (block) gfx::apply_uniforms(1, {block, block_bytes});
        gfx::draw(0, 3, 1);
    }
    gfx::end_pass();
}

gfx::Pipeline copy_pipe(const RenderTarget& target) {
    const Programs& pr = programs();
    return target.format == gfx::PixelFormat::rgba16f ? pr.copy16 : pr.pipes[kCopyP];
}

struct Block {
    float key[4], texel[4], extra[4];
};

}  // namespace

// Works out eight samples for each of four passes: two directions a quarter turn apart, with a
// fine and a coarse pass each. Offsets are in uv units, one step being 0.34 / half_w across and
// 0.34 / half_h down. A zero direction counts as angle 0.
void star_pass_consts(float dir_x, float dir_y, float half_w, float half_h, StarPassConsts* out) {
    static constexpr float kChroma[8][4] = {{0.825f, 0.825f, 0.825f, 1}, {0.93f, 0.755f, 0.755f, 1},
                                            {1, 0.72f, 0.72f, 1},         {0.825f, 0.72f, 0.86f, 1},
                                            {0.72f, 0.72f, 1, 1},         {0.72f, 0.755f, 0.895f, 1},
                                            {0.72f, 0.86f, 0.72f, 1},     {0.755f, 0.825f, 0.755f, 1}};
    std::memset(out, 0, sizeof *out);
    const float len = std::sqrt(dir_x * dir_x + dir_y * dir_y);
    const float a0 = len > 0 ? std::atan2(dir_y / len, dir_x / len) : 0.0f;
    for (int dir = 0; dir < 2; ++dir) {
        const float angle = a0 + float(dir) * 2.0f * 0.7853982f;
        float F = std::atan(0.7853982f) + 0.1f;
        // x takes the sine and y the cosine, so a direction of (1, 0) puts the first streak along
        // y and the second along x.
        float step_x = std::sin(angle) / half_w * 0.34f, step_y = std::cos(angle) / half_h * 0.34f;
        for (int pass = 0; pass < 2; ++pass) {
            if (pass == 1) {
                // The fine pass covers steps 0 to 7. Steps eight times as long let the coarse
                // pass, which reads the fine one's result, extend the streak to 7 * 8 + 7 = 63
                // steps. F grows alike, so the fading per distance stays the same.
                step_x *= 8;
                step_y *= 8;
                F *= 8;
            }
            const int block = dir * 2 + pass;
            for (int s = 0; s < 8; ++s) {
                float off[2] = {step_x * float(s), step_y * float(s)};
                float w[4];
                // In the fine pass F is about 0.766: sample 0 weighs 0.25 and sample 1 weighs 2 *
                // 0.899 * 0.25 = 0.449. The factor s + 1 makes the weight rise before the power of
                // 0.87 takes over.
                const float scale = float(s + 1) * std::pow(0.87f, F * float(s)) * 0.5f * float(pass + 1) * 0.5f;
                for (int k = 0; k < 4; ++k) w[k] = (pass == 0 ? 1.0f : kChroma[s][k]) * scale;
                // Samples that would leave most of the picture behind are switched off. The
                // longest step count is 56, so this needs a half size of about 21 or less.
                if (std::fabs(off[0]) >= 0.9f || std::fabs(off[1]) >= 0.9f) {
                    off[0] = off[1] = 0;
                    for (float& x : w) x = 0;
                }
                // Samples 0 to 3 go to xy and weight1, 4 to 7 to zw and weight2: sample 6 lands in
                // offset[block][2].zw and weight2[block][2], as the shader's loop reads them.
                const int r = s & 3;
                float* o = out->offset[block][r] + (s < 4 ? 0 : 2);
                o[0] = off[0];
                o[1] = off[1];
                std::memcpy(s < 4 ? out->weight1[block][r] : out->weight2[block][r], w, sizeof w);
            }
        }
    }
}

const char* Post::target_name(int i) { return i >= 0 && i < kTargets ? kNames[i] : ""; }

// May be called again for a new picture size: the old targets are destroyed first, and the
// afterglow starts again from black.
void Post::init(int w, int h) {
    programs();
    for (RenderTarget& t : targets) destroy_render_target(t);
    // A picture of one pixel still gets targets of one pixel, not of none.
    const int hw = std::max(1, w / 2), hh = std::max(1, h / 2);
    for (int i = 0; i < kTargets; ++i) {
        // The star chain adds many weighted samples and can pass 1, which RGBA8 would cut off.
        const bool half_float = i >= 4 && i <= 11;
        targets[i] = i == 12 ? make_render_target(std::max(1, w), std::max(1, h), gfx::PixelFormat::rgba8, false, 1)
                             : make_render_target(hw, hh, half_float ? gfx::PixelFormat::rgba16f : gfx::PixelFormat::rgba8,
                                                  false, 1);
    }
    // Keeps the stage 768 units high and widens or narrows it with the picture: 1024x768 gives
    // 1024, not 1360. Sizes below 1 take 1360, which also avoids dividing by a zero height.
    stage_width = w < 1 || h < 1 || is_stage_aspect(w, h)
                      ? 1360.0f
                      : float(double(w) * 768.0 / double(h));
    // The first star blur reads this target as the last picture, before anything was drawn into
    // it.
    clear_target(11);
}

void Post::clear_target(int i) {
    if (gfx::query_view_state(targets[i].color_view) != gfx::State::valid) return;
    gfx::PassAction clear;
    for (float& v : clear.colors[0].clear_value) v = 0;
    gfx::Pass pass = render_target_pass(targets[i], clear);
    pass.label = kNames[i];
    gfx::begin_pass(pass);
    gfx::end_pass();
}

bool Post::star_needed(const PostParams& pp) const {
    // The afterglow carries every picture's star into the next ones, shown or not: only a feedback of 1
    // keeps the last afterglow as it is, whatever the star, so that a picture adding the star and the
    // afterglow times 0 changes no later picture either when it leaves the chain out.
    if (pp.p[8] != 0 || pp.p[9] != 0 || pp.p[10] != 1 || every_target || full_redraw()) return true;
    // An override of one of the star's own passes has to reach the final mix, so the chain runs
    // even with gains of 0. Passes 7 to 10 are drawn in any case.
    for (int pass = 11; pass <= 18; ++pass)
        if (overrides[pass - 7].id != 0) return true;
    return false;
}

bool Post::set_override(int pass, gfx::View view) {
    if (pass < 7 || pass > 18) return false;
    overrides[pass - 7] = view;
    return true;
}

// Copies with the pipeline of the target's format, so an override may replace either kind. Pass
// 19, the final mix, takes none.
void Post::pass_done(int pass, const RenderTarget& target) {
    if (pass < 7 || pass > 18 || overrides[pass - 7].id == 0) return;
    step(target, copy_pipe(target), {overrides[pass - 7]}, nullptr, 0, "post override");
}

bool Post::gauss_taps_centred() const {
    // Compares the targets' real sizes with the stage, since halving drops an odd pixel: a
    // 1024x768 picture has targets of 512x384 and passes, while a width of 1025 also gives 512 and
    // is filtered.
    return !full_redraw() && float(2 * targets[1].width) == stage_width && 2 * targets[1].height == 768;
}

bool Post::scene_fits(gfx::View scene) const {
    const gfx::ImageInfo info = gfx::query_image_info(gfx::query_view_image(scene));
    return !full_redraw() && info.width == targets[12].width && info.height == targets[12].height;
}

void Post::run(gfx::View scene, gfx::View glow, gfx::View fog_scene, const PostParams& pp, float dir_x, float dir_y) {
    const Programs& pr = programs();
    const float* p = pp.p;
    auto block = [](float k0, float k1, float k2, float k3) {
        Block b{};
        b.key[0] = k0, b.key[1] = k1, b.key[2] = k2, b.key[3] = k3;
        return b;
    };
    Block b = block(p[0], p[1], p[2], p[3]);
    step(targets[0], pr.pipes[kBrightBloomP], {scene, glow}, &b, sizeof b, kNames[0]);
    pass_done(7, targets[0]);

    Block t = block(0, 0, 0, 0);
    // Blur distances are in stage units, so the bloom covers the same part of the picture at any
    // resolution.
    t.texel[0] = 1.0f / stage_width;
    t.texel[1] = 1.0f / 768.0f;
    step(targets[1], pr.pipes[kDownP], {targets[0].texture_view}, &t, sizeof t, kNames[1]);
    pass_done(8, targets[1]);
    // The same blur runs twice, the second on the first's result, which widens it without more
    // taps.
    const gfx::Pipeline gauss = pr.pipes[gauss_taps_centred() ? kGaussFetchP : kGaussP];
    step(targets[2], gauss, {targets[1].texture_view}, &t, sizeof t, kNames[2]);
    pass_done(9, targets[2]);
    step(targets[3], gauss, {targets[2].texture_view}, &t, sizeof t, kNames[3]);
    pass_done(10, targets[3]);

    const bool star = star_needed(pp);
    // Must come before the mix, which reads targets[9] and targets[11]; their views are fetched
    // only afterwards because run_star() may swap targets.
    if (star) run_star(scene, glow, pp, dir_x, dir_y);
    // The gains go where kFinal reads them: scene, bloom and star in key.xyz, afterglow in
    // extra.y. Both variants of the mix take the same block.
    b = block(p[6], p[7], p[8], 0);
    b.extra[1] = p[9];
    const bool fetched = scene_fits(fog_scene);
    if (!star)
        step(targets[12], pr.pipes[fetched ? kFinalNoStarFetchP : kFinalNoStarP], {fog_scene, targets[3].texture_view},
             &b, sizeof b, kNames[12]);
    else
        step(targets[12], pr.pipes[fetched ? kFinalFetchP : kFinalP],
             {fog_scene, targets[3].texture_view, targets[9].texture_view, targets[11].texture_view}, &b, sizeof b,
             kNames[12]);
}

void Post::run_star(gfx::View scene, gfx::View glow, const PostParams& pp, float dir_x, float dir_y) {
    const Programs& pr = programs();
    const float* p = pp.p;
    Block b{};
    // p[3] is this step's gain, although run() also puts it in the bloom's key.w, which the bright
    // shader does not read.
    b.key[0] = p[3], b.key[1] = p[4], b.key[2] = p[5];
    step(targets[4], pr.pipes[kBrightP], {scene, glow}, &b, sizeof b, kNames[4]);
    pass_done(11, targets[4]);

    StarPassConsts sc;
    star_pass_consts(dir_x, dir_y, stage_width == 1360.0f ? 680.0f : stage_width / 2, 384.0f, &sc);
    // Targets 5 and 6 are the fine and coarse pass of the first direction, 7 and 8 those of the
    // second. Each fine pass starts from the bright picture in 4 and each coarse one from the fine
    // result before it, so the merge needs only 6 and 8.
    const int sources[4] = {4, 5, 4, 7};
    for (int k = 0; k < 4; ++k) {
        // 48 floats are the 192 bytes of star_params: three arrays of four vec4s, 64 bytes each.
        float star[48];
        std::memcpy(star, sc.offset[k], 64);
        std::memcpy(star + 16, sc.weight1[k], 64);
        std::memcpy(star + 32, sc.weight2[k], 64);
        step(targets[5 + k], pr.pipes[kStarP], {targets[sources[k]].texture_view}, star, sizeof star, kNames[5 + k]);
        pass_done(12 + k, targets[5 + k]);
    }
    step(targets[9], pr.pipes[kMargeP], {targets[6].texture_view, targets[8].texture_view}, nullptr, 0, kNames[9]);
    pass_done(16, targets[9]);
    // The star blur reads its last picture (targets[11]) and writes the new one there: the last picture
    // moves into targets[10] first. Swapping the two targets does that without copying every pixel.
    if (full_redraw()) step(targets[10], pr.copy16, {targets[11].texture_view}, nullptr, 0, kNames[10]);
    else std::swap(targets[10], targets[11]);
    // An override of pass 17 replaces the last afterglow itself, before the blur below reads it.
    pass_done(17, targets[10]);
    b = Block{};
    b.key[0] = p[10];
    // Reads target 10 and writes target 11, since a pass cannot sample the target it draws into.
    // The result is what the next picture finds as its last afterglow.
    step(targets[11], pr.pipes[kStarBlurP], {targets[9].texture_view, targets[10].texture_view}, &b, sizeof b,
         kNames[11]);
    pass_done(18, targets[11]);
}

// The result refers to targets[12] or to filter_target, so its contents last only until the next
// run(), filter() or init() draws or remakes them.
const RenderTarget& Post::filter(int kind, float amount) {
    const RenderTarget& src = targets[12];
    // A negative blur would sum no taps and leave the picture black: it draws the picture as it is.
    if (kind == 5 && !(amount > 0)) amount = 0;
    // The test is written as !(amount > 0) so that a NaN also counts as no filter.
    if (kind != 5 && !(amount > 0)) return src;
    refit_render_target(filter_target, src.width, src.height, gfx::PixelFormat::rgba8, false, 1);
    const Programs& pr = programs();
    const bool negative = kind != 1 && kind != 2 && kind != 5;
    Block b{};
    b.key[0] = amount;
    b.key[1] = float(kind);
    step(filter_target, pr.pipes[negative ? kNegaP : kFilterP], {src.texture_view}, &b, sizeof b, "post filter");
    return filter_target;
}

const RenderTarget& Post::nega(float amount) { return filter(3, amount); }

// Writes what the targets hold now. Star targets that the last run() left out still show an
// earlier picture unless every_target was set before it.
bool Post::save_targets(const std::string& prefix) {
    bool all = true;
    for (int i = 0; i < kTargets; ++i) {
        const RenderTarget& t = targets[i];
        const std::string path = prefix + kNames[i] + ".png";
        RenderTarget temp;
        const RenderTarget* read = &t;
        // The readback takes 8-bit pixels, so half-float targets are first drawn into an RGBA8
        // copy, where values above 1 are cut to 1.
        if (t.format == gfx::PixelFormat::rgba16f) {
            temp = make_render_target(t.width, t.height, gfx::PixelFormat::rgba8, false, 1);
            step(temp, programs().pipes[kCopyP], {t.texture_view}, nullptr, 0, "post save");
            read = &temp;
        }
        std::vector<uint8_t> px;
        // A target that was never made has width 0 and counts as a failure. The loop goes on after
        // one, so the others are still written.
        const bool ok = read->width > 0 && readback_rgba8(read->color, read->width, read->height, px) &&
                        write_png(path, read->width, read->height, px.data());
        std::fprintf(stderr, ok ? "wrote %s\n" : "could not write %s\n", path.c_str());
        destroy_render_target(temp);
        all = all && ok;
    }
    return all;
}

}  // namespace vl
