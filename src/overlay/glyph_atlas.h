// The overlay's TrueType glyph atlas: 2048x2048 RGBA8 texels (white, coverage in alpha) packed by shelves
// with a one-texel gap, one record per (bold, pixel size, code point), failed glyphs included. When a glyph
// no longer fits, the atlas starts over empty; if text queued this frame still points into it, the new glyph
// goes undrawn this once and the start-over waits until after the next flush, so queued text never shows
// another glyph's texels. Main thread only.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "gpu/texture.h"
#include "overlay/ttf_glyphs.h"

namespace vl {

struct AtlasGlyph {
    bool ok = false;        // the glyph could be made
    int32_t w = 0, h = 0;   // 0 when it has no pixels (or is never drawn)
    float left = 0, top = 0, advance = 0;  // pixels
    float tu0 = 0, tv0 = 0, tu1 = 0, tv1 = 0;
};

class GlyphAtlas {
public:
    static constexpr int kSize = 2048;
    static constexpr int kMaxGlyph = 2045;  // larger bitmaps are never drawn

    static uint64_t key(bool bold, int pixel_size, uint32_t code);
    const AtlasGlyph* find(uint64_t key) const;
    // Records the outcome of making a glyph (`made` false: failed) and packs its pixels. With the atlas
    // full, it starts over at once when `may_wipe`; otherwise the returned record is not kept (no pixels,
    // the advance right) and the start-over is left to finish_flush.
    AtlasGlyph store(uint64_t key, bool made, const TtfBitmap& bitmap, bool may_wipe);
    // After a flush: a start-over that waited happens now.
    void finish_flush();
    void wipe();

    std::vector<uint8_t> pixels;  // allocated with the first stored bitmap; row pitch kSize * 4
    std::unordered_map<uint64_t, AtlasGlyph> glyphs;
    int pen_x = 1, pen_y = 1, row_h = 0;
    bool dirty = false;           // pixels changed since the last upload
    bool wipe_pending = false;
    uint32_t wipes = 0;
    GpuTexture tex;               // the uploaded pixels
    uint32_t generation = 0;      // the GPU layer's set-up `tex` belongs to
};

}  // namespace vl
