// The one copy of the PNG/JPEG/TGA reader and the PNG writer (stb) that the program and its tests link.
// Callers include <stb/stb_image.h> or <stb/stb_image_write.h> for the declarations only.
#include <zlib.h>

#include <cstdlib>

// The PNG writer deflates through zlib: its own deflate searches far longer for a slightly smaller file.
static unsigned char* vl_png_deflate(unsigned char* data, int len, int* out_len, int quality) {
    uLongf size = compressBound(static_cast<uLong>(len));
    auto* out = static_cast<unsigned char*>(std::malloc(size));
    if (!out) return nullptr;
    const int level = quality < 1 ? Z_DEFAULT_COMPRESSION : (quality > 9 ? 9 : quality);
    if (compress2(out, &size, data, static_cast<uLong>(len), level) != Z_OK) {
        std::free(out);
        return nullptr;
    }
    *out_len = static_cast<int>(size);
    return out;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>
#define STBIW_ZLIB_COMPRESS vl_png_deflate
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop
