/*
 * Holds the cabinet's region and turns region ids and countries into specs, labels and plate
 * texts. A spec is "JP-01" to "JP-47" or a three-letter country code, and parse splits it into an
 * id and a country. The record is shared under one mutex; the first reader fills it from the
 * environment unless set_cabinet_region came earlier.
 */
#include "base/switches.h"
#include "base/text.h"
#include "data/region.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <utility>

#include "data/msgdb.h"
#include "data/lang.h"

namespace vl {

namespace {

struct Country {
    const char* code;   // ISO 3166-1 alpha-3
    const char* code2;  // alpha-2
    const char* name;   // English
};

// Indexed by region id. Row 0 stands for any other country; row 20 (Japan) is reached only through the
// prefecture specs.
constexpr Country kCountries[47] = {
    {"OCR", "", "Other"},           {"ARG", "AR", "Argentina"},
    {"AUS", "AU", "Australia"},     {"AUT", "AT", "Austria"},
    {"BHR", "BH", "Bahrain"},       {"BEL", "BE", "Belgium"},
    {"BRA", "BR", "Brazil"},        {"BRN", "BN", "Brunei"},
    {"CAN", "CA", "Canada"},        {"KHM", "KH", "Cambodia"},
    {"CHN", "CN", "China"},         {"DNK", "DK", "Denmark"},
    {"FIN", "FI", "Finland"},       {"FRA", "FR", "France"},
    {"DEU", "DE", "Germany"},       {"HKG", "HK", "Hong Kong"},
    {"HUN", "HU", "Hungary"},       {"IND", "IN", "India"},
    {"IDN", "ID", "Indonesia"},     {"ITA", "IT", "Italy"},
    {"JPN", "JP", "Japan"},         {"KOR", "KR", "South Korea"},
    {"MAC", "MO", "Macau"},         {"MYS", "MY", "Malaysia"},
    {"MEX", "MX", "Mexico"},        {"NLD", "NL", "Netherlands"},
    {"NZL", "NZ", "New Zealand"},   {"OMN", "OM", "Oman"},
    {"PRY", "PY", "Paraguay"},      {"PER", "PE", "Peru"},
    {"PHL", "PH", "Philippines"},   {"QAT", "QA", "Qatar"},
    {"RUS", "RU", "Russia"},        {"SAU", "SA", "Saudi Arabia"},
    {"SGP", "SG", "Singapore"},     {"ZAF", "ZA", "South Africa"},
    {"ESP", "ES", "Spain"},         {"LKA", "LK", "Sri Lanka"},
    {"CHE", "CH", "Switzerland"},   {"TWN", "TW", "Taiwan"},
    {"THA", "TH", "Thailand"},      {"TUR", "TR", "Turkey"},
    {"ARE", "AE", "United Arab Emirates"}, {"GBR", "GB", "United Kingdom"},
    {"USA", "US", "United States"}, {"URY", "UY", "Uruguay"},
    {"VNM", "VN", "Vietnam"},
};
constexpr int kCountryCount = 47;
// Skipped wherever specs are matched or listed, so "JPN" alone is not a valid spec.
constexpr int kJapanRow = 20;

// The prefectures in JIS X 0401 order (index = number - 1).
constexpr const char* kPrefectures[47] = {
    "Hokkaido", "Aomori",   "Iwate",    "Miyagi",    "Akita",     "Yamagata", "Fukushima", "Ibaraki",
    "Tochigi",  "Gunma",    "Saitama",  "Chiba",     "Tokyo",     "Kanagawa", "Niigata",   "Toyama",
    "Ishikawa", "Fukui",    "Yamanashi", "Nagano",   "Gifu",      "Shizuoka", "Aichi",     "Mie",
    "Shiga",    "Kyoto",    "Osaka",    "Hyogo",     "Nara",      "Wakayama", "Tottori",   "Shimane",
    "Okayama",  "Hiroshima", "Yamaguchi", "Tokushima", "Kagawa",  "Ehime",    "Kochi",     "Fukuoka",
    "Saga",     "Nagasaki", "Kumamoto", "Oita",      "Miyazaki",  "Kagoshima", "Okinawa",
};
constexpr int kPrefectureCount = 47;

// The id means nothing without the country: 13 is Tokyo with JPN, but row 13 of the table, France,
// otherwise.
struct Region {
    std::string spec;
    int region_id = 0;
    std::string country;
};

// The defaults equal what parse gives for "JP-13", so they stand as they are when the automatic
// spec does not parse.
struct Cabinet {
    std::string spec = "JP-13";
    int region_id = 13;
    std::string country = "JPN";
    bool set = false;
};

Cabinet g_cab;
// Guards g_cab and is not recursive: region_auto_spec runs under it from fill_cabinet_locked and
// so must not lock it.
std::mutex g_mu;

std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Case is ignored: "jp-07" gives id 7 with JPN, "deu" gives id 14 with DEU. "JP-7" and "JP-48"
// fail, and out is then left untouched.
bool parse(std::string_view text, Region& out) {
    const std::string spec = upper(text);
    if (spec.size() == 5 && spec.compare(0, 3, "JP-") == 0 && is_digit(spec[3]) && is_digit(spec[4])) {
        const int n = (spec[3] - '0') * 10 + (spec[4] - '0');
        if (n < 1 || n > kPrefectureCount) return false;
        out = {spec, n, "JPN"};
        return true;
    }
    // Starts at row 0, so "OCR" is accepted with id 0.
    for (int row = 0; row < kCountryCount; ++row)
        if (row != kJapanRow && spec == kCountries[row].code) {
            out = {spec, row, spec};
            return true;
        }
    return false;
}

// The territory of a POSIX locale name ("de_DE.UTF-8" gives "DE"); empty when it names none.
std::string locale_country() {
    const char* name = nullptr;
    // The first variable that is not empty decides, even when it names no territory: with LC_ALL
    // set to "C", LANG is not consulted.
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(var);
        if (v && *v) {
            name = v;
            break;
        }
    }
    if (!name) return {};
    const std::string_view locale(name);
    const size_t sep = locale.find('_');
    if (sep == std::string_view::npos) return {};
    std::string_view territory = locale.substr(sep + 1);
    // "sr_RS@latin" gives "RS"; with neither mark present, find_first_of returns npos and the rest
    // is kept whole.
    territory = territory.substr(0, territory.find_first_of(".@"));
    return std::string(territory.substr(0, 15));
}

// Fills the record from the automatic spec on its first use. Caller holds g_mu.
void fill_cabinet_locked() {
    // An explicit choice also sets the flag, so the automatic spec never overwrites it.
    if (g_cab.set) return;
    Region r;
    if (parse(region_auto_spec(), r)) {
        g_cab.spec = r.spec;
        g_cab.region_id = r.region_id;
        g_cab.country = r.country;
    }
    g_cab.set = true;
}

// The region id and country asked for, with the cabinet's taken under one lock where they are left open.
std::pair<int, std::string> region_or_cabinet(int region_id, std::string_view country) {
    // One lock for both values, so a concurrent set_cabinet_region cannot pair the id of one
    // region with the country of another. Each is filled in separately: (5, "") keeps 5 and takes
    // the cabinet's country.
    std::lock_guard<std::mutex> lock(g_mu);
    fill_cabinet_locked();
    return {region_id < 0 ? g_cab.region_id : region_id, country.empty() ? g_cab.country : std::string(country)};
}

}  // namespace

