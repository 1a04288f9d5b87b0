/*
 * Queues one frame of the pause menu into the overlay's list, where it waits for the next flush.
 * The entry point picks a page by the menu's state, and that page's routine lays itself out in
 * stage units from the menu's rows, cursor and status, which it only reads. Quads are drawn in the
 * order queued, so backgrounds come first and the confirmation dialog last, over the finished main
 * page. Text of variable length is measured with the overlay's own text width before it is placed,
 * shortened or wrapped, so the layout follows whichever font mode the overlay is in.
 */
#include "overlay/pause_draw.h"

#include <algorithm>
#include <vector>

#include "data/lang.h"
#include "input/key_page.h"
#include "input/pad_poll.h"
#include "input/pause_menu.h"
#include "overlay/overlay.h"
#include "overlay/prompt_draw.h"
#include "overlay/vector_shapes.h"

namespace vl {

namespace {

const OverlayColor kWhite{1, 1, 1, 1};
const OverlayColor kOrange{1, 0.55f, 0.1f, 1};
const OverlayColor kGrey{0.62f, 0.62f, 0.66f, 1};
const OverlayColor kDimGrey{0.65f, 0.65f, 0.65f, 1};
const OverlayColor kDisabled{0.42f, 0.42f, 0.45f, 1};
const OverlayColor kAmber{1, 0.78f, 0.35f, 1};

constexpr float kStageW = 1360, kStageH = 768;
// Shared by the page layout and pause_first_row, which must agree or the selected row could fall
// outside the drawn window. At 31 units a row plus 162 of frame, 17 rows make 689 of the 768
// units; 20 rows would make 782 and leave the stage.
constexpr int kVisibleRows = 17;

// The callback holds the overlay by reference, so it must not outlive it; the size is copied.
TextWidth width_at(const Overlay& o, float size) {
    return [&o, size](const std::string& s) { return o.text_width(s, size); };
}

std::string fit(const Overlay& o, const std::string& text, float size, float limit) {
    return fit_text(text, limit, width_at(o, size));
}

// Right-aligned so that it ends at x.
void text_right(Overlay& o, float x, float y, const std::string& s, float size, const OverlayColor& c) {
    o.text(x - o.text_width(s, size), y, s, size, c);
}

void text_centred(Overlay& o, float x, float y, const std::string& s, float size, const OverlayColor& c) {
    o.text(x - o.text_width(s, size) / 2, y, s, size, c);
}

void gradient_box(Overlay& o, const PauseMenu::Box& b, const OverlayColor& top, const OverlayColor& bottom,
                  float slant) {
    o.gradient(b.x, b.y, b.w, b.h, top, bottom, slant);
}

// The panel grows with its rows up to kVisibleRows, then the list scrolls inside it. With 17 rows
// or more it is 689 high and starts at y 39.5.
void draw_binding_page(const PauseMenu& m, Overlay& o) {
    const std::vector<PauseMenu::Row> rows = m.rows();
    const int r = static_cast<int>(rows.size());
    o.rect(0, 0, kStageW, kStageH, {0, 0, 0, 0.55f});
    const float w = m.page == PauseMenu::Wheel ? 1160 : 760;
    const float x = (kStageW - w) / 2;
    const int v = std::min(r, kVisibleRows);
    const float h = 31.0f * v + 162;
    const float y = std::max((kStageH - h) / 2, 16.0f);
    o.rect(x, y, w, h, {0.04f, 0.05f, 0.07f, 0.97f});
    o.rect(x, y, w, 3, kOrange);
    o.text(x + 28, y + 18, m.page == PauseMenu::Wheel ? tr("WHEEL") : tr("CONTROLLER"), 28, kWhite);

    // The window first .. first + v - 1 stays within the rows because pause_first_row stops at
    // rows - 17 and gives 0 for shorter lists.
    const int first = pause_first_row(m.cursor, r);
    const float top = y + 64;
    if (first > 0) o.text(x + w - 30, y + 42, "^", 16, kDimGrey);
    if (first + v < r) o.text(x + w - 30, top + 31.0f * v - 4, "v", 16, kDimGrey);
    for (int k = first; k < first + v; ++k) {
        const PauseMenu::Row& row = rows[static_cast<size_t>(k)];
        const float ry = top + 31.0f * static_cast<float>(k - first);
        const bool selected = k == m.cursor;
        if (selected) o.rect(x + 12, ry - 2, w - 24, 29, {1, 0.55f, 0.1f, 0.9f});
        const OverlayColor c = selected ? OverlayColor{0, 0, 0, 1} : OverlayColor{0.9f, 0.9f, 0.9f, 1};
        // A caption gives way only when it shares the line with a value. On the 760 wide page it
        // is cut to 342 units, which leaves the value at least 704 - 342 - 24 = 338.
        const std::string caption = row.value.empty() ? row.caption : fit(o, row.caption, 20, 0.45f * w);
        o.text(x + 28, ry + 2, caption, 20, c);
        if (!row.value.empty()) {
            const float room = (w - 56) - o.text_width(caption, 20) - 24;
            text_right(o, x + w - 28, ry + 2, fit(o, row.value, 20, room), 20, c);
        }
    }

    const float below = top + 31.0f * v;
    if (!m.status.empty()) o.text(x + 28, below + 12, m.status, 20, {1, 0.8f, 0.5f, 1});
    o.text(x + 28, below + 40, tr("Enter / A: change (then the control)   Escape / B: back"), 16, kDimGrey);
    PadRaw pad;
    // The pad is polled anew at each draw, so the line follows a controller being plugged in or
    // removed while the page is open.
    pad_poll_raw(pad);
    std::string line = tr("no controller connected");
    if (pad.connected) {
        line = tr("connected: $1", {pad.name});
        if (!pad.vid_pid.empty()) line += " [" + pad.vid_pid + "]";
    }
    o.text(x + 28, below + 62, line, 16, kDimGrey);
}

// Returns the text and sets the colour on both paths. A newer version takes precedence over naming
// the current one.
std::string version_line(const PauseVersion& v, OverlayColor& colour) {
    if (v.newer) {
        colour = kOrange;
        return tr("$1 is out (this is $2): see the launcher", {v.newest, v.current});
    }
    colour = kGrey;
    return v.current.empty() ? std::string("vorlyn dev") : "vorlyn " + v.current;
}

void draw_row(Overlay& o, const PauseMenu::Row& row, const PauseMenu::Box& b, bool selected,
              bool hovered, int title_state) {
    if (selected) {
        gradient_box(o, b, {0.95f, 0.38f, 0.12f, 0.95f}, {0.55f, 0.12f, 0.05f, 0.95f}, 6);
        o.rect(b.x, b.y + b.h - 2, b.w, 2, {1, 0.8f, 0.4f, 1});
    } else {
        const float d = hovered ? 0.08f : 0, a = hovered ? 0.85f : 0.55f;
        gradient_box(o, b, {0.16f + d, 0.22f + d, 0.45f + d, a}, {0.05f, 0.07f, 0.16f, a}, 6);
    }
    o.text(b.x + 28, b.y + 8, row.caption, 28, row.disabled ? kDisabled : kWhite);
    // When selected, the note ends 64 units from the edge instead of 28 to leave room for the
    // confirm glyph centred 30 units from it.
    if (row.id == PauseMenu::kToTitle && title_state == 3)
        text_right(o, b.x + b.w - (selected ? 64 : 28), b.y + 14, tr("after the results"), 16,
                   selected ? kWhite : kAmber);
    const float cy = b.y + b.h / 2;
    if (selected && !row.disabled) {
        // A selected row that can be used shows the confirm glyph in place of the arrow; a
        // disabled one never shows the glyph.
        menu_glyph(o, MenuAction::confirm, b.x + b.w - 30, cy, 38, false);
    } else if (row.id >= PauseMenu::kSettings && row.id <= PauseMenu::kWheel) {
        vd::triangle(o, {b.x + b.w - 21.2f, cy}, {b.x + b.w - 30.8f, cy + 8}, {b.x + b.w - 30.8f, cy - 8},
                     vd::solid(row.disabled ? kDisabled : kGrey));
    }
}

// A `confirm` of 1 asks about going back to the title; any other value that reaches here asks
// about retiring.
void draw_dialog(const PauseMenu& m, Overlay& o, const PauseSession& s) {
    o.rect(0, 0, kStageW, kStageH, {0, 0, 0, 0.45f});
    vd::shadow(o, 340, 260, 680, 260, 8, 16, 0.7f);
    o.gradient(340, 254, 680, 260, {0.2f, 0.2f, 0.23f, 0.98f}, {0.04f, 0.04f, 0.05f, 0.98f}, 0);
    o.rect(340, 254, 680, 3, kOrange);
    const bool title = m.confirm == 1;
    text_centred(o, 680, 282, title ? tr("Back to title?") : tr("Retire from this race?"), 28, kWhite);
    std::string body;
    if (!title)
        body = tr("The race ends as a retire: no time, no win. The results follow.");
    else if (s.title_state == 3)
        body = tr("The play ends once the race's results are saved.");
    else if (s.in_race)
        body = tr("The race is abandoned and nothing of it is saved. The play ends.");
    else
        body = tr("The play ends and the card is saved, as at the end of a play.");
    // Amber marks going back to the title during a race, including the case where the play ends
    // only after the results.
    const OverlayColor body_colour = title && s.in_race ? kAmber : kGrey;
    const std::vector<std::string> lines = wrap_text(body, 620, width_at(o, 20));
    // Room for three lines; further ones are dropped.
    for (size_t i = 0; i < lines.size() && i < 3; ++i)
        text_centred(o, 680, 332 + 26.0f * static_cast<float>(i), lines[i], 20, body_colour);

    for (int i = 0; i < 2; ++i) {
        const PauseMenu::Box b = PauseMenu::confirm_button(i);
        const bool focused = i == m.confirm_focus;
        if (focused)
            gradient_box(o, b, {1, 0.55f, 0.15f, 1}, {0.75f, 0.2f, 0.05f, 1}, 6);
        else
            gradient_box(o, b, {0.32f, 0.32f, 0.35f, 1}, {0.12f, 0.12f, 0.14f, 1}, 6);
        const std::string label = i == 1 ? tr("Cancel") : title ? tr("Back to title") : tr("Retire");
        // Takes the largest size whose label leaves 24 units of the button free; 18 is the
        // fallback and is not measured.
        float size = 18;
        for (float s2 : {28.0f, 26.0f, 24.0f, 22.0f, 20.0f}) {
            if (o.text_width(label, s2) <= b.w - 24) {
                size = s2;
                break;
            }
        }
        const float lw = o.text_width(label, size);
        // The button's top edge leans 6 units to the right, so its middle lies 3 units right of
        // the box's centre. The label moves down by half of what it lost in size: at 22 it sits 3
        // units lower than at 28, keeping its middle level.
        o.text(b.x + (b.w - lw) / 2 + 3, b.y + 11 + (28 - size) / 2, label, size, focused ? kWhite : kGrey);
    }
}

void draw_main(const PauseMenu& m, Overlay& o) {
    const PauseSession s = m.session();
    o.rect(0, 0, kStageW, kStageH, {0, 0, 0, 0.72f});
    o.gradient(0, 0, kStageW, 84, {0.18f, 0.18f, 0.2f, 1}, {0.02f, 0.02f, 0.02f, 1}, 0);
    o.rect(0, 80, kStageW, 3, kOrange);
    o.text(36, 22, tr("Paused"), 39.2f, kWhite);
    if (!s.where.empty()) text_right(o, 1324, 14, fit(o, s.where, 20, 700), 20, {0.92f, 0.92f, 0.94f, 1});
    OverlayColor vc;
    // The version hook is optional; without it a default PauseVersion is shown.
    const std::string version = version_line(m.hooks.version ? m.hooks.version() : PauseVersion{}, vc);
    const float vw = o.text_width(version, 16);
    text_right(o, 1324, 48, version, 16, vc);
    // The card text ends 28 units left of the version, and its limit shrinks by the version's
    // width, so its left end stays near 1324 - 28 - 640 = 656 however long the version is.
    if (!s.card.empty()) text_right(o, 1324 - vw - 28, 48, fit(o, s.card, 16, 640 - vw), 16, kGrey);

    // The rows (built with the same session as the header above).
    const std::vector<PauseMenu::Row> rows = m.rows();
    // Boxes are matched to rows by index, so main_boxes must give one box per row of this same
    // list.
    const std::vector<PauseMenu::Box> boxes = m.main_boxes(rows);
    const bool dialog = m.confirm != 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        // While the dialog is open no row is highlighted, since the focus is on its buttons; the
        // description panel still follows the cursor.
        const bool selected = static_cast<int>(i) == m.cursor && !dialog;
        const bool hovered = static_cast<int>(i) == m.hover && !selected && !dialog;
        draw_row(o, rows[i], boxes[i], selected, hovered, s.title_state);
    }

