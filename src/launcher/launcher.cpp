/*
 * Runs the start screen's state: which card, which server, online or offline, and what each key or
 * button does. open fills the state from the configuration, move and focus walk the grid that rows
 * builds, activate carries out an item, and start turns the state into `choice`, which save then
 * writes to the file. Changes of card number go through set_card or field_edited, and these end in
 * changed, which outdates the running server check. The check's results are shared under
 * check->mutex. The helpers in front fit texts to a width and align boxes to whole pixels.
 */
#include "launcher/launcher.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <tuple>

#include "base/paths.h"
#include "base/switches.h"
#include "config/config_write.h"
#include "data/lang.h"
#include "flow/card/card_files.h"
#include "gpu/resolution.h"
#include "service/heartbeat.h"
#include "flow/card/card_identity.h"
#include "launcher/launcher_kit.h"
#include "models/menu_car_view.h"
#include "platform/desktop.h"
#include "service/release_check.h"
#include "service/updater.h"
#include "ui/utf8_codes.h"

#ifndef VL_LAUNCHER_SERVER
// A build may define this to prefill the server field; open uses it only when the configuration
// names no server.
#define VL_LAUNCHER_SERVER ""
#endif

namespace vl {

using namespace launcher_kit;

// ---------------------------------------------------------------------------------------------------------
// Shared pieces.

namespace launcher_kit {

std::string normalize_server(std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
    size_t start = 0;
    while (start < text.size() && (text[start] == ' ' || text[start] == '\t')) ++start;
    text.erase(0, start);
    // Blank input stays empty and gets no scheme, so start can recognise it and ask for an
    // address.
    if (text.empty()) return text;
    if (text.find("://") == std::string::npos) text = "https://" + text;
    while (!text.empty() && text.back() == '/') text.pop_back();
    return text;
}

std::string home_short(const std::string& path) {
    const char* home = std::getenv("HOME");
    // An empty HOME must be refused as well: it would count as a prefix of every path and put "~"
    // before all of them.
    if (!home || !*home) return path;
    const std::string h = home;
    if (path.compare(0, h.size(), h) != 0) return path;
    return "~" + path.substr(h.size());
}

std::string local_time_text(int64_t time) {
    const std::time_t t = static_cast<std::time_t>(time);
    std::tm tm{};
    if (!localtime_r(&t, &tm)) return {};
    // The format fills 16 characters for a four-digit year, so strftime has room to spare.
    char text[32];
    const size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &tm);
    return std::string(text, n);
}

std::string host_of(std::string address) {
    const size_t scheme = address.find("://");
    // Only the scheme and slashes at the end go; a port or a path stays in the text.
    if (scheme != std::string::npos) address.erase(0, scheme + 3);
    while (!address.empty() && address.back() == '/') address.pop_back();
    return address;
}

namespace {
// Code points [from, to) back to UTF-8. The fitting below counts in code points, so a cut never
// splits a multi-byte character.
std::string encode(const std::vector<uint32_t>& codes, size_t from, size_t to) {
    std::string out;
    for (size_t i = from; i < to; ++i) {
        utf8_append(out, codes[i]);
    }
    return out;
}

// The first n in [lo, hi] for which `fits(n)` holds, `fits` turning from false to true once along the range
// (a text only gets narrower as code points are dropped); hi + 1 when none does. log2 of the range in tries.
size_t first_fitting(size_t lo, size_t hi, const std::function<bool(size_t)>& fits) {
    // Binary search with hi + 1 standing for "none". In 1..7 with `fits` true from 5 on, it tries
    // 4 (no), 6 (yes) and 5 (yes) and returns 5.
    size_t end = hi + 1;
    while (lo < end) {
        const size_t mid = lo + (end - lo) / 2;
        if (fits(mid))
            end = mid;
        else
            lo = mid + 1;
    }
    return end;
}

// What a fitted text depends on. The width function itself is not part of the key, so it may
// depend only on the size and the font kind held here; anything else that changes widths has to be
// added.
struct FitKey {
    bool head;
    std::string text;
    float size, room;
    bool ttf;
    bool operator<(const FitKey& o) const {
        // Every member takes part, otherwise two different requests would share one entry. The
        // text comes last, so strings are compared only when the rest is equal.
        return std::tie(head, size, room, ttf, text) < std::tie(o.head, o.size, o.room, o.ttf, o.text);
    }
};
}  // namespace

// Cuts at the end. With every character 1 wide and room 6, "ABCDEFGH" has to drop 5 and becomes
// "ABC...".
std::string fit_head_by(const FitWidth& width, const std::string& text, float room) {
    if (width(text) <= room) return text;
    const std::vector<uint32_t> codes = utf8_codes(text);
    // A single code point cannot be shortened and still show something, so the result is empty.
    if (codes.size() < 2) return {};
    // The longest head that fits with its dots: the first count of dropped code points that fits.
    const size_t n = codes.size();
    const size_t dropped =
        first_fitting(1, n - 1, [&](size_t d) { return width(encode(codes, 0, n - d) + "...") <= room; });
    // n - 1 is the most that can go, leaving one code point and the dots; a larger answer means
    // that even this is too wide.
    return dropped <= n - 1 ? encode(codes, 0, n - dropped) + "..." : std::string();
}

// The mirror of fit_head_by, cutting at the start: the same eight letters in room 6 become
// "...FGH".
std::string fit_tail_by(const FitWidth& width, const std::string& text, float room) {
    if (width(text) <= room) return text;
    const std::vector<uint32_t> codes = utf8_codes(text);
    if (codes.size() < 2) return {};
    const size_t n = codes.size();
    const size_t from = first_fitting(1, n - 1, [&](size_t i) { return width("..." + encode(codes, i, n)) <= room; });
    return from <= n - 1 ? "..." + encode(codes, from, n) : std::string();
}

std::string fitted(bool head, const std::string& text, float size, float room, bool ttf, const FitWidth& width) {
    // Fitted texts of the recent pictures: each text is measured for its room once, not on every picture.
    static std::map<FitKey, std::string> cache;
    FitKey key{head, text, size, room, ttf};
    if (const auto hit = cache.find(key); hit != cache.end()) return hit->second;
    // The bound is kept by dropping everything at once; texts still in use are simply measured
    // again. The map has no lock, so calls must stay on one thread.
    if (cache.size() >= 512) cache.clear();
    std::string out = head ? fit_head_by(width, text, room) : fit_tail_by(width, text, room);
    cache.emplace(std::move(key), out);
    return out;
}

std::string fit_head(const Overlay& o, const std::string& text, float size, float room) {
    return fitted(true, text, size, room, o.ttf_text, [&](const std::string& s) { return o.text_width(s, size); });
}

// Measures at the fixed size 16 and ignores its last argument. The third argument is the room here
// but the size in fit_head, so calls to the two cannot be swapped as they are.
std::string fit_tail(const Overlay& o, const std::string& text, float room, float) {
    return fitted(false, text, 16, room, o.ttf_text, [&](const std::string& s) { return o.text_width(s, 16); });
}

std::string log_code(const std::string& code) { return id_tail(code); }

std::string log_path(const std::string& path, const std::string& code) {
    // A code of up to four characters leaves the path as it is; log_code shows such a short code
    // whole too.
    return code.size() < 5 ? path : hide_code(path, code);
}

int64_t now_seconds_1970() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

PixelGrid pixel_grid(int width, int height) {
    PixelGrid g;
    // A picture without a size, such as a minimised window, gets the default grid and never
    // reaches the divisions by the scale with a zero from here.
    if (width <= 0 || height <= 0) return g;
    const StageMap m = stage_map(width, height);
    if (m.fills) {  // stretched to the picture: the two axes may differ a little
        // A filled picture 2720 pixels wide gives sx = 2. The offsets keep their defaults, as
        // there are no bars at the sides.
        g.sx = width / 1360.0;
        g.sy = height / 768.0;
    } else {
        // Otherwise one scale serves both axes, and the offsets place the stage inside the
        // picture.
        g.sx = g.sy = m.s;
        g.ox = m.ox;
        g.oy = m.oy;
    }
    return g;
}

PixelGrid picture_grid() { return pixel_grid(render_res().width, render_res().height); }

namespace {

// The pixel boundary below the first pixel centre at or after the stage coordinate: a span from a to b
// (pixels) covers pixels ceil(a - 0.5) .. ceil(b - 0.5) - 1.
double boundary(double v, double scale, double offset) { return std::ceil(offset + v * scale - 0.5); }

// A rectangle from pixel boundaries back in stage points (empty where the sides cross).
Box stage_box(const PixelGrid& g, double x0, double y0, double x1, double y1) {
    // Undoes the mapping in boundary: takes off the offset, then divides by the scale.
    return {static_cast<float>((x0 - g.ox) / g.sx), static_cast<float>((y0 - g.oy) / g.sy),
            static_cast<float>(std::max(0.0, x1 - x0) / g.sx), static_cast<float>(std::max(0.0, y1 - y0) / g.sy)};
}

}  // namespace

Box on_pixels(const PixelGrid& g, const Box& b, bool solid) {
    // Both sides are rounded as positions, not as a start and a length, so two boxes that share an
    // edge meet on the same pixel boundary, with no gap or overlap.
    const double x0 = boundary(b.x, g.sx, g.ox), y0 = boundary(b.y, g.sy, g.oy);
    double x1 = boundary(b.x + b.w, g.sx, g.ox), y1 = boundary(b.y + b.h, g.sy, g.oy);
    // A thin box can fall between two pixel centres: at scale 0.5, x 2 and width 1 give the
    // boundaries 1 and 1, hence nothing. `solid` widens that to 1..2.
    if (solid) {
        x1 = std::max(x1, x0 + 1);
        y1 = std::max(y1, y0 + 1);
    }
    return stage_box(g, x0, y0, x1, y1);
}

std::array<Box, 4> border_lines(const PixelGrid& g, const Box& b, float t) {
    const double x0 = boundary(b.x, g.sx, g.ox), y0 = boundary(b.y, g.sy, g.oy);
    const double x1 = boundary(b.x + b.w, g.sx, g.ox), y1 = boundary(b.y + b.h, g.sy, g.oy);
    // The inner edges, each line one pixel at least.
    const double left = std::max(boundary(b.x + t, g.sx, g.ox), x0 + 1);
    const double right = std::min(boundary(b.x + b.w - t, g.sx, g.ox), x1 - 1);
    const double top = std::max(boundary(b.y + t, g.sy, g.oy), y0 + 1);
    const double bottom = std::min(boundary(b.y + b.h - t, g.sy, g.oy), y1 - 1);
    // Top and bottom run the full width, and left and right only fill the space between them.
    // Where the box has room for all four lines no pixel is painted twice, so a translucent colour
    // does not darken at the corners.
    return {stage_box(g, x0, y0, x1, top), stage_box(g, x0, bottom, x1, y1), stage_box(g, x0, top, left, bottom),
            stage_box(g, right, top, x1, bottom)};
}

void fill(Overlay& o, const PixelGrid& g, const Box& b, const OverlayColor& c) {
    // Not solid: a box that covers no pixel centre draws nothing.
    const Box f = on_pixels(g, b, false);
    o.rect(f.x, f.y, f.w, f.h, c);
}

void frame(Overlay& o, const PixelGrid& g, const Box& b, float t, const OverlayColor& c) {
    for (const Box& line : border_lines(g, b, t)) o.rect(line.x, line.y, line.w, line.h, c);
}

void hairline(Overlay& o, const PixelGrid& g, const Box& b, const OverlayColor& c) {
    // Solid, so a line thinner than a pixel still shows at small window sizes.
    const Box line = on_pixels(g, b, true);
    o.rect(line.x, line.y, line.w, line.h, c);
}

}  // namespace launcher_kit

