#include "platform/gl_share.h"

#include <GL/glcorearb.h>
#include <SDL2/SDL.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <vector>

#include "platform/gl_api.h"

#ifndef GL_COMPRESSED_RGBA_S3TC_DXT1_EXT
#define GL_COMPRESSED_RGBA_S3TC_DXT1_EXT 0x83F1
#define GL_COMPRESSED_RGBA_S3TC_DXT3_EXT 0x83F2
#define GL_COMPRESSED_RGBA_S3TC_DXT5_EXT 0x83F3
#endif

namespace vl::gfx::share {

namespace {

using namespace vl::gl;

// What a handle of the native makers points at. Written by the loading thread before the handle is
// returned; afterwards only `name` changes (once, by the taker or the release).
struct Object {
    bool texture = false;
    int format = 0;
    bool cube = false;
    int width = 0, height = 0, mips = 0;
    size_t size = 0;
    std::atomic<GLuint> name{0};
};

struct Counts {
    std::atomic<uint64_t> made[2]{};     // by the loading threads: buffers, textures
    std::atomic<uint64_t> taken[2]{};    // of those, taken over by the render thread
    std::atomic<uint64_t> render[2]{};   // uploaded by the render thread itself
};

// A loading thread's context and the hidden window it is made current with: a context cannot be current
// in two threads at once, nor may the window's surface, and not every driver takes a context without one.
struct Slot {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
};

struct Pool {
    std::mutex m;
    std::condition_variable cv;
    std::vector<Slot> free;
    int all = 0;        // contexts made, free or borrowed
    bool open = false;  // borrowing allowed
    std::atomic<void*> device{nullptr};
    Counts counts;
};

// Never destroyed: a loading thread still running at exit may release into it.
Pool& P() {
    static auto* p = new Pool;
    return *p;
}

// A context made current on this thread for one piece of work, or nothing when none is open. Only for
// threads without a context of their own (the render thread uploads through its own).
class Borrowed {
public:
    Borrowed() {
        Pool& p = P();
        std::unique_lock<std::mutex> lock(p.m);
        p.cv.wait(lock, [&] { return !p.open || !p.free.empty(); });
        if (!p.open) return;
        slot_ = p.free.back();
        p.free.pop_back();
        lock.unlock();
        if (SDL_GL_MakeCurrent(slot_.window, slot_.context) != 0) give_back();
    }
    ~Borrowed() {
        if (!slot_.context) return;
        SDL_GL_MakeCurrent(nullptr, nullptr);
        give_back();
    }
    Borrowed(const Borrowed&) = delete;
    Borrowed& operator=(const Borrowed&) = delete;
    explicit operator bool() const { return slot_.context != nullptr; }

private:
    void give_back() {
        Pool& p = P();
        {
            std::lock_guard<std::mutex> lock(p.m);
            p.free.push_back(slot_);
        }
        slot_ = {};
        p.cv.notify_all();
    }
    Slot slot_;
};

void drain_errors() {
    for (int i = 0; i < 32 && GetError() != GL_NO_ERROR; ++i) {
    }
}

// Waits until the GPU has run the work issued on this context; false when the wait failed.
bool fenced() {
    GLsync fence = FenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    if (!fence) return false;
    GLenum r = GL_TIMEOUT_EXPIRED;
    for (int i = 0; i < 600 && r == GL_TIMEOUT_EXPIRED; ++i)  // a minute at most: a hung driver gives up here
        r = ClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, 100'000'000);
    DeleteSync(fence);
    return r == GL_ALREADY_SIGNALED || r == GL_CONDITION_SATISFIED;
}

struct Format {
    GLenum internal, format;
    bool compressed;
};

Format format_of(int index) {
    switch (index) {
        case 0: return {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, true};
        case 1: return {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, true};
        case 2: return {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, true};
        case 3: return {GL_RGBA8, GL_BGRA, false};
        default: return {GL_RGBA8, GL_RGBA, false};
    }
}

// Whether every level's stated sizes hold its pixels, so that the upload reads no byte beyond them.
bool levels_fit(int format_index, int width, int height, int mips, const int row_bytes[], const int level_bytes[]) {
    const bool compressed = format_of(format_index).compressed;
    const int64_t block = format_index == 0 ? 8 : 16;
    for (int m = 0; m < mips; ++m) {
        const int64_t w = std::max(1, width >> m), h = std::max(1, height >> m);
        const int64_t need = compressed ? (w + 3) / 4 * ((h + 3) / 4) * block : row_bytes[m] * (h - 1) + w * 4;
        if ((!compressed && row_bytes[m] < w * 4) || level_bytes[m] < need) return false;
    }
    return true;
}

void upload_texture(const Object& o, const uint8_t* data, const int row_bytes[], const int level_bytes[]) {
    const Format f = format_of(o.format);
    const GLenum target = o.cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
    BindTexture(target, o.name.load());
    TexParameteri(target, GL_TEXTURE_BASE_LEVEL, 0);
    TexParameteri(target, GL_TEXTURE_MAX_LEVEL, o.mips - 1);
    PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const uint8_t* at = data;
    for (int m = 0; m < o.mips; ++m) {
        const int w = std::max(1, o.width >> m), h = std::max(1, o.height >> m);
        // Rows longer than the level's pixels are skipped over (uncompressed formats only have rows of pixels).
        PixelStorei(GL_UNPACK_ROW_LENGTH, f.compressed || row_bytes[m] == w * 4 ? 0 : row_bytes[m] / 4);
        for (int face = 0; face < (o.cube ? 6 : 1); ++face) {
            const GLenum t = o.cube ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<GLenum>(face) : GL_TEXTURE_2D;
            if (f.compressed)
                CompressedTexImage2D(t, m, f.internal, w, h, 0, level_bytes[m], at);
            else
                TexImage2D(t, m, static_cast<GLint>(f.internal), w, h, 0, f.format, GL_UNSIGNED_BYTE, at);
            at += level_bytes[m];
        }
    }
    PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    BindTexture(target, 0);
}

// The object once its upload ran whole; else its name is deleted and nothing is handed out.
void* finished(Object* o, bool texture) {
    const bool ok = GetError() == GL_NO_ERROR && fenced();
    if (!ok) {
        const GLuint name = o->name.load();
        if (texture) DeleteTextures(1, &name);
        else DeleteBuffers(1, &name);
        delete o;
        return nullptr;
    }
    P().counts.made[texture].fetch_add(1, std::memory_order_relaxed);
    return o;
}

GLuint take(const void* object) {
    auto* o = const_cast<Object*>(static_cast<const Object*>(object));
    const GLuint name = o->name.exchange(0);
    if (name) P().counts.taken[o->texture].fetch_add(1, std::memory_order_relaxed);
    return name;
}

void destroy(const std::vector<Slot>& slots) {
    for (const Slot& slot : slots) {
        if (slot.context) SDL_GL_DeleteContext(slot.context);
        if (slot.window) SDL_DestroyWindow(slot.window);
    }
}

}  // namespace

