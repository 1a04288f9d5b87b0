// The launcher's input (keys, typed text, mouse, controller with auto-repeat) and its per-picture step
// (updater notices, the release notice, planning and starting the background server checks).
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "data/lang.h"
#include "flow/card/card_identity.h"
#include "launcher/launcher.h"
#include "launcher/launcher_kit.h"
#include "service/release_check.h"
#include "service/updater.h"

namespace vl {

using namespace launcher_kit;
using window::EventType;

namespace {

// Each input is one bit, so one int can hold several at once and pad() can compare two readings
// with masks. Up, down, left and right together make the mask 1 + 2 + 4 + 8 = 15.
constexpr int kPadUp = 1, kPadDown = 2, kPadLeft = 4, kPadRight = 8, kPadConfirm = 16, kPadBack = 32, kPadStart = 64;
constexpr int kDirections = kPadUp | kPadDown | kPadLeft | kPadRight;

// Process-wide: the updater state last seen, the release notice logged, the check a follow-up was planned for.
int32_t g_updater_seen = 0;
bool g_release_logged = false;
// -1 equals no check number from 0 up, so even the first check can get its follow-up.
int64_t g_follow_up_for = -1;

bool command(const window::Event& e) { return e.modifiers & (kModCtrl | kModSuper); }

int pad_bits(const PadRaw& raw) {
    if (!raw.connected) return 0;
    const float x = raw.pad_axes[0], y = raw.pad_axes[1];
    int bits = 0;
    if (raw.pad_buttons[10] || y > 0.5f) bits |= kPadUp;
    if (raw.pad_buttons[11] || y < -0.5f) bits |= kPadDown;
    if (raw.pad_buttons[12] || x < -0.5f) bits |= kPadLeft;
    if (raw.pad_buttons[13] || x > 0.5f) bits |= kPadRight;
    if (raw.pad_buttons[0]) bits |= kPadConfirm;
    if (raw.pad_buttons[1]) bits |= kPadBack;
    if (raw.pad_buttons[7]) bits |= kPadStart;
    return bits;
}

}  // namespace

// The order of the tests decides who gets an event: the active text field first, then mouse
// release and movement, then the saved-cards page, then the dialog, and last the launcher's own
// items. A branch that has dealt with the event returns, so moving one changes which keys the
// later ones see.
void Launcher::event(const window::Event& e, float x, float y) {
    if (!shown || e.type == EventType::invalid) return;
    TextField* active = field();
    if (e.type == EventType::char_) {
        if (!active) return;
        // The text is copied first because chr() may change it in place, and field_edited() needs
        // the old value. A result of 2 is the one treated as an edit.
        const std::string before = *active->text;
        if (active->chr(e) == 2) field_edited(active, before);
        return;
    }
    if (e.type == EventType::key_down && active) {
        const std::string before = *active->text;
        // 0 means the field has no use for the key, which then falls through to the launcher's
        // shortcuts. Any other result ends the event here, and 2 also reports an edit.
        const int used = active->key(e);
        if (used != 0) {
            if (used == 2) field_edited(active, before);
            if (command(e)) {
                const int k = e.key_code;
                // Text of the card field goes through log_code() so that the log shows only its
                // last digits; the server field is logged as it is. A new log line here has to
                // make the same distinction.
                if (k == kKeyA || k == kKeyV || k == kKeyZ)
                    std::fprintf(stderr, "launcher: field: %s -> \"%s\" (selected \"%s\")\n",
                                 k == kKeyA ? "select all" : k == kKeyV ? "paste" : "undo",
                                 active == &card_field ? log_code(*active->text).c_str() : active->text->c_str(),
                                 active == &card_field ? log_code(active->selection()).c_str()
                                                       : active->selection().c_str());
                else if (k == kKeyC || k == kKeyX)
                    std::fprintf(stderr, "launcher: field: copied \"%s\"\n",
                                 active == &card_field ? log_code(text_clipboard_get()).c_str()
                                                       : text_clipboard_get().c_str());
            }
            return;
        }
    }
    // Handled before the saved-cards branch so that a drag ends whichever page is up. The page
    // still gets the release, with -1 for "no item".
    if (e.type == EventType::mouse_up) {
        dragging = false;
        if (active) active->pressed = false;
        if (cards_shown) cards_event(e, -1, -1);
        return;
    }
    if (e.type == EventType::mouse_move) {
        mouse_x = x;
        mouse_y = y;
        if (active && dragging) active->drag(x, y);
        return;
    }
    // Set before the page branches, so a left press on any page arms dragging; a later move then
    // reaches drag() only if a field is active.
    if (e.type == EventType::mouse_down && e.mouse_button == window::kMouseLeft) dragging = true;
    if (cards_shown) {
        if (e.type == EventType::mouse_down) {
            // There is no break, so the last rectangle containing the point wins, whereas the
            // launcher's own search further down takes the first. Right and bottom edges are
            // excluded, so two rectangles that share an edge never both match.
            const Hit* hit = nullptr;
            for (const Hit& h : hits)
                if (x >= h.x && y >= h.y && x < h.x + h.w && y < h.y + h.h) hit = &h;
            mouse_x = x;
            mouse_y = y;
            return cards_event(e, hit ? hit->item : -1, hit ? hit->index : -1);
        }
        return cards_event(e, -1, -1);
    }
    if (e.type == EventType::key_down) {
        const int k = e.key_code;
        const bool repeat = e.key_repeat;
        // An open dialog swallows every key that gets this far. The confirming keys ignore
        // auto-repeat, so a key still held down from before cannot answer it.
        if (dialog) {
            if (k == key::kTab || k == key::kRight || k == key::kLeft)
                dialog_choice = dialog_choice == kKeepIt ? kNewNumber : kKeepIt;
            else if (k == key::kEscape || k == key::kBackspace)
                dialog = false;
            else if ((k == key::kEnter || k == key::kKpEnter || k == key::kSpace) && !repeat)
                activate(dialog_choice);
            return;
        }
        // Command combinations end here, so Ctrl with an arrow does not move the focus; Tab is let
        // through. With no field having used the key, C copies the whole card number, but only a
        // valid one.
        if (command(e) && k != key::kTab) {
            if (k == kKeyC && valid_access_code(card_text)) {
                text_clipboard_set(card_text);
                say(tr("Card number $1 copied: keep it somewhere safe to get this save back",
                       {group_access_code(card_text)}),
                    6);
                std::fprintf(stderr, "launcher: field: copied \"%s\"\n", log_code(card_text).c_str());
            }
            return;
        }
        // Space, Escape and Enter act once per press, while Tab and the arrows also follow
        // auto-repeat. Space does nothing on the server field, but Enter activates it.
        if (k == key::kSpace) {
            if (!repeat && focused != kServerField) activate(focused);
        } else if (k == key::kEscape) {
            if (!repeat) escape();
        } else if (k == key::kEnter || k == key::kKpEnter) {
            if (!repeat) activate(focused);
        } else if (k == key::kTab) {
            // The rows are flattened into one ring. Of the two mode items only the one in use is
            // kept, so Tab passes the mode switch as a single stop.
            std::vector<Item> order;
            for (const auto& row : rows())
                for (Item item : row)
                    if (!((item == kOffline && mode == 1) || (item == kOnline && mode == 0))) order.push_back(item);
            // Stays 0 when the focused item is not in the ring, which then counts as standing on
            // the first stop.
            size_t p = 0;
            for (size_t i = 0; i < order.size(); ++i)
                if (order[i] == focused) {
                    p = i;
                    break;
                }
            const size_t n = order.size();
            // n is added before subtracting because size_t cannot go below zero: with 5 stops,
            // Shift+Tab from 0 gives (0 + 5 - 1) % 5 = 4, the last one.
            focus(order[(e.modifiers & kModShift) ? (p + n - 1) % n : (p + 1) % n]);
        } else if (k == key::kRight) {
            move(0, 1);
        } else if (k == key::kLeft) {
            move(0, -1);
        } else if (k == key::kDown) {
            move(1, 0);
        } else if (k == key::kUp) {
            move(-1, 0);
        }
        return;
    }
    if (e.type == EventType::mouse_down && e.mouse_button == window::kMouseLeft) {
        mouse_x = x;
        mouse_y = y;
        Item item = -1;
        for (const Hit& h : hits)
            if (x >= h.x && y >= h.y && x < h.x + h.w && y < h.y + h.h) {
                item = h.item;
                break;
            }
        if (item < 0) return;
        // The dialog's two answers are activated without taking the focus, so it stays where it
        // was before the dialog.
        if (item == kKeepIt || item == kNewNumber) return activate(item);
        if (item == kServerField || item == kCardField) {
            // Has to be read before focus() changes it: press() is told whether this click is the
            // one that brought the focus to the field.
            const bool had = focused == item;
            focus(item);
            TextField& f = item == kServerField ? server_field : card_field;
            f.press(x, y, e.modifiers & kModShift, !had, clock);
            return;
        }
        // For the two modes focusing is the whole action; other items are focused and then
        // activated.
        if (item == kOffline || item == kOnline) return focus(item);
        focus(item);
        activate(item);
    }
}

void Launcher::pad(const PadRaw& raw, double now) {
    const int bits = pad_bits(raw);
    int count = 0;
    // Directions and Back count when pressed, Confirm and Start when released. With Confirm held
    // before (16) and nothing now (0), ~0 & 16 leaves 16, so it fires once on letting go.
    count |= bits & ~pad_held & (kDirections | kPadBack);
    count |= ~bits & pad_held & (kPadConfirm | kPadStart);
    bool repeat = false;
    // Only directions repeat, and only when nothing else changed in this call. A press at 10.0
    // repeats at 10.4 at the earliest and then every 0.12.
    if (count == 0 && (bits & kDirections) && now >= pad_repeat_at) {
        count = bits & kDirections;
        repeat = true;
    }
    // Updated before the test of `shown`, so a button already down when the launcher appears is
    // not taken for a new press.
    pad_held = bits;
    if (count == 0) return;
    pad_repeat_at = now + (repeat ? 0.12 : 0.4);
    if (!shown) return;
    if (cards_shown) return cards_pad(count);
    if (dialog) {
        if (count & (kPadLeft | kPadRight)) dialog_choice = dialog_choice == kKeepIt ? kNewNumber : kKeepIt;
        else if (count & kPadConfirm) activate(dialog_choice);
        else if (count & kPadBack) dialog = false;
        return;
    }
    // One action per call: when several bits are set the first test wins, so a diagonal moves
    // vertically.
    if (count & kPadUp) return move(-1, 0);
    if (count & kPadDown) return move(1, 0);
    if (count & kPadLeft) return move(0, -1);
    if (count & kPadRight) return move(0, 1);
    if (count & kPadConfirm) return activate(focused);
    if (count & kPadStart) return start();
    if (count & kPadBack) focus(mode == 1 ? kOnline : kOffline);
}

void Launcher::tick(double now) {
    // Set even while hidden, since event() hands this time to the text fields.
    clock = now;
    if (!shown) return;
    const UpdaterStatus status = updater_status();
    // Messages are tied to a change of state, so each is said once and not on every picture. A
    // change that happens while hidden is noticed at the first tick that is shown.
    if (status.state != g_updater_seen) {
        g_updater_seen = status.state;
        if (status.state == 2) say(tr("$1 is installed. Restart to play it.", {status.release}), 30);
        if (status.state == 3)
            say(tr("The update did not work ($1). Download opens it in your browser.", {status.detail}), 12);
        if (status.state == 0 && status.stage == "update cancelled")
            say(tr("The update was cancelled; nothing of it stays. Update starts it again."), 8);
    }
    // Asked again on each tick until a newer release with at least one address is known; after
    // that the flag spares the query.
    if (!g_release_logged) {
        const UpdateInfo info = update_info();
        if (info.newer && (!info.page_url.empty() || !info.asset_url.empty())) {
            g_release_logged = true;
            std::fprintf(stderr, "launcher: update notice: %s is out (this is %s), download %s, page %s\n",
                         info.latest.c_str(), info.current.c_str(),
                         info.asset_url.empty() ? "-" : info.asset_url.c_str(), info.page_url.c_str());
        }
    }
    {
        // The result is shared with the background check, so it is read under its mutex. The block
        // ends before start_check() is called, so the lock is not held while a new check starts.
        std::lock_guard<std::mutex> lock(check->mutex);
        const int32_t state = check->result.state;
        // A result bearing an older number belongs to a superseded check and is ignored.
        // Remembering the number plans one follow-up per check, although the finished result is
        // seen on every tick, and a time already planned is kept. Finishing at 100 plans 115 after
        // an answer and 105 after a failure.
        if (check->result_number == check_number && (state == Result::kAnswered || state == Result::kFailed) &&
            g_follow_up_for != static_cast<int64_t>(check_number) && next_check == 0) {
            g_follow_up_for = check_number;
            next_check = now + (state == Result::kAnswered ? 15 : 5);
        }
    }
    if (next_check > 0 && now >= next_check) start_check(now);
}

void Launcher::start_check(double) {
    // 0 means nothing is planned; without this reset tick() would start a check on every picture
    // and could not plan the next one.
    next_check = 0;
    check_number = start_server_check(check, normalize_server(server_text), card_text, chip_text, insecure);
}

}  // namespace vl
