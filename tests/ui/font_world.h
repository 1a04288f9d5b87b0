// One game folder with the font table's files, shared by every test of this binary that reaches
// vl::ui_font: the table keeps each font it loaded (or failed to load) for the rest of the process.
//   FONT_16X16, FONT_20X20, FONT_28X28_ANTQ: sparse fonts of the font kit's codes (FONT_28X28_ANTQ also
//     has U+4E2D and U+3002);
//   FONT_28X28: a full font: the same codes and 6000 ideographs from U+4E00 on.
// The fonts are loaded on the dummy GPU device, which is set up when no test left one.
#pragma once

#include <cstdint>
#include <vector>

#include "data/folders.h"
#include "fixtures/fake_game.h"
#include "fixtures/font_kit.h"
#include "platform/gfx.h"
#include "ui/ui_font.h"

namespace vl::test {

inline const FakeGame& font_world() {
    static FakeGame game;
    static const bool written = [] {
        if (!gfx::is_valid()) {
            gfx::Desc d;
            d.backend = gfx::Backend::dummy;
            gfx::setup(d);
        }
        std::vector<uint32_t> sparse = font_kit_codes();
        write_bitmap_font(game, "FONT_16X16", 16, sparse);
        write_bitmap_font(game, "FONT_20X20", 20, sparse);
        sparse.push_back(0x4E2D);
        sparse.push_back(0x3002);
        write_bitmap_font(game, "FONT_28X28_ANTQ", 28, sparse);
        // The full font: its own page holds the pictures of the codes above; every other ideograph shares
        // the first one's picture, so that the page stays small.
        write_bitmap_font(game, "FONT_28X28", 28, sparse);
        std::vector<NufGlyph> full = font_kit_glyphs(28, sparse);
        const NufGlyph shared = full.back();
        for (uint32_t c = 0x4E00; c < 0x4E00 + 6000; ++c) {
            if (c == 0x4E2D) continue;
            NufGlyph g = shared;
            g.code = c;
            full.push_back(g);
        }
        game.write("data_jp/font/FONT_28X28.nuf", make_nuf(28, full));
        set_game_root(game.root());
        for (int i : {1, 2, 5, 6}) ui_font(i);
        set_game_root("");
        return true;
    }();
    (void)written;
    return game;
}

}  // namespace vl::test
