#include "ui/ui_font.h"

#include <cstdio>
#include <map>
#include <memory>

#include "data/files.h"
#include "data/folders.h"
#include "gpu/arena.h"

namespace vl {

namespace {

constexpr size_t kHeader = 1104;  // glyph records start here
constexpr size_t kRecord = 32;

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

}  // namespace

bool UiFont::parse(const uint8_t* b, size_t n) {
    if (n < kHeader || b[0] != 'N' || (b[1] != 'F' && b[1] != 'U')) return false;
    const uint64_t count = u32le(b + 8);
    if (count > (n - kHeader) / kRecord) return false;
    size = static_cast<int32_t>(u32le(b + 4));
    for (uint64_t i = 0; i < count; ++i) {
        const uint8_t* r = b + kHeader + i * kRecord;
        const uint32_t code = uint32_t(r[22]) << 8 | r[23];  // big-endian
        UiGlyph g;
        g.texture_index = u32le(r);
        g.x = u16le(r + 4);
        g.y = u16le(r + 6);
        g.x_offset = i16le(r + 8) / 64.0f;
        g.y_offset = i16le(r + 10) / 64.0f;
        g.advance = i16le(r + 12) / 64.0f;
        g.width = r[20];
        g.height = r[21];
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
    if (const UiGlyph* own = own_glyph(code)) return own;
    if (code == 0x20 || code == 0xA0) return &space;
    if (code == 0x3000) return &wide_space;
    if (code == 0x09) return &tab;
    return nullptr;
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
    return (fonts[index] = std::move(font)).get();
}

}  // namespace vl
