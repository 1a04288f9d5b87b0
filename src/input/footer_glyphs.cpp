/*
 * Records where a layer's key icons and labels stood, then turns those records into glyph
 * placements and click targets. For a layer, footer_glyphs_prepare empties the record,
 * footer_glyphs_item fills it and footer_glyphs_place reads it after the drawing. Records stay per
 * layer until footer_forget, while the click targets and the report are shared by all layers.
 * footer_glyphs_frame_begin empties those two, so it has to run before the picture's first
 * placement or the targets already placed are lost.
 */
#include "input/footer_glyphs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace vl {

namespace {

// The box starts inside out, so the first std::min and std::max take the first item's box whole.
struct FooterSlot {
    int icon = -1;
    float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
    float alpha = 0;
    int label = -1;
    float cx() const { return (x0 + x1) / 2; }
};

struct FooterLabel {
    int label;
    float x;
};

struct FooterState {
    std::vector<FooterSlot> slots;
    std::vector<FooterLabel> labels;
};

struct FooterHit {
    float x0, y0, x1, y1;
    MenuAction action;
};

std::map<const void*, FooterState> g_footer_states;
std::vector<FooterHit> g_slots;
std::string g_footer_report;

constexpr float kSlotPitch = 256.5f;
constexpr float kSeen = 0.004f;  // alpha below which a slot counts as hidden

const char kText[] = "cmn_footer_key_txt";    // 18 characters, the label number follows
const char kIcon[] = "cmn_footer_key_icon";   // 19 characters, the icon number follows

int number_at(const std::string& s, size_t at) { return at < s.size() ? std::atoi(s.c_str() + at) : 0; }

FooterState* state_of(const void* layer) {
    const auto it = g_footer_states.find(layer);
    return it == g_footer_states.end() ? nullptr : &it->second;
}

}  // namespace

bool footer_glyphs_on() {
    const MenuInputSettings& s = menu_input_settings();
    return s.run && s.hints && glyph_device() != InputDevice::wheel;
}

void footer_glyphs_frame_begin() {
    g_slots.clear();
    g_footer_report.clear();
}

bool footer_glyphs_prepare(const void* layer) {
    FooterState& st = g_footer_states[layer];
    st.slots.clear();
    st.labels.clear();
    return footer_glyphs_on();
}

bool footer_glyphs_item(const void* layer, const std::string& name, const FooterBox* box, float alpha256) {
    if (name.empty()) return true;
    // The label number stands at 18 and the suffix at 20, so a name going on with 15_01 gives
    // label 15. A visible _01 item with a box is recorded and still drawn; an _00 item is dropped.
    if (name.starts_with(kText)) {
        if (name.size() < 24) return true;
        const std::string part = name.substr(20, 3);
        if (part == "_01" && box && alpha256 / 256 > kSeen)
            g_footer_states[layer].labels.push_back({number_at(name, 18), (box->x0 + box->x1) / 2});
        return part != "_00";
    }
    if (!name.starts_with(kIcon)) return true;
    FooterState& st = g_footer_states[layer];
    FooterSlot* slot = nullptr;
    // An item centred within 30 of a slot's centre so far joins that slot, so an icon drawn in
    // several parts gives one glyph. An item without a box opens a slot of its own.
    if (box) {
        const float cx = (box->x0 + box->x1) / 2;
        for (FooterSlot& s : st.slots)
            if (std::fabs(s.cx() - cx) <= 30) slot = &s;
    }
    if (!slot) {
        st.slots.emplace_back();
        slot = &st.slots.back();
    }
    slot->icon = number_at(name, 19);
    if (box) {
        slot->x0 = std::min(slot->x0, box->x0);
        slot->y0 = std::min(slot->y0, box->y0);
        slot->x1 = std::max(slot->x1, box->x1);
        slot->y1 = std::max(slot->y1, box->y1);
    }
    // std::clamp would let a NaN through, so a non-finite alpha counts as hidden.
    const float a = std::isfinite(alpha256) ? std::clamp(alpha256 / 256, 0.0f, 1.0f) : 0.0f;
    slot->alpha = std::max(slot->alpha, a);
    return false;
}

bool footer_action(int icon, int label, MenuAction& action) {
    static constexpr MenuAction kByIcon[] = {MenuAction::horizontal, MenuAction::confirm, MenuAction::back,
                                             MenuAction::vertical,   MenuAction::view,    MenuAction::intrude};
    if (icon < 0 || icon > 5) return false;
    action = kByIcon[icon];
    // Label 9 overrides every valid icon; labels 15 and 20 change only icon 2.
    if (label == 9) action = MenuAction::vertical;
    else if ((label == 15 || label == 20) && icon == 2) action = MenuAction::erase;
    return true;
}

