// The OpenGL backend of the GPU layer (3.3 core plus clip control).
//
// Orientation: every offscreen pass runs with glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE), so clip-space
// y = +1 lands in row 0 of the target and depth is 0..1; textures are uploaded with row 0 first and
// sampled with v = 0 at row 0. Render targets and textures therefore hold their top row first, exactly as
// the layer's conventions say, and read-back needs no flip. Only the window's framebuffer shows row 0 at the
// bottom: the swapchain pass runs with GL_LOWER_LEFT instead, which is the one flip between a picture and
// the screen. The clip-control origin also keeps the front-face winding in clip-space terms.
//
// State: one vertex array object for everything; attribute pointers, texture units, samplers and the fixed
// function state are cached so that only changes reach GL. Uniform blocks are written into one ring buffer
// and bound by range. Where the context has buffer storage (GL 4.4) the ring stays mapped and blocks are
// copied straight into it: a buffer update through the driver would make many drivers wait for (or flush)
// the draws still reading the buffer, once per draw. The ring is cut into four chunks, each fenced when
// the writes leave it and waited for before they come back.
#include <GL/glcorearb.h>
#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/gfx_internal.h"
#include "platform/gl_api.h"
#include "platform/gl_share.h"

#ifndef GL_COMPRESSED_RGBA_S3TC_DXT1_EXT
// The core GL header need not declare these names, because S3TC compression comes from an
// extension, so they get the extension's own values when they are absent. For DXT1 the RGBA
// variant is used, which keeps the one-bit alpha a BC1 block can carry.
#define GL_COMPRESSED_RGBA_S3TC_DXT1_EXT 0x83F1
#define GL_COMPRESSED_RGBA_S3TC_DXT3_EXT 0x83F2
#define GL_COMPRESSED_RGBA_S3TC_DXT5_EXT 0x83F3
#endif
#ifndef GL_TEXTURE_MAX_ANISOTROPY
// The ARB and the older EXT anisotropy extensions share these two values, so the same constants
// serve whichever of them `init` finds.
#define GL_TEXTURE_MAX_ANISOTROPY 0x84FE
#define GL_MAX_TEXTURE_MAX_ANISOTROPY 0x84FF
#endif

namespace vl::gfx::detail {
namespace {

using namespace vl::gl;

// The three enums a texture upload needs: `internal` is how GL stores the texels, `format` and
// `type` describe the bytes handed in. Compressed formats leave the last two at 0, since
// compressed uploads take only the internal format and a byte count.
struct GlFormat {
    GLenum internal = 0, format = 0, type = 0;
};

GlFormat gl_format(PixelFormat f) {
    switch (f) {
        case PixelFormat::r8: return {GL_R8, GL_RED, GL_UNSIGNED_BYTE};
        case PixelFormat::rg8: return {GL_RG8, GL_RG, GL_UNSIGNED_BYTE};
        case PixelFormat::rgba8: return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE};
        case PixelFormat::bgra8: return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE};
        case PixelFormat::r16f: return {GL_R16F, GL_RED, GL_HALF_FLOAT};
        case PixelFormat::rg16f: return {GL_RG16F, GL_RG, GL_HALF_FLOAT};
        case PixelFormat::rgba16f: return {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT};
        case PixelFormat::r32f: return {GL_R32F, GL_RED, GL_FLOAT};
        case PixelFormat::rgba32f: return {GL_RGBA32F, GL_RGBA, GL_FLOAT};
        case PixelFormat::depth: return {GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT};
        case PixelFormat::depth_stencil: return {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8};
        case PixelFormat::bc1: return {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0};
        case PixelFormat::bc2: return {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0};
        case PixelFormat::bc3: return {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0};
        case PixelFormat::none: break;
    }
    return {};
}

// The format index of the loading threads' texture maker; -1 for formats it does not make.
int native_format(PixelFormat f) {
    // These numbers are an agreement with `share::take_texture`, which gets them from
    // `create_image`; changing one here without the other side would mismatch textures. They are
    // not the values of PixelFormat: bc1 is 0 here.
    switch (f) {
        case PixelFormat::bc1: return 0;
        case PixelFormat::bc2: return 1;
        case PixelFormat::bc3: return 2;
        case PixelFormat::bgra8: return 3;
        case PixelFormat::rgba8: return 4;
        default: return -1;
    }
}

