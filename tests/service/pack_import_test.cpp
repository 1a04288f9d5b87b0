// Importing a language pack from a zip: the refusals in their order with their messages, the install
// rules (names, same pack by id or language, what is in the way), putting the packs folder back after a
// failure, the background start and poll, and the paragraph the settings panel shows.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include "data/overlay.h"
#include "data/packs.h"
#include "fixtures/temp_dir.h"
#include "fixtures/zip_writer.h"
#include "service/pack_import.h"
#include "data/lang.h"
#include "data/translation_files.h"

namespace vl {
namespace {

namespace fs = std::filesystem;
using test::read_text;
using test::ScopedEnv;
using test::TempDir;
using test::write_text;
using test::ZipWriter;

// An empty id or language leaves that member out altogether, while an empty version is still
// written. The default file list gives data/a.bin 3 bytes, which matches the default content "abc"
// of pack_zip; change both together or the pack counts as incomplete.
std::string pack_json(const std::string& id, const std::string& language, const std::string& version,
                      const std::string& files = "{\"data/a.bin\":3}") {
    std::string j = "{";
    if (!id.empty()) j += "\"id\":\"" + id + "\",";
    if (!language.empty()) j += "\"language\":\"" + language + "\",";
    return j + "\"name\":\"" + (id.empty() ? "Unnamed" : id) + " pack\",\"version\":\"" + version + "\",\"files\":" + files + "}";
}

// An ASSERT needs a void function and leaves just this helper when it fails; the calling test goes
// on.
void make_zip(const std::string& path, const std::map<std::string, std::string>& entries) {
    ZipWriter z;
    for (const auto& [name, data] : entries) z.add(name, data);
    z.finish();
    ASSERT_TRUE(z.save(path));
}

void pack_zip(const std::string& path, const std::string& json, const std::string& content = "abc") {
    make_zip(path, {{"pack.json", json}, {"data/a.bin", content}});
}

// Every file under the folder with its content, for before-and-after comparisons.
std::map<std::string, std::string> snapshot(const std::string& dir) {
    std::map<std::string, std::string> files;
    // Folders are recorded too, so an empty one left behind by a failed import shows up as a
    // difference.
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        const std::string rel = fs::relative(e.path(), dir).string();
        files[rel] = e.is_regular_file() ? read_text(e.path().string()).value_or("?") : "<dir>";
    }
    return files;
}

TEST(PackImport, RefusesInTableOrderAndChangesNothing) {
    TempDir dir;
    const std::string packs = dir.file("packs");
    fs::create_directories(packs);
    // One pack is there beforehand, so the comparison at the end also notices if a refused import
    // touches it.
    pack_zip(packs + "/keep.zip", pack_json("keep", "ja", "1"));
    const auto before = snapshot(packs);

    write_text(dir.file("junk.zip"), "hello, not a zip");
    make_zip(dir.file("empty.zip"), {{"readme.txt", "x"}});
    make_zip(dir.file("two.zip"), {{"a/pack.json", pack_json("a", "en", "1")}, {"b/pack.json", pack_json("b", "en", "1")}});
    {
        ZipWriter z;
        test::ZipEntryOptions bad;
        // The declared checksum does not match the data: the entry is found by name, but reading
        // it has to fail.
        bad.declared_crc = 1234;
        z.add("pack.json", pack_json("d", "en", "1"), bad);
        z.finish();
        ASSERT_TRUE(z.save(dir.file("damaged.zip")));
    }
    // Id and language are fine here, so the format number is what gets this pack refused.
    make_zip(dir.file("newer.zip"), {{"pack.json", "{\"id\":\"n\",\"language\":\"en\",\"format\":2}"}});
    pack_zip(dir.file("nolang.zip"), pack_json("nl", "", "1"));
    make_zip(dir.file("garbled.zip"), {{"pack.json", "[1,"}});

    // A folder and an empty path are answered like a missing file. With the empty path nothing
    // stands between the two spaces of the message.
    const struct {
        std::string path;
        std::string message;  // the whole paragraph, or its beginning when it ends in "*"
    } cases[] = {
        {dir.file("none.zip"), "Not installed: " + dir.file("none.zip") + " was not found."},
        {dir.path(), "Not installed: " + dir.path() + " was not found."},
        {"", "Not installed:  was not found."},
        {dir.file("junk.zip"), "Not installed: junk.zip is not a zip file."},
        {dir.file("empty.zip"), "Not installed: empty.zip is not a vorlyn language pack (no pack.json in it)."},
        {dir.file("two.zip"), "Not installed: two.zip is not a vorlyn language pack (more than one pack.json in it)."},
        {dir.file("damaged.zip"), "Not installed: the zip is damaged (*"},
        {dir.file("newer.zip"), "Not installed: the pack was made for a newer vorlyn (pack format 2*"},
        {dir.file("nolang.zip"), "Not installed: nolang.zip is not a language pack (its pack.json names no language)."},
        {dir.file("garbled.zip"), "Not installed: garbled.zip is not a vorlyn language pack (pack.json is not readable JSON)."},
    };
    for (const auto& c : cases) {
        const PackImportResult r = import_language_pack(c.path, packs);
        EXPECT_FALSE(r.ok) << c.path;
        // rfind with position 0 can match at the start alone, so this asks whether the message
        // begins with the text before the star. The rest of such a message is left open.
        if (c.message.back() == '*')
            EXPECT_EQ(r.message.rfind(c.message.substr(0, c.message.size() - 1), 0), 0u) << r.message;
        else
            EXPECT_EQ(r.message, c.message);
        // This holds even for newer.zip, whose pack.json is readable and names both.
        EXPECT_TRUE(r.id.empty() && r.language.empty());
    }
    // Compared once after all the refusals: no copy, no unpacked folder and no temporary file may
    // be left from any of them.
    EXPECT_EQ(snapshot(packs), before);

    // The packs folder cannot be made: a file is in its place.
    pack_zip(dir.file("en.zip"), pack_json("en", "en", "1"));
    write_text(dir.file("blocked"), "a file");
    EXPECT_EQ(import_language_pack(dir.file("en.zip"), dir.file("blocked")).message,
              "Not installed: the copy failed (cannot make " + dir.file("blocked") + ").");
}

TEST(PackImport, NamesTheCopyAndDefaultsTheId) {
    TempDir dir;
    const std::string packs = dir.file("packs");
    // The extension in capitals is accepted and kept in the copy's name. The stem "Upper" serves
    // as the id and as the name of the unpacked folder beside it.
    pack_zip(dir.file("Upper.ZIP"), pack_json("", "en", "2"));
    PackImportResult r = import_language_pack(dir.file("Upper.ZIP"), packs);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.id, "Upper") << "no id: the zip's name";
    EXPECT_TRUE(fs::is_regular_file(packs + "/Upper.ZIP"));
    EXPECT_TRUE(fs::is_regular_file(packs + "/Upper/data/a.bin"));
    EXPECT_EQ(r.message, "Installed the English pack (en), version 2. Choose English under Language to use it.");