std::string region_auto_spec() {
    const std::string env = env_text("VL_SYSTEM_COUNTRY");
    // The switch overrides the locale. "fr_FR.UTF-8" gives "FR" and so "FRA"; no country at all
    // counts as Japan, and a country outside the table, such as "SE", becomes "OCR".
    const std::string code = upper(!env.empty() ? env : locale_country());
    if (code.empty() || code == "JP") return "JP-13";
    for (int row = 1; row < kCountryCount; ++row)
        if (row != kJapanRow && code == kCountries[row].code2) return kCountries[row].code;
    return "OCR";
}

bool set_cabinet_region(std::string_view spec) {
    const std::string given = upper(spec);
    const bool automatic = given.empty() || given == "AUTO";
    Region r;
    // Parsed before locking, so a bad spec returns false with the cabinet unchanged.
    if (!parse(automatic ? region_auto_spec() : given, r)) return false;
    std::lock_guard<std::mutex> lock(g_mu);
    // Logged on the first setting or a real change, not when the same region is set again.
    if (!(g_cab.set && g_cab.spec == r.spec))
        std::fprintf(stderr, "flow: the cabinet's region %s%s (region_id %d, country %s)\n", r.spec.c_str(),
                     automatic ? " (auto)" : "", r.region_id, r.country.c_str());
    g_cab.spec = r.spec;
    g_cab.region_id = r.region_id;
    g_cab.country = r.country;
    g_cab.set = true;
    return true;
}

