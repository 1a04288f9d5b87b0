// The single-line UTF-8 line editor of the program's own interface (launcher fields, settings entries). It
// edits a string that belongs to its host: cursor and selection anchor are byte offsets kept on code-point
// starts, typing is grouped into undo steps, input is filtered by kind (any text or digits) and cut to a
// number of code points, the clipboard is replaceable, and the field draws itself through the overlay with
// horizontal scrolling, a selection highlight and a blinking caret. Main thread only.
//
// Results of key, chr, paste and replace: 0 the event was not for the field (the host may use it), 1 taken
// without changing the text, 2 the text changed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "overlay/overlay.h"
#include "platform/window.h"

namespace vl {

class TextField {
public:
    enum Kind : int32_t { kAnyText = 0, kDigits = 1 };
    struct Undo {
        std::string text;
        uint64_t cursor = 0, anchor = 0;
    };
    static constexpr size_t kUndoSteps = 64;

    std::string* text = nullptr;  // the host's string; every operation is a no-op (result 0) without one
    Kind kind = kAnyText;
    uint64_t max_chars = 200;     // code points
    int32_t group = 0;            // above 0: shown with a space before every group-th byte
    uint64_t cursor = 0, anchor = 0;
    std::vector<Undo> undo;       // oldest first
    double last_edit = -1;        // when the last mergeable edit was; -1: the next edit starts a step
    uint64_t typed_end = 0;       // where the last edit left the cursor
    bool pressed = false;         // a press on the field is being dragged; the host clears it on release
    bool select_pending = false;  // the press selected everything and no drag has moved yet
    float press_x = 0, press_y = 0;
    double last_click = -1;
    int32_t clicks = 0;
    float box_x = 0, box_y = 0, box_w = 0, box_h = 0;  // as last drawn
    std::vector<uint64_t> offsets;  // every code-point boundary as of the last draw
    std::vector<float> xs;          // their screen x
    float scroll = 0;
    double blink = 0;               // when the caret's blink last restarted
    double (*clock)() = nullptr;    // steady seconds (null: the steady clock)

    void clamp();
    uint64_t prev_cp(uint64_t pos) const;
    uint64_t next_cp(uint64_t pos) const;
    uint64_t word_left(uint64_t pos) const;
    uint64_t word_right(uint64_t pos) const;
    void move_to(uint64_t pos, bool extend);
    void select_all();
    void end();
    std::string selection() const;
    static uint64_t chars(const std::string& s);
    // Only what the kind allows: digits (full-width ones as ASCII), or any text without control characters,
    // line and paragraph separators, the private-use function-key range and bytes that are not UTF-8.
    std::string accept(const std::string& s) const;
    void remember(bool merge);
    int replace(uint64_t from, uint64_t to, std::string s, bool merge);
    int paste(std::string s);
    int chr(const window::Event& e);
    int key(const window::Event& e);
    uint64_t pos_at(float x) const;
    bool press(float x, float y, bool shift, bool select_all_first, double now);
    void drag(float x, float y);
    std::string display(uint64_t n) const;
    void draw(Overlay& o, float x, float y, float w, float h, float pad, float size, bool focused, double now,
              const OverlayColor& color);

private:
    double now() const;
    uint64_t length() const { return text ? text->size() : 0; }
    bool word_at(uint64_t pos) const;  // the code point starting at pos is a word character
};

// The clipboard: hooks to the system's (either may be null), else an in-memory text that starts as
// $VL_TEST_CLIPBOARD.
void text_clipboard_hooks(std::function<std::string()> get, std::function<void(const std::string&)> set);
std::string text_clipboard_get();
void text_clipboard_set(const std::string& s);

}  // namespace vl
