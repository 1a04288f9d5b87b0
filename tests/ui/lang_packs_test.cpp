// Which installed packs the pack setting lays over the game files for a UI language.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/lang.h"
#include "data/overlay.h"
#include "data/packs.h"
#include "data/translation_files.h"
#include "fixtures/font_kit.h"
#include "fixtures/temp_dir.h"
#include "ui/lang_packs.h"
#include "ui/lang_reload.h"

namespace {

using Ids = std::vector<std::string>;

// Two language packs and one without a language, each carrying one file.
class LangPacks : public testing::Test {
protected:
    // The packs are written before the folder is named and scanned, so the scan finds all three. A
    // test that adds a pack or changes the folder later has to call installed_game_packs(true)
    // itself, as two tests below do.
    void SetUp() override {
        pack("en-1", "en");
        pack("zh-1", "zh-cn");
        pack("Extra", "");
        vl::set_game_pack_dirs({dir_.path()});
        vl::installed_game_packs(true);
    }
    // The setting, the active packs and the pack folders outlive the fixture, so each is put back
    // for the next test. The log lines these calls may print are dropped.
    void TearDown() override {
        quiet([] {
            vl::set_lang_packs("off");
            vl::use_game_packs({});
        });
        vl::set_game_pack_dirs({});
    }
    // The id is also the folder's name and the data file's name and text, so no two packs carry
    // the same file. An empty language is written as an empty string, not left out.
    void pack(const std::string& id, const std::string& language) {
        vl::test::write_text(dir_.file(id + "/pack.json"),
                             "{\"id\": \"" + id + "\", \"language\": \"" + language + "\"}");
        vl::test::write_text(dir_.file(id + "/data/" + id + ".txt"), id);
    }
    // Runs f and returns what it wrote to stderr. GoogleTest allows one stderr capture at a time,
    // so f must not call quiet itself.
    template <class F>
    static std::string quiet(F f) {
        testing::internal::CaptureStderr();
        f();
        return testing::internal::GetCapturedStderr();
    }
    // Ids in the order of the active list, so comparisons with it check the order of the packs as
    // well as their presence.
    static Ids active() {
        Ids ids;
        for (const vl::GamePack& p : vl::active_game_packs()) ids.push_back(p.id);
        return ids;
    }

