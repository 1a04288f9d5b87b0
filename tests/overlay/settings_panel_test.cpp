// The settings panel over the real rows of its tabs: values and their clamps, Apply with keep or revert,
// the leave question, the line editor, navigation, geometry, the mouse and the button hints.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>

#include "fixtures/temp_dir.h"
#include "overlay/settings_panel.h"

namespace vl {
namespace {

using Panel = SettingsPanel;
using Nav = Panel::Nav;
using Mode = Panel::Mode;
using Tab = Panel::Tab;

// Builds a fresh key press. The repeat flag matters because the line editor treats a held Enter or
// Escape differently from a first press, so it defaults to false and the tests pass true where
// they need a repeat.
window::Event key_event(int code, bool repeat = false, uint32_t mods = 0) {
    window::Event e;
    e.type = window::EventType::key_down;
    e.key_code = code;
    e.key_repeat = repeat;
    e.modifiers = mods;
    return e;
}

// Typed text arrives as char_ events, apart from key_down, so a string has to be sent one event
// per character.
window::Event char_event(uint32_t code) {
    window::Event e;
    e.type = window::EventType::char_;
    e.char_code = code;
    return e;
}

// `live` stands for the options in use and `panel.edit` is the panel's working copy of them; most
// checks compare the two. The panel keeps a pointer to `live`, which is declared first and so
// outlives it. The hooks write into `calls` in the order they run, which lets a test check
// sequence as well as count.
class PanelTest : public ::testing::Test {
protected:
    AppOptions live;
    Panel panel;
    std::vector<std::string> calls;

    void SetUp() override {
        Panel::Hooks h;
        h.apply = [this] { calls.push_back("apply"); };
        h.save = [this] { calls.push_back("save"); };
        // The number tells the outcomes apart: in these tests 0 goes with a moved value or
        // highlight, 1 with a confirmed step, 2 with a cancel or discard and 3 with a refusal.
        h.sound = [this](int c) { calls.push_back("cue " + std::to_string(c)); };
        panel.setup(&live, h);
        panel.open(Tab::Display);
        // Whatever setup and opening recorded is dropped, so a test's expected list starts with
        // its own first action.
        calls.clear();
    }

    // Looks the row up by id because its index depends on the tab and on the options: some System
    // rows exist just while `versus_node_set` is true. An unknown id fails the test without
    // stopping it and yields 0.
    int row_of(const std::string& id) const {
        const std::vector<Panel::Item> rows = panel.items();
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].id == id) return static_cast<int>(i);
        ADD_FAILURE() << "no row " << id;
        return 0;
    }
    // Writes the selection directly, so no cue is recorded and no rows are stepped through. The
    // tab holding the row must already be showing.
    void select(const std::string& id) { panel.sel = row_of(id); }
    // Gives the row's position, not the option's own unit. For a deferred row the two sources
    // differ until Apply; for a live row the change is in `live` at once.
    int value(const std::string& id, bool of_edit) const {
        const Panel::Item row = panel.items()[row_of(id)];
        return row.get(of_edit ? panel.edit : live);
    }
    // A pending 4x anti-aliasing, chosen from the list.
    void choose_msaa4() {
        select("display.msaa");
        // Confirm opens the list on the current value. From the default of 1 at entry 0, two Downs
        // pass 2 and reach 4 at entry 2, and the second Confirm takes it. The helper therefore
        // needs anti-aliasing to be at 1 when it is called.
        panel.nav(Nav::Confirm);
        panel.nav(Nav::Down);
        panel.nav(Nav::Down);
        panel.nav(Nav::Confirm);
        ASSERT_EQ(panel.edit.msaa, 4);
        ASSERT_TRUE(panel.has_pending());
    }
    // The panel logs to stderr, so this returns exactly what it wrote during `f`. GoogleTest
    // allows one stderr capture at a time, so `f` must not call `logged` itself.
    std::string logged(const std::function<void()>& f) {
        testing::internal::CaptureStderr();
        f();
        return testing::internal::GetCapturedStderr();
    }
};

TEST(SettingsPanelBasics, NamesCopiesAndTrims) {
    EXPECT_STREQ(settings_tab_name(Tab::Display), "DISPLAY");
    EXPECT_STREQ(settings_tab_name(Tab::System), "SYSTEM");
    // The five tabs are 0 to 4, so 5 and -1 are the nearest values outside on either side; both
    // must give the placeholder instead of indexing past the names.
    EXPECT_STREQ(settings_tab_name(static_cast<Tab>(5)), "?");
    EXPECT_STREQ(settings_tab_name(static_cast<Tab>(-1)), "?");

    AppOptions a, b;
    b.fullscreen = true;
    b.window_size = {1920, 1080};
    b.vsync = "off";
    b.render_scale = 50;
    b.render_res_text = "640x480";
    b.msaa = 8;
    // The filter and the volume are changed in the source as well, so that a copy reaching too far
    // would show: the target has to keep linear and 100.
    b.filter = ScaleFilter::integer;
    b.volume = 3;
    copy_display_options(a, b);
    EXPECT_TRUE(a.fullscreen);
    EXPECT_EQ(a.window_size, (WinSize{1920, 1080}));
    EXPECT_EQ(a.vsync, "off");
    EXPECT_EQ(a.render_scale, 50);
    EXPECT_EQ(a.render_res_text, "640x480");
    EXPECT_EQ(a.msaa, 8);
    EXPECT_EQ(a.filter, ScaleFilter::linear) << "the scaling filter is not a display option";
    EXPECT_EQ(a.volume, 100);

    // Spaces and tabs go from both ends, inner spaces stay, and a newline is not trimmed, so
    // "\nabc\n" comes back unchanged.
    const std::pair<const char*, const char*> trims[] = {
        {"  abc  ", "abc"}, {"\tabc\t", "abc"}, {"", ""}, {" \t ", ""}, {"a b", "a b"}, {"\nabc\n", "\nabc\n"}};
    for (const auto& [in, out] : trims) EXPECT_EQ(trim_sp(in), out) << in;
}

