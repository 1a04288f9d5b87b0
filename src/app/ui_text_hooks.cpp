/*
 * Fills hooks that the UI and model layers call through, so they need not include the code above
 * them.
 */
#include "app/ui_text_hooks.h"

#include "app/sticker_glyphs.h"
#include "overlay/ttf_glyphs.h"
#include "ui/lang_packs.h"
#include "ui/script_sound.h"
#include "ui/ui_font.h"

namespace vl {

void install_ui_text_hooks() {
    install_lang_pack_hooks();
    install_script_sound();
    g_ui_cjk_glyph = cjk_ttf_glyph;
    install_sticker_glyphs();
}

}  // namespace vl
