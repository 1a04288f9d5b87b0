// The GPU layer: every GPU object and command of the program goes through here.
//
// Objects (buffers, images, samplers, shaders, pipelines, views) live in fixed-size pools and are named by
// 32-bit ids; id 0 is never valid. An id carries its slot and a generation, so an id whose object was
// destroyed stays invalid forever even when the slot is reused. Making an object from a bad description
// logs one "gfx: ..." line and returns id 0; destroying id 0 or a stale id does nothing; the state queries
// tell a live id from a dead one.
//
// Conventions (the same on every backend): render targets and textures have their origin at the top left
// (row 0 of an image is its top row, texture coordinate v = 0 samples row 0, clip-space y = +1 is the top
// of the target), depth runs 0..1 from the near plane, viewport and scissor rectangles are given from the
// top left. The window's picture is flipped once, by the swapchain pass, so the same shaders draw the same
// picture into a render target and into the window. Front faces are judged by their winding in clip space
// (y up), as `FaceWinding` says.
//
// Backends: OpenGL (3.3 core with clip control, made current by the window layer before `setup`), and a
// dummy backend with the same ids, pools, validation, queries, counts and hooks that draws nothing, for
// tests of resource and draw-list logic without a GPU.
//
// Commands: begin_pass, then apply_pipeline / apply_bindings / apply_uniforms / draw, end_pass; commit once
// per frame. A command that is out of order or does not match the applied pipeline is refused with a log
// line (each distinct message is logged once; `error_count` counts them all) and the draws that depend on
// it are skipped.
//
// Everything here runs on one thread (the render thread). Only `native_device` may be asked elsewhere.
// Textures and buffers may be uploaded ahead on loading threads (platform/gl_share.h) and taken over here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vl::gfx {

struct Buffer { uint32_t id = 0; };
struct Image { uint32_t id = 0; };
struct Sampler { uint32_t id = 0; };
struct Shader { uint32_t id = 0; };
struct Pipeline { uint32_t id = 0; };
struct View { uint32_t id = 0; };

enum class Backend : uint8_t { none, gl, dummy };
enum class State : uint8_t { invalid, valid };

constexpr int kMaxColorAttachments = 4;
constexpr int kMaxVertexBuffers = 8;
constexpr int kMaxVertexAttrs = 16;
constexpr int kMaxUniformBlocks = 8;
constexpr int kMaxTextures = 16;   // texture slots, sampler slots and texture-sampler pairs each
constexpr int kMaxMips = 16;

// A byte range that the layer reads during the call (it keeps no pointer).
struct Range {
    const void* ptr = nullptr;
    size_t size = 0;
};

// ---------------------------------------------------------------------------------------------------------
// Pixel formats.
enum class PixelFormat : uint8_t {
    none,
    r8,
    rg8,
    rgba8,
    bgra8,     // stored blue first; sampled and written as RGBA
    r16f,
    rg16f,
    rgba16f,
    r32f,
    rgba32f,
    depth,          // 32-bit float depth
    depth_stencil,  // 24-bit depth, 8-bit stencil
    bc1,       // 4x4 blocks of 8 bytes (RGBA)
    bc2,       // 4x4 blocks of 16 bytes
    bc3,       // 4x4 blocks of 16 bytes
};

struct PixelFormatInfo {
    bool sample = false;      // can be sampled by shaders
    bool filter = false;      // can be sampled with linear filtering
    bool render = false;      // can be a colour attachment
    bool blend = false;       // colour attachment with blending
    bool msaa = false;        // can be multisampled
    bool depth = false;       // a depth (or depth-stencil) format
    bool compressed = false;  // block compressed
    int bytes_per_pixel = 0;  // 0 for compressed formats
};

// Bytes of one face of one mip level of w x h pixels (blocks of 4x4 for compressed formats).
size_t image_level_bytes(PixelFormat format, int width, int height);
// Bytes of one row of a mip level (one row of blocks for compressed formats).
size_t image_row_bytes(PixelFormat format, int width);

// ---------------------------------------------------------------------------------------------------------
// Buffers.
enum class BufferType : uint8_t { vertex, index };
enum class Usage : uint8_t {
    immutable,  // content given at creation, never changed
    dynamic,    // changed now and then (update_buffer / write_buffer / update_image)
    stream,     // changed every frame
};

struct BufferDesc {
    size_t size = 0;           // bytes; 0 takes data.size
    BufferType type = BufferType::vertex;
    Usage usage = Usage::immutable;
    Range data;                // required for immutable buffers; optional initial content otherwise
    const char* label = nullptr;
    // An immutable buffer's content uploaded ahead on a loading thread (share::new_buffer): its GL name is
    // taken over instead of uploading `data` again, when it holds `size` bytes and was not taken before.
    const void* native = nullptr;
};

// ---------------------------------------------------------------------------------------------------------
// Images.
enum class ImageType : uint8_t { image2d, cube };

// Initial or updated content: per mip level one range holding that level's faces back to back (one face
// for 2D images; six for cubes, in the order +X, -X, +Y, -Y, +Z, -Z); rows top first, tightly packed.
struct ImageData {
    Range mip_levels[kMaxMips];
};

struct ImageDesc {
    ImageType type = ImageType::image2d;
    Usage usage = Usage::immutable;
    bool color_attachment = false;
    bool resolve_attachment = false;
    bool depth_stencil_attachment = false;
    int width = 0;
    int height = 0;
    int num_mipmaps = 1;
    PixelFormat format = PixelFormat::rgba8;
    int sample_count = 1;      // above 1 only for attachments; such an image cannot be sampled
    ImageData data;            // required for immutable images that are not attachments
    const char* label = nullptr;
    // A texture uploaded ahead on a loading thread (share::new_texture): its GL name is taken over instead of
    // uploading `data` again, when its format, size and levels are these and it was not taken before.
    const void* native = nullptr;
};

struct ImageInfo {
    ImageType type = ImageType::image2d;
    int width = 0, height = 0, num_mipmaps = 0, sample_count = 0;
    PixelFormat format = PixelFormat::none;
};

// ---------------------------------------------------------------------------------------------------------
// Views: how an image is used by a binding or an attachment. A view stays tied to its image; once the image
// is destroyed the view is refused where it is used.
enum class ViewType : uint8_t { texture, color_attachment, resolve_attachment, depth_stencil_attachment };

struct ViewDesc {
    ViewType type = ViewType::texture;
    Image image;
    int mip_level = 0;  // attachments: the level drawn into
    int slice = 0;      // attachments of cube images: the face
    const char* label = nullptr;
};

// ---------------------------------------------------------------------------------------------------------
// Samplers.
enum class Filter : uint8_t { nearest, linear };
enum class MipFilter : uint8_t { none, nearest, linear };  // none: only level 0 is sampled
enum class Wrap : uint8_t { repeat, clamp_to_edge, mirrored_repeat };

struct SamplerDesc {
    Filter min_filter = Filter::nearest;
    Filter mag_filter = Filter::nearest;
    MipFilter mipmap_filter = MipFilter::none;
    Wrap wrap_u = Wrap::repeat;
    Wrap wrap_v = Wrap::repeat;
    Wrap wrap_w = Wrap::repeat;
    float min_lod = 0.0f;
    float max_lod = 1000.0f;
    int max_anisotropy = 1;  // 1..16; above 1 needs linear filtering
    const char* label = nullptr;
};

// ---------------------------------------------------------------------------------------------------------
// Shaders: GLSL 330 source. Vertex inputs and fragment outputs carry layout(location = N) qualifiers;
// uniform blocks (std140) and sampler uniforms are found by name.
enum class Stage : uint8_t { none, vertex, fragment };

struct ShaderUniformBlock {
    Stage stage = Stage::none;  // none: the slot is unused
    uint32_t size = 0;          // bytes, a multiple of 16; apply_uniforms must pass exactly this many
    const char* name = nullptr; // the block's name in the source
};

enum class SampleType : uint8_t { float_, depth };

struct ShaderTexture {
    Stage stage = Stage::none;
    ImageType type = ImageType::image2d;
    SampleType sample_type = SampleType::float_;
};

struct ShaderSampler {
    Stage stage = Stage::none;
};

// One sampler uniform of the source: the texture slot and sampler slot it combines.
struct ShaderTextureSampler {
    Stage stage = Stage::none;
    int texture_slot = 0;
    int sampler_slot = 0;
    const char* name = nullptr;
};

struct ShaderDesc {
    const char* vertex_source = nullptr;
    const char* fragment_source = nullptr;
    ShaderUniformBlock uniform_blocks[kMaxUniformBlocks];  // indexed by slot
    ShaderTexture textures[kMaxTextures];                  // indexed by slot
    ShaderSampler samplers[kMaxTextures];                  // indexed by slot
    ShaderTextureSampler texture_samplers[kMaxTextures];   // in any order; unused entries have stage none
    const char* label = nullptr;
};

