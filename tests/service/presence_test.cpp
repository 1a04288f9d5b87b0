// The machine report: its members in their fixed order, the settings without the input bindings, texts
// escaped once, and the game folder's state.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/config.h"
#include "data/folders.h"
#include "data/json.h"
#include "fixtures/fake_game.h"
#include "fixtures/temp_dir.h"
#include "service/presence.h"

namespace vl {
namespace {

using test::ScopedEnv;
using test::TempDir;

// Keeps the names in the order of the text, so comparing with a list checks the order and also
// catches missing or extra members.
std::vector<std::string> names_of(const JVal& object) {
    std::vector<std::string> names;
    for (const JMember& m : object.members) names.push_back(m.first);
    return names;
}

// The whole text must be one value: p.pos has to reach its end, so anything after the closing
// brace fails. EXPECT is used because an ASSERT cannot stand in a function that returns a value.
JVal parsed(const std::string& text) {
    JParse p{text};
    JVal v = p.value(0);
    EXPECT_TRUE(p.ok && p.pos == text.size()) << text;
    return v;
}

TEST(MachineReport, MembersSettingsAndEscapes) {
    TempDir home;
    ScopedEnv env("HOME", home.path());
    test::FakeGame game;
    set_game_root(game.root());
    set_machine_program_version("v9.8.7");
    AppConfig config;
    config.sections["pad"]["steer"] = "axis 0";
    config.sections["keys"]["up"] = "W";
    // Differs on purpose from the "5678" passed below: the argument belongs at the top of the
    // report, this one under settings.
    config.sections["network"]["access_code"] = "1234";
    // Holds a quote, a backslash, a tab, another control byte and UTF-8 text, so that a missing or
    // doubled escape shows.
    config.sections["game"]["note"] = std::string("q\"b\\t\tc\x01 日本");
    const std::string report = machine_info_json(config, "https://s.example/", "5678");
    // The game root is shared by the whole process. It is set back as soon as the report exists,
    // since a failing ASSERT below would leave the test early.
    set_game_root("");

    const JVal v = parsed(report);
    EXPECT_EQ(names_of(v), (std::vector<std::string>{"keychip", "server", "access_code", "program", "system", "settings"}));
    EXPECT_NE(report.find("\"server\":\"https://s.example/\",\"access_code\":\"5678\",\"program\":{"), std::string::npos);
    const JVal* program = v.member("program");
    ASSERT_TRUE(program);
    EXPECT_EQ(names_of(*program), (std::vector<std::string>{"platform", "built", "git", "package", "exe_dir",
                                                            "config_file", "data", "data_ok"}));
    EXPECT_NE(report.find("\"git\":\"v9.8.7\",\"package\":true,"), std::string::npos) << report;
    // The brace right after true also shows that no data_problem follows when the folder is a
    // game.
    EXPECT_NE(report.find("\"data\":\"" + game.root() + "\",\"data_ok\":true}"), std::string::npos) << report;

    const JVal* system = v.member("system");
    ASSERT_TRUE(system);
    EXPECT_EQ(names_of(*system), (std::vector<std::string>{"hostname", "model", "arch", "gpu", "screens", "locale", "os",
                                                           "cpu", "memory", "utc_offset_min", "local_time"}));
    // The ASSERT here lets the lines below follow these four members without checking the pointers
    // again.
    for (const char* part : {"gpu", "os", "cpu", "memory"}) {
        ASSERT_TRUE(system->member(part)) << part;
        EXPECT_EQ(system->member(part)->kind, JVal::kObject) << part;
    }
    EXPECT_EQ(names_of(*system->member("os")), (std::vector<std::string>{"name", "version", "build"}));
    const JVal* cpu = system->member("cpu");
    ASSERT_TRUE(cpu->member("cores")) << "always there, -1 when unknown";
    EXPECT_EQ(names_of(*cpu), (std::vector<std::string>{"threads", "brand", "cores"}))
        << "Linux gives no performance and efficiency core counts: both are left out";
    EXPECT_EQ(cpu->member("threads")->kind, JVal::kNumber);
    EXPECT_GT(system->member("memory")->member("total_mb")->number, 0);

    const JVal* settings = v.member("settings");
    ASSERT_TRUE(settings);
    // The order is by name and not by insertion: network was set before game above.
    EXPECT_EQ(names_of(*settings), (std::vector<std::string>{"game", "network"})) << "no pad, no keys";
    // The three closing braces end network, settings and the report, so settings is the last
    // member.
    EXPECT_NE(report.find("\"settings\":{\"game\":{\"note\":\"q\\\"b\\\\t\\tc\\u0001 日本\"},"
                          "\"network\":{\"access_code\":\"1234\"}}}"),
              std::string::npos)
        << report;
    // Reading the note back gives the original bytes, which shows that it was escaped exactly
    // once.
    EXPECT_EQ(settings->member("game")->member("note")->text, config.sections["game"]["note"]);
}

// The locale comes through a 64-byte buffer: a longer identifier is cut to 63 bytes.
TEST(MachineReport, ALongLocaleIsCutTo63Bytes) {
    TempDir home;
    ScopedEnv env("HOME", home.path());
    // LC_ALL and LC_MESSAGES take precedence over LANG, so both are cleared to let the long name
    // below count.
    ScopedEnv all("LC_ALL", std::nullopt);
    ScopedEnv messages("LC_MESSAGES", std::nullopt);
    // 3 + 97 = 100 bytes, well over the buffer. Of its 64 bytes one goes to the terminator, so
    // "xx_" and 60 of the Ys remain.
    const std::string name = "xx_" + std::string(97, 'Y');
    ScopedEnv lang("LANG", name + ".UTF-8");
    const JVal v = parsed(machine_info_json(AppConfig{}, "", ""));
    const JVal* system = v.member("system");
    ASSERT_TRUE(system && system->member("locale"));
    EXPECT_EQ(system->member("locale")->text, name.substr(0, 63));
}

TEST(MachineReport, AFolderThatIsNotTheGameNamesItsProblem) {
    TempDir home, elsewhere;
    ScopedEnv env("HOME", home.path());
    // The folder exists but is empty, so what is tested is a folder without the game, not a
    // missing one.
    set_game_root(elsewhere.path());
    const std::string report = machine_info_json(AppConfig{}, "", "");
    set_game_root("");
    const JVal v = parsed(report);
    const JVal* program = v.member("program");
    ASSERT_TRUE(program);
    // The problem text comes directly after data_ok and is there in this case, unlike in the
    // report on a proper game folder.
    EXPECT_NE(report.find("\"data_ok\":false,\"data_problem\":\""), std::string::npos) << report;
    ASSERT_TRUE(program->member("data_problem"));
    EXPECT_FALSE(program->member("data_problem")->text.empty());
    // A configuration without sections still gives the settings member, as an empty object; the
    // second brace ends the report.
    EXPECT_NE(report.find("\"settings\":{}}"), std::string::npos) << report;
}

}  // namespace
}  // namespace vl