TEST(SettingsPanelBasics, WithoutSetupThePanelStaysShutAndDrawsNothing) {
    // There is no options pointer yet, so each entry point has to return early. The false from nav
    // and mouse_down tells the caller that the panel is not open.
    Panel p;
    p.open(Tab::Audio);
    EXPECT_FALSE(p.is_open);
    EXPECT_TRUE(p.items().empty());
    EXPECT_FALSE(p.has_pending());
    EXPECT_FALSE(p.nav(Nav::Down));
    EXPECT_FALSE(p.mouse_down(700, 300));
    Overlay o;
    p.draw(o, true);
    EXPECT_TRUE(o.quads.empty());
}

TEST_F(PanelTest, OpenAndCloseRunTheHooksAndLog) {
    // Leftovers are planted here so that the reset of selection and status on opening can be seen.
    panel.sel = 3;
    panel.status = "old";
    const std::string log = logged([&] {
        panel.close();
        panel.open(Tab::Game);
    });
    EXPECT_EQ(log, "settings: closed\nsettings: open (GAME)\n");
    // Closing is what saves; opening again runs no hook of its own.
    EXPECT_EQ(calls, (std::vector<std::string>{"save"}));
    EXPECT_EQ(panel.sel, 0);
    EXPECT_TRUE(panel.status.empty());
    panel.close();
    calls.clear();
    panel.close();
    EXPECT_TRUE(calls.empty()) << "closing a closed panel does nothing";
}

TEST_F(PanelTest, StepClampsWithoutWrappingAndMarksPendingRows) {
    select("display.mode");  // three choices, deferred
    // The first choice is already selected, so Left changes nothing: no log line, just the refusal
    // cue.
    std::string log = logged([&] { panel.nav(Nav::Left); });
    EXPECT_EQ(log, "");
    EXPECT_EQ(calls, (std::vector<std::string>{"cue 3"}));
    calls.clear();

    log = logged([&] { panel.nav(Nav::Right); });
    EXPECT_EQ(log, "settings: display.mode = Fullscreen (pending)\n");
    EXPECT_EQ(calls, (std::vector<std::string>{"cue 0"})) << "a deferred change waits for Apply";
    EXPECT_FALSE(live.fullscreen);
    EXPECT_TRUE(panel.has_pending());
    // This reaches position 2, the last one. The next Right is the one that must be refused.
    panel.nav(Nav::Right);
    calls.clear();
    panel.nav(Nav::Right);
    EXPECT_EQ(value("display.mode", true), 2) << "no wrap past the last choice";
    EXPECT_EQ(calls, (std::vector<std::string>{"cue 3"}));

    // Two Lefts go from 2 through 1 to 0. Pending is a matter of the working copy differing from
    // the options in use, so stepping back to the original value clears it without any Apply.
    panel.nav(Nav::Left);
    log = logged([&] { panel.nav(Nav::Left); });
    EXPECT_EQ(log, "settings: display.mode = Windowed (as in use)\n");
    EXPECT_FALSE(panel.has_pending());
}

TEST_F(PanelTest, LiveRowsApplyAtOnce) {
    select("display.brightness");
    // Taken before the step because the check is relative: one Right moves one position, whatever
    // value the default stands for.
    const int before = value("display.brightness", false);
    const std::string log = logged([&] { panel.nav(Nav::Right); });
    EXPECT_EQ(value("display.brightness", false), before + 1);
    // The apply hook runs before the cue, and no question follows, unlike for a deferred row.
    EXPECT_EQ(calls, (std::vector<std::string>{"apply", "cue 0"}));
    EXPECT_EQ(log.rfind("settings: display.brightness = ", 0), 0u) << log;
    EXPECT_EQ(log.find("pending"), std::string::npos) << log;
    EXPECT_FALSE(panel.has_pending());
}

