// Display lists of layout movies: the flat, ordered draw items (vl::UiDraw) that the UI renderer draws,
// the composition rules every producer shares (matrices, colour transforms, masks, blend modes), and the
// static collector, which builds the list of one frame straight from a movie's timeline without running
// scripts.
//
// `exact` applies masks, blend modes and the truncation of colour products as the renderer does; without
// it the list is a plain reference rendering.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "ui/lmd.h"

namespace vl {

struct GpuTexture;
class UiRenderer;

enum class UiBlend : uint8_t { normal = 0, additive = 1, multiply = 2, opaque = 3, mask = 4 };
enum class UiStencil : uint8_t { off = 0, write = 1, test = 2 };

// Matrices a, b, c, d, tx, ty: (x, y) maps to (a·x + c·y + tx, b·x + d·y + ty).
using UiMat = std::array<double, 6>;
// Colour transforms: multipliers red, green, blue, alpha, then additions; 256 is 1.0 for both.
using UiCx = std::array<double, 8>;
constexpr UiMat kUiMatIdentity{1, 0, 0, 1, 0, 0};
constexpr UiCx kUiCxIdentity{256, 256, 256, 256, 0, 0, 0, 0};

struct UiCorner {
    float x = 0, y = 0, u = 0, v = 0;
};

// One draw item: a shape graphic, or a textured quad when `graphic` is null.
struct UiDraw {
    const LmdGraphic* graphic = nullptr;
    std::array<float, 6> matrix{};  // the item's own coordinates to stage units
    std::array<float, 8> cxform{};
    UiBlend blend = UiBlend::normal;
    UiStencil stencil = UiStencil::off;
    uint8_t stencil_ref = 0;
    const GpuTexture* texture = nullptr;  // quads
    std::array<UiCorner, 4> corners{};    // top-left, top-right, bottom-right, bottom-left
    uint8_t text = 0;                     // 1: a text glyph quad
    const UiRenderer* source = nullptr;   // whose textures and colours `graphic` refers to; null: the drawer
    uint16_t tag = 0;                     // draw tag, 0 for none
};

// The state handed down while items are made.
struct UiCollectState {
    uint16_t blend = 0;        // placement blend value in force
    int32_t blend_depth = 0;   // blended sprite placements enclosing the current one
    int32_t mask_writing = 0;  // above 0 while a mask's own content is collected
    int32_t masked = 0;        // above 0 while content under a mask is collected
    int32_t mask_serial = 0;   // one more for every mask; the low 8 bits are the stencil reference
};

// `inner` first, then `outer`.
UiMat ui_mat_mul(const UiMat& inner, const UiMat& outer);
// `inner` first, then `outer`; with `exact` each product divided by 256 is truncated toward zero.
UiCx ui_cx_mul(const UiCx& inner, const UiCx& outer, bool exact);

// Appends one item per graphic of a shape character.
void ui_shape_draws(const LmdCharacter& character, const UiMat& matrix, const UiCx& cxform, bool exact,
                    const UiCollectState& state, std::vector<UiDraw>& items);

// Appends the items of the movie's root sprite at timeline frame `frame` (identity matrix and colour
// transform). A negative frame collects nothing; one past the root's last frame collects the last. Nested
// characters deeper than 32 give nothing, and one call does at most `work` steps (each character visited,
// each frame and each timeline operation replayed counts one), so a movie that places its sprites into
// each other cannot stall the caller; what was collected when the budget ran out stays in the list.
constexpr uint64_t kUiCollectWork = uint64_t{1} << 22;
void ui_collect(const Lmd& lmd, int64_t frame, bool exact, std::vector<UiDraw>& items,
                uint64_t work = kUiCollectWork);

// The item's bounding box in stage units {min x, min y, max x, max y}; false when it is empty.
bool ui_draw_box(const UiDraw& item, std::array<float, 4>& box);

}  // namespace vl
