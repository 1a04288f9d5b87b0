/*
 * Fills the hooks of the sticker font with functions that look sizes and glyphs up in the UI
 * fonts.
 */
#include "app/sticker_glyphs.h"

#include "models/sticker_font.h"
#include "ui/ui_font.h"
#include "ui/utf8_codes.h"

namespace vl {

namespace {

int32_t font_size(int32_t font_id) {
    const UiFont* f = ui_font(font_id);
    return f ? f->size : 0;
}

// False, with `out` untouched, when the font or the glyph is missing.
bool font_glyph(int32_t font_id, uint32_t code, StickerGlyph& out) {
    const UiFont* f = ui_font(font_id);
    const UiGlyph* g = f ? f->glyph(code) : nullptr;
    if (!g) return false;
    out = StickerGlyph{};
    out.bearing_x = g->x_offset;
    out.bearing_y = g->y_offset;
    out.advance = g->advance;
    out.width = float(g->width);
    out.height = float(g->height);
    out.scale = g->scale;
    out.page = g->texture ? g->texture : f->textures.get(g->texture_index);
    // Texture coordinates are fractions of the page, so an empty page must not be divided by. On a
    // page 256 wide, x 64 and width 32 give u0 0.25 and u1 0.375.
    if (out.page && out.page->width > 0 && out.page->height > 0) {
        const float w = float(out.page->width), h = float(out.page->height);
        out.u0 = float(g->x) / w;
        out.v0 = float(g->y) / h;
        out.u1 = float(g->x + g->width) / w;
        out.v1 = float(g->y + g->height) / h;
    }
    return true;
}

}  // namespace

void install_sticker_glyphs() {
    g_sticker_font.codes = utf8_codes;
    g_sticker_font.size = font_size;
    g_sticker_font.glyph = font_glyph;
}

}  // namespace vl
