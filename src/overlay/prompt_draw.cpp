/*
 * Draws button icons with their labels for menus, prompts, footers and hint chips. The icon paths
 * all end in glyph_draw, which centres an icon group on a point and returns its width; the other
 * functions work out that point from widths measured beforehand. Footer positions come from
 * footer_glyphs_place and footer_extra_place, which receive the width function as a callback.
 * Functions that both measure and draw ask for the input device once, so both steps use the same
 * icon set.
 */
#include "overlay/prompt_draw.h"

#include <algorithm>

#include "overlay/vector_shapes.h"

namespace vl {

namespace {

constexpr float kGroupStep = 0.86f;  // of a size, from one icon of a group to the next

// A label over its black shadow one unit down and right.
void shadowed_text(Overlay& o, float x, float y, const std::string& text, float size, float alpha) {
    // The shadow's opacity follows alpha, so it fades together with the label.
    o.text(x + 1, y + 1, text, size, OverlayColor{0, 0, 0, alpha * 0.6f});
    o.text(x, y, text, size, OverlayColor{1, 1, 1, alpha});
}

float group_width(InputDevice device, MenuAction action, float size) {
    return glyph_group_width(device, action, size);
}

}  // namespace

// x and y are the centre of the group. The width is returned whether or not anything is drawn, so
// callers can lay out text beside it. At size 40 the icons' left edges are 34.4 apart, so
// neighbouring squares overlap by 5.6.
float glyph_draw(Overlay& o, InputDevice device, MenuAction action, float x, float y, float size, float alpha,
                 bool measure_only) {
    const std::vector<std::string> names = glyph_names(device, action);
    const float width = group_width(device, action, size);
    if (measure_only || names.empty()) return width;
    const PromptSet set = prompt_set_of(device);
    const float top = y - size / 2;
    for (size_t k = 0; k < names.size(); ++k) {
        PromptIcon icon;
        if (!glyph_icon(set, names[k], icon)) continue;  // its place stays empty
        const float left = x - width / 2 + static_cast<float>(k) * kGroupStep * size;
        // The overlay's v runs down the picture; the icon's is measured from the bottom.
        const float tv0 = 1 - icon.v_max, tv1 = 1 - icon.v_min;
        o.image_uv(left + 1.5f, top + 2, size, size, icon.texture, icon.u_min, tv0, icon.u_max, tv1,
                   OverlayColor{0, 0, 0, alpha * 0.45f});
        o.image_uv(left, top, size, size, icon.texture, icon.u_min, tv0, icon.u_max, tv1,
                   OverlayColor{1, 1, 1, alpha});
    }
    return width;
}

float menu_glyph(Overlay& o, MenuAction action, float x, float y, float size, bool measure_only) {
    return glyph_draw(o, glyph_device(), action, x, y, size, 1, measure_only);
}

float menu_glyph_alpha(Overlay& o, MenuAction action, float x, float y, float size, float alpha) {
    return glyph_draw(o, glyph_device(), action, x, y, size, alpha, false);
}

// Here x is the left edge, so the group is centred at x + d / 2. At size 40 the label is 28 high
// and starts 6 units after the group; below size 36 it is 20 high. A null text counts as an empty
// label, and the returned width still includes the gap.
float glyph_prompt(Overlay& o, MenuAction action, const char* text, float x, float y, float size, float alpha,
                   bool measure_only) {
    const InputDevice device = glyph_device();
    const std::string label = text ? text : "";
    const float d = group_width(device, action, size);
    const float label_size = size >= 36 ? 28.0f : 20.0f;
    const float w = o.text_width(label, label_size);
    if (!measure_only) {
        glyph_draw(o, device, action, x + d / 2, y, size, alpha, false);
        shadowed_text(o, x + d + 0.15f * size, y - 0.55f * label_size, label, label_size, alpha);
    }
    return d + 0.15f * size + w;
}

void footer_glyphs_draw(Overlay& o, const void* layer) {
    const InputDevice device = glyph_device();
    const auto width = [device](MenuAction a, float size) { return group_width(device, a, size); };
    for (const FooterGlyph& g : footer_glyphs_place(layer, width, glyph_ready))
        glyph_draw(o, device, g.action, g.x, g.y, g.size, g.alpha, false);
}

void footer_extra_draw(Overlay& o, const void* layer, int slot, MenuAction action, const std::string& label,
                       float alpha) {
    const InputDevice device = glyph_device();
    const auto width = [device](MenuAction a, float size) { return group_width(device, a, size); };
    FooterGlyph g;
    // Without a place g holds no usable position, so neither icon nor label is drawn.
    if (!footer_extra_place(layer, slot, action, alpha, width, g)) return;
    glyph_draw(o, device, action, g.x, g.y, g.size, alpha, false);
    shadowed_text(o, g.label_x, g.label_y, label, 28, alpha);
}

// right_x is the chip's right edge and the chip grows to the left with its label. A wheel gets no
// chip at all.
void menu_hint_chip(Overlay& o, float right_x, float y, MenuAction action, const std::string& label) {
    const InputDevice device = glyph_device();
    if (device == InputDevice::wheel) return;
    const float g = group_width(device, action, 40);
    const float t = o.text_width(label, 20);
    // The 30 is made up of 8 before the icon, 6 between icon and label and 16 after the label.
    const float w = g + t + 30;
    const float left = right_x - w;
    vd::Fill fill{OverlayColor{0.2f, 0.2f, 0.22f, 0.85f}, OverlayColor{0.02f, 0.02f, 0.02f, 0.85f}, y - 21, y + 21};
    vd::round_rect(o, left, y - 21, w, 42, 8, fill);
    // The line's bottom, y + 21, meets the chip's lower edge, and it stops 8 short of either side.
    o.rect(left + 8, y + 19, (right_x - 8) - (left + 8), 2, OverlayColor{1, 0.5f, 0.1f, 1});
    glyph_draw(o, device, action, left + 8 + g / 2, y, 40, 1, false);
    o.text(left + 14 + g, y - 11, label, 20, OverlayColor{1, 1, 1, 1});
}

void menu_hint_slot(Overlay& o, int slot, MenuAction action, const std::string& label, float alpha) {
    // Slot 0 starts at 168 and slot 1 at 424.5.
    const float x = 168 + 256.5f * static_cast<float>(slot);
    const float gw = menu_glyph_alpha(o, action, x + 43, 709, 47.5f, alpha);
    // Labels line up 106 into the slot until the icon group is wider than 102; from there the
    // label moves right to keep 12 units of distance.
    const float label_x = std::max(x + 106, x + 43 + gw / 2 + 12);
    shadowed_text(o, label_x, 693.6f, label, 28, alpha);
}

}  // namespace vl