std::string launcher_default_server() { return VL_LAUNCHER_SERVER; }

// ---------------------------------------------------------------------------------------------------------
// The object.

Launcher::Launcher() : check(std::make_shared<Check>()) {
    // The fields edit the launcher's own strings through these pointers, so a Launcher must not be
    // copied or moved without setting them again.
    card_field.text = &card_text;
    card_field.kind = TextField::kDigits;
    card_field.max_chars = 20;
    card_field.group = 4;
    server_field.text = &server_text;
    server_field.kind = TextField::kAnyText;
    server_field.max_chars = 200;
    add_field.text = &add_text;
    add_field.kind = TextField::kDigits;
    add_field.max_chars = 20;
    add_field.group = 4;
    rename_field.text = &rename_text;
    rename_field.kind = TextField::kAnyText;
    rename_field.max_chars = kCardLabelChars;
    // With VL_QUIET_WINDOW set, the text fields are not given the system clipboard.
    if (!switch_set("VL_QUIET_WINDOW")) text_clipboard_hooks(sys_clipboard_get, sys_clipboard_set);
}

Launcher::~Launcher() = default;

Launcher& launcher() {
    static Launcher instance;
    return instance;
}

std::string sys_clipboard_get() { return window::clipboard(); }
void sys_clipboard_set(const std::string& text) { window::set_clipboard(text); }

