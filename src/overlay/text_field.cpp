/*
 * Edits a string owned by the host in place and turns window events into cursor moves, selections
 * and undo steps. Keys, typed characters and pasted text mostly end up in replace, which applies
 * the length limit and has remember save the old state first; a paste that fills a digit field and
 * undo itself write the string directly. Mouse handling relies on drawing: draw records the
 * field's box and the screen x of each code-point boundary, and press, drag and pos_at read them
 * back, so a field that has not been drawn cannot be hit. Since the host may change the string
 * between calls, the event handlers and draw first pull cursor and anchor back into it.
 */
#include "base/switches.h"
#include "overlay/text_field.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>

#include "platform/keys.h"

namespace vl {

namespace {

// UTF-8 bytes of the form 10xxxxxx. Any other byte counts as the start of a code point, and cursor
// steps, counting and cutting all share this rule, so they agree even on malformed text.
bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The code point of the bytes from `at` up to `end` (the next code-point start): the lead byte's payload
// followed by six bits of each byte after it.
uint32_t decode(const std::string& t, uint64_t at, uint64_t end) {
    const unsigned char lead = static_cast<unsigned char>(t[at]);
    int len;
    uint32_t cp;
    if (lead < 0x80) return lead;
    // For example C3 A9: the lead gives 3, and 3 << 6 | 0x29 is 0xE9. Nothing is validated here;
    // well_formed does that.
    if (lead < 0xE0) len = 2, cp = lead & 0x1Fu;
    else if (lead < 0xF0) len = 3, cp = lead & 0x0Fu;
    else len = 4, cp = lead & 0x07u;
    // Bounded by `end` as well as by the lead's length, so a truncated sequence does not pull in
    // bytes of the next character.
    for (uint64_t i = at + 1; i < end && i < at + uint64_t(len); ++i) cp = cp << 6 | (static_cast<unsigned char>(t[i]) & 0x3Fu);
    return cp;
}

// The bytes from `at` to `end` are one well-formed UTF-8 character; its code point.
bool well_formed(const std::string& t, uint64_t at, uint64_t end, uint32_t& cp) {
    const unsigned char lead = static_cast<unsigned char>(t[at]);
    const uint64_t n = end - at;
    if (lead < 0x80) {
        cp = lead;
        return n == 1;
    }
    // `min` is the smallest code point that needs this many bytes. It catches overlong forms: E0
    // 80 80 has the right length but decodes to 0, below 0x800.
    uint64_t want;
    uint32_t min;
    if (lead >= 0xC2 && lead < 0xE0) want = 2, min = 0x80;
    else if (lead >= 0xE0 && lead < 0xF0) want = 3, min = 0x800;
    else if (lead >= 0xF0 && lead < 0xF5) want = 4, min = 0x10000;
    else return false;
    if (n != want) return false;
    cp = decode(t, at, end);
    // Surrogates are refused too. `cp` may already be written when the result is false, so callers
    // must test the result first.
    return cp >= min && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
}

// Everything from 128 up counts as a word character, so accented or non-Latin letters do not break
// a word; neither does non-ASCII punctuation.
bool word_char(uint32_t c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 128;
}

// The inverse of decode, for example 0x20AC becomes E2 82 AC. It does no range check; chr passes
// nothing above 0x10FFFF.
std::string encode(uint32_t c) {
    std::string s;
    if (c < 0x80) {
        s += char(c);
    } else if (c < 0x800) {
        s += char(0xC0 | c >> 6);
        s += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += char(0xE0 | c >> 12);
        s += char(0x80 | (c >> 6 & 0x3F));
        s += char(0x80 | (c & 0x3F));
    } else {
        s += char(0xF0 | (c >> 18 & 0x07));
        s += char(0x80 | (c >> 12 & 0x3F));
        s += char(0x80 | (c >> 6 & 0x3F));
        s += char(0x80 | (c & 0x3F));
    }
    return s;
}

// The byte offset after the first n code points of s (continuation-byte rule).
uint64_t bytes_of_chars(const std::string& s, uint64_t n) {
    uint64_t seen = 0;
    for (uint64_t i = 0; i < s.size(); ++i) {
        if (continuation(static_cast<unsigned char>(s[i]))) continue;
        if (seen == n) return i;
        ++seen;
    }
    return s.size();
}

// A steady clock, so changes to the system time neither join nor split undo steps.
double steady_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Clipboard {
    std::function<std::string()> get;
    std::function<void(const std::string&)> set;
    std::string memory;
};

Clipboard& clipboard() {
    // Built on first use, so the environment variable is read once and later changes to it have no
    // effect.
    static Clipboard c = [] {
        Clipboard b;
        b.memory = env_text("VL_TEST_CLIPBOARD");
        return b;
    }();
    return c;
}

}  // namespace

void text_clipboard_hooks(std::function<std::string()> get, std::function<void(const std::string&)> set) {
    clipboard().get = std::move(get);
    clipboard().set = std::move(set);
}

std::string text_clipboard_get() {
    Clipboard& c = clipboard();
    // Each hook is tested on its own, so reading and writing can go to different places when just
    // one is installed.
    return c.get ? c.get() : c.memory;
}

void text_clipboard_set(const std::string& s) {
    Clipboard& c = clipboard();
    if (c.set) c.set(s);
    else c.memory = s;
}

double TextField::now() const { return clock ? clock() : steady_seconds(); }

void TextField::clamp() {
    const uint64_t n = length();
    for (uint64_t* p : {&cursor, &anchor}) {
        *p = std::min(*p, n);
        while (*p > 0 && *p < n && continuation(static_cast<unsigned char>((*text)[*p]))) --*p;
    }
}

uint64_t TextField::prev_cp(uint64_t pos) const {
    pos = std::min(pos, length());
    if (pos == 0) return 0;
    // Stops at 1 because `i` is unsigned and would wrap below 0; offset 0 is the answer whenever
    // nothing else is found.
    for (uint64_t i = pos - 1; i >= 1; --i)
        if (!continuation(static_cast<unsigned char>((*text)[i]))) return i;
    return 0;
}

uint64_t TextField::next_cp(uint64_t pos) const {
    const uint64_t n = length();
    if (pos >= n) return n;
    for (uint64_t i = pos + 1; i < n; ++i)
        if (!continuation(static_cast<unsigned char>((*text)[i]))) return i;
    return n;
}

bool TextField::word_at(uint64_t pos) const { return word_char(decode(*text, pos, next_cp(pos))); }

uint64_t TextField::word_left(uint64_t pos) const {
    pos = std::min(pos, length());
    // A digit field counts as a single word, so word moves and word deletions run to its ends.
    if (kind == kDigits || pos == 0) return 0;
    while (pos > 0 && !word_at(prev_cp(pos))) pos = prev_cp(pos);
    while (pos > 0 && word_at(prev_cp(pos))) pos = prev_cp(pos);
    return pos;
}

// Skips separators first, then the word: in "foo bar" both 3 and 4 lead to 7. word_left mirrors
// this, taking 4 back to 0.
uint64_t TextField::word_right(uint64_t pos) const {
    const uint64_t n = length();
    if (kind == kDigits) return n;
    pos = std::min(pos, n);
    while (pos < n && !word_at(pos)) pos = next_cp(pos);
    while (pos < n && word_at(pos)) pos = next_cp(pos);
    return pos;
}

void TextField::move_to(uint64_t pos, bool extend) {
    cursor = std::min(pos, length());
    if (!extend) anchor = cursor;
    blink = now();
}

void TextField::select_all() {
    anchor = 0;
    cursor = length();
}

void TextField::end() { cursor = anchor = length(); }

std::string TextField::selection() const {
    if (!text) return {};
    // Being const, this cannot call clamp, so it limits both ends itself; otherwise substr could
    // throw after the host shortened the string.
    const uint64_t a = std::min({cursor, anchor, length()}), b = std::min(std::max(cursor, anchor), length());
    return text->substr(a, b - a);
}

uint64_t TextField::chars(const std::string& s) {
    uint64_t n = 0;
    for (const char c : s) n += !continuation(static_cast<unsigned char>(c));
    return n;
}

std::string TextField::accept(const std::string& s) const {
    std::string out;
    for (uint64_t at = 0; at < s.size();) {
        // One unit is a lead byte with all continuation bytes after it, so a malformed run is
        // judged as a whole.
        uint64_t end = at + 1;
        while (end < s.size() && continuation(static_cast<unsigned char>(s[end]))) ++end;
        uint32_t c = 0;
        const bool ok = well_formed(s, at, end, c);
        if (kind == kDigits) {
            // Full-width digits are folded to ASCII, U+FF15 to '5', so in a digit field's accepted
            // input bytes and code points are the same count.
            if (ok && c >= '0' && c <= '9') out += char(c);
            else if (ok && c >= 0xFF10 && c <= 0xFF19) out += char('0' + (c - 0xFF10));
        } else if (!ok || !(c <= 0x1F || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 ||
                            (c >= 0xF700 && c <= 0xF8FF))) {
            // Bytes that are not UTF-8 are kept as they are: the text is the host's, not ours to repair.
            out.append(s, at, end - at);
        }
        at = end;
    }
    return out;
}

void TextField::remember(bool merge) {
    const double t = now();
    if (merge) {
        // Typing joins the current step while each character follows the previous one within a
        // second, at the place the last edit left the cursor. The window slides: characters at 0,
        // 0.8 and 1.6 s undo together, one at 2.7 s starts a new step. A selection or a moved
        // cursor also starts one.
        if (last_edit >= 0 && t - last_edit < 1.0 && !undo.empty() && cursor == anchor && cursor == typed_end) {
            last_edit = t;
            return;
        }
        last_edit = t;
    } else {
        // Makes the next typed character start its own step instead of joining a deletion or
        // paste.
        last_edit = -1;
    }
    // Whole-text snapshot, so this must run before the text or cursor changes.
    undo.push_back({text ? *text : std::string(), cursor, anchor});
    if (undo.size() > kUndoSteps) undo.erase(undo.begin());
}

int TextField::replace(uint64_t from, uint64_t to, std::string s, bool merge) {
    if (!text) return 0;
    const uint64_t n = length();
    from = std::min(from, n);
    to = std::min(std::max(to, from), n);
    // The replaced range does not count against the limit. With max_chars 10, a full field and 3
    // characters selected, 7 are kept and a paste of 5 is cut to 3.
    const uint64_t kept = chars(*text) - chars(text->substr(from, to - from));
    const uint64_t room = max_chars > kept ? max_chars - kept : 0;
    s.resize(bytes_of_chars(s, room));
    // Nothing to remove or insert, as with Backspace at the start: the event is taken but leaves
    // no undo step.
    if (from == to && s.empty()) return 1;
    remember(merge);
    text->replace(from, to - from, s);
    cursor = anchor = from + s.size();
    blink = now();
    typed_end = cursor;
    return 2;
}

int TextField::paste(std::string s) {
    if (!text) return 0;
    clamp();
    s = accept(s);
    if (kind == kAnyText) {
        const size_t a = s.find_first_not_of(' ');
        s = a == std::string::npos ? std::string() : s.substr(a, s.find_last_not_of(' ') - a + 1);
    }
    if (s.empty()) return 1;
    // A paste of exactly the full length replaces the whole number wherever the cursor is, rather
    // than being cut to the remaining room.
    if (kind == kDigits && s.size() == max_chars) {
        remember(false);
        *text = s;
        cursor = anchor = s.size();
        blink = now();
        return 2;
    }
    return replace(std::min(cursor, anchor), std::max(cursor, anchor), s, false);
}

int TextField::chr(const window::Event& e) {
    if (!text) return 0;
    // Shortcuts are handled in key; their character is swallowed here so that it is not typed as
    // well.
    if (e.modifiers & (kModCtrl | kModSuper)) return 1;
    clamp();
    const std::string s = accept(e.char_code <= 0x10FFFF ? encode(e.char_code) : std::string());
    if (s.empty()) return 1;
    // With a selection, a full field still accepts a character, since replacing the selection
    // frees room.
    if (cursor == anchor && chars(*text) >= max_chars) return 1;
    return replace(std::min(cursor, anchor), std::max(cursor, anchor), s, true);
}

int TextField::key(const window::Event& e) {
    if (!text) return 0;
    clamp();
    const bool shift = e.modifiers & kModShift, ctrl = e.modifiers & kModCtrl, opt = e.modifiers & kModAlt,
               cmd = e.modifiers & kModSuper;
    const bool word = opt || (ctrl && !cmd);
    const uint64_t n = length();
    const uint64_t lo = std::min(cursor, anchor), hi = std::max(cursor, anchor);
    const int k = e.key_code;
    // Claimed so the host does not act on it; the space itself is inserted through chr.
    if (k == key::kSpace) return 1;
    if (k == key::kBackspace || k == key::kDelete) {
        const bool back = k == key::kBackspace;
        if (lo != hi) return replace(lo, hi, {}, false);
        if (cmd) return back ? replace(0, cursor, {}, false) : replace(cursor, n, {}, false);
        if (word) return back ? replace(word_left(cursor), cursor, {}, false) : replace(cursor, word_right(cursor), {}, false);
        return back ? replace(prev_cp(cursor), cursor, {}, false) : replace(cursor, next_cp(cursor), {}, false);
    }
    if (k == key::kLeft || k == key::kRight) {
        const bool left = k == key::kLeft;
        if (!shift && !cmd && !word) {
            // Plain arrows go back to the host when the field is empty, fully selected or the
            // cursor is already at that edge. Arrows with a modifier are always taken.
            if (n == 0 || (lo == 0 && hi == n)) return 0;
            if (lo == hi && (left ? cursor == 0 : cursor == n)) return 0;
            if (lo != hi) {
                // Collapses to the selection's edge without a further step: with 1 to 3 selected,
                // Left gives 1 and Right gives 3.
                cursor = anchor = left ? lo : hi;
                blink = now();
            } else {
                move_to(left ? prev_cp(cursor) : next_cp(cursor), false);
            }
            return 1;
        }
        uint64_t to;
        if (cmd) to = left ? 0 : n;
        else if (word) to = left ? word_left(cursor) : word_right(cursor);
        else to = left ? prev_cp(cursor) : next_cp(cursor);
        move_to(to, shift);
        return 1;
    }
    if (k == key::kHome || k == key::kEnd) {
        move_to(k == key::kHome ? 0 : n, shift);
        return 1;
    }
    if (ctrl || cmd) {
        if (k == 'A') {
            select_all();
            return 1;
        }
        if (k == 'C') {
            text_clipboard_set(lo != hi ? selection() : *text);
            return 1;
        }
        if (k == 'X') {
            if (lo == hi) return 1;
            text_clipboard_set(selection());
            return replace(lo, hi, {}, false);
        }
        if (k == 'V') return paste(text_clipboard_get());
        if (k == 'Z') {
            if (undo.empty()) return 1;
            // Copied because pop_back destroys the element.
            const Undo u = undo.back();
            undo.pop_back();
            *text = u.text;
            cursor = u.cursor;
            anchor = u.anchor;
            last_edit = -1;
            clamp();
            return 2;
        }
        // Other Ctrl and Super combinations are taken too, so they do not reach the host while the
        // field has the keys.
        return 1;
    }
    return 0;
}

uint64_t TextField::pos_at(float x) const {
    // Before the first draw there are no positions, so the cursor goes to the end. The strict
    // comparison below keeps the left boundary on a tie.
    if (xs.empty() || offsets.size() != xs.size()) return length();
    size_t best = 0;
    for (size_t i = 1; i < xs.size(); ++i)
        if (std::fabs(xs[i] - x) < std::fabs(xs[best] - x)) best = i;
    return std::min(offsets[best], length());
}

bool TextField::press(float x, float y, bool shift, bool select_all_first, double t) {
    if (!text || !(x >= box_x && x < box_x + box_w && y >= box_y && y < box_y + box_h)) return false;
    clamp();
    const bool near = std::fabs(x - press_x) <= 6 && std::fabs(y - press_y) <= 6;
    // A click continues the series within 0.45 s and 6 units of the previous press; otherwise
    // counting restarts at 1. The second selects a word in a text field, later ones everything.
    clicks = last_click >= 0 && t - last_click < 0.45 && near ? clicks + 1 : 1;
    last_click = t;
    press_x = x;
    press_y = y;
    pressed = true;
    const uint64_t pos = pos_at(x);
    select_pending = false;  // a pending select-all belongs to the press that made it
    if (select_all_first && clicks == 1) {
        select_all();
        select_pending = true;
    } else if (clicks == 1) {
        cursor = pos;
        if (!shift) anchor = cursor;
    } else {
        if (clicks == 2 && kind == kAnyText) {
            anchor = word_left(pos);
            cursor = word_right(pos);
            if (anchor == cursor) select_all();
        } else {
            select_all();
        }
        // Ends the drag, so small movements after a double click do not shrink the selection.
        pressed = false;
    }
    blink = t;
    return true;
}

void TextField::drag(float x, float) {
    if (!pressed || !text) return;
    if (select_pending) {
        // Movement under 4 units keeps the select-all. Beyond that it becomes an ordinary drag
        // anchored where the press began.
        if (std::fabs(x - press_x) < 4) return;
        select_pending = false;
        anchor = pos_at(press_x);
    }
    cursor = pos_at(x);
    clamp();
}

std::string TextField::display(uint64_t n) const {
    if (!text) return {};
    n = std::min(n, length());
    if (group <= 0) return text->substr(0, n);
    std::string out;
    out.reserve(n + n / uint64_t(group));
    for (uint64_t i = 0; i < n; ++i) {
        // With group 3, "1234567" shows as "123 456 7". The space comes with the byte after it, so
        // a prefix of 3 has no trailing space.
        if (i >= 1 && i % uint64_t(group) == 0) out += ' ';
        out += (*text)[i];
    }
    return out;
}

void TextField::draw(Overlay& o, float x, float y, float w, float h, float pad, float size, bool focused, double t,
                     const OverlayColor& color) {
    if (!text) return;
    clamp();
    box_x = x, box_y = y, box_w = w, box_h = h;
    const uint64_t n = length();
    offsets.clear();
    for (uint64_t p = 0;; p = next_cp(p)) {
        offsets.push_back(p);
        if (p >= n) break;
    }
    std::vector<float> width(offsets.size(), 0.0f);
    // Measures each displayed prefix as a whole, so group spaces and any spacing between glyphs
    // are included.
    for (size_t i = 1; i < offsets.size(); ++i) width[i] = o.text_width(display(offsets[i]), size);
    const size_t last_index = offsets.size() - 1;
    size_t ci = 0;
    while (ci < last_index && offsets[ci] < cursor) ++ci;

    const float avail = std::max(w - 2 * pad - 4, 8.0f);
    const float total = width[last_index];
    if (avail >= total) {
        scroll = 0;
    } else {
        const float c = width[ci];
        // Scrolls just enough to show the caret: with 100 available, scroll 0 and the caret at
        // 150, scroll becomes 50.
        if (c - scroll > avail) scroll = c - avail;
        if (c < scroll) scroll = c;
        scroll = std::clamp(scroll, 0.0f, total - avail);
    }
    size_t first = last_index;
    for (size_t i = 0; i <= last_index; ++i)
        if (width[i] >= scroll - 0.01f) {
            first = i;
            break;
        }
    // Snapped to a boundary because text is drawn from a whole character; the 0.01 tolerance keeps
    // rounding from skipping one.
    scroll = width[first];
    size_t last = first;
    for (size_t i = first; i <= last_index; ++i)
        if (width[i] - width[first] <= avail + 0.5f) last = i;

    // Filled after scroll is final, as pos_at compares mouse positions with these values.
    xs.resize(offsets.size());
    for (size_t i = 0; i < offsets.size(); ++i) xs[i] = x + pad + width[i] - scroll;
    const float ty = y + (h - size) / 2 - 1;

    const uint64_t lo = std::min(cursor, anchor), hi = std::max(cursor, anchor);
    if (focused && lo != hi) {
        const auto index_of = [&](uint64_t off) {
            return size_t(std::lower_bound(offsets.begin(), offsets.end(), off) - offsets.begin());
        };
        // The highlight is cut to the visible boundaries, since either end of the selection may be
        // scrolled out.
        const float sx0 = std::max(xs[std::min(index_of(lo), last_index)], xs[first]);
        const float sx1 = std::min(xs[last], xs[std::min(index_of(hi), last_index)]);
        if (sx1 > sx0) o.rect(sx0 - 2, ty - 1, sx1 - sx0 + 4, size + 6, {0.2f, 0.36f, 0.62f, 0.85f});
    }
    const std::string shown = display(offsets[last]);
    // Cuts by displayed size, group spaces included: for "123 456 7" starting at offset 2, "3 456
    // 7" is drawn.
    o.text(x + pad, ty, shown.substr(std::min(display(offsets[first]).size(), shown.size())), size, color);
    if (focused && lo == hi && first <= ci && ci <= last) {
        // `t` must share the time base of now(), as both set `blink`. The caret shows for the
        // first 0.6 of each second, so restarting the blink makes it visible at once.
        const double phase = std::max(t - blink, 0.0);
        if (phase - std::floor(phase) < 0.6) o.rect(xs[ci] + 1, ty, 2, size + 3, {1, 1, 1, 1});
    }
}

}  // namespace vl
