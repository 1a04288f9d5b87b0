/*
 * Brings parsed NUT textures, raw pixels and image files into GPU images. prepare_texture checks a
 * texture's stored levels against the data, copies them into the order an image wants and, given a
 * device, also tries to build a native texture; make_prepared_texture then points an image
 * description at those bytes. The bytes stay in the PreparedTexture, which therefore has to
 * outlive the image creation. Unusable input comes out as an empty GpuTexture or a false ok.
 */
#include "gpu/texture.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "base/paths.h"
#include "platform/gpu_glue.h"

#include <stb/stb_image.h>

namespace vl {

namespace {

gfx::PixelFormat pixel_format_of(TexFormat f) {
    switch (f) {
        case TexFormat::Bc1: return gfx::PixelFormat::bc1;
        case TexFormat::Bc2: return gfx::PixelFormat::bc2;
        case TexFormat::Bc3: return gfx::PixelFormat::bc3;
        case TexFormat::Bgra8: return gfx::PixelFormat::bgra8;
        // Argb8 has no case and ends here: prepare_texture moves its first byte to the end, which
        // makes the pixels RGBA8 before any upload.
        default: return gfx::PixelFormat::rgba8;
    }
}

// The code of the native texture maker: 0 BC1, 1 BC2, 2 BC3, 3 BGRA8, 4 RGBA8.
int native_code_of(TexFormat f) {
    switch (f) {
        case TexFormat::Bc1: return 0;
        case TexFormat::Bc2: return 1;
        case TexFormat::Bc3: return 2;
        case TexFormat::Bgra8: return 3;
        default: return 4;
    }
}

int level_size(int size, int level) { return std::max(1, size >> level); }

// Levels of the full chain down to 1x1: the most an image of this size can have.
int full_chain(int w, int h) {
    // Halving continues until the longer side is 1: 1360 x 768 gives 11 levels, the shorter side
    // staying at 1 once level_size has clamped it.
    int n = 1;
    for (int s = std::max(w, h); s > 1; s >>= 1) ++n;
    return n;
}

bool add_ok(uint64_t a, uint64_t b, uint64_t& out) { return !__builtin_add_overflow(a, b, &out); }
bool mul_ok(uint64_t a, uint64_t b, uint64_t& out) { return !__builtin_mul_overflow(a, b, &out); }

void make_native(PreparedTexture& p, TexFormat format, const void* device) {
    const NativeLayout layout = native_layout(format, p.width, p.height, p.mips, p.slices);
    // The maker gets pointers and strides but no buffer length, so a layout larger than the buffer
    // is refused first; a total of UINT64_MAX fails here too. Without a native texture the image
    // is made from the pixel bytes.
    if (layout.total > p.pixels.size()) return;
    void* tex = vl_mtl_new_texture(device, native_code_of(format), p.cube, p.width, p.height, p.mips,
                                   p.pixels.data(), layout.row_bytes.data(), layout.image_bytes.data());
    if (!tex) return;
    p.native = std::shared_ptr<const void>(tex, [](const void* t) { vl_mtl_release_texture(t); });
    // The bytes stay: the native texture is taken over by the first image made from this one, and an image
    // made again (or after the native one was given up) uploads them.
}

}  // namespace

uint64_t PreparedNut::bytes() const {
    uint64_t n = 0;
    for (const auto& [id, t] : textures) n += t.bytes;
    return n;
}

NativeLayout native_layout(TexFormat format, int width, int height, int levels, int slices) {
    NativeLayout out;
    levels = std::clamp(levels, 0, gfx::kMaxMips);
    for (int i = 0; i < levels; ++i) {
        const uint64_t w = uint64_t(level_size(width, i)), h = uint64_t(level_size(height, i));
        uint64_t row = 0, rows = 0;
        if (format == TexFormat::Bc1 || format == TexFormat::Bc2 || format == TexFormat::Bc3) {
            const uint64_t block = format == TexFormat::Bc1 ? 8 : 16;
            // Block formats store 4 x 4 texels at a time, and a partly covered block counts whole:
            // width 10 in Bc1 gives 3 blocks, 24 bytes a row.
            row = std::max(block, (w + 3) / 4 * block);
            rows = (h + 3) / 4;
        } else {
            row = std::max<uint64_t>(4, w * 4);
            rows = h;
        }
        const uint64_t image = row * std::max<uint64_t>(1, rows);
        if (image > uint64_t(INT_MAX)) {
            out.total = UINT64_MAX;  // beyond what the maker takes: no native texture
            return out;
        }
        out.row_bytes[i] = int(row);
        out.image_bytes[i] = int(image);
        out.total += image * uint64_t(std::max(1, slices));
    }
    return out;
}

PreparedTexture prepare_texture(const NutTexture& t, const void* device) {
    PreparedTexture p;
    if (!t.data || t.format == TexFormat::Unsupported || t.width <= 0 || t.height <= 0) return p;
    const TexFormat f = t.format;
    const int faces = t.cube ? 6 : 1;
    const int walked = std::clamp(t.levels, 1, gfx::kMaxMips);

    // The stored size of every walked level, and their sum: the stride from one face's chain to the next.
    uint64_t stored[gfx::kMaxMips] = {};
    uint64_t chain = 0;
    for (int i = 0; i < walked; ++i) {
        // A listed size counts only when there are several levels; otherwise, or past the end of
        // the list, the size is computed from the format. A listed size may be larger than that,
        // and the surplus is skipped when copying.
        const bool listed = t.levels > 1 && size_t(i) < t.level_sizes.size();
        stored[i] = listed ? t.level_sizes[i] : nut_level_bytes(f, level_size(t.width, i), level_size(t.height, i));
        if (!add_ok(chain, stored[i], chain)) return p;
    }

    // A level is taken when its stored size holds it and every face of it lies inside the data. Levels
    // past 1x1 cannot be made into an image, so the walk stops there too.
    const int usable = std::min(walked, full_chain(t.width, t.height));
    uint64_t level_bytes[gfx::kMaxMips] = {};
    uint64_t at = 0;  // O_i: stored sizes of the levels before i
    int levels = 0;
    for (int i = 0; i < usable; ++i) {
        const uint64_t L = nut_level_bytes(f, level_size(t.width, i), level_size(t.height, i));
        uint64_t last_face = 0, end = 0;
        // Checking the last face is enough, since the faces before it start lower. The offsets
        // build on sizes from the file, so each step is tested for overflow before end is compared
        // with the data size.
        const bool fits = L > 0 && stored[i] >= L && mul_ok(uint64_t(faces - 1), chain, last_face) &&
                          add_ok(at, last_face, end) && add_ok(end, L, end) && end <= t.data_size;
        // Stopping at the first misfit keeps the taken levels a gapless chain from level 0.
        if (!fits) break;
        level_bytes[i] = L;
        levels = i + 1;
        at += stored[i];  // cannot overflow: at most `chain`
    }
    if (levels == 0) return p;

    uint64_t total = 0;
    for (int i = 0; i < levels; ++i) total += level_bytes[i] * uint64_t(faces);  // each face lies in the data
    p.pixels.resize(total);
    uint64_t src = 0, dst = 0;
    for (int i = 0; i < levels; ++i) {
        // The file keeps each face's whole chain together, while the image wants each level's
        // faces together. With stored sizes 128 and 32 the chain is 160, so face 5 of level 1 is
        // read at 128 + 5 * 160 = 928.
        for (int k = 0; k < faces; ++k) {
            std::memcpy(p.pixels.data() + dst + uint64_t(k) * level_bytes[i], t.data + src + uint64_t(k) * chain,
                        level_bytes[i]);
        }
        dst += level_bytes[i] * uint64_t(faces);
        src += stored[i];
    }
    if (f == TexFormat::Argb8) {
        // The first byte of each pixel belongs last.
        for (size_t i = 0; i + 4 <= p.pixels.size(); i += 4) {
            const uint8_t first = p.pixels[i];
            p.pixels[i] = p.pixels[i + 1];
            p.pixels[i + 1] = p.pixels[i + 2];
            p.pixels[i + 2] = p.pixels[i + 3];
            p.pixels[i + 3] = first;
        }
    }

    p.type = t.cube ? gfx::ImageType::cube : gfx::ImageType::image2d;
    p.format = pixel_format_of(f);
    p.slices = faces;
    p.mips = levels;
    p.width = t.width;
    p.height = t.height;
    p.cube = t.cube;
    p.ok = true;
    p.bytes = p.pixels.size();
    // Comes after the byte move and the size fields, all of which make_native reads. If it fails,
    // p stays ok with a null native pointer.
    if (device) make_native(p, f, device);
    return p;
}

GpuTexture make_prepared_texture(const PreparedTexture& p) {
    GpuTexture out;
    if (!p.ok || p.mips < 1 || p.mips > gfx::kMaxMips) return out;
    gfx::ImageDesc d;
    d.type = p.type;
    d.width = p.width;
    d.height = p.height;
    d.num_mipmaps = p.mips;
    d.format = p.format;
    size_t at = 0;
    for (int i = 0; i < p.mips; ++i) {
        // The sizes are worked out again by the GPU layer's own rule; when they ask for more than
        // was prepared, the result is empty rather than a read past the buffer.
        const size_t n = gfx::image_level_bytes(p.format, level_size(p.width, i), level_size(p.height, i)) *
                         size_t(std::max(1, p.slices));
        if (at + n > p.pixels.size()) return out;
        d.data.mip_levels[i] = {p.pixels.data() + at, n};
        at += n;
    }
    d.native = p.native.get();
    out.image = gfx::make_image(d);
    if (out.image.id == 0) return out;
    gfx::ViewDesc v;
    v.type = gfx::ViewType::texture;
    v.image = out.image;
    out.view = gfx::make_view(v);
    out.width = p.width;
    out.height = p.height;
    out.cube = p.cube;
    return out;
}

GpuTexture make_texture(const NutTexture& t) { return make_prepared_texture(prepare_texture(t, nullptr)); }

GpuTexture make_texture_rgba(int width, int height, const uint8_t* rgba) {
    GpuTexture out;
    if (!rgba || width < 1 || height < 1) return out;
    gfx::ImageDesc d;
    d.width = width;
    d.height = height;
    d.format = gfx::PixelFormat::rgba8;
    // Widening to size_t before multiplying keeps a large image from overflowing int.
    d.data.mip_levels[0] = {rgba, size_t(width) * size_t(height) * 4};
    out.image = gfx::make_image(d);
    if (out.image.id == 0) return out;
    gfx::ViewDesc v;
    v.image = out.image;
    out.view = gfx::make_view(v);
    out.width = width;
    out.height = height;
    return out;
}

GpuTexture make_solid(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    uint8_t px[64];
    for (int i = 0; i < 16; ++i) {
        px[4 * i] = r;
        px[4 * i + 1] = g;
        px[4 * i + 2] = b;
        px[4 * i + 3] = a;
    }
    return make_texture_rgba(4, 4, px);
}

bool load_image_texture(const std::string& path, GpuTexture& out) {
    int w = 0, h = 0, n = 0;
    std::FILE* f = fopen_read(path);
    // The 4 asks stb_image for four channels whatever the file holds, so n is not used afterwards.
    // A result of true reports a decoded file: out can still be empty if the GPU image was not
    // made.
    stbi_uc* px = f ? stbi_load_from_file(f, &w, &h, &n, 4) : nullptr;
    if (f) std::fclose(f);
    if (!px) return false;
    out = make_texture_rgba(w, h, px);
    stbi_image_free(px);
    return true;
}

// Copies of a GpuTexture share the same ids, and t keeps its ids after this call, so no copy may
// be used afterwards.
void destroy_texture(const GpuTexture& t) {
    gfx::destroy_view(t.view);
    gfx::destroy_image(t.image);
}

std::shared_ptr<PreparedNut> prepare_nut(const std::string& path, const void* device) {
    auto out = std::make_shared<PreparedNut>();
    std::vector<NutFile> entries;
    if (!nut_load_all(path, entries)) return out;
    out->ok = true;
    // Failed textures stay in the list, so its first first_count items are exactly the first
    // entry's textures.
    out->first_count = entries.empty() ? 0 : entries.front().textures.size();
    size_t n = 0;
    for (const NutFile& e : entries) n += e.textures.size();
    out->textures.reserve(n);
    for (const NutFile& e : entries)
        for (const NutTexture& t : e.textures) out->textures.emplace_back(t.id, prepare_texture(t, device));
    return out;
}

}  // namespace vl