// ---------------------------------------------------------------------------------------------------------
// Pipelines.
enum class VertexFormat : uint8_t {
    invalid,
    float1, float2, float3, float4,
    ubyte4, ubyte4n,    // unsigned bytes, as integers-in-floats or normalised to 0..1
    short2, short2n, short4, short4n,
    ushort2n, ushort4n,
    half2, half4,
    uint1,              // a 32-bit unsigned integer input (GLSL uint)
};
enum class StepFunc : uint8_t { per_vertex, per_instance };
enum class PrimitiveType : uint8_t { triangles, triangle_strip, lines, line_strip, points };
enum class IndexType : uint8_t { none, uint16, uint32 };
enum class CullMode : uint8_t { none, front, back };
enum class FaceWinding : uint8_t { cw, ccw };  // the front face's winding in clip space (y up)
enum class CompareFunc : uint8_t { never, less, equal, less_equal, greater, not_equal, greater_equal, always };
enum class StencilOp : uint8_t { keep, zero, replace, incr_clamp, decr_clamp, invert, incr_wrap, decr_wrap };
enum class BlendFactor : uint8_t {
    zero, one,
    src_color, one_minus_src_color, src_alpha, one_minus_src_alpha,
    dst_color, one_minus_dst_color, dst_alpha, one_minus_dst_alpha,
    src_alpha_saturated,
    blend_color, one_minus_blend_color, blend_alpha, one_minus_blend_alpha,
};
enum class BlendOp : uint8_t { add, subtract, reverse_subtract, min, max };

constexpr uint8_t kColorMaskR = 1, kColorMaskG = 2, kColorMaskB = 4, kColorMaskA = 8;
constexpr uint8_t kColorMaskRGBA = 15, kColorMaskRGB = 7, kColorMaskNone = 0;

struct VertexBufferLayout {
    int stride = 0;  // bytes; 0 packs the buffer's attributes back to back
    StepFunc step_func = StepFunc::per_vertex;
    int step_rate = 1;
};

struct VertexAttr {
    int buffer_index = 0;
    int offset = 0;  // bytes; -1 places the attribute after the previous one of its buffer
    VertexFormat format = VertexFormat::invalid;  // invalid: the location is unused
};

struct VertexLayout {
    VertexBufferLayout buffers[kMaxVertexBuffers];
    VertexAttr attrs[kMaxVertexAttrs];  // indexed by location
};

struct StencilFace {
    CompareFunc compare = CompareFunc::always;
    StencilOp fail_op = StencilOp::keep;
    StencilOp depth_fail_op = StencilOp::keep;
    StencilOp pass_op = StencilOp::keep;
};

struct StencilState {
    bool enabled = false;
    StencilFace front;
    StencilFace back;
    uint8_t read_mask = 0xFF;
    uint8_t write_mask = 0xFF;
    uint8_t ref = 0;
};

struct DepthState {
    PixelFormat format = PixelFormat::depth_stencil;  // the pass's depth format; none without depth
    CompareFunc compare = CompareFunc::always;
    bool write_enabled = false;
    float bias = 0.0f;             // constant depth offset, in units of the format's resolution
    float bias_slope_scale = 0.0f;
};

struct BlendState {
    bool enabled = false;
    BlendFactor src_factor_rgb = BlendFactor::one;
    BlendFactor dst_factor_rgb = BlendFactor::zero;
    BlendOp op_rgb = BlendOp::add;
    BlendFactor src_factor_alpha = BlendFactor::one;
    BlendFactor dst_factor_alpha = BlendFactor::zero;
    BlendOp op_alpha = BlendOp::add;
};

struct ColorTargetState {
    PixelFormat format = PixelFormat::rgba8;
    uint8_t write_mask = kColorMaskRGBA;
    BlendState blend;
};

struct PipelineDesc {
    Shader shader;
    VertexLayout layout;
    DepthState depth;
    StencilState stencil;
    int color_count = 1;
    ColorTargetState colors[kMaxColorAttachments];
    PrimitiveType primitive_type = PrimitiveType::triangles;
    IndexType index_type = IndexType::none;
    CullMode cull_mode = CullMode::none;
    FaceWinding face_winding = FaceWinding::cw;
    int sample_count = 1;
    float blend_color[4] = {0, 0, 0, 0};
    bool alpha_to_coverage = false;
    const char* label = nullptr;
};

// ---------------------------------------------------------------------------------------------------------
// Passes.
enum class LoadAction : uint8_t { clear, load, dont_care };
enum class StoreAction : uint8_t { store, dont_care };

