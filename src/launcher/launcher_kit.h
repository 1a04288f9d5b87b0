// Small pieces shared by the launcher's sources (state, passport, input, drawing, saved-cards page): the
// palette, server address forms, text fitting and how card numbers appear in the log. Not for use outside
// src/launcher.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

#include "overlay/overlay.h"

namespace vl::launcher_kit {

// Letter and function keys of the window layer's numbering (letters are their upper-case ASCII codes).
inline constexpr int kKeyA = 65, kKeyC = 67, kKeyV = 86, kKeyX = 88, kKeyZ = 90, kKeyF2 = 291;

inline constexpr OverlayColor kDim{0.58f, 0.6f, 0.64f, 1};
inline constexpr OverlayColor kWhite{1, 1, 1, 1};
inline constexpr OverlayColor kBlack{0, 0, 0, 1};
inline constexpr OverlayColor kText{0.9f, 0.91f, 0.93f, 1};
inline constexpr OverlayColor kYellow{0.95f, 0.78f, 0.3f, 1};
inline constexpr OverlayColor kRed{0.95f, 0.33f, 0.28f, 1};
inline constexpr OverlayColor kGreen{0.35f, 0.85f, 0.45f, 1};
inline constexpr OverlayColor kOrange{1, 0.55f, 0.1f, 1};
inline constexpr OverlayColor kBlue{0.25f, 0.55f, 0.95f, 1};
inline constexpr OverlayColor kFieldBack{0.025f, 0.028f, 0.035f, 1};
inline constexpr OverlayColor kPanelBorder{0.3f, 0.32f, 0.37f, 1};
inline constexpr OverlayColor kFootnote{0.42f, 0.44f, 0.48f, 1};
inline constexpr OverlayColor kSeparator{0.2f, 0.21f, 0.25f, 1};

// Blanks and tabs trimmed; "https://" put in front of an address without a scheme; trailing "/" removed.
std::string normalize_server(std::string text);
// The path with $HOME written as "~" (a plain text prefix test).
std::string home_short(const std::string& path);
// Local time "%Y-%m-%d %H:%M".
std::string local_time_text(int64_t time);
// The address without its scheme and trailing "/".
std::string host_of(std::string address);
// The text cut at its end ("...") to fit the room at the size; empty when nothing fits.
std::string fit_head(const Overlay& o, const std::string& text, float size, float room);
// The text cut at its start ("...") to fit the room at size 16; empty when nothing fits.
std::string fit_tail(const Overlay& o, const std::string& text, float room, float unused);
// The same with any measure: the most code points that fit with the dots, found in about log2 of the
// text's length measurements.
using FitWidth = std::function<float(const std::string&)>;
std::string fit_head_by(const FitWidth& width, const std::string& text, float room);
std::string fit_tail_by(const FitWidth& width, const std::string& text, float room);
// A fit remembered for the text, the size, the room and the kind of font (`ttf`), measured by `width`
// only the first time.
std::string fitted(bool head, const std::string& text, float size, float room, bool ttf, const FitWidth& width);
// A card number (or a path holding it) as the log shows it: only its last four digits.
std::string log_code(const std::string& code);
std::string log_path(const std::string& path, const std::string& code);
// A card number's time in whole seconds since 1970, now.
int64_t now_seconds_1970();

// Where the stage's points fall in the picture the launcher draws on: stage x lies at pixel ox + x * sx, y
// at oy + y * sy (the overlay's placing of the stage, stage_map).
struct PixelGrid {
    double sx = 1, sy = 1, ox = 0, oy = 0;
};
PixelGrid pixel_grid(int width, int height);
// The grid of the picture the launcher is drawn into (the render size).
PixelGrid picture_grid();

// A rectangle in stage points.
struct Box {
    float x = 0, y = 0, w = 0, h = 0;
};
// A rectangle covers the pixels whose centres lie inside it, so a line thinner than a pixel can fall between
// two centres and cover none: at 1280x720 a point is 0.9375 pixels, and the one-point borders ending at
// x 1280 covered no pixel column. These place rectangles on whole pixels instead.
//
// The rectangle with its edges on pixel boundaries, covering the pixels it covers as given; with `solid`
// at least one pixel wide and high (a hairline).
Box on_pixels(const PixelGrid& g, const Box& b, bool solid);
// The lines of a border `t` points thick inside the rectangle (top, bottom, left, right), on pixel
// boundaries: together they ring the pixels the rectangle covers, each at least one pixel thick.
std::array<Box, 4> border_lines(const PixelGrid& g, const Box& b, float t);
// Draws the rectangle on pixels (a framed fill, so that its frame lies on its own edge pixels), those
// lines, and a hairline (a separator).
void fill(Overlay& o, const PixelGrid& g, const Box& b, const OverlayColor& c);
void frame(Overlay& o, const PixelGrid& g, const Box& b, float t, const OverlayColor& c);
void hairline(Overlay& o, const PixelGrid& g, const Box& b, const OverlayColor& c);

}  // namespace vl::launcher_kit