TEST_F(PanelTest, ConfirmOpensTheListOnlyForMoreThanThreeChoices) {
    select("display.mode");
    panel.nav(Nav::Confirm);
    EXPECT_EQ(panel.mode, Mode::Browse);
    // With exactly three choices Confirm does nothing at all, not even a cue; Left and Right are
    // enough there.
    EXPECT_TRUE(calls.empty());

    // Both copies are set, since changing one alone would make the row pending. The value 2 is
    // entry 1 of the list, which is where the highlight must start.
    live.msaa = 2;
    panel.edit.msaa = 2;
    select("display.msaa");
    panel.nav(Nav::Confirm);
    EXPECT_EQ(panel.mode, Mode::ChoiceList);
    EXPECT_EQ(panel.choice, 1) << "the current value is highlighted";
    panel.nav(Nav::Up);
    // The highlight goes from 1 to 0 and stays there: lists clamp, whereas row selection wraps
    // round.
    panel.nav(Nav::Up);  // stops at the first entry
    EXPECT_EQ(panel.choice, 0);
    panel.nav(Nav::Back);
    EXPECT_EQ(panel.mode, Mode::Browse);
    EXPECT_EQ(panel.edit.msaa, 2) << "Back leaves the value alone";
}

TEST_F(PanelTest, ApplyWithoutAnAnswerRevertsAfterFifteenSeconds) {
    select("display.brightness");
    choose_msaa4();
    calls.clear();
    // Apply puts the working copy into use before asking, so the player judges the real picture.
    // Revert is the preselected answer, so a careless Confirm goes back to the old settings.
    panel.nav(Nav::Apply);
    EXPECT_EQ(panel.mode, Mode::KeepQuestion);
    EXPECT_EQ(panel.choice, 1) << "Revert is highlighted";
    EXPECT_EQ(live.msaa, 4);
    EXPECT_EQ(calls, (std::vector<std::string>{"apply", "cue 1"}));
    live.brightness = 130;  // a live row changed while the question is up stays changed

    std::string log;
    // 840 ticks of 1/60 s make 14 s, still inside the limit. The 61 ticks that follow bring it to
    // just over 15 s; the one beyond 60 absorbs rounding in the summed fractions.
    for (int i = 0; i < 14 * 60; ++i) panel.tick(1.0 / 60);
    EXPECT_EQ(panel.mode, Mode::KeepQuestion);
    log = logged([&] {
        for (int i = 0; i < 61; ++i) panel.tick(1.0 / 60);
    });
    EXPECT_EQ(log, "settings: no answer in 15 s\nsettings: revert\n");
    EXPECT_EQ(panel.mode, Mode::Browse);
    // The timeout restores the old value in the options in use and in the working copy, so nothing
    // is left pending and the panel stays open.
    EXPECT_EQ(live.msaa, 1);
    EXPECT_EQ(live.brightness, 130);
    EXPECT_FALSE(panel.has_pending());
    EXPECT_EQ(panel.edit.msaa, 1);
    EXPECT_TRUE(panel.is_open);
}

TEST_F(PanelTest, KeepAnsweredWithTheMouse) {
    choose_msaa4();
    panel.nav(Nav::Apply);
    const Panel::Layout l = panel.layout(false);
    ASSERT_EQ(l.buttons.size(), 2u);
    EXPECT_FLOAT_EQ(l.buttons[0].x, 488);
    // Button 0 is Keep and button 1 is Revert. One press both picks and confirms; the 5 added to
    // each coordinate puts the pointer inside the box rather than on its corner.
    panel.mouse_down(l.buttons[0].x + 5, l.buttons[0].y + 5);
    EXPECT_EQ(panel.mode, Mode::Browse);
    EXPECT_EQ(live.msaa, 4);
    EXPECT_FALSE(panel.has_pending());
    EXPECT_EQ(panel.status, "display settings kept");
}

TEST_F(PanelTest, LeavingWithPendingChanges) {
    // Apply, then Keep: the panel closes after the keep and saves once.
    choose_msaa4();
    calls.clear();
    const std::string log = logged([&] {
        // A true result means the panel is still open: Back has been turned into a question whose
        // entries are 0 Apply, 1 Discard and 2 Cancel.
        EXPECT_TRUE(panel.nav(Nav::Back));
        EXPECT_EQ(panel.mode, Mode::LeaveQuestion);
        EXPECT_EQ(panel.choice, 0);
        // Apply leads to the keep question instead of closing. The wish to leave has to survive
        // that second question, so that Keep closes the panel without another Back.
        EXPECT_TRUE(panel.nav(Nav::Confirm));
        EXPECT_EQ(panel.mode, Mode::KeepQuestion);
        // Moves from the preselected Revert at 1 to Keep at 0.
        panel.nav(Nav::Left);
        EXPECT_FALSE(panel.nav(Nav::Confirm));
    });
    EXPECT_FALSE(panel.is_open);
    EXPECT_EQ(live.msaa, 4);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "save"), 1);
    EXPECT_NE(log.find("settings: keep\nsettings: closed\n"), std::string::npos) << log;

    // Discard: the working copy goes back to what is in use.
    panel.open(Tab::Display);
    select("display.mode");
    panel.nav(Nav::Right);
    panel.nav(Nav::Back);
    // Down goes from Apply to Discard; the answers of the question respond to vertical and
    // horizontal steps alike.
    panel.nav(Nav::Down);
    const std::string discard = logged([&] { EXPECT_FALSE(panel.nav(Nav::Confirm)); });
    EXPECT_EQ(discard, "settings: discard\nsettings: closed\n");
    EXPECT_FALSE(live.fullscreen);
    EXPECT_FALSE(panel.edit.fullscreen);

    // Cancel, and Back in the question: the panel stays open with the change pending.
    panel.open(Tab::Display);
    select("display.mode");
    panel.nav(Nav::Right);
    panel.nav(Nav::Back);
    panel.nav(Nav::Right);
    panel.nav(Nav::Right);
    // Three steps from 0 end at 2, because the highlight stops at Cancel instead of wrapping to
    // Apply.
    panel.nav(Nav::Right);
    EXPECT_EQ(panel.choice, 2);
    EXPECT_TRUE(panel.nav(Nav::Confirm));
    EXPECT_EQ(panel.mode, Mode::Browse);
    // The first Back raises the question again and the second one, given inside it, counts as
    // Cancel.
    panel.nav(Nav::Back);
    EXPECT_TRUE(panel.nav(Nav::Back));
    EXPECT_EQ(panel.mode, Mode::Browse);
    EXPECT_TRUE(panel.has_pending());
}

