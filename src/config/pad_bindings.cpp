/*
 * Turns binding text into lists of PadSource and back, and reads a source's value out of a device
 * snapshot. Text goes from pad_slot_parse through pad_source_parse to pad_source_parse_input, and
 * the name functions take the same path back. The slot table ties the parts together: a slot's
 * position in it is its number, its bit in auto_mask and the way to its list. pad_source_value
 * ignores the source's device text, so matching a source to a device with pad_device_match is a
 * separate step for the caller.
 */
#include "config/pad_bindings.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/text.h"

namespace vl {

namespace {

// A name's position is the index stored in the source and used on PadRaw::pad_axes, so the order
// must stay that of the snapshot; the same holds for the buttons below.
constexpr const char* kLayoutAxes[kPadLayoutAxes] = {"left_x", "left_y", "right_x", "right_y", "lt", "rt"};
constexpr const char* kLayoutButtons[kPadLayoutButtons] = {"a",     "b",  "x",  "y",  "lb", "rb",   "back",
                                                           "start", "l3", "r3", "up", "down", "left", "right"};

std::string trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The whole text as a float, or false.
bool whole_float(const std::string& text, float& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    out = std::strtof(text.c_str(), &end);
    // strtof stops at the first character it can't use, so "0.5x" leaves end short of the text's
    // end and is refused.
    return end == text.c_str() + text.size();
}

// "(lo..hi)" with both ends in -1..1 and different.
bool parse_range(const std::string& rest, float& lo, float& hi) {
    if (rest.size() < 2 || rest.front() != '(' || rest.back() != ')') return false;
    const std::string inner = rest.substr(1, rest.size() - 2);
    // The first ".." splits the text, so "(0...5)" reads as 0 and .5.
    const size_t dots = inner.find("..");
    if (dots == std::string::npos) return false;
    float a = 0, b = 0;
    if (!whole_float(trim(inner.substr(0, dots)), a) || !whole_float(trim(inner.substr(dots + 2)), b)) return false;
    // The test is negated so that a NaN, which fails every comparison, is refused too. Equal ends
    // are refused because lo == hi stands for "no range" and would make pad_source_value divide by
    // zero.
    if (!(a >= -1 && a <= 1 && b >= -1 && b <= 1) || a == b) return false;
    lo = a;
    hi = b;
    return true;
}

int name_index(const char* const* names, int count, const std::string& text) {
    for (int i = 0; i < count; ++i)
        if (text == names[i]) return i;
    return -1;
}

// A range end to the nearest hundredth, "+" before a positive number.
std::string num_text(float v) {
    double r = std::round(static_cast<double>(v) * 100.0) / 100.0;
    if (r == 0) r = 0;  // no "-0"
    char buf[32];
    std::snprintf(buf, sizeof buf, r > 0 ? "+%g" : "%g", r);
    return buf;
}

// Both ends exactly, for a range whose ends round to the same hundredth: the short form would read back as
// an empty range and be refused.
std::string exact_num_text(float v) {
    char buf[32];
    // Nine significant digits are enough for any float to read back as the same value.
    std::snprintf(buf, sizeof buf, v > 0 ? "+%.9g" : "%.9g", static_cast<double>(v));
    return buf;
}

}  // namespace

// Reordering entries renumbers the slots and so changes the meaning of stored auto_mask bits. The
// length must stay equal to kPadSlotCount, which bounds the loops and checks over slots.
const std::vector<PadSlot>& pad_slot_list() {
    static const std::vector<PadSlot> slots = {
        {"steer", &PadBindings::steer, false, true},
        {"gas", &PadBindings::gas, false, true},
        {"brake", &PadBindings::brake, false, true},
        {"clutch", &PadBindings::clutch, true, true},
        {"left", &PadBindings::left, false, false},
        {"right", &PadBindings::right, false, false},
        {"shift_up", &PadBindings::shift_up, false, false},
        {"shift_down", &PadBindings::shift_down, false, false},
        {"gear1", &PadBindings::gear1, true, false},
        {"gear2", &PadBindings::gear2, true, false},
        {"gear3", &PadBindings::gear3, true, false},
        {"gear4", &PadBindings::gear4, true, false},
        {"gear5", &PadBindings::gear5, true, false},
        {"gear6", &PadBindings::gear6, true, false},
        {"gear_r", &PadBindings::gear_r, true, false},
        {"camera", &PadBindings::camera, false, false},
        {"restart", &PadBindings::restart, false, false},
        {"card", &PadBindings::card, false, false},
        {"test", &PadBindings::test, false, false},
        {"view", &PadBindings::view, false, false},
        {"intrude", &PadBindings::intrude, false, false},
        {"menu", &PadBindings::menu, false, false},
    };
    return slots;
}

int pad_slot_index(const char* name) {
    if (!name) return -1;
    const std::vector<PadSlot>& slots = pad_slot_list();
    for (size_t i = 0; i < slots.size(); ++i)
        if (std::strcmp(slots[i].name, name) == 0) return static_cast<int>(i);
    return -1;
}

int pad_slot_index(const std::string& name) { return pad_slot_index(name.c_str()); }

// The slot is not checked here, so the -1 that pad_slot_index gives for an unknown name must not
// be passed on.
std::vector<PadSource>& pad_slot_sources(PadBindings& b, int slot) { return b.*(pad_slot_list()[slot].member); }

const std::vector<PadSource>& pad_slot_sources(const PadBindings& b, int slot) {
    return b.*(pad_slot_list()[slot].member);
}

std::string pad_slot_text(const PadBindings& b, int slot) {
    if (slot < 0 || slot >= kPadSlotCount) return {};
    // The auto bit wins over the list: sources still held by such a slot are not shown.
    if (b.auto_mask & (1u << slot)) return "auto";
    const std::vector<PadSource>& list = pad_slot_sources(b, slot);
    if (list.empty()) return "none";
    std::string out;
    for (const PadSource& s : list) {
        if (!out.empty()) out += ", ";
        out += pad_source_name(s);
    }
    return out;
}

bool pad_slot_parse(PadBindings& b, int slot, const std::string& text, std::string* error) {
    if (slot < 0 || slot >= kPadSlotCount) return false;
    std::vector<PadSource>& list = pad_slot_sources(b, slot);
    // The old list and the auto bit go before anything is parsed, so text that fails altogether
    // leaves the slot unbound, not as it was.
    list.clear();
    b.auto_mask &= ~(1u << slot);
    if (ascii_lower(trim(text)) == "auto") {
        b.auto_mask |= 1u << slot;
        return true;
    }
    bool ok = true;
    size_t from = 0;
    // With "rb, b" the comma is at 2, so from goes 0, 3, 6 and the loop ends after two pieces. The
    // <= lets empty text run once, giving one empty piece that is skipped.
    while (from <= text.size()) {
        size_t comma = text.find(',', from);
        if (comma == std::string::npos) comma = text.size();
        const std::string piece = trim(text.substr(from, comma - from));
        from = comma + 1;
        // "none" only adds nothing; it does not cancel its neighbours, so "none, a" binds a.
        if (piece.empty() || ascii_lower(piece) == "none") continue;
        PadSource s;
        if (pad_source_parse(piece, s)) {
            list.push_back(std::move(s));
        } else if (ok) {
            ok = false;
            if (error) *error = piece;
        }
    }
    return ok;
}

bool pad_source_parse(const std::string& text, PadSource& source) {
    const size_t at = text.find('@');
    std::string device;
    if (at != std::string::npos) {
        device = trim(text.substr(at + 1));
        if (device.empty()) return false;
    }
    if (!pad_source_parse_input(at == std::string::npos ? text : text.substr(0, at), source)) return false;
    // The device is set last because pad_source_parse_input resets the whole source.
    source.device = std::move(device);
    return true;
}

bool pad_source_parse_input(const std::string& text, PadSource& source) {
    std::string s = ascii_lower(trim(text));
    source = PadSource{};
    bool minus = false;
    // A leading "+" is accepted and dropped; only "-" has an effect, and only axes allow it.
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
        minus = s[0] == '-';
        s.erase(0, 1);
    }

