// The saved cards list: reading, refusing a damaged file, making the list anew from the card files, the
// file's exact layout, and a save that survives being killed at any moment.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <thread>

#include "base/paths.h"
#include "fixtures/fifo_guard.h"
#include "fixtures/temp_dir.h"
#include "flow/card/card.h"
#include "flow/card/card_files.h"
#include "flow/card/card_identity.h"
#include "service/mj.h"
#include "service/saved_cards.h"

extern char** environ;

namespace vl {
namespace {

namespace fs = std::filesystem;
using test::read_text;
using test::ScopedEnv;
using test::TempDir;
using test::write_text;

const std::string kCode = "58316209475831620947";
const std::string kOther = "11112222333344445555";

class SavedCards : public testing::Test {
protected:
    TempDir home;
    ScopedEnv env{"HOME", home.path()};
    std::string list_path() const { return home.path() + "/.vorlyn/cards.json"; }

    // Loads with stderr captured; returns the log.
    std::string load(CardList& list, const std::string& code, std::string* error = nullptr) {
        testing::internal::CaptureStderr();
        list = card_list_load(code, "", error);
        return testing::internal::GetCapturedStderr();
    }

    void card_file(const std::string& number, const std::string& driver,
                   std::initializer_list<std::pair<std::string, int32_t>> cars) {
        FlowCard card = FlowCard::new_card(1, 0);
        card.driver = driver;
        for (const auto& [car_driver, plays] : cars) {
            FlowCar car;
            car.player_car = "PLC_FD3S";
            car.driver = car_driver;
            car.play_count = plays;
            card.cars.push_back(car);
        }
        ASSERT_TRUE(card_save(card_file_for(number), card));
    }
};

TEST_F(SavedCards, ReadsEntriesSkippingBadOnesAndReplacingOddChips) {
    const std::string chip32(32, 'C'), chip33(33, 'D');
    write_text(list_path(), R"({"cards": [
        {"code": ")" + kCode + R"(", "chip": ")" + chip32 + R"(", "label": "main", "added": 12.9, "last_used": -3.7,
         "last_mode": "offline", "offline": {"driver": "AKI"}},
        {"code": ")" + kCode + R"(", "label": "duplicate"},
        {"code": "5831620947583162094", "label": "19 digits"},
        "not an object",
        {"code": ")" + kOther + R"(", "chip": ")" + chip33 + R"(", "online": {"server": "http://s", "driver": "B", "cars": 2},
         "offline": 5}
    ]})");
    CardList list;
    EXPECT_EQ(load(list, kCode), "");
    ASSERT_EQ(list.cards.size(), 2u);
    const SavedCard& a = list.cards[0];
    EXPECT_EQ(a.label, "main");
    EXPECT_EQ(a.chip, chip32);
    EXPECT_EQ(a.added, 12);
    EXPECT_EQ(a.last_used, -3);
    EXPECT_EQ(a.offline.driver, "AKI");
    EXPECT_EQ(a.offline.cars, -1);
    const SavedCard& b = list.cards[1];
    EXPECT_EQ(b.chip, chip_id_for(kOther));
    EXPECT_EQ(b.online.server, "http://s");
    EXPECT_EQ(b.online.cars, 2);
    EXPECT_EQ(b.offline.cars, -1);
    // Read as it is: not written back.
    EXPECT_EQ(read_text(list_path())->substr(0, 10), "{\"cards\": ");

    // Written again, the offline member without cars is left out, the online one kept.
    ASSERT_TRUE(list.save());
    CardList again;
    load(again, kCode);
    ASSERT_EQ(again.cards.size(), 2u);
    EXPECT_EQ(read_text(list_path())->find("\"offline\": {"), std::string::npos) << *read_text(list_path());
    EXPECT_EQ(again.cards[1].online.driver, "B");
}

