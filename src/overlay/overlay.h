// The immediate-mode 2D drawing list of everything the program draws itself (launcher, pause menu and
// settings panel, test console, performance overlay, glyph prompts, text fields, notices). Callers queue
// coloured or textured quads and text during a frame in stage units (the 1360x768 stage, y down); flush
// draws everything queued so far into one render target in one pass and empties the list. A frame may flush
// up to eight times (each into its own vertex buffer); the shell resets `flushes` after its last flush.
// Text comes from the game's bitmap fonts, or from TrueType glyphs packed into one 2048x2048 atlas when
// `ttf_text` is set. One process-wide instance (overlay()); main thread only.
//
// Batching keys on texture identity: every texture handed to image() must outlive the next flush.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gpu/render_target.h"
#include "gpu/texture.h"
#include "platform/gfx.h"

namespace vl {

struct UiFont;

// Not premultiplied; each 0..1.
struct OverlayColor {
    float r = 1, g = 1, b = 1, a = 1;
};

// Where the stage lies in a W x H target: it fills a target of the stage's aspect (within 1/400) or of no
// size; otherwise it is letterboxed, centred, at the smaller scale. `x_scale` .. `y_offset` map stage units
// to clip space.
struct StageMap {
    bool fills = true;
    double s = 1;           // pixels per stage unit
    double ox = 0, oy = 0;  // pixels
    float x_scale = 2.0f / 1360, y_scale = -2.0f / 768, x_offset = -1, y_offset = 1;
};
StageMap stage_map(int width, int height);

class Overlay {
public:
    struct Quad {
        const GpuTexture* tex = nullptr;  // null: untextured (the white texture)
        float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        float tu0 = 0, tv0 = 0, tu1 = 1, tv1 = 1;
        OverlayColor color;                 // the top edge (every corner without color2)
        OverlayColor color2{-1, 0, 0, 0};   // the bottom edge; red below 0: none
        float slant = 0;                    // the top edge's shift to the right
        uint8_t is_quad = 0;                // free corners in qx, qy, qc
        uint8_t is_glyph = 0;               // a bitmap-font glyph: drawn with the crisp text filter
        float qx[4] = {}, qy[4] = {};
        OverlayColor qc[4];
    };
    struct Notice {
        std::string text;
        double seconds = 0;  // how long it stays once shown
        double until = 0;    // steady seconds it expires at; 0 until first drawn
    };
    // What the last flush did (its draw calls are its batches).
    struct FlushStats {
        int draws = 0;
        int vertices = 0;
        int buffer = -1;  // the vertex buffer used
    };

    bool ttf_text = false;          // text and text_width use TrueType glyphs
    std::vector<Quad> quads;        // in draw order
    uint32_t flushes = 0;           // flushes this frame; picks the vertex buffer
    // Where the bitmap fonts come from (null: vl::ui_font).
    UiFont* (*font_source)(int index) = nullptr;
    FlushStats last_flush;

    Overlay() = default;
    Overlay(const Overlay&) = delete;
    Overlay& operator=(const Overlay&) = delete;

    void rect(float x, float y, float w, float h, const OverlayColor& c);
    void gradient(float x, float y, float w, float h, const OverlayColor& top, const OverlayColor& bottom,
                  float slant);
    // Nothing for a null texture or one of no width.
    void image(float x, float y, float w, float h, const GpuTexture* t, const OverlayColor& tint);
    void image_uv(float x, float y, float w, float h, const GpuTexture* t, float tu0, float tv0, float tu1,
                  float tv1, const OverlayColor& tint);
    // A free quadrilateral, untextured, drawn as triangles 0-1-2 and 0-2-3 (a triangle repeats its last
    // corner).
    void quad(const float* xs, const float* ys, const OverlayColor* colors);
    // Queues the text with its em box's top-left at (x, y); its advance width.
    float text(float x, float y, const std::string& s, float size, const OverlayColor& c);
    float text_width(const std::string& s, float size) const;
    // The TrueType path; with a null colour it only measures (glyphs are still made and cached).
    float ui_text(float x, float y, const std::string& s, float size, const OverlayColor* c);

    // Shows the text at the bottom left for `seconds` once first drawn; logs "vorlyn: <text>".
    void notice(const std::string& text, double seconds);
    // Drops expired notices and queues the rest; `now` in steady seconds.
    void draw_notices(double now);
    const std::vector<Notice>& notices() const { return notices_; }

    // Draws and empties the list into the target (nothing, not even a pass, when the list is empty).
    void flush(const RenderTarget& target);
    // Destroys the list's GPU objects (the next flush makes them again), for a GPU layer set up anew.
    void release_gpu();

private:
    float bitmap_text(float x, float y, const std::string& s, float size, const OverlayColor* c,
                      std::vector<Quad>* out) const;
    float ttf_run(float x, float y, const std::string& s, float size, const OverlayColor* c,
                  std::vector<Quad>* out) const;
    UiFont* font(int index) const;

    std::vector<Notice> notices_;
    mutable UiFont* antq_ = nullptr;  // the fallback font for code points from 128, fetched once
    mutable bool antq_fetched_ = false;
    gfx::Shader shader_;
    gfx::Pipeline pipelines_[4];  // by sample count 1, 2, 4, 8
    gfx::Buffer buffers_[8];
    uint64_t buffer_sizes_[8] = {};
    GpuTexture white_;
    uint32_t generation_ = 0;  // the GPU layer's set-up the objects above belong to
};

// The process-wide overlay, made on first use.
Overlay& overlay();

// ---------------------------------------------------------------------------------------------------------
// The pieces of a flush, as data.

// One vertex: 64 bytes.
struct OverlayVertex {
    float pos[2];
    float uv[2];
    float mult[4];
    float add[4];
    float rect[4];
};
static_assert(sizeof(OverlayVertex) == 64);

// Six vertices per quad (corners 0, 1, 2, 0, 2, 3), with the side-bar stretch of the map.
void overlay_vertices(const std::vector<Overlay::Quad>& quads, const StageMap& map, std::vector<OverlayVertex>& out);

// A longest run of quads with the same texture pointer and glyph flag.
struct OverlayBatch {
    const GpuTexture* tex = nullptr;
    bool glyph = false;
    int first = 0, count = 0;  // quads
};
void overlay_batches(const std::vector<Overlay::Quad>& quads, std::vector<OverlayBatch>& out);

// The TrueType glyph atlas (shared by every overlay).
struct OverlayAtlasInfo {
    int pen_x = 1, pen_y = 1, row_h = 0;
    size_t glyphs = 0;       // cached records (failed ones included)
    uint32_t wipes = 0;      // times it was full and started over
    bool wipe_pending = false;
    const GpuTexture* texture = nullptr;
};
OverlayAtlasInfo overlay_atlas_info();
// Starts the atlas over now (tests that need it empty).
void overlay_atlas_reset();

}  // namespace vl
