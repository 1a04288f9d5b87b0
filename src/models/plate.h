// A car's number plate and rear-window sticker settings, and the readers of their text forms (the card's
// plate and sticker texts and the command line's --plate and --window-sticker).
#pragma once

#include <cstdint>
#include <string>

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

// A car's number plate as car loading and drawing see it: the frame's illumination texture and the two
// targets the plate is composed into (colour and specular). Only this shape exists so far: the plate's
// pictures are not read yet, so `load` answers false and a car is drawn without its plate.
class Plate {
public:
    // True when the plate can be composited and drawn.
    bool load(const std::string& car, const std::string& body_texture_file, const PlateConfig& cfg);
    // Composes the plate's picture into the two targets (nothing unless loaded).
    void composite();
    // The plate's own compositing pipelines (called once by the car pipelines' set-up).
    static void init_pipelines();

    GpuTexture illumination;  // empty unless the frame is illuminated and its texture loaded
    RenderTarget color_target, spec_target;
    bool loaded = false;
};

}  // namespace vl
