/*
 * Checks how switches are read from the environment and that the list of known switches agrees
 * with the sources. The reader tests put one value at a time into the environment through
 * ScopedEnv and ask the reading functions about it. The list test scans the program's source tree
 * for quoted switch names and compares that set with known_switches() in both directions, so it
 * needs the tree to be present when it runs.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>

#include "base/switches.h"
#include "fixtures/temp_dir.h"

namespace {

namespace fs = std::filesystem;

TEST(EnvText, TheValueOrEmpty) {
    {
        vl::test::ScopedEnv set("VL_TEST_ENV_TEXT", "a b");
        EXPECT_EQ(vl::env_text("VL_TEST_ENV_TEXT"), "a b");
    }
    // nullopt stands for a variable that is absent, as opposed to one set to the empty string;
    // env_text gives "" for it.
    vl::test::ScopedEnv unset("VL_TEST_ENV_TEXT", std::nullopt);
    EXPECT_EQ(vl::env_text("VL_TEST_ENV_TEXT"), "");
}

// The forms a switch takes stay apart: "off" and "0" match only themselves, a leading character matches
// whatever follows it, and the empty value is set but neither.
TEST(SwitchReader, EachFormMatchesOnlyItsOwnValues) {
    // One row holds a value and the answer expected from each reading function. An absent value
    // means the variable is unset, and only then is the number absent too: text without digits,
    // such as "off", reads as 0. " -7" shows the difference between the readers: the number skips
    // the blank and gives -7, but the first character is a blank. "99999999999" does not fit 32
    // bits and stops at INT32_MAX.
    struct Case {
        std::optional<std::string> value;
        bool set, is_off, is_zero, starts_zero, starts_one;
        std::optional<int32_t> number;
    };
    const Case cases[] = {
        {std::nullopt, false, false, false, false, false, std::nullopt},
        {"", true, false, false, false, false, 0},
        {"off", true, true, false, false, false, 0},
        {"Off", true, false, false, false, false, 0},
        {"off ", true, false, false, false, false, 0},
        {"0", true, false, true, true, false, 0},
        {"00", true, false, false, true, false, 0},
        {"0ff", true, false, false, true, false, 0},
        {"1", true, false, false, false, true, 1},
        {"12x", true, false, false, false, true, 12},
        {" -7", true, false, false, false, false, -7},
        {"99999999999", true, false, false, false, false, INT32_MAX},
    };
    const char* name = "VL_TEST_SWITCH_READER";
    for (const Case& c : cases) {
        // The quotes keep "" and "off " recognisable in a failure message.
        SCOPED_TRACE(c.value ? "\"" + *c.value + "\"" : std::string("unset"));
        vl::test::ScopedEnv env(name, c.value);
        EXPECT_EQ(vl::switch_set(name), c.set);
        EXPECT_EQ(vl::switch_is(name, "off"), c.is_off);
        EXPECT_EQ(vl::switch_is(name, "0"), c.is_zero);
        EXPECT_EQ(vl::switch_starts_with(name, '0'), c.starts_zero);
        EXPECT_EQ(vl::switch_starts_with(name, '1'), c.starts_one);
        EXPECT_EQ(vl::switch_int(name), c.number);
        // Comparing with "" must be true for a variable set to nothing and false for an unset one,
        // so the two states stay distinct.
        EXPECT_EQ(vl::switch_is(name, ""), c.value && c.value->empty());
        EXPECT_EQ(vl::switch_value(name), c.value);
    }
}

// The names the program reads: every "VL_..." literal in its sources, except the list's own file.
std::set<std::string> names_read() {
    const fs::path sources = VL_PROGRAM_SOURCES;
    // The list's file quotes the listed names itself. If it were scanned, each of them would count
    // as read and a stale entry could not be noticed. The comparison below is by path text, which
    // works because both paths are built from the same root.
    const fs::path list_file = sources / "base" / "known_switches.cpp";
    const auto name_char = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; };
    std::set<std::string> names;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(sources)) {
        const fs::path& p = e.path();
        if (!e.is_regular_file() || (p.extension() != ".cpp" && p.extension() != ".h") || p == list_file) continue;
        std::ifstream in(p, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A whole literal: a name in a longer text (a log line) is not a switch read.
        for (size_t at = text.find("\"VL_"); at != std::string::npos; at = text.find("\"VL_", at + 1)) {
            // Skips the quote and "VL_", four characters. With "VL_LOG" quoted at 10, end starts
            // at 14 and stops on the closing quote at 17; substr(11, 6) then gives the name
            // without quotes.
            size_t end = at + 4;
            while (end < text.size() && name_char(text[end])) ++end;
            // Any other character after the name, such as a blank or a colon, means the literal
            // goes on, so it is not taken.
            if (end < text.size() && text[end] == '"') names.insert(text.substr(at + 1, end - at - 1));
        }
    }
    return names;
}

TEST(KnownSwitches, ListsExactlyTheSwitchesTheSourcesRead) {
    const std::set<std::string> read = names_read();
    // Stops the test when the scan finds too little, instead of reporting the listed names one
    // after another as unread. Names repeated across sources count once.
    ASSERT_GT(read.size(), 100u) << "the program's sources were not found at " << VL_PROGRAM_SOURCES;
    std::set<std::string> listed;
    for (const vl::KnownSwitch& s : vl::known_switches()) {
        // insert reports false in its second member for a name already present, which exposes
        // duplicates while the set is being filled.
        EXPECT_TRUE(listed.insert(std::string(s.name)).second) << s.name << " is listed twice";
        EXPECT_FALSE(s.what.empty()) << s.name << " does not say what it does";
        EXPECT_TRUE(read.count(std::string(s.name))) << s.name << " is listed but no source reads it";
    }
    for (const std::string& name : read)
        EXPECT_TRUE(listed.count(name)) << name << " is read but missing from known_switches()";
}

}  // namespace
