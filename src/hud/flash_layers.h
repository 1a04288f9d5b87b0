// One layout movie shown and hidden through the movie's own in/out protocol: the program writes the
// script global "get_scene_inout" (1 come in, 2 go out, 0 idle) one step after in() or out(), and the
// movie sets "get_scene_flag_out" to 1 once it has finished going out. Owners keep these in ordered maps
// (the movie points into the renderer's loaded file, so an object never moves once loaded), step every
// one once per step of their own clock in key order and draw them once per picture.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gpu/render_target.h"
#include "ui/movie_player.h"
#include "ui/ui_renderer.h"

namespace vl {

class FlashInOut {
public:
    UiRenderer renderer;
    std::unique_ptr<UiMovie> movie;  // empty until a load succeeds
    std::vector<UiDraw> draws;       // display-list scratch
    std::string text_name;           // the movie's text variable an owner puts a message into; empty for none
    int32_t in_pending = 0;          // "get_scene_inout" = 1 is written at the next step
    int32_t out_pending = 0;         // "get_scene_inout" = 2 is written at the next step
    bool going_out = false;          // sent out, drawn until the movie reports the end of its out animation
    bool shown = false;              // sent in, drawn

    FlashInOut() = default;
    ~FlashInOut();
    FlashInOut(const FlashInOut&) = delete;
    FlashInOut& operator=(const FlashInOut&) = delete;

    // Loads the LMD and starts a new movie on it (playing as country version 0); false, with the
    // renderer's own message, when it does not load (then nothing else changes).
    bool load(const std::string& path);
    // The movie's script global set to a number; nothing without a movie.
    void set(const std::string& name, double value);
    // The movie's script global as a number; NaN without a movie or without that global.
    double get(const std::string& name) const;
    void in();
    void out();
    // Writes a pending in (1) or out (2; it wins when both were pending) and advances the movie one frame;
    // the value written, 0 for none. Nothing without a movie.
    int step();
    // The movie has finished going out and no out is pending.
    bool out_done() const;
    // Draws the movie while shown, or while going out until it has finished.
    void draw(const RenderTarget& target);
    // Back to idle: the four flags cleared and "get_scene_inout" set to 0.
    void reset();
};

}  // namespace vl
