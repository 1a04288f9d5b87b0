// TrueType glyphs from the CJK fallback font in two weights: plain coverage bitmaps for the overlay's text
// and ready-made glyph textures with a dark halo for the game's UI fonts. The faces load on first use and
// stay for the run: the bold face from $VL_CJK_FONT_FILE, then fonts/ in the install folder, fonts/ next to
// the program, the bundle's Resources/fonts/, the source tree's fonts/ folder and last the system's CJK
// font collection (its Simplified Chinese face; its regular weight stands in for the medium one); the
// medium face from the same places without the environment override, the bold face standing in when it is
// missing. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/ui_font.h"

namespace vl {

class TtfFace;

struct TtfBitmap {
    int32_t w = 0, h = 0;  // pixels
    float left = 0;        // the left column's x relative to the pen
    float top = 0;         // the top row's height above the baseline
    float advance = 0;     // pixels
    std::vector<uint8_t> pixels;  // w x h coverage values, rows top first
};

// The code point at an em of `pixel_size` pixels. False when the size is not positive, the face is not
// loaded or it has no glyph; true with no pixels for a glyph without an outline (a space).
bool ui_ttf_glyph(bool bold, int pixel_size, uint32_t code, TtfBitmap& out);
// The cached halo glyph (supersampling clamped to 1..8); null when it cannot be made. Kept for the run.
const UiGlyph* cjk_ttf_glyph(int pixel_size, uint32_t code, int supersampling);
// Whether the bold face loaded (loading it on the first call).
bool cjk_ttf_available();

// ---------------------------------------------------------------------------------------------------------
// The pieces behind them.
constexpr const char* kCjkBoldFile = "NotoSansSC-Bold.otf";
constexpr const char* kCjkMediumFile = "NotoSansSC-Medium.otf";

// The paths tried for a face, in order.
std::vector<std::string> cjk_font_candidates(const std::string& name, bool allow_env);
// The first candidate that loads as a font; false when none does. `path` names it.
bool load_cjk_face(const std::vector<std::string>& candidates, TtfFace& face, std::string& path);

// ui_ttf_glyph on a given face.
bool ttf_plain_glyph(const TtfFace& face, int pixel_size, uint32_t code, TtfBitmap& out);

// A halo glyph before it becomes a texture: w x h RGBA8 texels at `scale` texels per font pixel, offsets and
// advance in font pixels.
struct HaloGlyph {
    int32_t w = 0, h = 0;
    float scale = 1;
    float x_offset = 0, y_offset = 0, advance = 0;
    std::vector<uint8_t> rgba;
};
// False when the face has no glyph for the code point, the size is not positive or the texture would be
// larger than 4096 texels a side. n is the supersampling factor, 1..8.
bool ttf_halo_glyph(const TtfFace& face, int pixel_size, uint32_t code, int n, HaloGlyph& out);
// The halo of a coverage bitmap: per texel o = the largest of its own coverage and, for every texel within
// r in x and y, clamp(R - distance, 0, 1) times that texel's coverage (all as 0..1); alpha o, colour the own
// coverage over o (0 where o is 0), both times 255 rounded half away from zero.
void halo_texels(const uint8_t* coverage, int w, int h, double R, int r, uint8_t* rgba);

}  // namespace vl
