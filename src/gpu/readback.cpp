#include "gpu/readback.h"

#include "platform/gpu_glue.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace vl {

bool readback_rgba8(gfx::Image image, int width, int height, std::vector<uint8_t>& out) {
    if (width < 1 || height < 1) {
        out.clear();
        return false;
    }
    out.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    return vl_readback_rgba8_mtl(image.id, width, height, out.data());
}

bool write_png(const std::string& path, int width, int height, const uint8_t* rgba) {
    if (!rgba || width < 1 || height < 1) return false;
    return stbi_write_png(path.c_str(), width, height, 4, rgba, width * 4) != 0;
}

}  // namespace vl