    // The description panel.
    const float q = boxes.empty() ? 300 : boxes.back().y + boxes.back().h - 124;
    o.gradient(690, 124, 520, q, {0.2f, 0.2f, 0.23f, 0.94f}, {0.04f, 0.04f, 0.05f, 0.94f}, 0);
    o.rect(690, 124, 520, 3, kOrange);
    if (m.cursor >= 0 && m.cursor < static_cast<int>(rows.size())) {
        const PauseMenu::Row& row = rows[static_cast<size_t>(m.cursor)];
        o.text(714, 146, row.caption, 28, row.disabled ? kDisabled : kWhite);
        const bool use_status = !m.status.empty();
        // A status message takes the place of the row's help and turns the text amber. At most
        // seven lines are drawn.
        const std::vector<std::string> lines = wrap_text(use_status ? m.status : row.help, 472, width_at(o, 20));
        const OverlayColor c = use_status || row.disabled ? kAmber : OverlayColor{0.9f, 0.9f, 0.92f, 1};
        for (size_t i = 0; i < lines.size() && i < 7; ++i) o.text(714, 196 + 26.0f * static_cast<float>(i), lines[i], 20, c);
    }
    const float foot = 124 + q - 56;
    o.rect(706, foot - 10, 488, 1, {1, 1, 1, 0.12f});
    o.text(714, foot, fit(o, tr("Settings are saved to the settings file when the menu closes:"), 16, 472), 16, kGrey);
    o.text(714, foot + 22, fit(o, m.config_path, 16, 472), 16, kGrey);

