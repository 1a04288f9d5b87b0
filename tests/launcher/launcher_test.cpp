// The launcher object without a window: opening on a configuration, focus rows and moves, the dice and
// Undo, typing in the card field, Escape, Start with its refusals and warning, saving the choice, the
// controller's edges and auto-repeat, the planning of server checks, both passports, and the saved-cards
// page with what it writes; the update action's failed restart; the texts drawn for a missing server and
// driver name; the borders and separators on whole pixels at every window size.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "config/config.h"
#include "fixtures/http_server.h"
#include "fixtures/release_kit.h"
#include "fixtures/temp_dir.h"
#include "fixtures/zip_writer.h"
#include "flow/card/card.h"
#include "flow/card/card_files.h"
#include "flow/card/card_identity.h"
#include "launcher/launcher.h"
#include "launcher/launcher_kit.h"
#include "overlay/overlay.h"
#include "platform/gfx.h"
#include "service/release_check.h"
#include "service/updater.h"
#include "ui/utf8_codes.h"

namespace vl {
namespace {

namespace fs = std::filesystem;
using test::read_text;
using test::ScopedEnv;
using test::TempDir;

const std::string kDefault = "58316209475831620947";
const std::string kOther = "12345678901234567890";

window::Event key_down(int code, uint32_t mods = 0, bool repeat = false) {
    window::Event e;
    e.type = window::EventType::key_down;
    e.key_code = code;
    e.modifiers = mods;
    e.key_repeat = repeat;
    return e;
}

window::Event typed(char c) {
    window::Event e;
    e.type = window::EventType::char_;
    e.char_code = static_cast<uint32_t>(c);
    return e;
}

class LauncherTest : public ::testing::Test {
protected:
    LauncherTest() : env_home("HOME", home.path()), env_quiet("VL_QUIET_WINDOW", "1"), env_car("VL_MENU_CAR", "0") {}

    AppConfig config(const std::string& text) {
        AppConfig c;
        config_parse(text, ini(), c);
        test::write_text(ini(), text);
        return c;
    }
    std::string ini() const { return home.file("vorlyn.ini"); }
    // Opens `l` on the configuration text, capturing the log.
    std::string open(Launcher& l, const std::string& text, const std::string& card_file = "") {
        testing::internal::CaptureStderr();
        l.open(config(text), ini(), card_file);
        return testing::internal::GetCapturedStderr();
    }
    static void write_card(const std::string& path, const FlowCard& card) { ASSERT_TRUE(card_save(path, card)); }

