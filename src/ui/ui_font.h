// The game's bitmap fonts: a glyph table (".nuf") with its glyph pictures in the ".nut" texture file of the
// same name, under <game root>/data_jp/font/: loading, the font table, the text-field sizes, and the glyph
// lookup, which for the Chinese UI completes the game's Japanese fonts with ideographs and punctuation from a
// fuller game font of the same size or from the CJK TrueType font. Main thread only.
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
    // Glyphs taken from elsewhere for the Chinese UI, by code point + oversampling factor << 24.
    mutable std::unordered_map<uint32_t, UiGlyph> lang_glyphs;
    // Fallback look-ups answered from lang_glyphs, and those that had to fetch the glyph first.
    mutable uint64_t lang_hits = 0, lang_misses = 0;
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
    // The glyph to draw: in zh-CN the Chinese fallback for ideographs and Chinese punctuation (lang_glyph),
    // else the font's own glyph, else the fixed space, wide-space and tab entries; null when there is none.
    const UiGlyph* glyph(uint32_t code) const;
    // The Chinese fallback: a full font's own glyph first; for a sparse font the fuller font's glyph of the
    // same size, then its own, then TrueType (TrueType first for a sparse font without a fuller one, and
    // always when lang_cjk_ttf_all). Kept per code point and oversampling factor.
    const UiGlyph* lang_glyph(uint32_t code, const UiGlyph* own) const;
};

// The CJK TrueType glyph source (pixel size, code point, oversampling); set by the overlay toolkit at
// start-up, null until then (no TrueType glyphs).
extern const UiGlyph* (*g_ui_cjk_glyph)(int pixel_size, uint32_t code, int oversample);

// A text field's font size (its integer part) to a font type and to the first baseline in pixels.
int32_t ui_font_type(float size);
int32_t ui_font_pixel_size(float size);
// A font type to the index of ui_font: 0 and 8 give 5, 3 gives 4, others themselves.
int32_t ui_font_engine_type(int32_t type);
// Whether a font type may be drawn: 0..7 and 9..18.
bool ui_font_loaded(int32_t type);
// TrueType glyphs' texels per pixel: 1 with the pixel filter, else from the render height (1..4).
int32_t ui_glyph_oversample();
// The same from a render size and filter.
int32_t ui_glyph_oversample_for(int32_t width, int32_t height, bool smooth);

// Font 1..21 of the game's table, loaded on first request and kept (also when the load failed: null, with
// "ui: font %s not loaded" logged once). Null outside 1..21.
UiFont* ui_font(int index);

}  // namespace vl