    // The copy is named after the chosen file and not after the id: chinese.bin with the id zh
    // becomes chinese.zip. The empty version appears as "-" in the message.
    pack_zip(dir.file("chinese.bin"), pack_json("zh", "zh-CN", ""));
    r = import_language_pack(dir.file("chinese.bin"), packs);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_TRUE(fs::is_regular_file(packs + "/chinese.zip")) << "another extension is installed as .zip";
    // The copy is made under this name first; once the import is done it must be gone.
    EXPECT_FALSE(fs::exists(packs + "/chinese.zip.importing"));
    EXPECT_EQ(r.message, "Installed the 简体中文 pack (zh-CN), version -. Choose 简体中文 under Language to use it.");
}

TEST(PackImport, ReplacesThePackOfTheSameLanguageAndKeepsOthers) {
    TempDir dir;
    const std::string packs = dir.file("packs");
    fs::create_directories(packs);
    // The capitals in "EN" matter: the later pack says "en" and must still count as the same
    // language.
    pack_zip(dir.file("english.zip"), pack_json("english", "EN", "1.0"));
    ASSERT_TRUE(import_language_pack(dir.file("english.zip"), packs).ok);
    pack_zip(packs + "/japanese.zip", pack_json("japanese", "ja", "3"));
    // Backups and half-made copies are never taken for old packs.
    pack_zip(packs + "/older.zip.bak", pack_json("older", "en", "0.1"));
    pack_zip(packs + "/other.zip.importing", pack_json("other", "en", "0.2"));

    pack_zip(dir.file("en.zip"), pack_json("en", "en", "1.1"));
    // The ids differ, "english" against "en", so the language alone makes this a replacement. The
    // old version 1.0 in the message comes from the pack that is replaced.
    const PackImportResult r = import_language_pack(dir.file("en.zip"), packs);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.message, "Installed the English pack (en), version 1.1 (replaced 1.0). Choose English under Language to use it.");
    // Zip and unpacked folder go together. Either one left over would remain as a second English
    // pack beside the new one.
    EXPECT_FALSE(fs::exists(packs + "/english.zip"));
    EXPECT_FALSE(fs::exists(packs + "/english"));
    EXPECT_FALSE(fs::exists(packs + "/english.zip.bak")) << "backups go once the import succeeded";
    EXPECT_FALSE(fs::exists(packs + "/english.bak"));
    for (const char* kept : {"japanese.zip", "older.zip.bak", "other.zip.importing", "en.zip", "en/pack.json"})
        EXPECT_TRUE(fs::exists(packs + "/" + kept)) << kept;

    // The same zip name again replaces the copy even though its pack.json names another id and language.
    pack_zip(dir.file("en.zip"), pack_json("renamed", "fr", "9"));
    // Neither id nor language matches what is installed (renamed and fr against en and en). The
    // file name alone decides, and the message names 1.1 as the version replaced.
    const PackImportResult again = import_language_pack(dir.file("en.zip"), packs);
    ASSERT_TRUE(again.ok) << again.message;
    EXPECT_NE(again.message.find("(replaced 1.1)"), std::string::npos) << again.message;
    EXPECT_TRUE(fs::exists(packs + "/japanese.zip"));
}