// A name is kept to what renaming takes (32 characters, never half of one); a later entry of a number
// already read is still dropped, wherever it stands in the list.
TEST_F(SavedCards, LongNamesAreCutAndRepeatedNumbersDropped) {
    std::string cjk;
    for (int i = 0; i < 40; ++i) cjk += "\xE6\x97\xA5";  // U+65E5, three bytes
    const std::string third = "33334444555566667777";
    const struct {
        std::string code, label, kept;
    } entries[] = {
        {kCode, std::string(100000, 'a'), std::string(32, 'a')},
        {kOther, std::string(31, 'b') + "\xC3\xA9" + "tail", std::string(31, 'b') + "\xC3\xA9"},
        {kCode, "again", ""},
        {third, cjk, cjk.substr(0, 32 * 3)},
        {kOther, "again", ""},
        {"44445555666677778888", std::string(32, 'c'), std::string(32, 'c')},
        {third, "again", ""},
    };
    std::string text = R"({"cards": [)";
    for (const auto& e : entries)
        text += std::string(&e == entries ? "" : ",") + R"({"code": ")" + e.code + R"(", "label": ")" + e.label + "\"}";
    write_text(list_path(), text + "]}");
    CardList list;
    EXPECT_EQ(load(list, kCode), "");
    ASSERT_EQ(list.cards.size(), 4u);
    size_t at = 0;
    for (const auto& e : entries) {
        if (e.kept.empty()) continue;
        EXPECT_EQ(list.cards[at].code, e.code);
        const std::string& label = list.cards[at].label;
        EXPECT_TRUE(label == e.kept) << at << ": " << label.size() << " bytes, " << label.substr(0, 40);
        ++at;
    }
}

TEST_F(SavedCards, EmptyOrMissingCardsArrayGivesAnEmptyListLeftAlone) {
    for (const std::string text : {R"({"cards": []})", R"({"other": 1})", R"({"cards": {}})"}) {
        write_text(list_path(), text);
        CardList list;
        EXPECT_EQ(load(list, kCode), "") << text;
        EXPECT_TRUE(list.cards.empty()) << text;
        EXPECT_EQ(*read_text(list_path()), text);
    }
}

