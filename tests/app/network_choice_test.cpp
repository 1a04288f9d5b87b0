/*
 * Checks how the [network] section of the configuration and a launch choice turn into the client's
 * settings. Small configuration texts go through the real parser, and the results are compared as
 * a net::Config, as a LaunchChoice, or as the state and log line that apply_network leaves behind.
 * That last test works on the global G and on the client's own state, so its steps depend on their
 * order.
 */
#include <gtest/gtest.h>

#include "app/app.h"
#include "app/network_choice.h"
#include "config/config.h"
#include "flow/card/card_identity.h"
#include "service/presence.h"
#include "net/client.h"

namespace vl {
namespace {

AppConfig parsed(const std::string& text) {
    AppConfig c;
    config_parse(text, "/cfg/vorlyn.ini", c);
    return c;
}

// The tests copy this choice and change only the field they are about. Its two identities end
// differently (5555 and EEFF), so a log line that swapped them would not match.
LaunchChoice online_choice() {
    LaunchChoice c;
    c.online = true;
    c.server = "https://s.example";
    c.access_code = "11112222333344445555";
    c.chip_id = "VL00AABBCCDDEEFF";
    return c;
}

TEST(NetworkChoice, OfflineGetsTheStartValues) {
    LaunchChoice offline = online_choice();
    offline.online = false;
    // The tuning keys and the keychip are given values unlike the expected ones, so the checks
    // show that an offline choice ignores them.
    const net::Config c = net_config_for(offline, parsed("[network]\ntimeout = 5\nretries = 3\ninsecure = on\n"), "K");
    EXPECT_EQ(c.server, "");
    EXPECT_EQ(c.access_code, default_access_code());
    EXPECT_EQ(c.chip_id, default_chip_id());
    EXPECT_EQ(c.keychip, "");
    EXPECT_EQ(c.timeout, 60);
    EXPECT_EQ(c.retries, 0);
    EXPECT_FALSE(c.insecure) << "certificates are checked";
    EXPECT_EQ(c.async, -1);
}

TEST(NetworkChoice, OnlineTakesTheChoiceAndTheTuningKeys) {
    struct Case {
        std::string network;
        double timeout;
        int retries, async;
        bool insecure;
    };
    // Fractions are cut toward zero (2.9 gives 2, -1.5 gives -1), 1e300 is held to the largest
    // int, and nan or inf leaves the start value. An unknown word counts as off: "maybe" gives
    // async 0, not the -1 of auto.
    const Case cases[] = {
        {"", 60, 0, -1, false},
        {"async = auto\n", 60, 0, -1, false},
        {"async = off\n", 60, 0, 0, false},
        {"async = on\n", 60, 0, 1, false},
        {"async = maybe\n", 60, 0, 0, false},
        {"retries = 2.9\ntimeout = 7.5\n", 7.5, 2, -1, false},
        {"retries = -1.5\n", 60, -1, -1, false},
        {"retries = 1e300\n", 60, 2147483647, -1, false},
        {"retries = nan\ntimeout = inf\n", 60, 0, -1, false},
        {"insecure = on\n", 60, 0, -1, true},
        {"insecure = maybe\n", 60, 0, -1, false},
    };
    for (const Case& k : cases) {
        const net::Config c = net_config_for(online_choice(), parsed("[network]\n" + k.network), "VLP-1");
        EXPECT_EQ(c.server, "https://s.example");
        EXPECT_EQ(c.access_code, "11112222333344445555");
        EXPECT_EQ(c.chip_id, "VL00AABBCCDDEEFF");
        EXPECT_EQ(c.keychip, "VLP-1");
        EXPECT_EQ(c.timeout, k.timeout) << k.network;
        EXPECT_EQ(c.retries, k.retries) << k.network;
        EXPECT_EQ(c.async, k.async) << k.network;
        EXPECT_EQ(c.insecure, k.insecure) << k.network;
    }
}

TEST(NetworkChoice, ApplyConfiguresTheClientAndLogsIdentitiesByTheirEnds) {
    // The keychip and retries reach the client from G.config, not from the choice, so this must be
    // set before apply_network.
    G.config = parsed("[network]\nkeychip = TESTCHIP-9876\nretries = 2\n");
    testing::internal::CaptureStderr();
    apply_network(online_choice());
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log, "vorlyn: network: server https://s.example, card ...5555 / ...EEFF, keychip ...9876\n");
    EXPECT_TRUE(net::enabled());
    EXPECT_EQ(net::config().retries, 2);
    EXPECT_EQ(heartbeat_plan().server, "https://s.example");
    EXPECT_EQ(heartbeat_plan().keychip, "TESTCHIP-9876");

    // Offline: no server calls, no heartbeat target; a server kept while switched off is mentioned.
    LaunchChoice off = online_choice();
    // The client is still online from the first half, so the checks below also show that switching
    // off clears the earlier heartbeat target.
    off.online = false;
    testing::internal::CaptureStderr();
    apply_network(off);
    log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log, "vorlyn: network: off ([network] enabled = off; server https://s.example kept)\n");
    EXPECT_FALSE(net::enabled());
    EXPECT_EQ(heartbeat_plan().server, "");
    // With no server left to mention, going offline logs nothing.
    off.server.clear();
    testing::internal::CaptureStderr();
    apply_network(off);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // G outlives the test; without this reset later tests in the process would see this keychip.
    G.config = AppConfig{};
}

TEST(LaunchChoice, ReadFromTheNetworkSection) {
    struct Case {
        std::string network;
        bool online;
        std::string server;
    };
    // A server alone means online, and "enabled = off" overrides that but keeps the address. The
    // words none and off are matched by case, so OFF is taken as a server name.
    const Case cases[] = {
        {"", false, ""},
        {"server = none\nenabled = on\n", false, ""},
        {"server = off\n", false, ""},
        {"server = OFF\n", true, "OFF"},
        {"server = http://s\n", true, "http://s"},
        {"server = http://s\nenabled = off\n", false, "http://s"},
    };
    for (const Case& c : cases) {
        const LaunchChoice choice = launch_choice_from_config(parsed("[network]\n" + c.network));
        EXPECT_EQ(choice.online, c.online) << c.network;
        EXPECT_EQ(choice.server, c.server) << c.network;
        EXPECT_EQ(choice.access_code, default_access_code());
        EXPECT_EQ(choice.chip_id, "VORLYN6283749152");
        EXPECT_EQ(choice.card_file, "");
    }
    const LaunchChoice own = launch_choice_from_config(parsed("[network]\naccess_code = 123\nchip_id = X\n"));
    EXPECT_EQ(own.access_code, "123") << "taken unchecked";
    EXPECT_EQ(own.chip_id, "X");

    EXPECT_TRUE(valid_access_code("58316209475831620947"));
    // In turn: 19 digits, a trailing space, the right length with a sign in place of a digit, and
    // empty.
    for (const char* bad : {"5831620947583162094", "58316209475831620947 ", "+8316209475831620947", ""})
        EXPECT_FALSE(valid_access_code(bad)) << bad;
    EXPECT_EQ(id_tail("58316209475831620947"), "...0947");
    // Text shorter than four characters is shown whole behind the dots; empty text gets no dots.
    EXPECT_EQ(id_tail("ab"), "...ab");
    EXPECT_EQ(id_tail(""), "");
}

}  // namespace
}  // namespace vl
