// The translation files of the zh-CN table: which members are taken, the reader's escapes and its
// tolerance, the order in which files win, and where the translation folder is looked for.
#include <gtest/gtest.h>

#include <string>

#include "data/lang.h"
#include "data/translation_files.h"
#include "fixtures/font_kit.h"
#include "fixtures/temp_dir.h"

namespace vl {
namespace {

// The table holds only what a test reads: the program's own tables are not (a folder that is not there).
class TranslationFiles : public ::testing::Test {
protected:
    void SetUp() override {
        set_lang_dir(none_.file("none"));
        set_ui_lang(kUiChinese);
    }
    void TearDown() override {
        set_ui_lang(kUiEnglish);
        set_lang_dir("");
    }
    test::TempDir none_;
    // Reads the text as a file and answers what it logged.
    static std::string read(const std::string& text) {
        testing::internal::CaptureStderr();
        lang_read_text("f.json", text);
        return testing::internal::GetCapturedStderr();
    }
    // A member's src holds a hash of the source text, not the text itself, so tests that write
    // JSON by hand need its hex form.
    static std::string h(const std::string& s) { return test::fnv_hex(s); }
    static std::string shown(const std::string& key, const std::string& source) {
        const std::string* t = lang_text(key, source);
        return t ? *t : "(none)";
    }
};

TEST_F(TranslationFiles, MembersCountOnlyWithATranslationOfTheirSource) {
    // The text mixes what the reader accepts or skips: no comma after tf.ja, brackets inside
    // strings in tf.odd, a nested note in tf.other that has to be passed over before its src, and
    // a src in tf.nohex that isn't a hex number. None of it is logged.
    const std::string text = "{\n"
                             " \"tf.both\": {\"src\": \"" + h("Hello") + "\", \"text\": \"你好\", \"src_ja\": \"" +
                             h("こんにちは") + "\", \"text_ja\": \"您好\"},\n"
                             " \"tf.ja\": {\"src_ja\": \"" + h("はい") + "\", \"text\": \"是\"}\n"
                             " \"tf.empty\": {\"src\": \"" + h("Empty") + "\", \"text\": \"\"},\n"
                             " \"tf.odd\": [1, {\"a\": \"}\"}], \"tf.other\": {\"note\": {\"x\": [1, \"]\"]}, "
                             "\"src\": \"" + h("Other") + "\", \"text\": \"其他\"},\n"
                             " \"tf.nohex\": {\"src\": \"zz\", \"text\": \"零\"}\n"
                             "} trailing bytes are not read";
    EXPECT_EQ(read(text), "");
    EXPECT_EQ(shown("tf.both", "Hello"), "你好");
    EXPECT_EQ(shown("tf.both", "こんにちは"), "您好");
    EXPECT_EQ(shown("tf.both", "Hello!"), "(none)") << "a changed source text is not translated";
    EXPECT_EQ(shown("tf.ja", "はい"), "是") << "no text_ja: text translates the Japanese source";
    EXPECT_EQ(shown("tf.empty", "Empty"), "(none)");
    // An empty translation counts as none in the lookup by source too, not as a match with empty
    // text.
    EXPECT_EQ(lang_text_by_source("Empty"), nullptr);
    EXPECT_EQ(shown("tf.other", "Other"), "其他");
    EXPECT_EQ(shown("tf.nohex", "Other"), "(none)");
    ASSERT_NE(lang_text_by_source("Hello"), nullptr);
    EXPECT_EQ(*lang_text_by_source("Hello"), "你好");

    set_ui_lang(kUiEnglish);
    EXPECT_EQ(lang_text("tf.both", "Hello"), nullptr) << "only while the UI is zh-CN";
    EXPECT_EQ(tr("Hello"), "Hello");
}

TEST_F(TranslationFiles, LaterFilesReplaceKeysAndTheFirstSourceWins) {
    read(test::lang_file_text({{"tf.same", "Same", "先"}, {"port:Go", "Go", "走"}}));
    read(test::lang_file_text({{"tf.same", "Same", "后"}, {"tf.dup", "Go", "去"}}));
    // The two lookups have opposite rules: by key the last file read wins (后), by source text the
    // first entry stays (先). In the same way tf.dup, read second with the source Go, doesn't
    // displace 走.
    EXPECT_EQ(shown("tf.same", "Same"), "后");
    EXPECT_EQ(*lang_text_by_source("Same"), "先");
    EXPECT_EQ(*lang_text_by_source("Go"), "走");
    EXPECT_EQ(tr("Go"), "走");
    // The key ends in Stop but the hash is that of Halt, so tr("Stop") finds no match and returns
    // its argument.
    read(test::lang_file_text({{"port:Stop", "Halt", "停"}}));
    EXPECT_EQ(tr("Stop"), "Stop") << "a port: member must hash the text after the prefix";
}

TEST_F(TranslationFiles, StringEscapes) {
    read("{\"tf.esc\": {\"src\": \"" + h("E") +
         "\", \"text\": \"a\\\"b\\\\c\\/d\\n\\t\\u4E2D\\uD83D\\uDE00\\uD83D!\\q\"}}");
    EXPECT_EQ(shown("tf.esc", "E"), "a\"b\\c/d\n\t\xE4\xB8\xAD\xF0\x9F\x98\x80\xED\xA0\xBD!q");
}

// The logged positions count bytes from 0, not characters. In the tf.cut case 19 bytes come before
// the hash, its 8 hex digits follow, then 39 more with 一 as three bytes: 66, the end of the text.
// In the tf.d3 case byte 46 is the t of the unquoted key.
TEST_F(TranslationFiles, DamagedFilesKeepWhatWasReadBefore) {
    struct Case {
        std::string text, log;
    } cases[] = {
        {"", "lang: f.json: not a JSON object\n"},
        {"  [1]", "lang: f.json: not a JSON object\n"},
        {"{\"tf.d1\": {\"src\": \"" + h("D") + "\", \"text\": \"一\"}, \"tf.cut\": {\"src\": \"1",
         "lang: f.json: JSON error near byte 66\n"},  // the end: no closing quote
        {"{\"tf.d2\": {\"src\": \"" + h("D2") + "\", \"text\": \"二\"} \"tf.x\" 5}", ""},  // no ":": ends quietly
        {"{\"tf.d3\": {\"src\": \"" + h("D3") + "\", \"text\": \"三\"}, tf: 1}",
         "lang: f.json: JSON error near byte 46\n"},  // a key without quotes
        {"{\"tf.u\": {\"text\": \"\\u12", "lang: f.json: JSON error near byte 23\n"},  // a cut escape
    };
    for (const Case& c : cases) EXPECT_EQ(read(c.text), c.log) << c.text;
    // Checked after all the cases, so this also shows that a damaged file read later doesn't
    // remove the entries of an earlier one.
    EXPECT_EQ(shown("tf.d1", "D"), "一");
    EXPECT_EQ(shown("tf.d2", "D2"), "二");
    EXPECT_EQ(shown("tf.d3", "D3"), "三");
}

TEST_F(TranslationFiles, AFolderIsReadFileByFileInOrder) {
    test::TempDir dir;
    // b.json is written before a.json, so reading in order of creation would leave 甲 for tf.f1 and
    // fail below.
    test::write_lang_file(dir.path(), "b.json", {{"tf.f1", "F1", "乙"}, {"tf.f2", "F2", "二"}});
    test::write_lang_file(dir.path(), "a.json", {{"tf.f1", "F1", "甲"}, {"tf.f3", "F3", "三"}});
    test::write_text(dir.file("zh-CN/c.json"), "{\"tf.f4\": {\"src\": \"" + h("F4") + "\", \"text\": \"四\"}, x");
    test::write_lang_file(dir.path(), "d.txt", {{"tf.f5", "F5", "五"}});
    testing::internal::CaptureStderr();
    // The count is of files, not members: a.json, b.json and the damaged c.json.
    EXPECT_EQ(lang_read_folder(dir.file("zh-CN")), 3u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "lang: " + dir.file("zh-CN/c.json") + ": JSON error near byte 46\n");
    EXPECT_EQ(shown("tf.f1", "F1"), "乙") << "b.json is read after a.json";
    EXPECT_EQ(shown("tf.f2", "F2"), "二");
    EXPECT_EQ(shown("tf.f3", "F3"), "三");
    EXPECT_EQ(shown("tf.f4", "F4"), "四") << "a damaged file keeps what came before the damage";
    EXPECT_EQ(shown("tf.f5", "F5"), "(none)") << "only .json files";
    EXPECT_EQ(lang_read_folder(dir.file("none")), 0u);
}

TEST(TranslationFolder, SearchOrderAndFiles) {
    test::TempDir dir;
    {
        test::ScopedEnv env("VL_LANG_DIR", dir.path());
        EXPECT_EQ(lang_dir(), dir.path());
        set_lang_dir("/somewhere/else");
        EXPECT_EQ(lang_dir(), "/somewhere/else") << "the override first";
        set_lang_dir("");
    }
    test::write_text(dir.file("zh-CN/b.json"), "{}");
    test::write_text(dir.file("zh-CN/a.json"), "{}");
    test::write_text(dir.file("zh-CN/c.JSON"), "{}");
    test::write_text(dir.file("zh-CN/d.json.bak"), "{}");
    test::write_text(dir.file("zh-CN/art/e.json"), "{}");
    // The list is sorted by name, and .json has to be the very end of the name in lower case,
    // directly in the folder: c.JSON, d.json.bak and art/e.json stay out.
    EXPECT_EQ(lang_json_files(dir.file("zh-CN")),
              (std::vector<std::string>{dir.file("zh-CN/a.json"), dir.file("zh-CN/b.json")}));
    EXPECT_TRUE(lang_json_files(dir.file("none")).empty());
}

}  // namespace
}  // namespace vl
