/*
 * Copies an image's pixels into memory and encodes RGBA8 pixels as PNG, in memory or on through to
 * a file.
 */
#include "gpu/readback.h"

#include "base/paths.h"
#include "platform/gpu_glue.h"

#include <stb/stb_image_write.h>

namespace vl {

bool readback_rgba8(gfx::Image image, int width, int height, std::vector<uint8_t>& out) {
    if (width < 1 || height < 1) {
        out.clear();
        return false;
    }
    out.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    return vl_readback_rgba8_mtl(image.id, width, height, out.data());
}

// The encoder delivers the file in pieces, which the callback appends to `out`. Null pixels or a
// size below 1 give false with `out` empty.
bool png_bytes(int width, int height, const uint8_t* rgba, std::string& out) {
    out.clear();
    if (!rgba || width < 1 || height < 1) return false;
    const auto add = [](void* context, void* data, int size) {
        if (size > 0) static_cast<std::string*>(context)->append(static_cast<const char*>(data), size_t(size));
    };
    return stbi_write_png_to_func(add, &out, width, height, 4, rgba, width * 4) != 0 && !out.empty();
}

bool write_png(const std::string& path, int width, int height, const uint8_t* rgba) {
    // Made in memory first: the file is written, and its close checked, by one writer that misses nothing.
    std::string png;
    // A failed encoding stops here, so the file at `path` is not touched.
    return png_bytes(width, height, rgba, png) && write_in_place(path, png);
}

}  // namespace vl
