#include "flow/card/card_json.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "flow/card/card_parse.h"
#include "flow/card/card_strings.h"
#include "flow/driver/flow_race.h"
#include "flow/server/ta_ranking.h"

namespace vl {

namespace {

using card_parse::J;
using card_parse::Parser;

// ---- writing ----

std::string q(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '\t') out += "\\t";
        else if (c == '\n') out += "\\n";
        else if (c == '"') out += "\\\"";
        else if (c == '\\') out += "\\\\";
        else if (u < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", u);
            out += buf;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string num(int64_t v) { return std::to_string(v); }
std::string unum(uint64_t v) { return std::to_string(v); }
const char* boolean(bool b) { return b ? "true" : "false"; }

// Pairs "key": value joined by ", " between braces.
using Pairs = std::vector<std::pair<std::string, std::string>>;
std::string one_line(const Pairs& pairs) {
    std::string out = "{";
    for (size_t i = 0; i < pairs.size(); ++i) out += (i ? ", " : "") + q(pairs[i].first) + ": " + pairs[i].second;
    return out + "}";
}

template <typename T, typename F>
std::string list(const std::vector<T>& items, F f) {
    std::string out = "[";
    for (size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + f(items[i]);
    return out + "]";
}

std::string numbers(const int32_t* v, size_t n) {
    std::string out = "[";
    for (size_t i = 0; i < n; ++i) out += (i ? ", " : "") + num(v[i]);
    return out + "]";
}

int div_base(const FlowStory& story) { return ((story.st_clear_div_count % 5) + 5) % 5 * 20; }

std::string episode_list(const FlowStory& story, uint32_t mask) {
    std::string out = "[";
    bool first = true;
    for (int i = 0; i < 20; ++i) {
        if (!(mask & (1u << i))) continue;
        out += (first ? "" : ", ") + num(div_base(story) + i + 1);
        first = false;
    }
    return out + "]";
}

std::string story_json(const FlowCar& car) {
    const FlowStory& s = car.story;
    constexpr uint32_t kEpisodes = (1u << 20) - 1;
    Pairs m = {{"tuning_point", num(s.tuning_point)},
               {"st_clear_bits", unum(s.st_clear_bits)},
               {"st_clear_div_count", num(s.st_clear_div_count)},
               {"st_clear_count", num(s.st_clear_count)},
               {"st_lose_bits", unum(s.st_lose_bits)},
               {"st_consecutive_wins", num(s.st_consecutive_wins)},
               {"st_consecutive_wins_max", num(s.st_consecutive_wins_max)}};
    if (s.insurance != 0) m.emplace_back("insurance", num(s.insurance));
    m.emplace_back("st_completed_100_episodes", boolean(s.st_completed_100_episodes));
    m.emplace_back("st_play_count", num(car.st_play_count));
    m.emplace_back("cleared_episodes", episode_list(s, s.st_clear_bits & kEpisodes));
    m.emplace_back("open_episodes", episode_list(s, ~(s.st_clear_bits | s.secret_bits()) & kEpisodes));
    std::string out = "{\n";
    for (size_t i = 0; i < m.size(); ++i)
        out += "        " + q(m[i].first) + ": " + m[i].second + (i + 1 < m.size() ? ",\n" : "\n");
    return out + "      }";
}

std::string setting_json(const FlowCar::Setting& s) {
    Pairs m;
    if (s.view != 1) m.emplace_back("view", num(s.view));
    if (s.retire) m.emplace_back("retire", "1");
    if (s.meter != 0) m.emplace_back("meter", num(s.meter));
    if (!s.navigation_map) m.emplace_back("navigation_map", "0");
    if (s.volume != 2) m.emplace_back("volume", num(s.volume));
    if (s.bgm != 0) m.emplace_back("bgm", num(s.bgm));
    return one_line(m);
}

bool setting_default(const FlowCar::Setting& s) { return setting_json(s) == "{}"; }

bool vs_default(const FlowCar::Versus& v) {
    return v.play_count == 0 && v.star_count == 0 && v.cool_or_wild == 0 && v.smooth_or_rough == 0 &&
           std::all_of(std::begin(v.medals), std::end(v.medals), [](int32_t m) { return m == 0; }) &&
           v.aura_motif == 0 && v.star_count_max == 0 && v.burst_count == 0 && v.wins_in_row == 0;
}

std::string vs_json(const FlowCar::Versus& v) {
    return one_line({{"play_count", num(v.play_count)},
                     {"star_count", num(v.star_count)},
                     {"cool_or_wild", num(v.cool_or_wild)},
                     {"smooth_or_rough", num(v.smooth_or_rough)},
                     {"medals", numbers(v.medals, 4)},
                     {"aura_motif", num(v.aura_motif)},
                     {"star_count_max", num(v.star_count_max)},
                     {"burst_count", num(v.burst_count)},
                     {"wins_in_row", num(v.wins_in_row)}});
}

std::string ghost_json(const FlowGhostRun& g) {
    Pairs m = {{"ramp", q(g.ramp)}, {"file", q(g.file)}};
    if (!g.run.empty()) m.emplace_back("run", q(g.run));
    if (!g.habit.empty()) m.emplace_back("habit", q(g.habit));
    m.emplace_back("tune_power", num(g.tune_power));
    m.emplace_back("tune_handling", num(g.tune_handling));
    m.emplace_back("time_ms", num(g.time_ms));
    return one_line(m);
}

std::string ghosts_json(const std::vector<FlowGhostRun>& ghosts) {
    if (ghosts.empty()) return "[]";
    std::string out = "[";
    for (size_t i = 0; i < ghosts.size(); ++i) out += std::string(i ? "," : "") + "\n        " + ghost_json(ghosts[i]);
    return out + "\n      ]";
}

std::string user_json(const FlowCar::GhostRecordUser& u) {
    Pairs m = {{"car", q(u.car)}, {"driver", q(u.driver)}};
    if (u.region_id >= 0) m.emplace_back("region_id", num(u.region_id));
    if (!u.country.empty()) m.emplace_back("country", q(u.country));
    m.emplace_back("status", q(u.status));
    m.emplace_back("result", num(u.result));
    return one_line(m);
}

std::string history_json(const FlowCar::GhostHistory& h) {
    std::string out = "{" + q("battles") + ": " + num(h.battles) + ", " + q("wins") + ": " + num(h.wins) + ", " +
                      q("records") + ": [";
    for (size_t i = 0; i < h.records.size(); ++i) {
        const FlowCar::GhostRecord& r = h.records[i];
        out += std::string(i ? "," : "") + "\n        {" + q("ramp") + ": " + q(r.ramp) + ", " + q("played_at") +
               ": " + q(r.played_at) + ", " + q("shop") + ": " + q(r.shop) + ", " + q("users") + ": " +
               list(r.users, user_json) + "}";
    }
    return out + (h.records.empty() ? "]}" : "\n      ]}");
}

std::string ta_record_json(const FlowTaRecord& r) {
    return one_line({{"time", num(r.time)},
                     {"sections", numbers(r.sections, 7)},
                     {"tune_power", num(r.tune_power)},
                     {"tune_handling", num(r.tune_handling)},
                     {"morning", boolean(r.morning)}});
}

std::string time_attack_json(const std::vector<std::pair<std::string, FlowTaRecord>>& records) {
    if (records.empty()) return "{}";
    std::string out = "{";
    for (size_t i = 0; i < records.size(); ++i)
        out += std::string(i ? "," : "") + "\n        " + q(records[i].first) + ": " + ta_record_json(records[i].second);
    return out + "\n      }";
}

std::string car_json(const FlowCar& car, const std::string& card_driver) {
    Pairs m = {{"player_car", q(car.player_car)},
               {"name", q(car.name)},
               {"driver", q(car.driver.empty() ? card_driver : car.driver)},
               {"color", num(car.color)}};
    if (car.custom_color != 0) m.emplace_back("custom_color", num(car.custom_color));
    if (car.earned_custom_color) m.emplace_back("earned_custom_color", "true");
    if (car.copied_car_plays >= 0) m.emplace_back("copied_car_plays", num(car.copied_car_plays));
    if (car.neon != 0) m.emplace_back("neon", num(car.neon));
    if (car.region_id >= 0) m.emplace_back("region_id", num(car.region_id));
    if (!car.country.empty()) m.emplace_back("country", q(car.country));
    if (car.aura != 0) m.emplace_back("aura", num(car.aura));
    if (car.wing != 0) m.emplace_back("wing", num(car.wing));
    if (!car.gt_wing.empty()) m.emplace_back("gt_wing", q(car.gt_wing));
    const std::pair<const char*, int32_t> parts[] = {
        {"aero", car.aero},   {"bonnet", car.bonnet},       {"mirror", car.mirror},
        {"wheel", car.wheel}, {"wheel_color", car.wheel_color}, {"trunk", car.trunk},
        {"plate_frame", car.plate_frame}, {"plate_frame_color", car.plate_frame_color}};
    for (const auto& [key, value] : parts)
        if (value != 0) m.emplace_back(key, num(value));
    if (!car.plate.empty()) m.emplace_back("plate", q(car.plate));
    if (!car.window_sticker.empty()) m.emplace_back("window_sticker", q(car.window_sticker));
    m.emplace_back("status", q(car.status));
    m.emplace_back("title", q(car.title));
    m.emplace_back("level", num(car.level));
    m.emplace_back("class", q(car_class_text(car.level)));
    m.emplace_back("titles", list(car.titles, q));
    if (!car.special_titles.empty()) m.emplace_back("special_titles", list(car.special_titles, q));
    m.emplace_back("tune_power", num(car.tune_power));
    m.emplace_back("tune_handling", num(car.tune_handling));
    m.emplace_back("gearbox", car.gearbox_mt ? "\"mt\"" : "\"at\"");
    m.emplace_back("odometer", num(car.odometer));
    m.emplace_back("play_count", num(car.play_count));
    m.emplace_back("story", story_json(car));
    if (!setting_default(car.setting)) m.emplace_back("setting", setting_json(car.setting));
    if (!car.items.empty())
        m.emplace_back("items", list(car.items, [](const std::pair<int32_t, int32_t>& it) {
                           return "[" + num(it.first) + ", " + num(it.second) + "]";
                       }));
    if (car.rg_play_count != 0 || !car.ghosts.empty()) {
        m.emplace_back("rg_play_count", num(car.rg_play_count));
        if (car.dressup_point != 0) m.emplace_back("dressup_point", num(car.dressup_point));
        m.emplace_back("rg_win_count", num(car.rg_win_count));
        m.emplace_back("ghost_defeated", num(car.ghost_defeated));
        m.emplace_back("ghosts", ghosts_json(car.ghosts));
    }
    if (!vs_default(car.vs)) m.emplace_back("vs", vs_json(car.vs));
    if (car.rg_trophy != 0) m.emplace_back("rg_trophy", num(car.rg_trophy));
    if (car.stamp_sheet_count != 0 || !car.stamp_sheet.empty()) {
        m.emplace_back("stamp_sheet_count", num(car.stamp_sheet_count));
        m.emplace_back("stamp_sheet", list(car.stamp_sheet, [](int32_t v) { return num(v); }));
    }
    if (car.ghost_history.battles != 0 || !car.ghost_history.records.empty())
        m.emplace_back("ghost_history", history_json(car.ghost_history));
    if (!car.revenge.empty())
        m.emplace_back("revenge", list(car.revenge, [](const std::pair<std::string, std::string>& r) {
                           return "[" + q(r.first) + ", " + q(r.second) + "]";
                       }));
    m.emplace_back("time_attack", time_attack_json(car.time_attack));

    std::string out = "    {\n";
    for (size_t i = 0; i < m.size(); ++i)
        out += "      " + q(m[i].first) + ": " + m[i].second + (i + 1 < m.size() ? ",\n" : "\n");
    return out + "    }";
}

std::string rank_row_json(const FlowTaRankEntry& r) {
    return one_line({{"time", num(r.time)},
                     {"car", num(r.car)},
                     {"player_car", q(r.player_car)},
                     {"driver", q(r.driver)},
                     {"tune_power", num(r.tune_power)},
                     {"tune_handling", num(r.tune_handling)}});
}

// ---- reading ----

int32_t to_i32(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

// A non-negative number as an unsigned 64-bit value. Integer texts are read exactly (a double cannot
// hold every 64-bit value); others are truncated, saturating at the top.
bool to_u64(const J& v, uint64_t& out) {
    if (v.kind != J::kNumber || std::isnan(v.n) || v.n < 0) return false;
    const std::string& t = v.s;
    const size_t digits_from = !t.empty() && t[0] == '+' ? 1 : 0;
    if (t.size() > digits_from && t.find_first_not_of("0123456789", digits_from) == std::string::npos) {
        errno = 0;
        const unsigned long long exact = std::strtoull(t.c_str() + digits_from, nullptr, 10);
        if (errno != ERANGE) {
            out = exact;
            return true;
        }
    }
    out = v.n >= 18446744073709551615.0 ? std::numeric_limits<uint64_t>::max() : static_cast<uint64_t>(v.n);
    return true;
}

// Readers of one member of an object; each leaves `out` alone when the member is missing or ill-typed.
bool read(const J& obj, const char* key, int32_t& out) {
    const J* v = obj.get(key);
    if (!v || v->kind != J::kNumber) return false;
    out = to_i32(v->n);
    return true;
}
void read(const J& obj, const char* key, std::string& out) {
    const J* v = obj.get(key);
    if (v && v->kind == J::kString) out = v->s;
}
void read(const J& obj, const char* key, bool& out) {
    const J* v = obj.get(key);
    if (v && v->kind == J::kBool) out = v->b;
}
void read_clamped(const J& obj, const char* key, int32_t& out, int32_t lo, int32_t hi) {
    if (read(obj, key, out)) out = std::clamp(out, lo, hi);
}
void read_non_negative(const J& obj, const char* key, int32_t& out) {
    if (read(obj, key, out)) out = std::max(out, 0);
}
void read_or_none(const J& obj, const char* key, int32_t& out) {
    if (read(obj, key, out) && out < 0) out = -1;
}
// A number read as a flag: true when not 0; booleans are ignored.
void read_flag(const J& obj, const char* key, bool& out) {
    int32_t v = 0;
    if (read(obj, key, v)) out = v != 0;
}
const J* member(const J& obj, const char* key, int kind) {
    const J* v = obj.get(key);
    return v && v->kind == kind ? v : nullptr;
}

std::vector<std::string> strings_of(const J& array) {
    std::vector<std::string> out;
    for (const J& e : array.a)
        if (e.kind == J::kString) out.push_back(e.s);
    return out;
}

void read_story(const J* obj, FlowCar& car) {
    FlowStory& s = car.story;
    if (!obj) return;
    read_clamped(*obj, "tuning_point", s.tuning_point, 0, 119);
    if (const J* v = obj->get("st_clear_bits")) {
        uint64_t bits = 0;
        if (to_u64(*v, bits)) s.st_clear_bits = static_cast<uint32_t>(bits & 0xFFFFF);
    }
    read_non_negative(*obj, "st_clear_div_count", s.st_clear_div_count);
    read(*obj, "st_clear_count", s.st_clear_count);
    if (const J* v = obj->get("st_lose_bits")) to_u64(*v, s.st_lose_bits);
    read(*obj, "st_consecutive_wins", s.st_consecutive_wins);
    s.st_consecutive_wins_max = s.st_consecutive_wins;
    read(*obj, "st_consecutive_wins_max", s.st_consecutive_wins_max);
    s.st_consecutive_wins_max = std::max(s.st_consecutive_wins_max, 0);
    read_non_negative(*obj, "insurance", s.insurance);
    read(*obj, "st_completed_100_episodes", s.st_completed_100_episodes);
    read(*obj, "st_play_count", car.st_play_count);
}

void read_setting(const J* obj, FlowCar::Setting& s) {
    if (!obj) return;
    read(*obj, "view", s.view);
    read_flag(*obj, "retire", s.retire);
    if (read(*obj, "meter", s.meter) && (s.meter < 0 || s.meter > 49)) s.meter = 0;
    read_flag(*obj, "navigation_map", s.navigation_map);
    if (read(*obj, "volume", s.volume) && (s.volume < 0 || s.volume > 3)) s.volume = 2;
    read(*obj, "bgm", s.bgm);
}

void read_vs(const J* obj, FlowCar::Versus& v) {
    if (!obj) return;
    read_non_negative(*obj, "play_count", v.play_count);
    read_non_negative(*obj, "star_count", v.star_count);
    read(*obj, "cool_or_wild", v.cool_or_wild);
    read(*obj, "smooth_or_rough", v.smooth_or_rough);
    if (const J* medals = member(*obj, "medals", J::kArray))
        for (size_t i = 0; i < 4 && i < medals->a.size(); ++i)
            if (medals->a[i].kind == J::kNumber) v.medals[i] = std::max(to_i32(medals->a[i].n), 0);
    read_non_negative(*obj, "aura_motif", v.aura_motif);
    int32_t max_read = 0;
    read(*obj, "star_count_max", max_read);
    v.star_count_max = std::max(v.star_count, max_read);
    read_non_negative(*obj, "burst_count", v.burst_count);
    read_non_negative(*obj, "wins_in_row", v.wins_in_row);
}

void read_ghosts(const J* array, std::vector<FlowGhostRun>& ghosts) {
    if (!array) return;
    for (const J& e : array->a) {
        if (e.kind != J::kObject) continue;
        FlowGhostRun g;
        read(e, "ramp", g.ramp);
        read(e, "file", g.file);
        read(e, "run", g.run);
        read(e, "habit", g.habit);
        read_clamped(e, "tune_power", g.tune_power, 0, 24);
        read_clamped(e, "tune_handling", g.tune_handling, 0, 24);
        read(e, "time_ms", g.time_ms);
        if (!g.ramp.empty() && !g.file.empty()) ghosts.push_back(std::move(g));
    }
}

void read_history(const J* obj, FlowCar::GhostHistory& h) {
    if (!obj) return;
    read_non_negative(*obj, "battles", h.battles);
    read_non_negative(*obj, "wins", h.wins);
    const J* records = member(*obj, "records", J::kArray);
    if (!records) return;
    for (const J& r : records->a) {
        if (r.kind != J::kObject) continue;
        if (h.records.size() == 3) break;
        FlowCar::GhostRecord& rec = h.records.emplace_back();
        read(r, "ramp", rec.ramp);
        read(r, "played_at", rec.played_at);
        read(r, "shop", rec.shop);
        const J* users = member(r, "users", J::kArray);
        if (!users) continue;
        for (const J& u : users->a) {
            if (u.kind != J::kObject) continue;
            if (rec.users.size() == 4) break;
            FlowCar::GhostRecordUser& user = rec.users.emplace_back();
            read(u, "car", user.car);
            read(u, "driver", user.driver);
            read_or_none(u, "region_id", user.region_id);
            read(u, "country", user.country);
            read(u, "status", user.status);
            read(u, "result", user.result);
        }
    }
}

void read_time_attack(const J* obj, FlowCar& car) {
    if (!obj) return;
    for (const auto& [course, value] : obj->o) {
        if (value.kind != J::kObject) continue;
        FlowTaRecord r;
        read(value, "time", r.time);
        if (const J* sections = member(value, "sections", J::kArray))
            for (size_t i = 0; i < 7 && i < sections->a.size(); ++i)
                if (sections->a[i].kind == J::kNumber) r.sections[i] = to_i32(sections->a[i].n);
        read(value, "tune_power", r.tune_power);
        read(value, "tune_handling", r.tune_handling);
        read(value, "morning", r.morning);
        if (r.time > 0) car.time_attack.emplace_back(course, r);
    }
}

// Defaults an older file sets for every car.
struct CarDefaults {
    std::string driver;
    std::string title = FlowCar{}.title;
    std::vector<std::string> titles;
    int32_t level = 8;
};

bool read_car(const J& e, const CarDefaults& d, FlowCar& car) {
    read(e, "player_car", car.player_car);
    if (car.player_car.empty()) return false;
    car.name = car.player_car;
    read(e, "name", car.name);
    car.driver = d.driver;
    read(e, "driver", car.driver);
    read(e, "color", car.color);
    read_clamped(e, "custom_color", car.custom_color, 0, 40);
    read(e, "earned_custom_color", car.earned_custom_color);
    read_or_none(e, "copied_car_plays", car.copied_car_plays);
    read_clamped(e, "neon", car.neon, 0, 10);
    read_or_none(e, "region_id", car.region_id);
    read(e, "country", car.country);
    read_non_negative(e, "aura", car.aura);
    if (read(e, "wing", car.wing)) car.wing = car.wing > 8 ? 8 : car.wing < 0 ? -1 : car.wing;
    read(e, "gt_wing", car.gt_wing);
    read_clamped(e, "aero", car.aero, 0, 11);
    read_clamped(e, "bonnet", car.bonnet, 0, 8);
    for (auto [key, field] : {std::pair{"mirror", &car.mirror}, {"wheel", &car.wheel}, {"wheel_color", &car.wheel_color},
                              {"trunk", &car.trunk}, {"plate_frame", &car.plate_frame},
                              {"plate_frame_color", &car.plate_frame_color}})
        read_non_negative(e, key, *field);
    read(e, "plate", car.plate);
    read(e, "window_sticker", car.window_sticker);
    car.title = d.title;
    read(e, "title", car.title);
    car.level = d.level;
    read(e, "level", car.level);
    car.level = std::clamp(car.level, 0, 74);
    const J* titles = member(e, "titles", J::kArray);
    car.titles = titles ? strings_of(*titles) : d.titles;
    if (const J* special = member(e, "special_titles", J::kArray)) car.special_titles = strings_of(*special);
    read_clamped(e, "tune_power", car.tune_power, 0, 24);
    read_clamped(e, "tune_handling", car.tune_handling, 0, 24);
    if (const J* gearbox = member(e, "gearbox", J::kString)) car.gearbox_mt = gearbox->s == "mt";
    read_non_negative(e, "odometer", car.odometer);
    read(e, "play_count", car.play_count);
    read_story(member(e, "story", J::kObject), car);
    read_setting(member(e, "setting", J::kObject), car.setting);
    if (const J* items = member(e, "items", J::kArray))
        for (const J& it : items->a)
            if (it.kind == J::kArray && it.a.size() == 2 && it.a[0].kind == J::kNumber && it.a[1].kind == J::kNumber)
                car.items.emplace_back(to_i32(it.a[0].n), to_i32(it.a[1].n));
    read_non_negative(e, "rg_play_count", car.rg_play_count);
    read_non_negative(e, "dressup_point", car.dressup_point);
    read_non_negative(e, "rg_win_count", car.rg_win_count);
    read_non_negative(e, "ghost_defeated", car.ghost_defeated);
    read_ghosts(member(e, "ghosts", J::kArray), car.ghosts);
    read_vs(member(e, "vs", J::kObject), car.vs);
    read_non_negative(e, "rg_trophy", car.rg_trophy);
    read_clamped(e, "stamp_sheet_count", car.stamp_sheet_count, 0, 9999);
    if (const J* sheet = member(e, "stamp_sheet", J::kArray))
        for (const J& v : sheet->a) {
            if (car.stamp_sheet.size() == 25) break;
            if (v.kind == J::kNumber) car.stamp_sheet.push_back(to_i32(v.n));
        }
    read_history(member(e, "ghost_history", J::kObject), car.ghost_history);
    if (const J* revenge = member(e, "revenge", J::kArray))
        for (const J& r : revenge->a) {
            if (car.revenge.size() == 10) break;
            if (r.kind == J::kArray && r.a.size() == 2 && r.a[0].kind == J::kString && r.a[1].kind == J::kString)
                car.revenge.emplace_back(r.a[0].s, r.a[1].s);
        }
    read_time_attack(member(e, "time_attack", J::kObject), car);
    // The status line is made from the car; the stored one stands in while no line can be made, so a
    // card read and written back does not lose it.
    read(e, "status", car.status);
    if (std::string made = car_status_text(car); !made.empty()) car.status = std::move(made);
    return true;
}

void read_ranking(const J& obj, FlowCard& card) {
    for (const auto& [course, rows] : obj.o) {
        if (rows.kind != J::kArray) continue;
        std::vector<FlowTaRankEntry>& list = ranking_of(card, course);
        for (const J& e : rows.a) {
            if (e.kind != J::kObject) continue;
            FlowTaRankEntry r;
            read(e, "time", r.time);
            read(e, "car", r.car);
            read(e, "player_car", r.player_car);
            read(e, "driver", r.driver);
            read(e, "tune_power", r.tune_power);
            read(e, "tune_handling", r.tune_handling);
            if (r.time > 0) list.push_back(std::move(r));
        }
        ranking_sort(list);
    }
}

}  // namespace

int card_class_level(const std::string& text) {
    const size_t digit = text.find_first_of("0123456789");
    const std::string letters = text.substr(0, digit);
    const bool has_number = digit != std::string::npos;
    if (letters == "N") return 1;
    if (letters == "SSSSSS") return 74;
    static const char* const kLetters[] = {"C", "B", "A", "S", "SS", "SSS", "SSSS", "SSSSS"};
    for (int i = 0; i < 8; ++i) {
        if (letters != kLetters[i]) continue;
        const int base = 9 * (i + 1);
        if (!has_number) return base - 7;
        const int n = std::clamp(std::atoi(text.c_str() + digit), 1, 9);
        return base + 2 - n;
    }
    return 8;
}

std::string card_to_json(const FlowCard& card) {
    std::string out = "{\n";
    out += "  " + q("version") + ": 1,\n";
    out += "  " + q("driver") + ": " + q(card.driver) + ",\n";
    out += "  " + q("tickets") + ": " + num(card.tickets) + ",\n";
    if (card.tickets_600 > 0) out += "  " + q("tickets_600") + ": " + num(card.tickets_600) + ",\n";
    out += "  " + q("play_count") + ": " + num(card.play_count) + ",\n";
    out += "  " + q("confirmed_tutorials") + ": " + list(card.confirmed_tutorials, [](int32_t v) { return num(v); }) + ",\n";
    out += "  " + q("cars") + ": [";
    for (size_t i = 0; i < card.cars.size(); ++i) out += std::string(i ? "," : "") + "\n" + car_json(card.cars[i], card.driver);
    out += card.cars.empty() ? "]" : "\n  ]";
    out += ",\n  " + q("ta_ranking") + ": {";
    for (size_t i = 0; i < card.ta_ranking.size(); ++i) {
        const auto& [course, rows] = card.ta_ranking[i];
        out += std::string(i ? "," : "") + "\n    " + q(course) + ": [";
        for (size_t k = 0; k < rows.size(); ++k) out += std::string(k ? "," : "") + "\n      " + rank_row_json(rows[k]);
        out += rows.empty() ? "]" : "\n    ]";
    }
    out += card.ta_ranking.empty() ? "}\n" : "\n  }\n";
    return out + "}\n";
}

bool card_from_json(const std::string& text, FlowCard& card, std::string* error) {
    J root;
    Parser parser(text.data(), text.data() + text.size());
    if (!parser.value(root, 0)) {
        if (error) *error = parser.error + " at byte " + std::to_string(parser.p - text.data());
        return false;
    }
    if (root.kind != J::kObject) {
        if (error) *error = "not an object";
        return false;
    }
    FlowCard read_card;
    read(root, "driver", read_card.driver);
    CarDefaults defaults;
    defaults.driver = read_card.driver;
    read(root, "title", defaults.title);
    if (const J* titles = member(root, "titles", J::kArray)) defaults.titles = strings_of(*titles);
    if (const J* cls = member(root, "class", J::kString)) defaults.level = card_class_level(cls->s);
    read(root, "tickets", read_card.tickets);
    read(root, "tickets_600", read_card.tickets_600);
    read(root, "play_count", read_card.play_count);
    if (const J* tutorials = member(root, "confirmed_tutorials", J::kArray)) {
        read_card.confirmed_tutorials.clear();
        for (const J& v : tutorials->a)
            if (v.kind == J::kNumber) read_card.confirmed_tutorials.push_back(to_i32(v.n));
    }
    if (const J* cars = member(root, "cars", J::kArray)) {
        read_card.cars.clear();
        for (const J& e : cars->a) {
            if (e.kind != J::kObject) continue;
            FlowCar car;
            if (read_car(e, defaults, car)) read_card.cars.push_back(std::move(car));
        }
    }
    read_card.ta_ranking.clear();
    if (const J* ranking = member(root, "ta_ranking", J::kObject)) {
        read_ranking(*ranking, read_card);
    } else {
        for (size_t i = 0; i < read_card.cars.size(); ++i)
            for (const auto& [course, record] : read_card.cars[i].time_attack)
                if (record.time > 0) ranking_put(read_card, course, int(i), record);
    }
    card = std::move(read_card);
    return true;
}

}  // namespace vl
