/*
 * Queues requests for GPU timings and answers them in later calls, and forwards object counts,
 * native uploads, read-back and the sample query to the GPU layer. A label or probe call adds an
 * entry, and deliver(), run at the start of the timing calls, hands out its time or drops it. The
 * queue and the sink sit in one static without a lock, so the timing calls belong on one thread;
 * only the last frame time is atomic.
 */
#include "platform/gpu_glue.h"

#include <atomic>
#include <vector>

#include "platform/gfx.h"
#include "platform/gl_share.h"

namespace {

using Sink = void (*)(int label, double ms);

// One measurement waiting for its result. `segment` counts only for segment_label, while `frame`
// is set for every kind because the age check in deliver() needs it.
struct Pending {
    enum Kind { frame_label, segment_label, frame_probe } kind = frame_label;
    int label = 0;
    Sink sink = nullptr;
    uint32_t frame = 0;
    uint64_t segment = 0;
};

struct Glue {
    Sink sink = nullptr;
    std::vector<Pending> pending;
    std::atomic<double> last_frame_ms{-1.0};
};

Glue& G() {
    static Glue g;
    return g;
}

// Hands out every result that is known; drops entries that cannot be answered any more.
void deliver() {
    Glue& g = G();
    if (!vl::gfx::gpu_timing()) {
        // With timing off no entry can be answered, so the queue is emptied and the sinks of those
        // labels are not called.
        g.pending.clear();
        return;
    }
    const uint32_t now = vl::gfx::frame_index();
    for (size_t i = 0; i < g.pending.size();) {
        const Pending& p = g.pending[i];
        double ms = 0;
        const bool known = p.kind == Pending::segment_label ? vl::gfx::segment_gpu_ms(p.segment, ms)
                                                            : vl::gfx::frame_gpu_ms(p.frame, ms);
        // Unsigned subtraction keeps the age right when the counter wraps: now = 5 and frame =
        // 4294967290 give 11. An unanswered entry from frame 100 is still kept at frame 340 and
        // dropped at 341.
        const bool stale = now - p.frame > 240;
        if (!known && !stale) {
            ++i;
            continue;
        }
        if (known) {
            if (p.kind == Pending::frame_probe) {
                if (ms > 0) g.last_frame_ms.store(ms, std::memory_order_relaxed);
            } else if (p.sink) {
                p.sink(p.label, ms);
            }
        }
        // The last entry fills the gap and `i` stays, so the moved entry is looked at next;
        // results can therefore leave out of queue order. `p` refers to this slot and no longer
        // names the handled entry afterwards.
        g.pending[i] = g.pending.back();
        g.pending.pop_back();
    }
}

// Switches timing on when first needed and reads the setting back, because the request may not
// take effect.
bool can_measure() {
    if (!vl::gfx::is_valid() || vl::gfx::in_pass()) return false;
    vl::gfx::set_gpu_timing(true);
    return vl::gfx::gpu_timing();
}

}  // namespace

extern "C" {

void vl_sg_pool_used(int out[6]) {
    const vl::gfx::Counts c = vl::gfx::pool_counts();
    out[0] = c.buffers;
    out[1] = c.images;
    out[2] = c.samplers;
    out[3] = c.shaders;
    out[4] = c.pipelines;
    out[5] = c.views;
}

int vl_sg_frame_index(void) { return static_cast<int>(vl::gfx::frame_index()); }

void vl_gpu_set_sink(void (*sink)(int label, double ms)) { G().sink = sink; }

bool vl_gpu_label(int label, bool flush) {
    if (!vl::gfx::is_valid() || vl::gfx::in_pass()) return false;
    deliver();
    if (!can_measure()) return true;  // no timer queries: the label is taken, no time will come
    Pending p;
    p.label = label;
    p.sink = G().sink;
    p.frame = vl::gfx::frame_index();
    if (flush) {
        p.kind = Pending::segment_label;
        p.segment = vl::gfx::split_gpu_time();
        // Waiting after the split lets the deliver() below find this segment's time within the
        // same call.
        vl::gfx::finish();
    }
    G().pending.push_back(p);
    if (flush) deliver();
    return true;
}

void vl_gpu_frame_probe(void) {
    if (!vl::gfx::is_valid() || vl::gfx::in_pass()) return;
    deliver();
    if (!can_measure()) return;
    Pending p;
    p.kind = Pending::frame_probe;
    p.frame = vl::gfx::frame_index();
    G().pending.push_back(p);
}

double vl_gpu_frame_ms(void) {
    if (vl::gfx::is_valid() && !vl::gfx::in_pass()) deliver();
    return G().last_frame_ms.load(std::memory_order_relaxed);
}

void vl_gpu_frame_begin(void) {
    if (vl::gfx::is_valid() && !vl::gfx::in_pass()) deliver();
}

void* vl_mtl_new_buffer(const void* device, const void* bytes, size_t length) {
    // The device is only tested for null; the upload borrows whichever shared context is free.
    if (!device || !bytes || length == 0) return nullptr;
    return vl::gfx::share::new_buffer(bytes, length);
}
void vl_mtl_release_buffer(const void* buffer) { vl::gfx::share::release(buffer); }
void* vl_mtl_new_texture(const void* device, int format_index, bool cube, int width, int height, int mip_levels,
                         const uint8_t* data, const int row_bytes[], const int level_bytes[]) {
    if (!device || !data || mip_levels < 1 || format_index < 0 || format_index > 4) return nullptr;
    return vl::gfx::share::new_texture(format_index, cube, width, height, mip_levels, data, row_bytes, level_bytes);
}
void vl_mtl_release_texture(const void* texture) { vl::gfx::share::release(texture); }

bool vl_readback_rgba8_mtl(uint32_t image, int width, int height, void* out) {
    if (!vl::gfx::is_valid()) return false;
    return vl::gfx::read_image(vl::gfx::Image{image}, 0, 0, width, height, out);
}

bool vl_mtl_supports_samples(const void*, int count) {
    using vl::gfx::PixelFormat;
    return vl::gfx::is_valid() && vl::gfx::supports_samples(PixelFormat::rgba8, count) &&
           vl::gfx::supports_samples(PixelFormat::rgba16f, count) &&
           vl::gfx::supports_samples(PixelFormat::depth_stencil, count);
}

}
