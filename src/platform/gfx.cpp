// The common half of the GPU layer: pools and ids, validation of every description and command, hooks,
// queries, and the dummy backend. The backends see only validated calls.
#include "platform/gfx.h"

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <unordered_set>

#include "platform/gfx_internal.h"
#include "platform/gl_share.h"
#include "platform/pass_stats.h"

namespace vl::gfx {

using namespace detail;

namespace {

// A fixed-size pool. Slot 0 is never handed out, so id 0 is never valid; the upper 16 bits of an id are
// the slot's generation, which moves on with every allocation of the slot.
template <class T>
class Pool {
public:
    // Makes size + 1 entries so that slot numbers index the vectors directly. The free list is
    // filled from size down to 1 and taken from the back, so init(3) hands out slots 1, 2 and 3 in
    // that order. The vectors do not grow afterwards, so a pointer from get stays usable while its
    // slot is live.
    void init(int size) {
        items_.assign(static_cast<size_t>(size) + 1, T{});
        gen_.assign(static_cast<size_t>(size) + 1, 0);
        alive_.assign(static_cast<size_t>(size) + 1, 0);
        free_.clear();
        for (int i = size; i >= 1; --i) free_.push_back(static_cast<uint32_t>(i));
        live_ = 0;
        size_ = size;
    }
    void clear() { init(0); size_ = 0; }
    // Reuses the slot freed last, or returns 0 when none is left. The first use of slot 3 has
    // generation 1 and gives id 0x00010003; after a free, its next use gives 0x00020003, so the
    // old id no longer matches in get.
    uint32_t alloc() {
        if (free_.empty()) return 0;
        const uint32_t slot = free_.back();
        free_.pop_back();
        ++gen_[slot];
        alive_[slot] = 1;
        items_[slot] = T{};
        ++live_;
        return (static_cast<uint32_t>(gen_[slot]) << 16) | slot;
    }
    // Returns null for id 0, a slot past the end, a freed slot and an id of an earlier generation.
    // The callers use it as their validity test, so a stale handle reads as invalid instead of
    // reaching the slot's new item.
    T* get(uint32_t id) {
        const uint32_t slot = id & 0xFFFFu;
        if (slot == 0 || slot >= items_.size() || !alive_[slot] || gen_[slot] != (id >> 16)) return nullptr;
        return &items_[slot];
    }
    // The id must be live: nothing is checked here, and freeing twice would put the slot on the
    // free list twice and give two objects the same storage. Callers look the id up with get
    // first.
    void free(uint32_t id) {
        const uint32_t slot = id & 0xFFFFu;
        alive_[slot] = 0;
        // Resetting the item drops what the record held. The generation stays as it is until the
        // next alloc; until then the cleared alive_ flag is what makes get refuse the id.
        items_[slot] = T{};
        free_.push_back(slot);
        --live_;
    }
    // Calls fn(id, item) for every live item.
    template <class F>
    void each(F fn) {
        // Goes through the slots in ascending order and rebuilds each full id, which the backend
        // needs when shutdown destroys views and images.
        for (uint32_t slot = 1; slot < items_.size(); ++slot)
            if (alive_[slot]) fn((static_cast<uint32_t>(gen_[slot]) << 16) | slot, items_[slot]);
    }
    int live() const { return live_; }
    int size() const { return size_; }

private:
    std::vector<T> items_;
    std::vector<uint16_t> gen_;
    std::vector<uint8_t> alive_;
    std::vector<uint32_t> free_;
    int live_ = 0;
    int size_ = 0;
};

// The whole state of the GPU layer: the backend, one pool per object kind, the command state that
// draws are checked against, and the two measuring facilities. Objects refer to one another by id
// across the pools, so destroying one leaves the others with an id that get then refuses.
struct Layer {
    bool valid = false;
    Backend backend = Backend::none;
    Desc desc;
    std::unique_ptr<Device> device;
    Pool<BufferRec> buffers;
    Pool<ImageRec> images;
    Pool<SamplerRec> samplers;
    Pool<ShaderRec> shaders;
    Pool<PipelineRec> pipelines;
    Pool<ViewRec> views;
    Hooks hooks;
    // Starts at 1 and skips 0 when it wraps, because dropped_frame uses 0 for "nothing dropped".
    uint32_t frame = 1;

    // Command state.
    bool in_pass = false;
    // A failed pass still counts as open (in_pass is true), so that the caller's end_pass matches
    // its begin_pass.
    bool pass_ok = false;  // the pass began on the backend; commands inside a failed pass are dropped
    PassInfo pass;
    int swapchain_h = 0;   // the last swapchain pass's height, for read-back
    Pipeline pipeline;
    const PipelineRec* pip = nullptr;  // valid while pipeline_ok
    bool pipeline_ok = false;
    bool bindings_ok = false;
    // One bit per uniform block given since the last apply_pipeline; draw compares it with the
    // pipeline's uniform_mask.
    uint32_t uniforms_applied = 0;
    FrameStats frame_stats;  // of the frame being recorded
    FrameStats last_stats;   // of the last committed frame

    // GPU time segments.
    struct Segment {
        uint64_t id = 0;
        uint32_t frame = 0;
        // Set back to 0 once the result was read and the query released, so that later clean-up
        // does not release it again.
        uint32_t query = 0;
        bool last = false;  // ended by commit: the frame's last segment
        bool done = false;
        uint64_t ns = 0;
    };
    bool timing = false;
    // The time query now running. split_gpu_time ends it, hands it to a new segment and starts the
    // next one.
    uint32_t open_query = 0;
    // Segment ids begin at 1, because split_gpu_time returns 0 when timing is off.
    uint64_t next_segment = 1;
    std::deque<Segment> segments;
    uint32_t dropped_frame = 0;  // segments of this frame and earlier may be gone

    // Per-pass statistics (set_pass_stats): the passes recorded, with their queries still to be read.
    struct PassRecord {
        PassStats stats;
        // 0 when no time query was started for the pass; the pass's gpu_ms then keeps its default.
        uint32_t time_query = 0;
        uint32_t samples_query = 0;
        std::chrono::steady_clock::time_point start;
    };
    bool pass_stats = false;
    bool pass_finish = false;
    bool pass_recorded = false;  // the open pass is the last record (statistics were on at its begin)
    std::vector<PassRecord> passes;

