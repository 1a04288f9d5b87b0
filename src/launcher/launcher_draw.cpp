// Drawing the launcher into the overlay, immediate-mode, in stage points: title, mode tiles, passport,
// server row or offline notes, buttons, notice, help and status lines, the update box and the new-number
// dialog. The hit list of the picture is rebuilt on every draw for the mouse.
#include <algorithm>
#include <cmath>
#include <mutex>

#include "data/folders.h"
#include "data/lang.h"
#include "flow/card/card_strings.h"
#include "flow/card/card_identity.h"
#include "launcher/launcher.h"
#include "launcher/launcher_kit.h"
#include "overlay/vector_shapes.h"
#include "service/data_check.h"
#include "service/release_check.h"
#include "service/updater.h"
#include "ui/utf8_codes.h"

namespace vl {

using namespace launcher_kit;

namespace {

constexpr OverlayColor rgb(float r, float g, float b) { return {r, g, b, 1}; }

// Looked up in draw_passport with car_class() of the passport's level. The index is clamped to
// 0..5 there, so a change in the number of colours has to change that clamp too.
const OverlayColor kClassColour[6] = {rgb(0.45f, 0.47f, 0.5f), rgb(0.2f, 0.62f, 0.42f), rgb(0.22f, 0.45f, 0.85f),
                                      rgb(0.85f, 0.25f, 0.25f), rgb(0.62f, 0.3f, 0.82f), rgb(0.9f, 0.68f, 0.18f)};

// A release note's line as far as the update box can show it: no room there holds more code points than it
// has stage points, whatever the feed (or its cached answer) sent.
std::string shown_note(const std::string& line) {
    constexpr size_t kMost = 660;
    // The size is in bytes, and a UTF-8 line has at least as many bytes as code points, so a line
    // this short passes without being decoded.
    if (line.size() <= kMost) return line;
    const std::vector<uint32_t> codes = utf8_codes(line);
    std::string out;
    // Cutting by code point and encoding again keeps a multi-byte character whole; a cut at byte
    // 660 could leave half of one at the end.
    for (size_t i = 0; i < codes.size() && i < kMost; ++i) utf8_append(out, codes[i]);
    return out;
}

// Half-open on both axes: the left and top edges count as inside, the right and bottom ones do
// not. With x = 80 and w = 590, 80 hits and 670 misses, so two boxes that share an edge cannot
// both claim a point.
bool inside(float mx, float my, float x, float y, float w, float h) {
    return mx >= x && mx < x + w && my >= y && my < y + h;
}

// Draws the five face: one pip in the centre and four at the corners. All measures scale with
// size; at 36 the pips have a radius of 3.06 and the outer ones sit 9.36 from the centre on each
// axis.
void draw_die(Overlay& o, float cx, float cy, float size, OverlayColor face, OverlayColor pips) {
    vd::round_rect(o, cx - size / 2, cy - size / 2, size, size, 0.2f * size, vd::solid(face));
    const float r = 0.085f * size, d = 0.26f * size;
    vd::circle(o, cx, cy, r, vd::solid(pips));
    for (float sx : {-1.0f, 1.0f})
        for (float sy : {-1.0f, 1.0f}) vd::circle(o, cx + sx * d, cy + sy * d, r, vd::solid(pips));
}

struct ServerState {
    std::string text;
    OverlayColor colour;
};

// The order of the tests matters: an empty address is reported first, so a result left from an
// earlier address cannot show as connected. Whatever is neither answered nor failed counts as
// still being checked.
ServerState server_state(const std::string& server_text, const Launcher::Result& r) {
    if (normalize_server(server_text).empty()) return {tr("No server set"), kDim};
    if (r.state == Launcher::Result::kAnswered) return {tr("Connected"), kGreen};
    if (r.state == Launcher::Result::kFailed) return {tr("Cannot connect"), kRed};
    return {tr("Checking..."), kYellow};
}

// Rounds to the nearest whole number, halves away from zero: 12.4 gives "12 ms" and 12.5 gives "13
// ms".
std::string ms_text(double ms) { return std::to_string(static_cast<long long>(std::llround(ms))) + " ms"; }

// Drops the first code point of a path, once.
std::string drop_first(const std::string& path) {
    if (path.empty()) return path;
    // Byte 0 goes in any case, then the UTF-8 continuation bytes (10xxxxxx) that belong to it. A
    // path that starts with a two-byte letter thus loses two bytes, and the rest still starts on a
    // whole character.
    size_t i = 1;
    while (i < path.size() && (static_cast<unsigned char>(path[i]) & 0xC0) == 0x80) ++i;
    return path.substr(i);
}

}  // namespace

// Paints from back to front: background, mode tiles, passport, the row for the mode, buttons and
// footer, then the update box, the dialog and the cards on top. Each clickable part adds its box
// to hits as it is painted, so layout and mouse targets come from the same numbers. The overlay's
// ttf_text flag is borrowed and must be put back on the way out; an early return added here would
// leave it changed.
void Launcher::draw(Overlay& o, double now) {
    const bool was_ttf = o.ttf_text;
    o.ttf_text = true;
    hits.clear();
    const PixelGrid grid = picture_grid();
    // The result is copied under the lock and the lock is released before any drawing. The tile
    // and the server row then read one copy, so they cannot disagree within a picture, and whoever
    // else takes the mutex does not wait for the drawing.
    Result r;
    {
        std::lock_guard<std::mutex> lock(check->mutex);
        r = check->result;
    }
    // A negative mouse_x switches hover off. The open dialog does so too, because the parts under
    // it must not light up.
    const bool hover_on = mouse_x >= 0 && !dialog;

    // Focus takes precedence over the other looks, and a primary button keeps its own fill under
    // the mouse, so hover shows on plain buttons alone. The box goes into hits whether or not the
    // button has focus.
    auto button = [&](Item item, float x, float y, float w, float h, const std::string& label, bool primary) {
        const bool focus_here = focused == item && !dialog;
        const bool hovered = hover_on && inside(mouse_x, mouse_y, x, y, w, h);
        OverlayColor label_colour = kWhite;
        if (focus_here) {
            fill(o, grid, {x, y, w, h}, kOrange);
            label_colour = kBlack;
        } else {
            fill(o, grid, {x, y, w, h},
                 primary ? rgb(0.3f, 0.17f, 0.05f) : hovered ? rgb(0.2f, 0.21f, 0.25f) : rgb(0.14f, 0.15f, 0.18f));
            frame(o, grid, {x, y, w, h}, 1, primary ? kOrange : rgb(0.28f, 0.3f, 0.34f));
        }
        // The label size follows the height: Start and Quit, 52 high, get 28, while Check again,
        // 38 high, gets 20. The label is centred and then raised by 2; at y = 640 and h = 52 it is
        // drawn at 650.
        const float size = h >= 50 ? 28 : 20;
        o.text(x + (w - o.text_width(label, size)) / 2, y + (h - size) / 2 - 2, label, size, label_colour);
        hits.push_back({item, x, y, w, h, -1});
    };
    const ServerState ss = server_state(server_text, r);

    o.gradient(0, 0, 1360, 768, rgb(0.075f, 0.082f, 0.1f), rgb(0.02f, 0.022f, 0.028f), 0);
    o.rect(0, 0, 1360, 3, kOrange);
    // text() gives back the width it drew, which places the next word 16 points further on. The
    // status dots below are used in the same way.
    const float title_w = o.text(80, 24, "vorlyn", 28, kWhite);
    o.text(80 + title_w + 16, 33, "Orvanta", 16, kDim);
    // Asked once and kept, so that the prompt and the update box cannot both appear in one
    // picture: they use the same room at the top right.
    const bool update_box = update_shown();
    if (!update_box) {
        const std::string choose = tr("Choose how to play");
        o.text(1280 - o.text_width(choose, 20), 28, choose, 20, kText);
    }

    // The tiles span 80 to 670 and 690 to 1280, which leaves a gap of 20 and matches the edges of
    // the passport below.
    for (Item tile : {kOffline, kOnline}) {
        const float x = tile == kOffline ? 80 : 690;
        // True when tile and mode agree on being online or not: in mode 0 the offline tile gives
        // false == false and is chosen. Chosen (fill and stripe) and focused (white frame) are
        // separate, so one tile can be chosen while the other has focus.
        const bool chosen = (tile == kOnline) == (mode == 1);
        const bool hovered = hover_on && inside(mouse_x, mouse_y, x, 70, 590, 88);
        fill(o, grid, {x, 70, 590, 88},
             chosen ? rgb(0.13f, 0.14f, 0.17f) : hovered ? rgb(0.1f, 0.11f, 0.13f) : rgb(0.08f, 0.085f, 0.1f));
        if (chosen) fill(o, grid, {x, 70, 590, 4}, tile == kOffline ? kOrange : kBlue);
        if (focused == tile)
            frame(o, grid, {x, 70, 590, 88}, 2, kWhite);
        else
            frame(o, grid, {x, 70, 590, 88}, 1, rgb(0.22f, 0.23f, 0.27f));
        o.text(x + 24, 84, tile == kOffline ? tr("Offline") : tr("Online"), 28, chosen ? kWhite : kText);
        if (tile == kOnline) {
            const float dot = o.text(x + 24, 124, "\xe2\x97\x8f", 16, ss.colour);
            std::string line = ss.text;
            if (r.state == Result::kAnswered) line += "  " + ms_text(r.ms);
            line += "   " + tr("cards, ghosts, crowns, events");
            // The dot's width is taken off the room because the line starts after it. The text
            // therefore ends at x + 560 at the latest, whatever the width of the dot.
            o.text(x + 24 + dot + 8, 126, fit_head(o, line, 16, 528 - dot), 16, kDim);
        } else {
            o.text(x + 24, 126, fit_head(o, tr("Single player: this card's progress on this computer"), 16, 542), 16,
                   kDim);
        }
        hits.push_back({tile, x, 70, 590, 88, -1});
    }

    draw_passport(o, 80, 172, 1200, 370, now);

    // The server field and Check again get their hit boxes in this branch alone, so in offline
    // mode the mouse cannot reach them.
    if (mode == 1) {
        o.text(96, 567, tr("Server"), 16, kDim);
        fill(o, grid, {210, 556, 560, 38}, kFieldBack);
        if (focused == kServerField)
            frame(o, grid, {210, 556, 560, 38}, 2, kOrange);
        else
            frame(o, grid, {210, 556, 560, 38}, 1,
                  hover_on && inside(mouse_x, mouse_y, 210, 556, 560, 38) ? kDim : rgb(0.25f, 0.27f, 0.3f));
        server_field.draw(o, 210, 556, 560, 38, 14, 20, focused == kServerField, now, kWhite);
        hits.push_back({kServerField, 210, 556, 560, 38, -1});
        button(kCheckAgain, 782, 556, 170, 38, tr("Check again"), false);
        const float dot = o.text(210, 606, "\xe2\x97\x8f", 16, ss.colour);
        std::string detail = ss.text;
        if (r.state == Result::kFailed) {
            // Two translations are nested: the message is itself a text key that takes the detail
            // as its argument, and the finished sentence then becomes $2 of the outer pattern.
            detail = tr("$1: $2", {ss.text, tr(r.message, {r.detail})});
        } else if (r.state == Result::kAnswered) {
            detail += "   |   " + ms_text(r.ms) + "   |   ";
            // An answer alone does not prove that cards can be looked up. Without looked_up the
            // row says so and leaves out the server's name and version.
            if (!r.looked_up)
                detail += tr("a game server (no card lookup)");
            else
                detail += r.server + (r.version.empty() ? std::string() : " " + r.version);
            if (!r.shop.empty()) detail += "   |   " + tr("shop $1", {r.shop});
        }
        o.text(210 + dot + 8, 606, fit_head(o, detail, 16, 1050 - dot), 16, kText);
    } else {
        o.text(96, 564, fit_head(o, tr("No server: ghost battles against your own ghosts, no crowns or events."), 16, 1168),
               16, kDim);
        // Both an empty setting and the word "none" mean that there is no file to name here.
        if (!card_file_setting.empty() && card_file_setting != "none")
            o.text(96, 588,
                   fit_tail(o, tr("Offline card file ([game] card): $1", {home_short(card_file_setting)}), 1168, 16),
                   16, kDim);
    }

    button(kQuit, 894, 640, 150, 52, tr("Quit"), false);
    button(kStart, 1060, 640, 220, 52, tr("Start"), true);

    // A notice stays until its time runs out, or for as long as warned is set. It is drawn at 20
    // if that fits in 780 points and at 16 otherwise; the limit ends it at 860, short of the Quit
    // button at 894.
    if (!notice.empty() && (notice_until > now || warned)) {
        const float size = o.text_width(notice, 20) <= 780 ? 20 : 16;
        o.text(80, size == 20 ? 656 : 658, fit_head(o, notice, size, 780), size,
               warned || quit_until > now ? kYellow : kText);
    } else if (mode == 1 && r.state == Result::kFailed) {
        o.text(80, 658,
               fit_head(o, tr("Is the server running? scripts/net/vlserver.sh status (docs/playing.md 9.0)"), 16, 780),
               16, kDim);
    }
    o.text(80, 714,
           fit_head(o,
                    tr("Arrows: move   Enter: start   Tab: card, Cards and server   Esc twice: quit   Controller: "
                       "D-pad, A, B   Mouse: click"),
                    16, 1200),
           16, kDim);

    // This line is laid out first, against the right edge at 1280, because its width decides how
    // much is left for the game data line. If it takes 500 points, 1200 - 500 - 32 = 668 remain.
    const std::string saved_in = fit_tail(o, tr("The choice is saved in $1", {home_short(config_path)}), 1200, 16);
    const float saved_w = o.text_width(saved_in, 16);
    o.text(1280 - saved_w, 740, saved_in, 16, kFootnote);
    const float room = 1200 - saved_w - 32;
    // With 120 points or less there is no room for a readable path, so the game data line is
    // dropped altogether.
    if (room > 120) {
        // The pointer may be null, which the test below covers: the path is then shown without any
        // claim about the files.
        const DataCheck* data = last_data_check();
        std::string path = home_short(game_root());
        // A check of no files (a build without the list of the game's files) tells nothing.
        auto line = [&](const std::string& p) {
            return data && data->files > 0 && data->missing == 0 && data->empty == 0
                       ? tr("Game data: $1 (all $2 files there)", {p, std::to_string(data->files)})
                       : tr("Game data: $1", {p});
        };
        std::string text = line(path);
        // The path loses one code point at a time from its front, and the whole sentence is
        // measured again, since the words around the path depend on the language. The loop ends
        // once the line fits or the path is under 13 bytes; fit_tail deals with what is still too
        // wide.
        while (o.text_width(text, 16) > room && path.size() >= 13) {
            path = drop_first(path);
            // The ellipsis goes into the shown text and not into path. Otherwise the next turn
            // would drop the ellipsis instead of a character of the path, and the loop would never
            // end.
            text = line("\xe2\x80\xa6" + path);
        }
        o.text(80, 740, fit_tail(o, text, room, 16), 16, kFootnote);
    }

    // Has to come before the dialog and the cards: both empty hits first, and that must also take
    // away the boxes which the update box adds here.
    if (update_box) draw_update(o);
    if (dialog) {
        // Emptying the list makes the layer on top modal for the mouse: the parts beneath stay
        // visible, but their boxes are gone and those of the dialog alone remain.
        hits.clear();
        draw_dialog(o);
    }
    if (cards_shown) {
        hits.clear();
        draw_cards(o, now);
    }
    o.ttf_text = was_ttf;
}

// Shows the record for the current mode: the car picture on the left; card number, buttons and
// identity on the right; then either the driver and six figures or a message for the state; and
// last the place of the record. Positions derive from x, y, w and h, apart from fixed sizes such
// as the 300 by 38 number field.
void Launcher::draw_passport(Overlay& o, float x, float y, float w, float h, double now) {
    // This copy of the shared pointer keeps the record alive until the drawing is done, even if
    // the member is given a new one meanwhile. Without a record, a default-constructed Passport
    // stands in, so the code below needs no null tests.
    const std::shared_ptr<const Passport> held = mode == 1 ? online_passport : offline_passport;
    const Passport empty;
    const Passport& p = held ? *held : empty;
    const PixelGrid grid = picture_grid();
    fill(o, grid, {x, y, w, h}, rgb(0.065f, 0.07f, 0.085f));
    frame(o, grid, {x, y, w, h}, 1, rgb(0.18f, 0.19f, 0.23f));
    fill(o, grid, {x, y, 6, h}, mode == 1 ? kBlue : kOrange);

    // The picture area fills the height less 16 at top and bottom and keeps a ratio of 800 to 688.
    // With h = 370, ph is 338 and pw about 393.
    const float px = x + 22, py = y + 16, ph = h - 32, pw = ph * 800 / 688;
    o.gradient(px, py, pw, ph, rgb(0.12f, 0.13f, 0.16f), rgb(0.04f, 0.045f, 0.055f), 0);
    const std::string key = p.car_key();
    // The key must match the car that was rendered: after a change of card or mode the picture may
    // still be of the previous car, and the placeholder is drawn until the right one is ready.
    if (!key.empty() && key == car_key && car_rendered && !car_picture.empty()) {
        o.image_uv(px, py, pw, ph, &car_picture, 11.0f / 68, 7.0f / 96, 0.75f, 31.0f / 32, kWhite);
    } else {
        const float bw = 0.56f * pw, bh = 0.63f * bw;
        vd::round_rect_stroke(o, px + (pw - bw) / 2, py + (ph - bh) / 2, bw, bh, 14, 2, kPanelBorder);
        const bool looked = p.state != Passport::looking_up;
        // A question mark means there is nothing to wait for: the lookup is over and there is no
        // car, or its rendering failed. The dots mean that the record or the picture is still to
        // come.
        const std::string mark = looked && (!p.has_car || car_failed) ? "?" : "...";
        o.text(px + (pw - o.text_width(mark, 28)) / 2, py + (ph - 28) / 2, mark, 28, rgb(0.4f, 0.42f, 0.47f));
    }

    const float cx = px + pw + 28, ty = y + 20, cw = (x + w) - cx - 22;
    const bool hover_on = mouse_x >= 0 && !dialog;
    const std::string card_label = tr("Card number");
    o.text(cx, ty + 10, card_label, 16, kDim);
    // The field starts at least 130 points to the right of the label's start, so short labels
    // leave it in one place, and a longer translation pushes it along instead of running into it.
    const float fx = cx + std::max(o.text_width(card_label, 16) + 14, 130.0f);
    fill(o, grid, {fx, ty, 300, 38}, kFieldBack);
    if (focused == kCardField && !dialog)
        frame(o, grid, {fx, ty, 300, 38}, 2, kOrange);
    else
        frame(o, grid, {fx, ty, 300, 38}, 1,
              mouse_x >= 0 && inside(mouse_x, mouse_y, fx, ty, 300, 38) ? kDim : rgb(0.25f, 0.27f, 0.3f));
    card_field.draw(o, fx, ty, 300, 38, 14, 20, focused == kCardField && !dialog, now, kWhite);
    hits.push_back({kCardField, fx, ty, 300, 38, -1});

    // A button of the number row, as wide as its label plus 12 on either side. It shares ty and
    // the height of 38 with the field, and puts its own box into hits.
    auto small = [&](Item item, float bx, const std::string& label, bool focus_here) {
        const float bw = o.text_width(label, 16) + 24;
        OverlayColor label_colour = kText;
        if (focus_here) {
            vd::round_rect(o, bx, ty, bw, 38, 6, vd::solid(kOrange));
            label_colour = kBlack;
        } else {
            vd::round_rect(o, bx, ty, bw, 38, 6,
                           vd::solid(mouse_x >= 0 && inside(mouse_x, mouse_y, bx, ty, bw, 38) ? rgb(0.2f, 0.21f, 0.25f)
                                                                                              : rgb(0.13f, 0.14f, 0.17f)));
            vd::round_rect_stroke(o, bx, ty, bw, 38, 6, 1, rgb(0.3f, 0.32f, 0.36f));
        }
        o.text(bx + 12, ty + 11, label, 16, label_colour);
        hits.push_back({item, bx, ty, bw, 38, -1});
        return bw;
    };
    const float cards_x = fx + 310;
    // An empty list counts as one, so the button does not say 0 while a card number is in use.
    const size_t saved_count = cards.cards.empty() ? 1 : cards.cards.size();
    small(kCards, cards_x, tr("Cards ($1)", {std::to_string(saved_count)}),
          focused == kCards && !dialog && !cards_shown);
    // Must work out the same width as small() does for this label, padding of 24 included; if the
    // two differ, the dice and Undo move out of line with the Cards button.
    const float cards_w = o.text_width(tr("Cards ($1)", {std::to_string(saved_count)}), 16) + 24;
    const float dice_x = cards_x + cards_w + 10;
    const bool dice_focus = focused == kDice && !dialog;
    if (dice_focus) {
        vd::round_rect(o, dice_x, ty, 38, 38, 6, vd::solid(kOrange));
    } else {
        vd::round_rect(o, dice_x, ty, 38, 38, 6,
                       vd::solid(mouse_x >= 0 && inside(mouse_x, mouse_y, dice_x, ty, 38, 38) ? rgb(0.2f, 0.21f, 0.25f)
                                                                                                : rgb(0.13f, 0.14f, 0.17f)));
        vd::round_rect_stroke(o, dice_x, ty, 38, 38, 6, 1, rgb(0.3f, 0.32f, 0.36f));
    }
    // With focus the colours swap to a black die with orange pips, since the button behind it
    // turns orange and the die has to stand out.
    draw_die(o, dice_x + 19, ty + 19, 22, dice_focus ? kBlack : kText, dice_focus ? kOrange : rgb(0.1f, 0.1f, 0.12f));
    hits.push_back({kDice, dice_x, ty, 38, 38, -1});
    // Undo appears when there is an earlier number that differs from the present one. It starts at
    // 48, the dice's 38 plus a gap of 10.
    if (!previous_card.empty() && previous_card != card_text)
        small(kUndo, dice_x + 48, tr("Undo"), focused == kUndo && !dialog);
    (void)hover_on;

    std::string identity = tr("chip $1", {chip_text});
    // A saved card with a label shows it in curly quotes in front of the chip text; one without a
    // label shows the chip text alone.
    if (const SavedCard* entry = const_cast<CardList&>(cards).find(card_text); entry && !entry->label.empty())
        identity = "\xe2\x80\x9c" + entry->label + "\xe2\x80\x9d   " + identity;
    // The default number turns the whole identity line yellow and adds the advice to use the dice.
    const bool default_number = card_text == default_access_code();
    if (default_number) identity += "   " + tr("default number: the dice makes your own");
    o.text(fx, ty + 44, fit_head(o, identity, 16, (x + w) - fx - 22), 16, default_number ? kYellow : kFootnote);
    hairline(o, grid, {cx, ty + 68, cw, 1}, kSeparator);
    const float cy = ty + 80;

    if (p.state == Passport::known || p.state == Passport::built_in) {
        float name_x = cx;
        // A negative class means that there is no badge, and the driver's name then starts at the
        // left edge. With a badge, at least 54 wide, the name moves right by the badge's width
        // plus 14.
        if (p.has_car && car_class(p.level) >= 0) {
            const std::string cls = car_class_text(p.level);
            const float bw = std::max(o.text_width(cls, 20) + 22, 54.0f);
            const int index = std::clamp(car_class(p.level), 0, 5);
            vd::round_rect(o, cx, cy + 2, bw, 34, 6, vd::solid(kClassColour[index]));
            o.text(cx + (bw - o.text_width(cls, 20)) / 2, cy + 9, cls, 20, kWhite);
            name_x = cx + bw + 14;
        }
        const std::string driver = p.driver.empty() ? tr("(no name yet)") : p.driver;
        o.text(name_x, cy + 2, fit_head(o, driver, 28, cx + cw - name_x), 28, kWhite);
        if (p.banned) {
            const std::string banned = tr("This card is banned on this server");
            o.text(cx + cw - o.text_width(banned, 16), cy + 40, banned, 16, kRed);
        }
        if (!p.title.empty()) o.text(cx, cy + 42, fit_head(o, p.title, 20, cw), 20, rgb(0.96f, 0.82f, 0.45f));
        if (p.has_car) {
            // The status is measured before the name, so that a long car name is shortened and the
            // status after it stays whole.
            const std::string suffix = "   " + p.status;
            const float suffix_w = o.text_width(suffix, 20);
            const float name_w = o.text(cx, cy + 74, fit_head(o, p.car_name, 20, cw - suffix_w), 20, kText);
            o.text(cx + name_w, cy + 74, suffix, 20, kOrange);
        } else if (p.cars == 0) {
            o.text(cx, cy + 74, tr("No car yet: you register one at the next card touch"), 20, kDim);
        }
        // The dash stands for a value that is not known: no car, or a negative count. Zero is a
        // real value and reads as "0 cleared".
        std::string story = "-";
        if (p.has_car && p.story_cleared >= 0)
            story = p.story_complete ? tr("all 100 cleared") : tr("$1 cleared", {std::to_string(p.story_cleared)});
        std::string cars_text = std::to_string(p.cars);
        if (p.tickets >= 1) cars_text = tr("$1 (+$2 tickets)", {std::to_string(p.cars), std::to_string(p.tickets)});
        struct Stat {
            std::string label, value;
            OverlayColor colour;
        };
        // Negative numbers mean unknown here as well and become a dash. Crowns belong to the
        // online record, so offline the cell explains that in the footnote colour instead of
        // showing a number.
        const Stat stats[6] = {
            {tr("Plays"), p.plays < 0 ? "-" : std::to_string(p.plays), kText},
            {tr("Story"), story, kText},
            {tr("Last played"), p.last_played.empty() ? tr("not yet") : p.last_played, kText},
            {tr("Cars"), cars_text, kText},
            {tr("VS stars"), p.has_car && p.vs_stars >= 0 ? std::to_string(p.vs_stars) : "-", kText},
            {tr("Crowns"), mode == 1 ? (p.crowns < 0 ? "-" : std::to_string(p.crowns)) : tr("online only"),
             mode == 1 ? kText : kFootnote},
        };
        for (int i = 0; i < 6; ++i) {
            // Three columns and two rows: i = 4 falls in column 1 of the lower row, at cx + cw / 3
            // and cy + 162. Each value gets a third of the width less 16, which keeps neighbours
            // apart.
            const float sx = cx + (i % 3) * cw / 3, sy = cy + (i < 3 ? 108 : 162);
            o.text(sx, sy, stats[i].label, 16, kDim);
            o.text(sx, sy + 22, fit_head(o, stats[i].value, 20, cw / 3 - 16), 20, stats[i].colour);
        }
    } else {
        std::string title, line, second;
        OverlayColor colour = kWhite;
        // The states without figures: each sets a title and, where there is more to say, one or
        // two lines; those left empty are not drawn. The default covers looking_up, so a state
        // added without a case of its own would also read as a lookup in progress.
        switch (p.state) {
            case Passport::new_card:
                title = tr("New card");
                line = tr("You register a car at the first card touch.");
                second = mode == 1 ? tr("This server does not know this number yet; it makes the card then.")
                                   : tr("Nothing saved on this computer yet: the file is made with the first car.");
                break;
            case Passport::unreadable:
                title = tr("Cannot read this card");
                colour = kRed;
                line = p.error;
                second = tr("The file is left as it is (docs/playing.md, cards).");
                break;
            case Passport::not_connected:
                title = tr("Not connected");
                colour = kRed;
                line = tr("The server's record of this card cannot be looked up.");
                second = tr("Offline shows the record on this computer.");
                break;
            case Passport::bad_number:
                title = tr("Card number?");
                colour = kYellow;
                line = tr("A card number has 20 digits ($1 so far)", {std::to_string(card_text.size())});
                break;
            case Passport::no_lookup:
                title = tr("Card on the server");
                line = tr("This server cannot look cards up: the card is read when the game starts");
                break;
            default:
                title = tr("Looking the card up...");
                colour = kYellow;
                break;
        }
        o.text(cx, cy + 2, title, 28, colour);
        if (!line.empty()) o.text(cx, cy + 52, fit_head(o, line, 20, cw), 20, kText);
        if (!second.empty()) o.text(cx, cy + 84, fit_head(o, second, 16, cw), 16, kDim);
    }

    hairline(o, grid, {cx, y + h - 56, cw, 1}, kSeparator);
    std::string place_line;
    // A built-in record offline shows its place as it stands, with no words about a record on this
    // computer. Online, the server wording applies in every state.
    if (mode == 0 && p.state == Passport::built_in)
        place_line = p.place;
    else if (mode == 1)
        place_line = tr("Online record, on the server: $1", {p.place});
    else
        place_line = tr("Offline record, on this computer: $1", {p.place});
    o.text(cx, y + h - 48, fit_tail(o, place_line, cw, 16), 16, kText);
    o.text(cx, y + h - 28,
           fit_head(o,
                    !card_file_setting.empty()
                        ? tr("[game] card picks the offline file; the number is the online card.")
                        : tr("Offline and online are two separate records of this card number."),
                    16, cw),
           16, kFootnote);
}

// Darkens the whole stage and puts the panel over it. It relies on draw() having emptied hits just
// before, so that its two buttons are the only boxes left.
void Launcher::draw_dialog(Overlay& o) {
    o.rect(0, 0, 1360, 768, {0, 0, 0, 0.62f});
    vd::shadow(o, 290, 239, 780, 250, 10, 24, 0.6f);
    vd::round_rect(o, 290, 239, 780, 250, 10, vd::solid(rgb(0.11f, 0.12f, 0.145f)));
    vd::round_rect_stroke(o, 290, 239, 780, 250, 10, 1, kPanelBorder);
    draw_die(o, 340, 287, 36, rgb(0.9f, 0.91f, 0.93f), rgb(0.1f, 0.1f, 0.12f));
    o.text(376, 271, tr("Make a new random card number?"), 28, kWhite);
    o.text(326, 327, fit_head(o, tr("The current card $1 stays as it is:", {group_access_code(card_text)}), 20, 708), 20,
           kText);
    o.text(326, 355, fit_head(o, tr("on the server and in its file on this computer."), 20, 708), 20, kText);
    o.text(326, 385, fit_head(o, tr("Undo, or typing its number, brings it back."), 16, 708), 16, kDim);
    // The buttons span 554 to 794 and 808 to 1048, inside a panel that ends at 1070. The orange
    // one follows dialog_choice and not focused, which keeps the focus of the picture beneath
    // apart from the choice made here.
    for (Item item : {kKeepIt, kNewNumber}) {
        const float bx = item == kKeepIt ? 554 : 808;
        const bool selected = dialog_choice == item;
        // Tests mouse_x directly, because the hover flag used elsewhere is off while a dialog is
        // open.
        const bool hovered = mouse_x >= 0 && inside(mouse_x, mouse_y, bx, 419, 240, 48);
        vd::round_rect(o, bx, 419, 240, 48, 6,
                       vd::solid(selected ? kOrange : hovered ? rgb(0.22f, 0.23f, 0.27f) : rgb(0.16f, 0.17f, 0.2f)));
        const std::string label = item == kKeepIt ? tr("No, keep it") : tr("Yes, new number");
        o.text(bx + (240 - o.text_width(label, 20)) / 2, 432, label, 20, selected ? kBlack : kWhite);
        hits.push_back({item, bx, 419, 240, 48, -1});
    }
}

// The box at the top right with its two buttons and, on hover or focus, a panel with the release
// notes below it. It works on one set of info and status for the whole picture. In the status,
// state 1 is an update under way and 2 one that is installed and waits for a restart.
void Launcher::draw_update(Overlay& o) {
    const UpdateInfo info = update_info();
    const UpdaterStatus status = updater_status();
    const bool self = update_self();
    // Under the dialog or the cards the box is still painted, but without focus, hover or the
    // notes panel.
    const bool overlaid = dialog || cards_shown;
    const bool box_focus = (focused == kUpdateAction || focused == kWhatsNew) && !overlaid;
    const bool box_hover = !overlaid && inside(mouse_x, mouse_y, 620, 12, 660, 50);
    vd::round_rect(o, 620, 12, 660, 50, 8, vd::solid(rgb(0.16f, 0.12f, 0.06f)));
    vd::round_rect_stroke(o, 620, 12, 660, 50, 8, box_focus ? 2 : 1, kOrange);
    o.rect(644, 24, 4, 14, kOrange);
    vd::circle(o, 646, 40, 6, vd::solid(kOrange));
    o.rect(636, 47, 20, 3, kOrange);

    std::string action;
    // Cancel is offered while an update runs and the updater says that it can still be stopped;
    // after that the button reads "Updating...".
    const bool cancel = self && status.state == 1 && updater_can_cancel();
    if (self)
        action = status.state == 2 ? tr("Relaunch")
                 : cancel          ? tr("Cancel")
                 : status.state == 1 ? tr("Updating...")
                                     : tr("Update");
    else
        action = !info.asset_url.empty() ? tr("Download") : tr("Get it");
    const std::string whats_new = tr("What's new");
    // Laid out from right to left, since both labels change with the language: What's new ends at
    // 1270, the action button ends 8 before it, and the text gets the rest. With widths of 100 and
    // 90, the buttons start at 1170 and 1072, and head_room is 392.
    const float wn_w = o.text_width(whats_new, 16) + 28, wn_x = 1270 - wn_w;
    const float act_w = o.text_width(action, 16) + 28, act_x = wn_x - 8 - act_w;
    const float head_room = act_x - 670 - 10;
    o.text(670, 17, fit_head(o, tr("Version $1 is out (you have $2)", {info.latest, info.current}), 20, head_room), 20,
           kWhite);
    // At rest the second line shows the first release note. The progress texts below replace it
    // once an update runs or is installed.
    std::string second = info.notes.empty() ? std::string() : shown_note(info.notes.front());
    if (self && status.state == 1) {
        // Adding half of 1048576 before the division rounds to the nearest whole megabyte: 1500000
        // bytes give 1 and 1600000 give 2.
        const auto mb = [](int64_t bytes) { return std::to_string((bytes + 524288) / 1048576); };
        // The stages are told apart by how their text begins, so anything after "downloading" or
        // "installing" does not matter, while "cancelling" must match in full. Any other stage
        // reads as the signature check, so renaming a stage in the updater needs a change here.
        if (status.stage.rfind("downloading", 0) == 0)
            second = tr("Downloading $1 of $2 MB from GitHub", {mb(status.received), mb(status.size)});
        else if (status.stage == "cancelling")
            second = tr("Cancelling the update");
        else if (status.stage.rfind("installing", 0) == 0)
            second = tr("Installing");
        else
            second = tr("Checking the release's signature");
        static const char* const kDots[4] = {"", ".", "..", "..."};
        // The dots take one step for each half unit of clock and start over after two units: at
        // 1.7, floor(3.4) is 3 and three dots show. The clock must not be negative, or the
        // remainder could be a negative index.
        second += kDots[static_cast<int64_t>(std::floor(clock * 2)) % 4];
    } else if (self && status.state == 2) {
        second = tr("$1 is installed. Restart to play it.", {status.release});
    }
    if (!second.empty())
        o.text(670, 41, fit_head(o, second, 16, head_room), 16, self && status.state != 0 ? kOrange : kDim);

    // As in the other buttons, focus outranks primary and primary outranks hover. The width is
    // passed in because it was already needed to place the buttons and the text.
    auto box_button = [&](Item item, float bx, const std::string& label, bool primary, float bw) {
        const bool focus_here = focused == item && !overlaid;
        OverlayColor label_colour = kWhite;
        if (focus_here) {
            vd::round_rect(o, bx, 20, bw, 34, 6, vd::solid(kOrange));
            label_colour = kBlack;
        } else {
            const bool hovered = !overlaid && inside(mouse_x, mouse_y, bx, 20, bw, 34);
            vd::round_rect(o, bx, 20, bw, 34, 6,
                           vd::solid(primary ? rgb(0.38f, 0.22f, 0.06f) : hovered ? rgb(0.24f, 0.2f, 0.15f) : rgb(0.2f, 0.16f, 0.1f)));
            vd::round_rect_stroke(o, bx, 20, bw, 34, 6, 1, primary ? kOrange : rgb(0.45f, 0.35f, 0.2f));
        }
        o.text(bx + (bw - o.text_width(label, 16)) / 2, 28, label, 16, label_colour);
        hits.push_back({item, bx, 20, bw, 34, -1});
    };
    box_button(kUpdateAction, act_x, action, true, act_w);
    box_button(kWhatsNew, wn_x, whats_new, false, wn_w);

    if ((box_hover || box_focus) && !info.notes.empty()) {
        const size_t n = std::min<size_t>(info.notes.size(), 6);
        // 24 for each note and 98 for the heading and the two closing lines. Two notes give 146,
        // so the panel runs from 68 to 214 and its last line starts at 192; six, the most shown,
        // give 242.
        const float ph = 24.0f * n + 98;
        vd::shadow(o, 620, 68, 660, ph, 8, 18, 0.55f);
        vd::round_rect(o, 620, 68, 660, ph, 8, vd::solid(rgb(0.1f, 0.105f, 0.125f)));
        vd::round_rect_stroke(o, 620, 68, 660, ph, 8, 1, kPanelBorder);
        o.text(640, 82, tr("What's new in $1", {info.latest}), 20, rgb(0.96f, 0.82f, 0.45f));
        float ly = 116;
        for (size_t i = 0; i < n; ++i, ly += 24) {
            o.text(642, ly, "\xe2\x80\xa2", 16, kOrange);
            // Notes go through shown_note first, so that fit_head is not given a line of unbounded
            // length to measure on each draw.
            o.text(660, ly, fit_head(o, shown_note(info.notes[i]), 16, 600), 16, kText);
        }
        o.text(640, ly + 8,
               fit_head(o,
                        !info.asset_url.empty() ? tr("Download: $1 from GitHub", {info.asset_name})
                                                : tr("Download: the release page on GitHub"),
                        16, 620),
               16, kDim);
        std::string reason;
        std::vector<std::string> reason_args;
        // Asked for the wording of the last line, and just while the panel is open. The reason is
        // a text key with its own arguments, translated before it goes into the sentence; an empty
        // reason falls back to the general advice.
        const bool can = updater_can_install(&reason, &reason_args);
        std::string foot;
        if (self)
            foot = tr("Update checks the signature; cards, settings, packs and game data stay.");
        else if (can || reason.empty())
            foot = tr("The program does not update itself: unpack the new one over the old one.");
        else
            foot = tr("No update in place ($1): unpack the new one over the old one.", {tr(reason, reason_args)});
        o.text(640, ly + 28, fit_head(o, foot, 16, 620), 16, kFootnote);
    }
}

}  // namespace vl
