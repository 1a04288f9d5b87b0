/*
 * Turns a text field's string into textured glyph quads. UiMovie::text_font reduces the string to
 * a key, looks the key up in `texts` for the words to show and picks a font from the field's size
 * and instance name. ui_text_pieces then splits the words at a colour marker, and text_draws gives
 * each piece a style and colour transform and appends one UiDraw per visible glyph. drawn_texts
 * walks the instance tree through the same text_font lookup, but reports keys and widths instead
 * of drawing. Line breaks are handled alike in ui_text_width and text_draws, so change them
 * together.
 */
#include "ui/text_fields.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "base/switches.h"
#include "base/text.h"
#include "ui/movie_player.h"
#include "ui/ui_font.h"
#include "ui/utf8_codes.h"

namespace vl {

namespace {

// Body red, green, blue, alpha, then edge red, green, blue, alpha, by style; 19..38 are zero.
constexpr float kStyles[39][8] = {
    {1, 1, 1, 1, 0, 0, 0, 0},          {0.5f, 0.5f, 0.5f, 1, 0, 0, 0, 0},
    {0, 0, 0, 1, 0, 0, 0, 0},          {1, 0, 0, 1, 0, 0, 0, 0},
    {0, 1, 0, 1, 0, 0, 0, 0},          {1, 1, 0, 1, 0, 0, 0, 0},
    {1, 1, 1, 1, 0.87f, 0.25f, 0.25f, 0}, {1, 1, 1, 1, 0.94f, 0.25f, 0.25f, 0},
    {1, 1, 1, 1, 1, 0, 0, 0},          {0.96f, 0.26f, 0.26f, 1, 0, 0, 0, 0},
    {0.99f, 1, 0.01f, 1, 0, 0, 0, 0},  {0.99f, 1, 0, 1, 0, 0, 0, 0},
    {1, 1, 1, 1, 0.69f, 0.56f, 0.12f, 0}, {0.4f, 0.6f, 1, 1, 0, 0, 0, 0},
    {0.4f, 0.6f, 1, 1, 0, 0, 0, 0},    {1, 1, 1, 1, 0, 0.37f, 0.94f, 0},
    {0, 0, 0, 1, 1, 1, 1, 0},          {1, 1, 1, 1, 0.12f, 0.69f, 0, 0},
    {0.7f, 0.7f, 0.7f, 1, 0, 0, 0, 0},
};

bool digit(char c) { return c >= '0' && c <= '9'; }

// Prints a diagnostic line once a run.
void log_once(std::set<std::string>& printed, const char* prefix, const std::string& line) {
    // The set remembers the line without its prefix and is never emptied, so each caller passes a
    // set of its own.
    if (printed.insert(line).second) std::fprintf(stderr, "%s: %s\n", prefix, line.c_str());
}

std::vector<uint32_t> joined_codes(const std::vector<UiTextPiece>& pieces) {
    std::vector<uint32_t> codes;
    for (const UiTextPiece& p : pieces) {
        const std::vector<uint32_t> c = utf8_codes(p.text);
        codes.insert(codes.end(), c.begin(), c.end());
    }
    return codes;
}

// Negative values are kept because colour transforms may subtract.
float clamp1(double v) { return static_cast<float>(std::clamp(v, -1.0, 1.0)); }

// The glyph's own texture must win: a borrowed glyph's texture_index counts in another font's
// library.
const GpuTexture* glyph_texture(const UiFont& font, const UiGlyph& g) {
    return g.texture ? g.texture : font.textures.get(g.texture_index);
}

}  // namespace

// For "<p><font>ABC</font></p>" copying starts after the second ">" and stops at the next "<",
// giving "ABC". Markup with fewer than two ">" gives an empty key.
std::string ui_text_key(const std::string& text) {
    if (text.empty() || text[0] != '<') return text;
    std::string key;
    int closes = 0;
    for (char c : text) {
        if (closes >= 2) {
            if (c == '<') break;
            key += c;
        } else if (c == '>') {
            ++closes;
        }
    }
    return key;
}

std::vector<UiTextPiece> ui_text_pieces(const std::string& text) {
    // The last "&" is the closing one, and at least three bytes must precede it to hold a marker.
    // In "ab&05cd&ef" it is at 7 and the marker at 2, which gives "ab", "cd" in style 5, and "ef".
    const size_t last = text.rfind('&');
    if (last == std::string::npos || last < 3) return {{text, -1}};
    size_t first = std::string::npos, marker = std::string::npos;
    for (size_t p = 0; p + 2 < last; ++p)
        if (text[p] == '&' && digit(text[p + 1]) && digit(text[p + 2])) {
            if (first == std::string::npos) first = p;
            marker = p;
        }
    if (marker == std::string::npos) return {{text, -1}};
    // Several markers: split at the last one and coloured by the first, as the game's texts have only one.
    const int32_t style = (text[first + 1] - '0') * 10 + (text[first + 2] - '0');
    // Two digits can name a style up to 99; ui_text_style treats those above 38 as no style.
    return {{text.substr(0, marker), -1},
            {text.substr(marker + 3, last - marker - 3), style},
            {text.substr(last + 1), -1}};
}

// Only the running sum restarts at a line break, so lines of 50, 80 and 30 pixels give 80. Empty
// input gives 0.
float ui_text_width(const UiFont& font, const std::vector<uint32_t>& codes) {
    float sum = 0, widest = 0;
    for (size_t i = 0; i < codes.size(); ++i) {
        const uint32_t c = codes[i];
        if (c == 10 || c == 13) {
            if (c == 13 && i + 1 < codes.size() && codes[i + 1] == 10) ++i;
            sum = 0;
            continue;
        }
        const UiGlyph* g = font.glyph(c);
        sum += g ? g->advance : static_cast<float>(font.size);
        widest = std::max(widest, sum);
    }
    return widest;
}

// The sources are tried from the most explicit to the least: the text's marker, then the instance
// name, then a guess from the transform's colours. The name needs the underscore after the digits:
// "_CMV07_" gives 26, a style for which ui_text_cxform takes the instance's own colours.
int32_t ui_text_style(int32_t piece_style, const std::string& name, const UiCx& cx) {
    if (piece_style >= 0 && piece_style <= 38) return piece_style;
    for (size_t p = name.find("_CMV"); p != std::string::npos; p = name.find("_CMV", p + 1)) {
        if (p + 6 < name.size() && digit(name[p + 4]) && digit(name[p + 5]) && name[p + 6] == '_') {
            const int32_t n = (name[p + 4] - '0') * 10 + (name[p + 5] - '0');
            if (n < 39) return n + 19;
            break;
        }
    }
    // Rounding first lets the tests below compare whole numbers, with 256 standing for 1.0 in the
    // multipliers. Entries 0 to 2 multiply and 4 to 6 add; neither alpha takes part in the match.
    long v[8];
    for (int k = 0; k < 8; ++k) v[k] = std::lround(cx[k]);
    const long mR = v[0], mG = v[1], mB = v[2], aR = v[4], aG = v[5], aB = v[6];
    const bool gold = aR == 176 && aG == 144 && aB == 32;
    // The order of the tests matters: these added colours win over any multiplier below. A red of
    // 255 with other greens and blues falls through to the later tests.
    if (aR == 255) {
        if (aG == 255 && aB == 255) return 16;
        if (aG == 0 && aB == 0) return 8;
    } else if (aG == 64 && aB == 64 && (aR == 240 || aR == 224)) {
        return aR == 240 ? 7 : 6;
    }
    // Yellow is tested before the gold edge, so a transform matching both gives style 5.
    if (mR == 256) {
        if (mG == 256 && mB == 0) return 5;
        if (gold) return 12;
    } else if (mR == 253 && mG == 256 && (mB == 0 || mB == 3)) {
        return mB == 0 ? 11 : 10;
    } else if (mR == 246 && mG == 67 && mB == 67) {
        return 9;
    } else if (gold) {
        return 12;
    }
    if (mR == 0 && mG == 151 && mB == 256) return 14;
    if (mR == 102 && mG == 154 && mB == 256) return 13;
    if (aR == 32 && aG == 176 && aB == 0) return 17;
    if (aR == 0 && aG == 96 && aB == 240) return 15;
    return mR == 179 && mG == 179 && mB == 179 ? 18 : 0;
}

std::array<float, 8> ui_text_cxform(int32_t style, const UiCx& cx) {
    float body[4], edge[4];
    // These styles have no colours of their own and take both from the instance, multipliers as
    // the body and added values as the edge.
    if (style == 8 || (style >= 19 && style <= 37)) {
        for (int k = 0; k < 4; ++k) {
            body[k] = clamp1(cx[k] / 256);
            edge[k] = clamp1(cx[k + 4] / 256);
        }
    } else {
        const float* row = kStyles[style >= 0 && style <= 38 ? style : 0];
        std::copy(row, row + 4, body);
        std::copy(row + 4, row + 8, edge);
    }
    const float alpha = clamp1(cx[3] / 256);
    // Each channel becomes coverage times (body - edge) plus edge. Style 16, black on white, has
    // multipliers of -256 and added values of 256, so coverage 0 gives white and coverage 1 gives
    // black.
    return {(body[0] - edge[0]) * 256, (body[1] - edge[1]) * 256, (body[2] - edge[2]) * 256,
            body[3] * alpha * 256,     edge[0] * 256,             edge[1] * 256,
            edge[2] * 256,             edge[3] * alpha * 256};
}

// Returns null when the key has no entry or the font can't be used; `shown` may already be set in
// the second case, so callers test the returned font.
UiFont* UiMovie::text_font(const Lmd& movie, const LmdCharacter& ch, const std::string& name, const std::string* text,
                           std::string& key, const std::string*& shown, int32_t& type) const {
    shown = nullptr;
    const std::string initial = ch.initial_text < movie.strings.size() ? movie.strings[ch.initial_text] : "";
    key = ui_text_key(text ? *text : initial);
    auto it = texts.find(key);
    // A script-set text without an entry falls back to the field's initial text, and `key` then
    // names that one.
    if (it == texts.end() && text) {
        key = ui_text_key(initial);
        it = texts.find(key);
    }
    if (it == texts.end()) return nullptr;
    // This points into `texts`, so it must not be used after that entry goes away.
    shown = &it->second;
    type = ui_font_type(ch.font_size);
    // A name prefix overrides the type chosen from the font size.
    if (name.compare(0, 4, "_CO_") == 0) {
        type = 6;
    } else if (name.compare(0, 4, "_GT_") == 0) {
        type = 7;
    } else if (name.compare(0, 3, "_TS") == 0) {
        const int32_t s = static_cast<int32_t>(ch.font_size);
        // The two bases are the first of the five large and the five small team fonts. With
        // "_TSL03" the index is 3, and a font_steps[3] of 2 turns type 9 into 11. An index out of
        // range leaves the base type.
        type = s == 88 || s == 96 ? 14 : 9;
        int64_t index = -1;
        if (name.size() >= 4) {
            if (name[3] == 'L' && name.size() >= 6) index = saturated_atoi(name.substr(4, 2));
            else if (name[3] == 'O') index = font_step_o;
            else if (name[3] == 'M') index = font_step_m;
        }
        if (index >= 0 && index < static_cast<int64_t>(font_steps.size())) type += font_steps[size_t(index)];
    }
    // Overrides come after the name rules and before the loaded check, so they can replace a type
    // that can't be drawn, such as the 8 that size 10 gives.
    if (const auto o = font_overrides.find(type); o != font_overrides.end()) type = o->second;
    if (!ui_font_loaded(type)) return nullptr;
    return ui_font(ui_font_engine_type(type));
}

// The unit is half the font size: a widest line of 140 pixels at size 28 gives 10. A size of 0
// gives infinity or NaN, which the caller has to handle.
float UiMovie::text_half_width(const UiFont& font, const std::string& text, float font_size) {
    return ui_text_width(font, joined_codes(ui_text_pieces(text))) / font_size * 2;
}

void UiMovie::text_draws(const Lmd& movie, const LmdCharacter& ch, const std::string& name, const std::string* text,
                         const UiMat& matrix, const UiCx& cx, bool exact, const UiCollectState& state,
                         std::vector<UiDraw>& out) const {
    // Text adds nothing while a mask is being written.
    if (texts.empty() || state.mask_writing > 0) return;
    std::string key;
    const std::string* shown = nullptr;
    int32_t type = 0;
    const UiFont* font = text_font(movie, ch, name, text, key, shown, type);
    if (!font) return;
    static const bool fit_log = switch_set("VL_TEXT_FIT_LOG");
    static const bool style_log = switch_set("VL_TEXT_STYLE_LOG");
    static std::set<std::string> fit_lines, style_lines;

    const std::vector<UiTextPiece> pieces = ui_text_pieces(*shown);
    const LmdBounds box = ch.bounds_index < movie.bounds.size() ? movie.bounds[ch.bounds_index] : LmdBounds{};
    const float w = ui_text_width(*font, joined_codes(pieces));
    // The whole text shifts as one block by its widest line. In a box from 0 to 200, a width of 80
    // starts at 120 for alignment 1 and at 60 for alignment 2.
    float start = ch.alignment == 1 ? (box.right - box.left) - w
                  : ch.alignment == 2 ? (box.left + box.right) / 2 - w / 2
                                      : 0.0f;
    // One pixel of overrun is tolerated before a text is reported.
    if (fit_log && w > (box.right - box.left) + 1) {
        std::string line = movie.nut_path + " " + name + " " + key + " " + std::to_string(int64_t(w)) + " > " +
                           std::to_string(int64_t(box.right - box.left)) + " size " +
                           std::to_string(int64_t(ch.font_size)) + ": " + *shown;
        // Line breaks become bars so that each report stays on a single log line.
        std::replace(line.begin(), line.end(), '\r', '|');
        std::replace(line.begin(), line.end(), '\n', '|');
        log_once(fit_lines, "fit", line);
    }

    // One item serves as the template for all glyphs: what is set here stays fixed, while the
    // loops below rewrite only the colour, texture and corners before each copy.
    UiDraw item;
    for (int k = 0; k < 6; ++k) item.matrix[k] = static_cast<float>(matrix[k]);
    item.stencil = exact && state.masked > 0 ? UiStencil::test : UiStencil::off;
    // Only the low eight bits of the serial are kept, so 257 becomes 1.
    item.stencil_ref = static_cast<uint8_t>(state.mask_serial & 0xFF);
    item.text = 1;
    // The first baseline follows the field's size, while the line step follows the chosen font's
    // size, so the two can differ.
    const float base = static_cast<float>(ui_font_pixel_size(ch.font_size));
    const float line_h = static_cast<float>(font->size);

    for (const UiTextPiece& piece : pieces) {
        const int32_t style = ui_text_style(piece.style, name, cx);
        if (style_log) {
            char line[256];
            std::snprintf(line, sizeof line, "%s style %d font %d cx %ld,%ld,%ld,%ld,%ld,%ld,%ld,%ld", key.c_str(),
                          style, ui_font_engine_type(type), std::lround(cx[0]), std::lround(cx[1]),
                          std::lround(cx[2]), std::lround(cx[3]), std::lround(cx[4]), std::lround(cx[5]),
                          std::lround(cx[6]), std::lround(cx[7]));
            log_once(style_lines, "text", line);
        }
        const std::array<float, 8> colour = ui_text_cxform(style, cx);
        std::copy(colour.begin(), colour.end(), item.cxform.begin());
        const std::vector<uint32_t> codes = utf8_codes(piece.text);
        // Glyphs start on a whole unit, but `start` keeps its fraction so that rounding doesn't
        // add up over the pieces.
        const float x0 = std::trunc(start);
        float x = x0, y = base;
        for (size_t i = 0; i < codes.size(); ++i) {
            const uint32_t c = codes[i];
            if (c == 10 || c == 13) {
                if (c == 13 && i + 1 < codes.size() && codes[i + 1] == 10) ++i;
                y += line_h;
                x = x0;
                continue;
            }
            const UiGlyph* g = c == 0x3013 ? nullptr : font->glyph(c);
            if (!g) {  // U+3013 is a gap of one em by design; a missing glyph leaves the same gap
                x += line_h;
                continue;
            }
            // A glyph without a picture, such as a space, skips the quad but still advances the
            // pen.
            const GpuTexture* t = g->width > 0 ? glyph_texture(*font, *g) : nullptr;
            if (t && t->width > 0 && t->height > 0) {
                const float W = static_cast<float>(t->width), H = static_cast<float>(t->height);
                // y grows downwards, so a picture whose top lies above the baseline has its offset
                // subtracted.
                const float gx0 = x + g->x_offset, gy0 = y - g->y_offset;
                // Dividing by the scale turns texels into pixels: 56 texels at scale 2 cover 28
                // pixels. The texture coordinates below stay in texels and are not divided.
                const float gx1 = gx0 + static_cast<float>(g->width) / g->scale;
                const float gy1 = gy0 + static_cast<float>(g->height) / g->scale;
                const float u0 = static_cast<float>(g->x) / W, v0 = static_cast<float>(g->y) / H;
                const float u1 = static_cast<float>(g->x + g->width) / W;
                const float v1 = static_cast<float>(g->y + g->height) / H;
                item.texture = t;
                item.corners = {UiCorner{gx0, gy0, u0, v0}, UiCorner{gx1, gy0, u1, v0}, UiCorner{gx1, gy1, u1, v1},
                                UiCorner{gx0, gy1, u0, v1}};
                out.push_back(item);
            }
            x += g->advance;
        }
        start += ui_text_width(*font, codes);
    }
}

namespace {

// Descends into visible sprites depth first and appends a pair per resolved field, so a key shown
// twice appears twice. Children with a clip depth are skipped with everything below them.
void walk_texts(const UiMovie& movie, const UiMovie::Inst& inst, std::vector<std::pair<std::string, int32_t>>& out) {
    for (const auto& [depth, child] : inst.children) {
        const UiMovie::Inst& c = *child;
        if (!c.visible || !c.character || c.clip_depth != 0) continue;
        if (c.sprite_with_frames()) {
            walk_texts(movie, c, out);
        } else if (c.character->kind == kLmdTextField && c.lib && c.lib->lmd) {
            std::string key;
            const std::string* shown = nullptr;
            int32_t type = 0;
            const UiFont* font =
                movie.text_font(*c.lib->lmd, *c.character, c.name, c.has_text ? &c.text : nullptr, key, shown, type);
            if (!font) continue;
            // A damaged field (size 0) gives no finite width; it counts as none.
            const double w = UiMovie::text_half_width(*font, *shown, c.character->font_size);
            // The finite test must come first, since clamping lets NaN through. The limits lie
            // inside the int32_t range, so the cast stays defined; 9.6 becomes 9.
            out.emplace_back(key, std::isfinite(w) ? static_cast<int32_t>(std::clamp(w, -2e9, 2e9)) : 0);
        }
    }
}

}  // namespace

// Results are appended; the caller clears `out` if it wants only this movie's texts.
void UiMovie::drawn_texts(std::vector<std::pair<std::string, int32_t>>& out) const {
    if (!root || texts.empty() || !root->visible) return;
    walk_texts(*this, *root, out);
}

}  // namespace vl
