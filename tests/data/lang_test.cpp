/*
 * Tests the UI language setting and the translation table behind it. A translation is stored with
 * the hash of the source text it was made from, and a look-up passes the present source, so an
 * outdated translation is not shown. Language and table are shared by the process, which is why
 * the table tests run on a fixture that puts the language back.
 */
#include <gtest/gtest.h>

#include "data/lang.h"
#include "data/translation_files.h"
#include "fixtures/temp_dir.h"

namespace {

// Restores the UI language a test changed. The tables hold only what a test adds: the program's own are not
// read (a folder that is not there gives none).
class Lang : public ::testing::Test {
protected:
    void SetUp() override { vl::set_lang_dir(dir_.file("none")); }
    void TearDown() override {
        vl::set_ui_lang(saved_);
        vl::set_lang_dir("");
    }
    // Read while the fixture is built, before SetUp and the test body, so it holds the language
    // from before the test.
    vl::UiLang saved_ = vl::ui_lang();
    vl::test::TempDir dir_;
};

TEST(UiLang, NamesAndParsing) {
    struct Case {
        const char* text;
        bool ok;
        vl::UiLang want;
    } cases[] = {
        {"ZH_HANS", true, vl::kUiChinese}, {"jp", true, vl::kUiJapanese}, {"Ja-JP", true, vl::kUiJapanese},
        {"en_US", true, vl::kUiEnglish},   {"chinese", true, vl::kUiChinese}, {"fr", false, vl::kUiEnglish},
        {"", false, vl::kUiEnglish},       {"zh-tw", false, vl::kUiEnglish},
    };
    for (const Case& c : cases) {
        vl::UiLang out = vl::kUiEnglish;
        EXPECT_EQ(vl::ui_lang_parse(c.text, out), c.ok) << c.text;
        EXPECT_EQ(out, c.want) << c.text;
    }
    EXPECT_STREQ(vl::ui_lang_name(vl::kUiJapanese), "ja");
    EXPECT_STREQ(vl::ui_lang_name(vl::kUiChinese), "zh-CN");
    // A value outside the enumeration falls back to the English name.
    EXPECT_STREQ(vl::ui_lang_name(static_cast<vl::UiLang>(7)), "en");
    EXPECT_EQ(vl::fnv1a32(""), 0x811C9DC5u);
    // One FNV-1a step: the start value above is XORed with 0x61 and multiplied by the 32-bit FNV
    // prime.
    EXPECT_EQ(vl::fnv1a32("a"), 0xE40C292Cu);
}

TEST_F(Lang, GenerationMovesOnlyOnChange) {
    vl::set_ui_lang(vl::kUiEnglish);
    // Taken after the first set, because that call may itself move the counter, depending on the
    // language before it.
    const uint32_t g = vl::ui_lang_generation();
    vl::set_ui_lang(vl::kUiEnglish);
    EXPECT_EQ(vl::ui_lang_generation(), g);
    vl::set_ui_lang(vl::kUiChinese);
    EXPECT_EQ(vl::ui_lang_generation(), g + 1);
}

TEST_F(Lang, TranslationsApplyOnlyToTheTextTheyWereMadeFor) {
    const uint32_t src = vl::fnv1a32("Source"), ja = vl::fnv1a32("ソース");
    vl::lang_table_add({"k.both", src, "text", ja, "text_ja"});
    // There is no first hash, and the Japanese hash comes with an empty text of its own, so a
    // match on the Japanese source uses "from ja".
    vl::lang_table_add({"k.ja_only", std::nullopt, "from ja", ja, ""});
    vl::lang_table_add({"k.empty", vl::fnv1a32("Empty"), "", std::nullopt, ""});
    vl::lang_table_add({"k.again", src, "first", std::nullopt, ""});
    // Two look-ups treat the repeat differently: by key the later text replaces the earlier, by
    // source hash the earlier one stays.
    vl::lang_table_add({"k.again", src, "second", std::nullopt, ""});

    vl::set_ui_lang(vl::kUiEnglish);
    EXPECT_EQ(vl::lang_text("k.both", "Source"), nullptr) << "only a zh-CN UI translates";
    EXPECT_EQ(vl::lang_text_by_source("Source"), nullptr);

    vl::set_ui_lang(vl::kUiChinese);
    auto text = [](const char* key, const char* source) {
        const std::string* t = vl::lang_text(key, source);
        return t ? *t : std::string("(null)");
    };
    EXPECT_EQ(text("k.both", "Source"), "text");
    EXPECT_EQ(text("k.both", "ソース"), "text_ja");
    EXPECT_EQ(text("k.both", "Changed source"), "(null)");
    EXPECT_EQ(text("k.ja_only", "ソース"), "from ja");
    EXPECT_EQ(text("k.empty", "Empty"), "(null)");
    EXPECT_EQ(vl::lang_text_by_source("Empty"), nullptr) << "a member without a usable text is dropped";
    EXPECT_EQ(text("k.again", "Source"), "second");
    ASSERT_NE(vl::lang_text_by_source("Source"), nullptr);
    EXPECT_EQ(*vl::lang_text_by_source("Source"), "text") << "a source hash keeps its first translation";
}

TEST_F(Lang, ProgramTextsAndPlaceholders) {
    // tr() finds its texts under the "port:" prefix and fills placeholders after translating, so
    // $1 must survive in the translated text.
    vl::lang_table_add({"port:Auto ($1)", vl::fnv1a32("Auto ($1)"), "自动（$1）", std::nullopt, ""});
    // The hash is of another wording, so tr("Stale") keeps its source text.
    vl::lang_table_add({"port:Stale", vl::fnv1a32("Older wording"), "旧", std::nullopt, ""});
    vl::set_ui_lang(vl::kUiEnglish);
    EXPECT_EQ(vl::tr("Auto ($1)", {"Tokyo"}), "Auto (Tokyo)");
    vl::set_ui_lang(vl::kUiChinese);
    EXPECT_EQ(vl::tr("Auto ($1)", {"Tokyo"}), "自动（Tokyo）");
    EXPECT_EQ(vl::tr("Stale"), "Stale");

    // A placeholder without an argument stays as written. "0" and "/" come before "1" in ASCII, so
    // "$0" and "$/" are no placeholders.
    struct Case {
        const char* text;
        std::vector<std::string> args;
        const char* want;
    } cases[] = {
        {"$1 and $2", {"a"}, "a and $2"},
        {"$1$1", {"$1"}, "$1$1"},  // arguments are not scanned again
        {"cost $", {"a"}, "cost $"},
        {"$0 $9", {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}, "$0 i"},
        // The byte after "$" counts from "1": with ten arguments ":" (the byte after "9") is the tenth.
        {"$: $/", {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}, "j $/"},
    };
    for (const Case& c : cases) EXPECT_EQ(vl::tr(c.text, c.args), c.want) << c.text;
}

}  // namespace
