// The glyphs of a car's rear-window sticker text. The game draws that text with its interface fonts, which
// live in the interface layer above the models: the program hands the models a source of glyphs at
// start-up. Without a source no font is found and the sticker shows no text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gpu/texture.h"

namespace vl {

struct StickerGlyph {
    float bearing_x = 0;          // pen to the picture's left edge, pixels
    float bearing_y = 0;          // the picture's top above the baseline, pixels
    float advance = 0;            // pixels
    float width = 0, height = 0;  // picture size, texels; 0 draws nothing
    float scale = 1;              // texels per pixel
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;  // the picture on its page, 0..1
    const GpuTexture* page = nullptr;     // null draws nothing
};

struct StickerFontSource {
    // The code points of a UTF-8 text, decoded as the interface decodes its texts.
    std::vector<uint32_t> (*codes)(const std::string& text) = nullptr;
    // The font's line height in pixels; 0 when there is no font of that id.
    int32_t (*size)(int32_t font_id) = nullptr;
    // The glyph of a code point; false when the font has none.
    bool (*glyph)(int32_t font_id, uint32_t code, StickerGlyph& out) = nullptr;
};

// Set once by the program before any car loads; empty in programs without interface fonts.
extern StickerFontSource g_sticker_font;

// The line height of a font through the source; 0 without a source or a font.
int32_t sticker_font_size(int32_t font_id);

}  // namespace vl
