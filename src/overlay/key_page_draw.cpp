// The keyboard binding page's picture (input/key_page.h), drawn here because the overlay sits above the
// input layer.
#include <string>
#include <vector>

#include "data/lang.h"
#include "input/key_page.h"
#include "input/menu_input.h"
#include "overlay/overlay.h"
#include "overlay/pause_draw.h"
#include "overlay/prompt_draw.h"
#include "overlay/vector_shapes.h"
#include "platform/window.h"

namespace vl {

namespace {

const OverlayColor kWhite{1, 1, 1, 1};
const OverlayColor kOrange{1, 0.5f, 0.1f, 1};
const OverlayColor kGrey{0.62f, 0.64f, 0.68f, 1};
const OverlayColor kRed{1, 0.36f, 0.3f, 1};
const OverlayColor kAmber{1, 0.78f, 0.25f, 1};
const OverlayColor kHot0{0.95f, 0.38f, 0.12f, 0.95f}, kHot1{0.55f, 0.12f, 0.05f, 0.95f};

// The first size of `sizes` at which the text fits, else `last`; then shortened while still too wide (at a
// character boundary, so that a translated text never ends in half a character).
float fit(const Overlay& o, std::string& text, std::initializer_list<float> sizes, float last, float limit) {
    // `sizes` has to run from large to small, because the first that fits is taken. The shortening
    // measures at the chosen size and changes the caller's string in place.
    float size = last;
    for (float s : sizes) {
        if (o.text_width(text, s) <= limit) {
            size = s;
            break;
        }
    }
    text = fit_text(text, limit, [&](const std::string& t) { return o.text_width(t, size); });
    return size;
}

// Cell 0 stands for the action's first key, cell 1 for all its further ones. `action` indexes the
// binding lists, so the negative codes of headings and the reset row must not get here; draw_line
// returns before that.
void draw_cell(Overlay& o, const KeyPage& page, const KeyPage::Box& box, const KeyPage::Box& clear, int line,
               int cell, int action) {
    const bool selected = line == page.row && cell == page.column;
    const bool hovered = line == page.hover_row && cell == page.hover_column;
    if (selected) {
        o.gradient(box.x, box.y + 2, box.w, box.h - 4, kHot0, kHot1, 6);
        if (page.capturing) {
            // Blinks by frame count: shown for frames 0 to 29, hidden for 30 to 59. The return
            // below covers both halves, so the old binding does not flash up in between.
            if ((window::frame_count() / 30) % 2 < 1) {
                const std::string text = tr("Press a key...");
                o.text(box.x + (box.w - o.text_width(text, 20)) / 2, box.y + 9, text, 20, kWhite);
            }
            return;
        }
    } else {
        const float a = hovered ? 0.9f : 0.6f;
        o.gradient(box.x, box.y + 2, box.w, box.h - 4, {0.02f, 0.02f, 0.03f, a}, {0.08f, 0.08f, 0.1f, a}, 6);
    }
    const std::vector<KeyChord>& list = page.bindings->lists[static_cast<size_t>(action)];
    std::string text = KeyPage::cell_text(list, cell);
    OverlayColor color = kWhite;
    if (text.empty()) {
        text = "-";
        color = kGrey;
    } else {
        // Cell 0 tests only list[0] and cell 1 tests the rest, so one clashing alternate turns the
        // whole second cell red. Reading list[0] relies on cell_text giving an empty text for an
        // empty list.
        for (size_t i = cell == 0 ? 0 : 1; i < (cell == 0 ? 1 : list.size()); ++i) {
            if (!page.clashes(action, list[i]).empty()) color = kRed;
        }
    }
    const float size = fit(o, text, {28, 26, 24, 22, 20}, 18, box.w - 48);
    // Half the lost height is added to y, which keeps the middle of the line at box.y + 18: size
    // 28 starts at 4, size 20 at 8.
    o.text(box.x + (box.w - o.text_width(text, size)) / 2, box.y + 4 + (28 - size) / 2, text, size, color);
    // The clear cross appears only where there is a key to clear; the second cell needs at least
    // two in the list.
    if (hovered && list.size() > static_cast<size_t>(cell)) {
        const float bx = clear.x + clear.w / 2, by = clear.y + clear.h / 2;
        const OverlayColor& c = page.hover_clear ? kWhite : kGrey;
        vd::line(o, bx - 6, by - 6, bx + 6, by + 6, 2, c);
        vd::line(o, bx - 6, by + 6, bx + 6, by - 6, 2, c);
    }
}

// `i` counts the rows on view, while `line` is the index into the full list of lines. An action of
// -1 marks a heading and -2 the reset row; other values name a binding.
void draw_line(Overlay& o, const KeyPage& page, const KeyPage::Layout& lay, size_t i) {
    const int line = lay.lines[i];
    const KeyPage::Box& b = lay.rows[i];
    const int action = KeyPage::lines()[static_cast<size_t>(line)].action;
    if (action == -1) {
        o.text(b.x + 12, b.y + 12, tr(KeyPage::lines()[static_cast<size_t>(line)].heading), 20, kOrange);
        o.rect(b.x + 12, b.y + b.h - 3, b.w - 24, 1, {1, 0.5f, 0.1f, 0.5f});
        return;
    }
    const bool selected = line == page.row;
    // The reset row has no cells, so the row itself takes the hot colours. A selected binding row
    // only gets a lighter blue, and draw_cell marks the chosen cell.
    if (selected && action == -2) {
        o.gradient(b.x, b.y, b.w, b.h, kHot0, kHot1, 6);
    } else {
        const bool hovered = !selected && line == page.hover_row;
        // Selection outranks hover: the red part of the top colour is 0.16 at rest, 0.24 hovered
        // and 0.30 selected.
        const float d = selected ? 0.14f : hovered ? 0.08f : 0;
        const float a = selected ? 0.95f : hovered ? 0.85f : 0.55f;
        o.gradient(b.x, b.y, b.w, b.h, {0.16f + d, 0.22f + d, 0.45f + d, a}, {0.05f, 0.07f, 0.16f, a}, 6);
    }
    if (selected) o.rect(b.x, b.y + b.h - 2, b.w, 2, {1, 0.8f, 0.4f, 1});
    if (action == -2) {
        if (page.reset_armed > 0)
            o.text(b.x + 28, b.y + 4, tr("Press again to reset all keys"), 28, kAmber);
        else
            o.text(b.x + 28, b.y + 4, tr("Reset all to defaults"), 28, kWhite);
        return;
    }
    o.text(b.x + 28, b.y + 4, KeyPage::label(action), 28, kWhite);
    // The cells are queued after the row's background and so lie on top of it.
    draw_cell(o, page, lay.first[i], lay.clear_first[i], line, 0, action);
    draw_cell(o, page, lay.second[i], lay.clear_second[i], line, 1, action);
}

void draw_help(Overlay& o, const KeyPage& page) {
    o.gradient(158, 584, 1044, 56, {0.02f, 0.02f, 0.03f, 0.9f}, {0.08f, 0.08f, 0.1f, 0.9f}, 0);
    o.rect(158, 584, 1044, 1, {1, 1, 1, 0.12f});
    int kind = 0;
    std::string text = page.help(&kind);
    // The strip is already queued at this point, so the panel keeps its look when there is no help
    // to show.
    if (text.empty()) return;
    // The text starts at 174 and may run to 1178, which leaves 24 units before the strip ends at
    // 1202.
    const float size = fit(o, text, {20, 19, 18, 17, 16, 15}, 14, 1004);
    const OverlayColor color = kind == 2 ? kRed : kind == 1 ? kAmber : OverlayColor{0.92f, 0.92f, 0.94f, 1};
    o.text(174, 584 + (56 - size) / 2, text, size, color);
}

void draw_prompts(Overlay& o, const KeyPage& page) {
    o.gradient(0, 688, 1360, 80, {0.25f, 0.25f, 0.27f, 1}, {0.02f, 0.02f, 0.02f, 1}, 0);
    InputDevice device = glyph_device();
    // The mouse gets the keyboard's prompts, and through `keys` below also the keyboard's clear
    // action.
    if (device == InputDevice::mouse) device = InputDevice::keyboard;
    struct Prompt {
        MenuAction action;
        std::string label;
    };
    std::vector<Prompt> prompts;
    if (page.capturing) {
        prompts.push_back({MenuAction::back, tr("Cancel")});
    } else {
        const bool keys = device == InputDevice::keyboard;
        prompts = {{MenuAction::vertical, tr("Select")},
                   {MenuAction::confirm, tr("Bind")},
                   {keys ? MenuAction::erase : MenuAction::clear, tr("Clear")},
                   {MenuAction::reset, tr("Default")},
                   {MenuAction::back, tr("Back")}};
    }
    float x = 120;
    for (const Prompt& p : prompts) {
        // This call is used for its width alone. The second needs it, because it is placed by its
        // centre, x + w / 2.
        const float w = glyph_draw(o, device, p.action, 0, 0, 44, 1, true);
        glyph_draw(o, device, p.action, x + w / 2, 722, 44, 1, false);
        const float lx = x + w + 6.6f;
        // The shadow goes first, one unit right and down, so that the white label covers it.
        o.text(lx + 1, 706.6f + 1, p.label, 28, {0, 0, 0, 0.6f});
        x = lx + o.text(lx, 706.6f, p.label, 28, kWhite) + 36;
    }
}

}  // namespace

// Queues from back to front, since later quads cover earlier ones: the dimmed stage, the title
// bar, the panel, the rows, then help and prompts. Without bindings nothing is drawn, which the
// cells depend on because they dereference the pointer.
void KeyPage::draw(Overlay& o) const {
    if (!bindings) return;
    o.rect(0, 0, 1360, 768, {0, 0, 0, 0.82f});
    o.gradient(0, 0, 1360, 84, {0.18f, 0.18f, 0.2f, 1}, {0.02f, 0.02f, 0.02f, 1}, 0);
    o.rect(0, 80, 1360, 3, kOrange);
    o.text(36, 22, tr("Keyboard Bindings"), 39.2f, kWhite);

    o.gradient(150, 96, 1060, 552, {0.2f, 0.2f, 0.23f, 0.94f}, {0.04f, 0.04f, 0.05f, 0.94f}, 0);
    o.rect(150, 96, 1060, 3, kOrange);
    o.text(194, 108, tr("Action"), 20, kGrey);
    o.text(636, 108, tr("Key"), 20, kGrey);
    o.text(926, 108, tr("Alternate"), 20, kGrey);

    // One layout serves the arrows and all rows, so they agree on the scroll position within a
    // frame.
    const Layout lay = view();
    if (lay.top > 0) vd::triangle(o, {174, 128}, {181, 135}, {167, 135}, vd::solid(kGrey));
    // The lower arrow shows only while lines remain below the last visible one; the upper one
    // needs a `top` above zero.
    if (lay.top + kVisible < kLines) vd::triangle(o, {174, 583}, {167, 576}, {181, 576}, vd::solid(kGrey));
    for (size_t i = 0; i < lay.lines.size(); ++i) draw_line(o, *this, lay, i);

    draw_help(o, *this);
    draw_prompts(o, *this);
}

}  // namespace vl