bool open(int count, std::string* why) {
    close();
    auto refuse = [&](const std::string& reason) {
        if (why) *why = reason;
        return false;
    };
    SDL_Window* window = SDL_GL_GetCurrentWindow();
    SDL_GLContext main = SDL_GL_GetCurrentContext();
    if (!window || !main) return refuse("no window context is current");
    if (count < 1) return refuse("no context was asked for");
    std::vector<Slot> made;
    std::string reason;
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
    for (int i = 0; i < count && reason.empty(); ++i) {
        Slot slot;
        slot.window = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (slot.window) slot.context = SDL_GL_CreateContext(slot.window);  // current from here on
        if (!slot.context) reason = std::string("a shared context could not be made: ") + SDL_GetError();
        // A driver may take the context without making it current; a current one names its renderer.
        else if (SDL_GL_MakeCurrent(slot.window, slot.context) != 0 || !GetString(GL_RENDERER))
            reason = std::string("a shared context cannot be made current: ") + SDL_GetError();
        made.push_back(slot);
        SDL_GL_MakeCurrent(window, main);  // the next one shares with the window's again
    }
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
    if (!reason.empty()) {
        destroy(made);
        SDL_GL_MakeCurrent(window, main);
        return refuse(reason);
    }
    Pool& p = P();
    {
        std::lock_guard<std::mutex> lock(p.m);
        p.free = std::move(made);
        p.all = static_cast<int>(p.free.size());
        p.open = true;
    }
    for (auto& n : p.counts.made) n = 0;
    for (auto& n : p.counts.taken) n = 0;
    for (auto& n : p.counts.render) n = 0;
    p.device = &p;
    return true;
}

