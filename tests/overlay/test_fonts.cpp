/*
 * Describes a tiny font, has the font writer turn it into bytes and hands the resulting temporary
 * file to the program through an environment variable.
 */
#include "test_fonts.h"

#include <cstdlib>

#include "fixtures/temp_dir.h"

namespace vl::test {

TtfSpec overlay_font_spec(bool cff) {
    TtfSpec s;
    s.cff = cff;
    s.glyphs.push_back({{'L', 0x4E00, 0x2E80}, ttf_ell(), 500, {}});  // glyph 1
    s.glyphs.push_back({{'M'}, ttf_ell(), 500, {}});
    s.glyphs.push_back({{'N'}, ttf_ell(), 500, {}});
    s.glyphs.push_back({{' ', 0x3000}, {}, 250, {}});
    // The component index 1 is the L shape, so that glyph must stay first. Without this composite,
    // "Q" moves from glyph 6 to 5.
    if (!cff) s.glyphs.push_back({{'#'}, {}, 500, {1}});
    s.glyphs.push_back({{'Q'}, ttf_square(50, 0, 400), 500, {}});
    return s;
}

void use_overlay_cjk_font() {
    static const std::string path = [] {
        static TempDir dir;  // lives as long as the process
        const Bytes font = make_ttf(overlay_font_spec());
        const std::string p = dir.file("overlay-test-bold.ttf");
        write_text(p, std::string(font.begin(), font.end()));
        return p;
    }();
    setenv("VL_CJK_FONT_FILE", path.c_str(), 1);
}

}  // namespace vl::test