// Indexed by the enum's numeric value, so the table must keep the order of CompareFunc in gfx.h:
// less_equal is 3 and picks GL_LEQUAL. A value added or moved there needs the same change here, as
// nothing checks the index. The next four functions rely on the same rule, apart from `gl_wrap`.
GLenum gl_compare(CompareFunc c) {
    static const GLenum t[] = {GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
    return t[static_cast<int>(c)];
}

// GL_INCR and GL_DECR are the clamping variants in GL, which is why they stand at the places of
// incr_clamp (3) and decr_clamp (4).
GLenum gl_stencil_op(StencilOp o) {
    static const GLenum t[] = {GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
    return t[static_cast<int>(o)];
}

// GL calls the fixed blend colour "constant": blend_color is entry 11 and becomes
// GL_CONSTANT_COLOR, whose value `apply_pipeline` sets through BlendColor.
GLenum gl_blend_factor(BlendFactor f) {
    static const GLenum t[] = {GL_ZERO, GL_ONE, GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR, GL_SRC_ALPHA,
                               GL_ONE_MINUS_SRC_ALPHA, GL_DST_COLOR, GL_ONE_MINUS_DST_COLOR, GL_DST_ALPHA,
                               GL_ONE_MINUS_DST_ALPHA, GL_SRC_ALPHA_SATURATE, GL_CONSTANT_COLOR,
                               GL_ONE_MINUS_CONSTANT_COLOR, GL_CONSTANT_ALPHA, GL_ONE_MINUS_CONSTANT_ALPHA};
    return t[static_cast<int>(f)];
}

GLenum gl_blend_op(BlendOp o) {
    static const GLenum t[] = {GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_MIN, GL_MAX};
    return t[static_cast<int>(o)];
}

GLenum gl_primitive(PrimitiveType p) {
    static const GLenum t[] = {GL_TRIANGLES, GL_TRIANGLE_STRIP, GL_LINES, GL_LINE_STRIP, GL_POINTS};
    return t[static_cast<int>(p)];
}

GLint gl_wrap(Wrap w) {
    return w == Wrap::clamp_to_edge ? GL_CLAMP_TO_EDGE : w == Wrap::mirrored_repeat ? GL_MIRRORED_REPEAT : GL_REPEAT;
}

// How one vertex attribute is read from its buffer. `integer` decides between the two pointer
// calls in `apply_bindings`: an integer attribute must go through VertexAttribIPointer, or the
// shader's uint would receive a converted float.
struct GlVertexFormat {
    GLint size = 0;
    GLenum type = 0;
    GLboolean normalized = GL_FALSE;
    bool integer = false;
};

// Without the normalised flag the numbers reach the shader as floats of the same value: a byte of
// 255 arrives as 255.0 for ubyte4 and as 1.0 for ubyte4n. The invalid format gives size 0, which
// is no legal attribute size, so unused locations must be left out before this is called.
GlVertexFormat gl_vertex_format(VertexFormat f) {
    switch (f) {
        case VertexFormat::float1: return {1, GL_FLOAT, GL_FALSE, false};
        case VertexFormat::float2: return {2, GL_FLOAT, GL_FALSE, false};
        case VertexFormat::float3: return {3, GL_FLOAT, GL_FALSE, false};
        case VertexFormat::float4: return {4, GL_FLOAT, GL_FALSE, false};
        case VertexFormat::ubyte4: return {4, GL_UNSIGNED_BYTE, GL_FALSE, false};
        case VertexFormat::ubyte4n: return {4, GL_UNSIGNED_BYTE, GL_TRUE, false};
        case VertexFormat::short2: return {2, GL_SHORT, GL_FALSE, false};
        case VertexFormat::short2n: return {2, GL_SHORT, GL_TRUE, false};
        case VertexFormat::short4: return {4, GL_SHORT, GL_FALSE, false};
        case VertexFormat::short4n: return {4, GL_SHORT, GL_TRUE, false};
        case VertexFormat::ushort2n: return {2, GL_UNSIGNED_SHORT, GL_TRUE, false};
        case VertexFormat::ushort4n: return {4, GL_UNSIGNED_SHORT, GL_TRUE, false};
        case VertexFormat::half2: return {2, GL_HALF_FLOAT, GL_FALSE, false};
        case VertexFormat::half4: return {4, GL_HALF_FLOAT, GL_FALSE, false};
        case VertexFormat::uint1: return {1, GL_UNSIGNED_INT, GL_FALSE, true};
        case VertexFormat::invalid: break;
    }
    return {};
}

std::string gl_error_text(GLenum e) {
    switch (e) {
        case GL_INVALID_ENUM: return "GL_INVALID_ENUM";
        case GL_INVALID_VALUE: return "GL_INVALID_VALUE";
        case GL_INVALID_OPERATION: return "GL_INVALID_OPERATION";
        case GL_OUT_OF_MEMORY: return "GL_OUT_OF_MEMORY";
        case GL_INVALID_FRAMEBUFFER_OPERATION: return "GL_INVALID_FRAMEBUFFER_OPERATION";
        default: return "GL error " + std::to_string(e);
    }
}

// Drains the GL error queue; the first error's text, or "" when there was none.
std::string take_gl_error() {
    // Called once before a group of GL calls to throw away older errors, and once after it to
    // learn whether that group failed; without the first call a maker would be blamed for an
    // earlier error. The loop is bounded so that a context which keeps reporting errors cannot
    // hang the program.
    std::string first;
    for (int i = 0; i < 16; ++i) {
        const GLenum e = GetError();
        if (e == GL_NO_ERROR) break;
        if (first.empty()) first = gl_error_text(e);
    }
    return first;
}

// A cached framebuffer object, keyed by the view ids attached to it. The image ids are kept beside
// them so that destroying an image finds the entries that use it, even when the views still exist;
// the last place of `images` belongs to the depth attachment.
struct FboEntry {
    uint32_t colors[kMaxColorAttachments] = {};  // view ids
    uint32_t depth = 0;
    uint32_t images[kMaxColorAttachments + 1] = {};
    GLuint fbo = 0;
};

// What GL was last told about one attribute location. The buffer is part of it because
// VertexAttribPointer captures the array buffer bound at the time of the call.
struct AttrCache {
    bool enabled = false;
    GLuint buffer = 0;
    uintptr_t offset = 0;
    GLint size = 0;
    GLenum type = 0;
    GLboolean normalized = GL_FALSE;
    bool integer = false;
    GLsizei stride = 0;
    GLuint divisor = 0;
};

// Blend state of one colour target as GL last received it. The defaults equal GL's own initial
// values (ONE, ZERO, ADD, full write mask), so a fresh cache agrees with a fresh context.
struct BlendCache {
    bool enabled = false;
    GLenum src_rgb = GL_ONE, dst_rgb = GL_ZERO, src_a = GL_ONE, dst_a = GL_ZERO;
    GLenum op_rgb = GL_FUNC_ADD, op_a = GL_FUNC_ADD;
    uint8_t mask = kColorMaskRGBA;
};

// The render thread's view of one GL context. Object makers fill the `gl` names of the records
// they are given, and the commands read those records back. Within a pass the order is
// `begin_pass`, `apply_pipeline`, `apply_bindings` and `apply_uniforms`, `draw`, `end_pass`:
// `draw` relies on the primitive mode and index type left by the pipeline and the index offset
// left by the bindings. The cached fields are only right while GL state is changed through this
// class, so code that touches GL elsewhere must put back what it changed or the cache will skip
// calls that are needed.
class GlDevice final : public Device {
public:
    bool init(const Desc& desc, std::string& error) override;
    void release() override;
    std::string name() override { return name_; }
    Limits limits() override { return limits_; }
    PixelFormatInfo format_info(PixelFormat f) override;
    bool supports_samples(PixelFormat f, int samples) override;

    bool create_buffer(BufferRec& rec, const BufferDesc& desc, std::string& error) override;
    bool create_image(ImageRec& rec, const ImageDesc& desc, std::string& error) override;
    bool create_sampler(SamplerRec& rec, std::string& error) override;
    bool create_shader(ShaderRec& rec, const ShaderDesc& desc, std::string& error) override;
    bool create_pipeline(PipelineRec& rec, const ShaderRec& shader, std::string& error) override;
    void destroy_buffer(BufferRec& rec) override;
    void destroy_image(ImageRec& rec, uint32_t id) override;
    void destroy_sampler(SamplerRec& rec) override;
    void destroy_shader(ShaderRec& rec) override;
    // A pipeline owns no GL object: its description stays in the record and `apply_pipeline` turns
    // it into GL state.
    void destroy_pipeline(PipelineRec&) override {}
    void destroy_view(ViewRec& rec, uint32_t id) override;

    void write_buffer(BufferRec& rec, size_t offset, Range data) override;
    void update_image(ImageRec& rec, const ImageData& data) override;

    bool begin_pass(const PassInfo& pass, std::string& error) override;
    void end_pass() override;
    void apply_viewport(int x, int y, int w, int h) override;
    void apply_scissor(int x, int y, int w, int h) override;
    void apply_pipeline(const PipelineRec& pip, const ShaderRec& shader) override;
    void apply_bindings(const PipelineRec& pip, const ShaderRec& shader, const BoundInputs& in) override;
    void apply_uniforms(int slot, Range data) override;
    void draw(int base, int count, int instances) override;
    // Nothing happens at a frame's end, because the uniform ring runs on across frames and is
    // fenced by chunk, not by frame.
    void commit() override {}

    bool read_image(const ImageRec& rec, int x, int y, int w, int h, void* out, std::string& error) override;
    bool read_swapchain(int fb_height, int x, int y, int w, int h, void* out, std::string& error) override;

    uint32_t timer_begin() override;
    // GL allows one active query per target, so a running elapsed-time query has to be ended here
    // before `timer_begin` starts the next.
    void timer_end() override { EndQuery(GL_TIME_ELAPSED); }
    uint32_t samples_begin() override;
    void samples_end() override { EndQuery(GL_SAMPLES_PASSED); }
    bool timer_result(uint32_t query, uint64_t& ns) override;
    void timer_release(uint32_t query) override;
    void finish() override { Finish(); }

private:
    void upload_levels(const ImageRec& rec, const ImageData& data, bool sub);
    GLuint fbo_for(const PassInfo& pass, std::string& error);
    GLuint resolve_fbo_for(const AttachmentRef& ref, std::string& error);
    static void attach(GLenum point, const AttachmentRef& ref);
    void drop_fbos_with(uint32_t id, bool image);
    void bind_array_buffer(GLuint b);
    void set_clip_origin(GLenum origin);
    void set_scissor_test(bool on);
    void set_color_mask(int i, uint8_t mask);
    void set_depth_mask(bool on);
    void set_stencil_write_mask(uint8_t mask);
    void upload_uniform(int slot, const void* data, size_t size);

    std::string name_;
    Limits limits_;
    bool s3tc_ = false;
    bool aniso_ = false;
    bool indexed_blend_ = false;
    bool internalformat_query_ = false;
    GLuint vao_ = 0;

    // Uniform ring.
    static constexpr int kChunks = 4;
    GLuint ubo_ = 0;
    // A multiple of kChunks times the offset alignment, so every chunk has the same size and
    // starts at an offset that can be bound.
    size_t ubo_size_ = 0;
    // The first byte after the last block written; `upload_uniform` rounds it up before use.
    size_t ubo_pos_ = 0;
    // Replaced in `init` by the alignment the driver asks for, which the offsets given to
    // BindBufferRange must obey.
    size_t ubo_align_ = 256;
    uint8_t* ubo_map_ = nullptr;             // the mapped ring (buffer storage), or null
    GLsync chunk_fence_[kChunks] = {};       // set when the writes left the chunk
    int chunk_ = 0;                          // the chunk being written
    // A copy of the last bytes applied to a slot. When the ring wraps, `upload_uniform` writes the
    // still bound blocks again from here, as it cannot read them back from a ring mapped for
    // writing.
    struct UniformShadow {
        std::vector<uint8_t> bytes;
        bool bound = false;
    } shadow_[kMaxUniformBlocks];

    // Pass state.
    std::vector<FboEntry> fbos_;
    std::vector<FboEntry> resolve_fbos_;  // one colour each
    // Has no attachment of its own: `read_image` attaches a texture for one call and takes it off
    // again.
    GLuint read_fbo_ = 0;
    // A copy of the current pass. `end_pass` needs its resolve views, and viewport and scissor
    // need to know whether the target is the window and how high it is.
    PassInfo pass_;
    GLuint pass_fbo_ = 0;

    // Cached GL state.
    GLenum clip_origin_ = GL_LOWER_LEFT;
    GLuint program_ = 0;
    GLuint array_buffer_ = 0;
    // The element buffer binding belongs to the vertex array object. One number is enough to cache
    // it because a single vertex array stays bound from `init` to `release`.
    GLuint element_buffer_ = 0;
    AttrCache attrs_[kMaxVertexAttrs];
    // One bit per attribute location, kept in step with the `enabled` flags in `attrs_`; it lets
    // `apply_bindings` find the arrays to switch off without walking all locations.
    uint32_t enabled_attrs_ = 0;
    // The target last used on the unit; 0 until something was bound there.
    GLenum tex_target_[kMaxTextures] = {};
    GLuint tex_[kMaxTextures] = {};
    GLuint smp_[kMaxTextures] = {};
    // -1 matches no unit, so the first texture bind calls ActiveTexture whatever the context had
    // selected.
    int active_unit_ = -1;
    bool scissor_test_ = false;
    bool cull_ = false;
    GLenum cull_face_ = GL_BACK;
    GLenum front_face_ = GL_CCW;
    bool depth_test_ = false;
    GLenum depth_func_ = GL_LESS;
    bool depth_mask_ = true;
    bool polygon_offset_ = false;
    float offset_factor_ = 0, offset_units_ = 0;
    bool stencil_test_ = false;
    // The last stencil state that was applied with the test on. Its `enabled` therefore also says
    // whether the cache has been filled at all.
    StencilState stencil_;
    uint8_t stencil_write_mask_ = 0xFF;
    BlendCache blend_[kMaxColorAttachments];
    float blend_color_[4] = {0, 0, 0, 0};
    bool alpha_to_coverage_ = false;
    const PipelineRec* pip_ = nullptr;
    // 0 makes `draw` read vertices in sequence instead of through the index buffer.
    GLenum index_type_ = 0;
    int index_size_ = 0;
    int index_offset_ = 0;
    GLenum mode_ = GL_TRIANGLES;
};

// ---------------------------------------------------------------------------------------------------------
// Set-up.

bool GlDevice::init(const Desc& desc, std::string& error) {
    // The entry points below are looked up for the current context, so nothing can be loaded
    // before the window layer has made one current.
    if (!SDL_GL_GetCurrentContext()) {
        error = "no OpenGL context is current (open the window first)";
        return false;
    }
    std::string missing;
    if (!gl_load(&SDL_GL_GetProcAddress, &missing)) {
        error = "the OpenGL context lacks " + missing;
        return false;
    }
    // Checked apart from the loader's list, to give a message that names the requirement. Without
    // clip control neither the 0..1 depth range nor the flipped origin of offscreen passes could
    // be set, and every picture would break the layer's conventions.
    if (!ClipControl) {
        error = "the OpenGL context has no clip control (OpenGL 4.5 or ARB_clip_control is needed)";
        return false;
    }
    take_gl_error();
    const char* renderer = reinterpret_cast<const char*>(GetString(GL_RENDERER));
    // GetString may return null, and building a std::string from null is undefined, hence the
    // fallback.
    name_ = renderer ? renderer : "OpenGL";
    s3tc_ = has_extension("GL_EXT_texture_compression_s3tc");
    aniso_ = has_extension("GL_ARB_texture_filter_anisotropic") || has_extension("GL_EXT_texture_filter_anisotropic");
    // Per-target blend functions are optional. When either is absent, `create_pipeline` refuses
    // differing targets and `apply_pipeline` uses the calls that set all targets at once.
    indexed_blend_ = BlendFuncSeparatei && BlendEquationSeparatei;
    internalformat_query_ = GetInternalformativ != nullptr;
    GLint v = 0;
    GetIntegerv(GL_MAX_TEXTURE_SIZE, &v);
    limits_.max_image_size_2d = v;
    GetIntegerv(GL_MAX_CUBE_MAP_TEXTURE_SIZE, &v);
    limits_.max_image_size_cube = v;
    GetIntegerv(GL_MAX_SAMPLES, &v);
    limits_.max_samples = std::max(1, v);
    limits_.max_anisotropy = 1;
    if (aniso_) {
        float a = 1;
        GLint ai = 1;
        GetIntegerv(GL_MAX_TEXTURE_MAX_ANISOTROPY, &ai);
        a = static_cast<float>(ai);
        limits_.max_anisotropy = std::max(1, static_cast<int>(a));
    }
    GetIntegerv(GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, &v);
    // At least 16, the alignment of a vec4 in std140; this also keeps a reported 0 from becoming a
    // division by zero in the rounding below.
    ubo_align_ = static_cast<size_t>(std::max(v, 16));
    GLint ubo_bindings = 0;
    GetIntegerv(GL_MAX_UNIFORM_BUFFER_BINDINGS, &ubo_bindings);
    // Uniform slots are used directly as binding points 0 to kMaxUniformBlocks - 1, so there must
    // be at least that many.
    if (ubo_bindings < kMaxUniformBlocks) {
        error = "the OpenGL context has too few uniform buffer bindings";
        return false;
    }

    // The core profile draws nothing without a vertex array bound, so one is made here and stays
    // bound.
    GenVertexArrays(1, &vao_);
    BindVertexArray(vao_);
    // At least 64 KiB, then rounded down to whole aligned chunks. With an alignment of 256 a
    // request of 100000 bytes becomes 97 * 1024 = 99328, that is four chunks of 24832 bytes, each
    // 97 alignment steps long.
    ubo_size_ = static_cast<size_t>(std::max(desc.uniform_buffer_size, 64 * 1024));
    ubo_size_ = ubo_size_ / (kChunks * ubo_align_) * (kChunks * ubo_align_);
    GenBuffers(1, &ubo_);
    BindBuffer(GL_UNIFORM_BUFFER, ubo_);
    if (BufferStorage) {
        // Persistent lets the GPU read the buffer while it stays mapped; coherent makes the copied
        // bytes visible to later draws without an explicit flush. The storage and the mapping must
        // both carry these bits. In return the program itself must keep from overwriting bytes in
        // use, which is what the chunk fences are for.
        const GLbitfield flags = GL_MAP_WRITE_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT;
        BufferStorage(GL_UNIFORM_BUFFER, static_cast<GLsizeiptr>(ubo_size_), nullptr, flags);
        ubo_map_ = static_cast<uint8_t*>(MapBufferRange(GL_UNIFORM_BUFFER, 0, static_cast<GLsizeiptr>(ubo_size_), flags));
    }
    // Without a mapping, `upload_uniform` writes through BufferSubData instead and takes fresh
    // storage at each wrap, so no fences are used on that path.
    if (!ubo_map_) BufferData(GL_UNIFORM_BUFFER, static_cast<GLsizeiptr>(ubo_size_), nullptr, GL_STREAM_DRAW);
    GenFramebuffers(1, &read_fbo_);
    // GL expects rows padded to 4 bytes by default, but this layer's rows are tightly packed: an
    // R8 row of 5 pixels has 5 bytes where GL would step 8, and the picture would come out
    // sheared.
    PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    PixelStorei(GL_PACK_ALIGNMENT, 1);
    // Index 0xFFFF / 0xFFFFFFFF restarts strips, as on GPUs with fixed restart indices.
    GLint major = 0, minor = 0;
    GetIntegerv(GL_MAJOR_VERSION, &major);
    GetIntegerv(GL_MINOR_VERSION, &minor);
    // The fixed restart index exists from GL 4.3 on; on lower contexts it is left off and an index
    // of 0xFFFF is an ordinary vertex number.
    if (major > 4 || (major == 4 && minor >= 3)) Enable(GL_PRIMITIVE_RESTART_FIXED_INDEX);
    Enable(GL_MULTISAMPLE);
    Disable(GL_DITHER);
    // Bring the cache in line with GL's initial state where it differs from ours.
    Disable(GL_SCISSOR_TEST);
    Disable(GL_CULL_FACE);
    Disable(GL_DEPTH_TEST);
    Disable(GL_STENCIL_TEST);
    for (int i = 0; i < kMaxColorAttachments; ++i) {
        Disablei(GL_BLEND, static_cast<GLuint>(i));
        ColorMaski(static_cast<GLuint>(i), GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    }
    // A context kept from an earlier set-up may still hold its write masks.
    DepthMask(GL_TRUE);
    StencilMask(0xFF);
    // The cache says lower left at this point, so this reaches GL and sets the 0..1 depth range
    // along with the origin. Later changes of origin pass the same depth range.
    set_clip_origin(GL_UPPER_LEFT);
    const std::string e = take_gl_error();
    if (!e.empty()) {
        error = "OpenGL set-up failed (" + e + ")";
        // Error text is taken before the release, whose own calls could add to the queue.
        release();
        return false;
    }
    // Loader contexts are an extra: when they cannot be opened, set-up still succeeds and only a
    // line is printed.
    if (desc.loader_contexts > 0) {
        std::string why;
        if (!share::open(desc.loader_contexts, &why))
            std::fprintf(stderr, "gfx: no GL context for the loading threads (%s): uploads stay on the render thread\n",
                         why.c_str());
    }
    return true;
}

void GlDevice::release() {
    // The loading threads' contexts share objects with this one, so they are closed first, while
    // this context is still intact.
    share::close();
    for (FboEntry& f : fbos_) DeleteFramebuffers(1, &f.fbo);
    for (FboEntry& f : resolve_fbos_) DeleteFramebuffers(1, &f.fbo);
    fbos_.clear();
    resolve_fbos_.clear();
    if (read_fbo_) DeleteFramebuffers(1, &read_fbo_);
    for (GLsync& f : chunk_fence_) {
        if (f) DeleteSync(f);
        f = nullptr;
    }
    // The mapping is ended before the buffer is deleted, and the pointer cleared so that nothing
    // writes through it afterwards.
    if (ubo_map_) {
        BindBuffer(GL_UNIFORM_BUFFER, ubo_);
        UnmapBuffer(GL_UNIFORM_BUFFER);
        ubo_map_ = nullptr;
    }
    if (ubo_) DeleteBuffers(1, &ubo_);
    if (vao_) {
        BindVertexArray(0);
        DeleteVertexArrays(1, &vao_);
    }
    read_fbo_ = ubo_ = vao_ = 0;
    // Puts program and clip control back to GL's defaults. The context may outlive this device,
    // and the cache of a new GlDevice starts from exactly these values.
    UseProgram(0);
    ClipControl(GL_LOWER_LEFT, GL_NEGATIVE_ONE_TO_ONE);
}

PixelFormatInfo GlDevice::format_info(PixelFormat f) {
    PixelFormatInfo i = base_format_info(f);
    // Without S3TC the whole description is emptied, `compressed` included, so every capability of
    // the BC formats reads as false.
    if (i.compressed && !s3tc_) i = {};
    return i;
}

// One sample works for any format. Otherwise the driver's own list of counts for the format
// decides; the numbers are not assumed to be complete, so 4 can be allowed where 2 is not. Without
// that query, powers of two up to the general limit are accepted: 4 & 3 is 0 and passes, 6 & 5 is
// 4 and fails.
bool GlDevice::supports_samples(PixelFormat f, int samples) {
    if (samples == 1) return true;
    if (!base_format_info(f).msaa || samples < 1 || samples > limits_.max_samples) return false;
    if (!internalformat_query_) return (samples & (samples - 1)) == 0;
    const GLenum internal = gl_format(f).internal;
    GLint n = 0;
    // Two calls: the first asks how many counts there are, the second fills a list of that length.
    // With none reported the list stays empty and the answer is false.
    GetInternalformativ(GL_RENDERBUFFER, internal, GL_NUM_SAMPLE_COUNTS, 1, &n);
    std::vector<GLint> counts(static_cast<size_t>(std::max(n, 0)));
    if (n > 0) GetInternalformativ(GL_RENDERBUFFER, internal, GL_SAMPLES, n, counts.data());
    return std::find(counts.begin(), counts.end(), samples) != counts.end();
}

// ---------------------------------------------------------------------------------------------------------
// Objects.

void GlDevice::bind_array_buffer(GLuint b) {
    // Records the binding so that repeated uploads and attribute set-up do not bind again. Any
    // other place that binds GL_ARRAY_BUFFER directly would make `array_buffer_` lie.
    if (array_buffer_ != b) {
        BindBuffer(GL_ARRAY_BUFFER, b);
        array_buffer_ = b;
    }
}

// Tries the copy made ahead first; a 0 from `take_buffer` means it cannot be used, and the content
// is uploaded here as usual. Uses `rec.size`, not `desc.size`, since the description may leave its
// size at 0.
bool GlDevice::create_buffer(BufferRec& rec, const BufferDesc& desc, std::string& error) {
    if (desc.native && desc.usage == Usage::immutable) {
        if (const GLuint name = share::take_buffer(desc.native, rec.size)) {
            rec.gl = name;  // made whole on a loading thread: its fence signalled before it was handed out
            return true;
        }
    }
    take_gl_error();
    GLuint b = 0;
    GenBuffers(1, &b);
    const GLenum usage = desc.usage == Usage::immutable ? GL_STATIC_DRAW
                         : desc.usage == Usage::dynamic ? GL_DYNAMIC_DRAW : GL_STREAM_DRAW;
    // Index buffers are filled through GL_ARRAY_BUFFER too. Binding them to the element target
    // would change the vertex array object and put `element_buffer_` out of step.
    bind_array_buffer(b);
    // Storage is allocated first and filled second, because initial data may be shorter than the
    // buffer; a single call with the data pointer would read `rec.size` bytes and could run past
    // its end.
    BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(rec.size), nullptr, usage);
    if (desc.data.ptr && desc.data.size)
        BufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(desc.data.size), desc.data.ptr);
    const std::string e = take_gl_error();
    if (!e.empty()) {
        // The cache must let go of the name before it is deleted, as GL may give the same number
        // to the next buffer.
        bind_array_buffer(0);
        DeleteBuffers(1, &b);
        error = e;
        return false;
    }
    rec.gl = b;
    if (desc.data.ptr && desc.data.size) share::note_render_upload(false);
    return true;
}

void GlDevice::destroy_buffer(BufferRec& rec) {
    // Deleting a buffer unbinds it in GL, and its name can be handed out again. A cache entry that
    // kept the old number would take the new buffer for the one already bound and skip the bind.
    // The attribute entries keep `enabled`, because deleting a buffer does not switch the array
    // off.
    if (!rec.gl) return;
    if (array_buffer_ == rec.gl) array_buffer_ = 0;
    if (element_buffer_ == rec.gl) element_buffer_ = 0;
    for (AttrCache& a : attrs_)
        if (a.buffer == rec.gl) a = AttrCache{a.enabled};
    DeleteBuffers(1, &rec.gl);
    rec.gl = 0;
}

// For dynamic and stream buffers. Offset and size must lie inside the buffer; this method does not
// check them.
void GlDevice::write_buffer(BufferRec& rec, size_t offset, Range data) {
    bind_array_buffer(rec.gl);
    if (offset == 0 && data.size == rec.size) {
        // A whole rewrite: let the driver hand out fresh storage instead of waiting for earlier draws.
        BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(rec.size), nullptr,
                   rec.usage == Usage::dynamic ? GL_DYNAMIC_DRAW : GL_STREAM_DRAW);
    }
    BufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(data.size), data.ptr);
}