    TempDir home;
    ScopedEnv env_home, env_quiet, env_car;
};

TEST(LauncherKit, ServerAddressesAndHomePaths) {
    const struct {
        std::string in, normal, host;
    } cases[] = {
        {"", "", ""},
        {" \t \t", "", ""},
        {" host:8080/ ", "https://host:8080", "host:8080"},
        {"http://h:1//", "http://h:1", "h:1"},
        {"https://h/path/", "https://h/path", "h/path"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(launcher_kit::normalize_server(c.in), c.normal) << "[" << c.in << "]";
        EXPECT_EQ(launcher_kit::host_of(launcher_kit::normalize_server(c.in)), c.host) << "[" << c.in << "]";
    }
    ScopedEnv home("HOME", "/home/u");
    EXPECT_EQ(launcher_kit::home_short("/home/u/.vorlyn/vorlyn.ini"), "~/.vorlyn/vorlyn.ini");
    EXPECT_EQ(launcher_kit::home_short("/home/user2/x"), "~ser2/x");  // a text prefix, as specified
    EXPECT_EQ(launcher_kit::home_short("/other"), "/other");
    EXPECT_EQ(launcher_kit::log_path("/h/cards/" + kOther + ".json", kOther), "/h/cards/...7890.json");
}

TEST_F(LauncherTest, OpenChoosesTheCardNumberAsTheConfigurationAndCardFilesSay) {
    {
        Launcher l;
        const std::string log = open(l, "[network]\n");
        EXPECT_TRUE(valid_access_code(l.card_text));
        EXPECT_NE(l.card_text, kDefault);
        EXPECT_NE(log.find("launcher: no card number saved: a new one of its own\n"), std::string::npos) << log;
        EXPECT_EQ(l.chip_text, chip_id_for(l.card_text));
        EXPECT_EQ(l.mode, 0);
        EXPECT_EQ(l.focused, Launcher::kOffline);
    }
    write_card(card_file_for(kDefault), FlowCard());
    {
        Launcher l;
        const std::string log = open(l, "[network]\nserver = none\n");
        EXPECT_EQ(l.card_text, kDefault);
        EXPECT_NE(log.find("launcher: no card number saved: the default card (its progress is here)\n"),
                  std::string::npos);
        EXPECT_NE(log.find("launcher: open (saved: offline, server , card ...0947 / ...9152, offline card "),
                  std::string::npos)
            << log;
        EXPECT_EQ(log.find(kDefault), std::string::npos) << "the number is never logged whole\n" << log;
    }
    {
        Launcher l;
        open(l, "[network]\nserver = http://127.0.0.1:1\naccess_code = 1234567890123456789\nchip_id = VLX\n");
        EXPECT_EQ(l.card_text, kDefault);
        EXPECT_EQ(l.chip_text, chip_id_for(kDefault));
        EXPECT_EQ(l.mode, 1);
        EXPECT_EQ(l.focused, Launcher::kOnline);
        EXPECT_EQ(l.server_text, "http://127.0.0.1:1");
    }
}

TEST_F(LauncherTest, RowsAndMovesFollowTheModeAndTheUndoNumber) {
    Launcher l;
    open(l, "[network]\naccess_code = " + kOther + "\n");
    using V = std::vector<std::vector<Launcher::Item>>;
    EXPECT_EQ(l.rows(), (V{{0, 1}, {4, 11, 5}, {8, 7}}));
    l.move(1, 0);
    EXPECT_EQ(l.focused, Launcher::kStart);  // down from a tile jumps to Start
    l.move(-1, 0);
    EXPECT_EQ(l.focused, Launcher::kCardField);  // offline: up from Start is the card field
    l.move(0, 1);
    EXPECT_EQ(l.focused, Launcher::kCards);
    l.move(0, 5);
    EXPECT_EQ(l.focused, Launcher::kDice);  // clamped to the row

    l.focus(Launcher::kOnline);
    EXPECT_EQ(l.rows(), (V{{0, 1}, {4, 11, 5}, {2, 3}, {8, 7}}));
    l.focus(Launcher::kStart);
    l.move(-1, 0);
    EXPECT_EQ(l.focused, Launcher::kServerField);
    l.move(-1, 0);
    EXPECT_EQ(l.focused, Launcher::kCardField);
    l.move(-1, 0);
    EXPECT_EQ(l.focused, Launcher::kOnline);

    // Tab runs through the controls without the other mode's tile; Shift+Tab goes back.
    std::vector<Launcher::Item> seen;
    for (int i = 0; i < 8; ++i) {
        l.event(key_down(key::kTab), -1, -1);
        seen.push_back(l.focused);
    }
    EXPECT_EQ(seen, (std::vector<Launcher::Item>{4, 11, 5, 2, 3, 8, 7, 1}));
    l.event(key_down(key::kTab, kModShift), -1, -1);
    EXPECT_EQ(l.focused, Launcher::kStart);
}

TEST_F(LauncherTest, DiceUndoAndTypingKeepThePreviousNumber) {
    Launcher l;
    open(l, "[network]\naccess_code = " + kOther + "\n");
    testing::internal::CaptureStderr();
    l.activate(Launcher::kDice);
    EXPECT_TRUE(l.dialog);
    l.event(key_down(key::kRight), -1, -1);
    EXPECT_EQ(l.dialog_choice, Launcher::kNewNumber);
    l.event(key_down(key::kEnter), -1, -1);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(l.dialog);
    const std::string random = l.card_text;
    EXPECT_NE(random, kOther);
    EXPECT_TRUE(valid_access_code(random));
    EXPECT_EQ(l.previous_card, kOther);
    EXPECT_EQ(l.rows()[1].back(), Launcher::kUndo);
    EXPECT_EQ(l.notice.find("New card number "), 0u) << l.notice;
    EXPECT_NE(log.find("launcher: new card number ..." + random.substr(16) + " (was ...7890)"), std::string::npos) << log;

    l.undo();
    EXPECT_EQ(l.card_text, kOther);
    EXPECT_EQ(l.notice, "Card number back to 1234 5678 9012 3456 7890");
    l.undo();
    EXPECT_EQ(l.card_text, random);

    // The first keystroke after focusing the field keeps the number shown then; later ones do not.
    l.previous_card.clear();
    l.focus(Launcher::kOffline);
    l.focus(Launcher::kCardField);
    l.event(key_down(key::kBackspace), -1, -1);  // the whole number is selected: it goes
    EXPECT_EQ(l.card_text, "");
    EXPECT_EQ(l.previous_card, random);
    for (char c : kOther) l.event(typed(c), -1, -1);
    EXPECT_EQ(l.card_text, kOther);
    EXPECT_EQ(l.chip_text, l.saved.chip_id);  // the configured number keeps the configured chip id
    EXPECT_EQ(l.previous_card, random);
    EXPECT_EQ(l.offline_passport->state, Launcher::Passport::new_card);
}

TEST_F(LauncherTest, EscapeLeavesAFieldThenQuitsOnTheSecondPressWithinThreeSeconds) {
    Launcher l;
    open(l, "[network]\naccess_code = " + kOther + "\n");
    l.focus(Launcher::kCardField);
    l.clock = 10;
    l.escape();
    EXPECT_EQ(l.focused, Launcher::kOffline);
    l.escape();
    EXPECT_EQ(l.notice, "Press Esc again to quit");
    EXPECT_FALSE(l.quit);
    l.clock = 13.5;  // too late: only the notice again
    l.escape();
    EXPECT_FALSE(l.quit);
    l.clock = 14;
    l.escape();
    EXPECT_TRUE(l.quit);
}

TEST_F(LauncherTest, StartRefusesBadNumbersAndAMissingServerAndWarnsOnceForAServerNotAnswering) {
    Launcher l;
    open(l, "[game]\nx = 1\n[network]\nserver = http://127.0.0.1:1\naccess_code = " + kOther + "\n");
    l.card_text = "123456789012";
    l.start();
    EXPECT_FALSE(l.started);
    EXPECT_EQ(l.notice, "A card number has 20 digits");
    EXPECT_EQ(l.focused, Launcher::kCardField);
    l.card_text = kOther;

    l.server_text = "  ";
    l.start();
    EXPECT_EQ(l.notice, "Type the server's address first");
    EXPECT_EQ(l.focused, Launcher::kServerField);

    l.server_text = " 127.0.0.1:1/ ";
    l.changed(true);  // a check is due and none answered
    l.start();
    EXPECT_FALSE(l.started);
    EXPECT_EQ(l.notice, "Still checking the server. Start again to play anyway.");
    l.focus(Launcher::kOffline);  // switching modes clears the warning
    l.focus(Launcher::kOnline);
    EXPECT_FALSE(l.warned);
    {
        std::lock_guard<std::mutex> lock(l.check->mutex);
        l.check->result.state = Launcher::Result::kFailed;
    }
    l.start();
    EXPECT_EQ(l.notice, "The server does not answer: Start again to play anyway.");
    testing::internal::CaptureStderr();
    l.start();
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(l.started);
    EXPECT_TRUE(l.choice.online);
    EXPECT_EQ(l.choice.server, "https://127.0.0.1:1");
    EXPECT_EQ(l.choice.card_file, card_file_for(kOther));
    EXPECT_NE(log.find("launcher: start online (server https://127.0.0.1:1, card ...7890 / ..."), std::string::npos);
    EXPECT_NE(log.find(", server not answering)\n"), std::string::npos) << log;
    // The start is remembered in the saved cards list with the normalised server.
    const std::string list = read_text(home.file(".vorlyn/cards.json")).value_or("");
    EXPECT_NE(list.find("\"last_mode\": \"https://127.0.0.1:1\""), std::string::npos) << list;

    ASSERT_TRUE(l.save(nullptr));
    const std::string written = read_text(ini()).value_or("");
    EXPECT_NE(written.find("[game]\nx = 1\n"), std::string::npos) << written;
    EXPECT_NE(written.find("enabled = on"), std::string::npos) << written;
    EXPECT_NE(written.find("server = https://127.0.0.1:1"), std::string::npos) << written;
    EXPECT_NE(written.find("access_code = " + kOther), std::string::npos) << written;
}

TEST_F(LauncherTest, AnOfflineStartKeepsTheSavedServerAndAnAnsweredServerStartsAtOnce) {
    {
        Launcher l;
        open(l, "[network]\nserver = http://127.0.0.1:1\nenabled = off\naccess_code = " + kOther + "\n");
        l.activate(Launcher::kStart);
        ASSERT_TRUE(l.started);
        EXPECT_FALSE(l.choice.online);
        ASSERT_TRUE(l.save(nullptr));
        const std::string written = read_text(ini()).value_or("");
        EXPECT_NE(written.find("server = http://127.0.0.1:1"), std::string::npos) << written;
        EXPECT_NE(written.find("enabled = off"), std::string::npos) << written;
        l.config_path = home.path();  // a folder: the file cannot be written
        std::string report;
        EXPECT_FALSE(l.save(&report));
        EXPECT_EQ(report, "could not write " + l.config_path);
    }
    Launcher l;
    open(l, "[network]\nserver = http://127.0.0.1:1\naccess_code = " + kOther + "\n");
    {
        std::lock_guard<std::mutex> lock(l.check->mutex);
        l.check->result.state = Launcher::Result::kAnswered;
        l.check->result_number = l.check_number;
    }
    l.start();
    EXPECT_TRUE(l.started);
    EXPECT_TRUE(l.choice.online);
}

TEST_F(LauncherTest, ControllerConfirmsOnReleaseGoesBackOnPressAndRepeatsHeldDirections) {
    Launcher l;
    open(l, "[network]\naccess_code = " + kOther + "\n");
    PadRaw pad;
    pad.connected = true;
    pad.pad_buttons[11] = 1;  // d-pad down held
    std::vector<Launcher::Item> at;
    for (double t : {0.0, 0.2, 0.401, 0.45, 0.522, 0.643}) {
        l.focus(Launcher::kOffline);
        const Launcher::Item before = l.focused;
        l.pad(pad, t);
        at.push_back(l.focused != before ? 1 : 0);
    }
    EXPECT_EQ(at, (std::vector<Launcher::Item>{1, 0, 1, 0, 1, 1}));
    pad.pad_buttons[11] = 0;
    l.pad(pad, 1.0);

    l.focus(Launcher::kDice);
    pad.pad_buttons[0] = 1;  // A: nothing until it is released
    l.pad(pad, 2.0);
    EXPECT_FALSE(l.dialog);
    pad.pad_buttons[0] = 0;
    l.pad(pad, 2.1);
    EXPECT_TRUE(l.dialog);
    pad.pad_buttons[7] = 1;  // Start does nothing while the dialog is open
    l.pad(pad, 2.2);
    pad.pad_buttons[7] = 0;
    l.pad(pad, 2.3);
    EXPECT_FALSE(l.started);
    pad.pad_buttons[1] = 1;  // B acts when pressed
    l.pad(pad, 2.4);
    EXPECT_FALSE(l.dialog);
    pad.pad_buttons[1] = 0;
    l.pad(pad, 2.5);
    pad.pad_buttons[7] = 1;
    l.pad(pad, 2.6);
    pad.pad_buttons[7] = 0;
    l.pad(pad, 2.7);
    EXPECT_TRUE(l.started);
}

TEST_F(LauncherTest, ChecksStartAtOpenAfterEditsAndAfterAnswersOrFailures) {
    Launcher l;
    open(l, "[network]\naccess_code = " + kOther + "\n");
    ASSERT_TRUE(l.server_text.empty());
    l.tick(1.0);  // the first step after opening checks; without a server no thread starts
    EXPECT_EQ(l.next_check, 0);
    {
        std::lock_guard<std::mutex> lock(l.check->mutex);
        EXPECT_EQ(l.check->result.state, Launcher::Result::kNone);
        EXPECT_EQ(l.check->result_number, l.check_number);
        l.check->result.state = Launcher::Result::kFailed;  // as a failed check publishes
    }
    l.tick(2.0);
    EXPECT_DOUBLE_EQ(l.next_check, 7.0);  // five seconds after a failure
    l.clock = 3.0;
    l.changed(false);
    EXPECT_DOUBLE_EQ(l.next_check, 3.5);  // half a second after an edit
    l.activate(Launcher::kCheckAgain);
    EXPECT_DOUBLE_EQ(l.next_check, 3.0);  // at once
    const uint32_t before = l.check_number;
    l.tick(3.0);
    EXPECT_EQ(l.check_number, before + 1);
    {
        std::lock_guard<std::mutex> lock(l.check->mutex);
        l.check->result.state = Launcher::Result::kAnswered;
    }
    l.tick(4.0);
    EXPECT_DOUBLE_EQ(l.next_check, 19.0);  // fifteen seconds after an answer
}

TEST_F(LauncherTest, OfflinePassportReadsTheCardFileOrSaysWhatItIs) {
    FlowCard card;
    card.driver = "RYO";
    card.play_count = 12;
    card.cars.resize(2);
    card.cars[0].player_car = "PLC_A";
    card.cars[0].play_count = 5;
    card.cars[0].title = "Two\nlines";
    card.cars[1].player_car = "PLC_B";
    card.cars[1].play_count = 5;
    write_card(card_file_for(kOther), card);
    {
        Launcher l;
        open(l, "[network]\naccess_code = " + kOther + "\n");
        const Launcher::Passport& p = *l.offline_passport;
        EXPECT_EQ(p.state, Launcher::Passport::known);
        EXPECT_EQ(p.driver, "RYO");
        EXPECT_EQ(p.cars, 2);
        EXPECT_EQ(p.plays, 12);
        EXPECT_EQ(p.car.player_car, "PLC_A");  // the first of equal play counts
        EXPECT_EQ(p.car_name, "PLC_A");        // no car sheet: the model id
        EXPECT_EQ(p.title, "Two lines");
        EXPECT_EQ(p.place, "~/.vorlyn/cards/" + kOther + ".json");
        EXPECT_FALSE(p.last_played.empty());
        EXPECT_EQ(p.car_key().rfind("PLC_A|", 0), 0u) << p.car_key();
    }
    test::write_text(card_file_for(kOther), "{not a card");
    {
        Launcher l;
        open(l, "[network]\naccess_code = " + kOther + "\n");
        EXPECT_EQ(l.offline_passport->state, Launcher::Passport::unreadable);
        EXPECT_FALSE(l.offline_passport->error.empty());
    }
    {
        Launcher l;
        open(l, "[network]\naccess_code = " + kOther + "\n", "none");
        EXPECT_EQ(l.offline_passport->state, Launcher::Passport::built_in);
        EXPECT_EQ(l.offline_passport->place, "Built-in test card ([game] card = none): nothing is saved");
        EXPECT_EQ(l.offline_file(), "");
    }
    {
        // [game] card names a file: a 7-digit number still reads it, the online passport says bad number.
        Launcher l;
        write_card(home.file("mine.json"), card);
        open(l, "[network]\naccess_code = " + kOther + "\n", home.file("mine.json"));
        l.card_text = "1234567";
        l.read_offline();
        EXPECT_EQ(l.offline_passport->state, Launcher::Passport::known);
        l.offscreen();
        EXPECT_EQ(l.online_passport->state, Launcher::Passport::bad_number);
    }
}

// A card file that is a relative link into another folder (a card kept in a synced folder): the passport
// reads it through the link, and saving the card replaces the file it points to; the link stays.
TEST_F(LauncherTest, ACardFileThatIsALinkIsReadAndSavedThroughIt) {
    FlowCard card;
    card.driver = "RYO";
    card.play_count = 3;
    write_card(home.file("sync/card.json"), card);
    const std::string path = card_file_for(kOther);
    fs::create_directories(fs::path(path).parent_path());
    fs::create_symlink("../../sync/card.json", path);
    Launcher l;
    open(l, "[network]\naccess_code = " + kOther + "\n");
    ASSERT_EQ(l.offline_passport->state, Launcher::Passport::known);
    EXPECT_EQ(l.offline_passport->plays, 3);

    card.play_count = 4;
    ASSERT_TRUE(card_save(path, card));
    EXPECT_TRUE(fs::is_symlink(path));
    EXPECT_EQ(fs::read_symlink(path), "../../sync/card.json");
    FlowCard back;
    ASSERT_TRUE(card_load(home.file("sync/card.json"), back, nullptr, nullptr));
    EXPECT_EQ(back.play_count, 4);
    EXPECT_EQ(std::distance(fs::directory_iterator(home.file("sync")), fs::directory_iterator{}), 1)
        << "no temporary file left";
}

// A signed release v0.2.28 on a loopback feed, whose package holds a program this machine cannot run, and the
// environment of a v0.2.27 that may update itself in the home folder's opt/vorlyn. `package_stall` at 0 or
// more: that many bytes of the package go out, then nothing.
struct UpdateFeed {
    explicit UpdateFeed(const TempDir& home, int64_t package_stall = -1)
        : root(home.file("opt/vorlyn")), stall(package_stall) {
        test::ZipWriter z;
        z.add("vorlyn-0.2.28/bin/vorlyn", "no program for this machine");
        test::ZipEntryOptions stored;
        stored.method = 0;
        z.add("vorlyn-0.2.28/share/filler", std::string(size_t(3) << 20, 'f'), stored);
        z.finish();
        package = z.bytes();
        manifest = "{\"version\":\"v0.2.28\",\"files\":[{\"name\":\"" + std::string(kPackage) +
                   "\",\"size\":" + std::to_string(package.size()) + ",\"sha512\":\"" + test::sha512_hex(package) +
                   "\"}]}";
        signature = key.sign(manifest);
        test::write_text(root + "/bin/vorlyn", "old program");
        updater_reset();
    }
    ~UpdateFeed() { updater_reset(); }
    // The release as the launcher's run's check publishes it.
    UpdateInfo checked() const {
        UpdateInfo current;
        current.current = "v0.2.27";
        return detail::release_check_ask(release_feed_url(), current, true, nullptr);
    }

    static constexpr const char* kPackage = "vorlyn-linux-x86_64-0.2.28.zip";
    const std::string root;
    const int64_t stall;
    std::string package, manifest, signature;
    test::SigningKey key;
    test::HttpServer server{[this](const test::HttpRequest& r) {
        test::HttpReply reply;
        reply.content_type = "application/octet-stream";
        if (r.path == "/feed") {
            reply.body = test::release_answer("v0.2.28", "https://example.invalid/r", "",
                                              {{kPackage, server.url() + "/pkg"},
                                               {"vorlyn-update.json", server.url() + "/manifest"},
                                               {"vorlyn-update.json.sig", server.url() + "/sig"}});
        } else if (r.path == "/manifest") {
            reply.body = manifest;
        } else if (r.path == "/sig") {
            reply.body = signature;
        } else if (r.path == "/pkg") {
            reply.body = package;
            reply.stall_after = stall;
        } else {
            reply.status = 404;
        }
        return reply;
    }};
    ScopedEnv no_proxy{"no_proxy", "127.0.0.1"}, version{"VL_UPDATE_VERSION", "v0.2.27"},
        root_env{"VL_UPDATE_ROOT", root}, key_env{"VL_UPDATE_KEY", key.public_hex()},
        feed{"VL_UPDATE_URL", server.url() + "/feed"}, no_restart{"VL_UPDATE_NO_RESTART", std::nullopt};
};

// The update box's action with a signed release on a loopback feed whose program this machine cannot run: the
// first press installs it, the second restarts into it, which fails: the notice says so for 8 seconds and the
// launcher stays open.
TEST_F(LauncherTest, ARestartIntoAnInstalledUpdateThatFailsSaysSoAndStaysOpen) {
    UpdateFeed feed(home);
    const std::string& root = feed.root;
    Launcher l;
    open(l, "[network]\nupdate_check = off\n");
    ASSERT_TRUE(feed.checked().newer);
    ASSERT_TRUE(l.update_self());
    testing::internal::CaptureStderr();
    l.activate(Launcher::kUpdateAction);
    UpdaterStatus s = updater_status();
    for (int i = 0; i < 6000 && s.state == 1; ++i) {  // a minute: only a worker that hangs reaches it
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        s = updater_status();
    }
    ASSERT_EQ(s.state, 2) << s.stage << ": " << s.detail;
    l.clock = 5;
    l.activate(Launcher::kUpdateAction);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("update: restart " + root + ": could not start it\n"), std::string::npos) << log;
    EXPECT_EQ(l.notice, "Could not start the new version: start vorlyn again.");
    EXPECT_EQ(l.notice_until, 13);
    EXPECT_FALSE(l.quit);
    EXPECT_EQ(updater_status().state, 2) << "a later press tries the restart again";
}

TEST_F(LauncherTest, OnlinePassportComesFromTheServerCheckWithItsValuesClamped) {
    Launcher l;
    open(l, "[network]\nserver = http://127.0.0.1:1\naccess_code = " + kOther + "\n");
    l.offscreen();
    EXPECT_EQ(l.online_passport->state, Launcher::Passport::looking_up);
    {
        std::lock_guard<std::mutex> lock(l.check->mutex);
        Launcher::Result& r = l.check->result;
        r.state = Launcher::Result::kAnswered;
        r.looked_up = true;
        r.known = 1;
        r.driver = "SERVER";
        r.cars = 3;
        r.crowns = 2;
        r.has_car = true;
        r.custom_color = 55;
        r.aero = -3;
        r.bonnet = 9;
        r.level = 20;
        ++l.check->changes;
    }
    l.offscreen();
    const Launcher::Passport& p = *l.online_passport;
    EXPECT_EQ(p.state, Launcher::Passport::known);
    EXPECT_EQ(p.driver, "SERVER");
    EXPECT_EQ(p.crowns, 2);
    EXPECT_EQ(p.car.custom_color, 40);
    EXPECT_EQ(p.car.aero, 0);
    EXPECT_EQ(p.car.bonnet, 8);
    EXPECT_EQ(p.place, "http://127.0.0.1:1");

    const std::vector<std::pair<int, Launcher::Passport::State>> cases = {
        {0, Launcher::Passport::new_card}, {-2, Launcher::Passport::looking_up}};
    for (const auto& [known, state] : cases) {
        {
            std::lock_guard<std::mutex> lock(l.check->mutex);
            l.check->result.known = known;
            ++l.check->changes;
        }
        l.offscreen();
        EXPECT_EQ(l.online_passport->state, state) << known;
    }
    {
        std::lock_guard<std::mutex> lock(l.check->mutex);
        l.check->result.looked_up = false;
        l.check->result.known = 1;
        ++l.check->changes;
    }
    l.offscreen();
    EXPECT_EQ(l.online_passport->state, Launcher::Passport::no_lookup);
}

TEST_F(LauncherTest, SavedCardsPageMakesAddsNamesAndForgetsCardsAndWritesTheList) {
    Launcher l;
    open(l, "[network]\naccess_code = " + kOther + "\n");
    const std::string list_file = home.file(".vorlyn/cards.json");
    const std::string first = read_text(list_file).value_or("");  // made anew at the first open
    l.activate(Launcher::kCards);
    ASSERT_TRUE(l.cards_shown);
    ASSERT_EQ(l.cards.cards.size(), 1u);
    EXPECT_EQ(l.cards_focus_item, Launcher::kCardList);

    // A number of 19 digits is refused and stays; a new number is made and used; the file is written.
    l.cards_focus(Launcher::kAddField);
    for (char c : std::string("1111111111111111111")) l.event(typed(c), -1, -1);
    l.cards_activate(Launcher::kAdd);
    EXPECT_EQ(l.notice, "A card number has 20 digits (19 so far)");
    EXPECT_EQ(l.add_text, "1111111111111111111");
    l.event(typed('1'), -1, -1);
    l.cards_activate(Launcher::kAdd);
    EXPECT_EQ(l.cards.cards.size(), 2u);
    EXPECT_EQ(l.card_text, kOther);  // adding does not change the card in use
    EXPECT_NE(read_text(list_file).value_or("").find("11111111111111111111"), std::string::npos);
    l.add_text = "11111111111111111111";
    l.cards_activate(Launcher::kAdd);
    EXPECT_EQ(l.notice, "1111 1111 1111 1111 1111 is already in the list");
    EXPECT_EQ(l.cards_selected, 1u);

    // Naming: blanks trimmed; an empty name removes the label.
    l.cards_activate(Launcher::kRename);
    ASSERT_TRUE(l.cards_renaming);
    for (char c : std::string(" Spare ")) l.event(typed(c), -1, -1);
    l.event(key_down(key::kEnter), -1, -1);
    EXPECT_EQ(l.cards.cards[1].label, "Spare");
    EXPECT_EQ(l.notice, "Named Spare");
    EXPECT_NE(read_text(list_file).value_or("").find("\"label\": \"Spare\""), std::string::npos);

    // The card in use is never removed; another needs two presses in a row on the same card.
    l.cards_selected = 0;
    l.cards_activate(Launcher::kRemove);
    EXPECT_EQ(l.cards.cards.size(), 2u);
    l.cards_selected = 1;
    l.cards_focus(Launcher::kRemove);
    l.cards_activate(Launcher::kRemove);
    EXPECT_EQ(l.cards.cards.size(), 2u);
    l.cards_move(0, -1);  // moving away starts over
    l.cards_focus(Launcher::kRemove);
    l.cards_activate(Launcher::kRemove);
    EXPECT_EQ(l.cards.cards.size(), 2u);
    l.cards_activate(Launcher::kRemove);
    EXPECT_EQ(l.cards.cards.size(), 1u);
    EXPECT_EQ(read_text(list_file).value_or("").find("11111111111111111111"), std::string::npos);

    // A new card becomes the card in use, with the old one kept for Undo.
    l.cards_activate(Launcher::kNewCard);
    EXPECT_EQ(l.cards.cards.size(), 2u);
    EXPECT_EQ(l.card_text, l.cards.cards[1].code);
    EXPECT_EQ(l.previous_card, kOther);
    EXPECT_NE(read_text(list_file).value_or("").find(l.card_text), std::string::npos);

    // Using the first card closes the page and focuses the Cards button.
    l.cards_use(0);
    EXPECT_FALSE(l.cards_shown);
    EXPECT_EQ(l.focused, Launcher::kCards);
    EXPECT_EQ(l.card_text, kOther);
    EXPECT_NE(first, "");
}

// A card list file that cannot be written (a folder stands in its place): each change of the page says so in
// the notice, which no notice of success replaces, and in the log; the list in memory keeps the change.
TEST_F(LauncherTest, AListThatCannotBeWrittenSaysSoAndKeepsTheChange) {
    Launcher l;
    open(l, "[network]\naccess_code = " + kOther + "\n");
    const std::string list_file = home.file(".vorlyn/cards.json");
    l.activate(Launcher::kCards);
    ASSERT_TRUE(l.cards_shown);
    ASSERT_TRUE(std::filesystem::remove(list_file));
    test::write_text(list_file + "/in_the_way", "x");
    struct Case {
        const char* what;
        std::function<void()> act;
        size_t cards;
    };
    const Case cases[] = {
        {"a new card", [&] { l.cards_activate(Launcher::kNewCard); }, 2},
        {"a card added by its number",
         [&] {
             l.add_text = "11111111111111111111";
             l.cards_activate(Launcher::kAdd);
         },
         3},
        {"a name",
         [&] {
             l.cards_selected = 2;
             l.cards_activate(Launcher::kRename);
             for (char c : std::string("Spare")) l.event(typed(c), -1, -1);
             l.event(key_down(key::kEnter), -1, -1);
         },
         3},
        {"a removal",
         [&] {
             l.cards_selected = 2;
             l.cards_focus(Launcher::kRemove);
             l.cards_activate(Launcher::kRemove);
             l.cards_activate(Launcher::kRemove);
         },
         2},
    };
    for (const Case& c : cases) {
        l.notice.clear();
        testing::internal::CaptureStderr();
        c.act();
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(l.notice, "Could not write the card list " + list_file) << c.what;
        EXPECT_NE(log.find("launcher: cards: could not write " + list_file + "\n"), std::string::npos) << c.what << log;
        EXPECT_EQ(l.cards.cards.size(), c.cards) << c.what;
    }
    EXPECT_TRUE(std::filesystem::is_directory(list_file)) << "nothing replaced what stands in the list's place";
}

// Remove, then anything that takes the page focus elsewhere or moves the selection, then Remove again:
// the second press only asks again, and the card stays. Staying on Remove keeps the question.
TEST_F(LauncherTest, APendingRemovalStartsOverWhenTheFocusLeavesRemove) {
    window::Event click;
    click.type = window::EventType::mouse_down;
    click.mouse_button = window::kMouseLeft;
    struct Case {
        const char* what;
        std::function<void(Launcher&)> between;
        bool asks_again;
    };
    const Case cases[] = {
        {"a click in the add field", [&](Launcher& l) { l.cards_event(click, Launcher::kAddField, -1); }, true},
        {"a click on the selected row", [&](Launcher& l) { l.cards_event(click, Launcher::kCardList, 1); }, true},
        {"Tab to Close", [](Launcher& l) { l.event(key_down(key::kTab), -1, -1); }, true},
        {"Left to Copy number", [](Launcher& l) { l.event(key_down(key::kLeft), -1, -1); }, true},
        {"the controller's up", [](Launcher& l) { l.cards_pad(1); }, true},
        {"a scroll", [](Launcher& l) {
             window::Event e;
             e.type = window::EventType::mouse_scroll;
             e.scroll_y = -1;
             l.event(e, -1, -1);
         }, true},
        {"a second click on Remove at once", [](Launcher&) {}, false},
    };
    for (const Case& c : cases) {
        Launcher l;
        open(l, "[network]\naccess_code = " + kOther + "\n");
        l.cards_open();
        l.cards.add(kDefault, "");
        ASSERT_EQ(l.cards.cards[1].code, kDefault);
        l.cards_selected = 1;
        l.cards_event(click, Launcher::kRemove, -1);
        ASSERT_EQ(l.remove_pending, kDefault) << c.what;
        c.between(l);
        if (c.asks_again) EXPECT_EQ(l.remove_pending, "") << c.what;
        l.cards_selected = 1;
        l.cards_event(click, Launcher::kRemove, -1);
        if (c.asks_again) {
            EXPECT_EQ(l.cards.cards.size(), 2u) << c.what;
            EXPECT_EQ(l.remove_pending, kDefault) << c.what;
            EXPECT_EQ(l.notice, "Remove again to forget 5831 6209 4758 3162 0947 here. Its save stays (server and file): "
                                "add the number to get it back.")
                << c.what;
        } else {
            EXPECT_EQ(l.cards.cards.size(), 1u) << c.what;
            EXPECT_EQ(l.notice, "Forgot 5831 6209 4758 3162 0947 on this computer: nothing was deleted") << c.what;
        }
    }
}

// A text too wide for its room keeps the most code points that fit with the dots (at its end or its start),
// found in a few measurements, and the same text for the same room is measured once, not on every picture:
// a release note of 20,000 characters once took a second a picture. Every letter is 10 wide, dots 2.
TEST(LauncherKit, FittingMeasuresATextAFewTimesAndOnlyOnce) {
    int measured = 0;
    const launcher_kit::FitWidth width = [&](const std::string& s) {
        ++measured;
        float w = 0;
        for (const uint32_t c : utf8_codes(s)) w += c == '.' ? 2 : 10;
        return w;
    };
    // What the one-at-a-time fitting gives, each candidate measured.
    const auto one_by_one = [&](const std::string& text, float room, bool head) -> std::string {
        if (width(text) <= room) return text;
        const std::vector<uint32_t> codes = utf8_codes(text);
        for (size_t k = 1; k < codes.size(); ++k) {
            std::string part;
            for (size_t i = head ? 0 : k; i < (head ? codes.size() - k : codes.size()); ++i) utf8_append(part, codes[i]);
            const std::string candidate = head ? part + "..." : "..." + part;
            if (width(candidate) <= room) return candidate;
        }
        return {};
    };
    const struct {
        std::string text;
        float room;
        std::string head, tail;
    } cases[] = {
        {"abcdef", 60, "abcdef", "abcdef"},
        {"abcdef", 59, "abcde...", "...bcdef"},
        {"abcdef", 45, "abc...", "...def"},
        {"\xc3\xa9t\xc3\xa9 d\xc3\xa9j\xc3\xa0", 46, "\xc3\xa9t\xc3\xa9 ...", "...d\xc3\xa9j\xc3\xa0"},
        {"ab", 16, "a...", "...b"},
        {"ab", 15, "", ""},
        {"ab", 5, "", ""},
        {"x", 5, "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(launcher_kit::fit_head_by(width, c.text, c.room), c.head) << c.text << " in " << c.room;
        EXPECT_EQ(launcher_kit::fit_tail_by(width, c.text, c.room), c.tail) << c.text << " in " << c.room;
        EXPECT_EQ(one_by_one(c.text, c.room, true), c.head) << c.text;
        EXPECT_EQ(one_by_one(c.text, c.room, false), c.tail) << c.text;
    }

    const std::string note(20000, 'n');
    measured = 0;
    const std::string head = launcher_kit::fitted(true, note, 16, 600, true, width);
    EXPECT_EQ(head, std::string(59, 'n') + "...");
    EXPECT_LE(measured, 20) << "a few measurements, not one a character";
    measured = 0;
    for (int picture = 0; picture < 100; ++picture) {
        EXPECT_EQ(launcher_kit::fitted(true, note, 16, 600, true, width), head);
        EXPECT_EQ(launcher_kit::fitted(false, note, 16, 600, true, width), "..." + std::string(59, 'n'));
    }
    EXPECT_LE(measured, 20) << "each fit measured on its first picture only";
}

// How often the drawn quads hold the text as the overlay draws it alone: the same glyph pictures in the same
// colour, one after the other, each placed as in the text alone (to a pixel: glyphs snap to whole pixels).
int times_drawn(const std::vector<Overlay::Quad>& drawn, Overlay& o, const std::string& text, float size,
                const OverlayColor& c) {
    o.quads.clear();
    o.ttf_text = true;  // as the launcher draws
    o.text(0, 0, text, size, c);
    o.ttf_text = false;
    const std::vector<Overlay::Quad> alone = std::move(o.quads);
    o.quads.clear();
    if (alone.empty()) return 0;
    const auto near = [](float a, float b) { return std::abs(a - b) <= 1.01f; };
    int n = 0;
    for (size_t i = 0; i + alone.size() <= drawn.size(); ++i) {
        const float dx = drawn[i].x0 - alone[0].x0, dy = drawn[i].y0 - alone[0].y0;
        bool same = true;
        for (size_t j = 0; j < alone.size() && same; ++j) {
            const Overlay::Quad &d = drawn[i + j], &a = alone[j];
            same = d.tex == a.tex && d.tu0 == a.tu0 && d.tv0 == a.tv0 && d.tu1 == a.tu1 && d.tv1 == a.tv1 &&
                   d.color.r == a.color.r && d.color.g == a.color.g && d.color.b == a.color.b &&
                   near(d.x0, a.x0 + dx) && near(d.y0, a.y0 + dy) && near(d.x1, a.x1 + dx) && near(d.y1, a.y1 + dy);
        }
        n += same;
    }
    return n;
}

class LauncherDraw : public LauncherTest {
protected:
    void SetUp() override {
        gfx::Desc d;
        d.backend = gfx::Backend::dummy;
        ASSERT_TRUE(gfx::setup(d));
    }
    void TearDown() override {
        o.release_gpu();
        gfx::shutdown();
    }
    // The quads of one picture of the launcher.
    std::vector<Overlay::Quad> picture(Launcher& l) {
        o.quads.clear();
        testing::internal::CaptureStderr();
        l.draw(o, 1);
        testing::internal::GetCapturedStderr();
        std::vector<Overlay::Quad> q = std::move(o.quads);
        o.quads.clear();
        return q;
    }
    Overlay o;
};

// The update box while the package stalls after its first megabyte: the second line shows how far the download
// has come, and the action button, Cancel while it downloads, cancels it: what came of the package goes at once
// and the notice says so; once the download has ended, the box is as before it (Update) and the notice says
// that nothing of it stays.
TEST_F(LauncherDraw, AStalledDownloadShowsHowFarItCameAndItsButtonCancelsIt) {
    using launcher_kit::kBlack;
    using launcher_kit::kOrange;
    UpdateFeed feed(home, int64_t(1) << 20);
    Launcher l;
    open(l, "[network]\nupdate_check = off\n");
    ASSERT_TRUE(feed.checked().newer);
    l.focus(Launcher::kUpdateAction);
    l.activate(Launcher::kUpdateAction);
    UpdaterStatus s = updater_status();
    for (int i = 0; i < 6000 && s.state == 1 && s.received < (1 << 20); ++i) {  // a minute: a worker that hangs
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        s = updater_status();
    }
    ASSERT_EQ(s.received, 1 << 20) << s.stage << ": " << s.detail;
    l.tick(2);
    std::vector<Overlay::Quad> q = picture(l);
    EXPECT_EQ(times_drawn(q, o, "Downloading 1 of 3 MB from GitHub", 16, kOrange), 1);
    EXPECT_EQ(times_drawn(q, o, "Cancel", 16, kBlack), 1) << "the focused action button";

    const std::string work = home.file(".vorlyn/update/v0.2.28");
    EXPECT_TRUE(fs::exists(work + "/" + UpdateFeed::kPackage));
    l.activate(Launcher::kUpdateAction);
    EXPECT_FALSE(fs::exists(work)) << "what came of the package goes at once";
    EXPECT_EQ(l.notice, "Cancelling the update...");
    s = updater_status();
    for (int i = 0; i < 6000 && s.state == 1; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        s = updater_status();
    }
    EXPECT_EQ(s.state, 0) << s.stage << ": " << s.detail;
    l.tick(3);
    EXPECT_EQ(l.notice, "The update was cancelled; nothing of it stays. Update starts it again.");
    q = picture(l);
    EXPECT_EQ(times_drawn(q, o, "Update", 16, kBlack), 1);
    EXPECT_EQ(times_drawn(q, o, "Cancel", 16, kBlack), 0);
    EXPECT_TRUE(l.update_self()) << "the box offers the update again";
    EXPECT_EQ(read_text(feed.root + "/bin/vorlyn"), "old program");
}

// Texts the launcher draws for what is not there yet: online with no server address, "No server set" (on the
// server line and in the online tile); a saved card whose offline save and server answer have no driver
// name, "(no name yet)" in both columns.
TEST_F(LauncherDraw, MissingServerAndDriverNamesHaveTheirOwnTexts) {
    using launcher_kit::kDim;
    using launcher_kit::kText;
    Launcher l;
    open(l, "");
    l.focus(Launcher::kOnline);
    ASSERT_EQ(l.mode, 1);
    ASSERT_EQ(l.server_text, "");
    std::vector<Overlay::Quad> q = picture(l);
    EXPECT_EQ(times_drawn(q, o, "No server set", 16, kText), 1) << "the server line";
    EXPECT_EQ(times_drawn(q, o, "No server set", 16, kDim), 1) << "the online tile";
    EXPECT_EQ(times_drawn(q, o, "Connected", 16, kText), 0);

    l.cards_open();
    l.cards.add(kOther, "");
    SavedCard& card = l.cards.cards.back();
    card.offline.cars = 1;
    card.online.server = "https://games.example";
    card.online.cars = 2;
    q = picture(l);
    EXPECT_EQ(times_drawn(q, o, "(no name yet)", 20, kText), 2);
    card.offline.driver = "RIKA";
    card.online.driver = "RIKA";
    q = picture(l);
    EXPECT_EQ(times_drawn(q, o, "(no name yet)", 20, kText), 0);
    EXPECT_EQ(times_drawn(q, o, "RIKA", 20, kText), 2);
}

// The pixels a rectangle in stage points covers in a W x H picture: the overlay places the stage there
// (stage_map) and the rasterizer fills the pixels whose centres lie inside, [x0, x1) x [y0, y1).
struct Cover {
    long x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    long w() const { return x1 - x0; }
    long h() const { return y1 - y0; }
};
Cover cover(int width, int height, const launcher_kit::Box& b) {
    const StageMap m = stage_map(width, height);
    const double sx = m.fills ? width / 1360.0 : m.s, sy = m.fills ? height / 768.0 : m.s;
    const auto first = [](double v) { return static_cast<long>(std::ceil(v - 0.5)); };
    return {first(m.ox + b.x * sx), first(m.ox + (b.x + b.w) * sx), first(m.oy + b.y * sy),
            first(m.oy + (b.y + b.h) * sy)};
}

// The launcher's framed rectangles (tiles, passport, buttons, a card field at a fractional place) at window
// sizes of every kind: each border line covers a pixel row or column, the four ring the pixels the
// rectangle covers and no more than its thickness needs; the separators cover a pixel row. Drawn as given,
// at 1280x720 (0.9375 pixels a point, the stage 2.5 pixels in) a one-point line from x 1279 to 1280 covers
// no pixel centre, and the right-hand borders were missing.
TEST(LauncherPixels, BordersAndSeparatorsCoverWholePixelsAtEveryWindowSize) {
    using launcher_kit::Box;
    const int sizes[][2] = {{1280, 720}, {1024, 576}, {1360, 768}, {1360, 766}, {1366, 768}, {1600, 900},
                            {1920, 1080}, {2560, 1440}, {3840, 2160}, {1280, 800}, {800, 600}, {1280, 1024},
                            {680, 384}, {1000, 563}};
    const Box framed[] = {{80, 70, 590, 88},  {690, 70, 590, 88},   {80, 172, 1200, 370}, {1060, 640, 220, 52},
                          {894, 640, 150, 52}, {782, 556, 170, 38}, {573.4f, 192, 300, 38}};
    for (const auto& size : sizes) {
        const int W = size[0], H = size[1];
        const launcher_kit::PixelGrid g = launcher_kit::pixel_grid(W, H);
        const double scale = std::min(W / 1360.0, H / 768.0);
        for (const Box& b : framed) {
            const Cover fill = cover(W, H, b);
            SCOPED_TRACE(testing::Message() << W << "x" << H << ", box at " << b.x << "," << b.y << " " << b.w << "x"
                                            << b.h);
            const Cover snapped = cover(W, H, launcher_kit::on_pixels(g, b, false));
            EXPECT_EQ(snapped.x0, fill.x0);
            EXPECT_EQ(snapped.x1, fill.x1);
            EXPECT_EQ(snapped.y0, fill.y0);
            EXPECT_EQ(snapped.y1, fill.y1);
            for (float t : {1.0f, 2.0f}) {
                const auto lines = launcher_kit::border_lines(g, b, t);
                const Cover top = cover(W, H, lines[0]), bottom = cover(W, H, lines[1]), left = cover(W, H, lines[2]),
                            right = cover(W, H, lines[3]);
                const long most = static_cast<long>(std::ceil(t * scale)) + 1;
                EXPECT_TRUE(top.h() >= 1 && top.h() <= most) << "top " << top.h() << " rows at t " << t;
                EXPECT_TRUE(bottom.h() >= 1 && bottom.h() <= most) << "bottom " << bottom.h() << " rows at t " << t;
                EXPECT_TRUE(left.w() >= 1 && left.w() <= most) << "left " << left.w() << " columns at t " << t;
                EXPECT_TRUE(right.w() >= 1 && right.w() <= most) << "right " << right.w() << " columns at t " << t;
                // The ring: the rows across the whole width, the columns between them, on the outer pixels.
                EXPECT_EQ(std::vector<long>({top.x0, top.x1, bottom.x0, bottom.x1, top.y0, bottom.y1}),
                          std::vector<long>({fill.x0, fill.x1, fill.x0, fill.x1, fill.y0, fill.y1}));
                EXPECT_EQ(std::vector<long>({left.x0, right.x1, left.y0, left.y1, right.y0, right.y1}),
                          std::vector<long>({fill.x0, fill.x1, top.y1, bottom.y0, top.y1, bottom.y0}));
            }
        }
        for (const float y : {260.0f, 486.0f, 246.0f, 260.6f}) {
            const Cover given = cover(W, H, {493, y, 787, 1});
            const Cover line = cover(W, H, launcher_kit::on_pixels(g, {493, y, 787, 1}, true));
            EXPECT_EQ(line.h(), std::max(1L, given.h())) << W << "x" << H << " separator at " << y;
            EXPECT_EQ(line.w(), given.w());
        }
    }
}

}  // namespace
}  // namespace vl
