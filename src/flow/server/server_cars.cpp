/*
 * Converts cars between the menu's FlowCar and the numbered fields of wire messages, in both
 * directions, and maps model keys to and from the id pairs those messages carry. The id table
 * comes from the car sheet files on first use: the writer looks up a key to get maker, model and
 * visual ids, and the readers search the same rows to turn an id pair back into a key. Reading
 * goes through read_car_message for card records and ghosts alike, so the bounds of the car fields
 * sit in one place, and the record reader adds the play state around it.
 */
#include "flow/server/server_cars.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <set>

#include "data/car_path.h"
#include "data/files.h"
#include "data/folders.h"
#include "data/overlay.h"
#include "data/region.h"
#include "flow/card/card_strings.h"
#include "flow/driver/flow_race.h"
#include "flow/card/menu_session.h"
#include "flow/server/server_session.h"
#include "net/answer_values.h"
#include "net/exchange_card_touch.h"
#include "net/exchange_results.h"

namespace vl {

namespace {

// Last resort of net_player_car, so that an id pair matching no row still yields a key.
constexpr const char* kStockCar = "PLC_CP9A6_GSR";

// The cast is needed because isalnum is undefined for negative values, which bytes above 0x7F
// become where char is signed.
bool word_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The car sheet files under both car data folders, sorted, no duplicates.
std::vector<std::string> sheet_file_names() {
    // A sheet present in both trees must give one row only, and the order must not depend on the
    // directory listing, because the lookups further down return the first match.
    std::set<std::string> names;
    for (const char* tree : {"/data_jp/car/", "/data/car/"})
        for (std::string& n : game_dir_names(game_root() + tree + kCarSheetFolder))
            if (!n.empty() && n[0] != '.') names.insert(std::move(n));
    return {names.begin(), names.end()};
}

std::vector<NetSpecIds> build_specs() {
    std::vector<NetSpecIds> rows;
    const size_t suffix = std::char_traits<char>::length(kCarSheetSuffix);
    for (const std::string& file : sheet_file_names()) {
        // rfind at position 0 is a prefix test. The size check against the suffix has to come
        // before compare, since file.size() - suffix would wrap around for a shorter name.
        if (file.rfind("PLC_", 0) != 0 || file.size() <= 18 || file.size() < suffix ||
            file.compare(file.size() - suffix, suffix, kCarSheetSuffix) != 0)
            continue;
        NetSpecIds row;
        row.name = file.substr(0, file.size() - suffix);
        const std::vector<uint8_t> bytes = load(car_sheet_path(row.name));
        const std::string text(bytes.begin(), bytes.end());
        // An id missing from the sheet becomes -1 and the row is still kept.
        row.maker = lua_int(text, "MakerID");
        row.model = lua_int(text, "ModelID");
        row.visual_model = lua_int(text, "VisualModelID");
        std::error_code ec;
        // The error_code form makes a missing folder read as false instead of throwing.
        row.has_car_data = std::filesystem::is_directory(car_path("car_data/playerCar/" + row.name), ec);
        rows.push_back(std::move(row));
    }
    return rows;
}

// Keeps the 32-bit pattern without sign extension: -1 goes out as 4294967295, and i32 turns that
// back into -1.
uint64_t unsigned32(int32_t v) { return static_cast<uint32_t>(v); }
// For fields where a negative is sent as 0, while unsigned32 would send -1 as 4294967295.
uint64_t non_negative(int32_t v) { return v < 0 ? 0 : static_cast<uint64_t>(v); }
// Takes the low 32 bits, so 0xFFFFFFFF and a sign-extended 64-bit -1 both read as -1.
int32_t i32(uint64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

constexpr int32_t kTuningPointTop = 119;
constexpr uint64_t kStoryEpisodeBits = 0xFFFFF;  // the 20 episodes of a division

// A part or colour number of the car: never negative, as the card file takes it.
int32_t part(uint64_t v) { return net::answer_within(v, 0, std::numeric_limits<int32_t>::max()); }
// A count of the play state.
int32_t count(const pb::Message& m, int32_t field) { return net::answer_count(m.u(field, 0)); }

// The car members of a car message, as every reader takes them: each number held to what a card holds (the
// card file's bounds), so that nothing later overflows on a hostile or broken answer.
void read_car_message(const pb::Message& c, FlowCar& car) {
    // The id pair alone decides the key; the maker that the writer puts in field 5 is not read
    // back.
    car.player_car = net_player_car(i32(c.u(6, 0)), i32(c.u(7, 0)));
    car.name = car.player_car;
    // Without field 3 the car keeps its default region. Anything below -1 becomes -1, and
    // net_car_bytes replaces a negative region with the cabinet's.
    if (c.has(3)) car.region_id = std::max(i32(c.u(3, 0)), -1);
    car.color = i32(c.u(8, 0));
    car.custom_color = net::answer_within(c.u(9, 0), 0, 40);
    car.wheel = part(c.u(10, 0));
    car.wheel_color = part(c.u(11, 0));
    car.aero = net::answer_within(c.u(12, 0), 0, 11);
    car.bonnet = net::answer_within(c.u(13, 0), 0, 8);
    car.wing = net::answer_within(c.u(14, 0), -1, 8);
    car.mirror = part(c.u(16, 0));
    car.neon = net::answer_within(c.u(24, 0), 0, 10);
    car.trunk = part(c.u(25, 0));
    car.plate_frame = part(c.u(26, 0));
    car.plate_frame_color = part(c.u(27, 0));
    // Zero, or a value that turns negative as 32 bits, leaves the plate at its default.
    const int number = i32(c.u(28, 0));
    if (number > 0) car.plate = plate_with_number("", number);
    car.tune_power = net::answer_tune(c.u(31, 0));
    car.tune_handling = net::answer_tune(c.u(32, 0));
    car.title = net_text(c, 33, "Tesvar Beginner");
    car.level = net::answer_level(c.u(34, 8));
    const std::string sticker = net_text(c, 37);
    // A sticker needs both the switch in field 35 and a text in field 37. Its parts are packed
    // into one string here, and net_car_message unpacks them with sticker_parts.
    if (c.u(35, 0) != 0 && !sticker.empty()) {
        StickerParts parts;
        parts.on = true;
        parts.text = sticker;
        parts.font = i32(c.u(38, 0));
        parts.decoration = i32(c.u(39, 0));
        car.window_sticker = sticker_string(parts);
    }
    car.aura = part(c.u(47, 0));
    car.country = net_text(c, 50);
}

// Starting point for the cars read below. net_car_from replaces the 4 with field 36 of the record,
// while a ghost, which has no play state, keeps it.
FlowCar default_wire_car() {
    FlowCar car;
    car.story.st_clear_div_count = 4;
    return car;
}

}  // namespace

std::string net_text(const pb::Message& m, int32_t field, const std::string& fallback) {
    // Only a length-delimited field is a text: the same number sent as a number leaves the fallback.
    const bool text = std::any_of(m.fields.begin(), m.fields.end(),
                                  [field](const pb::Field& f) { return f.number == field && f.wire == 2; });
    return text ? net::answer_text(m, field) : fallback;
}

std::vector<std::string> net_texts(const pb::Message& m, int32_t field) {
    std::vector<std::string> texts;
    for (const pb::Field& f : m.fields) {
        if (f.number != field || f.wire != 2) continue;
        if (texts.size() >= kNetListMax) break;
        // answer_text takes a message and a field number, so each occurrence is put alone into a
        // message to be cut on its own.
        pb::Message one;
        one.fields.push_back(f);
        texts.push_back(net::answer_text(one, field));
    }
    return texts;
}

int lua_int(const std::string& text, const std::string& name) {
    // An empty name would match at every position.
    if (name.empty()) return -1;
    for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
        const size_t end = at + name.size();
        // A match touching the end of the text has no value after it, and no later match can
        // exist.
        if (end >= text.size()) break;
        // Rejects a match inside a longer word. Looking for ModelID in "VisualModelID = 7, ModelID
        // = 12", the first match follows an 'l' and is skipped, and the second gives 12.
        if ((at > 0 && word_char(text[at - 1])) || word_char(text[end])) continue;
        size_t i = end;
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
        // atoi stops at the first character that is no digit, so "12," gives 12, and a value that
        // is not a number gives 0 rather than -1. A name without '=' after it lets the search go
        // on.
        if (i < text.size() && text[i] == '=') return std::atoi(text.c_str() + i + 1);
    }
    return -1;
}

namespace {

// A function-local static is initialised once even when several threads arrive first together; the
// others wait for the build to finish.
std::vector<NetSpecIds>& spec_table() {
    static std::vector<NetSpecIds> g_specs = build_specs();
    return g_specs;
}

}  // namespace

const std::vector<NetSpecIds>& net_car_specs() { return spec_table(); }

// Row pointers from net_spec_of and references from net_car_specs point into this table, and no
// lock is taken here, so replace it before anyone reads or keeps them.
void set_net_car_specs(std::vector<NetSpecIds> rows) { spec_table() = std::move(rows); }

const NetSpecIds* net_spec_of(const std::string& name) {
    for (const NetSpecIds& row : net_car_specs())
        if (row.name == name) return &row;
    return nullptr;
}

bool net_car_ids(const std::string& name, int& model, int& visual) {
    const NetSpecIds* row = net_spec_of(name);
    // For an unknown key both outputs stay as the caller left them.
    if (!row) return false;
    model = row->model;
    visual = row->visual_model;
    return true;
}

int net_car_maker(const std::string& name) {
    const NetSpecIds* row = net_spec_of(name);
    return row ? row->maker : -1;
}

std::string net_player_car(int model, int visual) {
    const NetSpecIds* kept = nullptr;
    for (const NetSpecIds& row : net_car_specs()) {
        if (row.model != model || row.visual_model != visual) continue;
        // The first match stays unless it lacks car data and a later one has it. With matches A
        // (no data), B (data) and C (data), the result is B.
        if (!kept || (!kept->has_car_data && row.has_car_data)) kept = &row;
    }
    if (kept) return kept->name;
    for (const NetSpecIds& row : net_car_specs())
        if (row.visual_model == visual && row.has_car_data) return row.name;
    return kStockCar;
}

std::string ta_course_drive_name(int i) { return i >= 0 && i < kTaCourses ? net::kTaCourseKeys[i] : ""; }

int ta_course_id(const std::string& key) {
    for (int i = 0; i < kTaCourses; ++i)
        if (key == net::kTaCourseKeys[i]) return i;
    return -1;
}

// Returns 0 when the index is outside the session's id list; net_car_message leaves that id out
// and net_crown_prepare refuses it.
int net_selected_car_id(const FlowContext& ctx) {
    const std::vector<uint32_t>& ids = server_session().car_ids;
    return ctx.car_index >= 0 && ctx.car_index < static_cast<int>(ids.size()) ? static_cast<int>(ids[ctx.car_index])
                                                                               : 0;
}

std::string net_car_message(const FlowCar& car, const std::string& driver, uint32_t id) {
    const NetSpecIds* spec = net_spec_of(car.player_car);
    pb::Writer w;
    if (id != 0) w.u(1, id);
    if (const uint32_t user = server_session().user_id) w.u(2, user);
    w.s(4, driver);
    // A key without a table row sends none of the three ids, and a reader then looks up the pair
    // 0, 0.
    if (spec) w.u(5, unsigned32(spec->maker)).u(6, unsigned32(spec->model)).u(7, unsigned32(spec->visual_model));
    w.u(8, non_negative(car.color)).u(9, non_negative(car.custom_color));
    w.u(10, unsigned32(car.wheel)).u(11, unsigned32(car.wheel_color)).u(12, unsigned32(car.aero));
    w.u(13, unsigned32(car.bonnet)).u(14, non_negative(car.wing)).u(16, unsigned32(car.mirror));
    w.u(24, unsigned32(car.neon)).u(25, unsigned32(car.trunk)).u(26, unsigned32(car.plate_frame));
    w.u(27, unsigned32(car.plate_frame_color)).u(28, unsigned32(plate_number_of(car.plate)));
    w.u(31, unsigned32(car.tune_power)).u(32, unsigned32(car.tune_handling)).s(33, car.title);
    w.u(34, unsigned32(car.level));
    const StickerParts sticker = sticker_parts(car.window_sticker);
    // Sent as a group only for a sticker that is on, matching the two conditions in
    // read_car_message.
    if (sticker.on) w.u(35, 1).s(37, sticker.text).u(38, unsigned32(sticker.font)).u(39, unsigned32(sticker.decoration));
    if (car.aura != 0) w.u(47, unsigned32(car.aura));
    if (car.vs.aura_motif != 0) w.u(48, unsigned32(car.vs.aura_motif));
    // The level is passed twice: as it is in field 34, and held to 1..11 here, so level 0 gives 0
    // there and 1 here.
    w.u(49, static_cast<uint64_t>(std::clamp(car.level, 1, 11)));
    return w.bytes;
}

std::string net_car_bytes(const FlowCar& car, const std::string& driver, int car_id) {
    pb::Writer w;
    w.bytes = net_car_message(car, driver, static_cast<uint32_t>(car_id));
    // Appending after field 49 is fine because protobuf fields may come in any order. A car with
    // no region or country of its own goes out with the cabinet's.
    w.u(3, unsigned32(car.region_id >= 0 ? car.region_id : cabinet_region_id()));
    w.s(50, car.country.empty() ? cabinet_country() : car.country);
    return w.bytes;
}

FlowCar net_car_from(const pb::Message& record) {
    FlowCar car = default_wire_car();
    read_car_message(record.m(2), car);
    car.story.tuning_point = net::answer_within(record.u(3, 0), 0, kTuningPointTop);
    car.odometer = count(record, 6);
    car.play_count = count(record, 7);
    car.earned_custom_color = record.u(8, 0) != 0;
    // Without this sub-message the default settings stay. When it is there, its missing members
    // take their own defaults, such as view 1, volume 2 and the map switched on.
    if (record.has(10)) {
        const pb::Message s = record.m(10);
        car.setting.view = i32(s.u(2, 1));
        car.gearbox_mt = s.u(3, 0) != 0;
        car.setting.retire = s.u(4, 0) != 0;
        const uint64_t meter = s.u(5, 0), volume = s.u(7, 2);
        // Compared as 64 bits before narrowing, so a huge number cannot wrap into range: 2^32 + 3
        // gives meter 0, not 3.
        car.setting.meter = meter <= 49 ? int32_t(meter) : 0;
        car.setting.navigation_map = s.u(6, 1) != 0;
        car.setting.volume = volume <= 3 ? int32_t(volume) : 2;
        car.setting.bgm = i32(s.u(8, 0));
    }
    car.vs.play_count = count(record, 12);
    car.vs.burst_count = count(record, 13);
    car.vs.star_count = count(record, 14);
    car.vs.star_count_max = count(record, 15);
    car.vs.cool_or_wild = net::answer_signed(record.si(16, 0));
    car.vs.smooth_or_rough = net::answer_signed(record.si(17, 0));
    // The four medal counts lie in consecutive fields, 18 to 21.
    for (int i = 0; i < 4; ++i) car.vs.medals[i] = count(record, 18 + i);
    // Carried in the car message but stored with the versus state, so read_car_message does not
    // fill it and a ghost keeps the default.
    car.vs.aura_motif = part(record.m(2).u(48, 0));
    car.rg_play_count = count(record, 22);
    car.rg_win_count = count(record, 23);
    car.rg_trophy = count(record, 24);
    car.ghost_defeated = count(record, 25);
    car.rg_stamp = part(record.u(27, 0));
    car.dressup_point = count(record, 29);
    car.st_play_count = count(record, 34);
    car.story.st_clear_bits = static_cast<uint32_t>(record.u(35, 0) & kStoryEpisodeBits);
    car.story.st_clear_div_count = count(record, 36);
    car.story.st_clear_count = count(record, 37);
    car.story.st_lose_bits = record.u(38, 0);
    car.story.st_consecutive_wins = count(record, 40);
    car.story.st_consecutive_wins_max = count(record, 41);
    car.special_titles = net_texts(record, 48);
    car.titles = net_texts(record, 49);
    for (const pb::Field& f : record.fields) {
        // The cap is tested for each entry, so items beyond kNetListMax are passed over while the
        // rest of the car is still read.
        if (f.number != 50 || f.wire != 2 || car.items.size() >= kNetListMax) continue;
        pb::Message item;
        item.parse(f.bytes);
        car.items.emplace_back(i32(item.u(1, 0)), i32(item.u(2, 0)));
    }
    car.aura_motif_auto = record.u(51, 1) != 0;
    car.story.insurance = net::answer_count(record.m(62).u(1, 0));
    car.story.st_completed_100_episodes = record.u(63, 0) != 0;
    car.ghost_unlock_count = count(record, 70);
    // Worked out from the whole car, so it has to follow the fields read above.
    car.status = car_status_text(car);
    return car;
}

NetGhost net_ghost_from_car(const pb::Message& message) {
    NetGhost g;
    g.car = default_wire_car();
    g.car_id = static_cast<uint32_t>(message.u(1, 0));
    g.driver = net_text(message, 4);
    read_car_message(message, g.car);
    g.car.status = car_status_text(g.car);
    // Copied after read_car_message has bounded them, so the run and its car carry the same
    // tuning.
    g.run.tune_power = g.car.tune_power;
    g.run.tune_handling = g.car.tune_handling;
    return g;
}

FlowCar net_car_of_bytes(const std::string& bytes) {
    pb::Writer wrap;
    // Wraps the bare car message as field 2 of a made-up record so that net_car_from can read it;
    // the play state fields then count as absent.
    wrap.s(2, bytes);
    pb::Message record;
    // The outer parse sees field 2 only as a run of bytes, so the inner message is parsed on its
    // own to notice a malformed car.
    if (!record.parse(wrap.bytes) || !record.m(2).parse(bytes)) return default_wire_car();
    return net_car_from(record);
}

}  // namespace vl