std::vector<FooterGlyph> footer_glyphs_place(const void* layer, const FooterGlyphWidth& width,
                                             const FooterGlyphReady& ready) {
    std::vector<FooterGlyph> out;
    if (!footer_glyphs_on()) {
        g_footer_report += "footer off\n";
        return out;
    }
    FooterState* st = state_of(layer);
    if (!st) return out;
    const InputDevice device = glyph_device();
    for (FooterSlot& slot : st->slots) {
        // The label just to the right of the icon names what it does.
        float nearest = kSlotPitch;
        // For an icon centred at 211, a label at 300 is 89 away and is taken, while one at 556.5
        // is more than a slot pitch away and is ignored.
        for (const FooterLabel& l : st->labels) {
            const float dx = l.x - slot.cx();
            if (dx > 0 && dx < nearest) {
                nearest = dx;
                slot.label = l.label;
            }
        }
        MenuAction action;
        if (!footer_action(slot.icon, slot.label, action)) continue;
        char line[192];
        std::snprintf(line, sizeof line,
                      "slot icon %d alpha %.3f box %.1f %.1f %.1f %.1f device %s glyph %d label %d\n", slot.icon,
                      slot.alpha, slot.x0, slot.y0, slot.x1, slot.y1, input_device_name(device),
                      ready ? ready(device, action) : 0, slot.label);
        g_footer_report += line;
        if (slot.alpha <= kSeen) continue;
        // A fading slot is still drawn, but it takes clicks only above half alpha.
        if (slot.alpha > 0.5f) g_slots.push_back({slot.x0, slot.y0, slot.x0 + 244.5f, slot.y1, action});
        float size = (slot.y1 - slot.y0) * 0.7f;
        const float w = width ? width(action, size) : 0;
        const float room = 0.92f * (slot.x1 - slot.x0);
        // A glyph too wide for its icon's box shrinks in proportion: size 35 and width 70 in a box
        // 60 wide leave room 55.2, so the size becomes 27.6.
        if (w > room && w > 0) size *= room / w;
        FooterGlyph g;
        g.action = action;
        g.x = slot.cx();
        g.y = (slot.y0 + slot.y1) / 2 + 0.05f * size;
        g.size = size;
        g.alpha = slot.alpha;
        out.push_back(g);
    }
    return out;
}

bool footer_hit(float x, float y, MenuAction& action) {
    for (const FooterHit& h : g_slots)
        if (h.x0 <= x && x < h.x1 && h.y0 <= y && y < h.y1) {
            action = h.action;
            return true;
        }
    return false;
}

const std::string& footer_glyphs_report() { return g_footer_report; }

bool footer_slot_icon(const void* layer, int n, float& x, float& y, float& size) {
    const FooterState* st = state_of(layer);
    if (!st || st->slots.empty()) {
        x = 168 + kSlotPitch * static_cast<float>(n) + 43;
        y = 709;
        size = 50;
        return false;
    }
    const FooterSlot& first = st->slots.front();
    const float cx = first.cx();
    // The first recorded slot need not be slot 0: a centre at 467.5 gives k = 1, and slot 0 is
    // then placed one pitch to the left, at 211.
    const float k = std::round((cx - 211) / kSlotPitch);  // halves away from zero
    x = cx + (static_cast<float>(n) - k) * kSlotPitch;
    y = (first.y0 + first.y1) / 2;
    size = (first.y1 - first.y0) * 0.7f;
    return true;
}

int footer_shown(const void* layer, float& alpha) {
    alpha = 0;
    int count = 0;
    if (const FooterState* st = state_of(layer))
        for (const FooterSlot& s : st->slots)
            if (s.alpha > kSeen) {
                ++count;
                alpha = std::max(alpha, s.alpha);
            }
    return count;
}

bool footer_extra_place(const void* layer, int n, MenuAction action, float alpha, const FooterGlyphWidth& width,
                        FooterGlyph& out) {
    float x, y, s;
    footer_slot_icon(layer, n, x, y, s);
    // The negated test refuses a NaN alpha too. With the arcade places, slot 3 at 980.5 fits and
    // slot 4 at 1237 does not.
    if (!(alpha > kSeen) || x > 1180) return false;
    float size = s;
    const float w = width ? width(action, s) : 0;
    if (w > 1.25f * s) size = s * (1.25f * s / w);
    out.action = action;
    out.x = x;
    out.y = y + 0.05f * size;
    out.size = size;
    out.alpha = alpha;
    out.label_x = x + 63;
    out.label_y = y - 3.4f;
    // The click box uses the unshrunk s, so a wide glyph that was made smaller keeps its full
    // target height.
    if (alpha > 0.5f) g_slots.push_back({x - 43, y - 0.6f * s, x - 43 + 244.5f, y + 0.6f * s, action});
    return true;
}

void footer_forget(const void* layer) { g_footer_states.erase(layer); }

}  // namespace vl
