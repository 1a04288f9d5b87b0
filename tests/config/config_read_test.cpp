/*
 * Pins down how configuration text becomes sections, typed values and paths, and how the file
 * itself is found. The parse and typed-read tests work on strings through one helper, so no file
 * is needed; the load tests write real files in a temporary folder. HOME and VORLYN_CONFIG steer
 * path expansion and the search, so the tests that depend on them set or unset them first.
 */
#include <gtest/gtest.h>

#include "config/config.h"
#include "fixtures/temp_dir.h"

using vl::AppConfig;
using vl::test::ScopedEnv;
using vl::test::TempDir;

namespace {

// The path names the file in warnings and gives the folder that relative values resolve against.
// With the default, warnings start with /a/b/vorlyn.ini and "../g" becomes /a/g.
AppConfig parse(const std::string& text, const std::string& path = "/a/b/vorlyn.ini") {
    AppConfig c;
    vl::config_parse(text, path, c);
    return c;
}

struct ValueCase {
    const char* line;
    const char* expected;
};

TEST(ConfigParse, ValuesAreTrimmedCutAtCommentsAndUnquoted) {
    // The cases fix the order of the steps. A comment starts at # or ; only after a space or tab,
    // so "80#loud" stays whole. The comment is cut before quotes are removed, so "x # y" in quotes
    // leaves an opening quote and x. A lone quote has no partner and stays as the value.
    const ValueCase cases[] = {
        {"v = 80 # loud", "80"},
        {"v = 80#loud", "80#loud"},
        {"v = a ; b", "a"},
        {"v = 80\t# tab comment", "80"},
        {"v = \"x y\"", "x y"},
        {"v = \"x # y\"", "\"x"},
        {"v = \"\"", ""},
        {"v = \"", "\""},
        {"v =    spaced   \r", "spaced"},
        {"v = a=b", "a=b"},
    };
    for (const auto& c : cases) {
        const AppConfig cfg = parse(std::string("[s]\n") + c.line + "\n");
        // The fallback differs from all expected values, so a key that was never stored cannot
        // pass for the empty value of the "" case.
        EXPECT_EQ(cfg.get("s", "v", "<missing>"), c.expected) << c.line;
        EXPECT_TRUE(cfg.warnings.empty()) << c.line;
    }
}

TEST(ConfigParse, SectionsKeysAndBadLines) {
    const AppConfig c = parse(
        "data = /x\n"
        "[game]\n"
        "data = /y\n"
        "[Window] junk\n"
        "Fullscreen=ON\n"
        "[window\n"
        "still = window\n"
        "no equals here\n"
        "[]\n"
        "= 5\n"
        "[window]\n"
        "vsync = 1\n"
        "vsync = 2\n"
        "[sound]\n");
    EXPECT_EQ(c.get("game", "data"), "/y");
    // Section, key and flag word are matched without regard to case: the file has [Window],
    // Fullscreen and ON.
    EXPECT_TRUE(c.flag("WINDOW", "FullScreen", false));
    EXPECT_EQ(c.get("window", "still"), "window");
    EXPECT_EQ(c.get("", ""), "5");
    // Of two lines with the same key, the last one wins.
    EXPECT_EQ(c.get("window", "vsync"), "2");
    EXPECT_EQ(c.sections.count("sound"), 0u) << "a header alone creates no section";
    ASSERT_EQ(c.warnings.size(), 2u);
    EXPECT_EQ(c.warnings[0], "/a/b/vorlyn.ini:6: bad section line: [window");
    EXPECT_EQ(c.warnings[1], "/a/b/vorlyn.ini:8: not key = value: no equals here");
}

TEST(ConfigParse, ByteOrderMarkOnlyOnTheFirstLine) {
    const AppConfig first = parse("\xEF\xBB\xBF[window]\nvsync = 1\n");
    EXPECT_EQ(first.get("window", "vsync"), "1");
    EXPECT_TRUE(first.warnings.empty());

    // After the first line the three bytes are ordinary text: they become part of the key's name,
    // so a plain "vsync" is not found.
    const AppConfig later = parse("[window]\n\xEF\xBB\xBFvsync = 1\n\xEF\xBB\xBFjunk\n");
    EXPECT_FALSE(later.has("window", "vsync"));
    EXPECT_TRUE(later.has("window", "\xEF\xBB\xBFvsync"));
    ASSERT_EQ(later.warnings.size(), 1u);
    EXPECT_NE(later.warnings[0].find(":3: not key = value: "), std::string::npos);
}

TEST(ConfigTypedReads, FlagsAndNumbers) {
    // A number must use up the whole value and be finite, otherwise the caller's fallback comes
    // back: 12px and the empty value give 7, while 1e3 gives 1000 and 0x10 gives 16.
    const AppConfig c = parse(
        "[t]\n"
        "a = 1e3\nb = 12px\nc =\nd = Y\ne = off\nf = nan\ng = inf\nh = -inf\ni = 0x10\nj = Yes\nk = -2.5\n");
    EXPECT_EQ(c.number("t", "a", 7), 1000);
    EXPECT_EQ(c.number("t", "b", 7), 7);
    EXPECT_EQ(c.number("t", "c", 7), 7);
    EXPECT_EQ(c.number("t", "f", 7), 7) << "nan is not a usable number";
    EXPECT_EQ(c.number("t", "g", 7), 7) << "inf is not a usable number";
    EXPECT_EQ(c.number("t", "h", 7), 7);
    EXPECT_EQ(c.number("t", "i", 7), 16);
    EXPECT_EQ(c.number("t", "k", 7), -2.5);
    EXPECT_EQ(c.number("t", "missing", 7), 7);
    // An unknown word returns the fallback, which takes both fallbacks to prove: one call alone
    // could be mistaken for a real true or false.
    EXPECT_TRUE(c.flag("t", "d", true));
    EXPECT_FALSE(c.flag("t", "d", false)) << "Y is no flag word";
    EXPECT_FALSE(c.flag("t", "e", true));
    EXPECT_TRUE(c.flag("t", "j", false));
    EXPECT_FALSE(c.flag("none", "x", false));
}

TEST(ConfigTypedReads, PathsResolveAgainstTheFilesFolder) {
    // Without HOME, "~" stands for the folder of the configuration file, so ~/g becomes /a/b/g.
    ScopedEnv home("HOME", std::nullopt);
    const AppConfig c = parse("[g]\nhome = ~/g\nup = ../g\nabs = /abs/./x\nempty =\ntilde = ~\n");
    EXPECT_EQ(c.path("g", "home"), "/a/b/g");
    EXPECT_EQ(c.path("g", "up"), "/a/g");
    EXPECT_EQ(c.path("g", "abs"), "/abs/x");
    EXPECT_EQ(c.path("g", "empty"), "");
    EXPECT_EQ(c.path("g", "tilde"), "/a/b");
    {
        // The same parsed object now gives another answer, so "~" is expanded when the path is
        // read, not when the text is parsed.
        ScopedEnv h("HOME", "/home/u");
        EXPECT_EQ(c.path("g", "home"), "/home/u/g");
    }
}

TEST(ConfigLoad, RequiredFileMissingOrUnreadable) {
    TempDir dir;
    ScopedEnv home("HOME", dir.path());
    // A valid user file is in place to prove that a named file which is missing ends the search
    // with an error and does not fall back to this one.
    vl::test::write_text(dir.file(".vorlyn/vorlyn.ini"), "[window]\nvsync = 1\n");
    AppConfig c;
    std::string error;
    EXPECT_FALSE(vl::config_load("/x.ini", c, error));
    EXPECT_EQ(error, "config file /x.ini not found");
    EXPECT_TRUE(c.sections.empty());

    ScopedEnv env("VORLYN_CONFIG", dir.path());  // a folder is not a configuration file
    EXPECT_FALSE(vl::config_load("", c, error));
    EXPECT_EQ(error, "config file " + dir.path() + " not found");
}

TEST(ConfigLoad, SearchOrderAndEmptyResult) {
    TempDir dir;
    ScopedEnv home("HOME", dir.path());
    ScopedEnv env("VORLYN_CONFIG", std::nullopt);
    AppConfig c;
    std::string error;
    // Nothing next to the test program or in the user folder: an empty configuration.
    ASSERT_TRUE(vl::config_load("", c, error));
    EXPECT_TRUE(c.file.empty());
    EXPECT_EQ(c.number("sound", "volume", 42), 42);

    vl::test::write_text(dir.file(".vorlyn/vorlyn.ini"), "[sound]\nvolume = 80\n");
    ASSERT_TRUE(vl::config_load("", c, error));
    EXPECT_EQ(c.file, dir.file(".vorlyn/vorlyn.ini"));
    EXPECT_EQ(c.number("sound", "volume", 42), 80);

    vl::test::write_text(dir.file("other.ini"), "[sound]\nvolume = 10\n");
    // From here on the variable outranks the user folder. The same c is loaded again each time, so
    // a new load must replace the volume read before: 80, then 10, then 80.
    ScopedEnv named("VORLYN_CONFIG", dir.file("other.ini"));
    ASSERT_TRUE(vl::config_load("", c, error));
    EXPECT_EQ(c.number("sound", "volume", 42), 10);
    ASSERT_TRUE(vl::config_load(dir.file(".vorlyn/vorlyn.ini"), c, error)) << "an explicit path beats the variable";
    EXPECT_EQ(c.number("sound", "volume", 42), 80);
}

TEST(ConfigLoad, CandidatesPutTheInstallFolderFirst) {
    TempDir dir;
    ScopedEnv home("HOME", dir.path());
    ScopedEnv env("VORLYN_CONFIG", std::nullopt);
    const auto list = vl::config_candidates("");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], vl::install_dir() + "/vorlyn.ini");
    EXPECT_EQ(list[1], dir.path() + "/.vorlyn/vorlyn.ini");
    // An explicit path is the sole candidate; the install and user folders are not listed beside
    // it.
    EXPECT_EQ(vl::config_candidates("/e.ini"), std::vector<std::string>{"/e.ini"});
}

}  // namespace
