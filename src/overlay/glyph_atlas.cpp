/*
 * Keeps one record per glyph key and packs glyph coverage into a single RGBA buffer, row by row. A
 * caller tries find first and, on a miss, makes the glyph and passes it to store; finish_flush
 * then carries out a start-over that store had to put off.
 */
#include "overlay/glyph_atlas.h"

#include <algorithm>
#include <cstring>

namespace vl {

uint64_t GlyphAtlas::key(bool bold, int px, uint32_t code) {
    // The size keeps its own 31 bits, so no size can pass for the bold flag.
    return uint64_t(bold) << 63 | uint64_t(uint32_t(px) & 0x7FFFFFFFu) << 32 | code;
}

const AtlasGlyph* GlyphAtlas::find(uint64_t k) const {
    const auto it = glyphs.find(k);
    return it == glyphs.end() ? nullptr : &it->second;
}

void GlyphAtlas::wipe() {
    std::fill(pixels.begin(), pixels.end(), 0);
    glyphs.clear();
    pen_x = pen_y = 1;
    row_h = 0;
    dirty = true;
    wipe_pending = false;
    ++wipes;
}

void GlyphAtlas::finish_flush() {
    if (wipe_pending) wipe();
}

AtlasGlyph GlyphAtlas::store(uint64_t k, bool made, const TtfBitmap& bm, bool may_wipe) {
    AtlasGlyph g;
    g.ok = made;
    // The kept failure makes the next find succeed, so the glyph is not tried again until a wipe.
    if (!made) return glyphs[k] = g;
    g.left = bm.left;
    g.top = bm.top;
    g.advance = bm.advance;
    const bool drawable = bm.w >= 1 && bm.h >= 1 && bm.w <= kMaxGlyph && bm.h <= kMaxGlyph &&
                          bm.pixels.size() >= size_t(bm.w) * size_t(bm.h);
    if (!drawable) return glyphs[k] = g;
    if (pixels.empty()) pixels.assign(size_t(kSize) * kSize * 4, 0);
    // A glyph of width 8 at pen_x 2040 reaches 2048 and moves to a new shelf, so the last column
    // stays empty.
    if (pen_x + bm.w >= kSize) {
        pen_x = 1;
        pen_y += row_h + 1;
        row_h = 0;
    }
    if (pen_y + bm.h >= kSize) {
        if (!may_wipe) {
            wipe_pending = true;
            return g;  // undrawn this once, not kept: made again after the start-over
        }
        // The glyph now fits: the pen is back at 1, and 1 + 2045 is below 2048.
        wipe();
    }
    for (int y = 0; y < bm.h; ++y) {
        uint8_t* row = pixels.data() + (size_t(pen_y + y) * kSize + pen_x) * 4;
        const uint8_t* src = bm.pixels.data() + size_t(y) * bm.w;
        for (int x = 0; x < bm.w; ++x) {
            row[4 * x] = row[4 * x + 1] = row[4 * x + 2] = 255;
            row[4 * x + 3] = src[x];
        }
    }
    g.w = bm.w;
    g.h = bm.h;
    g.tu0 = float(pen_x) / kSize;
    g.tv0 = float(pen_y) / kSize;
    g.tu1 = float(pen_x + bm.w) / kSize;
    g.tv1 = float(pen_y + bm.h) / kSize;
    pen_x += bm.w + 1;
    row_h = std::max(row_h, bm.h);
    dirty = true;
    return glyphs[k] = g;
}

}  // namespace vl
