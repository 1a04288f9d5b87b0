#include <gtest/gtest.h>

#include "app/startup_steps.h"
#include "flow/card/card_identity.h"
#include "config/config.h"
#include "flow/card/card_files.h"
#include "fixtures/temp_dir.h"

namespace vl {
namespace {

AppConfig parsed(const std::string& text, const std::string& file = "/cfg/vorlyn.ini") {
    AppConfig c;
    config_parse(text, file, c);
    return c;
}

TEST(StartupSteps, GameFolderMessageAndWhenItIsFatal) {
    EXPECT_EQ(game_folder_message("R", {"/a (--data)", "/b"}, "/h/.vorlyn/vorlyn.ini"),
              "R.\nLooked at:\n  /a (--data)\n  /b\nGive it with --data DIR, the ORVT_ROOT environment variable, or "
              "\"data = DIR\" under [game] in /h/.vorlyn/vorlyn.ini.");

    StartOptions plain, check, info;
    check.check_data = true;
    info.machine_info = true;
    const std::string not_found = "the game data (...) was not found";
    struct Case {
        std::string reason;
        bool play, headless;
        const StartOptions* options;
        bool fatal;
    };
    const Case cases[] = {
        {not_found, true, false, &plain, false},  // the first-start prompt
        {"--data names /x, which ...", true, false, &plain, true},
        {"ORVT_ROOT names /x, which ...", true, false, &plain, true},
        {"[game] data in /c names /x, which ...", true, false, &plain, false},
        {not_found, false, false, &plain, true},
        {not_found, true, true, &plain, true},
        {not_found, true, false, &check, true},
        {not_found, true, false, &info, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(game_folder_fatal(c.reason, c.play, c.headless, *c.options), c.fatal)
            << c.reason << " play " << c.play << " headless " << c.headless;
}

TEST(StartupSteps, QuietRunsPlayOfflineOnTheUsersOwnServer) {
    struct Case {
        std::string text;
        bool quiet, test_config, allow, offline;
    };
    const std::string server = "[network]\nserver = http://s\n";
    const Case cases[] = {
        {server, true, false, false, true},
        {server, false, false, false, false},
        {server, true, true, false, false},
        {server, true, false, true, false},
        {"[network]\nserver =\n", true, false, false, false},
    };
    for (const Case& c : cases) {
        AppConfig config = parsed(c.text);
        EXPECT_EQ(quiet_run_offline(config, c.quiet, c.test_config, c.allow), c.offline) << c.text;
        if (c.offline) {
            EXPECT_FALSE(config.has("network", "server"));
            EXPECT_EQ(config.get("network", "enabled"), "off");
        } else {
            EXPECT_EQ(config.get("network", "server"), parsed(c.text).get("network", "server"));
        }
    }
}

TEST(StartupSteps, LanLinkFromVersus) {
    net::LinkConfig link;
    ASSERT_TRUE(link_config_from(parsed("[versus]\nnode = 2\npeer = a, b,,c \ninterface = 10.0.0.2\n"), link));
    EXPECT_EQ(link.node, 2);
    EXPECT_EQ(link.group, 1);
    EXPECT_EQ(link.port, 50765);
    EXPECT_TRUE(link.multicast);
    EXPECT_EQ(link.peers, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(link.interface, "10.0.0.2");
    EXPECT_EQ(link.relay, "");

    ASSERT_TRUE(link_config_from(parsed("[versus]\nrelay = r.example:7\nroom = 9\ngroup = 4x\nport = x\nmulticast = off\n"), link));
    EXPECT_EQ(link.node, -1) << "no node: the relay alone";
    EXPECT_EQ(link.relay, "r.example:7");
    EXPECT_EQ(link.room, "9");
    EXPECT_EQ(link.group, 4) << "leading digits, like atoi";
    EXPECT_EQ(link.port, 0);
    EXPECT_FALSE(link.multicast);
    EXPECT_TRUE(link.peers.empty());

    net::LinkConfig untouched;
    untouched.port = 1234;
    EXPECT_FALSE(link_config_from(parsed("[versus]\nrelay = off\npeer = a\n"), untouched));
    EXPECT_FALSE(link_config_from(parsed("[versus]\nnode =\n"), untouched));
    EXPECT_EQ(untouched.port, 1234);
    ASSERT_TRUE(link_config_from(parsed("[versus]\nnode = 0\nrelay = off\n"), link));
    EXPECT_EQ(link.node, 0);
    EXPECT_EQ(link.relay, "");
}

TEST(StartupSteps, CardFileChoice) {
    test::TempDir home;
    test::ScopedEnv env("HOME", home.path());
    struct Case {
        std::string text;
        bool by_code;
        std::string file;
    };
    const Case cases[] = {
        {"[game]\ncard =\n", true, ""},
        {"", true, ""},
        {"[game]\ncard = none\n", false, "none"},
        {"[game]\ncard = mine.json\n", false, "/cfg/mine.json"},
        // The older single card file, however it is written, is the card of the access code.
        {"[game]\ncard = ~/.vorlyn/../.vorlyn/card.json\n", true, ""},
        {"[game]\ncard = " + card_file_default() + "\n", true, ""},
    };
    for (const Case& c : cases) {
        const CardChoice choice = card_choice(parsed(c.text));
        EXPECT_EQ(choice.by_code, c.by_code) << c.text;
        EXPECT_EQ(choice.file, c.file) << c.text;
    }
}

TEST(StartupSteps, DrivingTemplateChoice) {
    const AppConfig relative = parsed("[game]\ndrive_template = t/drive.bin\n", "/a/b/vorlyn.ini");
    const AppConfig builtin = parsed("[game]\ndrive_template = builtin\n");
    const AppConfig none = parsed("");
    EXPECT_EQ(drive_template_choice("", relative), "/a/b/t/drive.bin") << "resolved against the file's folder";
    EXPECT_EQ(drive_template_choice("x/y.bin", relative), "x/y.bin") << "the command line's is taken as given";
    EXPECT_EQ(drive_template_choice("", builtin), ":builtin:");
    EXPECT_EQ(drive_template_choice("builtin", relative), ":builtin:");
    EXPECT_EQ(drive_template_choice("", none), "");
}

TEST(StartupSteps, LauncherFirst) {
    const AppConfig shown = parsed(""), hidden = parsed("[launcher]\nshow = off\n");
    struct Case {
        int launcher;
        bool developer;
        const AppConfig* config;
        bool shift, first;
    };
    const Case cases[] = {
        {-1, false, &shown, false, true},  {-1, false, &hidden, false, false}, {-1, false, &hidden, true, true},
        {1, false, &hidden, false, true},  {1, true, &hidden, false, true},    {0, false, &shown, true, false},
        {-1, true, &shown, true, false},
    };
    for (const Case& c : cases) {
        StartOptions o;
        o.launcher = c.launcher;
        o.developer = c.developer;
        EXPECT_EQ(launcher_first(o, *c.config, c.shift), c.first)
            << "launcher " << c.launcher << " developer " << c.developer << " shift " << c.shift;
    }
}

TEST(StartupSteps, HideCode) {
    EXPECT_EQ(hide_code("/h/cards/12345678901234567890.json", "12345678901234567890"), "/h/cards/...7890.json");
    EXPECT_EQ(hide_code("/h/mine.json", "12345678901234567890"), "/h/mine.json");
    EXPECT_EQ(hide_code("a1234b1234", "1234"), "a...1234b...1234");
    EXPECT_EQ(hide_code("text", ""), "text");
}

}  // namespace
}  // namespace vl
