#include "gpu/arena.h"

#include <algorithm>
#include <cstdio>

#include "platform/gfx.h"
#include "platform/gpu_glue.h"

namespace vl {

namespace {

GpuArena* g_arena = nullptr;
std::vector<GpuPart*> g_parts;
int g_keep = 0;
gfx::Hooks g_prev;  // the set that was installed before ours
bool g_in_hook = false;

void record_made(int kind, uint32_t id) {
    if (id == 0 || g_keep > 0) return;
    if (g_arena) g_arena->record(kind, id);
    for (GpuPart* part : g_parts) part->record(kind, id);
}

// Each hook records, then chains to the set it replaced. The guard keeps a set installed later that
// chains back to ours from running in circles.
void hook_buffer(const gfx::BufferDesc& desc, gfx::Buffer buffer, void*) {
    if (g_in_hook) return;
    g_in_hook = true;
    record_made(kGpuBuffer, buffer.id);
    if (g_prev.make_buffer) g_prev.make_buffer(desc, buffer, g_prev.user);
    g_in_hook = false;
}

void hook_image(const gfx::ImageDesc& desc, gfx::Image image, void*) {
    if (g_in_hook) return;
    g_in_hook = true;
    record_made(kGpuImage, image.id);
    if (g_prev.make_image) g_prev.make_image(desc, image, g_prev.user);
    g_in_hook = false;
}

void hook_view(const gfx::ViewDesc& desc, gfx::View view, void*) {
    if (g_in_hook) return;
    g_in_hook = true;
    record_made(kGpuView, view.id);
    if (g_prev.make_view) g_prev.make_view(desc, view, g_prev.user);
    g_in_hook = false;
}

// The GPU layer forgets its hooks when it is set up anew, so whether ours are in place is asked each time
// a recorder starts rather than remembered once per process.
// The other callbacks of the set found there are kept in place, so that whoever installed them still sees
// those events.
void ensure_hooks() {
    const gfx::Hooks current = gfx::install_hooks({});
    if (current.make_buffer == hook_buffer && current.make_image == hook_image && current.make_view == hook_view) {
        gfx::install_hooks(current);
        return;
    }
    g_prev = current;
    gfx::Hooks ours = current;
    ours.make_buffer = hook_buffer;
    ours.make_image = hook_image;
    ours.make_view = hook_view;
    gfx::install_hooks(ours);
}

void remove_part(GpuPart* part, bool all) {
    for (auto it = g_parts.end(); it != g_parts.begin();) {
        --it;
        if (*it != part) continue;
        it = g_parts.erase(it);
        if (!all) return;
    }
}

template <int Kind, typename Id>
unsigned destroy_kind(GpuRecord& objects, gfx::State (*query)(Id), void (*destroy)(Id)) {
    unsigned n = 0;
    for (auto it = objects.rbegin(); it != objects.rend(); ++it) {
        if (it->first != Kind) continue;
        const Id id{it->second};
        if (query(id) == gfx::State::invalid) continue;
        destroy(id);
        ++n;
    }
    return n;
}

}  // namespace

unsigned gpu_destroy_alive(GpuRecord& objects) {
    // Views name images, so they go first; ids destroyed elsewhere are skipped.
    unsigned n = destroy_kind<kGpuView, gfx::View>(objects, gfx::query_view_state, gfx::destroy_view);
    n += destroy_kind<kGpuImage, gfx::Image>(objects, gfx::query_image_state, gfx::destroy_image);
    n += destroy_kind<kGpuBuffer, gfx::Buffer>(objects, gfx::query_buffer_state, gfx::destroy_buffer);
    objects.clear();
    objects.shrink_to_fit();
    return n;
}

GpuArena::~GpuArena() { close(); }

void GpuArena::open() {
    ensure_hooks();
    if (g_arena == this) return;
    if (g_arena) std::fputs("gpu: an arena is already open (its recording stops)\n", stderr);
    g_arena = this;
}

void GpuArena::close() {
    if (g_arena == this) g_arena = nullptr;
}

bool GpuArena::is_open() const { return g_arena == this; }

unsigned GpuArena::release() {
    close();
    return gpu_destroy_alive(objects);
}

GpuPart::~GpuPart() { remove_part(this, true); }

void GpuPart::begin() {
    ensure_hooks();
    g_parts.push_back(this);
}

void GpuPart::end() { remove_part(this, false); }

bool GpuPart::is_recording() const { return std::find(g_parts.begin(), g_parts.end(), this) != g_parts.end(); }

unsigned GpuPart::release() {
    end();
    return gpu_destroy_alive(objects);
}

GpuKeep::GpuKeep() { ++g_keep; }
GpuKeep::~GpuKeep() { --g_keep; }

void gpu_adopt(int kind, uint32_t id) { record_made(kind, id); }

std::shared_ptr<GpuPart> make_shared_part() {
    return std::shared_ptr<GpuPart>(new GpuPart, [](GpuPart* p) {
        if (gfx::is_valid()) p->release();
        delete p;
    });
}

GpuCounts gpu_alive_of(const GpuRecord& objects) {
    GpuCounts c;
    for (const auto& [kind, id] : objects) {
        if (kind == kGpuBuffer && gfx::query_buffer_state(gfx::Buffer{id}) != gfx::State::invalid) ++c.buffers;
        if (kind == kGpuImage && gfx::query_image_state(gfx::Image{id}) != gfx::State::invalid) ++c.images;
        if (kind == kGpuView && gfx::query_view_state(gfx::View{id}) != gfx::State::invalid) ++c.views;
    }
    return c;
}

std::string GpuCounts::text() const {
    char line[160];
    std::snprintf(line, sizeof line, "buffers %d, images %d, views %d, samplers %d, shaders %d, pipelines %d",
                  buffers, images, views, samplers, shaders, pipelines);
    return line;
}

GpuCounts gpu_counts() {
    int used[6] = {};
    vl_sg_pool_used(used);
    GpuCounts c;
    c.buffers = used[0];
    c.images = used[1];
    c.samplers = used[2];
    c.shaders = used[3];
    c.pipelines = used[4];
    c.views = used[5];
    return c;
}

}  // namespace vl
