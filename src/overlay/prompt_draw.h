// Button glyphs of the program's own prompts drawn through the overlay: a device's icon group for a menu
// action (from the sheets of input/prompt_icons.h), a glyph followed by its label, the menus' footer with the
// current device's glyphs in place of the arcade key icons (input/footer_glyphs.h keeps its records, by the
// menu layer's address), extra footer hints, and the hint chips and footer hints of the program's own
// screens. Stage coordinates (1360x768, y down); main thread only.
#pragma once

#include <string>

#include "input/footer_glyphs.h"
#include "input/prompt_icons.h"
#include "overlay/overlay.h"

namespace vl {

// The device's icon group for the action centred on (x, y), each icon size x size and the next 0.86 size to
// the right, over a black shadow; an icon the sheet lacks leaves its place empty. The group's width either
// way (nothing is queued when measuring).
float glyph_draw(Overlay& o, InputDevice device, MenuAction action, float x, float y, float size, float alpha,
                 bool measure_only);
// glyph_draw for the glyph device: at full alpha, and always drawn.
float menu_glyph(Overlay& o, MenuAction action, float x, float y, float size, bool measure_only);
float menu_glyph_alpha(Overlay& o, MenuAction action, float x, float y, float size, float alpha);
// The glyph device's group from its left edge x, centred on y, then the label (size 28 for glyphs of 36 and
// more, else 20). The width of both.
float glyph_prompt(Overlay& o, MenuAction action, const char* text, float x, float y, float size, float alpha,
                   bool measure_only);

// After a footer layer drew: the glyphs over its recorded key icons (or "footer off" in the report).
void footer_glyphs_draw(Overlay& o, const void* layer);
// A screen's extra footer hint at slot n, after the shown slots.
void footer_extra_draw(Overlay& o, const void* layer, int slot, MenuAction action, const std::string& label,
                       float alpha);
// A chip ending at right_x, centred on y: the glyph at size 40 and the label; nothing for the wheel.
void menu_hint_chip(Overlay& o, float right_x, float y, MenuAction action, const std::string& label);
// A hint of the program's own footer at slot n: the glyph at size 47.5 and the label beside it.
void menu_hint_slot(Overlay& o, int slot, MenuAction action, const std::string& label, float alpha);

}  // namespace vl