// Walks levels, then faces, and serves both creation and update: with `sub` false it defines the
// storage, with `sub` true it writes into storage that exists and needs content for each level.
// The texture must already be bound on the active unit. A level without data is still allocated at
// creation, which is how empty render targets are made.
void GlDevice::upload_levels(const ImageRec& rec, const ImageData& data, bool sub) {
    const GlFormat f = gl_format(rec.format);
    const bool cube = rec.type == ImageType::cube;
    const GLenum target = cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
    const bool compressed = base_format_info(rec.format).compressed;
    for (int m = 0; m < rec.num_mipmaps; ++m) {
        // Sizes halve per level and stop at 1, since GL has no zero-sized levels: a 256 x 64 image
        // has level 7 at 2 x 1, where 64 >> 7 alone would be 0.
        const int w = std::max(1, rec.width >> m), h = std::max(1, rec.height >> m);
        const size_t face_bytes = image_level_bytes(rec.format, w, h);
        const uint8_t* base = static_cast<const uint8_t*>(data.mip_levels[m].ptr);
        for (int face = 0; face < (cube ? 6 : 1); ++face) {
            const GLenum t = cube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<GLenum>(face) : GL_TEXTURE_2D;
            // Faces lie back to back in a level's range, so face 2 starts at twice the face size.
            // Null stays null: adding an offset to it would turn "no content" into a bad address.
            const void* p = base ? base + face_bytes * static_cast<size_t>(face) : nullptr;
            if (compressed) {
                if (sub)
                    CompressedTexSubImage2D(t, m, 0, 0, w, h, f.internal, static_cast<GLsizei>(face_bytes), p);
                else if (p)
                    CompressedTexImage2D(t, m, f.internal, w, h, 0, static_cast<GLsizei>(face_bytes), p);
                else  // storage without content: allocate through an empty upload of the right size
                    CompressedTexImage2D(t, m, f.internal, w, h, 0, static_cast<GLsizei>(face_bytes),
                                         std::vector<uint8_t>(face_bytes).data());
            } else if (sub) {
                TexSubImage2D(t, m, 0, 0, w, h, f.format, f.type, p);
            } else {
                TexImage2D(t, m, static_cast<GLint>(f.internal), w, h, 0, f.format, f.type, p);
            }
        }
    }
    (void)target;
}