void Launcher::say(const std::string& text, double seconds) {
    notice = text;
    // Measured on the launcher's own `clock`, in seconds; a newer message replaces the one on show
    // together with its end time.
    notice_until = clock + seconds;
}

// Resets the screen for a new visit. The order matters: the saved choice first, then the card
// number chosen from it, then the chip that goes with the number, then the card list, which may
// know a better chip.
void Launcher::open(const AppConfig& config, const std::string& path, const std::string& card_file) {
    shown = true;
    started = false;
    quit = false;
    config_path = path;
    card_file_setting = card_file;
    saved = launch_choice_from_config(config);
    insecure = config.flag("network", "insecure", false);  // certificates are checked unless the player turns that off
    mode = saved.online ? 1 : 0;
    focused = mode;
    // The field is filled in offline mode too, so switching to online finds an address there.
    server_text = !saved.server.empty() ? saved.server : launcher_default_server();

    // Read again with an empty default: saved.access_code already has the built-in number in place
    // of a missing one, so it cannot tell whether the player set any.
    const std::string configured = config.get("network", "access_code", "");
    if (configured.empty()) {
        // The built-in number is kept only if its card file exists here, so that its progress goes
        // on; otherwise the player starts with a random number and not the one shared by all.
        card_text = is_file(card_file_for(default_access_code())) ? default_access_code() : random_access_code();
        std::fprintf(stderr, "launcher: no card number saved: %s\n",
                     card_text == default_access_code() ? "the default card (its progress is here)"
                                                        : "a new one of its own");
    } else {
        // A configured number that is not 20 digits is replaced by the built-in one.
        card_text = valid_access_code(saved.access_code) ? saved.access_code : default_access_code();
    }
    // The saved chip belongs to the saved number only; any other number gets one derived from it.
    chip_text = card_text == saved.access_code ? saved.chip_id : chip_id_for(card_text);
    if (!cards_loaded) {
        // Loaded on the first open only; later visits keep the list in memory. Without a
        // configured number an empty one is passed, not the number just picked.
        cards = card_list_load(configured.empty() ? std::string() : card_text, chip_text, nullptr);
        cards_loaded = true;
    }
    // Only possible once the list is loaded: a chip stored with the card replaces the derived one,
    // while the saved number keeps the chip from the configuration.
    if (const SavedCard* entry = cards.find(card_text); entry && card_text != saved.access_code)
        chip_text = entry->chip;
    cards_shown = false;
    previous_card.clear();
    previous_chip.clear();
    dialog = false;
    quit_until = 0;
    read_offline();
    online_passport = std::make_shared<Passport>();
    passport_changes = -1;
    next_check = 0.001;
    const std::string offline = offline_file();
    std::fprintf(stderr, "launcher: open (saved: %s, server %s, card %s / %s, offline card %s)\n",
                 saved.online ? "online" : "offline", saved.server.c_str(), log_code(saved.access_code).c_str(),
                 log_code(saved.chip_id).c_str(),
                 offline.empty() ? "built-in" : log_path(offline, card_text).c_str());
}

