/*
 * Tests the message database: reading msgdb.lua from the game root, look-up by key, number and
 * text, translation by UI language, and replacement when the files or packs change. The database
 * is read at the first request after msgdb_reload() and then kept, so a test first sets the root
 * and writes the file, then reloads, then asks. Root, language and packs are shared by the whole
 * process and are put back after use. The last tests cover the game locale, which the same reload
 * resets, and full-width text.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include "data/folders.h"
#include "data/msgdb.h"
#include "data/overlay.h"
#include "data/packs.h"
#include "fixtures/msgdb_writer.h"
#include "fixtures/temp_dir.h"
#include "data/lang.h"

using vl::test::MsgdbMessage;
using vl::test::MsgdbTranslation;
using vl::test::ScopedEnv;
using vl::test::TempDir;

namespace {

// A game folder of its own, made the game root for the test; the UI language is restored afterwards.
class Msgdb : public ::testing::Test {
protected:
    void SetUp() override {
        lang_ = vl::ui_lang();
        // The root comes before the reload, so that the next request reads this test's folder and
        // not a database kept from an earlier root.
        vl::set_game_root(dir_.path());
        vl::msgdb_reload();
    }
    void TearDown() override {
        vl::set_ui_lang(lang_);
        // With the root gone the database must go too, or a later test could still be answered
        // from this folder.
        vl::set_game_root("");
        vl::msgdb_reload();
    }
    // Writes the database and makes the next request read it.
    void write(const std::vector<MsgdbMessage>& messages, const std::vector<MsgdbTranslation>& translations = {}) {
        vl::test::write_msgdb(dir_.path(), messages, translations);
        vl::msgdb_reload();
    }
    // For text the fixture writer would not produce, such as broken records and odd spacing.
    void write_raw(const std::string& lua) {
        vl::test::write_text(dir_.path() + "/data_jp/msgdb/msgdb.lua", lua);
        vl::msgdb_reload();
    }
    TempDir dir_;
    vl::UiLang lang_ = vl::kUiEnglish;
};

// Numbers count definitions, not keys: A, B, A take 0, 1 and 2. A number leads to its key and from
// there to the key's last text, so msgdb_at(0) gives "second" although "first" stood there.
// Numbers out of range give an empty text.
TEST_F(Msgdb, KeyDefinedTwiceKeepsLastTextAndFirstNumber) {
    write({{"A", "first"}, {"B", "bee"}, {"A", "second"}});
    EXPECT_EQ(vl::msgdb("A"), "second");
    EXPECT_EQ(vl::msgdb_index("A"), 0);
    EXPECT_EQ(vl::msgdb_index("B"), 1);
    EXPECT_EQ(vl::msgdb_at(0), "second");
    EXPECT_EQ(vl::msgdb_at(1), "bee");
    EXPECT_EQ(vl::msgdb_at(2), "second");
    EXPECT_EQ(vl::msgdb_at(-1), "");
    EXPECT_EQ(vl::msgdb_at(3), "");
    EXPECT_EQ(vl::msgdb_at(INT32_MIN), "");
    EXPECT_EQ(vl::msgdb("missing"), "");
    EXPECT_EQ(vl::msgdb_index("missing"), -1);
}

TEST_F(Msgdb, QuotedStringsAndMalformedRecords) {
    // Escapes; a record whose text is missing ends the scan (its key is dropped, later records unread).
    write_raw("{ MessageID = \"K1\", Message = \"a\\\"b\\\\c\\nd\\te\\qf\" },\n"
              "{ MessageID = \"K\\\"2\", Size = 3, Message = \"two\" },\n"
              "{ MessageID = \"K3\" },\n");
    EXPECT_EQ(vl::msgdb("K1"), "a\"b\\c\nd\teqf");
    EXPECT_EQ(vl::msgdb("K\"2"), "two");
    EXPECT_EQ(vl::msgdb_index("K3"), -1);

    // A text that runs to the end of the file, ending in a lone backslash, is taken whole.
    write_raw("MessageID = \"K\", Message = \"open\\");
    EXPECT_EQ(vl::msgdb("K"), "open\\");
}

TEST_F(Msgdb, AnswerFollowsTheUiLanguage) {
    write({{"T", "ようこそ"}, {"U", "未訳"}}, {{"ようこそ", "Welcome"}});
    vl::set_ui_lang(vl::kUiEnglish);
    EXPECT_EQ(vl::msgdb("T"), "Welcome");
    EXPECT_EQ(vl::msgdb("U"), "未訳");
    EXPECT_TRUE(vl::msgdb_has_english());

    vl::set_ui_lang(vl::kUiJapanese);
    EXPECT_EQ(vl::msgdb("T"), "ようこそ") << "the cache is emptied when the language changes";

    // zh-CN: a key translation applies only while it was made for this text; else English, else source.
    vl::lang_table_add({"T", vl::fnv1a32("ようこそ"), "欢迎", std::nullopt, ""});
    vl::lang_table_add({"U", vl::fnv1a32("an older text"), "旧", std::nullopt, ""});
    vl::set_ui_lang(vl::kUiChinese);
    EXPECT_EQ(vl::msgdb("T"), "欢迎");
    EXPECT_EQ(vl::msgdb("U"), "未訳");
}

TEST_F(Msgdb, TranslationEntryTooFarFromItsBracketIsSkipped) {
    // S1 and S2 differ in the blanks before "=", and the wider gap of S2 makes the entry
    // unreadable, so its source comes back unchanged. S3 shows that a long bracket may span lines,
    // S'4 that an escaped quote belongs to the source.
    write_raw("MessageID = \"A\", Message = \"S1\"\n"
              "['S1'] = [===[E1]===],\n"
              "['S2']      = [===[E2]===],\n"
              "['S3'] = [===[E3\nsecond line]===],\n"
              "['S\\'4'] = [===[E4]===]\n");
    vl::set_ui_lang(vl::kUiEnglish);
    EXPECT_EQ(vl::msgdb_translate("S1"), "E1");
    EXPECT_EQ(vl::msgdb_translate("S2"), "S2");
    EXPECT_EQ(vl::msgdb_translate("S3"), "E3\nsecond line");
    EXPECT_EQ(vl::msgdb_translate("S'4"), "E4");
    EXPECT_EQ(vl::msgdb("A"), "E1");
    vl::set_ui_lang(vl::kUiJapanese);
    // The English entry is still loaded, but a Japanese UI shows the source.
    EXPECT_EQ(vl::msgdb_translate("S1"), "S1");
}

TEST_F(Msgdb, PlaceholdersFilledFromTheHighestNumberDown) {
    // Going downwards keeps "$1" from eating the start of "$12" and "$10": upwards, "$12/$1/$10"
    // would become "a2/a/a0" instead of "l/a/j".
    write({{"VS", "$2 vs $1"},
           {"MANY", "$12/$1/$10"},
           {"AGAIN", "[$2]"},
           {"REPEAT", "$1$1$1"}});
    const std::vector<std::string> twelve{"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l"};
    struct Case {
        const char* key;
        std::vector<std::string> args;
        const char* want;
    } cases[] = {
        {"VS", {"a", "b"}, "b vs a"},
        {"VS", {"a"}, "$2 vs a"},
        {"MANY", twelve, "l/a/j"},
        {"AGAIN", {"x", "$1"}, "[x]"},    // an inserted "$1" is filled by the lower number
        {"REPEAT", {"$1"}, "$1$1$1"},     // but never by its own
        {"missing", {"a"}, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(vl::msgdb(c.key, c.args), c.want) << c.key;
}

TEST_F(Msgdb, StoredTextsAndTextNumbers) {
    // The definitions take the numbers 0 to 3. The same text stands under R_1, Q_1 and R_3, so the
    // key prefix chooses among them and the lowest number wins; an empty prefix accepts every key.
    write({{"R_1", "赤"}, {"R_2", "青"}, {"Q_1", "赤"}, {"R_3", "赤"}}, {{"赤", "Red"}});
    EXPECT_EQ(vl::msgdb_index_of_text("赤", "R_"), 0);
    EXPECT_EQ(vl::msgdb_index_of_text("赤", "Q_"), 2);
    EXPECT_EQ(vl::msgdb_index_of_text("青", "Q_"), -1);
    EXPECT_EQ(vl::msgdb_index_of_text("青", ""), 1);

    // The translation is filed under R_1, yet the calls below pass a text and no key. They reach
    // it through the source: "Red" leads back to 赤, and 赤 to 红.
    vl::lang_table_add({"R_1", vl::fnv1a32("赤"), "红", std::nullopt, ""});
    vl::set_ui_lang(vl::kUiEnglish);
    EXPECT_EQ(vl::msgdb_localize_stored("Red"), "Red");
    vl::set_ui_lang(vl::kUiChinese);
    EXPECT_EQ(vl::msgdb_localize_stored("Red"), "红") << "English form maps back to its source";
    EXPECT_EQ(vl::msgdb_localize_stored("赤"), "红");
    EXPECT_EQ(vl::msgdb_localize_stored("Blue"), "Blue");
    EXPECT_EQ(vl::msgdb_localize_stored(""), "");
    EXPECT_EQ(vl::msgdb_translate("赤"), "红");
}

TEST_F(Msgdb, ReadAgainOnlyWhenTheGameFilesChange) {
    write({{"K", "old"}});
    EXPECT_EQ(vl::msgdb("K"), "old");
    // Calls the writer directly, because the fixture's write() would also reload and hide that the
    // old database is still in use.
    vl::test::write_msgdb(dir_.path(), {{"K", "new text"}});
    EXPECT_EQ(vl::msgdb("K"), "old") << "the file is not read on every request";
    EXPECT_EQ(vl::msgdb_index("K"), 0);
    vl::msgdb_reload();
    EXPECT_EQ(vl::msgdb("K"), "new text");
}

TEST_F(Msgdb, MissingFileGivesAnEmptyDatabase) {
    // Nothing is read until the first request, so the capture has to start before it. The exact
    // comparison also shows that the missing file is reported once.
    testing::internal::CaptureStderr();
    EXPECT_EQ(vl::msgdb("K"), "");
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log, "msgdb: data_jp/msgdb/msgdb.lua not found\nmsgdb: 0 messages, 0 translations\n");
    EXPECT_EQ(vl::msgdb_translate("text"), "text");
    EXPECT_EQ(vl::msgdb_localize_stored("text"), "text");
    EXPECT_FALSE(vl::msgdb_has_english());
    EXPECT_EQ(vl::msgdb_at(0), "");
}

// A pack that carries its own msgdb.lua answers from the next look-up on, and switching it off brings the
// game's own texts back. The two files have the same size and modification time, so only the overlay's
// generation and its emptied file cache can tell them apart.
TEST_F(Msgdb, AnActivatedPackAnswersFromItsOwnFile) {
    TempDir packs;
    // "game" and "pack" have four letters, "game only" and "pack else" nine, which gives both
    // files the same size. New texts must keep these lengths equal, or the size check below stops
    // the test.
    const std::string game_file = vl::test::write_msgdb(dir_.path(), {{"K", "game"}, {"G", "game only"}});
    vl::test::write_text(packs.file("p/pack.json"), "{\"id\": \"p\", \"language\": \"en\"}");
    const std::string pack_file = vl::test::write_msgdb(packs.file("p"), {{"K", "pack"}, {"G", "pack else"}});
    ASSERT_EQ(std::filesystem::file_size(game_file), std::filesystem::file_size(pack_file));
    const auto when = std::filesystem::file_time_type(std::chrono::seconds(1700000000));
    std::filesystem::last_write_time(game_file, when);
    std::filesystem::last_write_time(pack_file, when);
    vl::set_game_pack_dirs({packs.path()});
    // A Japanese UI returns the texts as stored, with no translation in between.
    vl::set_ui_lang(vl::kUiJapanese);

    testing::internal::CaptureStderr();
    vl::installed_game_packs(true);
    EXPECT_EQ(vl::msgdb("K"), "game");
    EXPECT_EQ(vl::use_game_packs({"p"}), std::vector<std::string>{});
    EXPECT_EQ(vl::msgdb("K"), "pack");
    EXPECT_EQ(vl::msgdb("G"), "pack else") << "the whole database comes from the pack's file";
    // Number and text have to come from the same database, so this also fails if the numbers are
    // still those of the replaced one.
    EXPECT_EQ(vl::msgdb_at(vl::msgdb_index("G")), "pack else");
    vl::use_game_packs({});
    EXPECT_EQ(vl::msgdb("K"), "game");
    const std::string log = testing::internal::GetCapturedStderr();
    // The pack folders are shared by the process and the fixture does not reset them, so it is
    // done here.
    vl::set_game_pack_dirs({});

    // Each activation read the file once more: three databases in all.
    size_t builds = 0;
    // Each database that is built logs its message count, so counting that line counts the builds.
    // The search goes on one character past the last hit, or it would find the same one for ever.
    for (size_t at = log.find("msgdb: 2 messages"); at != std::string::npos; at = log.find("msgdb: 2 messages", at + 1))
        ++builds;
    EXPECT_EQ(builds, 3u) << log;
}

// The database may be asked for from any thread while it is replaced; replaced ones stay readable.
TEST_F(Msgdb, NumbersAskedFromThreadsWhileReplaced) {
    write({{"A", "a"}, {"B", "b"}}, {{"a", "A"}});
    std::atomic<bool> stop{false};
    // The threads count mismatches here, and the test checks the sum after they have ended.
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t)
        readers.emplace_back([&] {
            // The file stays the same throughout, so B is number 1, C is unknown and English is
            // present in every database built from it. A reader that sees anything else has met a
            // half-built one. The readers ask for numbers and the flag; the text is asked for by
            // the main thread.
            while (!stop.load())
                if (vl::msgdb_index("B") != 1 || vl::msgdb_index("C") != -1 || !vl::msgdb_has_english()) ++wrong;
        });
    // Keeps the log lines of the repeated reads out of the test output.
    testing::internal::CaptureStderr();
    for (int i = 0; i < 30; ++i) {
        vl::msgdb_reload();
        EXPECT_EQ(vl::msgdb("B"), "b");
    }
    // The readers loop until this is set, so it must come before the joins. The joins come before
    // wrong is read, so no late count is missed.
    stop = true;
    for (std::thread& t : readers) t.join();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(wrong.load(), 0);
}

// 60,000 definitions: every key answers as a plain walk over the definitions would.
TEST_F(Msgdb, LargeDatabaseAnswersAsALinearSearch) {
    const vl::test::SyntheticMsgdb db = vl::test::synthetic_msgdb(60000, 7);
    write(db.messages, db.translations);
    // The expected answers for a repeated key: plain assignment lets the last text win, while
    // try_emplace keeps the first number.
    std::map<std::string, std::string> last;
    std::map<std::string, int> first;
    for (size_t i = 0; i < db.messages.size(); ++i) {
        last[db.messages[i].key] = db.messages[i].text;
        first.try_emplace(db.messages[i].key, static_cast<int>(i));
    }
    std::map<std::string, std::string> english;
    for (const MsgdbTranslation& t : db.translations) english[t.source] = t.english;
    // Without repeated keys the first and last definition would be the same, and the test would
    // not tell the two rules apart.
    ASSERT_LT(first.size(), db.messages.size()) << "the fixture defines some keys twice";

    vl::set_ui_lang(vl::kUiEnglish);
    testing::internal::CaptureStderr();
    for (const auto& [key, text] : last) {
        const auto en = english.find(text);
        ASSERT_EQ(vl::msgdb(key), en == english.end() ? text : en->second) << key;
        ASSERT_EQ(vl::msgdb_index(key), first[key]) << key;
    }
    // The counts are of distinct keys and sources, not of definitions. The exact match also shows
    // that all the look-ups above read the file a single time.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "msgdb: " + std::to_string(last.size()) + " messages, " + std::to_string(english.size()) +
                  " translations\n");

    // A literal walk for every 499th definition, against msgdb_at and msgdb_index.
    vl::set_ui_lang(vl::kUiJapanese);
    // The full walk per key is slow, so 121 of the 60,000 definitions are sampled, at about 7.3
    // million key comparisons.
    for (size_t i = 0; i < db.messages.size(); i += 499) {
        const std::string& key = db.messages[i].key;
        std::string text;
        int number = -1;
        for (size_t j = 0; j < db.messages.size(); ++j)
            if (db.messages[j].key == key) {
                text = db.messages[j].text;
                // Set at the first hit and then left alone, while the text above is overwritten up
                // to the last one.
                if (number < 0) number = static_cast<int>(j);
            }
        ASSERT_EQ(vl::msgdb_at(static_cast<int32_t>(i)), text) << i;
        ASSERT_EQ(vl::msgdb_index(key), number) << i;
    }
}

TEST(GameLocale, EnvironmentThenDataFolders) {
    // A known name in the variable decides against the folders, and "EXPORT" shows that case
    // matters. An empty variable counts as unset here, so the folders decide: data_jp gives 0 even
    // beside data_en, data_en alone gives 1, and neither gives 0.
    struct Case {
        std::optional<std::string> env;
        bool data_jp, data_en;
        int want;
    } cases[] = {
        {"export", true, false, 1}, {"en", true, false, 1}, {"1", true, false, 1},
        {"ja", false, true, 0},     {"EXPORT", false, true, 0}, {"", false, true, 1},
        {std::nullopt, true, true, 0}, {std::nullopt, false, true, 1}, {std::nullopt, false, false, 0},
    };
    for (const Case& c : cases) {
        TempDir dir;
        if (c.data_jp) vl::test::write_text(dir.file("data_jp/x"), "");
        if (c.data_en) vl::test::write_text(dir.file("data_en/x"), "");
        ScopedEnv env("VL_LOCALE", c.env);
        vl::set_game_root(dir.path());
        // The locale is kept once decided, so each row needs this reload to be judged on its own
        // folders.
        vl::msgdb_reload();
        EXPECT_EQ(vl::game_locale(), c.want) << c.env.value_or("(unset)") << " " << c.data_jp << c.data_en;
        // Adds the folder that speaks for the other answer. With the variable unset and only
        // data_en there, a fresh decision would now turn from 1 to 0.
        vl::test::write_text(dir.file(c.want ? "data_jp/x" : "data_en/y"), "");
        EXPECT_EQ(vl::game_locale(), c.want) << "decided once";
    }
    vl::set_game_root("");
    vl::msgdb_reload();
}

TEST(FullWidth, AsciiBecomesFullWidth) {
    // Printable ASCII moves up by 0xFEE0: "A", 0x41, becomes U+FF21, which is EF BC A1 in UTF-8.
    // The blank is a special case and becomes U+3000.
    EXPECT_EQ(vl::full_width("A b!"), "\xEF\xBC\xA1\xE3\x80\x80\xEF\xBD\x82\xEF\xBC\x81");
    EXPECT_EQ(vl::full_width("~"), "\xEF\xBD\x9E");
    // Control characters, 0x7F and text that is already beyond ASCII pass through unchanged.
    EXPECT_EQ(vl::full_width("湾岸\n\x7F"), "湾岸\n\x7F");
    EXPECT_EQ(vl::full_width(""), "");
}

}  // namespace
