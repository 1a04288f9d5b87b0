// The operator's test menu ("test_mode"): a text console over a black screen that shows and edits the test
// settings and bookkeeping, shows the switches live, plays sound tests and shows monitor test patterns.
// The screen itself is private to its source file; these are the pieces its texts are made of, and a look
// at what the screen would draw, for tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vl {

class FlowScreen;

// One line of text of the console: where it is drawn (the text's baseline row, in stage pixels), the text
// and its colour index (0 white, 1 grey, 2 black, 3 red, 4 green, 5 yellow).
struct TestModeText {
    float x = 0, y = 0;
    std::string text;
    int colour = 0;
};

// Display width in console columns: 0 for a control character, 1 below U+0100, 2 above.
int test_mode_text_width(const std::string& text);
// Frames (60 a second) as hours:minutes:seconds, "%lld:%02lld:%02lld".
std::string test_mode_hms(int64_t frames);
// a * 100 / b in integers followed by "%" ("0%" when b is 0).
std::string test_mode_percent(int64_t a, int64_t b);
// Twelve digits yymmddhhmmss as "20yy/mm/dd hh:mm:ss" (empty for anything shorter).
std::string test_mode_clock(const std::string& date_text);

// What the test menu screen would draw now: its page, the console lines (none while a monitor pattern
// shows), the pattern (209..212, 0 none) and the two scrolling images' left edges of pattern 212.
struct TestModeView {
    int page = 0;
    int pattern = 0;
    int scroll_x1 = 0, scroll_x2 = 0;
    std::vector<TestModeText> console;
};
// False when the screen is not the test menu.
bool test_mode_view(const FlowScreen* screen, TestModeView& out);

}  // namespace vl