// Drops the car view and its picture but leaves the choice and the texts, so save still works
// afterwards.
void Launcher::close() {
    shown = false;
    car_view.reset();
    car_key.clear();
    car_picture = GpuTexture{};
}

// The grid that move walks, built anew from the current state. move counts on its shape: the mode
// row comes first or follows the update row, and the row with Quit and Start is the last.
std::vector<std::vector<Launcher::Item>> Launcher::rows() const {
    std::vector<std::vector<Item>> r;
    if (update_shown()) r.push_back({kUpdateAction, kWhatsNew});
    r.push_back({kOffline, kOnline});
    std::vector<Item> card_row{kCardField, kCards, kDice};
    // Undo appears only when it would change the number.
    if (!previous_card.empty() && previous_card != card_text) card_row.push_back(kUndo);
    r.push_back(card_row);
    if (mode == 1) r.push_back({kServerField, kCheckAgain});
    r.push_back({kQuit, kStart});
    return r;
}

// Moves the focus, with side effects: the two mode buttons switch the mode as soon as they are
// focused. `focused` is set last, so the tests before it can tell arriving at a field from staying
// in it.
void Launcher::focus(Item item) {
    if (item < 0) return;
    if (item == kOffline || item == kOnline) {
        const int32_t m = item == kOnline ? 1 : 0;
        if (m != mode) {
            // A warning given for the other mode must not let the next Start through.
            warned = false;
            notice.clear();
        }
        mode = m;
    }
    if (item == kServerField && focused != kServerField) server_field.end();
    if (item == kCardField && focused != kCardField) {
        // Everything is selected, so that typing replaces the number. The card as it was on
        // arrival is kept for field_edited, which offers it for Undo.
        card_field.select_all();
        focus_card = card_text;
        focus_chip = chip_text;
    }
    focused = item;
}

