// The blend word of a model material: its low byte picks the colour blend (low four bits) and the alpha
// blend (high four bits) of every pipeline that draws the material (cars, course, traffic, plates, aura).
#pragma once

#include <cstdint>

#include "platform/gfx.h"

namespace vl {

struct NuBlend {
    gfx::BlendState blend;                     // enabled unless both rows are ONE + ZERO
    uint8_t write_mask = gfx::kColorMaskRGBA;  // all four channels
    bool valid = false;                        // false: colour rows 13..15 or alpha rows 10, 13..15
};

// Bits above the low byte are ignored. An invalid word gives blending off and every channel written.
NuBlend nu_blend(uint16_t word);

// "SRC_ALPHA+INV_SRC_ALPHA/ONE+ZERO" style (colour row, then alpha row), or "invalid". The text lives in a
// per-thread buffer that the next call on the same thread replaces.
const char* nu_blend_name(uint16_t word);

}  // namespace vl
