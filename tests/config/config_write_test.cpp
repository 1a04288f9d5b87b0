/*
 * Checks that settings are written into an existing file with as little change to its text as
 * possible, and that a failed write leaves the old file as it was. The tests build a file in a
 * temporary folder, apply a batch of entries with config_set_many, and compare the text, the
 * parsed values or the error. Breadcrumbs are part of the result: tests take the ring's counter
 * before the call and then read what was added. The parser's rules on comments, quotes and
 * repeated keys decide what the writer may produce.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "base/crumb.h"
#include "config/config.h"
#include "config/config_write.h"
#include "fixtures/temp_dir.h"

using vl::ConfigEntry;
using vl::test::read_text;
using vl::test::TempDir;
using vl::test::write_text;

namespace {

// The breadcrumb texts written since `from` (the ring's counter before the call).
std::vector<std::string> crumbs_since(uint64_t from) {
    // The buffer is shared by all calls and refilled by each one; the texts are moved out into
    // strings before the function returns. The ring holds kCrumbCount entries, so a test can look
    // back no further than that.
    static vl::CrumbCopy copies[vl::kCrumbCount];
    const size_t n = vl::crumbs_read(copies, vl::kCrumbCount);
    std::vector<std::string> out;
    // The comparison includes `from` itself: the counter's value before the call is the number
    // that the next crumb receives.
    for (size_t i = 0; i < n; ++i)
        if (copies[i].number >= from) out.push_back(copies[i].text);
    return out;
}

// One edit of one file: the text before, the batch to apply, and the exact text and breadcrumbs
// expected after it. An empty crumb list means that nothing may be recorded.
struct WriteCase {
    const char* name;
    const char* before;  // nullptr: no file
    std::vector<ConfigEntry> entries;
    const char* after;
    std::vector<std::string> crumbs;
};

TEST(ConfigWrite, EditsInPlace) {
    // The expected texts fix where things go. A changed line keeps everything up to its "=", and
    // its comment follows the new value after one space. A new key goes after the last setting of
    // its section, ahead of trailing blank lines and comments, or right below the header if the
    // section has no settings. A new section goes to the end, except game, which goes to the top.
    // One literal is split after the byte-order mark because the "da" of "data" would otherwise be
    // read as further hex digits of the escape.
    const WriteCase cases[] = {
        {"keeps the key's spelling and its comment",
         "# top\n[Window]\nFullScreen=off   # set by hand\nvsync = 1\n",
         {{"window", "fullscreen", "on"}},
         "# top\n[Window]\nFullScreen= on # set by hand\nvsync = 1\n",
         {"config: [window] fullscreen = on"}},
        {"the same value records nothing", "[sound]\nvolume = 80\n", {{"sound", "volume", "80"}},
         "[sound]\nvolume = 80\n", {}},
        {"a commented key is added after the last setting", "[sound]\n# volume = 80\nbgm = 5\n\n# end\n[x]\n",
         {{"sound", "volume", "100"}}, "[sound]\n# volume = 80\nbgm = 5\nvolume = 100\n\n# end\n[x]\n",
         {"config: [sound] volume = 100"}},
        {"a section of comments takes the key right after its header", "[sound]\n# a\n# b\n",
         {{"sound", "volume", "1"}}, "[sound]\nvolume = 1\n# a\n# b\n", {"config: [sound] volume = 1"}},
        {"a missing section is appended after a blank line", "[window]\nvsync = 1\n", {{"network", "online", "off"}},
         "[window]\nvsync = 1\n\n[network]\nonline = off\n", {"config: [network] online = off"}},
        {"no second blank line before an appended section", "[window]\nvsync = 1\n\n",
         {{"network", "online", "off"}}, "[window]\nvsync = 1\n\n[network]\nonline = off\n",
         {"config: [network] online = off"}},
        {"lines before any header belong to game", "data = /x\n[window]\n", {{"game", "data", "/y"}},
         "data = /y\n[window]\n", {"config: [game] data = /y"}},
        {"a missing game key goes into a new block at the top", "data = /x\n", {{"Game", "Language", "en"}},
         "[game]\nlanguage = en\n\ndata = /x\n", {"config: [game] language = en"}},
        {"CR LF endings are kept and completed", "[window]\r\nvsync = 1\nfps = 2",
         {{"window", "vsync", "2"}, {"sound", "volume", "3"}},
         "[window]\r\nvsync = 2\r\nfps = 2\r\n\r\n[sound]\r\nvolume = 3\r\n",
         {"config: [window] vsync = 2", "config: [sound] volume = 3"}},
        {"a missing file is created", nullptr, {{"window", "vsync", "2"}, {"sound", "volume", "50"}},
         "[window]\nvsync = 2\n\n[sound]\nvolume = 50\n",
         {"config: [window] vsync = 2", "config: [sound] volume = 50"}},
        {"removing a key removes every line of it", "[pad]\nsteer = a\nx = 1\nSteer = b\n[other]\nsteer = c\n",
         {{"pad", "steer", "", true}}, "[pad]\nx = 1\n[other]\nsteer = c\n",
         {"config: [pad] steer removed", "config: [pad] steer removed"}},
        {"removing a missing key changes nothing", "[pad]\nx = 1\n", {{"pad", "steer", "", true}}, "[pad]\nx = 1\n",
         {}},
        {"the first key of a later block of the section", "[s]\na = 1\n[t]\nb = 2\n[s]\n# c\n",
         {{"s", "c", "3"}}, "[s]\na = 1\n[t]\nb = 2\n[s]\nc = 3\n# c\n", {"config: [s] c = 3"}},
        {"a byte-order mark stays first when game is added", "\xEF\xBB\xBF[window]\nvsync = 1\n",
         {{"game", "data", "/g"}}, "\xEF\xBB\xBF[game]\ndata = /g\n\n[window]\nvsync = 1\n",
         {"config: [game] data = /g"}},
        {"a removed first line keeps its byte-order mark", "\xEF\xBB\xBF" "data = /x\n[w]\n",
         {{"game", "data", "", true}}, "\xEF\xBB\xBF\n[w]\n", {"config: [game] data removed"}},
        {"a key given twice changes on its last line, the one read", "[network]\naccess_code = 111\naccess_code = 222\n",
         {{"network", "access_code", "999"}}, "[network]\naccess_code = 111\naccess_code = 999\n",
         {"config: [network] access_code = 999"}},
        {"a key in two blocks of its section changes in the later block",
         "[network]\naccess_code = 111\n[window]\nvsync = 1\n[Network]\nAccess_Code = 222 # typed\n",
         {{"network", "access_code", "999"}},
         "[network]\naccess_code = 111\n[window]\nvsync = 1\n[Network]\nAccess_Code = 999 # typed\n",
         {"config: [network] access_code = 999"}},
        {"outer spaces are kept by quoting", "[game]\n", {{"game", "data", " /g "}}, "[game]\ndata = \" /g \"\n",
         {"config: [game] data = \" /g \""}},
    };
    for (const WriteCase& c : cases) {
        TempDir dir;
        const std::string path = dir.file("vorlyn.ini");
        if (c.before) write_text(path, c.before);
        // Taken after the file is prepared and right before the call, so that only this write is
        // counted.
        const uint64_t mark = vl::g_crumbs.counter.load();
        std::string error;
        ASSERT_TRUE(vl::config_set_many(path, c.entries, &error)) << c.name << ": " << error;
        EXPECT_EQ(read_text(path).value_or("<none>"), c.after) << c.name;
        EXPECT_EQ(crumbs_since(mark), c.crumbs) << c.name;
        // The new text passes through a temporary file beside the target, and that file must be
        // gone after a success.
        EXPECT_FALSE(std::filesystem::exists(path + ".tmp")) << c.name;
    }
}

TEST(ConfigWrite, AddedLinesReadBackAsWritten) {
    TempDir dir;
    const std::string path = dir.file("vorlyn.ini");
    // Most of these need care to survive the parser. Outer spaces would be trimmed without quotes,
    // and a value that is itself quoted would lose its quotes unless a second pair is put around
    // it. In x#y;z no space comes before the signs, so nothing is cut.
    const std::vector<std::pair<std::string, std::string>> values = {
        {"a", "plain"}, {"b", " lead"}, {"c", "trail "}, {"d", "\"quoted\""}, {"e", "#hash"}, {"f", "x#y;z"},
        {"g", ""}, {"h", "a = b"}, {"i", "\""}};
    std::vector<ConfigEntry> entries;
    for (const auto& [k, v] : values) entries.push_back({"paths", k, v});
    ASSERT_TRUE(vl::config_set_many(path, entries));
    vl::AppConfig c;
    // Reading back with the real parser tests the writer against the rules that the next start
    // will apply, not against an expected spelling.
    vl::config_parse(read_text(path).value(), path, c);
    for (const auto& [k, v] : values) EXPECT_EQ(c.get("paths", k, "<missing>"), v) << k;
    EXPECT_TRUE(c.warnings.empty());
}

// Whatever the user wrote twice, the next start reads the value just written.
TEST(ConfigWrite, AKeyGivenTwiceReadsBackAsWritten) {
    // Each file holds access_code twice in [network] and once before any header. That first line
    // belongs to game, so it must still read 0 afterwards. The repeats lie in one block, in two
    // blocks with another section between, and in two adjacent blocks with a commented copy. Since
    // the last line is the one read, changing the first would have no effect.
    const char* files[] = {
        "access_code = 0\n[network]\naccess_code = 111\naccess_code = 222\n",
        "access_code = 0\n[network]\naccess_code = 111\n[game]\n[network]\naccess_code = 222\n",
        "access_code = 0\n[network]\naccess_code = 111\n[network]\n# access_code = 3\naccess_code = 222\nchip_id = x\n",
    };
    for (const char* before : files) {
        TempDir dir;
        const std::string path = dir.file("vorlyn.ini");
        write_text(path, before);
        // chip_id exists in the third file alone, so the same batch adds the key in two cases and
        // changes it in the other.
        ASSERT_TRUE(vl::config_set_many(path, {{"network", "access_code", "999"}, {"network", "chip_id", "y"}}));
        vl::AppConfig c;
        vl::config_parse(read_text(path).value(), path, c);
        EXPECT_EQ(c.get("network", "access_code"), "999") << before;
        EXPECT_EQ(c.get("network", "chip_id"), "y") << before;
        EXPECT_EQ(c.get("game", "access_code"), "0") << before;
    }
}

TEST(ConfigWrite, RefusesValuesTheFileCannotHold) {
    // A line break would end the setting and turn the rest into lines of their own, here a new
    // [network] section. A space followed by # or ; would start a comment, and quoting does not
    // help because the parser cuts comments before it removes quotes. Section names are held to
    // the line-break rule as well.
    const ConfigEntry bad[] = {
        {"game", "data", "/g\n[network]\ninsecure = on"},
        {"game", "data", "/g\rx"},
        {"game", "data", "/home/u/Games #2"},
        {"game", "data", "/a ;b"},
        {"game\n[x]", "data", "/g"},
    };
    for (const ConfigEntry& e : bad) {
        TempDir dir;
        const std::string path = dir.file("vorlyn.ini");
        write_text(path, "[game]\ndata = /old\n");
        const uint64_t mark = vl::g_crumbs.counter.load();
        std::string error;
        // The valid entry comes first on purpose: a batch is applied as a whole or not at all, so
        // vsync must not reach the file when the second entry is refused.
        EXPECT_FALSE(vl::config_set_many(path, {{"window", "vsync", "2"}, e}, &error)) << e.value;
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(read_text(path).value(), "[game]\ndata = /old\n") << "nothing is written";
        EXPECT_TRUE(crumbs_since(mark).empty());
    }
}

TEST(ConfigWrite, CrumbsCountChangesPerFile) {
    TempDir dir;
    std::vector<ConfigEntry> nine;
    // Nine entries are one more than the number listed singly. The crumbs are k0 to k7, then one
    // line for the remaining 9 - 8 = 1.
    for (int i = 0; i < 9; ++i) nine.push_back({"s", "k" + std::to_string(i), std::to_string(i)});
    uint64_t mark = vl::g_crumbs.counter.load();
    ASSERT_TRUE(vl::config_set_many(dir.file("vorlyn.ini"), nine));
    auto crumbs = crumbs_since(mark);
    ASSERT_EQ(crumbs.size(), 9u);
    EXPECT_EQ(crumbs[0], "config: [s] k0 = 0");
    EXPECT_EQ(crumbs[7], "config: [s] k7 = 7");
    EXPECT_EQ(crumbs[8], "config: and 1 more settings");

    mark = vl::g_crumbs.counter.load();
    // For a file with this name the crumb gives just the file and the number of values, so the
    // values themselves do not show up in the ring.
    ASSERT_TRUE(vl::config_set_many(dir.file("bookkeeping.ini"), {nine[0], nine[1], nine[2]}));
    EXPECT_EQ(crumbs_since(mark), std::vector<std::string>{"bookkeeping.ini: 3 values written"});
}

TEST(ConfigWrite, FailuresLeaveNothingBehind) {
    TempDir dir;
    // A regular file in the place of the parent folder means that the folder can be neither used
    // nor created.
    write_text(dir.file("blocker"), "a file where a folder should be");
    std::string error;
    EXPECT_FALSE(vl::config_set_many(dir.file("blocker/vorlyn.ini"), {{"game", "data", "/new"}}, &error));
    EXPECT_FALSE(error.empty());

    // The target is a folder with something in it, so it cannot be replaced by a file. The failure
    // comes late enough that a temporary file could be left over, which the count below would
    // reveal.
    std::filesystem::create_directories(dir.file("taken/inner"));  // the path names a folder
    EXPECT_FALSE(vl::config_set_many(dir.file("taken"), {{"game", "data", "/new"}}, &error));
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("taken/inner")));
    size_t entries = 0;
    // The iterator does not descend, so "blocker" and "taken" make the two entries and "inner" is
    // not counted.
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
    EXPECT_EQ(entries, 2u) << "no temporary file is left";
}

TEST(ConfigWrite, FailuresKeepTheOldFile) {
    // Root may write and read regardless of the mode bits, so the failures set up below would not
    // happen.
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
    TempDir dir;
    const std::string path = dir.file("cfg/vorlyn.ini");
    write_text(path, "[game]\ndata = /old\n");
    // The old file could still be read; what fails is creating the temporary file next to it, and
    // the error has to say so.
    chmod(dir.file("cfg").c_str(), 0555);  // the folder takes no new file
    std::string error;
    EXPECT_FALSE(vl::config_set_many(path, {{"game", "data", "/new"}}, &error));
    EXPECT_NE(error.find("temporary"), std::string::npos) << error;
    // The folder becomes writable again before the next part, which leaves the file's own mode as
    // the sole obstacle there.
    chmod(dir.file("cfg").c_str(), 0755);
    EXPECT_EQ(read_text(path).value(), "[game]\ndata = /old\n");

    // The folder would allow a replacement now, so the write must stop because the old text cannot
    // be read. Going on as if the file were empty would lose its other settings.
    chmod(path.c_str(), 0000);  // an unreadable file is not replaced by the new keys alone
    EXPECT_FALSE(vl::config_set_many(path, {{"game", "data", "/new"}}, &error));
    chmod(path.c_str(), 0644);
    EXPECT_EQ(read_text(path).value(), "[game]\ndata = /old\n");
}

TEST(ConfigWrite, KeepsTheFilesPermissions) {
    TempDir dir;
    const std::string path = dir.file("vorlyn.ini");
    write_text(path, "[game]\n");
    // A newly created file gets its mode from the process's umask, so the old mode has to be
    // carried over to it. 0640 differs from the common 0644, which makes a lost mode visible.
    chmod(path.c_str(), 0640);
    ASSERT_TRUE(vl::config_set(path, "game", "data", "/g"));
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The mask removes the file-type bits that stat puts in the same field.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

}  // namespace
