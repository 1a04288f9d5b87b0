/*
 * Builds the GLSL text of the model programs from fixed pieces and fills in the pipeline
 * descriptions that go with it. The vertex stage is joined around a block name the caller picks.
 * model_pipeline_desc yields a description with one colour target, which set_scene_targets widens
 * to three; that second call replaces the first target's format, so it has to come later.
 */
#include "models/scene_pipeline.h"

#include "gpu/pass_kit.h"
#include "models/blend.h"

namespace vl {

namespace {

// Starts at the brace because scene_model_vs puts the block's name in front. The members keep the
// order of SceneVsParams, whose bytes are uploaded as they lie.
const char* const kVsParams = R"( {
    mat4 world;
    mat4 mvp;
    vec4 eye;
    vec4 fog_near;
    vec4 fog_far;
    vec4 fog_param;
};
)";

// Fog is worked out per vertex from clip.w. With fog_param.x 100 and fog_param.y 300, a clip.w of
// 200 gives f = 0.5, an even mix of the near and far colours; fog_param.w and fog_param.z then
// scale and shift f into the fog's strength.
const char* const kVsBody = R"(out vec4 v_color;
out vec2 v_uv;
out vec3 v_normal;
out vec3 v_view;
out vec3 v_refl;
out vec4 v_fog;
void main() {
    vec4 clip = mvp * vec4(a_pos, 1.0);
    gl_Position = clip;
    v_color = a_color;
    v_uv = a_uv0;
    v_normal = normalize((world * vec4(a_normal, 0.0)).xyz);
    v_view = normalize((world * vec4(a_pos, 1.0)).xyz - eye.xyz);
    v_refl = normalize((mvp * vec4(a_pos + a_normal * vec3(5.0, 20.0, 5.0), 0.0)).xyz);
    // A fog range of zero width switches at its start rather than dividing by zero.
    float span = fog_param.y - fog_param.x;
    float f = span != 0.0 ? clamp((clip.w - fog_param.x) / span, 0.0, 1.0) : (clip.w >= fog_param.x ? 1.0 : 0.0);
    v_fog = vec4(mix(fog_near.rgb, fog_far.rgb, f), clamp(f * fog_param.w + fog_param.z, 0.0, 1.0));
}
)";

const char* const kFsInputs = R"(
in vec4 v_color;
in vec2 v_uv;
in vec3 v_normal;
in vec3 v_view;
in vec3 v_refl;
in vec4 v_fog;
)";

}  // namespace

std::string scene_model_vs(const char* block) {
    return std::string("#version 330\nlayout(std140) uniform ") + block + kVsParams + glsl_model_attributes(4) + kVsBody;
}

std::string scene_model_fs_head() { return std::string(kFsInputs) + kGlslSceneOutputs; }

gfx::PipelineDesc model_pipeline_desc(gfx::Shader shader, gfx::PixelFormat colour, int samples, const char* label,
                                      int attrs) {
    gfx::PipelineDesc d;
    d.shader = shader;
    d.layout = model_vertex_layout(attrs);
    d.index_type = gfx::IndexType::uint32;
    d.depth.format = gfx::PixelFormat::depth_stencil;
    d.depth.compare = gfx::CompareFunc::less_equal;
    d.depth.write_enabled = true;
    d.colors[0].format = colour;
    d.sample_count = samples;
    d.label = label;
    return d;
}

void set_scene_targets(gfx::PipelineDesc& d, uint16_t blend) {
    d.color_count = 3;
    const NuBlend b = nu_blend(blend);
    const gfx::PixelFormat formats[3] = {gfx::PixelFormat::rgba8, gfx::PixelFormat::rgba16f, gfx::PixelFormat::rgba8};
    for (int i = 0; i < 3; ++i) {
        d.colors[i].format = formats[i];
        d.colors[i].blend = b.blend;
        d.colors[i].write_mask = b.write_mask;
    }
}

}  // namespace vl
