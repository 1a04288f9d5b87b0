// Inside the GPU layer: the object records that the common layer keeps in its pools and the interface each
// backend implements. The common layer validates every call before a backend sees it, so backends may
// assume well-formed input.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx.h"

namespace vl::gfx::detail {

struct BufferRec {
    BufferType type = BufferType::vertex;
    Usage usage = Usage::immutable;
    size_t size = 0;
    uint32_t append_frame = 0;  // the frame the append cursor belongs to
    size_t append_pos = 0;
    uint32_t gl = 0;
};

struct ImageRec {
    ImageType type = ImageType::image2d;
    Usage usage = Usage::immutable;
    bool color_attachment = false, resolve_attachment = false, depth_stencil_attachment = false;
    int width = 0, height = 0, num_mipmaps = 1, sample_count = 1;
    PixelFormat format = PixelFormat::none;
    uint32_t gl_texture = 0;       // sampled images and single-sample attachments
    uint32_t gl_renderbuffer = 0;  // multisampled attachments
};

struct SamplerRec {
    SamplerDesc desc;
    uint32_t gl = 0;
};

struct PairRec {
    Stage stage = Stage::none;
    int texture_slot = 0;
    int sampler_slot = 0;
};

struct ShaderRec {
    ShaderUniformBlock uniform_blocks[kMaxUniformBlocks];  // names are not kept
    ShaderTexture textures[kMaxTextures];
    ShaderSampler samplers[kMaxTextures];
    PairRec pairs[kMaxTextures];  // compacted; pair i uses texture unit i
    int pair_count = 0;
    uint32_t uniform_mask = 0;    // bit per declared uniform block
    uint32_t gl_program = 0;
};

struct PipelineRec {
    Shader shader;
    PipelineDesc desc;           // offsets and strides resolved, label dropped
    uint32_t attr_mask = 0;      // vertex attribute locations the layout feeds
    uint32_t buffer_mask = 0;    // vertex buffer slots the layout reads
    uint32_t texture_mask = 0;   // shader texture slots that must be bound
    uint32_t sampler_mask = 0;   // shader sampler slots that must be bound
    uint32_t uniform_mask = 0;
    bool needs_bindings = false;
};

struct ViewRec {
    ViewType type = ViewType::texture;
    Image image;
    int mip_level = 0;
    int slice = 0;
};

// One attachment of a pass, resolved.
struct AttachmentRef {
    uint32_t view = 0;
    uint32_t image = 0;
    const ImageRec* rec = nullptr;
    int mip_level = 0;
    int slice = 0;
};

struct PassInfo {
    bool swapchain = false;
    int width = 0, height = 0, sample_count = 1;
    int color_count = 0;
    PixelFormat color_formats[kMaxColorAttachments] = {};
    PixelFormat depth_format = PixelFormat::none;
    AttachmentRef colors[kMaxColorAttachments];
    AttachmentRef resolves[kMaxColorAttachments];
    AttachmentRef depth;
    PassAction action;
};

// Only the slots that the pipeline uses are filled (the rest is left as it is, unread), so that a draw does
// not pay for clearing the whole record.
struct BoundInputs {
    const BufferRec* vertex_buffers[kMaxVertexBuffers];
    int vertex_offsets[kMaxVertexBuffers];
    const BufferRec* index_buffer = nullptr;
    int index_offset = 0;
    const ImageRec* textures[kMaxTextures];   // by texture slot
    const SamplerRec* samplers[kMaxTextures]; // by sampler slot
};

class Device {
public:
    virtual ~Device() = default;
    virtual bool init(const Desc& desc, std::string& error) = 0;
    virtual void release() = 0;
    virtual std::string name() = 0;
    virtual Limits limits() = 0;
    virtual PixelFormatInfo format_info(PixelFormat format) = 0;
    virtual bool supports_samples(PixelFormat format, int samples) = 0;

    // Creation answers false with a reason when the GPU refuses; the record then stays unused.
    virtual bool create_buffer(BufferRec& rec, const BufferDesc& desc, std::string& error) = 0;
    virtual bool create_image(ImageRec& rec, const ImageDesc& desc, std::string& error) = 0;
    virtual bool create_sampler(SamplerRec& rec, std::string& error) = 0;
    virtual bool create_shader(ShaderRec& rec, const ShaderDesc& desc, std::string& error) = 0;
    virtual bool create_pipeline(PipelineRec& rec, const ShaderRec& shader, std::string& error) = 0;
    virtual void destroy_buffer(BufferRec& rec) = 0;
    virtual void destroy_image(ImageRec& rec, uint32_t id) = 0;
    virtual void destroy_sampler(SamplerRec& rec) = 0;
    virtual void destroy_shader(ShaderRec& rec) = 0;
    virtual void destroy_pipeline(PipelineRec& rec) = 0;
    virtual void destroy_view(ViewRec& rec, uint32_t id) = 0;

    virtual void write_buffer(BufferRec& rec, size_t offset, Range data) = 0;
    virtual void update_image(ImageRec& rec, const ImageData& data) = 0;

    virtual bool begin_pass(const PassInfo& pass, std::string& error) = 0;
    virtual void end_pass() = 0;
    virtual void apply_viewport(int x, int y, int w, int h) = 0;
    virtual void apply_scissor(int x, int y, int w, int h) = 0;
    virtual void apply_pipeline(const PipelineRec& pip, const ShaderRec& shader) = 0;
    virtual void apply_bindings(const PipelineRec& pip, const ShaderRec& shader, const BoundInputs& in) = 0;
    virtual void apply_uniforms(int slot, Range data) = 0;
    virtual void draw(int base, int count, int instances) = 0;
    virtual void commit() = 0;

    virtual bool read_image(const ImageRec& rec, int x, int y, int w, int h, void* out, std::string& error) = 0;
    virtual bool read_swapchain(int fb_height, int x, int y, int w, int h, void* out, std::string& error) = 0;

    // Elapsed-time queries: at most one is running; 0 when unsupported.
    virtual uint32_t timer_begin() = 0;
    virtual void timer_end() = 0;
    // Passed-sample queries (fragments through the depth and stencil tests): at most one is running; 0
    // when unsupported. Their results and release go through timer_result and timer_release.
    virtual uint32_t samples_begin() = 0;
    virtual void samples_end() = 0;
    virtual bool timer_result(uint32_t query, uint64_t& ns) = 0;
    virtual void timer_release(uint32_t query) = 0;
    virtual void finish() = 0;
};

std::unique_ptr<Device> make_gl_device();
std::unique_ptr<Device> make_dummy_device();

// Shared tables.
PixelFormatInfo base_format_info(PixelFormat format);  // what the format can do by nature
int vertex_format_bytes(VertexFormat format);

}  // namespace vl::gfx::detail
