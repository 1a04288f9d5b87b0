// The small fonts the overlay's tests draw with, written by the font writer.
#pragma once

#include <string>

#include "fixtures/ttf_writer.h"

namespace vl::test {

// Glyphs: "L" (and U+4E00, U+2E80) an L shape; "M", "N" the same shape; " " (and U+3000) empty with advance 250;
// "#" a composite of the L; "Q" a 400-unit square at (50, 0). 1000 units per em.
TtfSpec overlay_font_spec(bool cff = false);

// Points $VL_CJK_FONT_FILE at the TrueType test font (written once per process), so that the process-wide
// bold face loads it on first use.
void use_overlay_cjk_font();

}  // namespace vl::test
