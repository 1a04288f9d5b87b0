/*
 * Turns a script text into timed inputs and plays them back picture by picture. The script is
 * parsed at the first call; after that run() first records which screen is shown, then takes each
 * key from pending to down to done. Keys tied to a wait are driven by run_wait() with the wait's
 * own picture count, and run() merely releases those left down. Both end in send(), which raises
 * window events or sets the pad's state. g_script_label and g_script_entered link the two halves:
 * screen tracking writes them, and run() counts visits from them.
 */
#include "app/key_script.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "base/switches.h"
#include "base/text.h"
#include "app/app.h"
#include "app/events.h"
#include "app/present.h"
#include "config/pad_raw.h"
#include "input/pad_backend.h"
#include "launcher/launcher.h"
#include "ui/utf8_codes.h"

namespace vl {

using window::EventType;

namespace {

// Set while parsing, when the switch is on and the virtual controller could be attached; send()
// chooses the pad's route by it.
bool g_virtual_pad = false;  // the script's pad is SDL's virtual controller

// The position in this list is the button number that send() passes on, so the order matters.
// parse_action loops over exactly 14 entries.
constexpr const char* kPadButtons[] = {"PadA",  "PadB",  "PadX",    "PadY",     "PadLB", "PadRB",  "PadBack",
                                       "PadStart", "PadL3", "PadR3", "PadUp", "PadDown", "PadLeft", "PadRight"};

// kind is the number ScriptKey::mouse carries and send() compares with; 0 stays free to mean no
// mouse action.
struct MouseName {
    const char* name;
    int32_t kind;
};
constexpr MouseName kMouseNames[] = {{"Move", 1}, {"Click", 2}, {"RClick", 3}, {"MClick", 4}, {"Wheel", 5}};

// Reading stops at the first character that is no digit, so "30-90" gives 30, which parse_when
// relies on. Text without a number gives 0.
int64_t picture_number(const std::string& text) {
    // strtoll saturates where atoll would overflow.
    return std::strtoll(text.c_str(), nullptr, 10);
}

// "%" and two hexadecimal digits become that byte; any other "%" stays.
std::string unescape(const std::string& s) {
    // Items are split at commas before this runs, so a typed comma has to be written as "%2C":
    // "a%2Cb" becomes "a,b".
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && hex_digit(s[i + 1]) >= 0 && hex_digit(s[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hex_digit(s[i + 1]) * 16 + hex_digit(s[i + 2])));
            // Skips the two digits; the loop's own step passes the "%".
            i += 2;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

// "mode_select#2+30-90" gives screen mode_select, visit 2, start 30 and end 90. A plain "120" is
// absolute and gives 120 to 121. A leading "+" names no screen and is left to the number reader.
void parse_when(const std::string& when, ScriptKey& k) {
    std::string time = when;
    const size_t plus = when.find('+');
    if (plus != std::string::npos && plus > 0) {
        std::string screen = when.substr(0, plus);
        time = when.substr(plus + 1);
        const size_t hash = screen.find('#');
        if (hash != std::string::npos) {
            const int visit = std::atoi(screen.c_str() + hash + 1);
            // Anything below 2, including an unreadable number, becomes the first visit, so run()
            // can index with visit - 1.
            k.visit = visit < 2 ? 1 : visit;
            screen.resize(hash);
        }
        k.screen = screen;
    }
    k.start = picture_number(time);
    const size_t dash = time.find('-');
    const int64_t end = dash == std::string::npos ? k.start : picture_number(time.substr(dash + 1));
    // A missing end, or one not after the start, makes the input last one picture: "90-30" gives
    // 90 to 91.
    k.end = dash != std::string::npos && end > k.start ? end : k.start + 1;
}

// "Wheel@680/384/-3" gives kind 5 at 680, 384 with a turn of -3. The key is written after the form
// has been checked, so a failed try leaves it clean for the next form.
bool parse_mouse(const std::string& action, ScriptKey& k) {
    const size_t at = action.find('@');
    if (at == std::string::npos) return false;
    const std::string name = action.substr(0, at);
    int32_t kind = 0;
    for (const MouseName& m : kMouseNames)
        if (name == m.name) kind = m.kind;
    const size_t slash = action.find('/', at + 1);
    if (kind == 0 || slash == std::string::npos) return false;
    const size_t slash2 = action.find('/', slash + 1);
    k.mouse = kind;
    k.mouse_x = static_cast<float>(std::atof(action.substr(at + 1, slash - at - 1).c_str()));
    k.mouse_y = static_cast<float>(std::atof(action.substr(slash + 1, slash2 == std::string::npos ? std::string::npos
                                                                                              : slash2 - slash - 1)
                                                 .c_str()));
    // The third part is optional, and a missing one leaves the turn at 0.
    k.wheel = slash2 == std::string::npos ? 0.0f : static_cast<float>(std::atof(action.c_str() + slash2 + 1));
    return true;
}

// The action; false when it is none of the forms.
bool parse_action(const std::string& action, ScriptKey& k, bool& pad) {
    // The forms are tried in turn, with the key chord as the last resort. pad is set and not
    // cleared here, so it gathers over the whole script whether any item used the pad.
    for (int i = 0; i < 14; ++i) {
        if (action == kPadButtons[i]) {
            k.pad_button = i;
            pad = true;
            return true;
        }
    }
    // "PadStick" and one digit 1..6, nothing after it.
    if (action.size() == 9 && action.compare(0, 8, "PadStick") == 0 && action[8] >= '1' && action[8] <= '6') {
        k.pad_stick = action[8] - '0';
        pad = true;
        return true;
    }
    if (action == "PadSteer") {
        k.pad_steer = true;
        pad = true;
        return true;
    }
    if (parse_mouse(action, k)) return true;
    if (action.compare(0, 5, "Type=") == 0) {
        k.typing = true;
        k.text = unescape(action.substr(5));
        return true;
    }
    return key_chord_parse(action, k.chord);
}

// The character a key types without Ctrl, Alt or Cmd; 0 for keys that type none here.
uint32_t typed_char(const KeyChord& c) {
    if (c.mods & (kModCtrl | kModAlt | kModCmd)) return 0;
    const bool shift = (c.mods & kModShift) != 0;
    if (c.key == 32 || c.key == 39 || c.key == 45 || (c.key >= 48 && c.key <= 57)) return static_cast<uint32_t>(c.key);
    if (c.key == 47) return shift ? '?' : '/';
    // Letter keys carry the capital's code; adding 32 gives the small letter, so 65 types "a" and
    // with Shift "A".
    if (c.key >= 65 && c.key <= 90) return static_cast<uint32_t>(shift ? c.key : c.key + 32);
    return 0;
}

// Starts at -1 so that picture 0 is recorded too.
int64_t g_track_done = -1;  // the last picture whose screen was recorded

}  // namespace

std::vector<ScriptKey> parse_key_script(const std::string& text) {
    std::vector<ScriptKey> keys;
    bool pad = false;
    size_t pos = 0;
    while (pos <= text.size()) {
        const size_t comma = text.find(',', pos);
        const std::string item = text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        // One past the text's length ends the loop. Empty items, as from a trailing comma, are
        // skipped without a message.
        pos = comma == std::string::npos ? text.size() + 1 : comma + 1;
        if (item.empty()) continue;
        // The first colon divides the item, so the action may hold more of them: "10:Type=a:b"
        // types "a:b".
        const size_t colon = item.find(':');
        ScriptKey k;
        if (colon != std::string::npos) {
            parse_when(item.substr(0, colon), k);
            k.name = item.substr(colon + 1);
        }
        if (colon == std::string::npos || !parse_action(k.name, k, pad)) {
            std::fprintf(stderr, "vorlyn: VL_KEY_SCRIPT: cannot read \"%s\"\n", item.c_str());
            continue;
        }
        keys.push_back(std::move(k));
    }
    if (pad) {
        // VL_PAD_VIRTUAL: the pad's inputs go to a virtual controller of SDL's, read like a real one.
        g_virtual_pad = switch_set("VL_PAD_VIRTUAL") && pad_backend_attach_virtual();
        // Without the switch, or when attaching fails, the scripted pad is used instead.
        if (!g_virtual_pad) pad_script().active = true;
    }
    return keys;
}

void KeyScript::run() {
    // Has to come first: a screen entered at this picture must be on record before the keys look
    // it up, or an input at "+0" would come late.
    script_track_screens();
    const int64_t p = G.pictures;
    for (ScriptKey& k : keys_) {
        if (k.done) continue;
        // These keys are pressed by run_wait. One still down here outlived its wait and is
        // released; one not yet pressed stays pending for a later wait.
        if (script_wait_screen(k.screen)) {  // its wait is over
            if (k.down) {
                k.done = true;
                send(k, false);
            }
            continue;
        }
        int64_t base = 0;
        const std::vector<int64_t>* entries = nullptr;
        if (!k.screen.empty()) {
            const auto it = g_script_entered.find(k.screen);
            // The screen has not been entered often enough yet, so the key stays pending.
            if (it == g_script_entered.end() || it->second.size() < static_cast<size_t>(k.visit)) continue;
            entries = &it->second;
            // If mode_select was entered at pictures 100 and 400, "mode_select#2+30-90" goes down
            // at 430 and up at 490.
            base = (*entries)[static_cast<size_t>(k.visit - 1)];
        }
        if (!k.down && p >= base + k.start) {
            // A screen input is pressed only while the flow is still on that visit of the screen.
            if (entries && (g_script_label != k.screen || entries->size() != static_cast<size_t>(k.visit))) {
                // The flow left the screen before the key was due, so it is dropped unsent. This
                // is checked at the press alone: a key already down is still released on time.
                k.done = true;
                continue;
            }
            k.down = true;
            send(k, true);
        }
        // Not an else branch: if the count has jumped past the end, press and release both go out
        // in this call, so no key stays down.
        if (k.down && p >= base + k.end) {
            k.done = true;
            send(k, false);
        }
    }
}

// Times count from the wait's own first picture, so no base is added, and the visit must match
// exactly. A start of 0 goes down with picture 1.
void KeyScript::run_wait(const std::string& wait, int32_t visit, int64_t picture) {
    for (ScriptKey& k : keys_) {
        if (k.done || k.screen != wait || k.visit != visit) continue;
        if (!k.down && picture >= k.start) {
            k.down = true;
            send(k, true);
        }
        if (k.down && picture >= k.end) {
            k.done = true;
            send(k, false);
        }
    }
}

void KeyScript::send(const ScriptKey& k, bool pressed) {
    std::fprintf(stderr, "vorlyn: picture %" PRId64 ": key %s %s (VL_KEY_SCRIPT)\n", G.pictures, k.name.c_str(),
                 pressed ? "down" : "up");
    PadScript& pad = pad_script();
    if (k.pad_steer) {
        pad.steer = pressed ? 0.9f : 0.0f;
        return;
    }
    if (k.pad_stick >= 1) {
        // Positions run in pairs from left to right, odd ones with positive y and even ones with
        // negative y. Position 3 gives x 0, y 0.9; position 6 gives x 0.9, y -0.9. A release
        // centres both axes.
        pad.stick_x = pressed ? static_cast<float>((k.pad_stick - 1) / 2 - 1) * 0.9f : 0.0f;
        pad.stick_y = pressed ? (k.pad_stick % 2 ? 0.9f : -0.9f) : 0.0f;
        if (g_virtual_pad) pad_backend_virtual_stick(pad.stick_x, pad.stick_y);
        return;
    }
    if (k.pad_button >= 0) {
        // With the virtual controller the button goes to it alone, and the scripted pad's own
        // buttons stay untouched.
        if (g_virtual_pad) pad_backend_virtual_button(k.pad_button, pressed);
        else pad.buttons[static_cast<size_t>(k.pad_button)] = pressed ? 1 : 0;
        return;
    }
    if (k.typing) {
        // The whole text is sent at the press, one character event per code point; the release has
        // nothing to do.
        if (!pressed) return;
        for (uint32_t cp : utf8_codes(k.text)) {
            window::Event e;
            e.type = EventType::char_;
            e.char_code = cp;
            event(e);
        }
        return;
    }
    if (k.mouse != 0) {
        const PresentRect r = picture_rect();
        // From stage units to window pixels: with the picture at x 100 and 680 wide, stage x 680
        // of 1360 lands at 440.
        const float x = r.x + k.mouse_x * r.width / kStageWidth, y = r.y + k.mouse_y * r.height / kStageHeight;
        // The first mouse input has no earlier position, so it starts from its own and reports no
        // movement.
        if (!mouse_known_) {
            mouse_known_ = true;
            last_x_ = x;
            last_y_ = y;
        }
        window::Event e;
        e.mouse_x = x;
        e.mouse_y = y;
        e.mouse_dx = x - last_x_;
        e.mouse_dy = y - last_y_;
        last_x_ = x;
        last_y_ = y;
        e.mouse_button = k.mouse == 3 ? window::kMouseRight : k.mouse == 4 ? window::kMouseMiddle : window::kMouseLeft;
        // Moves and wheel turns are momentary: they are sent at the press and have no release
        // event.
        if (k.mouse == 1 || k.mouse == 5) {
            if (!pressed) return;
            e.type = k.mouse == 1 ? EventType::mouse_move : EventType::mouse_scroll;
            if (k.mouse == 5) e.scroll_y = k.wheel;
            event(e);
            return;
        }
        if (pressed) {
            // The pointer is moved to the spot before the button goes down. The movement is then
            // cleared so that the press does not report it a second time.
            e.type = EventType::mouse_move;
            event(e);
            e.mouse_dx = e.mouse_dy = 0;
            e.type = EventType::mouse_down;
        } else {
            e.type = EventType::mouse_up;
        }
        event(e);
        return;
    }
    window::Event e;
    e.type = pressed ? EventType::key_down : EventType::key_up;
    e.key_code = k.chord.key;
    e.modifiers = static_cast<uint32_t>(k.chord.mods);
    event(e);
    // A character follows the key event at the press alone, and only for keys that type one.
    if (!pressed) return;
    const uint32_t c = typed_char(k.chord);
    if (c == 0) return;
    window::Event ch;
    ch.type = EventType::char_;
    ch.char_code = c;
    ch.modifiers = static_cast<uint32_t>(k.chord.mods);
    event(ch);
}

namespace {

// Parsed once, at the first call from either entry point; with the switch unset the null result is
// kept for the rest of the run.
KeyScript* run_script() {
    static const std::unique_ptr<KeyScript> script = []() -> std::unique_ptr<KeyScript> {
        if (!switch_set("VL_KEY_SCRIPT")) return nullptr;
        return std::make_unique<KeyScript>(parse_key_script(env_text("VL_KEY_SCRIPT")));
    }();
    return script.get();
}

}  // namespace

void key_script() {
    if (KeyScript* script = run_script()) script->run();
}

void key_script_wait(const std::string& wait, int32_t visit, int64_t picture) {
    if (KeyScript* script = run_script()) script->run_wait(wait, visit, picture);
}

// These names take a key out of run()'s normal path, so they must match the wait names given to
// run_wait. A name not listed here is treated as a flow screen.
bool script_wait_screen(const std::string& screen) {
    return screen == "wait_start" || screen == "wait_step" || screen == "wait_catch_up" || screen == "wait_end" ||
           screen == "wait_server";
}

void script_track_screens() {
    // May be called more than once in a picture; the repeats do nothing.
    if (!G.use_flow || G.pictures == g_track_done) return;
    g_track_done = G.pictures;
    // The launcher covers an event scene, which covers a race; the flow's screen name counts when
    // none of these is up.
    const std::string label = launcher().shown ? "launcher"
                              : G.event_scene_on ? "event"
                              : G.racing         ? "race"
                                                 : G.flow.screen_name;
    // Only a change counts as an entry, so a screen that is left for a race and shown again
    // afterwards gets a second visit.
    if (label == g_script_label) return;
    g_script_label = label;
    g_script_entered[label].push_back(G.pictures);
    std::fprintf(stderr, "vorlyn: picture %" PRId64 ": screen %s (VL_KEY_SCRIPT)\n", G.pictures, label.c_str());
}

}  // namespace vl