void Launcher::move(int dy, int dx) {
    const auto r = rows();
    int row = -1, pos = -1;
    for (size_t i = 0; i < r.size(); ++i)
        for (size_t j = 0; j < r[i].size(); ++j)
            if (r[i][j] == focused) row = int(i), pos = int(j);
    // The focused item can have left the grid, as the server field does in offline mode; the card
    // field is always there.
    if (row < 0) return focus(kCardField);
    if (dx != 0) {
        const int n = int(r[row].size());
        int to = pos + dx;
        // Stops at the ends of the row, no wrap-around.
        to = to < 0 ? 0 : to >= n ? n - 1 : to;
        return focus(r[row][to]);
    }
    if (dy == 0) return;
    const int mode_row = update_shown() ? 1 : 0;
    const int last = int(r.size()) - 1;
    // Down from the mode row skips the card and server rows and lands on Start, so choosing a mode
    // and starting takes two keys. Going up from Start does visit the rows between.
    if (row == mode_row && dy > 0) {
        focused = kStart;
        return;
    }
    if (row == last && dy < 0) return focus(r[last - 1].front());
    int target = row + dy;
    target = target < 0 ? 0 : target > last ? last : target;
    // Enters the mode row on the button of the current mode, because focusing the other one would
    // switch it.
    if (target == mode_row) return focus(mode == 1 ? kOnline : kOffline);
    if (target == last) {
        focused = kStart;
        return;
    }
    const int n = int(r[target].size());
    // Keeps the column where it can: down from the dice, column 2, into the server row with two
    // items lands on Check again, column 1.
    focus(r[target][pos < n ? pos : n - 1]);
}

void Launcher::activate(Item item) {
    switch (item) {
        // Makes the next check due now.
        case kCheckAgain: next_check = clock; return;
        case kDice:
            dialog = true;
            // The dialog opens on the choice that keeps the card, so a second quick Enter does not
            // replace the number.
            dialog_choice = kKeepIt;
            std::fprintf(stderr, "launcher: dice: asking (card %s)\n", log_code(card_text).c_str());
            return;
        case kUndo: return undo();
        case kQuit: quit = true; return;
        case kKeepIt:
            dialog = false;
            std::fprintf(stderr, "launcher: dice: no, card %s kept\n", log_code(card_text).c_str());
            return;
        case kNewNumber:
            dialog = false;
            return new_card_number();
        case kCards: return cards_open();
        case kUpdateAction:
        case kWhatsNew: return update_action(item);
        // Items without a case of their own, the mode buttons and text fields included, start the
        // game.
        default: return start();
    }
}