    // Numbered controls: the prefix counts only with a digit right after it and a number in range.
    struct Numbered {
        const char* prefix;
        int limit;
    };
    for (const Numbered& n : {Numbered{"axis", kPadRawAxes}, Numbered{"button", kPadRawButtons},
                              Numbered{"hat", kPadRawHats}}) {
        const size_t plen = std::strlen(n.prefix);
        if (s.compare(0, plen, n.prefix) != 0 || s.size() <= plen || !is_digit(s[plen])) continue;
        size_t end = plen;
        // The running number is capped at 100000, far above each limit, so a long string of digits
        // ends up out of range instead of overflowing.
        long number = 0;
        while (end < s.size() && is_digit(s[end])) number = std::min<long>(number * 10 + (s[end++] - '0'), 100000);
        if (number >= n.limit) break;  // not a control of that kind; no name starts like this either
        const std::string rest = s.substr(end);
        source.raw = true;
        source.index = static_cast<int32_t>(number);
        if (n.prefix[0] == 'a') {
            source.is_axis = true;
            source.negate = minus;
            if (rest.empty()) return true;
            // A range already gives the direction by the order of its ends, so "-axis2(+1..-1)" is
            // refused.
            return !minus && parse_range(rest, source.lo, source.hi);
        }
        if (minus) return false;
        if (n.prefix[0] == 'b') return rest.empty();
        // A hat needs a direction: plain "hat0" is no source.
        if (rest == "_up") source.hat_bit = kHatUp;
        else if (rest == "_right") source.hat_bit = kHatRight;
        else if (rest == "_down") source.hat_bit = kHatDown;
        else if (rest == "_left") source.hat_bit = kHatLeft;
        else return false;
        return true;
    }