struct ColorAction {
    LoadAction load = LoadAction::clear;
    StoreAction store = StoreAction::store;
    float clear_value[4] = {0, 0, 0, 1};
};
struct DepthAction {
    LoadAction load = LoadAction::clear;
    StoreAction store = StoreAction::dont_care;
    float clear_value = 1.0f;
};
struct StencilAction {
    LoadAction load = LoadAction::clear;
    StoreAction store = StoreAction::dont_care;
    uint8_t clear_value = 0;
};
struct PassAction {
    ColorAction colors[kMaxColorAttachments];
    DepthAction depth;
    StencilAction stencil;
};

// Render-target attachments: colour views (colour-attachment views), for multisampled colours the
// single-sample resolve views that receive them at the end of the pass, and a depth-stencil view.
struct Attachments {
    View colors[kMaxColorAttachments];
    View resolves[kMaxColorAttachments];
    View depth_stencil;
};

// The window's framebuffer as a pass target (see window::swapchain()).
struct Swapchain {
    int width = 0;
    int height = 0;
    int sample_count = 1;
    PixelFormat color_format = PixelFormat::rgba8;
    PixelFormat depth_format = PixelFormat::depth_stencil;
};

// A pass draws either into attachments or, when no attachment is given, into the swapchain.
struct Pass {
    PassAction action;
    Attachments attachments;
    Swapchain swapchain;
    const char* label = nullptr;
};

struct Bindings {
    Buffer vertex_buffers[kMaxVertexBuffers];
    int vertex_buffer_offsets[kMaxVertexBuffers] = {};
    Buffer index_buffer;
    int index_buffer_offset = 0;
    View textures[kMaxTextures];      // texture views, by shader texture slot
    Sampler samplers[kMaxTextures];   // by shader sampler slot
};

// ---------------------------------------------------------------------------------------------------------
// Set-up.
struct Desc {
    Backend backend = Backend::gl;
    int buffer_pool_size = 128;
    int image_pool_size = 128;
    int sampler_pool_size = 64;
    int shader_pool_size = 32;
    int pipeline_pool_size = 64;
    int view_pool_size = 256;
    int uniform_buffer_size = 4 << 20;  // bytes of the per-frame uniform ring (GL)
    int dummy_max_samples = 8;          // the dummy backend supports 1, 2, 4, ... up to this
    int loader_contexts = 0;            // GL: contexts sharing the window's objects for the loading threads
};

// Live objects per pool, in the order buffers, images, samplers, shaders, pipelines, views.
struct Counts {
    int buffers = 0, images = 0, samplers = 0, shaders = 0, pipelines = 0, views = 0;
};

// The commands of one frame that reached the GPU (refused and skipped calls do not count).
struct FrameStats {
    int passes = 0, draws = 0, pipelines = 0, bindings = 0, uniforms = 0;
};

struct Limits {
    int max_image_size_2d = 0;
    int max_image_size_cube = 0;
    int max_samples = 1;
    int max_anisotropy = 1;
};

// Called after each make (with the result, 0 when it failed) and before each destroy of a live object.
struct Hooks {
    void* user = nullptr;
    void (*make_buffer)(const BufferDesc&, Buffer, void* user) = nullptr;
    void (*make_image)(const ImageDesc&, Image, void* user) = nullptr;
    void (*make_sampler)(const SamplerDesc&, Sampler, void* user) = nullptr;
    void (*make_shader)(const ShaderDesc&, Shader, void* user) = nullptr;
    void (*make_pipeline)(const PipelineDesc&, Pipeline, void* user) = nullptr;
    void (*make_view)(const ViewDesc&, View, void* user) = nullptr;
    void (*destroy_buffer)(Buffer, void* user) = nullptr;
    void (*destroy_image)(Image, void* user) = nullptr;
    void (*destroy_sampler)(Sampler, void* user) = nullptr;
    void (*destroy_shader)(Shader, void* user) = nullptr;
    void (*destroy_pipeline)(Pipeline, void* user) = nullptr;
    void (*destroy_view)(View, void* user) = nullptr;
};

// Sets the layer up on the chosen backend (GL needs a current context). False, with a log line, when the
// backend cannot run (then nothing is set up). Setting up twice shuts the first down.
bool setup(const Desc& desc);
// Destroys every live object and releases the backend. Nothing happens when not set up.
void shutdown();
bool is_valid();
Backend query_backend();

// ---------------------------------------------------------------------------------------------------------
// Objects.
Buffer make_buffer(const BufferDesc& desc);
Image make_image(const ImageDesc& desc);
Sampler make_sampler(const SamplerDesc& desc);
Shader make_shader(const ShaderDesc& desc);
Pipeline make_pipeline(const PipelineDesc& desc);
View make_view(const ViewDesc& desc);

