// The keyboard page of the pause menu: the 23 key actions under four headings with their first and
// alternate keys, capturing a new key (a chord, or a modifier alone bound on its release), clearing a key,
// an action's default keys, and every key back to the defaults after a second press. Conflicts are settled
// by the key-binding rules of the configuration; the page reports each move they make. It edits the
// bindings it is opened on and runs its change callback after every change. Main thread only.
//
// The page's drawing (draw) lives with the overlay, which is above this layer; callers that draw link it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "config/keys.h"
#include "config/pad_raw.h"

namespace vl {

class Overlay;

class KeyPage {
public:
    static constexpr int kLines = 28;
    static constexpr int kVisible = 11;
    static constexpr int kResetLine = 27;
    static constexpr double kCaptureSeconds = 10;
    static constexpr double kResetSeconds = 4;

    struct Line {
        int action = -1;          // a KeyAction; -1 a heading, -2 the reset line
        const char* heading = "";  // the heading's English text
    };
    struct Box {
        float x = 0, y = 0, w = 0, h = 0;
        bool contains(float px, float py) const { return px >= x && py >= y && px < x + w && py < y + h; }
    };
    struct Layout {
        int top = 0;
        std::vector<int> lines;  // the visible line indices
        std::vector<Box> rows, first, second, clear_first, clear_second;
    };

    // The fixed table of 28 lines.
    static const std::vector<Line>& lines();

    // Opens on the bindings (row 1, first cell, no capture, status cleared).
    void open(KeyBindings* edited, std::function<void()> changed);
    bool is_open() const { return bindings != nullptr; }
    // Closes without a sound (the pause menu's way).
    void close() {
        bindings = nullptr;
        capturing = false;
    }
    // A key press; false when the page is closed or closes itself (Escape).
    bool key(int code, int mods, bool repeat);
    // A key release: a modifier pressed alone during a capture is bound now.
    void key_up(int code);
    // The menu pad's state of this picture; false when closed or closing (the pad's back button).
    bool pad(const PadRaw& raw, double now);
    // kind 0 move, 1 left press, 2 wheel; stage units. Answers whether the page is open.
    bool mouse(int kind, float x, float y, float scroll);
    // Per-picture timers: the armed reset and the capture's time limit.
    void tick(double seconds);
    // Nothing while closed.
    void draw(Overlay& o) const;
    // The help line; `kind` gets 0 plain, 1 a capture or a status, 2 a conflict note.
    std::string help(int* kind = nullptr) const;
    // Corrects `top` for the selection, then the boxes of the visible lines; `view` the same without
    // keeping the corrected `top` (for drawing).
    Layout layout();
    Layout view() const;
    // The actions that may not share a key with `action` and hold a chord overlapping `chord`, in order.
    std::vector<int> clashes(int action, const KeyChord& chord) const;

    // The texts of the cells: a chord ("Shift+Num 0", "Left Shift"), and the first cell (0) or every
    // further chord joined by ", " (1).
    static std::string chord_label(const KeyChord& chord);
    static std::string cell_text(const std::vector<KeyChord>& list, int cell);
    // The action's label, translated.
    static std::string label(int action);

    KeyBindings* bindings = nullptr;
    std::function<void()> on_change;
    int row = 0;
    int column = 0;
    int top = 0;
    bool capturing = false;
    double capture_left = 0;
    int pending_modifier = 0;
    double reset_armed = 0;
    int hover_row = -1, hover_column = -1;
    bool hover_clear = false;
    uint32_t nav_prev = 0;
    double nav_repeat_at = 0;
    std::string status;
    // Plays a system sound (15 move, 47 decide, 7 cancel, 21 refuse); empty: the sound service.
    std::function<void(int id)> sound;

private:
    void move(int d);
    void set_column(int c);
    void start_capture();
    void cancel_capture();
    void finish_capture(const KeyChord& chord);
    void clear_cell();
    void restore_default();
    void reset_row();
    void changed();
    static int action_at(int line);
    bool cell_conflict(int action, int cell, KeyChord* chord, int* other) const;
    static int correct_top(int top, int row);
};

// The process-wide page, made on first use.
KeyPage& key_page();

}  // namespace vl