void close() {
    Pool& p = P();
    std::vector<Slot> all;
    {
        std::unique_lock<std::mutex> lock(p.m);
        if (!p.open) return;
        p.open = false;
        p.device = nullptr;
        p.cv.notify_all();
        p.cv.wait(lock, [&] { return static_cast<int>(p.free.size()) == p.all; });
        all.swap(p.free);
        p.all = 0;
    }
    SDL_Window* window = SDL_GL_GetCurrentWindow();
    SDL_GLContext main = SDL_GL_GetCurrentContext();
    destroy(all);
    if (window && main) SDL_GL_MakeCurrent(window, main);
    const Counts& n = p.counts;
    std::fprintf(stderr,
                 "gfx: uploads on the loading threads: %llu textures, %llu buffers (%llu and %llu taken over); "
                 "on the render thread: %llu textures, %llu buffers\n",
                 static_cast<unsigned long long>(n.made[1].load()), static_cast<unsigned long long>(n.made[0].load()),
                 static_cast<unsigned long long>(n.taken[1].load()), static_cast<unsigned long long>(n.taken[0].load()),
                 static_cast<unsigned long long>(n.render[1].load()),
                 static_cast<unsigned long long>(n.render[0].load()));
}

void* device() { return P().device.load(); }

void* new_texture(int format_index, bool cube, int width, int height, int mip_levels, const uint8_t* data,
                  const int row_bytes[], const int level_bytes[]) {
    if (!data || !row_bytes || !level_bytes || format_index < 0 || format_index > 4 || mip_levels < 1 ||
        mip_levels > 16 || width < 1 || height < 1 || (cube && width != height) ||
        !levels_fit(format_index, width, height, mip_levels, row_bytes, level_bytes))
        return nullptr;
    if (SDL_GL_GetCurrentContext()) return nullptr;  // a thread with a context uploads through the GPU layer
    Borrowed ctx;
    if (!ctx) return nullptr;
    drain_errors();
    auto* o = new Object;
    o->texture = true;
    o->format = format_index;
    o->cube = cube;
    o->width = width;
    o->height = height;
    o->mips = mip_levels;
    GLuint name = 0;
    GenTextures(1, &name);
    o->name = name;
    upload_texture(*o, data, row_bytes, level_bytes);
    return finished(o, true);
}

void* new_buffer(const void* bytes, size_t length) {
    if (!bytes || length == 0) return nullptr;
    if (SDL_GL_GetCurrentContext()) return nullptr;  // a thread with a context uploads through the GPU layer
    Borrowed ctx;
    if (!ctx) return nullptr;
    drain_errors();
    auto* o = new Object;
    o->size = length;
    GLuint name = 0;
    GenBuffers(1, &name);
    o->name = name;
    BindBuffer(GL_ARRAY_BUFFER, name);
    BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(length), bytes, GL_STATIC_DRAW);
    BindBuffer(GL_ARRAY_BUFFER, 0);
    return finished(o, false);
}

void release(const void* object) {
    if (!object) return;
    auto* o = const_cast<Object*>(static_cast<const Object*>(object));
    const GLuint name = o->name.exchange(0);
    const bool texture = o->texture;
    delete o;
    if (!name) return;
    // The render thread's own context shares the names; any other thread borrows one. With none open any
    // more the name goes with the contexts that share it.
    auto drop = [&] {
        if (texture) DeleteTextures(1, &name);
        else DeleteBuffers(1, &name);
    };
    if (SDL_GL_GetCurrentContext()) {
        drop();
        return;
    }
    Borrowed ctx;
    if (ctx) drop();
}

uint32_t take_texture(const void* object, int format_index, bool cube, int width, int height, int mip_levels) {
    const auto* o = static_cast<const Object*>(object);
    if (!o || !o->texture || o->format != format_index || o->cube != cube || o->width != width ||
        o->height != height || o->mips != mip_levels)
        return 0;
    return take(object);
}

uint32_t take_buffer(const void* object, size_t size) {
    const auto* o = static_cast<const Object*>(object);
    if (!o || o->texture || o->size != size) return 0;
    return take(object);
}

void note_render_upload(bool texture) { P().counts.render[texture].fetch_add(1, std::memory_order_relaxed); }

}  // namespace vl::gfx::share
