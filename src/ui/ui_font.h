// The game's bitmap fonts: a glyph table (".nuf") with its glyph pictures in the ".nut" texture file of the
// same name, under <game root>/data_jp/font/. So far loading, the font table and the plain glyph lookup;
// the Chinese fallback glyphs (fuller game fonts, TrueType) come with the rest of the UI fonts, and until
// then every language gets the font's own glyphs. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "gpu/texture_lib.h"

namespace vl {

struct UiGlyph {
    uint32_t texture_index = 0;  // the glyph's page in the font's texture library
    uint32_t x = 0, y = 0;       // top-left corner in that texture, texels
    uint32_t width = 0, height = 0;  // picture size in texels; 0 draws nothing
    float x_offset = 0;          // pen to the picture's left edge, pixels
    float y_offset = 0;          // the picture's top above the baseline, pixels
    float advance = 0;           // pixels
    const GpuTexture* texture = nullptr;  // a texture outside the library (borrowed and TrueType glyphs)
    float scale = 1;             // texels per pixel
};

struct UiFont {
    int32_t size = 0;       // nominal pixel size: line height and the advance of a missing glyph
    int32_t cjk_count = 0;  // glyph records in U+4E00..U+9FFF (duplicates counted)
    std::unordered_map<uint32_t, UiGlyph> glyphs;
    UiGlyph space;          // U+0020 and U+00A0 when the font has no own entry: advance size / 2
    UiGlyph wide_space;     // U+3000: advance size
    UiGlyph tab;            // U+0009: advance 0
    TextureLib textures;

    // Reads <root>/data_jp/font/<name>.nuf and its ".nut"; false (font left empty) when the table is
    // missing, not a font table or shorter than its glyph count says.
    bool load(const std::string& name);
    // Parses the glyph table alone (load's first half).
    bool parse(const uint8_t* bytes, size_t size);
    const UiGlyph* own_glyph(uint32_t code) const;
    // The font's glyph, else the fixed space, wide-space and tab entries; null when there is none.
    const UiGlyph* glyph(uint32_t code) const;
};

// Font 1..21 of the game's table, loaded on first request and kept (also when the load failed: null, with
// "ui: font %s not loaded" logged once). Null outside 1..21.
UiFont* ui_font(int index);

}  // namespace vl