void Launcher::new_card_number() {
    const std::string old = card_text;
    // Remembered before set_card overwrites both texts.
    previous_card = card_text;
    previous_chip = chip_text;
    const std::string code = random_access_code();
    set_card(code, chip_id_for(code));
    say(tr("New card number $1. Undo brings back $2.", {group_access_code(code), group_access_code(old)}), 8);
    std::fprintf(stderr, "launcher: new card number %s (was %s)\n", log_code(code).c_str(), log_code(old).c_str());
}

// With the built-in updater the button's meaning follows its state: 0 starts the update, 1 cancels
// it, 2 restarts into the new version. Where there is no such updater, or it did not start, the
// browser opens the download or the release page.
void Launcher::update_action(Item item) {
    const UpdateInfo release = update_info();
    if (item == kUpdateAction && update_self()) {
        const UpdaterStatus status = updater_status();
        if (status.state == 0 && updater_start(release)) return;
        if (status.state == 1) {
            // While it downloads, the same button cancels it; the install itself goes to its end.
            if (updater_cancel()) say(tr("Cancelling the update..."), 8);
            // Returns even when the cancel was refused, so a running update does not open the
            // browser as well.
            return;
        }
        if (status.state == 2) {
            if (updater_restart()) {
                // Only after the restart was accepted; otherwise the launcher stays open with the
                // message.
                quit = true;
            } else {
                say(tr("Could not start the new version: start vorlyn again."), 8);
            }
            return;
        }
    }
    // What's new, and a release without a file to download, both lead to the release page.
    const bool download = item == kUpdateAction && !release.asset_url.empty();
    const std::string address = download ? release.asset_url : release.page_url;
    if (address.empty()) return;
    open_url(address);
    if (download)
        say(tr("Downloading $1 in your browser. Your cards and settings stay as they are.", {release.asset_name}), 8);
    else
        say(tr("The release page of $1 is open in your browser.", {release.latest}), 8);
}

// Swaps the current and the previous card, so a second Undo goes forward again: with A remembered
// and B shown, A is shown and B remembered.
void Launcher::undo() {
    if (previous_card.empty()) return;
    const std::string old = card_text, old_chip = chip_text;
    set_card(previous_card, previous_chip);
    // A half-typed number is not worth returning to and is dropped, which also takes Undo off the
    // grid.
    previous_card = valid_access_code(old) ? old : std::string();
    previous_chip = old_chip;
    say(tr("Card number back to $1", {group_access_code(card_text)}), 6);
    // Keeps the focus off a button that has just disappeared.
    if (focused == kUndo) focus(!previous_card.empty() && previous_card != card_text ? kUndo : kCardField);
    std::fprintf(stderr, "launcher: undo: card number %s\n", log_code(card_text).c_str());
}

// Makes a number current. Its chip comes from the configuration for the saved number, else from
// the card list if that holds one, else from the argument.
void Launcher::set_card(const std::string& code, const std::string& chip) {
    card_text = code;
    chip_text = code == saved.access_code ? saved.chip_id : chip;
    if (const SavedCard* entry = cards.find(code); entry && code != saved.access_code && !entry->chip.empty())
        chip_text = entry->chip;
    read_offline();
    changed(false);
}

// The text field that takes typing now, or null. The cards panel goes first, then the dialog,
// which has none, and only then the page behind them.
TextField* Launcher::field() {
    if (cards_shown) {
        if (cards_renaming) return &rename_field;
        return cards_focus_item == kAddField ? &add_field : nullptr;
    }
    if (dialog) return nullptr;
    if (focused == kServerField && mode == 1) return &server_field;
    if (focused == kCardField) return &card_field;
    return nullptr;
}

// Called after an edit, with the text from before it. Edits of the add and rename fields change
// nothing here.
void Launcher::field_edited(TextField* f, const std::string& before) {
    if (f == &server_field) return changed(true);
    if (f != &card_field) return;
    // True only for the edit that leaves the number the field was entered with. Its first deleted
    // digit stores that card for Undo; at later digits `before` is already a partial number and
    // the stored card stays.
    if (valid_access_code(focus_card) && focus_card != previous_card && before == focus_card) {
        previous_card = focus_card;
        previous_chip = focus_chip;
    }
    // The twentieth digit makes it a card, with its own chip. Until then card_text holds the
    // partial number and chip_text the former chip.
    if (valid_access_code(card_text)) return set_card(card_text, chip_id_for(card_text));
    read_offline();
    changed(false);
}