    // These other spellings are not kept: "menu" is stored as the start button and written back as
    // "start", and "dpad_up" loses its first five characters to become "up".
    if (s == "menu") s = "start";
    else if (s == "select" || s == "view_button") s = "back";
    else if (s == "dpad_up" || s == "dpad_down" || s == "dpad_left" || s == "dpad_right") s.erase(0, 5);
    source = PadSource{};
    const int axis = name_index(kLayoutAxes, kPadLayoutAxes, s);
    if (axis >= 0) {
        source.is_axis = true;
        source.index = axis;
        source.negate = minus;
        return true;
    }
    const int button = name_index(kLayoutButtons, kPadLayoutButtons, s);
    if (button < 0 || minus) return false;
    source.index = button;
    return true;
}

std::string pad_source_input_name(const PadSource& s) {
    // Hats must be tested first: their is_axis is false, so they would otherwise be named as
    // buttons.
    if (s.raw && s.hat_bit != 0) {
        const char* dir = s.hat_bit == kHatUp ? "_up" : s.hat_bit == kHatRight ? "_right"
                          : s.hat_bit == kHatDown ? "_down" : "_left";
        return "hat" + std::to_string(s.index) + dir;
    }
    if (s.raw && s.is_axis) {
        std::string out = (s.negate ? "-axis" : "axis") + std::to_string(s.index);
        if (s.lo != s.hi) {
            std::string lo = num_text(s.lo), hi = num_text(s.hi);
            // Ends of 0.001 and 0.002 both shorten to "0", so both are written again in full.
            if (lo == hi) lo = exact_num_text(s.lo), hi = exact_num_text(s.hi);
            out += "(" + lo + ".." + hi + ")";
        }
        return out;
    }
    if (s.raw) return "button" + std::to_string(s.index);
    if (s.is_axis) {
        // An index outside the table gives "?", which does not parse back.
        const char* name = s.index >= 0 && s.index < kPadLayoutAxes ? kLayoutAxes[s.index] : "?";
        std::string out = s.negate ? "-" : "";
        return out.append(name);
    }
    return s.index >= 0 && s.index < kPadLayoutButtons ? kLayoutButtons[s.index] : "?";
}

std::string pad_source_name(const PadSource& source) {
    std::string out = pad_source_input_name(source);
    if (!source.device.empty()) out += "@" + source.device;
    return out;
}

