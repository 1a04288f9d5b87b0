// The settings panel's apply hook: the pause menu makes the live option record take effect.
#include <gtest/gtest.h>

#include "app/renderer.h"
#include "audio/sound_device.h"
#include "fixtures/temp_dir.h"
#include "input/ffb_options.h"
#include "input/menu_input.h"
#include "config/pad_kinds.h"
#include "input/pause_menu.h"
#include "overlay/perf.h"
#include "platform/gfx.h"
#include "shell_doubles.h"
#include "data/lang.h"

namespace vl {
namespace {

// Calls the settings panel's hooks as the panel would and looks for the effect in the modules
// behind them: sound, bindings, overlay, window and language.
class RealHooks : public ::testing::Test {
protected:
    void SetUp() override {
        set_hook_peers(nullptr);  // the real pause menu behind the hooks
        set_shell_peers(nullptr);
        ASSERT_TRUE(renderer_setup_gpu(gfx::Backend::dummy));
        pause_menu() = PauseMenu{};
        // The menu works on G.options itself, so a test changes a setting by writing there and
        // then calling a hook. The file is in the temporary folder, which keeps saves away from a
        // real configuration.
        pause_menu().setup(&G.options, dir.file("vorlyn.ini"));
        install_hooks();
        glue.d.window_w = 1280;
        glue.d.window_h = 720;
        window_ctl()->glue = &glue;
    }
    void TearDown() override {
        // window_ctl() outlives the fixture and holds a plain pointer to its glue member, so the
        // pointer is cleared before that member is destroyed.
        window_ctl()->glue = nullptr;
        pause_menu() = PauseMenu{};
        // The language is shared by the whole process, and the apply test leaves it on Chinese.
        set_ui_lang(kUiEnglish);
        gfx::shutdown();
    }
    // A window glue that records the swap intervals asked for.
    struct Glue : WindowGlue {
        DisplayInfo d;
        // Stays empty until a vsync plan is applied, which lets a test tell "not remade" from
        // "remade with the same interval".
        std::vector<int> intervals;
        DisplayInfo display() override { return d; }
        void set_swap_interval(int interval, bool, int) override { intervals.push_back(interval); }
        GlueFsState fs_state() override { return {}; }
        bool borderless_on() override { return false; }
    } glue;
    test::ShellScope scope;
    test::TempDir dir;
};

TEST_F(RealHooks, ApplyMakesTheLiveOptionsTakeEffect) {
    // Matters for the second apply below, where a frame rate of 120 meets a display of 120 Hz.
    G.display_hz = 120;
    G.options.volume = 40;
    G.options.bgm = 50;
    G.options.keys.of(KeyAction::gas) = {{328, 0}};
    G.options.pad.deadzone = 0.2f;
    G.options.ffb_strength = 30;
    G.options.hints = false;
    G.options.glyphs = "xbox";
    G.options.perf_overlay = "detailed";
    G.options.fullscreen = true;
    G.options.fullscreen_mode = FullscreenMode::borderless;
    G.options.filter = ScaleFilter::integer;
    G.options.language = "zh-CN";
    testing::internal::CaptureStderr();
    settings_panel().hooks().apply();
    const std::string log = testing::internal::GetCapturedStderr();

    // The options hold whole percentages and the sound side holds fractions: 40 becomes 0.4 and,
    // for the music below, 50 becomes 0.5.
    EXPECT_FLOAT_EQ(sound_device_volume(), 0.4f);
    {
        // bgm_user is read under the sound system's own mutex. The braces end the lock before
        // apply() runs again, since std::mutex must not be locked twice by one thread.
        std::lock_guard<std::mutex> lock(audio::sys_sound().mutex);
        EXPECT_FLOAT_EQ(audio::sys_sound().bgm_user, 0.5f);
    }
    EXPECT_EQ(key_bindings().of(KeyAction::gas), (std::vector<KeyChord>{{328, 0}}));
    EXPECT_FLOAT_EQ(pad_bindings().deadzone, 0.2f);
    EXPECT_EQ(ffb_options().ffb_strength, 30);
    EXPECT_FALSE(menu_input_settings().hints);
    EXPECT_EQ(menu_input_settings().glyphs, GlyphStyle::xbox);
    EXPECT_EQ(perf_mode(), 2);
    // Two options make this one value: `fullscreen` asks for full screen and `fullscreen_mode`
    // picks the borderless kind.
    EXPECT_EQ(window_ctl()->wanted, kBorderless);
    EXPECT_EQ(window_ctl()->filter, ScaleFilter::integer);
    EXPECT_EQ(ui_lang(), kUiChinese);
    EXPECT_NE(log.find("vorlyn: language zh-CN\n"), std::string::npos) << log;
    EXPECT_TRUE(glue.intervals.empty()) << "the vsync plan is remade only when its settings change";

    // A second apply with the frame rate changed: the plan is remade; the language is not set again.
    G.options.frame_rate = "120";
    testing::internal::CaptureStderr();
    settings_panel().hooks().apply();
    const std::string again = testing::internal::GetCapturedStderr();
    // 120 pictures a second on a 120 Hz display is one refresh for each picture, hence a single
    // request for interval 1.
    EXPECT_EQ(glue.intervals, (std::vector<int>{1}));
    EXPECT_EQ(again.find("vorlyn: language"), std::string::npos) << again;
    // TearDown does not reset the overlay, so its mode is put back here for the tests that follow.
    perf_set("off");
}

TEST_F(RealHooks, SaveWritesTheChangedSettings) {
    G.options.volume = 55;
    settings_panel().hooks().save();
    // A missing file reads as empty text, so the check fails with a plain mismatch.
    EXPECT_NE(test::read_text(dir.file("vorlyn.ini")).value_or("").find("volume = 55"), std::string::npos);
}

TEST_F(RealHooks, EscapeLeavesABindingPageTheWayItWasOpened) {
    // Escape reaches the menu in a play; in a developer run it quits.
    G.play = true;
    // From the settings screen (the menu closed): the wheel page alone, which Escape closes with the menu.
    settings_panel().hooks().open_bindings(2);
    ASSERT_TRUE(pause_menu().shown);
    // The hook and the menu number their pages differently: 2 passed to open_bindings is page 3 of
    // the menu.
    EXPECT_EQ(pause_menu().page, 3);
    event(test::key_event(window::EventType::key_down, 256, 0, true));
    EXPECT_TRUE(pause_menu().shown) << "not on a repeat";
    event(test::key_event(window::EventType::key_down, 256));
    EXPECT_FALSE(pause_menu().shown);

    // From the menu's own settings panel: back to the main page first, then closed.
    pause_menu().show(0, false);
    // The same call as above, but now the menu is already open on page 0. That alone makes Escape
    // return to the main page, so a second press is needed to close the menu.
    settings_panel().hooks().open_bindings(2);
    EXPECT_EQ(pause_menu().page, 3);
    event(test::key_event(window::EventType::key_down, 256));
    EXPECT_TRUE(pause_menu().shown);
    EXPECT_EQ(pause_menu().page, 0);
    event(test::key_event(window::EventType::key_down, 256));
    EXPECT_FALSE(pause_menu().shown);
}

}  // namespace
}  // namespace vl