TEST(PackImport, StopsAtAFolderInTheWayAndPutsBackAnIncompletePack) {
    TempDir dir;
    const std::string packs = dir.file("packs");
    // A folder without a pack.json, exactly where en.zip would be unpacked. Since it may hold the
    // user's own files, the import has to stop instead of clearing it.
    write_text(packs + "/en/notes.txt", "mine");
    pack_zip(dir.file("en.zip"), pack_json("en", "en", "1"));
    const auto mine = snapshot(packs);
    EXPECT_EQ(import_language_pack(dir.file("en.zip"), packs).message,
              "Not installed: a folder " + packs + "/en that is not a pack is in the way.");
    EXPECT_EQ(snapshot(packs), mine);
    // Takes the obstacle away, so that the second half starts with no packs folder at all.
    fs::remove_all(packs);

    pack_zip(dir.file("en.zip"), pack_json("en", "en", "1"));
    ASSERT_TRUE(import_language_pack(dir.file("en.zip"), packs).ok);
    const auto installed = snapshot(packs);
    // The new pack lists a file of 3 bytes whose copy has 4, and one that is absent.
    pack_zip(dir.file("bad.zip"), pack_json("en2", "en", "2", "{\"data/a.bin\":3,\"data/b.bin\":1}"), "abcd");
    // Both listed files count as faulty: a.bin has 4 bytes where 3 are listed, and b.bin is not in
    // the zip.
    EXPECT_EQ(import_language_pack(dir.file("bad.zip"), packs).message,
              "Not installed: the pack is incomplete (2 of its 2 files missing or the wrong size).");
    // The id en2 is new, but the language is that of the installed pack, so the import was about
    // to replace it. After the failure en.zip and en/ must be as before, with no bad.zip, no bad/
    // and no backup beside them.
    EXPECT_EQ(snapshot(packs), installed) << "the old pack is back, the new copy gone";
}