// The dead zone is applied to the four stick axes of the gamepad layout only; raw axes, ranges and
// triggers come through without it. An index out of bounds reads as 0.
float pad_source_value(const PadRaw& raw, const PadSource& s, float deadzone) {
    const int i = s.index;
    if (s.raw && s.hat_bit != 0) return i >= 0 && i < kPadRawHats && (raw.hats[i] & s.hat_bit) ? 1.0f : 0.0f;
    if (s.raw && s.is_axis) {
        // An axis that has not moved since its device settled may be a pedal resting at one end.
        if (i < 0 || i >= kPadRawAxes || !(raw.moved & (1u << i))) return 0.0f;
        const float v = raw.axes[i];
        if (!std::isfinite(v)) return 0.0f;  // a device reporting a non-number reads as released
        // The formula also works when lo is above hi: for "(+1..-1)" a reading of 0.5 gives (0.5 -
        // 1) / (-1 - 1) = 0.25. Travel beyond either end is clamped.
        if (s.lo != s.hi) return std::clamp((v - s.lo) / (s.hi - s.lo), 0.0f, 1.0f);
        return s.negate ? -v : v;
    }
    if (s.raw) return i >= 0 && i < kPadRawButtons && raw.buttons[i] ? 1.0f : 0.0f;
    if (!s.is_axis) return i >= 0 && i < kPadLayoutButtons && raw.pad_buttons[i] ? 1.0f : 0.0f;
    if (i < 0 || i >= kPadLayoutAxes) return 0.0f;
    float v = raw.pad_axes[i];
    if (i < 4) {
        const float m = std::fabs(v);
        // What is left past the dead zone is stretched to the full travel, so the value starts
        // from 0 at the edge without a jump: with 0.08, a reading of 0.54 gives 0.46 / 0.92 = 0.5.
        // The dead zone must stay below 1.
        v = m <= deadzone ? 0.0f : std::copysign((m - deadzone) / (1.0f - deadzone), v);
    }
    return s.negate ? -v : v;
}

std::string pad_device_spec(const PadRaw& raw) {
    std::string key = !raw.vid_pid.empty() ? raw.vid_pid : !raw.guid.empty() ? raw.guid : raw.name;
    if (raw.ordinal >= 2) key.append(1, '#').append(std::to_string(raw.ordinal));
    return key;
}

bool pad_device_match(const PadRaw& raw, const std::string& text) {
    std::string t = ascii_lower(trim(text));
    long want = 0;
    const size_t hash = t.rfind('#');
    // Only digits up to the end make a "#" an ordinal, as in "wheel #2"; otherwise it stays part
    // of the text to match.
    if (hash != std::string::npos && hash + 1 < t.size() &&
        std::all_of(t.begin() + static_cast<long>(hash) + 1, t.end(), is_digit)) {
        for (size_t i = hash + 1; i < t.size(); ++i) want = std::min<long>(want * 10 + (t[i] - '0'), 1L << 30);
        t = trim(t.substr(0, hash));
    }
    // Empty text would equal an empty id and be found in every name, so it names no device.
    if (t.empty()) return false;
    // An id without a number means the first such device, while a part of a name without a number,
    // below, fits any ordinal.
    if (ascii_lower(raw.vid_pid) == t || ascii_lower(raw.guid) == t) return raw.ordinal == std::max<long>(want, 1);
    const bool looks_like_ids = t.size() == 9 && t[4] == ':';
    const bool looks_like_guid = t.size() == 32 && std::all_of(t.begin(), t.end(), [](char c) {
                                     return std::isxdigit(static_cast<unsigned char>(c)) != 0;
                                 });
    if (looks_like_ids || looks_like_guid) return false;  // an id that names another device: no name match
    return ascii_lower(raw.name).find(t) != std::string::npos && (want == 0 || want == raw.ordinal);
}

// info.key is used only when there is a vendor:product id; without one the name serves.
std::string pad_device_key(const PadDeviceInfo& info) { return !info.vid_pid.empty() ? info.key : info.name; }

std::string pad_device_label(const std::string& text) {
    for (const PadRaw& d : pad_all())
        if (pad_device_match(d, text)) return d.name;
    return text;
}

}  // namespace vl
