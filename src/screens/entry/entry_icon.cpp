/*
 * Turns a car's icon file into a plate picture of fixed size and keeps the texture for the rest of
 * the run. car_icon_texture looks in its cache and on a miss loads the file, decodes BC3 blocks to
 * RGBA, has the visible part scaled, centred and flipped, and makes a texture of it. If a step
 * yields nothing it falls back to the decoded picture, then to the file's own texture. The cache
 * is a static map without a lock, so calls must not overlap across threads.
 */
#include "screens/entry/entry_icon.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "data/folders.h"
#include "data/nut.h"
#include "gpu/arena.h"

namespace vl {

namespace {

// Whole-number scaling that maps 0 to 0 and the top value to 255; a 5-bit 16 becomes 131.
void rgb565(uint16_t c, int out[3]) {
    out[0] = ((c >> 11) & 31) * 255 / 31;
    out[1] = ((c >> 5) & 63) * 255 / 63;
    out[2] = (c & 31) * 255 / 31;
}

void decode_block(const uint8_t* b, uint8_t px[16][4]) {
    int alpha[8];
    alpha[0] = b[0];
    alpha[1] = b[1];
    // The order of the two end values picks the mode. 200 and 60 give six blends, the first
    // (6*200+60)/7 = 180; otherwise there are four blends plus fixed 0 and 255.
    if (alpha[0] > alpha[1]) {
        for (int i = 1; i < 7; ++i) alpha[i + 1] = ((7 - i) * alpha[0] + i * alpha[1]) / 7;
    } else {
        for (int i = 1; i < 5; ++i) alpha[i + 1] = ((5 - i) * alpha[0] + i * alpha[1]) / 5;
        alpha[6] = 0;
        alpha[7] = 255;
    }
    uint64_t abits = 0;
    // 48 bits, lowest byte first, three per pixel.
    for (int i = 0; i < 6; ++i) abits |= uint64_t(b[2 + i]) << (8 * i);
    const uint16_t c0 = uint16_t(b[8] | (b[9] << 8)), c1 = uint16_t(b[10] | (b[11] << 8));
    int col[4][3];
    rgb565(c0, col[0]);
    rgb565(c1, col[1]);
    for (int k = 0; k < 3; ++k) {
        // BC3 has four colours whichever end colour is larger, unlike BC1, so c0 and c1 aren't
        // compared.
        col[2][k] = (2 * col[0][k] + col[1][k]) / 3;
        col[3][k] = (col[0][k] + 2 * col[1][k]) / 3;
    }
    const uint32_t cbits = uint32_t(b[12] | (b[13] << 8) | (b[14] << 16) | (uint32_t(b[15]) << 24));
    for (int i = 0; i < 16; ++i) {
        const int ci = (cbits >> (2 * i)) & 3;
        for (int k = 0; k < 3; ++k) px[i][k] = uint8_t(col[ci][k]);
        px[i][3] = uint8_t(alpha[(abits >> (3 * i)) & 7]);
    }
}

}  // namespace

std::vector<uint8_t> bc3_decode(const uint8_t* data, uint64_t size, int width, int height) {
    if (width <= 0 || height <= 0 || !data) return {};
    // Rounded up to whole blocks: width 10 takes 3. The pixels beyond the edge are dropped when
    // copying.
    const int bw = (width + 3) / 4, bh = (height + 3) / 4;
    if (size < uint64_t(bw) * uint64_t(bh) * 16) return {};
    std::vector<uint8_t> out(size_t(width) * size_t(height) * 4);
    uint8_t px[16][4];
    for (int by = 0; by < bh; ++by)
        for (int bx = 0; bx < bw; ++bx) {
            decode_block(data + (size_t(by) * bw + bx) * 16, px);
            for (int i = 0; i < 16; ++i) {
                const int x = bx * 4 + i % 4, y = by * 4 + i / 4;
                if (x < width && y < height) std::copy(px[i], px[i] + 4, &out[(size_t(y) * width + x) * 4]);
            }
        }
    return out;
}

std::vector<uint8_t> icon_plate_picture(const uint8_t* rgba, int width, int height) {
    // Starts as an inverted box; right stays -1 when no pixel reaches alpha 21, and the result is
    // then empty.
    int left = width, right = -1, top = height, bottom = -1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (rgba[(size_t(y) * width + x) * 4 + 3] >= 21) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    if (right < 0) return {};
    // Fits the visible width to 265 pixels, with the height following: a box 530 wide is halved.
    const double scale = 265.0 / double(right - left + 1);
    // Whole-number division, so a box from 10 to 20 has its centre at 15.
    const double cx = (left + right + 1) / 2, cy = (top + bottom + 1) / 2;
    std::vector<uint8_t> out(size_t(kIconPictureW) * kIconPictureH * 4, 0);
    for (int y = 0; y < kIconPictureH; ++y)
        for (int x = 0; x < kIconPictureW; ++x) {
            const double sx = cx + (x + 0.5 - 294) / scale - 0.5, sy = cy + (y + 0.5 - 216) / scale - 0.5;
            const int x0 = int(std::floor(sx)), y0 = int(std::floor(sy));
            const double fx = sx - x0, fy = sy - y0;
            double sum[3] = {0, 0, 0}, total = 0;
            for (int j = 0; j < 2; ++j)
                for (int i = 0; i < 2; ++i) {
                    const int px = x0 + i, py = y0 + j;
                    if (px < 0 || py < 0 || px >= width || py >= height) continue;
                    const uint8_t* p = rgba + (size_t(py) * width + px) * 4;
                    // Weighting by alpha keeps the colour of transparent pixels out of the edges.
                    // Half opaque red and half transparent gives pure red with alpha 128.
                    const double w = (i ? fx : 1 - fx) * (j ? fy : 1 - fy) * p[3] / 255.0;
                    for (int k = 0; k < 3; ++k) sum[k] += w * p[k];
                    total += w;
                }
            // Rows are written bottom up.
            uint8_t* o = &out[(size_t(kIconPictureH - 1 - y) * kIconPictureW + x) * 4];
            if (total > 0)
                for (int k = 0; k < 3; ++k) o[k] = uint8_t(std::min(255.0, sum[k] / total + 0.5));
            o[3] = uint8_t(std::min(255.0, total * 255 + 0.5));
        }
    return out;
}

const GpuTexture& car_icon_texture(const std::string& icon) {
    static std::map<std::string, GpuTexture> cache;
    const std::string path =
        game_root() + "/data_jp/menu/menuTex/car_icon/c051_18_08_01_sel_car_icon_img" + icon + ".nut";
    const auto found = cache.find(path);
    if (found != cache.end()) return found->second;
    GpuTexture texture;
    std::vector<NutFile> files;
    // Points into files, which must therefore outlive the texture calls below.
    const NutTexture* t = nullptr;
    if (nut_load_all(path, files))
        for (const NutFile& f : files)
            if (!t && !f.textures.empty()) t = &f.textures.front();
    if (!t) {
        std::fprintf(stderr, "flow: no car icon %s\n", path.c_str());
    } else {
        GpuKeep keep;
        std::vector<uint8_t> rgba;
        if (t->format == TexFormat::Bc3 && t->data)
            rgba = bc3_decode(t->data, t->data_size, t->width, t->height);
        std::vector<uint8_t> plate;
        if (!rgba.empty()) plate = icon_plate_picture(rgba.data(), t->width, t->height);
        if (!plate.empty())
            texture = make_texture_rgba(kIconPictureW, kIconPictureH, plate.data());
        else if (!rgba.empty())
            texture = make_texture_rgba(t->width, t->height, rgba.data());
        else
            texture = make_texture(*t);
    }
    // A failed load is cached as well, so its message appears once per path. The returned
    // reference stays valid, because a std::map doesn't move its entries on later inserts.
    return cache.emplace(path, texture).first->second;
}

}  // namespace vl