// There are three ways: a renderbuffer for multisampled images, a texture taken over from a
// loading thread, or a texture made and filled here. Exactly one of `gl_renderbuffer` and
// `gl_texture` is set on success, and `attach` chooses by that.
bool GlDevice::create_image(ImageRec& rec, const ImageDesc& desc, std::string& error) {
    take_gl_error();
    const GlFormat f = gl_format(rec.format);
    // Such an image can be drawn into and resolved but not sampled, so a renderbuffer is enough
    // and no texture unit is disturbed.
    if (rec.sample_count > 1) {
        GLuint rb = 0;
        GenRenderbuffers(1, &rb);
        BindRenderbuffer(GL_RENDERBUFFER, rb);
        RenderbufferStorageMultisample(GL_RENDERBUFFER, rec.sample_count, f.internal, rec.width, rec.height);
        BindRenderbuffer(GL_RENDERBUFFER, 0);
        const std::string e = take_gl_error();
        if (!e.empty()) {
            DeleteRenderbuffers(1, &rb);
            error = e;
            return false;
        }
        rec.gl_renderbuffer = rb;
        return true;
    }
    if (desc.native) {
        // Returns 0 when the ready texture does not fit this description or was taken before; the
        // code then goes on to the normal upload. A format the loading threads do not make is
        // passed as -1.
        if (const GLuint name = share::take_texture(desc.native, native_format(rec.format), rec.type == ImageType::cube,
                                                    rec.width, rec.height, rec.num_mipmaps)) {
            rec.gl_texture = name;  // made whole on a loading thread: its fence signalled before it was handed out
            return true;
        }
    }
    const GLenum target = rec.type == ImageType::cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
    GLuint tex = 0;
    GenTextures(1, &tex);
    // Unit 0 is borrowed for the upload; the cache forgets what it held there.
    if (active_unit_ != 0) {
        ActiveTexture(GL_TEXTURE0);
        active_unit_ = 0;
    }
    BindTexture(target, tex);
    // Clearing the entry makes the next `apply_bindings` bind unit 0 afresh. It is needed because
    // the upload replaces, and then removes, the binding the cache knew.
    tex_[0] = 0;
    TexParameteri(target, GL_TEXTURE_BASE_LEVEL, 0);
    // GL assumes up to 1000 further levels by default and treats a texture as incomplete when a
    // mipmapped sampler finds some absent. With one level this sets the maximum to 0.
    TexParameteri(target, GL_TEXTURE_MAX_LEVEL, rec.num_mipmaps - 1);
    upload_levels(rec, desc.data, false);
    BindTexture(target, 0);
    const std::string e = take_gl_error();
    if (!e.empty()) {
        DeleteTextures(1, &tex);
        error = e;
        return false;
    }
    rec.gl_texture = tex;
    if (desc.data.mip_levels[0].ptr) share::note_render_upload(true);
    return true;
}

void GlDevice::update_image(ImageRec& rec, const ImageData& data) {
    const GLenum target = rec.type == ImageType::cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
    if (active_unit_ != 0) {
        ActiveTexture(GL_TEXTURE0);
        active_unit_ = 0;
    }
    // Here the texture stays bound after the upload, so the cache records it instead of forgetting
    // the unit; a following draw that samples it on unit 0 needs no new bind.
    BindTexture(target, rec.gl_texture);
    tex_[0] = rec.gl_texture;
    tex_target_[0] = target;
    upload_levels(rec, data, true);
}

// Framebuffers go first, so none is left in the cache with a deleted attachment. The unit cache
// then forgets the name, since GL unbinds a deleted texture and may reuse its number for the next
// one.
void GlDevice::destroy_image(ImageRec& rec, uint32_t id) {
    drop_fbos_with(id, true);
    if (rec.gl_texture) {
        for (int i = 0; i < kMaxTextures; ++i)
            if (tex_[i] == rec.gl_texture) tex_[i] = 0;
        DeleteTextures(1, &rec.gl_texture);
    }
    if (rec.gl_renderbuffer) DeleteRenderbuffers(1, &rec.gl_renderbuffer);
    rec.gl_texture = rec.gl_renderbuffer = 0;
}

// Only framebuffers are tied to a view; the image and its GL object stay as they are.
void GlDevice::destroy_view(ViewRec&, uint32_t id) { drop_fbos_with(id, false); }