// A binding page opened from the pause menu's panel is a way out of it: pending display changes are asked
// about first, as Escape asks, and the page opens once the panel has closed on the answer. Hosted by the
// settings screen, the page opens over the panel, which stays with its changes.
TEST_F(PanelTest, ABindingPageAsksAboutPendingChangesBeforeThePanelGivesWay) {
    // The hook notes whether the panel was still open when it ran, which is how the cases tell
    // "closed first, then the page" from "page over the panel".
    panel.hooks_.open_bindings = [this](int page) {
        calls.push_back("bindings " + std::to_string(page) + (panel.is_open ? " (panel open)" : ""));
        if (panel.standalone) panel.close();  // the pause menu's page closes its panel
    };
    const auto keys_row = [&] {
        // The tab is switched through its field because opening the panel again would take a fresh
        // working copy and lose the pending change. The calls are cleared last, so the lists below
        // begin with the Confirm on the row.
        panel.tab = Tab::Controls;
        select("controls.keys");
        calls.clear();
        return logged([&] { panel.nav(Nav::Confirm); });
    };
    // The expected calls trace the whole exchange. For "discard": cue 1 raises the question, cue 0
    // moves to Discard, cue 2 takes it, closing saves, and the page opens after that with the
    // panel already shut.
    const struct {
        const char* what;
        bool standalone;
        std::vector<Nav> answer;  // after the question
        int msaa;                 // in use afterwards
        bool open;
        std::vector<std::string> calls;
    } cases[] = {
        {"apply and keep", true, {Nav::Confirm, Nav::Left, Nav::Confirm}, 4, false,
         {"cue 1", "apply", "cue 1", "cue 0", "cue 1", "save", "bindings 0"}},
        {"discard", true, {Nav::Down, Nav::Confirm}, 1, false, {"cue 1", "cue 0", "cue 2", "save", "bindings 0"}},
        {"cancel", true, {Nav::Down, Nav::Down, Nav::Confirm}, 1, true, {"cue 1", "cue 0", "cue 0", "cue 2"}},
        {"back in the question", true, {Nav::Back}, 1, true, {"cue 1", "cue 2"}},
        {"hosted by the settings screen", false, {}, 1, true, {"cue 1", "bindings 0 (panel open)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The first case leaves 4x in use, so the options go back to their defaults before the
        // panel opens and copies them; otherwise the helper would start from the wrong list entry.
        live = AppOptions{};
        panel.open(Tab::Display);
        // Drawing normally sets this flag. Nothing is drawn here, so the test sets it itself.
        panel.standalone = c.standalone;
        choose_msaa4();
        const std::string asked = keys_row();
        EXPECT_EQ(asked.find("settings: pending changes: apply, discard or cancel?\n") != std::string::npos,
                  c.standalone)
            << asked;
        for (Nav n : c.answer) panel.nav(n);
        EXPECT_EQ(live.msaa, c.msaa);
        EXPECT_EQ(panel.is_open, c.open);
        EXPECT_EQ(calls, c.calls);
        // The postponed page must be dropped on every way out, cancel included; a leftover would
        // open the page at some unrelated later close.
        EXPECT_FALSE(static_cast<bool>(panel.after_leave)) << "nothing left to follow a later close";
        // Shuts the panel for the cases that leave it open; for the others it does nothing.
        panel.close();
    }

    // Without pending changes the page opens at once; closed from outside during the question, it never does.
    panel.open(Tab::Display);
    panel.standalone = true;
    keys_row();
    // With nothing pending the hook runs while the panel is open and closes it itself, so the save
    // comes after the page.
    EXPECT_EQ(calls, (std::vector<std::string>{"cue 1", "bindings 0 (panel open)", "save"}));
    panel.open(Tab::Display);
    choose_msaa4();
    keys_row();
    ASSERT_EQ(panel.mode, Mode::LeaveQuestion);
    panel.close();
    EXPECT_EQ(calls, (std::vector<std::string>{"cue 1", "save"}));
}

TEST_F(PanelTest, ClosingFromOutsideDuringTheKeepQuestionReverts) {
    choose_msaa4();
    panel.nav(Nav::Apply);
    ASSERT_EQ(live.msaa, 4);
    // The new value is already in use at this point although nobody has confirmed it, so closing
    // has to undo it just as Revert would.
    panel.close();
    EXPECT_FALSE(panel.is_open);
    EXPECT_EQ(live.msaa, 1);
}

TEST_F(PanelTest, TheWorkingCopyFollowsAResizeUnlessItsSizeIsPending) {
    live.window_size = {1360, 768};
    // Opening again makes 1360x768 the size in both copies, the starting point for the resize.
    panel.open(Tab::Display);
    live.window_size = {1600, 900};  // the player resized the window
    // The working copy still matched the old size, so the tick carries the new one over. Without
    // that, a plain window resize would look like a pending change.
    panel.tick(1.0 / 60);
    EXPECT_EQ(panel.edit.window_size, (WinSize{1600, 900}));
    EXPECT_FALSE(panel.has_pending());

    // Now the working copy holds a choice of its own. The next resize must not overwrite it, so
    // 1920x1080 stays and is pending against 1280x720.
    panel.edit.window_size = {1920, 1080};
    live.window_size = {1280, 720};
    panel.tick(1.0 / 60);
    EXPECT_EQ(panel.edit.window_size, (WinSize{1920, 1080}));
    EXPECT_TRUE(panel.has_pending());
}

TEST_F(PanelTest, TextEditsAreTrimmedRefusedOrCancelled) {
    live.versus_node_set = true;  // the link's rows are there while LAN versus is on
    panel.open(Tab::System);
    select("system.versus_port");
    panel.nav(Nav::Confirm);
    ASSERT_EQ(panel.mode, Mode::TextEdit);
    // One shared pointer names the panel that is editing text; it is set when an edit starts and
    // must be null again when the edit ends.
    EXPECT_EQ(settings_text_editor(), &panel);
    EXPECT_EQ(panel.edit_text, "50765");
    // The whole text is selected: typing replaces it.
    for (char c : std::string("70000")) panel.text_event(char_event(static_cast<uint8_t>(c)), -1, -1);
    // The editor accepts any digits; the range is checked when Enter is pressed, not while typing.
    EXPECT_EQ(panel.edit_text, "70000");
    calls.clear();
    const std::string refused = logged([&] { panel.text_event(key_event(key::kEnter), -1, -1); });
    EXPECT_EQ(panel.mode, Mode::TextEdit) << "a refused text stays in the editor";
    EXPECT_EQ(panel.status, "A port is 1 .. 65535");
    EXPECT_EQ(live.versus_port, 50765);
    EXPECT_EQ(calls, (std::vector<std::string>{"cue 3"}));
    EXPECT_NE(refused.find("settings: system.versus_port: \"70000\" refused: A port is 1 .. 65535"),
              std::string::npos) << refused;

    // Repeated Enter and Escape go to the editor; a real Enter commits the trimmed text.
    panel.text_event(key_event(key::kEscape, true), -1, -1);
    // Had a held Enter counted as a commit, the press that opened the editor could also end it.
    panel.text_event(key_event(key::kEnter, true), -1, -1);
    EXPECT_EQ(panel.mode, Mode::TextEdit);
    // Spaces are put on both ends to show that the commit stores and logs the plain 4000.
    panel.edit_text = "  4000  ";
    panel.editor.end();
    calls.clear();
    const std::string ok = logged([&] { panel.text_event(key_event(key::kKpEnter), -1, -1); });
    EXPECT_EQ(panel.mode, Mode::Browse);
    EXPECT_EQ(live.versus_port, 4000);
    EXPECT_EQ(settings_text_editor(), nullptr);
    EXPECT_EQ(calls, (std::vector<std::string>{"apply", "cue 1"}));
    EXPECT_EQ(ok, "settings: system.versus_port = \"4000\"\n");
    EXPECT_EQ(panel.status, "Takes effect after restart.");

    // Escape cancels; events are not taken once the edit is over.
    panel.nav(Nav::Confirm);
    // The text is selected again on reopening, so 9 stands alone in the editor; Escape throws it
    // away and the option keeps 4000.
    panel.text_event(char_event('9'), -1, -1);
    const std::string cancelled = logged([&] { panel.text_event(key_event(key::kEscape), -1, -1); });
    EXPECT_EQ(cancelled, "settings: system.versus_port: edit cancelled\n");
    EXPECT_EQ(live.versus_port, 4000);
    // False means the event was not used, so the caller is free to treat it as ordinary input.
    EXPECT_FALSE(panel.text_event(char_event('1'), -1, -1));
}

TEST_F(PanelTest, ACopyEditsItsOwnTextAndADestroyedEditorIsForgotten) {
    live.versus_node_set = true;
    panel.open(Tab::System);
    select("system.versus_port");
    {
        // Default construction followed by assignment exercises the assignment operator, not the
        // copy constructor. The editor works on a particular panel's text, so assigning must not
        // leave it attached to the source's.
        Panel copy;
        copy = panel;
        copy.nav(Nav::Confirm);
        ASSERT_EQ(settings_text_editor(), &copy);
        copy.text_event(char_event('7'), -1, -1);
        EXPECT_EQ(copy.edit_text, "7");
        EXPECT_EQ(panel.edit_text, "") << "the copy's editor is bound to the copy's text";
        // The options pointer is shared, unlike the text: both panels act on the same options.
        EXPECT_EQ(copy.options(), &live);
    }
    // The copy was destroyed in the middle of an edit. Its destructor has to clear the shared
    // pointer, which would otherwise dangle.
    EXPECT_EQ(settings_text_editor(), nullptr);
}

TEST_F(PanelTest, NavigationWrapsRowsAndTabs) {
    const int n = static_cast<int>(panel.items().size());
    panel.nav(Nav::Up);
    EXPECT_EQ(panel.sel, n - 1);
    panel.nav(Nav::Down);
    EXPECT_EQ(panel.sel, 0);
    panel.nav(Nav::TabPrev);
    EXPECT_EQ(panel.tab, Tab::System);
    panel.nav(Nav::TabNext);
    EXPECT_EQ(panel.tab, Tab::Display);

    // While an import runs, input is ignored and the panel reports itself open.
    panel.import_state = 2;
    panel.status = "Installing pack.zip ...";
    EXPECT_TRUE(panel.nav(Nav::Back));
    EXPECT_TRUE(panel.mouse_down(panel.layout(false).tabs[2].x + 5, panel.layout(false).tabs[2].y + 5));
    EXPECT_TRUE(panel.is_open);
    EXPECT_EQ(panel.tab, Tab::Display);
    EXPECT_EQ(panel.status, "Installing pack.zip ...");
}

// The language-pack import's endings: each error ends it with its status text and the refused (3) or cancel
// (2) cue, a finished install with its own message; the file chooser is scripted, the installer stubbed.
TEST_F(PanelTest, ImportEndsWithAStatusAndACueForEachOutcome) {
    test::TempDir home, no_programs;
    // HOME decides the folder named in the first case's message, and an empty PATH directory keeps
    // any desktop file chooser from being found. The directories are declared first, so the
    // environment is restored before they are removed.
    test::ScopedEnv env_home("HOME", home.path()), env_path("PATH", no_programs.path());
    struct Case {
        const char* what;
        std::optional<std::string> chooser;  // VL_TEST_OPEN_FILE; unset: the desktop's chooser, none here
        bool starts;                         // the installer takes the file
        std::optional<bool> installed;       // the installer's outcome; unset: it never finishes
        std::string status;
        std::vector<std::string> cues;
        int state;  // import_state at the end
    };
    // The space in the name checks that the path travels whole, while the status shows just the
    // file name.
    const std::string zip = home.file("fr pack.zip");
    const Case cases[] = {
        {"no file dialog", std::nullopt, true, true,
         "No file dialog here: put the pack's .zip into " + home.path() + "/.vorlyn/packs and start vorlyn again.",
         {"cue 3"}, 0},
        {"cancelled", "cancel", true, true, "No file chosen.", {"cue 2"}, 0},
        {"another import runs", zip, false, true, "Another language pack is being installed.", {"cue 3"}, 0},
        {"the install fails", zip, true, false, "Not installed: broken.", {"cue 3"}, 0},
        {"the install works", zip, true, true, "Installed.", {"cue 1"}, 0},
        {"the install runs", zip, true, std::nullopt, "Installing fr pack.zip ...", {}, 2},
    };
    SettingsPanelGlue& glue = settings_panel_glue();
    // The glue is shared by the whole process, so a copy is kept to put back at the end.
    const SettingsPanelGlue kept = glue;
    for (const Case& c : cases) {
        test::ScopedEnv chooser("VL_TEST_OPEN_FILE", c.chooser);
        std::string started;
        glue.import_start = [&](const std::string& path) {
            // The path is recorded before the answer is given, so a refused start still shows
            // which file was offered.
            started = path;
            return c.starts;
        };
        // Returns false while the install runs and leaves both outputs alone; they are filled once
        // there is an outcome.
        glue.import_poll = [&](bool& ok, std::string& message) {
            if (!c.installed) return false;
            ok = *c.installed;
            message = ok ? "Installed." : "Not installed: broken.";
            return true;
        };
        panel.import_state = 0;
        calls.clear();
        panel.start_import();
        // State 1 is the wait for the chooser. From there a single tick has to take the answer,
        // start the installer and poll it, so the final status can be checked right after.
        if (panel.import_state == 1) {
            EXPECT_EQ(panel.status, "Choose the language pack's .zip in the dialog.") << c.what;
            panel.tick(1.0 / 60);
        }
        EXPECT_EQ(panel.status, c.status) << c.what;
        EXPECT_EQ(calls, c.cues) << c.what;
        EXPECT_EQ(panel.import_state, c.state) << c.what;
        // The installer must see the chosen path, and must not be called at all when there was no
        // chooser or the player cancelled.
        EXPECT_EQ(started, c.chooser && *c.chooser != "cancel" ? zip : "") << c.what;
    }
    // The stubs refer to locals of the loop and must not outlive it. An ASSERT inside the loop
    // would return past this line and leave them in place.
    glue = kept;
    // The last case ends with the install still running, and the panel would go on ignoring input.
    panel.import_state = 0;
}

TEST_F(PanelTest, LayoutScrollsToTheSelection) {
    panel.open(Tab::Controls);
    const int n = static_cast<int>(panel.items().size());
    ASSERT_GE(n, 12);
    panel.sel = 11;
    Panel::Layout l = panel.layout(false);
    // Ten rows fit, so showing row 11 as the last one makes 11 - 9 = 2 the first visible row.
    EXPECT_EQ(l.first, 2);
    ASSERT_EQ(l.rows.size(), 10u);
    // Rows are 44 apart and start 56 below the panel's top, which puts the tenth at 552.
    EXPECT_FLOAT_EQ(l.rows[9].y, 100 + 56 + 44 * 9);
    EXPECT_FLOAT_EQ(l.tabs[4].x, 174 + 184 * 4);
    panel.sel = 0;
    // With true the panel's top is at 98 instead of 100, and what hangs from it moves along.
    // Selecting row 0 also scrolls back to the start.
    l = panel.layout(true);
    EXPECT_EQ(l.first, 0);
    EXPECT_FLOAT_EQ(l.rows[0].y, 98 + 56);
    EXPECT_FLOAT_EQ(l.help.y, 98 + 500);
}

TEST_F(PanelTest, AChoiceListNearTheBottomOpensAboveItsRow) {
    // Anti-aliasing (4 choices) on the fourth row: the list opens below it.
    select("display.msaa");
    panel.nav(Nav::Confirm);
    Panel::Layout l = panel.layout(false);
    // The row's top is at 288 and the list begins 44 lower, at 332. Its height is four entries of
    // 38 plus 6 of margin at each end, 164 in all.
    EXPECT_FLOAT_EQ(l.popup.y, 100 + 56 + 44 * 3 + 44);
    EXPECT_FLOAT_EQ(l.popup.h, 38 * 4 + 12);
    ASSERT_EQ(l.entries.size(), 4u);
    EXPECT_FLOAT_EQ(l.entries[1].y, l.popup.y + 6 + 38);
    panel.nav(Nav::Back);

    // Every list of every tab: one that would reach below y 650 opens above its row.
    live.versus_node_set = true;
    int above = 0;
    for (Tab t : {Tab::Display, Tab::Audio, Tab::Controls, Tab::Game, Tab::System}) {
        panel.open(t);
        const std::vector<Panel::Item> rows = panel.items();
        for (int k = 0; k < static_cast<int>(rows.size()); ++k) {
            // Confirm does not open a list for these rows, so the mode check below would fail on
            // them.
            if (rows[k].kind != Panel::Item::Kind::Choice || rows[k].choices.size() <= 3) continue;
            panel.sel = k;
            panel.nav(Nav::Confirm);
            ASSERT_EQ(panel.mode, Mode::ChoiceList) << rows[k].id;
            l = panel.layout(false);
            // The position counts from the first visible row, since selecting row k may have
            // scrolled the list.
            const float row_y = 100 + 56 + 44.0f * (k - l.first);
            // For a list of four, 164 high, a row at 420 ends at 628 and opens below; the next
            // row, at 464, would reach 672, so its list goes above, to 464 - 4 - 164 = 296.
            const bool up = row_y + 44 + l.popup.h > 650;
            EXPECT_FLOAT_EQ(l.popup.y, up ? row_y - 4 - l.popup.h : row_y + 44) << rows[k].id;
            above += up;
            panel.nav(Nav::Back);
        }
    }
    // Makes sure the upward case really occurred; otherwise the loop could pass without testing
    // it.
    EXPECT_GT(above, 0) << "no list near the bottom on any tab";
}

TEST_F(PanelTest, MouseOnValueBoxes) {
    const Panel::Layout l = panel.layout(false);
    const int mode_row = row_of("display.mode");
    // Layout rows hold the visible part, so an item index has to be reduced by the first visible
    // row.
    const Panel::Box r = l.rows[mode_row - l.first];
    const Panel::Box v = panel.value_box_of(r);
    EXPECT_FLOAT_EQ(v.x, 166 + 1028 - 440);
    const float y = r.y + 5;
    // The middle of a three-choice value cycles and wraps; the ends step.
    panel.mouse_down(v.x + 200, y);
    // A press selects the row as well as changing it. The value goes 0 to 1 by the middle, 1 to 2
    // by the right end, then 2 to 0 by the middle again.
    EXPECT_EQ(panel.sel, mode_row);
    EXPECT_EQ(value("display.mode", true), 1);
    panel.mouse_down(v.x + 380, y);
    EXPECT_EQ(value("display.mode", true), 2);
    panel.mouse_down(v.x + 200, y);
    EXPECT_EQ(value("display.mode", true), 0) << "from the last choice to the first";
    calls.clear();
    // The left end steps down without wrapping, so at 0 it is refused, unlike the middle.
    panel.mouse_down(v.x + 10, y);
    EXPECT_EQ(calls, (std::vector<std::string>{"cue 3"}));

    // A press on a range bar sets the position under the pointer.
    const int b = row_of("display.brightness");
    const Panel::Box br = l.rows[b - l.first];
    const int count = panel.items()[b].count;
    const int want = count / 4;
    // The bar starts 40 into the box and is 240 wide, split evenly among the positions. The half
    // aims at the centre of the wanted one, clear of its neighbours: with 20 positions and a
    // target of 5 the offset would be 40 + 240 * 5.5 / 20 = 106.
    panel.mouse_down(v.x + 40 + 240.0f * (want + 0.5f) / count, br.y + 5);
    EXPECT_EQ(panel.sel, b);
    EXPECT_EQ(value("display.brightness", false), want);
    // The value text's part does nothing.
    panel.mouse_down(v.x + 300, br.y + 5);
    EXPECT_EQ(value("display.brightness", false), want);

    // Hover follows the mouse; a tab box switches the tab.
    panel.mouse_move(r.x + 5, r.y + 5);
    EXPECT_EQ(panel.hover, mode_row);
    panel.mouse_move(5, 5);
    // -1 stands for no row under the pointer.
    EXPECT_EQ(panel.hover, -1);
    EXPECT_TRUE(panel.mouse_down(l.tabs[1].x + 5, l.tabs[1].y + 5));
    EXPECT_EQ(panel.tab, Tab::Audio);
}

TEST_F(PanelTest, PromptsFollowTheRowAndMode) {
    // Reduces each prompt to its action number and text, so that order and wording are compared
    // together.
    auto actions = [&] {
        std::vector<std::pair<int, std::string>> out;
        for (const Panel::Prompt& p : panel.prompts()) out.emplace_back(static_cast<int>(p.action), p.text);
        return out;
    };
    using P = std::vector<std::pair<int, std::string>>;
    select("display.mode");
    EXPECT_EQ(actions(), (P{{0, "Change"}, {3, "Back"}, {6, "Tab"}}));
    select("display.msaa");
    // List appears because this row has more than three choices, the same limit that lets Confirm
    // open one.
    EXPECT_EQ(actions(), (P{{0, "Change"}, {2, "List"}, {3, "Back"}, {6, "Tab"}}));
    // Makes a change pending, which is what brings in the Apply prompt, placed before Back.
    panel.nav(Nav::Right);
    EXPECT_EQ(actions(), (P{{0, "Change"}, {2, "List"}, {10, "Apply"}, {3, "Back"}, {6, "Tab"}}));
    select("display.reset");
    EXPECT_EQ(actions()[0], (std::pair<int, std::string>{2, "Select"}));
    // Apply works from any row here, not just the changed one. The question then replaces the
    // row's prompts with its own.
    panel.nav(Nav::Apply);
    EXPECT_EQ(actions(), (P{{0, "Select"}, {2, "OK"}, {3, "Revert"}}));
    live.versus_node_set = true;
    panel.open(Tab::System);
    select("system.versus_port");
    EXPECT_EQ(actions()[0], (std::pair<int, std::string>{2, "Edit"}));
}

TEST(SettingsPanelText, ShorteningAndWrapping) {
    // Ten units per byte, so a width limit divided by ten is the number of bytes that fit.
    const TextWidth w = [](const std::string& s) { return 10.0f * s.size(); };
    // A text exactly as wide as the limit is left whole.
    EXPECT_EQ(shorten_text("abcdefghij", 100, w), "abcdefghij");
    // Six letters and three dots take the full 90; at 80 one letter fewer remains, because the
    // dots count towards the width.
    EXPECT_EQ(shorten_text("abcdefghij", 90, w), "abcdef...");
    EXPECT_EQ(shorten_text("abcdefghij", 80, w), "abcde...");
    EXPECT_EQ(shorten_text("abcd", 10, w), "abcd") << "under 5 bytes nothing is cut";

    using L = std::vector<std::string>;
    // The space stays with the word before it and counts: "one two " is 80 wide and just fits.
    EXPECT_EQ(wrap_text("one two three", 80, w), (L{"one two ", "three"}));
    EXPECT_EQ(wrap_text("verylongword x", 50, w), (L{"verylongword ", "x"})) << "a word is never split";
    // Each CJK character is a piece of its own (3 bytes, 30 wide here).
    EXPECT_EQ(wrap_text("\xe4\xb8\x80\xe4\xba\x8c\xe4\xb8\x89", 60, w), (L{"\xe4\xb8\x80\xe4\xba\x8c", "\xe4\xb8\x89"}));
    // A line may break between Latin and CJK text without a space: 20 + 30 exceeds 40, so the
    // character moves down.
    EXPECT_EQ(wrap_text("ab\xe4\xb8\x80", 40, w), (L{"ab", "\xe4\xb8\x80"}));
    EXPECT_TRUE(wrap_text("", 40, w).empty());
    // A lead byte that promises more than the text holds ends the text.
    EXPECT_EQ(wrap_text("a\xf0", 100, w), (L{"a\xf0"}));
}

TEST_F(PanelTest, DrawingQueuesThePanelOnlyWhileOpen) {
    Overlay o;
    panel.draw(o, true);
    EXPECT_TRUE(panel.standalone);
    // The queue is cleared between the draws so that each count belongs to one call.
    const size_t open_quads = o.quads.size();
    EXPECT_GT(open_quads, 0u);
    // The standalone picture starts with the dimming over the whole stage.
    EXPECT_FLOAT_EQ(o.quads[0].x1 - o.quads[0].x0, 1360);
    o.quads.clear();
    panel.draw(o, false);
    // The flag follows the argument of the latest draw, and it decides how leaving for a binding
    // page is handled.
    EXPECT_FALSE(panel.standalone);
    EXPECT_LT(o.quads.size(), open_quads);
    o.quads.clear();
    panel.close();
    panel.draw(o, true);
    EXPECT_TRUE(o.quads.empty());
}

}  // namespace
}  // namespace vl
