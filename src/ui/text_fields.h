// The pieces of the layout movies' text fields that UiMovie's text members build on: the key a field's text
// names, the coloured pieces of a text, the widths of its lines, and the colour styles of glyphs. The fields
// themselves are drawn by UiMovie::text_draws (ui/text_fields.cpp).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "ui/display_list.h"

namespace vl {

struct UiFont;

// One piece of a text and its style (-1 for none).
struct UiTextPiece {
    std::string text;
    int32_t style = -1;
};

// A plain text is its own key; markup gives the bytes after its second ">" up to the next "<".
std::string ui_text_key(const std::string& text);
// One piece with style -1, or, with a marker "&" and two digits before a closing "&": the bytes before the
// marker, the span in the marker's style, and the bytes after the closing "&".
std::vector<UiTextPiece> ui_text_pieces(const std::string& text);
// The widest line of the code points in pixels: glyph advances, the font's size for a missing glyph; line
// feed, carriage return (and CR LF) end a line.
float ui_text_width(const UiFont& font, const std::vector<uint32_t>& codes);

// The colour style of a piece: its own (0..38), else "_CMV" and two digits in the instance name (+19), else
// one read from the instance's colour transform.
int32_t ui_text_style(int32_t piece_style, const std::string& name, const UiCx& cxform);
// A glyph's colour transform for the style: coverage blends from the edge colour to the body colour.
std::array<float, 8> ui_text_cxform(int32_t style, const UiCx& cxform);

}  // namespace vl
