// GPU textures: an image of the GPU layer plus its texture view, with its size. Made from the game's NUT
// textures, raw RGBA8 pixels, one colour or an image file. The NUT path is split in two so that the costly
// half runs on worker threads: prepare_texture turns a parsed texture into a PreparedTexture (CPU work
// only, any thread) and make_prepared_texture turns that into GPU objects (render thread). Textures do not
// own their GPU objects: the arena or part that recorded them destroys them (see gpu/arena.h).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "data/nut.h"
#include "platform/gfx.h"

namespace vl {

struct GpuTexture {
    gfx::Image image;  // 0: none (the texture is "empty")
    gfx::View view;    // texture view of image
    int32_t width = 0;
    int32_t height = 0;
    bool cube = false;
    int32_t tag = 1;   // set to 1 by every maker; nothing reads it

    bool empty() const { return image.id == 0; }
};

// One NUT texture ready to become a GPU image. Move-only: it owns its pixel bytes.
struct PreparedTexture {
    gfx::ImageType type = gfx::ImageType::image2d;
    gfx::PixelFormat format = gfx::PixelFormat::none;
    int slices = 0;   // 6 for a cube, else 1
    int mips = 0;
    std::vector<uint8_t> pixels;       // the levels back to back, level 0 first; in a level its faces in order
    std::shared_ptr<const void> native;  // a native texture made on the worker, when a device was given
    int32_t width = 0, height = 0;
    bool cube = false;
    bool ok = false;
    uint64_t bytes = 0;                // all levels and faces

    PreparedTexture() = default;
    PreparedTexture(PreparedTexture&&) noexcept = default;
    PreparedTexture& operator=(PreparedTexture&&) noexcept = default;
    PreparedTexture(const PreparedTexture&) = delete;
    PreparedTexture& operator=(const PreparedTexture&) = delete;
};

// Every texture of a NUT (or XMD-of-NUT) file, prepared: (texture id, texture) in file order, entry by
// entry, failed ones included (their ok is false).
struct PreparedNut {
    std::vector<std::pair<uint32_t, PreparedTexture>> textures;
    bool ok = false;           // the file was read and parsed
    uint64_t first_count = 0;  // textures of the file's first entry
    uint64_t bytes() const;
};

// The row and image strides a native texture is filled with, per level (see prepare_texture).
struct NativeLayout {
    std::array<int, gfx::kMaxMips> row_bytes{};
    std::array<int, gfx::kMaxMips> image_bytes{};
    uint64_t total = 0;  // sum over levels of image bytes times slices
};
NativeLayout native_layout(TexFormat format, int width, int height, int levels, int slices);

// Any thread. With a native device (gfx::native_device()) the texture is also uploaded here, on the calling
// thread, for the render thread to take over. The levels are walked as the file stores them (faces one after another, each with its whole
// chain); the first level that does not fit ends the walk, and a level 0 that does not fit gives no
// texture. At most 16 levels, and never more than the full chain down to 1x1.
PreparedTexture prepare_texture(const NutTexture& t, const void* device);
// Render thread: the image and its view; empty when `ok` is false or the image cannot be made.
GpuTexture make_prepared_texture(const PreparedTexture& p);
GpuTexture make_texture(const NutTexture& t);
// RGBA8, one level, width * height * 4 bytes.
GpuTexture make_texture_rgba(int width, int height, const uint8_t* rgba);
// A 4x4 RGBA8 image of one colour.
GpuTexture make_solid(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
// A PNG, JPEG or other image file read as RGBA8; false, with `out` untouched, when it cannot be read.
bool load_image_texture(const std::string& path, GpuTexture& out);
// Destroys the view, then the image (ids 0 skipped).
void destroy_texture(const GpuTexture& t);

// Any thread: every entry of the file, prepared. Never null; `ok` false and no textures when the file
// cannot be read or parsed.
std::shared_ptr<PreparedNut> prepare_nut(const std::string& path, const void* device);

}  // namespace vl