TEST_F(SavedCards, DamagedFileIsKeptAsideAndTheListMadeAnew) {
    const struct {
        std::string text;
        std::string reason;
    } cases[] = {
        {"", "value expected at byte 0"},
        {"[1, 2]", "not a card list"},
        {"\"text\"", "not a card list"},
        // A list is read whole into memory: one past the limit is refused unread.
        {R"({"cards": []})" + std::string(kCardListMaxBytes - 12, ' '),
         "the file is larger than any card list (" + std::to_string(kCardListMaxBytes + 1) + " bytes)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 20));
        fs::remove_all(home.path() + "/.vorlyn");
        write_text(list_path(), c.text);
        CardList list;
        std::string error;
        const std::string log = load(list, kCode, &error);
        EXPECT_EQ(error, list_path() + ": " + c.reason);
        EXPECT_NE(log.find("cards: " + list_path() + ": not read (" + c.reason +
                           "): kept as cards.json.bad, the list is made anew\n"),
                  std::string::npos)
            << log;
        EXPECT_TRUE(read_text(list_path() + ".bad") == c.text) << "the damaged file kept as it was";
        ASSERT_EQ(list.cards.size(), 1u);
        EXPECT_EQ(list.cards[0].code, kCode);
        EXPECT_EQ(list.cards[0].chip, chip_id_for(kCode));
        EXPECT_EQ(log.find(kCode), std::string::npos) << "the card number shows only its end";
        // The new list is written and reads back.
        CardList back;
        EXPECT_EQ(load(back, kCode), "");
        ASSERT_EQ(back.cards.size(), 1u);
    }
    // A list of the largest size is read.
    const std::string entry = R"({"cards": [{"code": ")" + kOther + R"("}]})";
    write_text(list_path(), entry + std::string(kCardListMaxBytes - entry.size(), '\n'));
    CardList largest;
    EXPECT_EQ(load(largest, kCode), "");
    ASSERT_EQ(largest.cards.size(), 1u);
    EXPECT_EQ(largest.cards[0].code, kOther);
}

// An earlier copy, or anything else under the first name, stays: the damaged list takes the first free name,
// and the log names the copy it made. A folder or a FIFO in the list's place is no list either: it is moved
// aside whole, unread (a FIFO without a writer would hold a read up for good).
TEST_F(SavedCards, DamagedFileIsKeptUnderAFreeName) {
    const std::string bad = list_path() + ".bad";
    const struct {
        const char* what;
        std::function<void()> make;
        std::string kept;
        std::function<void()> still_there;
    } cases[] = {
        {"an earlier copy", [&] { write_text(bad, "older"); }, "cards.json.bad2",
         [&] { EXPECT_EQ(read_text(bad).value_or("(none)"), "older"); }},
        {"a folder, then an earlier copy",
         [&] {
             fs::create_directories(bad);
             write_text(bad + "2", "older");
         },
         "cards.json.bad3",
         [&] {
             EXPECT_TRUE(fs::is_directory(bad));
             EXPECT_EQ(read_text(bad + "2").value_or("(none)"), "older");
         }},
        {"a link to nowhere", [&] { fs::create_symlink(home.path() + "/gone", bad); }, "cards.json.bad2",
         [&] { EXPECT_TRUE(fs::is_symlink(bad)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(home.path() + "/.vorlyn");
        write_text(list_path(), "[1]");
        c.make();
        CardList list;
        const std::string log = load(list, kCode);
        EXPECT_NE(log.find(": not read (not a card list): kept as " + c.kept + ", the list is made anew\n"),
                  std::string::npos)
            << log;
        EXPECT_EQ(read_text(home.path() + "/.vorlyn/" + c.kept).value_or("(none)"), "[1]");
        c.still_there();
        EXPECT_TRUE(fs::is_regular_file(list_path())) << "the new list is written in its place";
    }

    for (const bool folder : {true, false}) {
        SCOPED_TRACE(folder ? "the list a folder" : "the list a FIFO");
        fs::remove_all(home.path() + "/.vorlyn");
        fs::create_directories(home.path() + "/.vorlyn");
        if (folder)
            fs::create_directories(list_path() + "/inside");
        else
            test::make_fifo(list_path());
        CardList list;
        std::string log;
        EXPECT_TRUE(test::returns_unheld({list_path()}, [&] { log = load(list, kCode); })) << "held up by the FIFO";
        EXPECT_NE(log.find(": not read (not a card list): kept as cards.json.bad, the list is made anew\n"),
                  std::string::npos)
            << log;
        EXPECT_EQ(fs::is_directory(bad + "/inside"), folder);
        EXPECT_EQ(fs::is_fifo(bad), !folder);
        ASSERT_EQ(list.cards.size(), 1u);
        EXPECT_TRUE(fs::is_regular_file(list_path())) << "the new list is written in its place";
    }
}

// With every name taken the damaged list cannot be kept: it is left where it is, never written over, and the
// log says so instead of naming a copy that was not made.
TEST_F(SavedCards, ADamagedListThatCannotBeKeptIsNotWrittenOver) {
    write_text(list_path(), "[1]");
    for (int n = 1; n <= kAsideNames; ++n) write_text(list_path() + ".bad" + (n > 1 ? std::to_string(n) : ""), "x");
    card_file(kOther, "OWN", {{"", 3}});
    CardList list;
    const std::string log = load(list, kCode);
    EXPECT_NE(log.find("cards: " + list_path() + ": not read (not a card list): could not be kept aside (the "
                       "names up to " + list_path() + ".bad" + std::to_string(kAsideNames) +
                       " are taken): left as it is, the list is made anew for this run and not written\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("kept as cards.json"), std::string::npos) << log;
    EXPECT_NE(log.find("and 1 card file(s): NOT written"), std::string::npos) << log;
    // The list of this run is there, but no save replaces the damaged file.
    ASSERT_EQ(list.cards.size(), 2u);
    list.cards[1].label = "renamed";
    EXPECT_FALSE(list.save());
    EXPECT_EQ(read_text(list_path()).value_or("(none)"), "[1]");
    EXPECT_FALSE(fs::exists(list_path() + ".bad" + std::to_string(kAsideNames + 1)));
}

TEST_F(SavedCards, MadeAnewFromTheCardInUseAndTheCardFiles) {
    card_file(kOther, "OWN", {{"", 3}, {"FIRST", 7}, {"SECOND", 7}});
    card_file(kCode, "MINE", {});
    card_file("22223333444455556666", "PLAIN", {{"", 9}, {"X", 2}});
    write_text(card_dir() + "/" + kOther + ".json.old", "{}");
    write_text(card_dir() + "/12345.json", "{}");
    CardList list;
    const std::string log = load(list, kCode);
    EXPECT_NE(log.find("cards: made " + list_path() + " from the card in use (..." + kCode.substr(16) +
                       ") and 3 card file(s)\n"),
              std::string::npos)
        << log;
    ASSERT_EQ(list.cards.size(), 3u);
    EXPECT_EQ(list.cards[0].code, kCode);
    EXPECT_EQ(list.cards[0].last_used, 0) << "the card in use";
    EXPECT_EQ(list.cards[0].last_mode, "");
    EXPECT_EQ(list.cards[0].offline.driver, "MINE");
    EXPECT_EQ(list.cards[0].offline.cars, 0);
    EXPECT_EQ(list.cards[1].code, kOther);
    EXPECT_GT(list.cards[1].last_used, 0);
    EXPECT_EQ(list.cards[1].last_mode, "offline");
    EXPECT_EQ(list.cards[1].offline.driver, "FIRST") << "the first of the most played cars";
    EXPECT_EQ(list.cards[1].offline.cars, 3);
    EXPECT_EQ(list.cards[2].offline.driver, "PLAIN") << "the most played car has no driver name";
    CardList back;
    EXPECT_EQ(load(back, kCode), "");
    EXPECT_EQ(back.cards.size(), 3u);
}

TEST_F(SavedCards, ReadOfflineOfAMissingOrUnreadableCardFile) {
    SavedCard card;
    card.code = kOther;
    card.offline = {"KEPT", 4};
    card_list_read_offline(card);
    EXPECT_EQ(card.offline.cars, -1);
    EXPECT_EQ(card.offline.driver, "") << "no file: the driver is cleared";
    card.offline = {"KEPT", 4};
    write_text(card_file_for(kOther), "not json");
    card_list_read_offline(card);
    EXPECT_EQ(card.offline.cars, -1);
    EXPECT_EQ(card.offline.driver, "KEPT") << "a file that opens but is no card keeps the driver";
    card.code = "123";
    card_list_read_offline(card);
    EXPECT_EQ(card.offline.driver, "");
}

TEST_F(SavedCards, AddFindRemoveKeepOrder) {
    CardList list;
    list.path = list_path();
    SavedCard& a = list.add(kCode, "");
    EXPECT_EQ(a.chip, chip_id_for(kCode));
    EXPECT_GT(a.added, 0);
    list.add(kOther, "CHIP");
    list.add("33334444555566667777", "");
    list.cards[1].chip.clear();
    EXPECT_EQ(list.add(kOther, "NEW").chip, "NEW") << "an empty chip is filled";
    EXPECT_EQ(list.add(kOther, "LATER").chip, "NEW") << "a chip stays";
    EXPECT_EQ(list.cards.size(), 3u);
    EXPECT_TRUE(list.remove(kCode));
    EXPECT_FALSE(list.remove(kCode));
    EXPECT_EQ(list.find(kCode), nullptr);
    ASSERT_EQ(list.cards.size(), 2u);
    EXPECT_EQ(list.cards[0].code, kOther);
}

TEST_F(SavedCards, FileLayoutIsExact) {
    CardList list;
    EXPECT_EQ(card_list_text(list), "{\n  \"version\": 1,\n  \"cards\": []\n}\n");
    SavedCard a;
    a.code = kCode;
    a.chip = "VL1";
    a.label = "a \"b\"";
    a.added = 10;
    a.last_used = 20;
    a.last_mode = "offline";
    a.offline = {"D", 2};
    SavedCard b;
    b.code = kOther;
    b.online = {"http://s", "E", -1};
    list.cards = {a, b};
    EXPECT_EQ(card_list_text(list),
              "{\n  \"version\": 1,\n  \"cards\": [\n"
              "    {\"code\": \"58316209475831620947\", \"chip\": \"VL1\", \"label\": \"a \\\"b\\\"\",\n"
              "     \"added\": 10, \"last_used\": 20, \"last_mode\": \"offline\",\n"
              "     \"offline\": {\"driver\": \"D\", \"cars\": 2}},\n"
              "    {\"code\": \"11112222333344445555\", \"chip\": \"\", \"label\": \"\",\n"
              "     \"added\": 0, \"last_used\": 0, \"last_mode\": \"\",\n"
              "     \"online\": {\"server\": \"http://s\", \"driver\": \"E\", \"cars\": -1}}\n"
              "  ]\n}\n");
}

TEST_F(SavedCards, FailedSaveLeavesTheOldFile) {
    CardList list;
    list.path = home.path() + "/blocked/cards.json";
    write_text(home.path() + "/blocked", "a file where the folder should be");
    list.add(kCode, "");
    EXPECT_FALSE(list.save());
    list.path = list_path();
    ASSERT_TRUE(list.save());
    const std::string before = *read_text(list_path());
    // A write that fails part way (a full disk): a file size limit holds for root too, where a folder's
    // permissions would not.
    list.add(kOther, "");
    rlimit was{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &was), 0);
    const sighandler_t xfsz = ::signal(SIGXFSZ, SIG_IGN);
    rlimit small = was;
    small.rlim_cur = before.size() / 2;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool saved = list.save();
    ::setrlimit(RLIMIT_FSIZE, &was);
    ::signal(SIGXFSZ, xfsz);
    EXPECT_FALSE(saved);
    EXPECT_EQ(*read_text(list_path()), before);
    size_t left = 0;
    for (const auto& e : fs::directory_iterator(home.path() + "/.vorlyn")) left += e.path() != list_path();
    EXPECT_EQ(left, 0u) << "the part written is removed";
}

// A list the reader takes whose written layout is larger than it takes (compact entries, each given every
// member when written): saved, it would be refused and lost whole at the next start. The save fails with its
// line, and the file keeps what it holds.
TEST_F(SavedCards, AListLargerThanTheReaderTakesIsNeverWritten) {
    std::string text = "{\"cards\":[";
    for (int i = 0; i < 135000; ++i) {
        char entry[64];
        std::snprintf(entry, sizeof entry, "%s{\"code\":\"%020d\"}", i ? "," : "", i);
        text += entry;
    }
    text += "]}";
    ASSERT_LT(text.size(), kCardListMaxBytes);
    write_text(list_path(), text);
    CardList list;
    load(list, kCode);
    ASSERT_EQ(list.cards.size(), 135000u);
    list.add(kOther, "");

    testing::internal::CaptureStderr();
    EXPECT_FALSE(list.save());
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(std::regex_match(log, std::regex("cards: " + list_path() + ": the list is 17[0-9]{6} bytes, more than "
                                                 "a card list may hold \\(16777216\\): not written\n")))
        << log;
    EXPECT_TRUE(read_text(list_path()) == text) << "the file keeps what it holds";
}

// Two lists that the child saves in turn: small, so that the child spends most of its time in the file
// steps (create, write, sync, rename) rather than in building the text.
CardList save_loop_list(bool second) {
    CardList list;
    list.path = card_list_file();
    for (int i = 0; i < 12; ++i) {
        char code[32];
        std::snprintf(code, sizeof code, "%020d", i + (second ? 1000 : 0));
        SavedCard& card = list.add(code, "");
        card.label = std::string(second ? 300 : 100, second ? 'b' : 'a');
        card.added = 1700000000 + i;
    }
    return list;
}

// Run by SavedCards.SurvivesAKillAtAnyMomentOfTheSave in a child process: saves the two lists in turn
// until it is killed.
TEST(SavedCardsChild, SaveLoop) {
    if (!std::getenv("VL_CARDS_SAVE_LOOP")) GTEST_SKIP() << "only as the kill test's child";
    const CardList lists[2] = {save_loop_list(false), save_loop_list(true)};
    write_text(card_list_file() + ".ready", "1");
    for (unsigned i = 0;; ++i) lists[i % 2].save();
}

TEST_F(SavedCards, SurvivesAKillAtAnyMomentOfTheSave) {
    const std::string texts[2] = {card_list_text(save_loop_list(false)), card_list_text(save_loop_list(true))};
    ASSERT_TRUE(save_loop_list(false).save());
    char exe[4096];
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    exe[n] = 0;
    ScopedEnv loop("VL_CARDS_SAVE_LOOP", "1");
    ScopedEnv asan("ASAN_OPTIONS", "detect_leaks=0");
    for (int round = 0; round < 12; ++round) {
        fs::remove(list_path() + ".ready");
        char filter[] = "--gtest_filter=SavedCardsChild.SaveLoop";
        char* argv[] = {exe, filter, nullptr};
        pid_t child = 0;
        ASSERT_EQ(::posix_spawn(&child, exe, nullptr, nullptr, argv, environ), 0);
        // Killed once it is saving, at another moment of a save each round.
        while (!fs::exists(list_path() + ".ready")) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::microseconds(6000 + 1373 * round));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child ended by itself";
        const std::string text = *read_text(list_path());
        ASSERT_TRUE(text == texts[0] || text == texts[1]) << "round " << round << ": " << text.size() << " bytes";
        CardList list;
        EXPECT_EQ(load(list, kCode), "") << "round " << round;
        EXPECT_EQ(list.cards.size(), 12u);
    }
    // Temporary files left by saves cut short (not asserted: where each kill lands is up to the scheduler).
    int cut_short = 0;
    for (const auto& entry : fs::directory_iterator(home.path() + "/.vorlyn"))
        cut_short += entry.path().filename().string().starts_with("cards.json.tmp");
    std::printf("saves cut short by the kill: %d of 12\n", cut_short);
}

}  // namespace
}  // namespace vl
