/*
 * Runs the generated example configuration through the real parser and option reader and checks
 * that it means the same as the built-in defaults. The parsed tests share one helper that parses
 * the text from memory, while the last test inspects the raw text.
 */
#include <gtest/gtest.h>

#include "config/config.h"
#include "config/config_example.h"
#include "config/options.h"

namespace {

vl::AppConfig parsed_example() {
    vl::AppConfig c;
    vl::config_parse(vl::config_example(), "/x/vorlyn.ini", c);
    return c;
}

TEST(ConfigExample, ParsesCleanAndReadsAsTheDefaults) {
    // Not const, because the option reader is handed this object and may add warnings of its own.
    // Checking the list before and after that call shows which of the two stages complained.
    vl::AppConfig c = parsed_example();
    // The streamed part is evaluated only when the expectation fails, so front() is reached only
    // with an element present.
    EXPECT_TRUE(c.warnings.empty()) << c.warnings.front();
    const vl::AppOptions read = vl::options_from_config(c);
    EXPECT_TRUE(c.warnings.empty()) << c.warnings.front();
    const auto got = vl::options_lines(read);
    const auto want = vl::options_lines(vl::AppOptions{});
    // Stops the test on a mismatch, because the loop indexes both lists by the length of one.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].value, want[i].value) << "[" << got[i].section << "] " << got[i].key;
        EXPECT_EQ(got[i].remove, want[i].remove) << "[" << got[i].section << "] " << got[i].key;
    }
}

TEST(ConfigExample, GeneratedSections) {
    const vl::AppConfig c = parsed_example();
    EXPECT_EQ(c.get("keys", "gas", "?"), "W, Up");
    EXPECT_EQ(c.get("keys", "fullscreen", "?"), "F11, Alt+Enter, Ctrl+Cmd+F");
    EXPECT_EQ(c.get("keys", "gear_r", "?"), "none");
    EXPECT_EQ(c.get("keys", "gear_n", "?"), "none");
    EXPECT_EQ(c.sections.at("keys").size(), 23u);

    // [pad] has no clutch or gear slots; [wheel] has all 22.
    EXPECT_FALSE(c.has("pad", "clutch"));
    EXPECT_FALSE(c.has("pad", "gear1"));
    EXPECT_TRUE(c.has("pad", "steer"));
    EXPECT_EQ(c.get("pad", "deadzone"), "0.08");
    EXPECT_EQ(c.get("pad", "wheel_lock"), "135");
    for (const vl::PadSlot& s : vl::pad_slot_list()) EXPECT_TRUE(c.has("wheel", s.name)) << s.name;
    EXPECT_EQ(c.get("wheel", "rotation"), "900");
    EXPECT_EQ(c.get("wheel", "gas_deadzone"), "0.02");
    EXPECT_EQ(c.get("wheel", "devices"), "none");
    EXPECT_EQ(c.get("wheel", "ffb_strength"), "70");
    // Settings shown commented out are not read.
    EXPECT_FALSE(c.has("window", "msaa"));
    EXPECT_FALSE(c.has("versus", "node"));
}

TEST(ConfigExample, EndsWithTheDriveFeel) {
    const std::string text = vl::config_example();
    const std::string tail = "pad_speed = off\n";
    // Guards the subtraction below, which would wrap around if the text were shorter than the
    // tail.
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    EXPECT_NE(text.find(vl::drive_feel_example()), std::string::npos);
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_NE(text.compare(0, 3, "\xEF\xBB\xBF"), 0);
}

}  // namespace
