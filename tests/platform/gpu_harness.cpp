#include "gpu_harness.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "platform/gl_api.h"
#include "platform/window.h"

// Under ThreadSanitizer: Mesa's software renderer is not instrumented, so the locks it takes inside one shared
// GL namespace are invisible, and its own allocations handed from one loading thread to another (freed by one
// after another filled them) read as races in the driver. Only calls made from the driver are left out; every
// access of our code is still checked.
extern "C" const char* __tsan_default_suppressions() { return "called_from_lib:swrast_dri.so\n"; }

namespace vl::test {

namespace {

// Mesa and SDL unload their GL libraries when the context goes, which leaves LeakSanitizer with frames of
// unmapped modules that no suppression can name. Keeping them loaded lets it see their memory as reachable.
void pin_gl_libraries() {
    static const char* const kLibs[] = {"libEGL.so.1", "libEGL_mesa.so.0", "libGLdispatch.so.0", "libglapi.so.0",
                                        "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"};
    for (const char* lib : kLibs) dlopen(lib, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
}

struct SharedWindow {
    bool tried = false;
    bool ok = false;
    std::string error;
};

SharedWindow& shared() {
    static SharedWindow w;
    return w;
}

// Pins the GL libraries before any test opens a window; at the end, checks for leaks and closes the shared
// window.
class GlEnvironment : public ::testing::Environment {
public:
    void SetUp() override { pin_gl_libraries(); }
    void TearDown() override {
        check_leaks_now();
        if (shared().ok) window::close();
    }

private:
    // The leak check stops every thread of the process and reads their stacks and thread-local blocks. At
    // exit it would meet the software renderer's threads while they end (the driver's teardown and exit
    // handlers end them), reading what an ending thread frees, and its tracer dies of that now and then.
    // Here every test has run and freed what it made, and the driver's threads wait for work (they end only
    // with the window's display, below, or at exit): the same check, with the same suppressions, meets no
    // ending thread. Once run, the check is not run again at exit.
    static void check_leaks_now() {
#if defined(__SANITIZE_ADDRESS__)
        __lsan_do_leak_check();
#endif
    }
};

const auto* const g_env = ::testing::AddGlobalTestEnvironment(new GlEnvironment);

}  // namespace

bool gl_window(std::string* error, int width, int height) {
    SharedWindow& w = shared();
    const bool other_size = w.ok && window::is_open() && (window::width() != width || window::height() != height);
    if (!w.tried || (w.ok && !window::is_open()) || other_size) {  // a window test may have closed it
        w.tried = true;
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        window::Desc d;
        d.title = "gfx tests";
        d.width = width;
        d.height = height;
        d.hidden = true;
        w.ok = window::open(d, &w.error);
    }
    if (error) *error = w.error;
    return w.ok;
}

GfxScope::GfxScope(gfx::Backend backend, gfx::Desc desc, int window_w, int window_h) {
    gl_ = backend == gfx::Backend::gl;
    std::string error;
    if (gl_ && !gl_window(&error, window_w, window_h)) {
        ADD_FAILURE() << "no OpenGL window: " << error;
        return;
    }
    desc.backend = backend;
    ok_ = gfx::setup(desc);
    if (!ok_) ADD_FAILURE() << "the GPU layer did not set up";
}

GfxScope::~GfxScope() {
    if (ok_ && gl_) {
        EXPECT_EQ(gl_error(), 0u) << "a GL error was left over";
    }
    gfx::shutdown();
}

unsigned gl_error() { return gl::GetError ? gl::GetError() : 0u; }

Target make_target(int w, int h, gfx::PixelFormat format, int samples) {
    Target t;
    t.width = w;
    t.height = h;
    gfx::ImageDesc d;
    d.width = w;
    d.height = h;
    d.format = format;
    if (samples > 1) {
        d.color_attachment = true;
        d.sample_count = samples;
        t.msaa = gfx::make_image(d);
        d.color_attachment = false;
        d.resolve_attachment = true;
        d.sample_count = 1;
        t.image = gfx::make_image(d);
        t.color = gfx::make_view({gfx::ViewType::color_attachment, t.msaa});
        t.resolve = gfx::make_view({gfx::ViewType::resolve_attachment, t.image});
    } else {
        d.color_attachment = true;
        t.image = gfx::make_image(d);
        t.color = gfx::make_view({gfx::ViewType::color_attachment, t.image});
    }
    t.texture = gfx::make_view({gfx::ViewType::texture, t.image});
    return t;
}

gfx::View make_depth(int w, int h, int samples) {
    gfx::ImageDesc d;
    d.width = w;
    d.height = h;
    d.format = gfx::PixelFormat::depth_stencil;
    d.depth_stencil_attachment = true;
    d.sample_count = samples;
    return gfx::make_view({gfx::ViewType::depth_stencil_attachment, gfx::make_image(d)});
}

gfx::Shader plain_shader(const char* vs, const char* fs) {
    gfx::ShaderDesc d;
    d.vertex_source = vs;
    d.fragment_source = fs;
    return gfx::make_shader(d);
}

std::vector<uint8_t> read_rgba(gfx::Image image, int w, int h) {
    std::vector<uint8_t> out(static_cast<size_t>(w) * h * 4);
    if (!gfx::read_image(image, 0, 0, w, h, out.data())) out.clear();
    return out;
}

Rgba pixel(const std::vector<uint8_t>& rgba, int w, int x, int y) {
    const size_t i = (static_cast<size_t>(y) * w + x) * 4;
    if (i + 3 >= rgba.size()) return {-1, -1, -1, -1};
    return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
}

std::string picture(const std::vector<uint8_t>& rgba, int w, int h) {
    std::string s = "\n";
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const Rgba p = pixel(rgba, w, x, y);
            char c = '.';
            if (p.r > 127 && p.g <= 127 && p.b <= 127) c = 'R';
            else if (p.g > 127 && p.r <= 127 && p.b <= 127) c = 'G';
            else if (p.b > 127 && p.r <= 127 && p.g <= 127) c = 'B';
            else if (p.r > 127 && p.g > 127 && p.b > 127) c = 'W';
            else if (p.r > 0 || p.g > 0 || p.b > 0) c = '+';
            s += c;
        }
        s += '\n';
    }
    return s;
}

}  // namespace vl::test
