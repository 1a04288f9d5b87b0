// A car's number plate and rear-window sticker settings, and the readers of their text forms (the card's
// plate and sticker texts and the command line's --plate and --window-sticker).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gpu/render_target.h"
#include "gpu/texture.h"

namespace vl {

struct PlateConfig {
    std::string place = "ARG";  // a prefecture name or a country code
    int32_t number = 0;         // 0..9999; 0 shows no digits
    int32_t frame = 0;          // index into kFrame
    int32_t frame_color = 0;    // 0 or more
    bool plate_off = false;     // the car has no plate
    bool sticker_on = false;
    std::string sticker_text;   // UTF-8, may hold line breaks
    int32_t sticker_font = 0;   // 0..4
    int32_t team_sticker = 0;   // 1..60, 0 for none
};

// Frame styles, by index.
constexpr const char* kFrame[] = {"none", "logo", "stripe1", "luxury1", "illumination1"};
constexpr int kFrameCount = 5;

// "off", or PLACE[,NUMBER[,FRAME[,COLOUR]]] with FRAME a kFrame name or its index. False (plate unchanged)
// for an empty place, a number outside 0..9999, an unknown frame or a negative frame colour.
bool parse_plate(const std::string& text, PlateConfig& plate);
// "off", or TEXT[,FONT[,TEAM]] where the trailing numbers are plain decimal digits. False (plate unchanged)
// for a font above 4 or a team sticker above 60.
bool parse_window_sticker(const std::string& text, PlateConfig& plate);

// Plate colours, place tables and digit picture names.
constexpr const char* kColorName[] = {"normal", "green", "yellow"};
extern const char* const kJapan[48];
extern const char* const kCountry[48];
extern const char* const kNumberName[12];

// The picture index (into kNumberName) of each of the five digit slots for a plate number; -1 for none.
void plate_digit_slots(int number, int out[5]);
// "green", "yellow" or "normal" for a car model.
const char* plate_colour(const std::string& car);
// The first texture of a NUT file into `first` and, when asked, its second into `second`; false (logged)
// when the file cannot be read, holds no texture, or lacks the wanted second one.
bool load_nut(const std::string& path, GpuTexture& first, GpuTexture* second);

// A car's number plate: the plate pictures of the game's car data for one car, composed into two 256 x 256
// textures the car's paint uses (colour and specular), with the window sticker's text in the lower half
// (its glyphs come from the interface through g_sticker_font).
class Plate {
public:
    // True when the plate can be composited and drawn.
    bool load(const std::string& car, const std::string& body_texture_file, const PlateConfig& cfg);
    // Composes the plate's picture into the two targets (nothing unless loaded).
    void composite();
    // Draws the window sticker's text into the pass that is open, centred on the lower half.
    void draw_text();
    // The plate's own compositing pipelines (called once by the car pipelines' set-up).
    static void init_pipelines();

    GpuTexture base_color, base_spec, place_color, place_spec, frame_color, frame_spec;
    GpuTexture digits[5];
    GpuTexture illumination;  // empty unless the frame is illuminated and its texture loaded
    GpuTexture team_sticker, blend_system;
    std::vector<uint32_t> sticker_text;
    int sticker_font_id = 9;
    RenderTarget color_target, spec_target;
    bool loaded = false;
};

}  // namespace vl
