// The menus' footer with the current device's button glyphs in place of the arcade footer's key icons. A
// menu layer's draw hook hands each collected item to footer_glyphs_item, which keeps the key icons and the
// labels beside them out of the picture and records where they stood; footer_glyphs_place then says which
// glyph goes where (the drawing itself is the prompt icons' work) and makes the glyphs clickable. Stage
// coordinates (1360x768, y down). Main thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "input/menu_input.h"

namespace vl {

struct FooterBox {
    float x0, y0, x1, y1;
};

// One glyph to draw: its action, centre, size and alpha; for an extra hint also where its label goes.
struct FooterGlyph {
    MenuAction action = MenuAction::confirm;
    float x = 0, y = 0, size = 0, alpha = 0;
    float label_x = 0, label_y = 0;
};

// A glyph's width at a size, and whether the glyph of an action is ready for a device (for the report).
using FooterGlyphWidth = std::function<float(MenuAction, float size)>;
using FooterGlyphReady = std::function<int(InputDevice, MenuAction)>;

// Footer glyphs are on when the program's prompts and hints are and the glyph device is not the wheel (whose
// icons the arcade footer already shows).
bool footer_glyphs_on();
// Once per picture, before the layers draw: this picture's click targets and report start empty.
void footer_glyphs_frame_begin();
// Before a footer layer draws: its record is emptied. Answers whether its draw hook is to be installed.
bool footer_glyphs_prepare(const void* layer);
// The draw hook: one collected item by the name of the character it draws (empty: none), its box (null when
// it has none) and its alpha 0..256. Answers whether the item is drawn.
bool footer_glyphs_item(const void* layer, const std::string& name, const FooterBox* box, float alpha256);
// After the layer drew: the glyphs that replace its key icons, in slot order.
std::vector<FooterGlyph> footer_glyphs_place(const void* layer, const FooterGlyphWidth& width,
                                             const FooterGlyphReady& ready);
// The action of a footer icon with the label beside it; false for an icon that has none.
bool footer_action(int icon, int label, MenuAction& action);
// The first click target of this picture that holds the point.
bool footer_hit(float x, float y, MenuAction& action);
const std::string& footer_glyphs_report();
// Where footer slot n stands (the layer's recorded slots, else the arcade footer's places): false without a
// record.
bool footer_slot_icon(const void* layer, int slot, float& x, float& y, float& size);
// The number of shown slots and their highest alpha.
int footer_shown(const void* layer, float& alpha);
// An extra hint placed at footer slot n after the shown ones: false when it is not shown.
bool footer_extra_place(const void* layer, int slot, MenuAction action, float alpha, const FooterGlyphWidth& width,
                        FooterGlyph& out);
// A layer that goes away forgets its record (so that a new layer at its address starts afresh).
void footer_forget(const void* layer);

}  // namespace vl