// Deletes each cached framebuffer, drawing or resolve, that uses the given image or view. An image
// id is looked up in `images`, a view id in `colors` and `depth`; the two kinds of id come from
// separate pools and can have equal numbers, so the flag must be right.
void GlDevice::drop_fbos_with(uint32_t id, bool image) {
    for (std::vector<FboEntry>* list : {&fbos_, &resolve_fbos_}) {
        for (size_t i = 0; i < list->size();) {
            FboEntry& f = (*list)[i];
            bool hit = false;
            if (image) {
                for (uint32_t im : f.images) hit = hit || im == id;
            } else {
                for (uint32_t v : f.colors) hit = hit || v == id;
                hit = hit || f.depth == id;
            }
            if (hit) {
                // The last entry is moved into the gap and the index stays where it is, so that
                // the moved entry is tested as well. Order in the list carries no meaning.
                DeleteFramebuffers(1, &f.fbo);
                (*list)[i] = list->back();
                list->pop_back();
            } else {
                ++i;
            }
        }
    }
}

bool GlDevice::create_sampler(SamplerRec& rec, std::string& error) {
    take_gl_error();
    const SamplerDesc& d = rec.desc;
    GLuint s = 0;
    GenSamplers(1, &s);
    GLint min = GL_NEAREST;
    const bool lin = d.min_filter == Filter::linear;
    // GL folds the minifying filter and the mip filter into one enum. With MipFilter::none the
    // plain filters are used, which read the base level only, whatever levels the texture has.
    switch (d.mipmap_filter) {
        case MipFilter::none: min = lin ? GL_LINEAR : GL_NEAREST; break;
        case MipFilter::nearest: min = lin ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST; break;
        case MipFilter::linear: min = lin ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR; break;
    }
    SamplerParameteri(s, GL_TEXTURE_MIN_FILTER, min);
    SamplerParameteri(s, GL_TEXTURE_MAG_FILTER, d.mag_filter == Filter::linear ? GL_LINEAR : GL_NEAREST);
    SamplerParameteri(s, GL_TEXTURE_WRAP_S, gl_wrap(d.wrap_u));
    SamplerParameteri(s, GL_TEXTURE_WRAP_T, gl_wrap(d.wrap_v));
    SamplerParameteri(s, GL_TEXTURE_WRAP_R, gl_wrap(d.wrap_w));
    SamplerParameterf(s, GL_TEXTURE_MIN_LOD, d.min_lod);
    SamplerParameterf(s, GL_TEXTURE_MAX_LOD, d.max_lod);
    // Left at GL's default of 1 when not asked for or not supported; a request above the hardware
    // limit is lowered to it, so 16 on a limit of 8 gives 8.
    if (aniso_ && d.max_anisotropy > 1)
        SamplerParameterf(s, GL_TEXTURE_MAX_ANISOTROPY,
                          static_cast<float>(std::min(d.max_anisotropy, limits_.max_anisotropy)));
    const std::string e = take_gl_error();
    if (!e.empty()) {
        DeleteSamplers(1, &s);
        error = e;
        return false;
    }
    rec.gl = s;
    return true;
}

void GlDevice::destroy_sampler(SamplerRec& rec) {
    // GL resets units that use a deleted sampler, so the cache resets them too; otherwise a new
    // sampler with the same name would be taken for one already bound.
    for (GLuint& s : smp_)
        if (s == rec.gl) s = 0;
    if (rec.gl) DeleteSamplers(1, &rec.gl);
    rec.gl = 0;
}

namespace {

// Returns the shader object, or 0 with the stage and the driver's log in `error`. The caller owns
// the result and must delete it.
GLuint compile(GLenum stage, const char* source, std::string& error) {
    const GLuint s = CreateShader(stage);
    ShaderSource(s, 1, &source, nullptr);
    CompileShader(s);
    GLint ok = 0;
    GetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        GLint n = 0;
        GetShaderiv(s, GL_INFO_LOG_LENGTH, &n);
        // At least one character, so there is a valid buffer even when the driver reports a log of
        // length 0. GL's length counts the terminating zero, which the loop below strips along
        // with trailing newlines.
        std::string log(static_cast<size_t>(std::max(n, 1)), '\0');
        GetShaderInfoLog(s, n, nullptr, log.data());
        while (!log.empty() && (log.back() == '\0' || log.back() == '\n')) log.pop_back();
        error = std::string(stage == GL_VERTEX_SHADER ? "vertex" : "fragment") + " stage: " + log;
        DeleteShader(s);
        return 0;
    }
    return s;
}

}  // namespace

// Compiles and links, then fixes block bindings and texture units once, so that applying a
// pipeline needs no lookup by name. Each way out after a failure deletes what was made up to
// there, and the record is only written at the end.
bool GlDevice::create_shader(ShaderRec& rec, const ShaderDesc& desc, std::string& error) {
    take_gl_error();
    const GLuint vs = compile(GL_VERTEX_SHADER, desc.vertex_source, error);
    if (!vs) return false;
    const GLuint fs = compile(GL_FRAGMENT_SHADER, desc.fragment_source, error);
    if (!fs) {
        DeleteShader(vs);
        return false;
    }
    const GLuint prog = CreateProgram();
    AttachShader(prog, vs);
    AttachShader(prog, fs);
    LinkProgram(prog);
    // An attached shader is merely marked here and goes away with the program, so both can be
    // dropped right after the link, whether it worked or not.
    DeleteShader(vs);
    DeleteShader(fs);
    GLint ok = 0;
    GetProgramiv(prog, GL_LINK_STATUS, &ok);
    if (!ok) {
        GLint n = 0;
        GetProgramiv(prog, GL_INFO_LOG_LENGTH, &n);
        std::string log(static_cast<size_t>(std::max(n, 1)), '\0');
        GetProgramInfoLog(prog, n, nullptr, log.data());
        while (!log.empty() && (log.back() == '\0' || log.back() == '\n')) log.pop_back();
        error = "link: " + log;
        DeleteProgram(prog);
        return false;
    }
    for (int i = 0; i < kMaxUniformBlocks; ++i) {
        const ShaderUniformBlock& b = desc.uniform_blocks[i];
        if (b.stage == Stage::none) continue;
        const GLuint index = GetUniformBlockIndex(prog, b.name);
        if (index == GL_INVALID_INDEX) continue;  // optimised away: nothing reads it
        GLint size = 0;
        GetActiveUniformBlockiv(prog, index, GL_UNIFORM_BLOCK_DATA_SIZE, &size);
        // A block larger than declared is refused: 80 bytes in the source against 64 declared
        // would leave the shader reading past the range `upload_uniform` binds. A smaller one is
        // accepted, since the bound range then covers it.
        if (static_cast<uint32_t>(size) > b.size) {
            error = "uniform block " + std::string(b.name) + " is " + std::to_string(size) +
                    " bytes in the source, declared " + std::to_string(b.size);
            DeleteProgram(prog);
            return false;
        }
        // The slot number becomes the binding point, the same number `upload_uniform` passes to
        // BindBufferRange.
        UniformBlockBinding(prog, index, static_cast<GLuint>(i));
    }
    UseProgram(prog);
    // Units are counted over the used entries only: with entries 0 and 2 in use they get units 0
    // and 1. `apply_bindings` takes the index into `shader.pairs` as the unit, so both must number
    // the pairs alike.
    int unit = 0;
    for (const ShaderTextureSampler& p : desc.texture_samplers) {
        if (p.stage == Stage::none) continue;
        const GLint loc = GetUniformLocation(prog, p.name);
        // A sampler the linker removed has location -1. It is not set but still takes its unit, or
        // the later ones would shift against `shader.pairs`.
        if (loc >= 0) Uniform1i(loc, unit);
        ++unit;
    }
    // Uniform1i works on the program in use, so the new one had to be made current; this brings
    // back the one the cache believes in.
    UseProgram(program_);
    const std::string e = take_gl_error();
    if (!e.empty()) {
        DeleteProgram(prog);
        error = e;
        return false;
    }
    rec.gl_program = prog;
    return true;
}

void GlDevice::destroy_shader(ShaderRec& rec) {
    // A program still in use is not freed by DeleteProgram until it is replaced. Taking it out of
    // use here frees it at once and keeps `program_` from matching a later program with the same
    // name.
    if (program_ == rec.gl_program) {
        UseProgram(0);
        program_ = 0;
    }
    if (rec.gl_program) DeleteProgram(rec.gl_program);
    rec.gl_program = 0;
}

