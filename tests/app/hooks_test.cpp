// The pause-menu and settings-panel hooks: sounds, texts, binding pages, saving, the configuration folder
// and the session description.
#include <gtest/gtest.h>

#include "config/config.h"
#include "fixtures/temp_dir.h"
#include "shell_doubles.h"

namespace vl {
namespace {

// Checks the two hook tables, pause_hooks() and settings_hooks(), and the text functions behind
// them, without a window or a running game. A test puts the global G and the recording doubles
// into a state, calls a hook, then compares the strings the doubles wrote down, in order, or the
// fields of pause_session(). The tests leave G as they changed it, so the starting state has to
// come from the fixture's ShellScope. config_of() turns INI text into an AppConfig for the server
// and card texts; its path is only a label, since the text is passed in directly.
AppConfig config_of(const std::string& text) {
    AppConfig c;
    config_parse(text, "/cfg/vorlyn.ini", c);
    return c;
}

class Hooks : public ::testing::Test {
protected:
    // Must stay declared before the two references: members are initialised in declaration order,
    // and both bind to objects inside scope.
    test::ShellScope scope;
    test::RecordingShell& shell = scope.shell;
    test::RecordingHooks& hooks = scope.hooks;
};

TEST_F(Hooks, SoundKindsAreClampedToTheToneTable) {
    const PauseHooks pause = pause_hooks();
    const SettingsPanel::Hooks panel = settings_hooks();
    // The kinds run from 0 to 3: -5 ends up as 0 and gives tone 15, and 9 ends up as 3 and gives
    // tone 21. The seventh recorded call is the panel's kind 1, which shares tone 47 with the
    // pause menu.
    for (int kind : {-5, 0, 1, 2, 3, 9}) pause.sound(kind);
    panel.sound(1);
    EXPECT_EQ(hooks.calls, (std::vector<std::string>{"se 15 2", "se 15 2", "se 47 2", "se 7 2", "se 21 2", "se 21 2",
                                                     "se 47 2"}));
}

TEST_F(Hooks, ServerAndCardTexts) {
    struct Case {
        const char* ini;
        const char* server;
        const char* card;
    };
    // An absent server, "off" and "none" all read as offline, even with enabled = on. With a
    // server and no card setting the card is on the server, and a missing access code shows as
    // "-". Switching the network off keeps the address and adds a suffix.
    const Case cases[] = {
        {"", "none (offline)", "~/.vorlyn/card.json"},
        {"[network]\nserver = off\nenabled = on\n", "none (offline)", "~/.vorlyn/card.json"},
        {"[network]\nserver = none\n[game]\ncard = none\n", "none (offline)", "built-in card (not saved)"},
        {"[network]\nserver = https://s.example\n", "https://s.example", "on the server (access code -)"},
        {"[network]\nserver = https://s.example\naccess_code = 1234\nenabled = off\n[game]\ncard = /c.json\n",
         "https://s.example  (offline mode)", "/c.json"},
        {"[network]\nserver = https://s.example\naccess_code = 1234\n", "https://s.example",
         "on the server (access code 1234)"},
    };
    for (const Case& c : cases) {
        const AppConfig config = config_of(c.ini);
        EXPECT_EQ(server_text(config), c.server) << c.ini;
        EXPECT_EQ(card_text(config), c.card) << c.ini;
    }
}

TEST_F(Hooks, LinkTexts) {
    // One link is built up step by step, so earlier fields stay set and each later state has to
    // win over them: the versus text replaces the list of machines although heard is still filled.
    VersusLinkNow link;
    EXPECT_EQ(link_text(link), "");
    link.relay = "relay.example:7000";
    EXPECT_EQ(link_text(link), "online (relay relay.example:7000)");
    link.relay.clear();
    link.machine = 1;
    link.group = 3;
    link.port = 50765;
    EXPECT_EQ(link_text(link), "machine 1, group 3, UDP 50765, not open");
    link.open = true;
    EXPECT_EQ(link_text(link), "machine 1, group 3, UDP 50765, no other PC heard");
    // One bit for each machine, counted from bit 0: 0b0101 has bits 0 and 2 set, hence "hears 0,
    // 2".
    link.heard = 0b0101;
    EXPECT_EQ(link_text(link), "machine 1, group 3, UDP 50765, hears 0, 2");
    link.versus = true;
    EXPECT_EQ(link_text(link), "machine 1, group 3, UDP 50765, in a versus");
    hooks.link = link;
    EXPECT_EQ(settings_hooks().link_text(), "machine 1, group 3, UDP 50765, in a versus");
}

TEST_F(Hooks, BindingPagesOpenThePauseMenuFirst) {
    G.play = true;
    G.replay.source_path = "drive.ini";
    // Held down beforehand so that the check after open_bindings() can see the key being released;
    // nothing else in this test lets go of it.
    G.keys_down[87] = true;
    const SettingsPanel::Hooks panel = settings_hooks();
    panel.open_bindings(2);
    EXPECT_FALSE(G.keys_down[87]);
    EXPECT_EQ(shell.calls, (std::vector<std::string>{"replay 14", "menu_show 0 0", "menu_show 3 1"}));
    shell.calls.clear();
    // The menu is already up from the first call, so each of these records its own page only,
    // without the replay call or "menu_show 0 0".
    panel.open_bindings(0);
    panel.open_bindings(5);
    EXPECT_EQ(shell.calls, (std::vector<std::string>{"menu_show 1 0", "menu_show 2 0"}));
}

TEST_F(Hooks, SavingInAFlowBatchNeedsANamedConfiguration) {
    const SettingsPanel::Hooks panel = settings_hooks();
    panel.save();
    // From here the run counts as a flow batch, and the second save must leave no "menu_save".
    // Setting test_config lets the third through, which makes two in all.
    G.flow_frames = 300;
    panel.save();
    G.test_config = true;
    panel.save();
    EXPECT_EQ(std::count(shell.calls.begin(), shell.calls.end(), "menu_save"), 2);
    panel.apply();
    EXPECT_EQ(hooks.calls, (std::vector<std::string>{"apply"}));
}

TEST_F(Hooks, TheConfigurationFolderIsOpened) {
    const SettingsPanel::Hooks panel = settings_hooks();
    G.config.file = "/home/p/.vorlyn/vorlyn.ini";
    panel.open_config_folder();
    // With no file name to take the folder from, the hook falls back to .vorlyn under HOME. The
    // two cases use different home folders, so neither result can pass for the other.
    G.config.file.clear();
    test::ScopedEnv home("HOME", "/home/q");
    panel.open_config_folder();
    EXPECT_EQ(hooks.calls, (std::vector<std::string>{"open /home/p/.vorlyn", "open /home/q/.vorlyn"}));
}

TEST_F(Hooks, MenuRequestsAreLeftForTheFlowStep) {
    const PauseHooks pause = pause_hooks();
    // The hook only leaves a number in g_menu_request, 1 for the title and 2 for retiring. It is a
    // single value and not a queue.
    pause.to_title();
    EXPECT_EQ(g_menu_request, 1);
    pause.retire();
    EXPECT_EQ(g_menu_request, 2) << "a second confirmation overwrites the first";
}

TEST_F(Hooks, SessionDescription) {
    // Without the flow: the default description.
    PauseSession s = pause_session();
    EXPECT_EQ(s.where, "");
    EXPECT_FALSE(s.in_race);
    EXPECT_EQ(s.title_state, 0);
    EXPECT_EQ(s.retire_state, 0);

    // The title screen: no card text, no title choice.
    G.use_flow = true;
    G.flow.screen_name = "attract";
    // The card gets a car first, so the empty card text below is due to the title screen and not
    // to an empty card.
    G.flow.context.card.cars.resize(1);
    s = pause_session();
    EXPECT_EQ(s.where, "Title screen");
    EXPECT_EQ(s.card, "");
    EXPECT_EQ(s.title_state, 0);

    struct Case {
        const char* screen;
        bool racing;
        const char* where;
    };
    // Only the screen name and the racing flag change between rows, so the differences in the text
    // come from those two. A screen that belongs to no mode, such as "card", gives "Menus" alone.
    const Case wheres[] = {{"ghost_select", false, "Ghost Battle  /  Menus"}, {"receive_stamp", false, "Ghost Battle  /  Menus"},
                           {"tune_up", false, "Story  /  Menus"},        {"ta_course", false, "Time Attack  /  Menus"},
                           {"intrusion_x", false, "Versus  /  Menus"},   {"card", false, "Menus"},
                           {"test_mode", false, "Test mode"},            {"results", true, "Story  /  In a race"}};
    for (const Case& c : wheres) {
        G.flow.screen_name = c.screen;
        G.racing = c.racing;
        EXPECT_EQ(pause_session().where, c.where) << c.screen;
    }

    // A card with a car: the car's name, else the driver's, and "(online)" with the network on.
    G.racing = false;
    G.flow.screen_name = "mode_select";
    // The recorded car name is still empty here, which is why the driver's name is shown.
    G.flow.context.card.driver = "RYO";
    EXPECT_EQ(pause_session().card, "Card: RYO");
    hooks.car_name = "FAIRLADY Z";
    hooks.online = true;
    EXPECT_EQ(pause_session().card, "Card: FAIRLADY Z  (online)");
    // The online flag is still set, yet guest play replaces the whole text, suffix included.
    G.flow.context.card_in = false;
    G.flow.context.guest_play = true;
    EXPECT_EQ(pause_session().card, "Guest play (no card)");

    // Title states from the flow's answer.
    hooks.title_answer = 0;
    hooks.title_reason = "Not during the store event.";
    s = pause_session();
    EXPECT_EQ(s.title_state, 2);
    EXPECT_EQ(s.title_note, "Not during the store event.");
    // The answer is still 0 here: a title already due after the results outranks the refusal. The
    // flag is cleared again so that the next 3 can come only from answer 2.
    G.title_after_results = true;
    EXPECT_EQ(pause_session().title_state, 3);
    G.title_after_results = false;
    hooks.title_answer = 2;
    EXPECT_EQ(pause_session().title_state, 3);
    hooks.title_answer = 1;
    EXPECT_EQ(pause_session().title_state, 1);
}

TEST_F(Hooks, TheRealPeersAskTheFlowForTheTitleAndTheCar) {
    // Takes the recording peers out, so the answers below are worked out from G.flow and no longer
    // from the fields of hooks.
    set_hook_peers(nullptr);
    G.use_flow = true;
    G.flow.context.card_in = true;
    G.flow.context.card.driver = "RYO";
    G.flow.context.card.cars.resize(2);
    // Only the second car has a name, so the expected text proves that car_index picks the car;
    // the first one would fall back to the driver.
    G.flow.context.card.cars[1].name = "FAIRLADY Z";
    G.flow.context.car_index = 1;
    G.flow.screen_name = "mode_select";
    PauseSession s = pause_session();
    EXPECT_EQ(s.card, "Card: FAIRLADY Z");
    EXPECT_EQ(s.title_state, 1);

    // Each place where the play must run on refuses with the flow's reason.
    struct Case {
        const char* screen;
        int mode;
        bool store_event;
        int rival_frames;
        const char* note;
    };
    // Each row sets all four inputs, so no refusal leaks into the next. For rival_frames -1 means
    // no challenger, while 0 already counts as one coming in.
    const Case refusals[] = {
        {"versus_wait", 4, false, -1, "Not during a versus."},
        {"ghost_select", 3, true, -1, "Not during the store event."},
        {"race", 3, false, 0, "A challenger is coming in."},
        {"game_over", 3, false, -1, "The play is ending: the title comes next."},
    };
    for (const Case& c : refusals) {
        G.flow.screen_name = c.screen;
        G.flow.context.mode = c.mode;
        G.flow.context.store_event = c.store_event;
        G.flow.rival_frames = c.rival_frames;
        s = pause_session();
        EXPECT_EQ(s.title_state, 2) << c.screen;
        EXPECT_EQ(s.title_note, c.note) << c.screen;
    }
    // After the results the title comes once they are saved.
    G.flow.screen_name = "results";
    G.flow.context.mode = 3;
    G.flow.context.store_event = false;
    G.flow.rival_frames = -1;
    G.flow.context.results_shown = true;
    EXPECT_EQ(pause_session().title_state, 3);
}

TEST_F(Hooks, RetiringIsRefusedWhereItWouldHurtOthers) {
    G.use_flow = true;
    G.flow.screen_name = "race";
    EXPECT_EQ(pause_session().retire_state, 0) << "no race";
    G.racing = true;
    PauseSession s = pause_session();
    EXPECT_TRUE(s.in_race);
    EXPECT_EQ(s.retire_state, 1);
    // Any number from 0 up would name a challenger's place; -1, set again below, means there is
    // none.
    G.flow.context.challenger = 2;
    s = pause_session();
    EXPECT_EQ(s.retire_state, 2);
    EXPECT_EQ(s.retire_note, "A challenger is coming in.");
    G.flow.context.challenger = -1;
    // The race's own play state at the picture's frame: from 3 on (its end) the race is over; a frame the
    // replay holds no state for leaves retiring open.
    G.replay.replay.play_states = {2, 2, 3, 8, -1};
    struct Row {
        double time;
        int state;
        const char* note;
    };
    // The time is cut down to a whole frame: 3.5 reads entry 3, which is 8, so the race is over,
    // whereas rounding up would reach the -1 and allow retiring. Time 4 finds that -1 and time 9
    // lies past the five entries, so both stay open.
    for (const Row& row : {Row{1, 1, ""}, Row{2, 2, "The race is over already."}, Row{3.5, 2, "The race is over already."},
                           Row{4, 1, ""}, Row{9, 1, ""}}) {
        G.replay.scene_time = row.time;
        s = pause_session();
        EXPECT_EQ(s.retire_state, row.state) << row.time;
        EXPECT_EQ(s.retire_note, row.note) << row.time;
    }
    G.replay.scene_time = 2;
    G.flow.context.challenger = 2;
    EXPECT_EQ(pause_session().retire_note, "A challenger is coming in.") << "the challenger is named first";
    // The challenger and the finished race are both still set, so this also fixes the order of the
    // reasons: versus first, then the challenger, then the race's end.
    G.flow.context.mode = 4;
    EXPECT_EQ(pause_session().retire_note, "Not in a versus: the other cabinets race on.");
    // Outranks all three refusals: retiring is then not offered at all, and the place reads "Event
    // scene" although racing is still true.
    G.event_scene_on = true;
    s = pause_session();
    EXPECT_EQ(s.retire_state, 0) << "not during an event scene";
    EXPECT_EQ(s.where, "Versus  /  Event scene");
}

}  // namespace
}  // namespace vl
