/*
 * Checks how a region spec such as JP-13 or USA is chosen, stored as the cabinet's region and
 * turned into ids, countries, labels and plate texts. A spec comes from the caller or, for auto,
 * from environment variables; set_cabinet_region validates and stores it, and the text functions
 * fall back to the stored region when given id -1 and no country. Results also depend on the UI
 * language and the game edition. The stored region outlives a case, so cases that rely on it set
 * it first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <thread>

#include "data/folders.h"
#include "data/msgdb.h"
#include "data/region.h"
#include "fixtures/msgdb_writer.h"
#include "fixtures/temp_dir.h"
#include "flow/card/card.h"
#include "data/lang.h"

using vl::test::ScopedEnv;
using vl::test::TempDir;

namespace {

// Sets the three fields that the region and plate functions are tested with and leaves the rest at
// FlowCar's defaults.
vl::FlowCar plate_car(int region_id, const char* country, const char* plate) {
    vl::FlowCar car;
    car.region_id = region_id;
    car.country = country;
    car.plate = plate;
    return car;
}

// No locale variable of the test machine leaks into a case.
struct CleanLocale {
    // Declare this before any ScopedEnv that sets one of the same variables: the later guard is
    // then undone first and the machine's values come back last.
    ScopedEnv all{"LC_ALL", std::nullopt};
    ScopedEnv messages{"LC_MESSAGES", std::nullopt};
    ScopedEnv lang{"LANG", std::nullopt};
    ScopedEnv country{"VL_SYSTEM_COUNTRY", std::nullopt};
};

// A game folder with the region messages, the given game edition and UI language.
class Region : public ::testing::Test {
protected:
    // The messages must be written and the root set before edition(), which reloads them.
    void SetUp() override {
        lang_ = vl::ui_lang();
        // Keys in group 1 count prefectures from zero, so region 13, Tokyo, is B075_1_12. Groups 2
        // and 3 use the region id as it is: the USA is 44 in both.
        vl::test::write_msgdb(dir_.path(), {{"B075_1_12", "東京都"},
                                            {"B075_1_0", "北海道"},
                                            {"B075_2_44", "アメリカ"},
                                            {"B075_3_0", "その他の地域"},
                                            {"B075_3_13", "地域13"},
                                            {"B075_3_44", "アメリカ合衆国"}});
        vl::set_game_root(dir_.path());
        edition("ja");
    }
    // The reload comes after the root is cleared, so later cases do not see this folder's
    // messages.
    void TearDown() override {
        vl::set_ui_lang(lang_);
        vl::set_game_root("");
        vl::msgdb_reload();
    }
    // Without the reset, the new guard would be created while the old one still stands, and
    // destroying the old one afterwards would undo the value just set. The reload makes the
    // messages follow the new edition.
    void edition(const char* locale) {
        locale_.reset();  // the old value goes back first
        locale_ = std::make_unique<ScopedEnv>("VL_LOCALE", locale);
        vl::msgdb_reload();
    }
    TempDir dir_;
    std::unique_ptr<ScopedEnv> locale_;
    vl::UiLang lang_ = vl::kUiEnglish;
};

TEST(RegionAuto, CountryFromEnvironmentOrLocale) {
    // The columns stand in order of precedence: VL_SYSTEM_COUNTRY, LC_ALL, LC_MESSAGES, LANG.
    // Japan, or no country at all, gives JP-13; a country that is not known gives OCR.
    struct Case {
        std::optional<std::string> country, lc_all, lc_messages, lang;
        const char* want;
    } cases[] = {
        {"us", {}, {}, {}, "USA"},
        {"JP", {}, {}, {}, "JP-13"},
        {"JPN", {}, {}, {}, "OCR"},  // a three-letter value is no two-letter code
        {"zz", {}, {}, {}, "OCR"},
        {"", "de_DE.UTF-8", {}, {}, "DEU"},  // an empty variable counts as unset
        {{}, "", "", "fr_FR", "FRA"},
        {{}, "pt_BR@latin", "ja_JP", "en_GB", "BRA"},
        {{}, {}, "ja_JP.UTF-8", "en_GB", "JP-13"},
        {{}, "C.UTF-8", {}, "en_GB", "JP-13"},  // the first non-empty one decides, even without a country
        {{}, {}, {}, "en_ZZ", "OCR"},
        {{}, {}, {}, {}, "JP-13"},
    };
    for (const Case& c : cases) {
        // Every round starts with all four variables unset; an absent column then leaves its
        // variable that way.
        CleanLocale clean;
        ScopedEnv a("VL_SYSTEM_COUNTRY", c.country), b("LC_ALL", c.lc_all), m("LC_MESSAGES", c.lc_messages),
            l("LANG", c.lang);
        EXPECT_EQ(vl::region_auto_spec(), c.want)
            << c.country.value_or("-") << " " << c.lc_all.value_or("-") << " " << c.lang.value_or("-");
    }
}

TEST(Cabinet, SetRegionAcceptsValidSpecsOnly) {
    struct Case {
        const char* spec;
        bool ok;
        const char* stored = "";
        int id = 0;
        const char* country = "";
    } cases[] = {
        {"jp-05", true, "JP-05", 5, "JPN"}, {"JP-47", true, "JP-47", 47, "JPN"}, {"ocr", true, "OCR", 0, "OCR"},
        {"usa", true, "USA", 44, "USA"},    {"vnm", true, "VNM", 46, "VNM"},     {"JP-48", false},
        {"JP-00", false},                   {"JP-5", false},                     {"JPN", false},
        {"JP-1a", false},                   {"US", false},                       {"JP-05 ", false},
    };
    ASSERT_TRUE(vl::set_cabinet_region("JP-20"));
    testing::internal::CaptureStderr();
    for (const Case& c : cases) {
        // Starting each round from JP-20 shows that a refused spec leaves the stored spec, id and
        // country as they were.
        ASSERT_TRUE(vl::set_cabinet_region("JP-20"));
        EXPECT_EQ(vl::set_cabinet_region(c.spec), c.ok) << c.spec;
        EXPECT_EQ(vl::cabinet_spec(), c.ok ? c.stored : "JP-20") << c.spec;
        EXPECT_EQ(vl::cabinet_region_id(), c.ok ? c.id : 20) << c.spec;
        EXPECT_EQ(vl::cabinet_country(), c.ok ? c.country : "JPN") << c.spec;
    }
    testing::internal::GetCapturedStderr();
}

TEST(Cabinet, ChangeIsLoggedOnce) {
    CleanLocale clean;
    // Starts from another region so that jp-05 is a real change and gets logged.
    ASSERT_TRUE(vl::set_cabinet_region("USA"));
    testing::internal::CaptureStderr();
    EXPECT_TRUE(vl::set_cabinet_region("jp-05"));
    // The same region in different case changes nothing, so the log holds one line for both calls.
    EXPECT_TRUE(vl::set_cabinet_region("JP-05"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "flow: the cabinet's region JP-05 (region_id 5, country JPN)\n");

    ScopedEnv us("VL_SYSTEM_COUNTRY", "us");
    testing::internal::CaptureStderr();
    // The empty string and "Auto" both ask for the automatic choice, here the USA, so the second
    // call prints nothing.
    EXPECT_TRUE(vl::set_cabinet_region(""));
    EXPECT_TRUE(vl::set_cabinet_region("Auto"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "flow: the cabinet's region USA (auto) (region_id 44, country USA)\n");
    EXPECT_FALSE(vl::set_cabinet_region("xyz"));
    // The stored spec is the resolved one, not "auto", and the refused xyz did not disturb it.
    EXPECT_EQ(vl::cabinet_spec(), "USA");
}

// Readers get whole texts while the region changes under them.
TEST(Cabinet, CountryReadWhileChanged) {
    testing::internal::CaptureStderr();
    ASSERT_TRUE(vl::set_cabinet_region("JP-13"));
    std::thread writer([] {
        // Alternates between two regions, so ARE and JPN are the only countries a reader may see.
        for (int i = 0; i < 2000; ++i) vl::set_cabinet_region(i % 2 ? "ARE" : "JP-13");
    });
    for (int i = 0; i < 2000; ++i) {
        // Read once into a local string, so both comparisons look at the same value.
        const std::string c = vl::cabinet_country();
        ASSERT_TRUE(c == "ARE" || c == "JPN") << c;
    }
    // The writer logs its changes, so it has to finish before the capture is closed.
    writer.join();
    testing::internal::GetCapturedStderr();
}

TEST(RegionSpecs, NinetyFourInOrder) {
    const std::vector<std::string>& s = vl::region_specs();
    // One auto, 47 prefectures at 1 to 47, 45 countries at 48 to 92 and OCR at 93 make 94.
    ASSERT_EQ(s.size(), 94u);
    EXPECT_EQ(s[0], "auto");
    EXPECT_EQ(s[1], "JP-01");
    EXPECT_EQ(s[47], "JP-47");
    EXPECT_EQ(s[48], "ARG");
    EXPECT_EQ(s[92], "VNM");
    EXPECT_EQ(s[93], "OCR");
    EXPECT_EQ(std::set<std::string>(s.begin(), s.end()).size(), 94u);
    // Japan is offered through its prefectures, never as a country of its own.
    EXPECT_EQ(std::count(s.begin(), s.end(), "JPN"), 0);
    // Every offered spec is accepted and its id and country lead back to it.
    testing::internal::CaptureStderr();
    // Starts at 1 because auto resolves to some other spec and would not lead back to itself.
    for (size_t i = 1; i < s.size(); ++i) {
        ASSERT_TRUE(vl::set_cabinet_region(s[i])) << s[i];
        EXPECT_EQ(vl::region_spec_of(vl::cabinet_region_id(), vl::cabinet_country()), s[i]);
    }
    testing::internal::GetCapturedStderr();
}

TEST(RegionSpecs, SpecOfIdAndCountry) {
    struct Case {
        int id;
        const char* country;
        const char* want;
    } cases[] = {
        {13, "JPN", "JP-13"}, {13, "", "JP-13"}, {48, "JPN", ""}, {0, "JPN", ""},   {44, "USA", "USA"},
        {0, "OCR", "OCR"},    {20, "USA", ""},   {47, "USA", ""}, {-1, "USA", ""},  {1, "xyz", "ARG"},
    };
    // An empty country is taken as Japan, where ids 1 to 47 are valid and 0 and 48 give an empty
    // spec. Elsewhere the id picks the spec even when the country is unknown: 1 with xyz gives
    // ARG.
    for (const Case& c : cases) EXPECT_EQ(vl::region_spec_of(c.id, c.country), c.want) << c.id << c.country;
}

TEST_F(Region, LabelsInEnglishAndFromTheGameMessages) {
    CleanLocale clean;
    ScopedEnv us("VL_SYSTEM_COUNTRY", "us");
    vl::set_ui_lang(vl::kUiEnglish);
    EXPECT_EQ(vl::region_label("USA"), "United States (USA)");
    EXPECT_EQ(vl::region_label("jp-13"), "Tokyo");
    EXPECT_EQ(vl::region_label("DNK"), "Denmark (DNK)");
    // An unknown spec comes back unchanged as its own label.
    EXPECT_EQ(vl::region_label("xyz"), "xyz");
    // The label of auto wraps that of the region it resolves to, here the USA through
    // VL_SYSTEM_COUNTRY.
    EXPECT_EQ(vl::region_label("auto"), "Auto (United States (USA))");
    vl::set_ui_lang(vl::kUiJapanese);
    EXPECT_EQ(vl::region_label("JP-13"), "東京都");
    EXPECT_EQ(vl::region_label("JP-01"), "北海道");
    // Japanese labels come from the game messages, with the code added for countries: B075_2_44
    // plus (USA).
    EXPECT_EQ(vl::region_label("usa"), "アメリカ (USA)");
}

TEST_F(Region, TextsOfBothEditions) {
    // The rows with id -1 and no country stand for the cabinet's region, so they match the rows
    // for 13 and JPN.
    ASSERT_TRUE(vl::set_cabinet_region("JP-13"));
    vl::set_ui_lang(vl::kUiEnglish);
    struct Case {
        int id;
        const char* country;
        const char* japanese;  // with the Japanese game data
        const char* exported;  // with the export game data
    } cases[] = {
        {13, "JPN", "東京都", "地域13"},      {-1, "", "東京都", "地域13"},
        {44, "USA", "アメリカ合衆国", "アメリカ合衆国"},    {0, "OCR", "その他の地域", "その他の地域"},
        {0, "JPN", "Unknown", "その他の地域"}, {48, "JPN", "", "その他の地域"},
        {60, "USA", "その他の地域", "その他の地域"},
    };
    for (const Case& c : cases) EXPECT_EQ(vl::region_text(c.id, c.country), c.japanese) << c.id << c.country;
    vl::set_ui_lang(vl::kUiJapanese);
    // This text follows the UI language: the same call gave "Unknown" under English.
    EXPECT_EQ(vl::region_text(0, "JPN"), "不明");
    EXPECT_EQ(vl::region_text(plate_car(13, "JPN", "")), "東京都");

    // The export edition looks up group 3 by id for Japan too, so 13 gives B075_3_13, and ids
    // without a message, such as 48, fall back to B075_3_0.
    edition("export");
    for (const Case& c : cases) EXPECT_EQ(vl::region_text(c.id, c.country), c.exported) << c.id << c.country;
}

TEST_F(Region, PlatePlacesAndPlates) {
    ASSERT_TRUE(vl::set_cabinet_region("JP-13"));
    struct Case {
        int id;
        const char* country;
        const char* japanese;
        const char* exported;
    } cases[] = {
        {13, "JPN", "Tokyo", "FRA"}, {47, "JPN", "Okinawa", "OCR"}, {0, "JPN", "CLEAR", "OTHER"},
        {48, "JPN", "CLEAR", "OTHER"}, {47, "USA", "OCR", "OCR"},   {0, "OCR", "OTHER", "OTHER"},
        {44, "USA", "USA", "USA"},   {-1, "", "Tokyo", "FRA"},       {20, "ARE", "JPN", "JPN"},
    };
    // The Japanese edition names the prefecture for Japan and CLEAR for an id outside 1 to 47. The
    // export edition reads the same id as a country, so 13 becomes FRA. Outside Japan the id
    // decides, not the country text: 20 with ARE gives JPN.
    for (const Case& c : cases) EXPECT_EQ(vl::region_plate_place(c.id, c.country), c.japanese) << c.id << c.country;

    // A plate starting with a comma gets the place put in front, an empty one becomes the place
    // alone, and other text is kept as it is.
    EXPECT_EQ(vl::car_plate(plate_car(13, "JPN", ",1234")), "Tokyo,1234");
    EXPECT_EQ(vl::car_plate(plate_car(13, "JPN", "ABC 12")), "ABC 12");
    EXPECT_EQ(vl::car_plate(plate_car(13, "JPN", "")), "Tokyo");
    EXPECT_EQ(vl::car_plate(plate_car(44, "USA", ",9")), "USA,9");

    edition("export");
    for (const Case& c : cases) EXPECT_EQ(vl::region_plate_place(c.id, c.country), c.exported) << c.id << c.country;
}

}  // namespace
