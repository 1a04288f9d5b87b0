// The pad's back and menu buttons in the pause menu: only a new press leaves.
#include <gtest/gtest.h>

#include "config/options.h"
#include "config/pad_raw.h"
#include "fixtures/temp_dir.h"
#include "input/pad_map.h"
#include "input/pause_menu.h"

namespace vl {
namespace {

constexpr int kB = 1, kStart = 7;  // the gamepad layout's back (B) and menu (start) buttons

PadRaw gamepad(std::initializer_list<int> held = {}) {
    PadRaw p;
    p.connected = true;
    p.gamepad = true;
    p.name = "Pad A";
    for (int b : held) p.pad_buttons[static_cast<size_t>(b)] = 1;
    return p;
}

class PausePad : public testing::Test {
protected:
    void SetUp() override {
        pad_all() = {gamepad()};
        menu.setup(&options, dir.file("vorlyn.ini"));
        ASSERT_TRUE(pad_map(gamepad({kStart})).menu) << "the default bindings put the menu on start";
    }
    void TearDown() override { pad_all().clear(); }

    test::TempDir dir;
    AppOptions options;
    PauseMenu menu;
};

TEST_F(PausePad, BackAndTheMenuButtonLeaveOnANewPressOnly) {
    struct Case {
        const char* what;
        int button;
        int page;            // the page the menu is on when the button goes down
        bool shown_after;
        int page_after;
    };
    const Case cases[] = {
        {"B on the main page closes", kB, 0, false, 0},
        {"B on another page goes back to the main page", kB, 2, true, 0},
        {"the menu button closes from any page", kStart, 3, false, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Opened with the button held (the menu button that opened it is still down): nothing until it is
        // let go and pressed again.
        menu.show(c.page, false);
        menu.pad(gamepad({c.button}), 0.0);
        EXPECT_TRUE(menu.shown);
        EXPECT_EQ(menu.page, c.page);
        menu.pad(gamepad(), 0.1);
        EXPECT_TRUE(menu.shown);
        menu.pad(gamepad({c.button}), 0.2);
        EXPECT_EQ(menu.shown, c.shown_after);
        EXPECT_EQ(menu.page, c.page_after);
        menu.hide();
    }
}

TEST_F(PausePad, OtherButtonsAndAnUnpluggedPadLeaveTheMenuUp) {
    menu.show(0, false);
    menu.pad(gamepad(), 0.0);
    for (int b : {2, 3, 4, 5, 10, 11}) {  // (A would choose Resume)
        menu.pad(gamepad({b}), 0.1);
        menu.pad(gamepad(), 0.2);
    }
    EXPECT_TRUE(menu.shown);
    PadRaw unplugged = gamepad({kB, kStart});
    unplugged.connected = false;
    menu.pad(unplugged, 0.3);
    EXPECT_TRUE(menu.shown);
}

}  // namespace
}  // namespace vl