void Launcher::changed(bool server) {
    warned = false;
    // Each edit pushes the check half a second on, so a server is not asked at every key.
    next_check = clock + 0.5;
    if (server) {
        server_check_server_edited(*check, !server_text.empty());
    } else {
        server_check_card_edited(*check, card_text);
    }
    std::lock_guard<std::mutex> lock(check->mutex);
    // start takes a result as current only if it carries this number. It is read under the mutex
    // because the check's state is shared.
    check_number = check->latest;
}

// Undoes one layer per press: the dialog, then a text field, and only then quitting, which needs a
// second press within 3 seconds.
void Launcher::escape() {
    if (dialog) {
        dialog = false;
    } else if (focused == kCardField || focused == kServerField) {
        focus(mode == 1 ? kOnline : kOffline);
    } else if (clock < quit_until) {
        quit = true;
    } else {
        quit_until = clock + 3;
        notice = tr("Press Esc again to quit");
        // The message ends together with the time in which the second press counts.
        notice_until = quit_until;
    }
}

void Launcher::start() {
    // Tested in both modes, as a partly typed number can be in the field at any time.
    if (!valid_access_code(card_text)) {
        say(tr("A card number has 20 digits"), 4);
        focus(kCardField);
        return;
    }
    // Starts from the saved choice, so an offline start still carries the saved server.
    choice = saved;
    choice.access_code = card_text;
    choice.chip_id = chip_text;
    choice.card_file = offline_file();
    if (mode == 0) {
        choice.online = false;
        started = true;
        cards_remember_start();
        std::fprintf(stderr, "launcher: start offline (card %s / %s, %s)\n", log_code(card_text).c_str(),
                     log_code(chip_text).c_str(),
                     choice.card_file.empty() ? "the built-in card" : log_path(choice.card_file, card_text).c_str());
        return;
    }
    const std::string server = normalize_server(server_text);
    if (server.empty()) {
        say(tr("Type the server's address first"), 4);
        if (focused != kServerField) server_field.end();
        focused = kServerField;
        return;
    }
    int32_t state = 0;
    bool current = false;
    {
        // Held only to copy the two values; the messages and the log below run without it.
        std::lock_guard<std::mutex> lock(check->mutex);
        current = check->result_number == check_number;
        state = check->result.state;
    }
    std::string suffix;
    if (!current || state != Result::kAnswered) {
        // Without a current answer the first Start only warns and the second goes ahead. An edit
        // or a change of mode clears `warned`, so a new address is warned about again.
        if (!warned) {
            warned = true;
            say(current && state == Result::kFailed ? tr("The server does not answer: Start again to play anyway.")
                                                    : tr("Still checking the server. Start again to play anyway."),
                8);
            return;
        }
        suffix = ", server not answering";
    }
    choice.online = true;
    choice.server = server;
    started = true;
    cards_remember_start();
    std::fprintf(stderr, "launcher: start online (server %s, card %s / %s%s)\n", server.c_str(),
                 log_code(card_text).c_str(), log_code(chip_text).c_str(), suffix.c_str());
}

// Writes what start put into `choice`, so start must have succeeded before.
bool Launcher::save(std::string* report) {
    std::vector<ConfigEntry> entries{{"network", "enabled", choice.online ? "on" : "off", false},
                                     {"network", "access_code", choice.access_code, false},
                                     {"network", "chip_id", choice.chip_id, false}};
    // Left out when offline, so the address in the file survives an offline game.
    if (choice.online) entries.push_back({"network", "server", choice.server, false});
    if (config_set_many(config_path, entries)) {
        std::fprintf(stderr, "launcher: %s, card %s written to %s\n", choice.online ? "online" : "offline",
                     log_code(choice.access_code).c_str(), config_path.c_str());
        return true;
    }
    if (report) *report = "could not write " + config_path;
    return false;
}

// ---------------------------------------------------------------------------------------------------------
// The heartbeat's view of the screen.

void heartbeat_state(const std::string& name, bool card) { heartbeat_changed(name, card); }

}  // namespace vl
