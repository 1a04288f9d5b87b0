#include "gpu/readback.h"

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

bool write_png(const std::string& path, int width, int height, const uint8_t* rgba) {
    if (!rgba || width < 1 || height < 1) return false;
    return stbi_write_png(path.c_str(), width, height, 4, rgba, width * 4) != 0;
}

}  // namespace vl
