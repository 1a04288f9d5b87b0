// What the GPU-layer tests share: a hidden window with an OpenGL context (Mesa's software renderer through
// SDL's offscreen driver), a per-test set-up of the GPU layer that fails the test when GL errors are left
// over, and small builders for targets, shaders and read-back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gfx.h"

namespace vl::test {

// Opens the shared hidden window on first use (again after a test closed it, or at another size: the
// offscreen driver does not resize a window's GL surface); false, with the reason, when there is no GL.
bool gl_window(std::string* error = nullptr, int width = 64, int height = 64);

// Sets the GPU layer up on one backend for the life of the object (the GL backend opens the shared window
// first). On destruction it adds a test failure for any GL error still queued, then shuts the layer down.
class GfxScope {
public:
    explicit GfxScope(gfx::Backend backend, gfx::Desc desc = {}, int window_w = 64, int window_h = 64);
    ~GfxScope();
    GfxScope(const GfxScope&) = delete;
    GfxScope& operator=(const GfxScope&) = delete;
    bool ok() const { return ok_; }

private:
    bool ok_ = false;
    bool gl_ = false;
};

// The next GL error (0 when none).
unsigned gl_error();

// A render target: a colour image with a colour view and a texture view, and for sample counts above 1 a
// resolve image (the one that is sampled and read) with its resolve view.
struct Target {
    gfx::Image image;    // single-sample: what passes sample and read_image reads
    gfx::Image msaa;     // multisampled colour, or 0
    gfx::View color;     // colour-attachment view (of msaa when multisampled)
    gfx::View resolve;   // resolve view of image, or 0
    gfx::View texture;   // texture view of image
    int width = 0, height = 0;
};
Target make_target(int w, int h, gfx::PixelFormat format = gfx::PixelFormat::rgba8, int samples = 1);
// A depth-stencil image and its attachment view.
gfx::View make_depth(int w, int h, int samples = 1);

// A shader from GLSL 330 sources with no uniforms or textures.
gfx::Shader plain_shader(const char* vs, const char* fs);

// Reads a single-sample RGBA8 image whole (empty when it fails).
std::vector<uint8_t> read_rgba(gfx::Image image, int w, int h);
// The RGBA of pixel (x, y) of a read-back picture of width w.
struct Rgba {
    int r = 0, g = 0, b = 0, a = 0;
    bool operator==(const Rgba&) const = default;
};
Rgba pixel(const std::vector<uint8_t>& rgba, int w, int x, int y);
// A picture as text, one character per pixel by `legend` (for failure messages).
std::string picture(const std::vector<uint8_t>& rgba, int w, int h);

}  // namespace vl::test
