/*
 * Runs the pack overlay against a temporary game root and checks which real file a game path
 * resolves to once packs are switched on. Cases write loose files and folder packs through the
 * fixture, activate packs by id and then ask game_file, game_dir_names or load what they see. The
 * root, the pack folders, the active packs and the file caches are shared by the whole test
 * program, so teardown clears them, and counters are compared with a value read earlier in the
 * same case.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "data/files.h"
#include "data/folders.h"
#include "data/overlay.h"
#include "data/packs.h"
#include "fixtures/temp_dir.h"

namespace fs = std::filesystem;

namespace {

using vl::test::write_text;

// A game root and a pack folder holding folder packs; every test ends with the overlay switched off.
class Overlay : public testing::Test {
protected:
    // The packs folder is a sibling of the game root, so a result under packs_ can't be mistaken
    // for a path under root_.
    void SetUp() override {
        root_ = base_.file("K4X20JPA07");
        packs_ = base_.file("packs");
        fs::create_directories(root_ + "/data");
        fs::create_directories(packs_);
        vl::set_game_root(root_);
        vl::set_game_pack_dirs({packs_});
    }
    // Packs are switched off while the root and pack folders are still set; the caches go last, so
    // no bytes read under this temporary root reach the next case.
    void TearDown() override {
        quiet([] { vl::use_game_packs({}); });
        vl::set_game_pack_dirs({});
        vl::set_game_root("");
        vl::drop_file_caches();
    }
    // An empty manifest is replaced by a minimal one holding just the id. Every listed file
    // contains its pack id and relative path, such as "en:data/ui/Title.lmd", so its content tells
    // which pack served it.
    void pack(const std::string& id, const std::vector<std::string>& files, const std::string& manifest = "") {
        write_text(packs_ + "/" + id + "/pack.json", manifest.empty() ? "{\"id\": \"" + id + "\"}" : manifest);
        for (const std::string& f : files) write_text(packs_ + "/" + id + "/" + f, id + ":" + f);
    }
    // GoogleTest allows one stderr capture at a time, so f must not start its own.
    template <class F>
    static void quiet(F f) {
        testing::internal::CaptureStderr();
        f();
        testing::internal::GetCapturedStderr();
    }
    // Returns the ids that could not be activated. Keep rescan on after writing packs, or the scan
    // won't know them; pass false to activate from the list already found.
    std::vector<std::string> use(const std::vector<std::string>& ids, bool rescan = true) {
        std::vector<std::string> unusable;
        quiet([&] {
            if (rescan) vl::installed_game_packs(true);
            unusable = vl::use_game_packs(ids);
        });
        return unusable;
    }

    vl::test::TempDir base_;
    std::string root_, packs_;
};

TEST_F(Overlay, WithoutPacksPathsStayAsTheyAre) {
    write_text(root_ + "/data/own.txt", "own");
    EXPECT_EQ(vl::game_file(root_ + "/data/own.txt"), root_ + "/data/own.txt");
    EXPECT_EQ(vl::game_dir_names(root_ + "/data"), std::vector<std::string>{"own.txt"});
    EXPECT_TRUE(vl::game_file_exists(root_ + "/data/own.txt"));
    EXPECT_TRUE(vl::active_game_packs().empty());
}

TEST_F(Overlay, SpellingsOfOnePathMapToThePackFile) {
    pack("en", {"data/ui/Title.lmd", "data_jp/msgdb/msgdb.lua"});
    EXPECT_TRUE(use({"en"}).empty());
    const std::string title = packs_ + "/en/data/ui/Title.lmd";
    // Neither data/x nor data/ui exists under the root, so case, slashes and dot segments have to
    // be resolved on the text of the path, not by asking the disk.
    for (const char* p : {"/data/ui/title.lmd", "\\data\\ui\\TITLE.LMD", "/data//ui/title.lmd",
                                "/data/x/../ui/title.lmd", "/data/./ui/Title.lmd", "//data/ui/title.lmd"})
        EXPECT_EQ(vl::game_file(root_ + p), title) << p;
    EXPECT_EQ(vl::game_file(root_ + "/data_jp/msgdb/msgdb.lua"), packs_ + "/en/data_jp/msgdb/msgdb.lua");
    // Paths the overlay must hand back unchanged: the root itself, a folder that merely shares the
    // root's prefix (root_ + "X"), a path outside the root, a file no pack has, and a relative
    // path.
    for (const std::string& p : {root_, root_ + "/", root_ + "X/data/ui/title.lmd", base_.file("data/ui/title.lmd"),
                                root_ + "/data/ui/other.lmd", std::string("relative/data/ui/title.lmd")})
        EXPECT_EQ(vl::game_file(p), p) << p;
    // Nothing was written under the root; the pack's copy alone makes the file exist.
    EXPECT_TRUE(vl::game_file_exists(root_ + "/DATA/UI/TITLE.LMD"));
    EXPECT_FALSE(vl::game_file_exists(root_ + "/data/ui/other.lmd"));
    // Whole-file reads go through the overlay.
    const std::vector<uint8_t> bytes = vl::load(root_ + "/data/ui/title.lmd");
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "en:data/ui/Title.lmd");
    ASSERT_EQ(vl::active_game_packs().size(), 1u);
    EXPECT_EQ(vl::active_game_packs()[0].id, "en");
}

TEST_F(Overlay, LaterPacksWin) {
    pack("a", {"data/same.txt", "data/only_a.txt"});
    pack("b", {"data/same.txt"});
    // The last id in the list has priority, and a file found in one pack is served whatever the
    // order.
    use({"a", "b"});
    EXPECT_EQ(vl::game_file(root_ + "/data/same.txt"), packs_ + "/b/data/same.txt");
    EXPECT_EQ(vl::game_file(root_ + "/data/only_a.txt"), packs_ + "/a/data/only_a.txt");
    use({"b", "a"}, false);
    EXPECT_EQ(vl::game_file(root_ + "/data/same.txt"), packs_ + "/a/data/same.txt");
}

// Steps from g0: activating a gives +1, repeating it or adding a pack without files gives +0,
// adding extra gives +1, switching off gives +1, so the end is g0 + 3.
TEST_F(Overlay, GenerationMovesOnlyWhenTheMapChanges) {
    pack("a", {"data/a.txt"});
    pack("empty", {});
    pack("extra", {"data/extra.txt"});
    write_text(root_ + "/data/cached.txt", "cached");
    const uint32_t g0 = vl::game_files_generation();
    use({"a"});
    EXPECT_EQ(vl::game_files_generation(), g0 + 1);
    // The first load fills the cache; the read count taken next is the baseline for telling a
    // cached load from a real one.
    vl::load(root_ + "/data/cached.txt");
    const uint64_t reads = vl::byte_stats().files;
    use({"a"}, false);
    use({"a", "empty"}, false);
    EXPECT_EQ(vl::game_files_generation(), g0 + 1) << "same files, same generation";
    vl::load(root_ + "/data/cached.txt");
    EXPECT_EQ(vl::byte_stats().files, reads) << "the caches were kept";
    ASSERT_EQ(vl::active_game_packs().size(), 2u);

    // The new path changes the map, which also empties the caches, so even the untouched
    // cached.txt is read from disk again.
    use({"a", "extra"}, false);
    EXPECT_EQ(vl::game_files_generation(), g0 + 2);
    vl::load(root_ + "/data/cached.txt");
    EXPECT_EQ(vl::byte_stats().files, reads + 1) << "the caches were emptied";

    EXPECT_TRUE(use({}, false).empty());
    EXPECT_EQ(vl::game_files_generation(), g0 + 3);
    EXPECT_EQ(vl::game_file(root_ + "/data/a.txt"), root_ + "/data/a.txt");
    EXPECT_TRUE(vl::active_game_packs().empty());
}

TEST_F(Overlay, UnusablePacksAreReportedAndTheOthersActivated) {
    pack("good", {"data/g.txt"});
    pack("newer", {"data/n.txt"}, R"({"id": "newer", "format": 3})");
    std::vector<std::string> unusable;
    // Captures by hand instead of calling use(), which would throw away the log lines compared
    // below.
    testing::internal::CaptureStderr();
    vl::installed_game_packs(true);
    unusable = vl::use_game_packs({"newer", "good", "missing"});
    const std::string log = testing::internal::GetCapturedStderr();
    // Refused ids keep the order of the request: newer has format 3, missing has no folder.
    EXPECT_EQ(unusable, (std::vector<std::string>{"newer", "missing"}));
    EXPECT_NE(log.find("vorlyn: using the pack good (" + packs_ + "/good)\n"), std::string::npos) << log;
    EXPECT_NE(log.find("vorlyn: the pack missing is not installed or cannot be used (looked in the packs folders)\n"),
              std::string::npos);
    EXPECT_EQ(vl::game_file(root_ + "/data/g.txt"), packs_ + "/good/data/g.txt");
    EXPECT_EQ(vl::game_file(root_ + "/data/n.txt"), root_ + "/data/n.txt");
}

TEST_F(Overlay, DirectoryNamesAddOnlyWhatPacksAdd) {
    write_text(root_ + "/data/ui/Own.lmd", "own");
    // own.lmd differs from the game's Own.lmd only in case, so it replaces that file without
    // adding a second name, and the game's spelling is kept.
    pack("p", {"data/ui/own.lmd", "data/ui/New.lmd", "data/fresh/Only.txt", "data/fresh/also.txt"});
    use({"p"});
    std::vector<std::string> ui = vl::game_dir_names(root_ + "/data/ui/");
    EXPECT_EQ(ui, (std::vector<std::string>{"Own.lmd", "New.lmd"}));
    std::vector<std::string> fresh = vl::game_dir_names(root_ + "/data/fresh");
    // Sorted so the check does not depend on listing order; capitals sort before small letters.
    std::sort(fresh.begin(), fresh.end());
    EXPECT_EQ(fresh, (std::vector<std::string>{"Only.txt", "also.txt"}));
    EXPECT_TRUE(vl::game_dir_names(root_ + "/data/none").empty());
}

}  // namespace
