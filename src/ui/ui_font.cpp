/*
 * Loads the bitmap fonts and finds the glyph to draw for a code point. ui_font loads a font on
 * first request through UiFont::load, which parses the table and attaches the texture file.
 * UiFont::glyph answers from the font's own table, or, for Chinese characters in the Chinese UI,
 * through lang_glyph, which may borrow from a fuller font or the TrueType hook and keeps what it
 * fetched. The remaining functions map field sizes to types, baselines and oversampling.
 */
#include "ui/ui_font.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>

#include "config/render_res.h"
#include "data/files.h"
#include "data/folders.h"
#include "data/lang.h"
#include "gpu/arena.h"
#include "gpu/resolution.h"
#include "ui/lang_packs.h"
#include "ui/text_filter.h"

namespace vl {

namespace {

constexpr size_t kHeader = 1104;  // glyph records start here
constexpr size_t kRecord = 32;

// The top byte is widened before its shift, as shifting it as an int could reach the sign bit.
uint32_t u32le(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
uint16_t u16le(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
int16_t i16le(const uint8_t* p) { return static_cast<int16_t>(u16le(p)); }

const char* const kFontNames[22] = {
    nullptr,
    "FONT_16X16",         "FONT_28X28",         "FONT_96X96",         "FONT_96X96",
    "FONT_20X20",         "FONT_28X28_ANTQ",    "FONT_28X28_RACE",    "FONT_8X10",
    "FONT_30X30_TEAM_01", "FONT_30X30_TEAM_02", "FONT_30X30_TEAM_03", "FONT_30X30_TEAM_04",
    "FONT_30X30_TEAM_05", "FONT_96X96_TEAM_01", "FONT_96X96_TEAM_02", "FONT_96X96_TEAM_03",
    "FONT_96X96_TEAM_04", "FONT_96X96_TEAM_05", "FONT_16X16_PREFECTURE", "FONT_20X20_PREFECTURE",
    "FONT_28X28_PREFECTURE",
};

bool ideograph(uint32_t c) {
    return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0xF900 && c <= 0xFAFF);
}

// Ideographs and the punctuation of Chinese texts.
bool chinese_range(uint32_t c) {
    return ideograph(c) || (c >= 0x3001 && c <= 0x303F) || (c >= 0xFF01 && c <= 0xFF5E) || c == 0x2014 ||
           (c >= 0x2018 && c <= 0x201D) || c == 0x2026 || c == 0x00B7;
}

constexpr int32_t kFullCjk = 6000;  // a font with this many ideographs counts as complete

}  // namespace

const UiGlyph* (*g_ui_cjk_glyph)(int pixel_size, uint32_t code, int oversample) = nullptr;

bool UiFont::parse(const uint8_t* b, size_t n) {
    if (n < kHeader || b[0] != 'N' || (b[1] != 'F' && b[1] != 'U')) return false;
    const uint64_t count = u32le(b + 8);
    // Dividing the space left avoids an overflowing product: 1168 bytes leave 64 after the header,
    // so at most 2 records. The size test above keeps the subtraction from wrapping.
    if (count > (n - kHeader) / kRecord) return false;
    size = static_cast<int32_t>(u32le(b + 4));
    for (uint64_t i = 0; i < count; ++i) {
        const uint8_t* r = b + kHeader + i * kRecord;
        const uint32_t code = uint32_t(r[22]) << 8 | r[23];  // big-endian
        UiGlyph g;
        g.texture_index = u32le(r);
        g.x = u16le(r + 4);
        g.y = u16le(r + 6);
        // Metrics are stored in 64ths of a pixel: 896 means 14.
        g.x_offset = i16le(r + 8) / 64.0f;
        g.y_offset = i16le(r + 10) / 64.0f;
        g.advance = i16le(r + 12) / 64.0f;
        g.width = r[20];
        g.height = r[21];
        // A repeated code point replaces the earlier record.
        glyphs[code] = g;
        if (code >= 0x4E00 && code <= 0x9FFF) ++cjk_count;
    }
    space.advance = static_cast<float>(size) / 2;
    wide_space.advance = static_cast<float>(size);
    return true;
}

bool UiFont::load(const std::string& name) {
    const std::string base = game_root() + "/data_jp/font/" + name;
    const std::vector<uint8_t> bytes = read_file(base + ".nuf");
    // Parsing into a temporary leaves this font untouched when the table is refused.
    UiFont f;
    if (!f.parse(bytes.data(), bytes.size())) return false;
    f.textures.add_file(base + ".nut");
    *this = std::move(f);
    return true;
}

const UiGlyph* UiFont::own_glyph(uint32_t code) const {
    const auto it = glyphs.find(code);
    return it == glyphs.end() ? nullptr : &it->second;
}

const UiGlyph* UiFont::glyph(uint32_t code) const {
    const UiGlyph* own = own_glyph(code);
    // This comes before the own-glyph test because a fuller font or TrueType may take precedence.
    // U+3000 lies outside the range and still reaches the wide space below.
    if (ui_lang() == kUiChinese && chinese_range(code)) return lang_glyph(code, own);
    if (own) return own;
    if (code == 0x20 || code == 0xA0) return &space;
    if (code == 0x3000) return &wide_space;
    if (code == 0x09) return &tab;
    return nullptr;
}

const UiGlyph* UiFont::lang_glyph(uint32_t c, const UiGlyph* own) const {
    const UiFont* fuller = nullptr;
    // Only these sizes have a larger font to borrow from: 16, 20 and 28 map to fonts 1, 5 and 2.
    if ((size == 16 || size == 20 || size == 28) && cjk_count < kFullCjk) {
        const UiFont* f = ui_font(size == 16 ? 1 : size == 20 ? 5 : 2);
        if (f && f->cjk_count >= kFullCjk) fuller = f;
    }
    bool ttf = false;
    if (ideograph(c)) {
        // A sparse font with a fuller one leaves `ttf` false and tries borrowing first. A complete
        // font lacking the character passes all three tests and ends at the TrueType hook.
        if (lang_cjk_ttf_all()) ttf = true;
        else if (cjk_count < kFullCjk && !fuller) ttf = true;
        else if (cjk_count >= kFullCjk && own) return own;
    } else if (own) {
        return own;
    }
    const int32_t r = ui_glyph_oversample();
    // Code points fit below the top byte, so the factor can't collide with them: U+4E00 at factor
    // 2 gives 0x02004E00. A changed factor therefore fetches new glyphs.
    const uint32_t key = c + (static_cast<uint32_t>(r) << 24);
    if (const auto it = lang_glyphs.find(key); it != lang_glyphs.end()) {
        ++lang_hits;
        return &it->second;
    }
    ++lang_misses;
    if (!ttf) {
        if (fuller && fuller != this) {
            if (const UiGlyph* g = fuller->own_glyph(c)) {
                UiGlyph copy = *g;
                copy.texture = fuller->textures.get(g->texture_index);
                // Without its page the glyph would be drawn from this font's page of the same id.
                if (!copy.texture) copy.width = copy.height = 0;
                // Pointers to elements of an unordered_map survive later insertions, so returned
                // glyphs stay valid as the cache grows.
                return &(lang_glyphs[key] = copy);
            }
        }
        if (own) return own;
    }
    // A glyph the hook can't supply is not cached, so the next look-up asks again and counts
    // another miss.
    if (const UiGlyph* g = g_ui_cjk_glyph ? g_ui_cjk_glyph(size, c, r) : nullptr) return &(lang_glyphs[key] = *g);
    return own;
}

int32_t ui_font_type(float size) {
    switch (static_cast<int32_t>(size)) {
        case 10: return 8;
        case 14: case 16: return 1;
        case 18: case 20: return 5;
        case 26: case 28: return 2;
        case 88: case 96: return 4;
        default: return 0;
    }
}

int32_t ui_font_pixel_size(float size) {
    switch (static_cast<int32_t>(size)) {
        case 10: return 10;
        case 14: return 14;
        case 16: return 16;
        case 18: return 18;
        case 20: return 20;
        case 26: case 28: return 28;
        case 88: case 96: return 96;
        default: return 16;
    }
}

int32_t ui_font_engine_type(int32_t type) {
    if (type == 0 || type == 8) return 5;
    if (type == 3) return 4;
    return type;
}

bool ui_font_loaded(int32_t type) {
    if (type == 0) type = 5;
    return (type >= 1 && type <= 7) || (type >= 9 && type <= 18);
}

int32_t ui_glyph_oversample_for(int32_t w, int32_t h, bool smooth) {
    if (!smooth) return 1;
    double x = h;
    // Other shapes use the height of the fitted stage: 1600x1200 fits at 1600/1360, about 1.18,
    // which rounds up to 2.
    if (w > 0 && h > 0 && !is_stage_aspect(w, h)) x = std::min(h / 768.0, w / 1360.0) * 768.0;
    // The 0.01 stops a height just over a multiple from taking another step: 1540 / 768 is 2.005
    // and stays 2.
    const double f = std::ceil(x / 768.0 - 0.01);
    if (!(f >= 2)) return 1;
    return static_cast<int32_t>(std::min(f, 4.0));
}

int32_t ui_glyph_oversample() {
    const RenderRes& res = render_res();
    return ui_glyph_oversample_for(res.width, res.height, ui_text_filter() == kUiTextSmooth);
}

UiFont* ui_font(int index) {
    if (index < 1 || index > 21) return nullptr;
    static std::map<int, std::unique_ptr<UiFont>> fonts;
    const auto it = fonts.find(index);
    if (it != fonts.end()) return it->second.get();
    GpuKeep keep;  // a font loaded during a race outlives it
    auto font = std::make_unique<UiFont>();
    if (!font->load(kFontNames[index])) {
        std::fprintf(stderr, "ui: font %s not loaded\n", kFontNames[index]);
        font.reset();
    }
    // A failed load is stored as null too, so it isn't retried. The fonts live behind unique_ptr,
    // which keeps their addresses fixed.
    return (fonts[index] = std::move(font)).get();
}

}  // namespace vl
