// Which installed packs the pack setting lays over the game files for a UI language.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/overlay.h"
#include "data/packs.h"
#include "fixtures/temp_dir.h"
#include "ui/lang_packs.h"

namespace {

using Ids = std::vector<std::string>;

// Two language packs and one without a language, each carrying one file.
class LangPacks : public testing::Test {
protected:
    void SetUp() override {
        pack("en-1", "en");
        pack("zh-1", "zh-cn");
        pack("Extra", "");
        vl::set_game_pack_dirs({dir_.path()});
        vl::installed_game_packs(true);
    }
    void TearDown() override {
        quiet([] {
            vl::set_lang_packs("off");
            vl::use_game_packs({});
        });
        vl::set_game_pack_dirs({});
    }
    void pack(const std::string& id, const std::string& language) {
        vl::test::write_text(dir_.file(id + "/pack.json"),
                             "{\"id\": \"" + id + "\", \"language\": \"" + language + "\"}");
        vl::test::write_text(dir_.file(id + "/data/" + id + ".txt"), id);
    }
    template <class F>
    static std::string quiet(F f) {
        testing::internal::CaptureStderr();
        f();
        return testing::internal::GetCapturedStderr();
    }
    static Ids active() {
        Ids ids;
        for (const vl::GamePack& p : vl::active_game_packs()) ids.push_back(p.id);
        return ids;
    }

    vl::test::TempDir dir_;
};

TEST_F(LangPacks, TheSettingNamesThePacks) {
    struct Case {
        const char* setting;
        vl::UiLang lang;
        Ids ids;
    };
    const Case cases[] = {
        {"", vl::kUiEnglish, {"en-1"}},       {"auto", vl::kUiChinese, {"zh-1"}},
        {" AuTo ", vl::kUiJapanese, {}},      {"", vl::kUiJapanese, {}},
        {" O F F ", vl::kUiEnglish, {}},      {"none", vl::kUiChinese, {}},
        {"Extra,,en-1", vl::kUiJapanese, {"Extra", "en-1"}},
        {" Ex tra , zh-1 ,", vl::kUiEnglish, {"Extra", "zh-1"}},
    };
    for (const Case& c : cases) EXPECT_EQ(vl::lang_pack_ids(c.setting, c.lang), c.ids) << "'" << c.setting << "'";
}

TEST_F(LangPacks, ApplyingLaysThePacksOverTheGameFilesOnceAndFollowsTheSetting) {
    vl::set_lang_packs("");
    std::string log = quiet([] { vl::apply_lang_packs(vl::kUiEnglish, true); });
    EXPECT_EQ(active(), Ids{"en-1"});
    EXPECT_NE(log.find("vorlyn: using the pack en-1"), std::string::npos) << log;
    log = quiet([] { vl::apply_lang_packs(vl::kUiEnglish); });
    EXPECT_EQ(log, "") << "the same packs are not laid again";

    // Once applied, a new setting takes effect at once.
    quiet([] { vl::set_lang_packs("Extra"); });
    EXPECT_EQ(active(), Ids{"Extra"});
    quiet([] { vl::set_lang_packs("off"); });
    EXPECT_EQ(active(), Ids{});

    // The empty setting with no pack for the language says what is shown instead.
    vl::set_game_pack_dirs({dir_.file("none")});
    vl::installed_game_packs(true);
    quiet([] { vl::set_lang_packs(""); });
    log = quiet([] { vl::apply_lang_packs(vl::kUiChinese, true); });
    EXPECT_NE(log.find("lang: no zh-CN pack installed: our translated texts, the pictures' words as in the dump\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(quiet([] { vl::apply_lang_packs(vl::kUiJapanese, true); }), "") << "Japanese needs no pack";
}

}  // namespace