int cabinet_region_id() {
    std::lock_guard<std::mutex> lock(g_mu);
    fill_cabinet_locked();
    return g_cab.region_id;
}

std::string cabinet_country() {
    std::lock_guard<std::mutex> lock(g_mu);
    fill_cabinet_locked();
    return g_cab.country;
}

std::string cabinet_spec() {
    std::lock_guard<std::mutex> lock(g_mu);
    fill_cabinet_locked();
    return g_cab.spec;
}

const std::vector<std::string>& region_specs() {
    // Built once, on first use: "auto", the 47 prefectures, 45 countries in table order and "OCR"
    // last, 94 entries in all.
    static const std::vector<std::string> specs = [] {
        std::vector<std::string> v{"auto"};
        for (int n = 1; n <= kPrefectureCount; ++n) v.push_back("JP-" + two_digits(n));
        for (int row = 1; row < kCountryCount; ++row)
            if (row != kJapanRow) v.push_back(kCountries[row].code);
        v.push_back(kCountries[0].code);
        return v;
    }();
    return specs;
}

std::string region_label(std::string_view spec) {
    const std::string given = upper(spec);
    // Recurses one level only, as region_auto_spec never returns an empty spec or "AUTO".
    if (given.empty() || given == "AUTO") return tr("Auto ($1)", {region_label(region_auto_spec())});
    Region r;
    // A spec that does not parse is shown just as it was given.
    if (!parse(given, r)) return std::string(spec);
    const bool english = ui_lang() == kUiEnglish;
    // Prefecture messages count from 0 and country messages from the row itself: "JP-13" reads
    // B075_1_12, "FRA" reads B075_2_13.
    if (r.country == "JPN")
        return english ? kPrefectures[r.region_id - 1] : msgdb("B075_1_" + std::to_string(r.region_id - 1));
    const std::string name =
        english ? kCountries[r.region_id].name : msgdb("B075_2_" + std::to_string(r.region_id));
    return name + " (" + r.spec + ")";
}

// The reverse of parse. Outside Japan the id alone picks the code, and the country text only says
// that it is not Japan. Ids without a spec give an empty string.
std::string region_spec_of(int region_id, std::string_view country) {
    if (country.empty() || country == "JPN")
        return region_id >= 1 && region_id <= kPrefectureCount ? "JP-" + two_digits(region_id) : std::string();
    if (region_id >= 0 && region_id < kCountryCount && region_id != kJapanRow) return kCountries[region_id].code;
    return {};
}

std::string region_text(int region_id, std::string_view country) {
    const auto [id, c] = region_or_cabinet(region_id, country);
    const bool in_range = id >= 1 && id <= kPrefectureCount;
    // This locale uses one message series for all countries, with entry 0 for ids outside 1 to 47.
    if (game_locale() == 1) return msgdb("B075_3_" + std::to_string(in_range ? id : 0));
    const bool japan = c == "JPN" || c.empty();
    if (in_range) return japan ? msgdb("B075_1_" + std::to_string(id - 1)) : msgdb("B075_3_" + std::to_string(id));
    if (!japan) return msgdb("B075_3_0");
    // Only 0 and ids from 48 up get this far, because region_or_cabinet has replaced negative
    // ones.
    if (id >= 48) return {};
    return ui_lang() == kUiJapanese ? std::string("不明") : tr("Unknown");
}

std::string region_plate_place(int region_id, std::string_view country) {
    const auto [id, c] = region_or_cabinet(region_id, country);
    // Prefecture n sits at index n - 1, so 13 gives "Tokyo" and an id outside the table gives
    // "CLEAR".
    if (c == "JPN" && game_locale() == 0)
        return id >= 1 && id <= kPrefectureCount ? kPrefectures[id - 1] : "CLEAR";
    // The country table ends at row 46, so 47 must be answered without indexing it. Id 44 gives
    // "USA", and 0 falls through to "OTHER".
    if (id == 47) return "OCR";
    if (id >= 1 && id <= 46) return kCountries[id].code;
    return "OTHER";
}

}  // namespace vl