    uint64_t errors = 0;
    std::string last_error;
    std::unordered_set<std::string> logged;
};

// The single instance, built on first use. No lock guards it, so the functions of this layer must
// not run on several threads at once.
Layer& L() {
    static Layer layer;
    return layer;
}

// Counts and logs a refusal; each distinct text is written once so that a bad draw every frame does not
// flood the log.
void fail(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void fail(const char* fmt, ...) {
    // Longer messages are cut to 511 characters, and two that differ only beyond that count as the
    // same text.
    char text[512];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    Layer& l = L();
    ++l.errors;
    l.last_error = text;
    // Once 4096 distinct texts are stored, further refusals are still counted and kept in
    // last_error but no longer written, which bounds both the set and the log.
    if (l.logged.size() < 4096 && l.logged.insert(text).second) std::fprintf(stderr, "gfx: %s\n", text);
}

// Treats null and empty alike, so that a message's %s gets a printable text even when the
// description has no label.
const char* label_of(const char* label) { return label && *label ? label : "unlabelled"; }

bool check_setup(const char* what) {
    if (L().valid) return true;
    fail("%s: the GPU layer is not set up", what);
    return false;
}

bool is_depth_format(PixelFormat f) { return f == PixelFormat::depth || f == PixelFormat::depth_stencil; }

// Counts the levels down to 1x1 by halving the longer side: 256x64 goes 256, 128, 64, 32, 16, 8,
// 4, 2, 1 and gives 9.
int max_mips_for(int w, int h) {
    int n = 1;
    for (int s = std::max(w, h); s > 1; s >>= 1) ++n;
    return n;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Tables.

namespace detail {

// The format facts before a backend has its say; the size functions use them directly and the
// dummy backend returns them unchanged. Block-compressed formats carry 0 bytes per pixel, since
// image_row_bytes counts them in blocks, and PixelFormat::none keeps the defaults of
// PixelFormatInfo.
PixelFormatInfo base_format_info(PixelFormat f) {
    PixelFormatInfo i;
    switch (f) {
        case PixelFormat::r8: case PixelFormat::rg8: case PixelFormat::rgba8: case PixelFormat::bgra8:
            i = {true, true, true, true, true, false, false, 0};
            i.bytes_per_pixel = f == PixelFormat::r8 ? 1 : f == PixelFormat::rg8 ? 2 : 4;
            break;
        case PixelFormat::r16f: case PixelFormat::rg16f: case PixelFormat::rgba16f:
            i = {true, true, true, true, true, false, false, 0};
            i.bytes_per_pixel = f == PixelFormat::r16f ? 2 : f == PixelFormat::rg16f ? 4 : 8;
            break;
        case PixelFormat::r32f: case PixelFormat::rgba32f:
            i = {true, true, true, true, true, false, false, f == PixelFormat::r32f ? 4 : 16};
            break;
        case PixelFormat::depth:
            i = {true, false, false, false, true, true, false, 4};
            break;
        case PixelFormat::depth_stencil:
            i = {true, false, false, false, true, true, false, 4};
            break;
        case PixelFormat::bc1: case PixelFormat::bc2: case PixelFormat::bc3:
            i = {true, true, false, false, false, false, true, 0};
            break;
        case PixelFormat::none:
            break;
    }
    return i;
}

// These sizes drive the automatic offsets and strides in resolve_pipeline, so a wrong one shifts
// every packed attribute after it. The switch has no default, which lets a compiler that warns
// about unhandled enumerators point out a format added without a size.
int vertex_format_bytes(VertexFormat f) {
    switch (f) {
        case VertexFormat::float1: return 4;
        case VertexFormat::float2: return 8;
        case VertexFormat::float3: return 12;
        case VertexFormat::float4: return 16;
        case VertexFormat::ubyte4: case VertexFormat::ubyte4n: return 4;
        case VertexFormat::short2: case VertexFormat::short2n: case VertexFormat::ushort2n: return 4;
        case VertexFormat::short4: case VertexFormat::short4n: case VertexFormat::ushort4n: return 8;
        case VertexFormat::half2: return 4;
        case VertexFormat::half4: return 8;
        case VertexFormat::uint1: return 4;
        case VertexFormat::invalid: return 0;
    }
    return 0;
}

}  // namespace detail

size_t image_row_bytes(PixelFormat format, int width) {
    const PixelFormatInfo info = base_format_info(format);
    if (width < 1) return 0;
    if (info.compressed) {
        // Blocks are 4 pixels wide and a partial block counts whole: a width of 10 gives (10 + 3)
        // / 4 = 3 blocks, so 24 bytes for bc1 and 48 for bc2 or bc3.
        const size_t blocks = static_cast<size_t>((width + 3) / 4);
        return blocks * (format == PixelFormat::bc1 ? 8 : 16);
    }
    return static_cast<size_t>(width) * static_cast<size_t>(info.bytes_per_pixel);
}

size_t image_level_bytes(PixelFormat format, int width, int height) {
    if (width < 1 || height < 1) return 0;
    // For compressed formats a row is a row of blocks: 10x6 in bc1 has (6 + 3) / 4 = 2 rows of 24
    // bytes, 48 in all. Small levels of a mip chain therefore still take one full block.
    const size_t rows = base_format_info(format).compressed ? static_cast<size_t>((height + 3) / 4)
                                                            : static_cast<size_t>(height);
    return image_row_bytes(format, width) * rows;
}

// ---------------------------------------------------------------------------------------------------------
// Set-up.

bool setup(const Desc& desc) {
    // An existing set-up is shut down before the new description is looked at, so a failed call
    // leaves no layer at all, not the earlier one. Refusals here are printed directly and do not
    // move error_count.
    Layer& l = L();
    if (l.valid) shutdown();
    const int sizes[] = {desc.buffer_pool_size, desc.image_pool_size, desc.sampler_pool_size,
                         desc.shader_pool_size, desc.pipeline_pool_size, desc.view_pool_size};
    // The slot has to fit the lower 16 bits of an id, and slot 0 is left out, so a pool can hold
    // at most 65534 items here.
    for (int s : sizes)
        if (s < 1 || s > 65534) {
            std::fprintf(stderr, "gfx: pool size %d is outside 1..65534\n", s);
            return false;
        }
    std::unique_ptr<Device> dev;
    if (desc.backend == Backend::gl) dev = make_gl_device();
    else if (desc.backend == Backend::dummy) dev = make_dummy_device();
    if (!dev) {
        std::fprintf(stderr, "gfx: no such backend\n");
        return false;
    }
    std::string error;
    if (!dev->init(desc, error)) {
        std::fprintf(stderr, "gfx: %s\n", error.c_str());
        return false;
    }
    // The state is replaced only after the backend came up. This also clears the hooks, the error
    // count and the set of texts already logged, so hooks have to be installed after setup.
    l = Layer{};
    l.desc = desc;
    l.backend = desc.backend;
    l.device = std::move(dev);
    l.buffers.init(desc.buffer_pool_size);
    l.images.init(desc.image_pool_size);
    l.samplers.init(desc.sampler_pool_size);
    l.shaders.init(desc.shader_pool_size);
    l.pipelines.init(desc.pipeline_pool_size);
    l.views.init(desc.view_pool_size);
    l.valid = true;
    return true;
}

// Does nothing when the layer is not set up, so it can be called twice. The destroy hooks are not
// called for the objects still alive here; the backend is told about them directly.
void shutdown() {
    Layer& l = L();
    if (!l.valid) return;
    // The pass is closed first because its statistics record would otherwise count as open, and
    // set_pass_stats(false) would leave its queries unreleased. Both kinds of measuring must stop
    // while the device still exists.
    if (l.in_pass) end_pass();
    set_gpu_timing(false);
    set_pass_stats(false);
    // Views first (they name images), then what depends on shaders, then the rest.
    l.views.each([&](uint32_t id, ViewRec& r) { l.device->destroy_view(r, id); });
    l.pipelines.each([&](uint32_t, PipelineRec& r) { l.device->destroy_pipeline(r); });
    l.shaders.each([&](uint32_t, ShaderRec& r) { l.device->destroy_shader(r); });
    l.samplers.each([&](uint32_t, SamplerRec& r) { l.device->destroy_sampler(r); });
    l.images.each([&](uint32_t id, ImageRec& r) { l.device->destroy_image(r, id); });
    l.buffers.each([&](uint32_t, BufferRec& r) { l.device->destroy_buffer(r); });
    l.device->release();
    // Frees the device and empties the pools. Ids handed out earlier are refused from now on, and
    // the hooks are gone too.
    l = Layer{};
}

bool is_valid() { return L().valid; }
Backend query_backend() { return L().valid ? L().backend : Backend::none; }

// Returns the hooks that were in place, so that a caller can pass calls on to them or put them
// back later.
Hooks install_hooks(const Hooks& hooks) {
    Hooks prev = L().hooks;
    L().hooks = hooks;
    return prev;
}

uint64_t error_count() { return L().errors; }
std::string last_error() { return L().last_error; }

// ---------------------------------------------------------------------------------------------------------
// Buffers.

namespace {

// Takes the size separately because make_buffer may have derived it from the content. Immutable
// buffers need content of exactly that size, since writable_buffer refuses to fill them later;
// other buffers may start empty or partly filled.
bool valid_buffer_desc(const BufferDesc& d, size_t size) {
    if (size == 0) {
        fail("buffer %s: size 0", label_of(d.label));
        return false;
    }
    if (d.data.size > 0 && !d.data.ptr) {
        fail("buffer %s: data size without data", label_of(d.label));
        return false;
    }
    if (d.usage == Usage::immutable) {
        if (!d.data.ptr || d.data.size != size) {
            fail("buffer %s: an immutable buffer needs exactly its %zu bytes of content", label_of(d.label),
                 size);
            return false;
        }
    } else if (d.data.size > size) {
        fail("buffer %s: %zu bytes of content for %zu bytes", label_of(d.label), d.data.size, size);
        return false;
    }
    // Keeps each offset inside a buffer within an int, which append_buffer relies on when it
    // returns its position.
    if (size > 0x7FFFFFFFu) {
        fail("buffer %s: %zu bytes is too large", label_of(d.label), size);
        return false;
    }
    return true;
}

}  // namespace

// Checks the description, takes a slot, fills the record and lets the backend create its part; the
// slot goes back if the backend refuses. The other make functions follow the same path, and a
// caller sees failure as id 0.
Buffer make_buffer(const BufferDesc& desc) {
    Buffer result;
    if (check_setup("make_buffer")) {
        Layer& l = L();
        // A size of 0 means "as large as the content".
        const size_t size = desc.size ? desc.size : desc.data.size;
        if (valid_buffer_desc(desc, size)) {
            const uint32_t id = l.buffers.alloc();
            if (!id) {
                fail("buffer %s: the buffer pool (%d) is full", label_of(desc.label), l.buffers.size());
            } else {
                BufferRec& r = *l.buffers.get(id);
                r.type = desc.type;
                r.usage = desc.usage;
                r.size = size;
                std::string error;
                if (l.device->create_buffer(r, desc, error)) {
                    result.id = id;
                } else {
                    fail("buffer %s: %s", label_of(desc.label), error.c_str());
                    l.buffers.free(id);
                }
            }
        }
    }
    // The hook also hears of failed calls, with id 0 in the result, and runs even when the layer
    // is not set up.
    if (L().hooks.make_buffer) L().hooks.make_buffer(desc, result, L().hooks.user);
    return result;
}

// A zero or stale id is ignored without a refusal, so destroying twice does no harm. The hook runs
// before the backend and the pool let go, while the buffer can still be queried. The other destroy
// functions work the same way.
void destroy_buffer(Buffer b) {
    Layer& l = L();
    if (!l.valid) return;
    BufferRec* r = l.buffers.get(b.id);
    if (!r) return;
    if (l.hooks.destroy_buffer) l.hooks.destroy_buffer(b, l.hooks.user);
    l.device->destroy_buffer(*r);
    l.buffers.free(b.id);
}

State query_buffer_state(Buffer b) { return L().valid && L().buffers.get(b.id) ? State::valid : State::invalid; }

size_t query_buffer_size(Buffer b) {
    const BufferRec* r = L().valid ? L().buffers.get(b.id) : nullptr;
    return r ? r->size : 0;
}

namespace {

// The shared gate of write_buffer and append_buffer: it returns the live record, or null after
// logging a refusal in the caller's name.
BufferRec* writable_buffer(Buffer b, const char* what) {
    if (!check_setup(what)) return nullptr;
    BufferRec* r = L().buffers.get(b.id);
    if (!r) {
        fail("%s: the buffer is not valid", what);
        return nullptr;
    }
    if (r->usage == Usage::immutable) {
        fail("%s: the buffer is immutable", what);
        return nullptr;
    }
    return r;
}

}  // namespace

void write_buffer(Buffer b, size_t offset, Range data) {
    BufferRec* r = writable_buffer(b, "write_buffer");
    if (!r) return;
    // An empty write is accepted and dropped without a refusal, whatever its offset.
    if (!data.ptr || data.size == 0) return;
    // The offset is tested first so that the unsigned subtraction cannot wrap. Writing the sum as
    // offset + data.size could overflow and let a huge offset through.
    if (offset > r->size || data.size > r->size - offset) {
        fail("write_buffer: %zu bytes at %zu do not fit %zu", data.size, offset, r->size);
        return;
    }
    L().device->write_buffer(*r, offset, data);
}

void update_buffer(Buffer b, Range data) { write_buffer(b, 0, data); }

// Hands out consecutive parts of the buffer within one frame and returns the byte offset of the
// new part, or -1. The position returns to 0 at the first append after commit has moved the frame
// on, so offsets are meant for the frame in which they were returned.
int append_buffer(Buffer b, Range data) {
    BufferRec* r = writable_buffer(b, "append_buffer");
    if (!r) return -1;
    if (r->append_frame != L().frame) {
        r->append_frame = L().frame;
        r->append_pos = 0;
    }
    // Rounds up to a multiple of 4: after 5 bytes at offset 0, the next part starts at (5 + 3) &
    // ~3 = 8.
    const size_t at = (r->append_pos + 3) & ~size_t{3};
    // The rounded position can lie past the end, for example 12 in a full buffer of 10 bytes, so
    // it is tested before the subtraction, which would otherwise wrap.
    if (at > r->size || data.size > r->size - at) {
        fail("append_buffer: %zu bytes do not fit after %zu of %zu", data.size, at, r->size);
        return -1;
    }
    // Without a data pointer the range is still reserved and its offset returned; it is just not
    // written.
    if (data.ptr && data.size) L().device->write_buffer(*r, at, data);
    r->append_pos = at + data.size;
    return static_cast<int>(at);
}

// ---------------------------------------------------------------------------------------------------------
// Images.

namespace {

// Checks the content level by level. A cube's level holds its six faces in one range. The caller
// must have a sensible num_mipmaps, and levels at or beyond it must be empty.
bool valid_image_data(const ImageDesc& d, const ImageData& data, bool required, const char* what) {
    const int faces = d.type == ImageType::cube ? 6 : 1;
    for (int m = 0; m < kMaxMips; ++m) {
        const Range& r = data.mip_levels[m];
        if (m >= d.num_mipmaps) {
            if (r.ptr || r.size) {
                fail("%s %s: content for level %d of %d", what, label_of(d.label), m, d.num_mipmaps);
                return false;
            }
            continue;
        }
        // Each level halves both sides and stops at 1. Level 1 of a 64x64 rgba8 cube needs 32 * 32
        // * 4 * 6 = 24576 bytes, and the size must match exactly, because the backend gets no
        // other word on the layout.
        const size_t want = image_level_bytes(d.format, std::max(1, d.width >> m), std::max(1, d.height >> m)) *
                            static_cast<size_t>(faces);
        if (!r.ptr) {
            // An updatable image may be made with no content, but once level 0 has some, the
            // further levels need theirs too.
            if (required || (m > 0 && data.mip_levels[0].ptr)) {
                fail("%s %s: level %d has no content", what, label_of(d.label), m);
                return false;
            }
            continue;
        }
        if (r.size != want) {
            fail("%s %s: level %d holds %zu bytes, not %zu", what, label_of(d.label), m, r.size, want);
            return false;
        }
    }
    return true;
}

// The checks build on one another: size and format come before the mip count, and the mip count
// before the content, whose level sizes are derived from all three.
bool valid_image_desc(const ImageDesc& d) {
    Layer& l = L();
    const char* name = label_of(d.label);
    const Limits lim = l.device->limits();
    const PixelFormatInfo fi = l.device->format_info(d.format);
    // Turns the three flags into a count, so that "at most one attachment kind" is a single
    // comparison.
    const int attach = int(d.color_attachment) + int(d.resolve_attachment) + int(d.depth_stencil_attachment);
    const int max_size = d.type == ImageType::cube ? lim.max_image_size_cube : lim.max_image_size_2d;
    if (d.width < 1 || d.height < 1 || d.width > max_size || d.height > max_size) {
        fail("image %s: size %dx%d outside 1..%d", name, d.width, d.height, max_size);
        return false;
    }
    if (d.format == PixelFormat::none) {
        fail("image %s: no pixel format", name);
        return false;
    }
    if (!fi.sample && !fi.render && !fi.depth) {
        fail("image %s: the pixel format is not supported here", name);
        return false;
    }
    if (attach > 1) {
        fail("image %s: more than one attachment kind", name);
        return false;
    }
    if (d.type == ImageType::cube && d.width != d.height) {
        fail("image %s: a cube must be square (%dx%d)", name, d.width, d.height);
        return false;
    }
    // The last condition depends on the size: 256x64 allows up to 9 levels, and asking for 10 is
    // refused.
    if (d.num_mipmaps < 1 || d.num_mipmaps > kMaxMips || d.num_mipmaps > max_mips_for(d.width, d.height)) {
        fail("image %s: %d mip levels for %dx%d", name, d.num_mipmaps, d.width, d.height);
        return false;
    }
    if ((d.color_attachment || d.resolve_attachment) && !fi.render) {
        fail("image %s: the pixel format cannot be rendered to", name);
        return false;
    }
    // Works in both directions: a depth format needs the depth-stencil flag, and the flag needs a
    // depth format.
    if (d.depth_stencil_attachment != is_depth_format(d.format)) {
        fail("image %s: depth formats are for depth-stencil attachments only", name);
        return false;
    }
    if (d.sample_count != 1) {
        // A power of two has one bit set, so 4 & 3 is 0 and passes, while 6 & 5 is 4 and is
        // refused.
        if (d.sample_count < 1 || (d.sample_count & (d.sample_count - 1)) != 0) {
            fail("image %s: sample count %d", name, d.sample_count);
            return false;
        }
        if (!(d.color_attachment || d.depth_stencil_attachment) || d.type != ImageType::image2d ||
            d.num_mipmaps != 1) {
            fail("image %s: only single-level 2D colour or depth attachments can be multisampled", name);
            return false;
        }
        if (!l.device->supports_samples(d.format, d.sample_count)) {
            fail("image %s: %d samples are not supported for its format", name, d.sample_count);
            return false;
        }
    }
    // Attachments are filled by passes, so they must be immutable and bring no content. They
    // return before valid_image_data, which would demand content from an immutable image.
    if (attach > 0) {
        if (d.usage != Usage::immutable) {
            fail("image %s: attachments cannot be updated", name);
            return false;
        }
        for (const Range& r : d.data.mip_levels)
            if (r.ptr || r.size) {
                fail("image %s: attachments take no content", name);
                return false;
            }
        return true;
    }
    return valid_image_data(d, d.data, d.usage == Usage::immutable, "image");
}

}  // namespace

// The record copies what later checks need: the attachment flags for make_view, the size and
// sample count for begin_pass, and the usage for update_image.
Image make_image(const ImageDesc& desc) {
    Image result;
    if (check_setup("make_image") && valid_image_desc(desc)) {
        Layer& l = L();
        const uint32_t id = l.images.alloc();
        if (!id) {
            fail("image %s: the image pool (%d) is full", label_of(desc.label), l.images.size());
        } else {
            ImageRec& r = *l.images.get(id);
            r.type = desc.type;
            r.usage = desc.usage;
            r.color_attachment = desc.color_attachment;
            r.resolve_attachment = desc.resolve_attachment;
            r.depth_stencil_attachment = desc.depth_stencil_attachment;
            r.width = desc.width;
            r.height = desc.height;
            r.num_mipmaps = desc.num_mipmaps;
            r.sample_count = desc.sample_count;
            r.format = desc.format;
            std::string error;
            if (l.device->create_image(r, desc, error)) {
                result.id = id;
            } else {
                fail("image %s: %s", label_of(desc.label), error.c_str());
                l.images.free(id);
            }
        }
    }
    if (L().hooks.make_image) L().hooks.make_image(desc, result, L().hooks.user);
    return result;
}

// Views of the image are not destroyed with it. They keep its id, which no longer resolves, and
// begin_pass and apply_bindings then refuse them.
void destroy_image(Image im) {
    Layer& l = L();
    if (!l.valid) return;
    ImageRec* r = l.images.get(im.id);
    if (!r) return;
    if (l.hooks.destroy_image) l.hooks.destroy_image(im, l.hooks.user);
    l.device->destroy_image(*r, im.id);
    l.images.free(im.id);
}

State query_image_state(Image im) { return L().valid && L().images.get(im.id) ? State::valid : State::invalid; }

ImageInfo query_image_info(Image im) {
    ImageInfo info;
    const ImageRec* r = L().valid ? L().images.get(im.id) : nullptr;
    if (r) {
        info.type = r->type;
        info.width = r->width;
        info.height = r->height;
        info.num_mipmaps = r->num_mipmaps;
        info.sample_count = r->sample_count;
        info.format = r->format;
    }
    return info;
}

void update_image(Image im, const ImageData& data) {
    if (!check_setup("update_image")) return;
    ImageRec* r = L().images.get(im.id);
    if (!r) {
        fail("update_image: the image is not valid");
        return;
    }
    if (r->usage == Usage::immutable) {
        fail("update_image: the image is immutable");
        return;
    }
    // Rebuilds just enough of a description from the record for valid_image_data to work out the
    // level sizes.
    ImageDesc d;
    d.type = r->type;
    d.width = r->width;
    d.height = r->height;
    d.num_mipmaps = r->num_mipmaps;
    d.format = r->format;
    // Content is required for every level here, so an update replaces the whole image and cannot
    // touch a single level.
    if (!valid_image_data(d, data, true, "update_image")) return;
    L().device->update_image(*r, data);
}

// ---------------------------------------------------------------------------------------------------------
// Samplers.

Sampler make_sampler(const SamplerDesc& desc) {
    Sampler result;
    if (check_setup("make_sampler")) {
        Layer& l = L();
        const char* name = label_of(desc.label);
        if (desc.max_anisotropy < 1 || desc.max_anisotropy > 16) {
            fail("sampler %s: anisotropy %d outside 1..16", name, desc.max_anisotropy);
        } else if (desc.max_anisotropy > 1 &&
                   (desc.min_filter != Filter::linear || desc.mag_filter != Filter::linear)) {
            fail("sampler %s: anisotropic filtering needs linear filters", name);
        } else if (!(desc.min_lod <= desc.max_lod) || desc.min_lod < 0) {
            fail("sampler %s: level range %g..%g", name, desc.min_lod, desc.max_lod);
        } else if (const uint32_t id = l.samplers.alloc(); !id) {
            fail("sampler %s: the sampler pool (%d) is full", name, l.samplers.size());
        } else {
            SamplerRec& r = *l.samplers.get(id);
            r.desc = desc;
            // The record outlives the call but the caller's label text need not, so the pointer is
            // not kept.
            r.desc.label = nullptr;
            std::string error;
            if (l.device->create_sampler(r, error)) {
                result.id = id;
            } else {
                fail("sampler %s: %s", name, error.c_str());
                l.samplers.free(id);
            }
        }
    }
    if (L().hooks.make_sampler) L().hooks.make_sampler(desc, result, L().hooks.user);
    return result;
}

void destroy_sampler(Sampler s) {
    Layer& l = L();
    if (!l.valid) return;
    SamplerRec* r = l.samplers.get(s.id);
    if (!r) return;
    if (l.hooks.destroy_sampler) l.hooks.destroy_sampler(s, l.hooks.user);
    l.device->destroy_sampler(*r);
    l.samplers.free(s.id);
}

State query_sampler_state(Sampler s) {
    return L().valid && L().samplers.get(s.id) ? State::valid : State::invalid;
}

// ---------------------------------------------------------------------------------------------------------
// Shaders.

namespace {

// Checks the description and fills r on the way; r must be fresh, because masks and the pair count
// are added to. On a refusal r is left half filled, so make_shader passes a local record and
// copies it into the pool only on success.
bool valid_shader_desc(const ShaderDesc& d, ShaderRec& r) {
    const char* name = label_of(d.label);
    if (!d.vertex_source || !d.fragment_source) {
        fail("shader %s: a vertex and a fragment source are needed", name);
        return false;
    }
    for (int i = 0; i < kMaxUniformBlocks; ++i) {
        const ShaderUniformBlock& b = d.uniform_blocks[i];
        if (b.stage == Stage::none) continue;
        if (b.size == 0 || b.size % 16 != 0 || !b.name || !*b.name) {
            fail("shader %s: uniform block %d needs a name and a size that is a multiple of 16", name, i);
            return false;
        }
        r.uniform_blocks[i] = b;
        // Block names are the caller's strings, so the record drops them. The backend still gets
        // them through the description in create_shader.
        r.uniform_blocks[i].name = nullptr;
        // Slots may have gaps: blocks 0 and 2 give the mask 0b101, and apply_uniforms and draw go
        // by the mask, not by a count.
        r.uniform_mask |= 1u << i;
    }
    for (int i = 0; i < kMaxTextures; ++i) {
        r.textures[i] = d.textures[i];
        r.samplers[i] = d.samplers[i];
    }
    for (const ShaderTextureSampler& p : d.texture_samplers) {
        if (p.stage == Stage::none) continue;
        if (p.texture_slot < 0 || p.texture_slot >= kMaxTextures || p.sampler_slot < 0 ||
            p.sampler_slot >= kMaxTextures || !p.name || !*p.name) {
            fail("shader %s: a texture-sampler pair needs slots in range and a name", name);
            return false;
        }
        // A pair belongs to one stage, and both of its slots must be declared for that same stage;
        // otherwise the shader would sample through a slot that was set up for the other stage.
        if (d.textures[p.texture_slot].stage != p.stage || d.samplers[p.sampler_slot].stage != p.stage) {
            fail("shader %s: pair %s joins a texture or sampler slot that its stage does not declare", name,
                 p.name);
            return false;
        }
        PairRec& pr = r.pairs[r.pair_count++];
        pr.stage = p.stage;
        pr.texture_slot = p.texture_slot;
        pr.sampler_slot = p.sampler_slot;
    }
    return true;
}

}  // namespace

Shader make_shader(const ShaderDesc& desc) {
    Shader result;
    if (check_setup("make_shader")) {
        Layer& l = L();
        ShaderRec proto;
        if (valid_shader_desc(desc, proto)) {
            const uint32_t id = l.shaders.alloc();
            if (!id) {
                fail("shader %s: the shader pool (%d) is full", label_of(desc.label), l.shaders.size());
            } else {
                ShaderRec& r = *l.shaders.get(id);
                r = proto;
                std::string error;
                if (l.device->create_shader(r, desc, error)) {
                    result.id = id;
                } else {
                    fail("shader %s: %s", label_of(desc.label), error.c_str());
                    l.shaders.free(id);
                }
            }
        }
    }
    if (L().hooks.make_shader) L().hooks.make_shader(desc, result, L().hooks.user);
    return result;
}

void destroy_shader(Shader s) {
    Layer& l = L();
    if (!l.valid) return;
    ShaderRec* r = l.shaders.get(s.id);
    if (!r) return;
    if (l.hooks.destroy_shader) l.hooks.destroy_shader(s, l.hooks.user);
    l.device->destroy_shader(*r);
    l.shaders.free(s.id);
}

State query_shader_state(Shader s) { return L().valid && L().shaders.get(s.id) ? State::valid : State::invalid; }

// ---------------------------------------------------------------------------------------------------------
// Pipelines.

namespace {

// Turns a description into a record with offsets and strides filled in and with masks of the slots
// it uses, so that apply_bindings and draw can check by bit tests. Like valid_shader_desc, it
// needs a fresh record.
bool resolve_pipeline(const PipelineDesc& d, const ShaderRec& sh, PipelineRec& r) {
    Layer& l = L();
    const char* name = label_of(d.label);
    r.desc = d;
    r.desc.label = nullptr;
    if (d.color_count < 0 || d.color_count > kMaxColorAttachments) {
        fail("pipeline %s: %d colour targets", name, d.color_count);
        return false;
    }
    for (int i = 0; i < d.color_count; ++i) {
        const PixelFormatInfo fi = l.device->format_info(d.colors[i].format);
        if (!fi.render) {
            fail("pipeline %s: colour target %d has a format that cannot be rendered to", name, i);
            return false;
        }
        if (d.colors[i].blend.enabled && !fi.blend) {
            fail("pipeline %s: colour target %d cannot blend", name, i);
            return false;
        }
    }
    if (d.depth.format != PixelFormat::none && !is_depth_format(d.depth.format)) {
        fail("pipeline %s: depth format is not a depth format", name);
        return false;
    }
    // Stencil testing needs stencil bits, which PixelFormat::depth does not offer.
    if (d.stencil.enabled && d.depth.format != PixelFormat::depth_stencil) {
        fail("pipeline %s: stencil needs the depth-stencil format", name);
        return false;
    }
    if (d.sample_count < 1) {
        fail("pipeline %s: sample count %d", name, d.sample_count);
        return false;
    }
    // Offsets of -1 follow the previous attribute of the same buffer; strides of 0 pack the attributes.
    int auto_offset[kMaxVertexBuffers] = {};
    for (int a = 0; a < kMaxVertexAttrs; ++a) {
        VertexAttr& at = r.desc.layout.attrs[a];
        if (at.format == VertexFormat::invalid) continue;
        if (at.buffer_index < 0 || at.buffer_index >= kMaxVertexBuffers) {
            fail("pipeline %s: attribute %d reads buffer %d", name, a, at.buffer_index);
            return false;
        }
        // With all offsets -1 in one buffer, float3, ubyte4n and float2 land at 0, 12 and 16, and
        // the running end becomes 24. An offset given explicitly also sets where the next
        // automatic one starts.
        if (at.offset < 0) at.offset = auto_offset[at.buffer_index];
        auto_offset[at.buffer_index] = at.offset + vertex_format_bytes(at.format);
        r.buffer_mask |= 1u << at.buffer_index;
        r.attr_mask |= 1u << a;
    }
    for (int b = 0; b < kMaxVertexBuffers; ++b) {
        VertexBufferLayout& bl = r.desc.layout.buffers[b];
        if (!(r.buffer_mask & (1u << b))) continue;
        // In the same example a stride of 0 becomes 24. Buffers that no attribute reads were
        // skipped above, so their strides are not checked.
        if (bl.stride == 0) bl.stride = auto_offset[b];
        if (bl.stride < 1 || bl.step_rate < 1) {
            fail("pipeline %s: vertex buffer %d has stride %d and step rate %d", name, b, bl.stride,
                 bl.step_rate);
            return false;
        }
    }
    for (int i = 0; i < kMaxTextures; ++i) {
        if (sh.textures[i].stage != Stage::none) r.texture_mask |= 1u << i;
        if (sh.samplers[i].stage != Stage::none) r.sampler_mask |= 1u << i;
    }
    r.uniform_mask = sh.uniform_mask;
    // A pipeline without vertex buffers, textures, samplers or indices, such as one that computes
    // its vertices in the shader, may draw without any apply_bindings.
    r.needs_bindings = r.buffer_mask || r.texture_mask || r.sampler_mask || d.index_type != IndexType::none;
    return true;
}

}  // namespace

Pipeline make_pipeline(const PipelineDesc& desc) {
    Pipeline result;
    if (check_setup("make_pipeline")) {
        Layer& l = L();
        const ShaderRec* sh = l.shaders.get(desc.shader.id);
        PipelineRec proto;
        if (!sh) {
            fail("pipeline %s: the shader is not valid", label_of(desc.label));
        } else if (resolve_pipeline(desc, *sh, proto)) {
            const uint32_t id = l.pipelines.alloc();
            if (!id) {
                fail("pipeline %s: the pipeline pool (%d) is full", label_of(desc.label), l.pipelines.size());
            } else {
                PipelineRec& r = *l.pipelines.get(id);
                r = proto;
                // The shader is kept by id, not by pointer, so that apply_pipeline can notice that
                // it has been destroyed since.
                r.shader = desc.shader;
                std::string error;
                if (l.device->create_pipeline(r, *sh, error)) {
                    result.id = id;
                } else {
                    fail("pipeline %s: %s", label_of(desc.label), error.c_str());
                    l.pipelines.free(id);
                }
            }
        }
    }
    if (L().hooks.make_pipeline) L().hooks.make_pipeline(desc, result, L().hooks.user);
    return result;
}

void destroy_pipeline(Pipeline p) {
    Layer& l = L();
    if (!l.valid) return;
    PipelineRec* r = l.pipelines.get(p.id);
    if (!r) return;
    if (l.hooks.destroy_pipeline) l.hooks.destroy_pipeline(p, l.hooks.user);
    // pip points into the pool slot about to be reset, so it is cleared when the applied pipeline
    // is destroyed. Later draws in the pass are then refused instead of reading an empty record.
    if (l.pipeline.id == p.id) {
        l.pipeline_ok = false;
        l.pip = nullptr;
    }
    l.device->destroy_pipeline(*r);
    l.pipelines.free(p.id);
}

State query_pipeline_state(Pipeline p) {
    return L().valid && L().pipelines.get(p.id) ? State::valid : State::invalid;
}

// ---------------------------------------------------------------------------------------------------------
// Views.

View make_view(const ViewDesc& desc) {
    // A view is only a record here: unlike the other kinds, the backend is not asked to create
    // anything, and hears of the view when it is used or destroyed.
    View result;
    if (check_setup("make_view")) {
        Layer& l = L();
        const char* name = label_of(desc.label);
        const ImageRec* im = l.images.get(desc.image.id);
        bool ok = im != nullptr;
        if (!ok) {
            fail("view %s: the image is not valid", name);
        } else {
            const int slices = im->type == ImageType::cube ? 6 : 1;
            switch (desc.type) {
                case ViewType::texture:
                    // Multisampled images cannot be sampled directly; their pixels reach a texture
                    // through a resolve attachment.
                    ok = im->sample_count == 1 && l.device->format_info(im->format).sample;
                    if (!ok) fail("view %s: the image cannot be sampled", name);
                    break;
                case ViewType::color_attachment:
                    ok = im->color_attachment;
                    if (!ok) fail("view %s: the image is not a colour attachment", name);
                    break;
                case ViewType::resolve_attachment:
                    ok = im->resolve_attachment;
                    if (!ok) fail("view %s: the image is not a resolve attachment", name);
                    break;
                case ViewType::depth_stencil_attachment:
                    ok = im->depth_stencil_attachment;
                    if (!ok) fail("view %s: the image is not a depth-stencil attachment", name);
                    break;
            }
            // An attachment view names one level and one slice, and a slice is a cube face, so 0
            // to 5 for cubes and 0 for 2D images. For texture views both numbers are ignored.
            if (ok && desc.type != ViewType::texture &&
                (desc.mip_level < 0 || desc.mip_level >= im->num_mipmaps || desc.slice < 0 ||
                 desc.slice >= slices)) {
                ok = false;
                fail("view %s: level %d, slice %d outside the image", name, desc.mip_level, desc.slice);
            }
        }
        if (ok) {
            const uint32_t id = l.views.alloc();
            if (!id) {
                fail("view %s: the view pool (%d) is full", name, l.views.size());
            } else {
                ViewRec& r = *l.views.get(id);
                r.type = desc.type;
                r.image = desc.image;
                // A texture view stands for the whole image, so whatever level and slice the
                // caller gave is replaced by 0.
                r.mip_level = desc.type == ViewType::texture ? 0 : desc.mip_level;
                r.slice = desc.type == ViewType::texture ? 0 : desc.slice;
                result.id = id;
            }
        }
    }
    if (L().hooks.make_view) L().hooks.make_view(desc, result, L().hooks.user);
    return result;
}

void destroy_view(View v) {
    Layer& l = L();
    if (!l.valid) return;
    ViewRec* r = l.views.get(v.id);
    if (!r) return;
    if (l.hooks.destroy_view) l.hooks.destroy_view(v, l.hooks.user);
    l.device->destroy_view(*r, v.id);
    l.views.free(v.id);
}

State query_view_state(View v) { return L().valid && L().views.get(v.id) ? State::valid : State::invalid; }

// Gives the id the view was made with, which may belong to an image destroyed since;
// query_image_state tells.
Image query_view_image(View v) {
    const ViewRec* r = L().valid ? L().views.get(v.id) : nullptr;
    return r ? r->image : Image{};
}

// ---------------------------------------------------------------------------------------------------------
// Passes and draws.

namespace {

// Resolves one attachment view of the wanted kind; false with a refusal when it does not qualify.
bool attachment(View v, ViewType kind, const char* what, int index, AttachmentRef& out) {
    // Looks up both the view and its image, because a view outlives its image. The pointer put
    // into out.rec leads into the image pool and is meant for the pass being begun.
    Layer& l = L();
    const ViewRec* vr = l.views.get(v.id);
    if (!vr || vr->type != kind) {
        fail("begin_pass: %s %d is not a valid %s view", what, index, what);
        return false;
    }
    const ImageRec* im = l.images.get(vr->image.id);
    if (!im) {
        fail("begin_pass: the image of %s %d was destroyed", what, index);
        return false;
    }
    out.view = v.id;
    out.image = vr->image.id;
    out.rec = im;
    out.mip_level = vr->mip_level;
    out.slice = vr->slice;
    return true;
}

// The lower bound of 1 matters for uneven sizes: 16x2 at level 3 is 2x1, not 2x0.
int level_size(int size, int mip) { return std::max(1, size >> mip); }

// Decides between the swapchain and attachments, then derives the pass's size, sample count and
// formats, which apply_pipeline compares with its pipeline. info may be half filled on a refusal;
// begin_pass then leaves pass_ok false so that it is not used.
bool resolve_pass(const Pass& p, PassInfo& info) {
    const Attachments& a = p.attachments;
    bool any = a.depth_stencil.id != 0;
    // Resolves count as well, so that a pass naming only a resolve is refused below and does not
    // quietly become a swapchain pass.
    for (int i = 0; i < kMaxColorAttachments; ++i) any = any || a.colors[i].id || a.resolves[i].id;
    info.action = p.action;
    if (!any) {
        if (p.swapchain.width < 1 || p.swapchain.height < 1) {
            fail("begin_pass: no attachments and no swapchain size");
            return false;
        }
        info.swapchain = true;
        info.width = p.swapchain.width;
        info.height = p.swapchain.height;
        info.sample_count = std::max(1, p.swapchain.sample_count);
        info.color_count = 1;
        info.color_formats[0] = p.swapchain.color_format;
        info.depth_format = p.swapchain.depth_format;
        return true;
    }
    int w = -1, h = -1, samples = -1;
    // The first attachment sets the size and sample count, and later ones must equal them. Sizes
    // are those of the chosen level: level 2 of a 1024x512 image makes a 256x128 pass.
    auto same = [&](const AttachmentRef& r, const char* what) {
        const int rw = level_size(r.rec->width, r.mip_level), rh = level_size(r.rec->height, r.mip_level);
        if (w < 0) {
            w = rw;
            h = rh;
            samples = r.rec->sample_count;
            return true;
        }
        if (rw != w || rh != h || r.rec->sample_count != samples) {
            fail("begin_pass: %s is %dx%d with %d samples, the pass %dx%d with %d", what, rw, rh,
                 r.rec->sample_count, w, h, samples);
            return false;
        }
        return true;
    };
    for (int i = 0; i < kMaxColorAttachments; ++i) {
        if (!a.colors[i].id) {
            // Finds gaps: with colours in slots 0 and 2, slot 1 is empty and slot 2 is not, so the
            // pass is refused. color_count can then stand for "slots 0 to count - 1 are used".
            for (int j = i; j < kMaxColorAttachments; ++j)
                if (a.colors[j].id) {
                    fail("begin_pass: colour attachments must follow each other from 0");
                    return false;
                }
            if (a.resolves[i].id) {
                fail("begin_pass: resolve %d without colour %d", i, i);
                return false;
            }
            continue;
        }
        if (!attachment(a.colors[i], ViewType::color_attachment, "colour attachment", i, info.colors[i]) ||
            !same(info.colors[i], "a colour attachment"))
            return false;
        info.color_formats[i] = info.colors[i].rec->format;
        info.color_count = i + 1;
    }
    if (a.depth_stencil.id) {
        if (!attachment(a.depth_stencil, ViewType::depth_stencil_attachment, "depth-stencil attachment", 0,
                        info.depth) ||
            !same(info.depth, "the depth-stencil attachment"))
            return false;
        info.depth_format = info.depth.rec->format;
    }
    // Runs after the colours, because a resolve is compared with the colour format, size and
    // sample count found there.
    for (int i = 0; i < info.color_count; ++i) {
        if (!a.resolves[i].id) continue;
        AttachmentRef& r = info.resolves[i];
        if (!attachment(a.resolves[i], ViewType::resolve_attachment, "resolve attachment", i, r)) return false;
        if (samples < 2 || r.rec->sample_count != 1 || r.rec->format != info.color_formats[i] ||
            level_size(r.rec->width, r.mip_level) != w || level_size(r.rec->height, r.mip_level) != h) {
            fail("begin_pass: resolve %d must be a single-sample image of colour %d's size and format, "
                 "and colour %d multisampled", i, i, i);
            return false;
        }
    }
    // These are set by now: a pass that gets here has a colour or a depth attachment, since a
    // resolve alone was refused in the first loop.
    info.width = w;
    info.height = h;
    info.sample_count = samples;
    return true;
}

bool in_good_pass(const char* what) {
    Layer& l = L();
    if (!l.valid || !l.in_pass) {
        fail("%s: outside a pass", what);
        return false;
    }
    // Inside a failed pass the answer is false without another refusal: begin_pass has already
    // reported the cause, and each dropped command would only repeat it.
    return l.pass_ok;
}

// The pass statistics of the pass being begun (its info resolved) and ended.
void stats_begin(const char* label) {
    Layer& l = L();
    Layer::PassRecord r;
    const PassInfo& p = l.pass;
    r.stats.label = label;
    r.stats.width = p.width;
    r.stats.height = p.height;
    // Widened before multiplying. An 800x600 pass that clears one colour and depth counts 2 *
    // 480000 = 960000 cleared pixels; samples are not multiplied in.
    const int64_t area = int64_t(p.width) * p.height;
    for (int i = 0; i < p.color_count; ++i)
        if (p.action.colors[i].load == LoadAction::clear) r.stats.cleared_pixels += area;
    if (p.depth_format != PixelFormat::none && p.action.depth.load == LoadAction::clear) r.stats.cleared_pixels += area;
    // Waits for earlier GPU work first, so that the wall time does not include what was queued
    // before this pass.
    if (l.pass_finish) {
        l.device->finish();
        r.start = std::chrono::steady_clock::now();
    }
    // set_gpu_timing keeps a time query running all the time, and timer_end names no query, so a
    // second one is not started beside it. Passes recorded while that timing is on have no GPU
    // time of their own.
    if (!l.timing) r.time_query = l.device->timer_begin();
    r.samples_query = l.device->samples_begin();
    l.passes.push_back(r);
    l.pass_recorded = true;
}

// Must be called once per stats_begin, before another record is added, because it closes the
// queries of the last record. The results are read later, in take_pass_stats.
void stats_end() {
    Layer& l = L();
    l.pass_recorded = false;
    Layer::PassRecord& r = l.passes.back();
    if (r.time_query) l.device->timer_end();
    if (r.samples_query) l.device->samples_end();
    if (l.pass_finish) {
        // The wait is what makes wall_ms cover the GPU's work; without it the clock would show
        // only the time spent issuing commands.
        l.device->finish();
        r.stats.wall_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - r.start).count();
    }
}

}  // namespace

void begin_pass(const Pass& pass) {
    if (!check_setup("begin_pass")) return;
    Layer& l = L();
    if (l.in_pass) {
        fail("begin_pass: a pass is already open");
        return;
    }
    // The pass counts as open even if it is refused below, and all command state is reset: a
    // pipeline applied in an earlier pass was matched against other targets and must be applied
    // again.
    l.in_pass = true;
    l.pass_ok = false;
    l.pipeline_ok = false;
    l.bindings_ok = false;
    l.pip = nullptr;
    l.pipeline = {};
    l.pass = PassInfo{};
    if (!resolve_pass(pass, l.pass)) return;
    // Starts before the backend's begin_pass, so that what the backend does there falls inside the
    // measurement.
    if (l.pass_stats) stats_begin(label_of(pass.label));
    std::string error;
    if (!l.device->begin_pass(l.pass, error)) {
        fail("begin_pass %s: %s", label_of(pass.label), error.c_str());
        // end_pass skips the statistics of a failed pass, so the running queries have to be ended
        // here. The record itself stays in the list.
        if (l.pass_recorded) stats_end();
        return;
    }
    if (l.pass.swapchain) l.swapchain_h = l.pass.height;
    l.pass_ok = true;
    ++l.frame_stats.passes;
}

void end_pass() {
    Layer& l = L();
    if (!l.valid || !l.in_pass) {
        fail("end_pass: no pass is open");
        return;
    }
    // A pass that failed to begin is unknown to the backend, so only the layer's own flags are
    // reset for it.
    if (l.pass_ok) {
        l.device->end_pass();
        if (l.pass_recorded) stats_end();
    }
    l.in_pass = false;
    l.pass_ok = false;
    l.pipeline_ok = false;
    l.bindings_ok = false;
    l.pip = nullptr;
}

bool in_pass() { return L().valid && L().in_pass; }

void apply_viewport(int x, int y, int w, int h) {
    // Negative sizes become 0 instead of being refused; the position is passed on as given.
    if (in_good_pass("apply_viewport")) L().device->apply_viewport(x, y, std::max(0, w), std::max(0, h));
}

void apply_scissor_rect(int x, int y, int w, int h) {
    if (in_good_pass("apply_scissor_rect")) L().device->apply_scissor(x, y, std::max(0, w), std::max(0, h));
}

void apply_pipeline(Pipeline p) {
    Layer& l = L();
    // Everything is cleared before the checks, so after a refused pipeline the draws that follow
    // are refused too and do not go out with the previous one. Bindings and uniforms must be
    // applied again after every pipeline.
    l.pipeline_ok = false;
    l.bindings_ok = false;
    l.uniforms_applied = 0;
    l.pip = nullptr;
    l.pipeline = p;
    if (!in_good_pass("apply_pipeline")) return;
    const PipelineRec* r = l.pipelines.get(p.id);
    if (!r) {
        fail("apply_pipeline: the pipeline is not valid");
        return;
    }
    const ShaderRec* sh = l.shaders.get(r->shader.id);
    if (!sh) {
        fail("apply_pipeline: the pipeline's shader was destroyed");
        return;
    }
    const PassInfo& ps = l.pass;
    const PipelineDesc& d = r->desc;
    // Counts, formats and sample count must match exactly: a pipeline made for one rgba8 target
    // with 1 sample is refused in a pass with 4 samples.
    bool match = d.color_count == ps.color_count && d.depth.format == ps.depth_format &&
                 d.sample_count == ps.sample_count;
    for (int i = 0; match && i < d.color_count; ++i) match = d.colors[i].format == ps.color_formats[i];
    if (!match) {
        fail("apply_pipeline: the pipeline's targets (%d colours, depth %d, %d samples) do not match the "
             "pass (%d colours, depth %d, %d samples)", d.color_count, int(d.depth.format), d.sample_count,
             ps.color_count, int(ps.depth_format), ps.sample_count);
        return;
    }
    l.device->apply_pipeline(*r, *sh);
    l.pip = r;
    l.pipeline_ok = true;
    ++l.frame_stats.pipelines;
}

void apply_bindings(const Bindings& b) {
    Layer& l = L();
    // Cleared first, so that a refused call does not leave the earlier bindings counting as valid
    // for the next draw.
    l.bindings_ok = false;
    if (!in_good_pass("apply_bindings")) return;
    if (!l.pipeline_ok) {
        fail("apply_bindings: no valid pipeline applied");
        return;
    }
    const PipelineRec& p = *l.pip;
    const ShaderRec* sh = l.shaders.get(p.shader.id);
    BoundInputs in;
    for (int i = 0; i < kMaxVertexBuffers; ++i) {
        // Only slots the pipeline reads are looked at; anything given in another vertex buffer,
        // texture or sampler slot is ignored. An unwanted index buffer is different and is refused
        // below.
        if (!(p.buffer_mask & (1u << i))) continue;
        const BufferRec* r = l.buffers.get(b.vertex_buffers[i].id);
        if (!r || r->type != BufferType::vertex || b.vertex_buffer_offsets[i] < 0) {
            fail("apply_bindings: vertex buffer %d is missing, not a vertex buffer or at a negative offset", i);
            return;
        }
        in.vertex_buffers[i] = r;
        in.vertex_offsets[i] = b.vertex_buffer_offsets[i];
    }
    if (p.desc.index_type != IndexType::none) {
        const BufferRec* r = l.buffers.get(b.index_buffer.id);
        if (!r || r->type != BufferType::index || b.index_buffer_offset < 0) {
            fail("apply_bindings: the index buffer is missing, not an index buffer or at a negative offset");
            return;
        }
        in.index_buffer = r;
        in.index_offset = b.index_buffer_offset;
    } else if (b.index_buffer.id) {
        fail("apply_bindings: an index buffer for a pipeline without indices");
        return;
    }
    for (int i = 0; i < kMaxTextures; ++i) {
        if (!(p.texture_mask & (1u << i))) continue;
        const ViewRec* v = l.views.get(b.textures[i].id);
        const ImageRec* im = v ? l.images.get(v->image.id) : nullptr;
        if (!v || v->type != ViewType::texture || !im) {
            fail("apply_bindings: texture %d is missing, not a texture view, or its image was destroyed", i);
            return;
        }
        const ShaderTexture& t = sh->textures[i];
        // Depth images must meet a shader slot declared for depth, and other images one that is
        // not; cube and 2D must agree as well.
        if (im->type != t.type || is_depth_format(im->format) != (t.sample_type == SampleType::depth)) {
            fail("apply_bindings: texture %d is not of the type the shader samples", i);
            return;
        }
        in.textures[i] = im;
    }
    for (int i = 0; i < kMaxTextures; ++i) {
        if (!(p.sampler_mask & (1u << i))) continue;
        const SamplerRec* s = l.samplers.get(b.samplers[i].id);
        if (!s) {
            fail("apply_bindings: sampler %d is missing", i);
            return;
        }
        in.samplers[i] = s;
    }
    // The backend is reached only after all inputs were checked and gathered, so a refusal changes
    // nothing on its side.
    l.device->apply_bindings(p, *sh, in);
    l.bindings_ok = true;
    ++l.frame_stats.bindings;
}

void apply_uniforms(int slot, Range data) {
    Layer& l = L();
    if (!in_good_pass("apply_uniforms")) return;
    if (!l.pipeline_ok) {
        fail("apply_uniforms: no valid pipeline applied");
        return;
    }
    if (slot < 0 || slot >= kMaxUniformBlocks || !(l.pip->uniform_mask & (1u << slot))) {
        fail("apply_uniforms: the shader has no uniform block %d", slot);
        return;
    }
    const ShaderRec* sh = l.shaders.get(l.pip->shader.id);
    // The size must match exactly, not merely fit, which catches a uniform struct that no longer
    // agrees with the shader's block.
    if (!data.ptr || data.size != sh->uniform_blocks[slot].size) {
        fail("apply_uniforms: block %d takes %u bytes, not %zu", slot, sh->uniform_blocks[slot].size, data.size);
        return;
    }
    l.device->apply_uniforms(slot, data);
    l.uniforms_applied |= 1u << slot;
    ++l.frame_stats.uniforms;
}

// The last gate before the backend. It trusts the flags set by the apply functions and does not
// look the bound objects up again.
void draw(int base, int count, int instances) {
    Layer& l = L();
    if (!in_good_pass("draw")) return;
    if (!l.pipeline_ok) {
        fail("draw: no valid pipeline applied");
        return;
    }
    if (l.pip->needs_bindings && !l.bindings_ok) {
        fail("draw: no valid bindings applied");
        return;
    }
    // With blocks 0 and 2 in use the mask is 0b101. If only block 0 was applied, the masked value
    // is 0b001 and the draw is refused, so no block keeps values from an earlier pipeline.
    if ((l.uniforms_applied & l.pip->uniform_mask) != l.pip->uniform_mask) {
        fail("draw: a uniform block of the pipeline was not applied");
        return;
    }
    // An empty draw is not an error, so callers need not test for empty batches; it is dropped and
    // not counted.
    if (count <= 0 || instances <= 0 || base < 0) return;
    l.device->draw(base, count, instances);
    ++l.frame_stats.draws;
    if (l.pass_recorded) ++l.passes.back().stats.draws;
}

void commit() {
    Layer& l = L();
    if (!l.valid) return;
    if (l.in_pass) {
        // Ending the pass here keeps the backend's commit from arriving in the middle of a pass,
        // though it still counts as a refusal.
        fail("commit: a pass is still open (ended now)");
        end_pass();
    }
    l.device->commit();
    if (l.timing) {
        // Splitting must come before the frame number moves on, so that the segment belongs to the
        // frame just ended. The split appends a segment whenever timing is on, so back() exists
        // and is the one to mark as last.
        split_gpu_time();
        l.segments.back().last = true;
    }
    l.last_stats = l.frame_stats;
    l.frame_stats = {};
    ++l.frame;
    if (l.frame == 0) l.frame = 1;
}

uint32_t frame_index() { return L().frame; }

FrameStats last_frame_stats() { return L().valid ? L().last_stats : FrameStats{}; }

// ---------------------------------------------------------------------------------------------------------
// Read-back.

bool read_image(Image im, int x, int y, int w, int h, void* out) {
    if (!check_setup("read_image")) return false;
    Layer& l = L();
    // A read would have to come in the middle of the pass's own drawing, so the caller must end
    // the pass first.
    if (l.in_pass) {
        fail("read_image: not inside a pass");
        return false;
    }
    const ImageRec* r = l.images.get(im.id);
    if (!r) {
        fail("read_image: the image is not valid");
        return false;
    }
    if (r->sample_count != 1 || r->type != ImageType::image2d ||
        (r->format != PixelFormat::rgba8 && r->format != PixelFormat::bgra8)) {
        fail("read_image: only single-sample 2D RGBA8 and BGRA8 images can be read");
        return false;
    }
    // Compares x with width - w instead of adding x and w, which could overflow an int. In a
    // 100-pixel-wide image, a read of 10 pixels may start at 90 at most.
    if (!out || w < 1 || h < 1 || x < 0 || y < 0 || x > r->width - w || y > r->height - h) {
        fail("read_image: %dx%d at %d,%d is outside the %dx%d image", w, h, x, y, r->width, r->height);
        return false;
    }
    std::string error;
    // Every command before the read is waited for: llvmpipe has handed back a target's earlier contents
    // when the target was read through another framebuffer while drawing into it was still queued.
    l.device->finish();
    if (!l.device->read_image(*r, x, y, w, h, out, error)) {
        fail("read_image: %s", error.c_str());
        return false;
    }
    return true;
}

bool read_swapchain(int x, int y, int w, int h, void* out) {
    if (!check_setup("read_swapchain")) return false;
    Layer& l = L();
    // swapchain_h is 0 until a swapchain pass has begun, and afterwards keeps the height of the
    // latest one, which the backend also gets.
    if (l.in_pass || l.swapchain_h < 1) {
        fail("read_swapchain: only after a swapchain pass, outside a pass");
        return false;
    }
    if (!out || w < 1 || h < 1 || x < 0 || y < 0 || y > l.swapchain_h - h) {
        fail("read_swapchain: %dx%d at %d,%d is outside the framebuffer", w, h, x, y);
        return false;
    }
    std::string error;
    l.device->finish();  // as for read_image
    if (!l.device->read_swapchain(l.swapchain_h, x, y, w, h, out, error)) {
        fail("read_swapchain: %s", error.c_str());
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// Queries.

PixelFormatInfo query_pixel_format(PixelFormat f) {
    return L().valid ? L().device->format_info(f) : PixelFormatInfo{};
}

Limits query_limits() { return L().valid ? L().device->limits() : Limits{}; }

bool supports_samples(PixelFormat f, int samples) {
    if (!L().valid) return false;
    // One sample means no multisampling, so the backend is not asked, whatever the format.
    if (samples == 1) return true;
    return L().device->supports_samples(f, samples);
}

Counts pool_counts() {
    Layer& l = L();
    if (!l.valid) return {};
    return {l.buffers.live(), l.images.live(), l.samplers.live(),
            l.shaders.live(), l.pipelines.live(), l.views.live()};
}

Counts pool_sizes() {
    Layer& l = L();
    if (!l.valid) return {};
    return {l.buffers.size(), l.images.size(), l.samplers.size(),
            l.shaders.size(), l.pipelines.size(), l.views.size()};
}

std::string device_name() { return L().valid ? L().device->name() : std::string(); }

void* native_device() { return share::device(); }

namespace {

// Collects results without waiting: a segment whose query is not ready is simply tried again at
// the next call.
void poll_segments() {
    Layer& l = L();
    for (Layer::Segment& g : l.segments) {
        if (g.done || !l.device->timer_result(g.query, g.ns)) continue;
        g.done = true;
        l.device->timer_release(g.query);
        g.query = 0;
    }
}

}  // namespace

// Turning it on starts the first query at once, so the current frame is measured only from here.
// Segment numbers carry on across off and on, so an id from before cannot match a new segment.
void set_gpu_timing(bool on) {
    Layer& l = L();
    if (!l.valid || on == l.timing) return;
    if (on) {
        l.open_query = l.device->timer_begin();
        // A backend that cannot time returns 0, as the dummy does, and timing then stays off;
        // gpu_timing tells whether it worked.
        l.timing = l.open_query != 0;
        return;
    }
    // The running query is ended before it is released, and then the queries of segments still
    // waiting are released; their results are lost.
    l.device->timer_end();
    l.device->timer_release(l.open_query);
    for (Layer::Segment& g : l.segments)
        if (g.query) l.device->timer_release(g.query);
    l.segments.clear();
    l.open_query = 0;
    l.timing = false;
}

bool gpu_timing() { return L().valid && L().timing; }

// Closes the stretch of GPU work since the previous split and returns its id for segment_gpu_ms.
// Segments follow each other without gaps, so a frame's time is the sum of its segments.
uint64_t split_gpu_time() {
    Layer& l = L();
    if (!l.valid || !l.timing) return 0;
    l.device->timer_end();
    Layer::Segment g;
    g.id = l.next_segment++;
    g.frame = l.frame;
    g.query = l.open_query;
    l.segments.push_back(g);
    l.open_query = l.device->timer_begin();
    // Keeps the newest 256 segments, so that a caller who never asks for results does not pile up
    // queries.
    while (l.segments.size() > 256) {
        if (l.segments.front().query) l.device->timer_release(l.segments.front().query);
        // If a frame loses one of its three segments, its sum would come out too small, so
        // frame_gpu_ms refuses this frame and earlier ones.
        l.dropped_frame = l.segments.front().frame;
        l.segments.pop_front();
    }
    return g.id;
}

// False covers several cases: timing is off, the result is not ready yet, or the id is unknown or
// its segment was dropped. Only the second can change by asking again later.
bool segment_gpu_ms(uint64_t segment, double& ms) {
    Layer& l = L();
    if (!l.valid || !l.timing) return false;
    poll_segments();
    for (const Layer::Segment& g : l.segments)
        if (g.id == segment) {
            if (!g.done) return false;
            ms = static_cast<double>(g.ns) / 1e6;
            return true;
        }
    return false;
}

// Adds up the frame's segments, for example 1500000 ns and 500000 ns to 2.0 ms. One unfinished
// segment makes the whole answer false, so no partial sum is handed out.
bool frame_gpu_ms(uint32_t frame, double& ms) {
    Layer& l = L();
    if (!l.valid || !l.timing) return false;
    poll_segments();
    uint64_t ns = 0;
    bool last = false, any = false;
    for (const Layer::Segment& g : l.segments) {
        if (g.frame != frame) continue;
        if (!g.done) return false;
        any = true;
        ns += g.ns;
        last = last || g.last;
    }
    // Without the last mark the frame has not been committed yet and may still gain segments.
    if (!any || !last || (l.dropped_frame != 0 && frame <= l.dropped_frame)) return false;
    ms = static_cast<double>(ns) / 1e6;
    return true;
}

// Takes effect at the next begin_pass. With finish_each the GPU is waited for around each pass,
// which gives wall times but stops CPU and GPU from overlapping.
void set_pass_stats(bool on, bool finish_each) {
    Layer& l = L();
    if (!l.valid) return;
    // Turning statistics off discards the finished records; taking them is what releases their
    // queries.
    if (!on) take_pass_stats();
    l.pass_stats = on;
    l.pass_finish = on && finish_each;
}

std::vector<PassStats> take_pass_stats() {
    Layer& l = L();
    std::vector<PassStats> out;
    if (!l.valid) return out;
    // A pass still open keeps its record (and its running queries) for the next call.
    const size_t done = l.passes.size() - (l.pass_recorded ? 1 : 0);
    // Waits for the GPU so that the results can be read right away, which makes this call slow;
    // with no finished record it is skipped.
    if (done > 0) l.device->finish();
    for (size_t i = 0; i < done; ++i) {
        Layer::PassRecord& r = l.passes[i];
        uint64_t v = 0;
        // When there is no query or no result, gpu_ms and fragments keep their defaults, so a
        // caller can tell "not measured" from a real value only by those.
        if (r.time_query && l.device->timer_result(r.time_query, v)) r.stats.gpu_ms = double(v) / 1e6;
        if (r.samples_query && l.device->timer_result(r.samples_query, v)) r.stats.fragments = int64_t(v);
        l.device->timer_release(r.time_query);
        l.device->timer_release(r.samples_query);
        out.push_back(r.stats);
    }
    l.passes.erase(l.passes.begin(), l.passes.begin() + std::ptrdiff_t(done));
    return out;
}

void finish() {
    if (L().valid) L().device->finish();
}

// ---------------------------------------------------------------------------------------------------------
// The dummy backend: accepts everything the common layer accepts and draws nothing.

namespace {

class DummyDevice final : public Device {
public:
    bool init(const Desc& desc, std::string&) override {
        // At least 1, so that single-sample use works whatever the description says.
        max_samples_ = std::max(1, desc.dummy_max_samples);
        return true;
    }
    void release() override {}
    std::string name() override { return "dummy"; }
    Limits limits() override { return {16384, 16384, max_samples_, 16}; }
    PixelFormatInfo format_info(PixelFormat f) override { return base_format_info(f); }
    bool supports_samples(PixelFormat f, int samples) override {
        // With the default limit of 8 this accepts 1, 2, 4 and 8, and only for formats whose table
        // entry allows multisampling.
        return base_format_info(f).msaa && samples >= 1 && samples <= max_samples_ &&
               (samples & (samples - 1)) == 0;
    }
    bool create_buffer(BufferRec&, const BufferDesc&, std::string&) override { return true; }
    bool create_image(ImageRec&, const ImageDesc&, std::string&) override { return true; }
    bool create_sampler(SamplerRec&, std::string&) override { return true; }
    bool create_shader(ShaderRec&, const ShaderDesc&, std::string&) override { return true; }
    bool create_pipeline(PipelineRec&, const ShaderRec&, std::string&) override { return true; }
    void destroy_buffer(BufferRec&) override {}
    void destroy_image(ImageRec&, uint32_t) override {}
    void destroy_sampler(SamplerRec&) override {}
    void destroy_shader(ShaderRec&) override {}
    void destroy_pipeline(PipelineRec&) override {}
    void destroy_view(ViewRec&, uint32_t) override {}
    void write_buffer(BufferRec&, size_t, Range) override {}
    void update_image(ImageRec&, const ImageData&) override {}
    bool begin_pass(const PassInfo&, std::string&) override { return true; }
    void end_pass() override {}
    void apply_viewport(int, int, int, int) override {}
    void apply_scissor(int, int, int, int) override {}
    void apply_pipeline(const PipelineRec&, const ShaderRec&) override {}
    void apply_bindings(const PipelineRec&, const ShaderRec&, const BoundInputs&) override {}
    void apply_uniforms(int, Range) override {}
    void draw(int, int, int) override {}
    void commit() override {}
    // Reads fail rather than returning made-up pixels, so a caller that needs an image notices
    // that there is none.
    bool read_image(const ImageRec&, int, int, int, int, void*, std::string& error) override {
        error = "the dummy backend keeps no pixels";
        return false;
    }
    bool read_swapchain(int, int, int, int, int, void*, std::string& error) override {
        error = "the dummy backend keeps no pixels";
        return false;
    }
    // Returning 0 means "no query": set_gpu_timing then stays off, and pass records carry no GPU
    // time.
    uint32_t timer_begin() override { return 0; }
    void timer_end() override {}
    uint32_t samples_begin() override { return 0; }
    void samples_end() override {}
    bool timer_result(uint32_t, uint64_t&) override { return false; }
    void timer_release(uint32_t) override {}
    void finish() override {}

private:
    int max_samples_ = 8;
};

}  // namespace

std::unique_ptr<Device> detail::make_dummy_device() { return std::make_unique<DummyDevice>(); }

}  // namespace vl::gfx