    // The prompts.
    o.gradient(0, 688, kStageW, 80, {0.25f, 0.25f, 0.27f, 1}, {0.02f, 0.02f, 0.02f, 1}, 0);
    float x = 120;
    // Each prompt starts where the previous one ended plus 36, so translated labels of any length
    // push the next one along.
    x += glyph_prompt(o, dialog ? MenuAction::horizontal : MenuAction::vertical, tr("Select").c_str(), x, 722, 44, 1,
                      false) + 36;
    x += glyph_prompt(o, MenuAction::confirm, tr("OK").c_str(), x, 722, 44, 1, false) + 36;
    glyph_prompt(o, MenuAction::back, (dialog ? tr("Cancel") : tr("Resume")).c_str(), x, 722, 44, 1, false);

    // Queued last so that its dimming layer covers the rows, the panel and the prompts.
    if (dialog) draw_dialog(m, o, s);
}

}  // namespace

// Each pass removes at least one byte, so the loop ends. "abcdefgh" becomes "abcd...", then
// "abc...", each time losing the character before the dots, and stops at "a..." even if that is
// still too wide.
std::string fit_text(const std::string& text, float limit, const TextWidth& width) {
    std::string out = text;
    while (out.size() >= 5 && width(out) > limit) {
        size_t cut = out.size() - 4;
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
        out = out.substr(0, cut) + "...";
    }
    return out;
}

// With 30 rows, cursor 20 gives 12, putting the selection on the ninth line; cursor 25 gives 13
// rather than 17, so the window ends on the last row and the selection moves down instead.
int pause_first_row(int cursor, int rows) {
    if (cursor < 8) return 0;
    return std::min(cursor - 8, std::max(rows - kVisibleRows, 0));
}

void PauseMenu::draw(Overlay& o) const {
    if (!shown) return;
    // Open settings take precedence over whichever page is current, which is not drawn beneath
    // them.
    if (settings_open) {
        settings_panel().draw(o, true);
        return;
    }
    switch (page) {
    case Main:
        draw_main(*this, o);
        break;
    case Keyboard:
        key_page().draw(o);
        break;
    case Controller:
    case Wheel:
        draw_binding_page(*this, o);
        break;
    }
}

}  // namespace vl
