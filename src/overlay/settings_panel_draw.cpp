// The settings panel's picture, queued into the overlay: tabs, rows with their values, the help box, the
// questions, the choice list and (standalone) the title and prompt bars.
#include <algorithm>
#include <chrono>
#include <cmath>

#include "data/lang.h"
#include "overlay/prompt_draw.h"
#include "overlay/settings_panel.h"
#include "overlay/vector_shapes.h"

namespace vl {

namespace {

using Kind = SettingsPanel::Item::Kind;
using Mode = SettingsPanel::Mode;
using Box = SettingsPanel::Box;

constexpr OverlayColor kAccent{1, 0.5f, 0.1f, 1};
constexpr OverlayColor kGrey{0.62f, 0.64f, 0.68f, 1};
// Amber marks what still needs attention: a pending row's diamond and value, a status message and
// the countdown.
constexpr OverlayColor kAmber{1, 0.78f, 0.25f, 1};
constexpr OverlayColor kWhite{1, 1, 1, 1};
constexpr OverlayColor kDim{0.5f, 0.5f, 0.52f, 0.5f};

// Seconds on a monotonic clock, handed to the line editor. The mouse code times its presses on the
// same clock, so the two can be compared; wall time could jump.
double steady_now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void triangle(Overlay& o, vd::P a, vd::P b, vd::P c, const OverlayColor& col) {
    vd::triangle(o, a, b, c, vd::solid(col));
}

void diamond(Overlay& o, float cx, float cy, float r, const OverlayColor& c) {
    vd::convex(o, {{cx, cy - r}, {cx + r, cy}, {cx, cy + r}, {cx - r, cy}}, vd::solid(c), 1);
}

// Gives the lower end of a lit or unlit bar segment's gradient; alpha is kept so that both ends
// are equally see-through.
OverlayColor darker(const OverlayColor& c) { return {c.r * 0.7f, c.g * 0.7f, c.b * 0.7f, c.a}; }

// Centres on the box's x and width alone and then shifts by dx. The y is absolute, which is why a
// box of zero height will do as a centring frame.
float text_centred(Overlay& o, const Box& b, float dx, float y, const std::string& s, float size,
                   const OverlayColor& c) {
    return o.text(b.x + (b.w - o.text_width(s, size)) / 2 + dx, y, s, size, c);
}

}  // namespace

// Each round drops four bytes and adds three dots, a net loss of one byte, so the loop ends.
// "abcdefgh" becomes "abcd...", then "abc...", until it fits or just four bytes remain.
std::string shorten_text(const std::string& s, float w, const TextWidth& width) {
    std::string out = s;
    while (out.size() >= 5 && width(out) > w) out = out.substr(0, out.size() - 4) + "...";
    return out;
}

// Works in two passes: cut the text into pieces that must stay whole, then fill lines greedily. An
// ASCII piece is a word with its trailing spaces, so "ab cd" gives "ab " and "cd", and joining the
// lines restores the text.
std::vector<std::string> wrap_text(const std::string& s, float limit, const TextWidth& width) {
    std::vector<std::string> pieces;
    for (size_t i = 0; i < s.size();) {
        const auto b = static_cast<uint8_t>(s[i]);
        size_t j = i;
        if (b >= 0x80) {
            // The lead byte gives the length of the UTF-8 sequence: below 0xE0 two bytes, below
            // 0xF0 three, otherwise four. The whole character becomes one piece, so a line may
            // break on either side of it.
            j = i + (b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4);
        } else {
            while (j < s.size() && s[j] != ' ' && static_cast<uint8_t>(s[j]) < 0x80) ++j;
            while (j < s.size() && s[j] == ' ') ++j;
        }
        // A sequence cut off at the end of the string would carry j past it; the clamp keeps the
        // last piece inside the text.
        j = std::min(j, s.size());
        pieces.push_back(s.substr(i, j - i));
        i = j;
    }
    std::vector<std::string> lines;
    std::string line;
    for (const std::string& p : pieces) {
        // The test for an empty line lets a piece wider than the limit stand on a line of its own
        // instead of pushing an empty line before it.
        if (!line.empty() && width(line + p) > limit) {
            lines.push_back(line);
            line.clear();
        }
        line += p;
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

// Takes a fresh row list and the matching layout, then queues from back to front: body, rows,
// help, and last the question or list that covers them. Although const, it updates two mutable
// members: the form drawn here, and the scroll position, through layout().
void SettingsPanel::draw(Overlay& o, bool standalone_form) const {
    if (!is_open || !rire) return;
    // mouse_move() and mouse_down() build their layout from this flag, so hits are tested against
    // the picture last shown.
    standalone = standalone_form;
    // Must equal the top that layout() uses for the same form, because tab captions and body are
    // placed from t while the boxes come from the layout.
    const float t = standalone_form ? 98 : 100;
    const std::vector<Item> rows = items();
    const Layout l = layout(standalone_form);
    const int n = static_cast<int>(rows.size());
    // Binds a text size to the overlay's measuring call, giving the one-argument function that
    // shortening and wrapping expect. It holds a reference to the overlay, so it must not outlive
    // this call.
    const auto width_at = [&o](float size) { return [&o, size](const std::string& s) { return o.text_width(s, size); }; };

    // 1. Title bar.
    if (standalone_form) {
        o.rect(0, 0, 1360, 768, {0, 0, 0, 0.82f});
        o.gradient(0, 0, 1360, 84, {0.18f, 0.18f, 0.2f, 1}, {0.02f, 0.02f, 0.02f, 1}, 0);
        o.rect(0, 80, 1360, 3, kAccent);
        o.text(36, 22, tr("Settings"), 39.2f, kWhite);
    }

    // 2. Tabs and 3. the shoulder pair.
    for (int i = 0; i < 5; ++i) {
        const Box& b = l.tabs[i];
        const bool current = i == static_cast<int>(tab);
        if (current) {
            o.gradient(b.x, b.y, b.w, b.h, {1, 0.55f, 0.15f, 0.95f}, {0.75f, 0.2f, 0.05f, 0.95f}, 10);
        } else {
            // Tabs are tested against the stored mouse position because hover holds row indices.
            const float g = b.holds(mouse_x, mouse_y) ? 0.12f : 0;
            o.gradient(b.x, b.y, b.w, b.h, {0.3f + g, 0.3f + g, 0.33f + g, 0.9f}, {0.1f, 0.1f, 0.12f, 0.9f}, 10);
        }
        text_centred(o, b, 4, t + 7, tr(settings_tab_name(static_cast<Tab>(i))), 28, current ? kWhite : kGrey);
    }
    menu_glyph(o, MenuAction::shift, 1198, t + 22, 40, false);

    // 4. Body and 5. scroll marks.
    o.gradient(150, t + 44, 1060, 518, {0.2f, 0.2f, 0.23f, 0.94f}, {0.04f, 0.04f, 0.05f, 0.94f}, 0);
    o.rect(150, t + 44, 1060, 3, kAccent);
    // The marks show that rows are hidden above or below. With 14 rows and first at 4, the last
    // row is visible (4 + 10 = 14), so the lower mark is absent.
    if (l.first > 0) triangle(o, {680, t + 48}, {687, t + 55}, {673, t + 55}, kGrey);
    if (l.first + kRowsShown < n)
        triangle(o, {680, l.help.y - 2}, {673, l.help.y - 9}, {687, l.help.y - 9}, kGrey);

    // 6. Rows.
    for (size_t i = 0; i < l.rows.size(); ++i) {
        // l.rows holds just the visible slice; k is the index in the whole tab, which sel and
        // hover also use.
        const int k = l.first + static_cast<int>(i);
        const Item& row = rows[k];
        const Box& r = l.rows[i];
        const float cy = r.y + r.h / 2;
        const float vx = value_box_of(r).x;
        // A deferred row shows the working copy, so an edited value is visible before Apply has
        // made it live.
        const AppOptions& opts = options_of(row);
        const bool selected = k == sel;
        const bool hovered = k == hover;
        if (selected) {
            o.gradient(r.x, r.y, r.w, r.h, {0.95f, 0.38f, 0.12f, 0.95f}, {0.55f, 0.12f, 0.05f, 0.95f}, 6);
            o.rect(r.x, r.y + r.h - 2, r.w, 2, {1, 0.8f, 0.4f, 1});
        } else {
            const float b = hovered ? 0.08f : 0;
            const float a = hovered ? 0.85f : 0.55f;
            o.gradient(r.x, r.y, r.w, r.h, {0.16f + b, 0.22f + b, 0.45f + b, a}, {0.05f, 0.07f, 0.16f, a}, 6);
        }
        const bool pending = item_pending(row);
        if (pending) diamond(o, r.x + 14, cy, 6, kAmber);
        o.text(r.x + 28, r.y + 6, row.label, 28, row.kind == Kind::Info ? kGrey : kWhite);

        // Both are filled by the Range and Choice cases and read after the switch, where they
        // decide which arrow is dimmed.
        int v = 0, count = 0;
        switch (row.kind) {
            case Kind::Action:
                if (selected)
                    menu_glyph(o, MenuAction::confirm, vx + 370, cy, 40, false);
                else
                    triangle(o, {vx + 374.8f, cy}, {vx + 365.2f, cy + 8}, {vx + 365.2f, cy - 8}, kGrey);
                break;
            case Kind::Text: {
                const Box f{vx + 6, r.y + 5, 398, r.h - 10};
                if (mode == Mode::TextEdit && edit_id == row.id) {
                    o.rect(f.x, f.y, f.w, f.h, {0.02f, 0.02f, 0.03f, 0.95f});
                    vd::round_rect_stroke(o, f.x, f.y, f.w, f.h, 2, 2, kAccent);
                    // Drawing also records where the field lies, which the editor needs to place
                    // later mouse presses.
                    editor.draw(o, f.x, f.y, f.w, f.h, 10, 22, true, steady_now(), kWhite);
                } else {
                    o.rect(f.x, f.y, f.w, f.h, {0.02f, 0.02f, 0.03f, 0.6f});
                    vd::round_rect_stroke(o, f.x, f.y, f.w, f.h, 2, 1,
                                          {1, 1, 1, selected ? 0.55f : 0.25f});
                    const std::string now = row.get_text ? row.get_text(*rire) : std::string();
                    const bool ph = now.empty();
                    // The 378 units are the field's 398 less a margin of 10 on either side. The
                    // placeholder is shortened in the same way as a real text.
                    const std::string s = shorten_text(ph ? row.placeholder : now, 378, width_at(22));
                    o.text(vx + 16, f.y + (f.h - 22) / 2 - 1, s, 22, ph ? kGrey : kWhite);
                }
                break;
            }
            case Kind::Range: {
                v = row.get ? row.get(opts) : 0;
                count = row.count;
                const int s = row.segments;
                if (s > 0) {
                    // The bar is 240 units wide whatever the number of segments: 20 segments get
                    // 12 units each, of which 9 are painted. A press on the bar is converted over
                    // the same 240 units.
                    const float sw = 240.0f / s;
                    // The first position lights nothing and the last lights everything: position 3
                    // of 11 positions with 20 segments gives 3 / 10 * 20 = 6. Fewer than two
                    // positions would divide by zero, hence the separate case.
                    const int lit = count < 2 ? 0 : static_cast<int>(std::lround(double(v) / (count - 1) * s));
                    for (int j = 0; j < s; ++j) {
                        OverlayColor top{0.3f, 0.3f, 0.33f, 0.9f};
                        if (j < lit) {
                            // q runs from 0 at the first segment to 1 at the last, taking green
                            // from 0.85 down to 0.25, yellow to red. With one segment, s - 1 would
                            // be zero, so short bars use j itself.
                            const float q = s < 3 ? float(j) : float(j) / (s - 1);
                            top = {1, 0.85f - 0.6f * q * q, 0.1f, 1};
                        }
                        o.gradient(vx + 40 + sw * j + 1, r.y + 10, sw - 3, r.h - 20, top, darker(top), 4);
                    }
                }
                const std::string text = row.format ? row.format(opts) : std::to_string(v);
                const OverlayColor c = pending ? kAmber : kWhite;
                o.text(vx + 370 - o.text_width(text, 28), r.y + 6, text, 28, c);
                break;
            }
            case Kind::Choice: {
                count = static_cast<int>(row.choices.size());
                v = row.get ? row.get(opts) : 0;
                if (count > 0) {
                    // The clamp keeps the index valid when the stored option lies outside the
                    // list, so the nearest end is shown.
                    const std::string& text = row.choices[std::clamp(v, 0, count - 1)];
                    float size = 18;
                    // Takes the largest size that fits in 346 units and falls back to 18 without
                    // measuring. Smaller text moves down by half the difference, 4 units at size
                    // 20, to stay centred on the row.
                    for (float s : {28.0f, 26.0f, 24.0f, 22.0f, 20.0f}) {
                        if (o.text_width(text, s) <= 346) {
                            size = s;
                            break;
                        }
                    }
                    text_centred(o, value_box_of(r), 0, r.y + 6 + (28 - size) / 2, text, size,
                                 pending ? kAmber : kWhite);
                }
                break;
            }
            case Kind::Info: {
                const std::string s = shorten_text(row.value, 470, width_at(20));
                o.text(vx + 390 - o.text_width(s, 20), r.y + 11, s, 20, kGrey);
                break;
            }
        }
        // The arrows lie inside the zones that mouse_browse() treats as steps: left of vx + 40 and
        // from vx + 370 on. With a count of zero both are dimmed.
        if ((row.kind == Kind::Choice || row.kind == Kind::Range) && (selected || hovered)) {
            const OverlayColor on = selected ? kWhite : kGrey;
            triangle(o, {vx + 10, cy}, {vx + 22, cy - 10}, {vx + 22, cy + 10}, v < 1 ? kDim : on);
            triangle(o, {vx + 400, cy}, {vx + 388, cy + 10}, {vx + 388, cy - 10}, v >= count - 1 ? kDim : on);
        }
    }

    // 7. Help box.
    const Box& h = l.help;
    o.gradient(h.x + 8, h.y, h.w - 16, h.h, {0.02f, 0.02f, 0.03f, 0.9f}, {0.08f, 0.08f, 0.1f, 0.9f}, 0);
    o.rect(h.x + 8, h.y, h.w - 16, 1, {1, 1, 1, 0.12f});
    std::string help = status;
    if (help.empty() && sel >= 0 && sel < n) {
        help = rows[sel].help;
        // Control is the paste key's modifier on this desktop.
        if (mode == Mode::TextEdit)
            help = tr("Type, then Enter (Esc: the old value). $1+V pastes.", {"Ctrl"}) + "  " + help;
        // This note is put in front last, so it comes first in the text and survives the cut to
        // two lines below.
        if (has_pending()) help = tr("Pending display changes: Apply to use them.") + "  " + help;
    }
    std::vector<std::string> lines = wrap_text(help, h.w - 48, width_at(20));
    // Two lines of 24 units fit the 56-unit box; one line then starts 16 units down, two start 4
    // units down.
    if (lines.size() > 2) lines.resize(2);
    const OverlayColor hc = status.empty() ? OverlayColor{0.92f, 0.92f, 0.94f, 1} : kAmber;
    for (size_t i = 0; i < lines.size(); ++i)
        o.text(h.x + 24, h.y + (h.h - 24.0f * lines.size()) / 2 + 24.0f * i, lines[i], 20, hc);

    // 8. The keep and leave questions.
    if (mode == Mode::KeepQuestion || mode == Mode::LeaveQuestion) {
        const bool keeping = mode == Mode::KeepQuestion;
        const Box& p = l.popup;
        o.rect(0, 0, 1360, 768, {0, 0, 0, 0.45f});
        vd::shadow(o, p.x, p.y + 6, p.w, p.h, 8, 16, 0.7f);
        o.gradient(p.x, p.y, p.w, p.h, {0.2f, 0.2f, 0.23f, 0.98f}, {0.04f, 0.04f, 0.05f, 0.98f}, 0);
        o.rect(p.x, p.y, p.w, 3, kAccent);
        const Box centre{0, 0, 1360, 0};
        text_centred(o, centre, 0, p.y + 30, tr(keeping ? "Keep these display settings?" : "Apply changes?"), 28,
                     kWhite);
        if (keeping) {
            // Rounding up shows 15 at 14.2 seconds and keeps 1 on screen until the time has run
            // out; a countdown below zero shows as 0.
            const int secs = std::max(0, static_cast<int>(std::ceil(countdown)));
            text_centred(o, centre, 0, p.y + 80, tr("Reverting in $1 s", {std::to_string(secs)}), 20, kAmber);
        } else {
            text_centred(o, centre, 0, p.y + 80, tr("Some display settings are not applied yet."), 20, kGrey);
        }
        // The arrays are filled once, so the words are marked here and translated by tr() at each
        // draw. Their order is the meaning of choice: 0 keeps or applies, and for leave() 1
        // discards and 2 cancels.
        static const char* const kKeep[] = {tr_mark("Keep"), tr_mark("Revert")};
        static const char* const kLeave[] = {tr_mark("Apply"), tr_mark("Discard"), tr_mark("Cancel")};
        for (size_t j = 0; j < l.buttons.size(); ++j) {
            const Box& b = l.buttons[j];
            const bool hi = static_cast<int>(j) == choice;
            if (hi)
                o.gradient(b.x, b.y, b.w, b.h, {1, 0.55f, 0.15f, 1}, {0.75f, 0.2f, 0.05f, 1}, 6);
            else
                o.gradient(b.x, b.y, b.w, b.h, {0.32f, 0.32f, 0.35f, 1}, {0.12f, 0.12f, 0.14f, 1}, 6);
            text_centred(o, b, 3, b.y + 10, tr(keeping ? kKeep[j] : kLeave[j]), 28, hi ? kWhite : kGrey);
        }
    }

    // 9. The choice list.
    if (mode == Mode::ChoiceList) {
        // The row is looked up by id because the list is rebuilt on each call. If it has gone, no
        // popup is drawn, and the next navigation input returns to browsing.
        const int i = find_row(rows, list_id);
        if (i >= 0) {
            const Item& row = rows[i];
            const Box& p = l.popup;
            vd::shadow(o, p.x, p.y + 4, p.w, p.h, 6, 10, 0.6f);
            o.gradient(p.x, p.y, p.w, p.h, {0.16f, 0.16f, 0.19f, 0.98f}, {0.05f, 0.05f, 0.06f, 0.98f}, 0);
            vd::round_rect_stroke(o, p.x, p.y, p.w, p.h, 3, 1.5f, kAccent);
            // The diamond marks the stored value while the bright bar marks the highlighted entry,
            // so they part as the user moves. Without a getter, -1 matches no entry.
            const int cur = row.get ? row.get(options_of(row)) : -1;
            for (size_t m = 0; m < l.entries.size(); ++m) {
                const Box& e = l.entries[m];
                const bool hi = static_cast<int>(m) == choice;
                if (hi) o.gradient(e.x, e.y, e.w, e.h, {0.95f, 0.38f, 0.12f, 0.95f}, {0.55f, 0.12f, 0.05f, 0.95f}, 4);
                if (static_cast<int>(m) == cur) diamond(o, e.x + 16, e.y + e.h / 2, 5, hi ? kWhite : kAccent);
                o.text(e.x + 34, e.y + 9, row.choices[m], 20, hi ? kWhite : OverlayColor{0.85f, 0.85f, 0.88f, 1});
            }
        }
    }

    // 10. Prompt bar.
    if (standalone_form) {
        o.gradient(0, 688, 1360, 80, {0.25f, 0.25f, 0.27f, 1}, {0.02f, 0.02f, 0.02f, 1}, 0);
        float x = 120;
        // The result of each call moves x on for the next prompt, with a gap of 36.
        for (const Prompt& p : prompts()) x += glyph_prompt(o, p.action, p.text.c_str(), x, 722, 44, 1, false) + 36;
    }
}

}  // namespace vl