void destroy_buffer(Buffer buffer);
void destroy_image(Image image);
void destroy_sampler(Sampler sampler);
void destroy_shader(Shader shader);
void destroy_pipeline(Pipeline pipeline);
void destroy_view(View view);

State query_buffer_state(Buffer buffer);
State query_image_state(Image image);
State query_sampler_state(Sampler sampler);
State query_shader_state(Shader shader);
State query_pipeline_state(Pipeline pipeline);
State query_view_state(View view);

size_t query_buffer_size(Buffer buffer);      // 0 for a dead id
ImageInfo query_image_info(Image image);      // all zero for a dead id
Image query_view_image(View view);            // the viewed image (possibly dead by now); 0 for a dead view

// Replaces a dynamic or stream buffer's content from its start (at most its size).
void update_buffer(Buffer buffer, Range data);
// Writes into a dynamic or stream buffer at a byte offset. Draws see writes in the order they are made.
void write_buffer(Buffer buffer, size_t offset, Range data);
// Appends to a dynamic or stream buffer after what was appended this frame and returns the byte offset
// (4-byte aligned) to bind it at; -1 when it does not fit. The first append of a frame starts at 0.
int append_buffer(Buffer buffer, Range data);
// Replaces every level of a dynamic or stream image (same layout as at creation).
void update_image(Image image, const ImageData& data);

// ---------------------------------------------------------------------------------------------------------
// Commands.
void begin_pass(const Pass& pass);
void apply_viewport(int x, int y, int width, int height);  // from the top left of the target
void apply_scissor_rect(int x, int y, int width, int height);
void apply_pipeline(Pipeline pipeline);
void apply_bindings(const Bindings& bindings);
// `data.size` must equal the block's declared size.
void apply_uniforms(int slot, Range data);
// Draws num_elements vertices (or indices) from base_element.
void draw(int base_element, int num_elements, int num_instances = 1);
void end_pass();
// Ends the frame: the frame index moves on, GPU timings that finished are delivered.
void commit();

// Copies w x h pixels at (x, y) of level 0 of a single-sample RGBA8 or BGRA8 image (its own byte order)
// into `out` (w * 4 bytes a row, top row first). Waits for the GPU. False (with a log line) outside a
// frame's pass-free time, for other formats, or on the dummy backend.
bool read_image(Image image, int x, int y, int width, int height, void* out);
// The same from the window's framebuffer as the swapchain pass left it (RGBA8, top row first).
bool read_swapchain(int x, int y, int width, int height, void* out);

// ---------------------------------------------------------------------------------------------------------
// Queries.
PixelFormatInfo query_pixel_format(PixelFormat format);
Limits query_limits();
// Whether colour (and depth) attachments of this format can have `samples` samples (1 always can).
bool supports_samples(PixelFormat format, int samples);
Counts pool_counts();
Counts pool_sizes();
uint32_t frame_index();  // starts at 1, moves on with every commit
// The command counts of the last committed frame (all zero before the first commit).
FrameStats last_frame_stats();
bool in_pass();
// The GPU's name as the driver reports it (the backend's name for the dummy backend).
std::string device_name();
// The handle the native resource makers take (platform/gpu_glue.h): non-null while the GL backend has
// contexts for the loading threads; null otherwise, and callers then take their CPU paths. Any thread.
void* native_device();

// Installs creation and destruction hooks; returns the set that was installed before (to chain to).
Hooks install_hooks(const Hooks& hooks);

// Errors logged since setup (every refused call counts, also those whose message was logged before).
uint64_t error_count();
// The text of the last refusal ("" when none).
std::string last_error();

// GPU time measurement (for the profiler glue). While on, the GPU time of the commands is measured in
// segments: a segment ends at every split_gpu_time() and at every commit(), and the next one starts there.
// Results arrive a few frames later, when the GPU has run the work; they are kept for the last 256
// segments. Not available on the dummy backend (gpu_timing() stays false).
void set_gpu_timing(bool on);
bool gpu_timing();
// Ends the current segment; its id (0 when timing is off).
uint64_t split_gpu_time();
// The GPU milliseconds of a segment; false while it is pending or when it is unknown.
bool segment_gpu_ms(uint64_t segment, double& ms);
// The GPU milliseconds of all segments of one frame (by frame_index()); false until the frame was
// committed and all its segments are known.
bool frame_gpu_ms(uint32_t frame, double& ms);
// Waits until the GPU has run every command issued so far.
void finish();

}  // namespace vl::gfx