bool GlDevice::create_pipeline(PipelineRec& rec, const ShaderRec&, std::string& error) {
    // No GL object is made for a pipeline. With per-target blend functions there is nothing left
    // that this backend could refuse.
    if (indexed_blend_) return true;
    // Without per-target blend functions every blending target must blend alike.
    const PipelineDesc& d = rec.desc;
    for (int i = 1; i < d.color_count; ++i) {
        const BlendState& a = d.colors[0].blend;
        const BlendState& b = d.colors[i].blend;
        if (b.enabled && a.enabled &&
            (a.src_factor_rgb != b.src_factor_rgb || a.dst_factor_rgb != b.dst_factor_rgb ||
             a.op_rgb != b.op_rgb || a.src_factor_alpha != b.src_factor_alpha ||
             a.dst_factor_alpha != b.dst_factor_alpha || a.op_alpha != b.op_alpha)) {
            error = "this OpenGL context cannot blend colour targets differently";
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// Passes.

void GlDevice::set_clip_origin(GLenum origin) {
    // The depth range is set together with the origin because ClipControl takes both; leaving it
    // at 0..1 in each call keeps depth the same for the window and for offscreen targets.
    if (clip_origin_ != origin) {
        ClipControl(origin, GL_ZERO_TO_ONE);
        clip_origin_ = origin;
    }
}

void GlDevice::set_scissor_test(bool on) {
    if (scissor_test_ != on) {
        on ? Enable(GL_SCISSOR_TEST) : Disable(GL_SCISSOR_TEST);
        scissor_test_ = on;
    }
}

void GlDevice::set_color_mask(int i, uint8_t mask) {
    // Shared by the pipelines and the clears in `begin_pass`, which is why the mask sits in the
    // cache even for targets that do not blend.
    if (blend_[i].mask != mask) {
        ColorMaski(static_cast<GLuint>(i), (mask & kColorMaskR) != 0, (mask & kColorMaskG) != 0,
                   (mask & kColorMaskB) != 0, (mask & kColorMaskA) != 0);
        blend_[i].mask = mask;
    }
}

void GlDevice::set_depth_mask(bool on) {
    if (depth_mask_ != on) {
        DepthMask(on ? GL_TRUE : GL_FALSE);
        depth_mask_ = on;
    }
}

void GlDevice::set_stencil_write_mask(uint8_t mask) {
    if (stencil_write_mask_ != mask) {
        StencilMask(mask);
        stencil_write_mask_ = mask;
    }
}

// Works on the framebuffer currently bound to GL_FRAMEBUFFER. A renderbuffer has neither levels
// nor faces, so those fields count for textures only. Cube faces are consecutive enums: slice 3 is
// +X plus 3, which is -Y.
void GlDevice::attach(GLenum point, const AttachmentRef& ref) {
    if (ref.rec->gl_renderbuffer) {
        FramebufferRenderbuffer(GL_FRAMEBUFFER, point, GL_RENDERBUFFER, ref.rec->gl_renderbuffer);
    } else {
        const GLenum target = ref.rec->type == ImageType::cube
                                  ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<GLenum>(ref.slice)
                                  : GL_TEXTURE_2D;
        FramebufferTexture2D(GL_FRAMEBUFFER, point, target, ref.rec->gl_texture, ref.mip_level);
    }
}

// Finds a framebuffer with the same views in the same places, or makes and keeps one. View ids
// carry a generation, so a reused slot does not match an old entry. A newly made framebuffer is
// left bound, a found one is not, so the caller has to bind the result itself. Returns 0 with a
// message when the attachments do not fit together.
GLuint GlDevice::fbo_for(const PassInfo& pass, std::string& error) {
    for (const FboEntry& f : fbos_) {
        bool same = f.depth == pass.depth.view;
        for (int i = 0; same && i < kMaxColorAttachments; ++i) same = f.colors[i] == pass.colors[i].view;
        if (same) return f.fbo;
    }
    FboEntry e;
    GenFramebuffers(1, &e.fbo);
    BindFramebuffer(GL_FRAMEBUFFER, e.fbo);
    GLenum bufs[kMaxColorAttachments];
    for (int i = 0; i < pass.color_count; ++i) {
        attach(GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(i), pass.colors[i]);
        e.colors[i] = pass.colors[i].view;
        e.images[i] = pass.colors[i].image;
        bufs[i] = GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(i);
    }
    if (pass.depth.view) {
        // The attachment point must suit the format: a depth-only image at the combined point
        // would have no stencil part and the framebuffer would be incomplete.
        attach(pass.depth.rec->format == PixelFormat::depth_stencil ? GL_DEPTH_STENCIL_ATTACHMENT
                                                                    : GL_DEPTH_ATTACHMENT,
               pass.depth);
        e.depth = pass.depth.view;
        e.images[kMaxColorAttachments] = pass.depth.image;
    }
    if (pass.color_count > 0) {
        // A new framebuffer draws into colour attachment 0 alone. The list is needed for further
        // targets, and a depth-only pass has to say that no colour is written. The setting belongs
        // to the framebuffer object, so it is made once.
        DrawBuffers(pass.color_count, bufs);
    } else {
        const GLenum none = GL_NONE;
        DrawBuffers(1, &none);
    }
    const GLenum status = CheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        DeleteFramebuffers(1, &e.fbo);
        error = "the attachments do not make a complete framebuffer (status " + std::to_string(status) + ")";
        return 0;
    }
    fbos_.push_back(e);
    return e.fbo;
}

// The resolve counterpart of `fbo_for`: one single-sample colour view per framebuffer, used as the
// destination of the blit in `end_pass`. It too may change the bound framebuffer.
GLuint GlDevice::resolve_fbo_for(const AttachmentRef& ref, std::string& error) {
    for (const FboEntry& f : resolve_fbos_)
        if (f.colors[0] == ref.view) return f.fbo;
    FboEntry e;
    GenFramebuffers(1, &e.fbo);
    BindFramebuffer(GL_FRAMEBUFFER, e.fbo);
    attach(GL_COLOR_ATTACHMENT0, ref);
    const GLenum buf = GL_COLOR_ATTACHMENT0;
    DrawBuffers(1, &buf);
    if (CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        DeleteFramebuffers(1, &e.fbo);
        error = "a resolve attachment does not make a complete framebuffer";
        return 0;
    }
    e.colors[0] = ref.view;
    e.images[0] = ref.image;
    resolve_fbos_.push_back(e);
    return e.fbo;
}

// Binds the target, covers it with the viewport and carries out the clears. A false return comes
// from attachments that make no complete framebuffer and leaves `error` set; no clear has been
// done then.
bool GlDevice::begin_pass(const PassInfo& pass, std::string& error) {
    pass_ = pass;
    if (pass.swapchain) {
        pass_fbo_ = 0;
        BindFramebuffer(GL_FRAMEBUFFER, 0);
        set_clip_origin(GL_LOWER_LEFT);
    } else {
        pass_fbo_ = fbo_for(pass, error);
        if (!pass_fbo_) return false;
        for (int i = 0; i < pass.color_count; ++i)
            if (pass.resolves[i].view && !resolve_fbo_for(pass.resolves[i], error)) return false;
        BindFramebuffer(GL_FRAMEBUFFER, pass_fbo_);
        set_clip_origin(GL_UPPER_LEFT);
    }
    Viewport(0, 0, pass.width, pass.height);
    // Clears obey the scissor rectangle, so one left over from an earlier pass would leave part of
    // the target uncleared.
    set_scissor_test(false);
    const bool cd = pass.depth_format != PixelFormat::none && pass.action.depth.load == LoadAction::clear;
    const bool cs = pass.depth_format == PixelFormat::depth_stencil && pass.action.stencil.load == LoadAction::clear;
    // Clears obey the write masks too. A pipeline without depth writes leaves the depth mask off,
    // and the clear would then do nothing; the colour masks are opened further down for the same
    // reason.
    if (cd) set_depth_mask(true);
    if (cs) set_stencil_write_mask(0xFF);
    if (pass.swapchain) {
        // The window's framebuffer is cleared the classic way: some drivers drop glClearBuffer* on it.
        GLbitfield bits = 0;
        if (pass.action.colors[0].load == LoadAction::clear) {
            const float* c = pass.action.colors[0].clear_value;
            set_color_mask(0, kColorMaskRGBA);
            ClearColor(c[0], c[1], c[2], c[3]);
            bits |= GL_COLOR_BUFFER_BIT;
        }
        if (cd) {
            ClearDepth(pass.action.depth.clear_value);
            bits |= GL_DEPTH_BUFFER_BIT;
        }
        if (cs) {
            ClearStencil(pass.action.stencil.clear_value);
            bits |= GL_STENCIL_BUFFER_BIT;
        }
        if (bits) Clear(bits);
    } else {
        for (int i = 0; i < pass.color_count; ++i) {
            if (pass.action.colors[i].load != LoadAction::clear) continue;
            set_color_mask(i, kColorMaskRGBA);
            ClearBufferfv(GL_COLOR, i, pass.action.colors[i].clear_value);
        }
        if (cd && cs) {
            // Clears both parts in one call, the form meant for a packed depth-stencil image; the
            // branches below serve passes that clear one part and keep the other.
            ClearBufferfi(GL_DEPTH_STENCIL, 0, pass.action.depth.clear_value, pass.action.stencil.clear_value);
        } else if (cd) {
            ClearBufferfv(GL_DEPTH, 0, &pass.action.depth.clear_value);
        } else if (cs) {
            const GLint st = pass.action.stencil.clear_value;
            ClearBufferiv(GL_STENCIL, 0, &st);
        }
    }
    pip_ = nullptr;
    return true;
}

void GlDevice::end_pass() {
    bool resolved = false;
    for (int i = 0; i < pass_.color_count; ++i) {
        if (!pass_.resolves[i].view) continue;
        std::string unused;
        const GLuint dst = resolve_fbo_for(pass_.resolves[i], unused);
        set_scissor_test(false);
        // A blit averages the samples of one read attachment into the destination. Each colour
        // target has a framebuffer of its own to go to, so several targets take one blit each. The
        // scissor test is off because it would clip the blit as well.
        BindFramebuffer(GL_READ_FRAMEBUFFER, pass_fbo_);
        ReadBuffer(GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(i));
        BindFramebuffer(GL_DRAW_FRAMEBUFFER, dst);
        BlitFramebuffer(0, 0, pass_.width, pass_.height, 0, 0, pass_.width, pass_.height, GL_COLOR_BUFFER_BIT,
                        GL_NEAREST);
        resolved = true;
    }
    if (resolved) BindFramebuffer(GL_FRAMEBUFFER, 0);
    pass_ = PassInfo{};
    pip_ = nullptr;
}

void GlDevice::apply_viewport(int x, int y, int w, int h) {
    // Offscreen targets have row 0 at the top already; the window's framebuffer counts from the bottom.
    Viewport(x, pass_.swapchain ? pass_.height - y - h : y, w, h);
}

void GlDevice::apply_scissor(int x, int y, int w, int h) {
    // Switches the test on; it stays on for the following draws until the next `begin_pass` or a
    // resolve turns it off.
    set_scissor_test(true);
    Scissor(x, pass_.swapchain ? pass_.height - y - h : y, w, h);
}

// Compares the pipeline's description with the cached state piece by piece and sends the
// differences. Details of a feature that is off, such as the blend factors of a target without
// blending, are neither sent nor cached, so they are compared again when the feature is next on.
void GlDevice::apply_pipeline(const PipelineRec& pip, const ShaderRec& shader) {
    const PipelineDesc& d = pip.desc;
    if (program_ != shader.gl_program) {
        UseProgram(shader.gl_program);
        program_ = shader.gl_program;
    }
    pip_ = &pip;
    mode_ = gl_primitive(d.primitive_type);
    index_type_ = d.index_type == IndexType::uint16 ? GL_UNSIGNED_SHORT
                  : d.index_type == IndexType::uint32 ? GL_UNSIGNED_INT : 0;
    index_size_ = d.index_type == IndexType::uint16 ? 2 : 4;

    const bool cull = d.cull_mode != CullMode::none;
    if (cull_ != cull) {
        cull ? Enable(GL_CULL_FACE) : Disable(GL_CULL_FACE);
        cull_ = cull;
    }
    const GLenum face = d.cull_mode == CullMode::front ? GL_FRONT : GL_BACK;
    if (cull && cull_face_ != face) {
        CullFace(face);
        cull_face_ = face;
    }
    const GLenum front = d.face_winding == FaceWinding::ccw ? GL_CCW : GL_CW;
    if (front_face_ != front) {
        FrontFace(front);
        front_face_ = front;
    }

    const bool has_depth = d.depth.format != PixelFormat::none;
    // GL writes no depth while the depth test is off. A pipeline that compares with `always` but
    // writes depth must therefore keep the test on; it is off only when there is neither a
    // comparison nor a write.
    const bool depth_test = has_depth && (d.depth.compare != CompareFunc::always || d.depth.write_enabled);
    if (depth_test_ != depth_test) {
        depth_test ? Enable(GL_DEPTH_TEST) : Disable(GL_DEPTH_TEST);
        depth_test_ = depth_test;
    }
    const GLenum func = gl_compare(d.depth.compare);
    if (depth_test && depth_func_ != func) {
        DepthFunc(func);
        depth_func_ = func;
    }
    set_depth_mask(has_depth && d.depth.write_enabled);
    const bool offset = has_depth && (d.depth.bias != 0 || d.depth.bias_slope_scale != 0);
    if (polygon_offset_ != offset) {
        offset ? Enable(GL_POLYGON_OFFSET_FILL) : Disable(GL_POLYGON_OFFSET_FILL);
        polygon_offset_ = offset;
    }
    if (offset && (offset_factor_ != d.depth.bias_slope_scale || offset_units_ != d.depth.bias)) {
        // GL takes the slope factor first and the constant units second, the reverse of their
        // order in DepthState.
        PolygonOffset(d.depth.bias_slope_scale, d.depth.bias);
        offset_factor_ = d.depth.bias_slope_scale;
        offset_units_ = d.depth.bias;
    }

    const StencilState& s = d.stencil;
    if (stencil_test_ != s.enabled) {
        s.enabled ? Enable(GL_STENCIL_TEST) : Disable(GL_STENCIL_TEST);
        stencil_test_ = s.enabled;
    }
    if (s.enabled) {
        const StencilState& c = stencil_;
        // Function, reference and read mask go to GL in one call per face, so a change of any of
        // them sends them together. `!c.enabled` holds until the first stencil pipeline was
        // applied and forces all four calls then, since the cache holds nothing real before that.
        if (c.front.compare != s.front.compare || c.ref != s.ref || c.read_mask != s.read_mask || !c.enabled)
            StencilFuncSeparate(GL_FRONT, gl_compare(s.front.compare), s.ref, s.read_mask);
        if (c.back.compare != s.back.compare || c.ref != s.ref || c.read_mask != s.read_mask || !c.enabled)
            StencilFuncSeparate(GL_BACK, gl_compare(s.back.compare), s.ref, s.read_mask);
        if (c.front.fail_op != s.front.fail_op || c.front.depth_fail_op != s.front.depth_fail_op ||
            c.front.pass_op != s.front.pass_op || !c.enabled)
            StencilOpSeparate(GL_FRONT, gl_stencil_op(s.front.fail_op), gl_stencil_op(s.front.depth_fail_op),
                              gl_stencil_op(s.front.pass_op));
        if (c.back.fail_op != s.back.fail_op || c.back.depth_fail_op != s.back.depth_fail_op ||
            c.back.pass_op != s.back.pass_op || !c.enabled)
            StencilOpSeparate(GL_BACK, gl_stencil_op(s.back.fail_op), gl_stencil_op(s.back.depth_fail_op),
                              gl_stencil_op(s.back.pass_op));
        stencil_ = s;
        set_stencil_write_mask(s.write_mask);
    }

    // Only the targets this pipeline has are touched; the entries above `color_count` keep
    // describing what GL still holds for them.
    for (int i = 0; i < d.color_count; ++i) {
        const BlendState& b = d.colors[i].blend;
        BlendCache& c = blend_[i];
        if (c.enabled != b.enabled) {
            b.enabled ? Enablei(GL_BLEND, static_cast<GLuint>(i)) : Disablei(GL_BLEND, static_cast<GLuint>(i));
            c.enabled = b.enabled;
        }
        if (b.enabled) {
            const GLenum sr = gl_blend_factor(b.src_factor_rgb), dr = gl_blend_factor(b.dst_factor_rgb);
            const GLenum sa = gl_blend_factor(b.src_factor_alpha), da = gl_blend_factor(b.dst_factor_alpha);
            const GLenum orgb = gl_blend_op(b.op_rgb), oa = gl_blend_op(b.op_alpha);
            if (c.src_rgb != sr || c.dst_rgb != dr || c.src_a != sa || c.dst_a != da) {
                if (indexed_blend_) BlendFuncSeparatei(static_cast<GLuint>(i), sr, dr, sa, da);
                else BlendFuncSeparate(sr, dr, sa, da);
                c.src_rgb = sr, c.dst_rgb = dr, c.src_a = sa, c.dst_a = da;
            }
            if (c.op_rgb != orgb || c.op_a != oa) {
                if (indexed_blend_) BlendEquationSeparatei(static_cast<GLuint>(i), orgb, oa);
                else BlendEquationSeparate(orgb, oa);
                c.op_rgb = orgb, c.op_a = oa;
            }
        }
        set_color_mask(i, d.colors[i].write_mask);
    }
    if (std::memcmp(blend_color_, d.blend_color, sizeof blend_color_) != 0) {
        BlendColor(d.blend_color[0], d.blend_color[1], d.blend_color[2], d.blend_color[3]);
        std::memcpy(blend_color_, d.blend_color, sizeof blend_color_);
    }
    if (alpha_to_coverage_ != d.alpha_to_coverage) {
        d.alpha_to_coverage ? Enable(GL_SAMPLE_ALPHA_TO_COVERAGE) : Disable(GL_SAMPLE_ALPHA_TO_COVERAGE);
        alpha_to_coverage_ = d.alpha_to_coverage;
    }
}

// Connects the vertex layout with the buffers, then the textures and samplers with their units.
// Needs the program and layout of the same pipeline, and a live record for each buffer, texture
// and sampler that the pipeline uses, as the pointers are followed without a check.
void GlDevice::apply_bindings(const PipelineRec& pip, const ShaderRec& shader, const BoundInputs& in) {
    const VertexLayout& layout = pip.desc.layout;
    // Arrays left on by an earlier pipeline are switched off, since GL could otherwise fetch from
    // a buffer that is gone or too short. `off &= off - 1` clears the lowest set bit: with 1011
    // enabled and 0011 wanted, `off` is 1000 and location 3 is disabled.
    for (uint32_t off = enabled_attrs_ & ~pip.attr_mask; off; off &= off - 1) {
        const int a = __builtin_ctz(off);
        DisableVertexAttribArray(static_cast<GLuint>(a));
        attrs_[a].enabled = false;
    }
    enabled_attrs_ &= pip.attr_mask;
    for (uint32_t on = pip.attr_mask; on; on &= on - 1) {
        const int a = __builtin_ctz(on);
        const VertexAttr& at = layout.attrs[a];
        AttrCache& c = attrs_[a];
        const VertexBufferLayout& bl = layout.buffers[at.buffer_index];
        const GlVertexFormat f = gl_vertex_format(at.format);
        AttrCache want;
        want.enabled = true;
        want.buffer = in.vertex_buffers[at.buffer_index]->gl;
        // The buffer's bind offset and the attribute's offset inside the vertex add up to one
        // address: 256 and 12 give 268. The layout must already hold final numbers here; an offset
        // of -1 or a stride of 0, which descriptions may use as shorthand, would go to GL as they
        // are.
        want.offset = static_cast<uintptr_t>(in.vertex_offsets[at.buffer_index]) + static_cast<uintptr_t>(at.offset);
        want.size = f.size;
        want.type = f.type;
        want.normalized = f.normalized;
        want.integer = f.integer;
        want.stride = bl.stride;
        // A divisor of 0 moves on with each vertex; 1 moves on with each instance, 2 with every
        // second one.
        want.divisor = bl.step_func == StepFunc::per_instance ? static_cast<GLuint>(bl.step_rate) : 0;
        if (c.buffer != want.buffer || c.offset != want.offset || c.size != want.size || c.type != want.type ||
            c.normalized != want.normalized || c.integer != want.integer || c.stride != want.stride) {
            // The pointer call takes the buffer from the GL_ARRAY_BUFFER binding, so this bind
            // must come right before it. Later uploads may change that binding without harm to the
            // attribute.
            bind_array_buffer(want.buffer);
            const void* ptr = reinterpret_cast<const void*>(want.offset);
            if (f.integer) VertexAttribIPointer(static_cast<GLuint>(a), f.size, f.type, want.stride, ptr);
            else VertexAttribPointer(static_cast<GLuint>(a), f.size, f.type, f.normalized, want.stride, ptr);
        }
        if (c.divisor != want.divisor) VertexAttribDivisor(static_cast<GLuint>(a), want.divisor);
        if (!c.enabled) EnableVertexAttribArray(static_cast<GLuint>(a));
        c = want;
    }
    enabled_attrs_ |= pip.attr_mask;
    if (in.index_buffer && element_buffer_ != in.index_buffer->gl) {
        BindBuffer(GL_ELEMENT_ARRAY_BUFFER, in.index_buffer->gl);
        element_buffer_ = in.index_buffer->gl;
    }
    index_offset_ = in.index_offset;
    // A unit stands for a pair of texture and sampler, not for a texture slot, so one texture used
    // with two samplers is bound on two units.
    for (int unit = 0; unit < shader.pair_count; ++unit) {
        const PairRec& p = shader.pairs[unit];
        const ImageRec* im = in.textures[p.texture_slot];
        const GLenum target = im->type == ImageType::cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
        if (tex_[unit] != im->gl_texture || tex_target_[unit] != target) {
            if (active_unit_ != unit) {
                ActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
                active_unit_ = unit;
            }
            // A unit has a separate binding point per texture type. The old type is emptied so
            // that the unit holds one texture, the one the cache names.
            if (tex_target_[unit] && tex_target_[unit] != target) BindTexture(tex_target_[unit], 0);
            BindTexture(target, im->gl_texture);
            tex_[unit] = im->gl_texture;
            tex_target_[unit] = target;
        }
        const GLuint s = in.samplers[p.sampler_slot]->gl;
        if (smp_[unit] != s) {
            BindSampler(static_cast<GLuint>(unit), s);
            smp_[unit] = s;
        }
    }
}

// Places one block in the ring and binds it to its slot. The position is rounded up to the
// alignment: after 300 used bytes and with an alignment of 256 the block starts at 512. A block
// that would pass the end starts over at 0. GL reads uniform data when the draw runs, not when it
// is issued, so earlier blocks must stay untouched until their draws are done.
void GlDevice::upload_uniform(int slot, const void* data, size_t size) {
    const size_t chunk_size = ubo_size_ / kChunks;
    size_t at = (ubo_pos_ + ubo_align_ - 1) / ubo_align_ * ubo_align_;
    const bool wrap = at + size > ubo_size_;
    if (wrap) at = 0;
    if (ubo_map_) {
        // Entering another chunk: fence the one left, and wait until the GPU is done with the one entered.
        const int chunk = static_cast<int>(at / chunk_size);
        if (chunk != chunk_ || wrap) {
            GLsync& left = chunk_fence_[chunk_];
            if (left) DeleteSync(left);
            // The fence is signalled once the GPU has finished the commands issued before it. An
            // older fence of the same chunk is replaced, as the newer one covers a longer stretch
            // of commands.
            left = FenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
            // Every chunk passed over, up to and including the one entered (all of them, the one left too,
            // when a wrap lands in the same chunk).
            int k = chunk_;
            do {
                k = (k + 1) % kChunks;
                if (chunk_fence_[k]) {
                    // The timeout is in nanoseconds, so this waits at most ten seconds. The flush
                    // bit sends pending commands to the GPU first; a fence still sitting in the
                    // driver's queue could not be signalled.
                    ClientWaitSync(chunk_fence_[k], GL_SYNC_FLUSH_COMMANDS_BIT, 10'000'000'000ull);
                    DeleteSync(chunk_fence_[k]);
                    chunk_fence_[k] = nullptr;
                }
            } while (k != chunk);
            chunk_ = chunk;
        }
    } else if (wrap) {
        // Fresh storage instead of waiting for the draws that still read the old.
        BufferData(GL_UNIFORM_BUFFER, static_cast<GLsizeiptr>(ubo_size_), nullptr, GL_STREAM_DRAW);
    }
    auto write = [&](size_t offset, const void* bytes, size_t n, int binding) {
        // BufferSubData writes to whatever is bound as GL_UNIFORM_BUFFER. That is the ring since
        // `init`, and BindBufferRange binds it there again each time.
        if (ubo_map_) std::memcpy(ubo_map_ + offset, bytes, n);
        else BufferSubData(GL_UNIFORM_BUFFER, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(n), bytes);
        BindBufferRange(GL_UNIFORM_BUFFER, static_cast<GLuint>(binding), ubo_, static_cast<GLintptr>(offset),
                        static_cast<GLsizeiptr>(n));
    };
    if (wrap) {
        // Blocks still bound would be overwritten as the ring comes round again: copy them to its start.
        for (int i = 0; i < kMaxUniformBlocks; ++i) {
            if (i == slot || !shadow_[i].bound) continue;
            const size_t n = shadow_[i].bytes.size();
            write(at, shadow_[i].bytes.data(), n, i);
            at = (at + n + ubo_align_ - 1) / ubo_align_ * ubo_align_;
        }
    }
    write(at, data, size, slot);
    ubo_pos_ = at + size;
}

void GlDevice::apply_uniforms(int slot, Range data) {
    UniformShadow& sh = shadow_[slot];
    // The copy is taken before the upload because the caller's memory is only valid during the
    // call, while a wrap may need the bytes much later. Assigning into the same vector reuses its
    // memory from frame to frame.
    sh.bytes.assign(static_cast<const uint8_t*>(data.ptr), static_cast<const uint8_t*>(data.ptr) + data.size);
    sh.bound = true;
    upload_uniform(slot, data.ptr, data.size);
}

void GlDevice::draw(int base, int count, int instances) {
    if (index_type_) {
        // With an index buffer bound, GL takes this pointer as a byte offset into it. Bound at 12
        // with base element 6 and 16-bit indices, reading starts at byte 12 + 6 * 2 = 24.
        const void* offset = reinterpret_cast<const void*>(static_cast<uintptr_t>(index_offset_) +
                                                           static_cast<uintptr_t>(base) * index_size_);
        if (instances == 1) DrawElements(mode_, count, index_type_, offset);
        else DrawElementsInstanced(mode_, count, index_type_, offset, instances);
    } else {
        if (instances == 1) DrawArrays(mode_, base, count);
        else DrawArraysInstanced(mode_, base, count, instances);
    }
}

// ---------------------------------------------------------------------------------------------------------
// Read-back and time stamps.

bool GlDevice::read_image(const ImageRec& rec, int x, int y, int w, int h, void* out, std::string& error) {
    take_gl_error();
    // Only the read binding is changed, and it is set to the window's framebuffer afterwards. This
    // is meant for the time between passes: inside one, a later `begin_pass` would be needed to
    // restore the bindings.
    BindFramebuffer(GL_READ_FRAMEBUFFER, read_fbo_);
    FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, rec.gl_texture, 0);
    ReadBuffer(GL_COLOR_ATTACHMENT0);
    // Row 0 of the texture is the picture's top row, so rows come back top first as they are.
    ReadPixels(x, y, w, h, rec.format == PixelFormat::bgra8 ? GL_BGRA : GL_RGBA, GL_UNSIGNED_BYTE, out);
    // Taking the texture off again keeps the framebuffer from holding on to an image that may be
    // destroyed next.
    FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    error = take_gl_error();
    return error.empty();
}

bool GlDevice::read_swapchain(int fb_height, int x, int y, int w, int h, void* out, std::string& error) {
    take_gl_error();
    BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    ReadBuffer(GL_BACK);  // the picture drawn, not yet shown
    // The caller's rectangle counts from the top, GL's from the bottom: the top 100 rows of a
    // window 720 high start at GL row 720 - 0 - 100 = 620.
    ReadPixels(x, fb_height - y - h, w, h, GL_RGBA, GL_UNSIGNED_BYTE, out);
    // The window's rows come bottom first: turn them over.
    uint8_t* p = static_cast<uint8_t*>(out);
    const size_t row = static_cast<size_t>(w) * 4;
    std::vector<uint8_t> tmp(row);
    // Swaps rows from both ends towards the middle through one spare row. For 5 rows, 0 and 4 then
    // 1 and 3 change places, and row 2 stays where it is.
    for (int r = 0; r < h / 2; ++r) {
        uint8_t* a = p + row * static_cast<size_t>(r);
        uint8_t* b = p + row * static_cast<size_t>(h - 1 - r);
        std::memcpy(tmp.data(), a, row);
        std::memcpy(a, b, row);
        std::memcpy(b, tmp.data(), row);
    }
    error = take_gl_error();
    return error.empty();
}

// Makes a new query for each measurement, because results arrive later and several may be pending
// at once. The caller keeps the name and gives it back through `timer_release`.
uint32_t GlDevice::timer_begin() {
    GLuint q = 0;
    GenQueries(1, &q);
    BeginQuery(GL_TIME_ELAPSED, q);
    return q;
}

// Counts the samples that pass the depth and stencil tests between here and `samples_end`. It uses
// another query target than the timer, so both can run at the same time.
uint32_t GlDevice::samples_begin() {
    GLuint q = 0;
    GenQueries(1, &q);
    BeginQuery(GL_SAMPLES_PASSED, q);
    return q;
}

// Asks first whether the result is there, because reading it too early would stall until the GPU
// catches up. False means "ask again later" and leaves `ns` untouched. The value is read with 64
// bits: nanoseconds in 32 bits would overflow after about 4.3 seconds.
bool GlDevice::timer_result(uint32_t query, uint64_t& ns) {
    GLint ready = 0;
    GetQueryObjectiv(query, GL_QUERY_RESULT_AVAILABLE, &ready);
    if (!ready) return false;
    GLuint64 t = 0;
    GetQueryObjectui64v(query, GL_QUERY_RESULT, &t);
    ns = t;
    return true;
}

void GlDevice::timer_release(uint32_t query) {
    // GL gives out no query named 0, so 0 can stand for "no query" and is ignored.
    if (!query) return;
    GLuint q = query;
    DeleteQueries(1, &q);
}

}  // namespace

// Makes the object without touching GL; the context is first needed in `init`. The concrete class
// stays private to this file, and callers hold it as a Device.
std::unique_ptr<Device> make_gl_device() { return std::make_unique<GlDevice>(); }

}  // namespace vl::gfx::detail