TEST(PackImport, SentencesJoinWithoutASpaceAfterChineseFullStops) {
    TempDir home;
    ScopedEnv h("HOME", home.path());
    set_lang_dir(home.file("none"));  // only the test's translations, not the program's own tables
    // The keys are the English sentences with their placeholders, and the hash is taken over the
    // same sentence without "port:". If the wording of the import message changes, key and hash
    // here have to change with it.
    lang_table_add({"port:Installed the $1 pack ($2), version $3.", fnv1a32("Installed the $1 pack ($2), version $3."),
                    "已安装$1语言包（$2），版本$3。", std::nullopt, ""});
    lang_table_add({"port:Choose $1 under Language to use it.", fnv1a32("Choose $1 under Language to use it."),
                    "在语言中选择$1即可使用。", std::nullopt, ""});
    pack_zip(home.file("zh.zip"), pack_json("zh", "zh-CN", "1"));
    set_ui_lang(kUiChinese);
    // The message is put together in the language set at this moment. With $1 as 简体中文, $2 as zh-CN
    // and $3 as 1, the two sentences meet directly after the full stop 。, where the English text
    // has a space.
    const PackImportResult r = import_language_pack(home.file("zh.zip"), home.file("packs"));
    // The language is shared by the whole process, so it is set back before the check. The
    // finished text is already in r.
    set_ui_lang(kUiEnglish);
    set_lang_dir("");
    EXPECT_EQ(r.message, "已安装简体中文语言包（zh-CN），版本1。在语言中选择简体中文即可使用。");
}

// Waits for the background import for at least a minute (12000 turns of 5 ms). If nothing arrives,
// the result comes back as it was constructed, so the caller's checks fail instead of the test
// hanging.
PackImportResult poll_result() {
    PackImportResult r;
    for (int i = 0; i < 12000 && !pack_import_poll(r); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return r;
}

TEST(PackImport, RunsInTheBackgroundOneAtATime) {
    TempDir home;
    ScopedEnv h("HOME", home.path());
    // Clears the variable for this test, so that a value from the surrounding environment has no
    // say in where packs are looked for.
    ScopedEnv packs_env("VL_PACKS_DIR", std::nullopt);
    // pack_import_start is given no target folder; the packs of this test are meant to land in
    // this one.
    set_game_pack_dirs({home.path() + "/.vorlyn/packs"});
    pack_zip(home.file("en.zip"), pack_json("en", "en", "1"));
    ASSERT_TRUE(pack_import_start(home.file("en.zip")));
    // The refusal does not depend on speed: even if the first import has already finished, it
    // stays busy until pack_import_poll hands its result over.
    EXPECT_FALSE(pack_import_start(home.file("en.zip"))) << "busy until the result is taken";
    EXPECT_TRUE(pack_import_busy());
    PackImportResult r = poll_result();
    EXPECT_TRUE(r.ok) << r.message;
    // No pack has been taken into use yet, so the new one is merely installed.
    EXPECT_FALSE(r.in_use);
    EXPECT_FALSE(pack_import_busy());
    PackImportResult untouched;
    untouched.message = "kept";
    // With no result waiting, poll returns false and must leave the caller's object alone; a panel
    // can therefore keep passing the one it shows.
    EXPECT_FALSE(pack_import_poll(untouched));
    EXPECT_EQ(untouched.message, "kept");

    // In use after the reload: the English pack's fonts need a restart.
    ASSERT_TRUE(use_game_packs({"en"}).empty());
    pack_zip(home.file("en.zip"), pack_json("en", "en", "2"));
    ASSERT_TRUE(pack_import_start(home.file("en.zip")));
    r = poll_result();
    // The en pack was taken into use just before. The message therefore ends with when the new
    // version takes effect, not with the advice to choose a language.
    EXPECT_TRUE(r.in_use);
    EXPECT_EQ(r.message, "Installed the English pack (en), version 2 (replaced 1). In use from the next screen. Its fonts "
                         "after a restart.");

    // A pack of the same id in a folder searched first is used before the new one.
    use_game_packs({});
    // The order of the folders decides, not the version: this pack has version 0 and still comes
    // before the new version 3.
    write_text(home.file("first/en/pack.json"), pack_json("en", "en", "0"));
    set_game_pack_dirs({home.file("first"), home.path() + "/.vorlyn/packs"});
    pack_zip(home.file("en.zip"), pack_json("en", "en", "3"));
    ASSERT_TRUE(pack_import_start(home.file("en.zip")));
    r = poll_result();
    // "replaced 2" shows that the import still goes to .vorlyn/packs, although another folder is
    // now searched first.
    EXPECT_EQ(r.message, "Installed the English pack (en), version 3 (replaced 2). A pack in " + home.file("first") +
                             " is used before it.");
    // The folder list is shared by the whole process. It is emptied before
    // installed_game_packs(true) is called, so that this call no longer sees the temporary
    // folders, which are about to go.
    set_game_pack_dirs({});
    installed_game_packs(true);
}

}  // namespace
}  // namespace vl
