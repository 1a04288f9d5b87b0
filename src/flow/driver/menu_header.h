// The ready-made layers most menus share: the header (the screen's title and a TIME countdown), the footer
// (the key icons that say which controls act) and the entry screens' news banner, all driven by named
// values; the countdown switch the menus obey; and a card title written into a layout's text fields.
// Main thread only.
#pragma once

#include <string>
#include <vector>

#include "flow/driver/menu_layer.h"

namespace vl {

class MenuHeader : public MenuLayer {
public:
    int seconds = 0;      // the countdown's remaining seconds
    int frames = 0;       // running steps counted in the current second
    bool running = false;
    bool paused = false;  // the layout was last told that its timer stands still

    bool load(int draw_order);
    void in(int title, int background, int colour);
    void start_countdown(int secs);
    // One step of the countdown; true on the step at which it reaches 0.
    bool tick_countdown();
};

class MenuFooter : public MenuLayer {
public:
    bool load(int draw_order);
    void in(int colour, const std::vector<int>& keys);
};

class NewsBanner : public MenuLayer {
public:
    static constexpr int kFirstChange = 314;  // steps after the first `in` to the first notice change
    static constexpr int kPeriod = 300;       // steps between later changes

    int count = 3;
    int frames = 0;
    int next = kFirstChange;
    int index = 0;
    bool running = false;

    // The notices every banner shows (at most four are kept).
    static void set_notices(const std::vector<std::string>& notices);
    bool load(int draw_order);
    void setup();
    void in();
    void tick();
    void out();
};

extern std::vector<std::string> g_news_notices;

// Tells the layout whether its timer stands still ("flg_timer_pause", only on a change of `paused`) and
// answers whether the countdown may advance (the menu timers run).
bool menu_countdown_runs(MenuLayer& layer, bool& paused);

// A select whose layout did not load takes no choice, so only its countdown could end it, and with the
// menu timers off that countdown stands for good: it is then over at once (`countdown` set to 0, one line
// says so) and the screen goes on as at time up. With the timers on the countdown runs as it would.
void menu_countdown_over_without(const MenuLayer& layout, int& countdown);

// Shows a card title: one line in `field` (the pair field_00/_01 blank), two or more in the pair (the
// single field blank; lines past the second are not shown).
void set_title_text(MenuLayer& layer, const std::string& field, const std::string& title, const char* blank);

}  // namespace vl
