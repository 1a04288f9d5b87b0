/*
 * Scans temporary pack folders and checks which packs are listed, where zips are unpacked, what
 * error a bad pack carries and how a manifest is parsed. Fixture cases lay out folders and zips,
 * call rescan() and look entries up by id, either in the returned copy or through find_game_pack,
 * which points into the scanner's own list. HOME and VL_PACKS_DIR are pinned because they steer
 * where packs are searched for and unpacked. Manifest cases hand text straight to parse_game_pack
 * and need no folders.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "data/packs.h"
#include "fixtures/temp_dir.h"
#include "fixtures/zip_writer.h"

namespace fs = std::filesystem;

namespace {

using vl::test::write_text;

// A scan over two pack folders of a temporary home.
class Packs : public testing::Test {
protected:
    // The order of the two folders matters: when both hold a pack with the same id, the one in
    // first_ is listed.
    void SetUp() override {
        first_ = home_.file("first");
        second_ = home_.file("second");
        fs::create_directories(first_);
        fs::create_directories(second_);
        vl::set_game_pack_dirs({first_, second_});
    }
    void TearDown() override { vl::set_game_pack_dirs({}); }

    // Scans again and returns the list with the stderr lines the scan printed.
    std::vector<vl::GamePack> rescan(std::string* log = nullptr) {
        testing::internal::CaptureStderr();
        std::vector<vl::GamePack> list = vl::installed_game_packs(true);
        const std::string out = testing::internal::GetCapturedStderr();
        // The text is replaced, not appended, so a log variable reused across scans holds the
        // latest scan alone.
        if (log) *log = out;
        return list;
    }
    // The pointer refers to an element of the given list. Assigning a new scan to that list ends
    // its validity, so look the pack up again afterwards. Null means no entry has the id.
    static const vl::GamePack* by_id(const std::vector<vl::GamePack>& list, const std::string& id) {
        for (const auto& p : list)
            if (p.id == id) return &p;
        return nullptr;
    }
    // Writing to an existing path replaces the zip, which is how cases change or repair one. The
    // save is checked with EXPECT because ASSERT can't be used in a function that returns a value.
    std::string make_zip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries) {
        vl::test::ZipWriter w;
        for (const auto& [name, data] : entries) w.add(name, data);
        w.finish();
        EXPECT_TRUE(w.save(path));
        return path;
    }
    // Moves the modification time forward, so a file rewritten within the clock's resolution still
    // counts as changed.
    static void touch_later(const std::string& path, int seconds) {
        std::error_code ec;
        fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(seconds), ec);
    }

    // Must stay ahead of home_env_, whose initializer uses its path. Destruction runs in reverse,
    // so HOME is put back before the folder object goes away.
    vl::test::TempDir home_;
    vl::test::ScopedEnv home_env_{"HOME", home_.path()};
    vl::test::ScopedEnv packs_env_{"VL_PACKS_DIR", std::nullopt};
    std::string first_, second_;
};

TEST_F(Packs, FolderPacksWithFallbacksAndTheFirstIdWins) {
    // With no id and no name in the manifest, both fall back to the folder name, plain.
    write_text(first_ + "/plain/pack.json", R"({"language": "en", "files": {"data/a": 1}})");
    write_text(first_ + "/dup_a/pack.json", R"({"id": "same", "name": "First"})");
    write_text(second_ + "/dup_b/pack.json", R"({"id": "same", "name": "Second"})");
    // Folders ending in .partial or .bak are skipped whatever the case of the suffix, and so is a
    // folder without pack.json. Six folders are written and two packs remain: plain and same.
    write_text(first_ + "/work.partial/pack.json", R"({"id": "partial"})");
    write_text(first_ + "/OLD.BAK/pack.json", R"({"id": "bak"})");
    write_text(first_ + "/not_a_pack/readme.txt", "x");
    std::string log;
    const auto list = rescan(&log);
    ASSERT_EQ(list.size(), 2u);
    const vl::GamePack* plain = by_id(list, "plain");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->name, "plain");
    EXPECT_EQ(plain->dir, first_ + "/plain");
    EXPECT_EQ(plain->source, first_ + "/plain");
    ASSERT_NE(by_id(list, "same"), nullptr);
    EXPECT_EQ(by_id(list, "same")->name, "First");
    // The log line prints "-" for a version the manifest lacks and counts the entries of its files
    // member.
    EXPECT_NE(log.find("vorlyn: pack plain (plain, language en, version -, 1 files) in " + first_ + "/plain\n"),
              std::string::npos)
        << log;
    // Equal addresses, not just equal contents: both calls reach the same stored element.
    EXPECT_EQ(vl::find_game_pack("same"), by_id(vl::installed_game_packs(false), "same")) << "points into the list";
}

TEST_F(Packs, ZipPacksAreUnpackedOnceAndAgainWhenChanged) {
    // The zip is unpacked beside itself into a folder named after its stem, so en.zip becomes en;
    // dir names that folder while source keeps naming the zip.
    const std::string zip = make_zip(first_ + "/en.zip", {{"pack.json", R"({"id": "en", "language": "en"})"},
                                                          {"data/ui/a.txt", "one"}});
    // A folder and a zip in one pack folder declaring the same id: the folder is listed.
    write_text(first_ + "/folder_z/pack.json", R"({"id": "z"})");
    make_zip(first_ + "/z.zip", {{"pack.json", R"({"id": "z"})"}});
    std::string log;
    auto list = rescan(&log);
    const vl::GamePack* en = by_id(list, "en");
    ASSERT_NE(en, nullptr) << log;
    EXPECT_EQ(en->dir, first_ + "/en");
    EXPECT_EQ(en->source, zip);
    EXPECT_TRUE(en->error.empty()) << en->error;
    EXPECT_EQ(vl::test::read_text(first_ + "/en/data/ui/a.txt"), "one");
    // The zip has no such entry, so the stamp is written by the unpacking itself.
    EXPECT_TRUE(fs::is_regular_file(first_ + "/en/.zip-stamp"));
    EXPECT_NE(log.find("vorlyn: unpacking the pack " + zip + " into " + first_ + "/en\n"), std::string::npos);
    EXPECT_EQ(by_id(list, "z")->dir, first_ + "/folder_z");

    list = rescan(&log);
    EXPECT_EQ(log.find("unpacking"), std::string::npos) << "an unchanged zip is not unpacked again";
    ASSERT_NE(by_id(list, "en"), nullptr);

    make_zip(zip, {{"pack.json", R"({"id": "en"})"}, {"data/ui/a.txt", "two"}});
    // The rewrite may follow the first unpacking within one clock tick; five seconds more make the
    // change visible.
    touch_later(zip, 5);
    list = rescan(&log);
    EXPECT_NE(log.find("vorlyn: unpacking the pack " + zip), std::string::npos);
    EXPECT_EQ(vl::test::read_text(first_ + "/en/data/ui/a.txt"), "two");
    // The working folder must be gone once the new content is in place.
    EXPECT_FALSE(fs::exists(first_ + "/en.partial"));
}

TEST_F(Packs, AZipWrappingItsPackInOneFolderIsLifted) {
    // The lifted files land directly in wrapped, the zip's stem; the inner folder name "Wrapped
    // Pack" disappears from the paths.
    make_zip(first_ + "/wrapped.zip", {{"Wrapped Pack/pack.json", R"({"id": "w"})"}, {"Wrapped Pack/data/x", "x"}});
    const auto list = rescan();
    ASSERT_NE(by_id(list, "w"), nullptr);
    EXPECT_EQ(by_id(list, "w")->dir, first_ + "/wrapped");
    EXPECT_TRUE(fs::is_regular_file(first_ + "/wrapped/pack.json"));
    EXPECT_EQ(vl::test::read_text(first_ + "/wrapped/data/x"), "x");
    EXPECT_FALSE(fs::exists(first_ + "/wrapped.partial2"));
}

TEST_F(Packs, AForeignFolderIsNeverReplaced) {
    make_zip(first_ + "/fr.zip", {{"pack.json", R"({"id": "fr"})"}});
    // A folder with the name the zip would unpack to, but holding a user's file.
    write_text(first_ + "/fr/mine.txt", "keep");
    // The user folder offers the second place.
    auto list = rescan();
    ASSERT_NE(by_id(list, "fr"), nullptr);
    // The fallback lies under HOME, which the fixture points at the temporary folder, so the real
    // home is not touched.
    EXPECT_EQ(by_id(list, "fr")->dir, home_.path() + "/.vorlyn/packs/fr");
    EXPECT_EQ(vl::test::read_text(first_ + "/fr/mine.txt"), "keep");
    // With that place taken by a foreign folder too, the pack cannot be unpacked.
    fs::remove_all(home_.path() + "/.vorlyn/packs/fr");
    write_text(home_.path() + "/.vorlyn/packs/fr/other.txt", "keep");
    std::string log;
    list = rescan(&log);
    ASSERT_NE(by_id(list, "fr"), nullptr);
    // With both places taken the pack stays in the list and carries the reason in error, and
    // neither foreign folder is changed.
    EXPECT_EQ(by_id(list, "fr")->error, "could not unpack: a folder fr that is not from this zip is in the way");
    EXPECT_NE(log.find("vorlyn: pack fr (fr, language -, version -, 0 files) in " + first_ +
                       "/fr.zip: cannot be used: could not unpack: a folder fr that is not from this zip is in the way\n"),
              std::string::npos)
        << "the scan line shows why\n" << log;
    EXPECT_EQ(vl::test::read_text(home_.path() + "/.vorlyn/packs/fr/other.txt"), "keep");
}

TEST_F(Packs, BadZipsGiveTheirReasonsAndInstalledPacksStayUsable) {
    const std::string zip = make_zip(first_ + "/de.zip", {{"pack.json", R"({"id": "de"})"}, {"data/d", "d"}});
    // This scan unpacks the good zip, which the damaged one below then relies on.
    ASSERT_NE(by_id(rescan(), "de"), nullptr);
    // The zip is damaged later: its unpacked folder is still listed and usable.
    write_text(zip, "definitely not a zip file at all");
    touch_later(zip, 5);
    auto list = rescan();
    ASSERT_NE(vl::find_game_pack("de"), nullptr);
    EXPECT_EQ(vl::test::read_text(vl::find_game_pack("de")->dir + "/data/d"), "d");

    struct Case {
        std::string stem;
        std::vector<std::pair<std::string, std::string>> entries;
        std::string error;
    };
    // Neither zip yields an id of its own, so the entries are listed under the zip's stem. The
    // name ../escape would climb out of the unpacking folder and must stop the whole unpacking.
    const Case cases[] = {
        {"nopack", {{"data/x", "x"}}, "could not unpack: no pack.json in it"},
        {"evil", {{"pack.json", "{}"}, {"../escape", "x"}}, "could not unpack: unsafe file name in the zip: ../escape"},
    };
    for (const Case& c : cases) make_zip(second_ + "/" + c.stem + ".zip", c.entries);
    // Two bytes are too short to be a zip, even though they match the start of one.
    write_text(second_ + "/junk.zip", "PK");
    list = rescan();
    for (const Case& c : cases) {
        ASSERT_NE(by_id(list, c.stem), nullptr) << c.stem;
        EXPECT_EQ(by_id(list, c.stem)->error, c.error);
        EXPECT_EQ(by_id(list, c.stem)->name, c.stem);
        EXPECT_EQ(by_id(list, c.stem)->source, second_ + "/" + c.stem + ".zip");
        EXPECT_FALSE(fs::exists(second_ + "/" + c.stem + ".partial"));
    }
    EXPECT_EQ(by_id(list, "junk")->error, "could not unpack: not a zip file");
    // These are the two spots where ../escape would land: beside the unpacking folder in second_
    // or in the user's packs folder.
    EXPECT_FALSE(fs::exists(second_ + "/escape"));
    EXPECT_FALSE(fs::exists(home_.path() + "/.vorlyn/packs/escape"));
    // The failed pack is in the scanned list, yet lookup by id returns null because packs with an
    // error are skipped.
    EXPECT_EQ(vl::find_game_pack("nopack"), nullptr);
}

TEST_F(Packs, ConcurrentScansUnpackAZipOnce) {
    // The larger entry makes unpacking take longer, which gives the four scans more chance to
    // overlap.
    make_zip(first_ + "/ko.zip", {{"pack.json", R"({"id": "ko"})"}, {"data/k", std::string(200000, 'k')}});
    vl::set_game_pack_dirs({first_});
    // One capture spans all threads, since stderr is shared and rescan() would start a capture in
    // each. It is read after the joins, when no scan can still print.
    testing::internal::CaptureStderr();
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) threads.emplace_back([] { vl::installed_game_packs(true); });
    for (auto& t : threads) t.join();
    const std::string log = testing::internal::GetCapturedStderr();
    size_t unpacks = 0;
    // Counts occurrences by searching on from one past the last hit; four scans together may
    // announce a single unpacking.
    for (size_t at = log.find("unpacking"); at != std::string::npos; at = log.find("unpacking", at + 1)) ++unpacks;
    EXPECT_EQ(unpacks, 1u) << log;
    ASSERT_NE(vl::find_game_pack("ko"), nullptr);
    EXPECT_EQ(vl::test::read_text(first_ + "/ko/data/k")->size(), 200000u);
}

TEST_F(Packs, LanguageLookupIgnoresCaseAndSkipsUnusablePacks) {
    // Pack a matches the language but has format 2, so the lookup passes over it and answers b.
    write_text(first_ + "/a/pack.json", R"({"id": "a", "language": "zh-CN", "format": 2})");
    write_text(first_ + "/b/pack.json", R"({"id": "b", "language": "zh-CN"})");
    write_text(first_ + "/c/pack.json", R"({"id": "c"})");
    rescan();
    ASSERT_NE(vl::game_pack_for_language("ZH-cn"), nullptr);
    EXPECT_EQ(vl::game_pack_for_language("ZH-cn")->id, "b");
    // An empty language finds nothing, although pack c declares none.
    EXPECT_EQ(vl::game_pack_for_language(""), nullptr);
    EXPECT_EQ(vl::game_pack_for_language("en"), nullptr);
    EXPECT_EQ(vl::find_game_pack("a"), nullptr);
}

TEST_F(Packs, PackFoldersComeAfterTheEnvironmentFolder) {
    {
        // The inner block puts the variable back before the next case sets it to the empty string,
        // which counts as no folder and adds no entry.
        vl::test::ScopedEnv env("VL_PACKS_DIR", "/env/packs");
        EXPECT_EQ(vl::game_pack_dirs(), (std::vector<std::string>{"/env/packs", first_, second_}));
    }
    vl::test::ScopedEnv empty("VL_PACKS_DIR", "");
    EXPECT_EQ(vl::game_pack_dirs(), (std::vector<std::string>{first_, second_}));
}

// The sample manifest shows the tolerant rules: the first of two id members wins, and a name that
// is not a string falls back to the id.
TEST(PackManifest, MembersFallbacksAndErrors) {
    vl::GamePack p = vl::parse_game_pack(
        R"({"id": "en", "name": 5, "version": "1.2", "base": "abc", "description": "d", "id": "later",
            "files": {"a": 10, "b": [20, 30], "c": "x", "d": ["x"], "e": [], "f": [7.9, -3.9]}, "format": 1})",
        "fallback");
    EXPECT_EQ(p.id, "en");
    EXPECT_EQ(p.name, "en");
    EXPECT_EQ(p.version, "1.2");
    EXPECT_EQ(p.base, "abc");
    EXPECT_TRUE(p.error.empty());
    struct Want {
        const char* path;
        int64_t size, game_size;
    };
    // A plain number is the size, and a pair is size then game_size. Values that are missing or of
    // the wrong type become -1, except that an array starting with a string gives size 0.
    // Fractions are cut toward zero: 7.9 gives 7 and -3.9 gives -3.
    const Want want[] = {{"a", 10, -1}, {"b", 20, 30}, {"c", -1, -1}, {"d", 0, -1}, {"e", -1, -1}, {"f", 7, -3}};
    ASSERT_EQ(p.files.size(), std::size(want));
    for (size_t i = 0; i < std::size(want); ++i) {
        EXPECT_EQ(p.files[i].path, want[i].path);
        EXPECT_EQ(p.files[i].size, want[i].size) << want[i].path;
        EXPECT_EQ(p.files[i].game_size, want[i].game_size) << want[i].path;
    }
    struct Case {
        const char* text;
        std::string error;
    };
    // Any numeric format above 1 is refused, 1.5 included, while a string or a negative number
    // passes. Valid JSON that is not an object counts as unreadable. Paths are judged after
    // resolving dots, with backslashes as separators: data/../data_jp/x stays inside, but
    // data\..\..\x goes down one level and up two.
    const Case cases[] = {
        {R"({"format": 2})", "made for a newer vorlyn (pack format 2.000000)"},
        {R"({"format": 1.5})", "made for a newer vorlyn (pack format 1.500000)"},
        {R"({"format": "9"})", ""},
        {R"({"format": -4})", ""},
        {"", "pack.json is not readable JSON"},
        {"[1, 2]", "pack.json is not readable JSON"},
        {R"({"id": "x")", "pack.json is not readable JSON"},
        {R"({"files": {"../../etc/passwd": 1}})", "pack.json names a file outside the pack: ../../etc/passwd"},
        {R"({"files": {"/abs": 1}})", "pack.json names a file outside the pack: /abs"},
        {R"({"files": {"data\\..\\..\\x": 1}})", "pack.json names a file outside the pack: data\\..\\..\\x"},
        {R"({"files": {"data/../data_jp/x": 1}})", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(vl::parse_game_pack(c.text, "fb").error, c.error) << c.text;
    vl::GamePack bad = vl::parse_game_pack("not json", "folder");
    // Unreadable text leaves just the fallback id; the name stays empty instead of copying the id
    // as it does for a readable manifest.
    EXPECT_EQ(bad.id, "folder");
    EXPECT_EQ(bad.name, "");
}

}  // namespace