    vl::test::TempDir dir_;
};

// lang_pack_ids only works out the list from the setting and the language; nothing is laid over
// the game files here.
TEST_F(LangPacks, TheSettingNamesThePacks) {
    struct Case {
        const char* setting;
        vl::UiLang lang;
        Ids ids;
    };
    // An empty setting and "auto" go by the language; "off" and "none" give nothing. Any other
    // text is a list that ignores the language and keeps its own order. Spaces are dropped even
    // inside a word and empty entries are skipped: " Ex tra , zh-1 ," gives Extra, then zh-1.
    const Case cases[] = {
        {"", vl::kUiEnglish, {"en-1"}},       {"auto", vl::kUiChinese, {"zh-1"}},
        {" AuTo ", vl::kUiJapanese, {}},      {"", vl::kUiJapanese, {}},
        {" O F F ", vl::kUiEnglish, {}},      {"none", vl::kUiChinese, {}},
        {"Extra,,en-1", vl::kUiJapanese, {"Extra", "en-1"}},
        {" Ex tra , zh-1 ,", vl::kUiEnglish, {"Extra", "zh-1"}},
    };
    for (const Case& c : cases) EXPECT_EQ(vl::lang_pack_ids(c.setting, c.lang), c.ids) << "'" << c.setting << "'";
}

// Each call's log is captured, since the log shows whether packs were laid again when the active
// list alone would look the same.
TEST_F(LangPacks, ApplyingLaysThePacksOverTheGameFilesOnceAndFollowsTheSetting) {
    vl::set_lang_packs("");
    std::string log = quiet([] { vl::apply_lang_packs(vl::kUiEnglish, true); });
    EXPECT_EQ(active(), Ids{"en-1"});
    EXPECT_NE(log.find("vorlyn: using the pack en-1"), std::string::npos) << log;
    // Without the second argument an unchanged list is left alone, hence the empty log; the calls
    // that expect a message about an unchanged state pass true.
    log = quiet([] { vl::apply_lang_packs(vl::kUiEnglish); });
    EXPECT_EQ(log, "") << "the same packs are not laid again";

    // Once applied, a new setting takes effect at once.
    quiet([] { vl::set_lang_packs("Extra"); });
    EXPECT_EQ(active(), Ids{"Extra"});
    quiet([] { vl::set_lang_packs("off"); });
    EXPECT_EQ(active(), Ids{});

    // The empty setting with no pack for the language says what is shown instead.
    vl::set_game_pack_dirs({dir_.file("none")});
    // The folder "none" does not exist, so this scan leaves no installed pack for any language.
    vl::installed_game_packs(true);
    quiet([] { vl::set_lang_packs(""); });
    log = quiet([] { vl::apply_lang_packs(vl::kUiChinese, true); });
    EXPECT_NE(log.find("lang: no zh-CN pack installed: our translated texts, the pictures' words as in the dump\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(quiet([] { vl::apply_lang_packs(vl::kUiJapanese, true); }), "") << "Japanese needs no pack";
}

TEST_F(LangPacks, SettingTheLanguageAppliesItsPacksOnce) {
    EXPECT_FALSE(vl::lang_pack_installed(vl::kUiJapanese));
    EXPECT_TRUE(vl::lang_pack_installed(vl::kUiEnglish));
    EXPECT_TRUE(vl::lang_pack_installed(vl::kUiChinese));
    // From here set_ui_lang also applies the packs; without the hooks the language changes below
    // would leave the active list as it was.
    vl::install_lang_pack_hooks();
    quiet([] {
        vl::set_lang_packs("");
        vl::set_ui_lang(vl::kUiJapanese);
    });
    EXPECT_EQ(active(), Ids{}) << "ja uses no pack even with others installed";
    quiet([] { vl::set_ui_lang(vl::kUiEnglish); });
    EXPECT_EQ(active(), Ids{"en-1"});
    vl::use_game_packs({});  // behind the setting's back: the same language is not applied again
    // Taken before the repeated set_ui_lang, to show that naming the current language again does
    // not raise the counter either.
    const uint32_t generation = vl::ui_lang_generation();
    quiet([] { vl::set_ui_lang(vl::kUiEnglish); });
    EXPECT_EQ(active(), Ids{});
    EXPECT_EQ(vl::ui_lang_generation(), generation);
    quiet([] { vl::reload_lang_packs(); });
    EXPECT_EQ(active(), Ids{"en-1"}) << "a rescan lays the same list again";
    // The hooks are global: left in place, they would lay packs whenever a later test changes the
    // language.
    vl::g_lang_pack_hooks = {};
}

TEST_F(LangPacks, AChinesePackMadeForOtherArtIsNamedOnce) {
    vl::test::TempDir lang;
    // Written in reverse order, so that a hash taken in order of creation would differ from the
    // one in path order.
    vl::test::write_text(lang.file("zh-CN/art/b.json"), "[2]");
    vl::test::write_text(lang.file("zh-CN/art/a.json"), "[1]");
    const std::string hash = vl::test::fnv_hex("[1][2]");  // one stream in path order
    EXPECT_EQ(vl::lang_art_hash(lang.file("zh-CN/art")), hash);
    struct Case {
        std::string manifest;
        bool matches;
    } cases[] = {{hash + "\n", true}, {hash, true}, {hash.substr(0, 7), false}, {"0000000000", false}};
    // The manifest may end in a line break, but the hash must be complete: its first seven digits
    // are refused.
    for (const Case& c : cases)
        EXPECT_EQ(vl::lang_art_matches(c.manifest, lang.file("zh-CN/art")), c.matches) << c.manifest;
    EXPECT_TRUE(vl::lang_art_matches("x", lang.file("empty"))) << "no art files: no check";

    vl::set_lang_dir(lang.path());
    vl::test::write_text(dir_.file("zh-2/pack.json"), "{\"id\": \"zh-2\", \"language\": \"zh-CN\"}");
    vl::test::write_text(dir_.file("zh-2/data/x.txt"), "x");
    // This is not the hash of the two art files above, so applying the pack has to log the
    // message.
    vl::test::write_text(dir_.file("zh-2/art-manifest.txt"), "12345678\n");
    vl::installed_game_packs(true);
    quiet([] { vl::set_lang_packs("zh-2"); });
    const std::string log = quiet([] { vl::apply_lang_packs(vl::kUiChinese, true); });
    EXPECT_NE(log.find("lang: the pack zh-2 was made from another version of the texture art's list "
                       "(port/lang/zh-CN/art): its pictures may not match this program's texts\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(active(), Ids{"zh-2"}) << "the pack stays in use";
    // Only the manifest changes and no new scan is asked for; the message is gone on the next
    // apply.
    vl::test::write_text(dir_.file("zh-2/art-manifest.txt"), hash + "\n");
    EXPECT_EQ(quiet([] { vl::apply_lang_packs(vl::kUiChinese, true); }).find("lang: the pack"), std::string::npos);
    vl::set_lang_dir("");
}

}  // namespace
