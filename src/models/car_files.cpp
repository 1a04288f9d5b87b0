#include "models/car_files.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/paths.h"
#include "base/switches.h"
#include "data/files.h"
#include "data/lua_params.h"
#include "data/xmd.h"
#include "data/car_path.h"

namespace vl {

const CarStandIn kCarStandIns[8] = {
    {"PLC_NA1_AC", "PLC_NA1"}, {"PLC_NC1_AC", "PLC_NC1"}, {"PLC_R964", nullptr}, {"PLC_R997", nullptr},
    {"PLC_RKC", nullptr},      {"PLC_R991", nullptr},     {"PLC_RCT", nullptr},  {"PLC_MXG", nullptr},
};

const CarStandIn* car_stand_in(const std::string& car) {
    for (const CarStandIn& s : kCarStandIns)
        if (car == s.car) return &s;
    return nullptr;
}

// "PLC_NA1_AC" gives "PLC_NA1", while "PLC_R964" is in the table without a twin and comes back
// unchanged, like a key that is not listed.
std::string model_car_of(const std::string& car) {
    const CarStandIn* s = car_stand_in(car);
    return s && s->twin ? s->twin : car;
}

namespace {

bool bonnet_map_off() {
    return switch_is("VL_BONNET_MAP", "off");
}

}  // namespace

int bonnet_variant(int bonnet) {
    // The static keeps the first answer for the whole run, so changing the switch after the first
    // call has no effect here. bonnet_group holds its own copy.
    static const bool off = bonnet_map_off();
    static constexpr int kMap[9] = {0, 2, 4, 5, 1, 3, 7, 8, 6};
    if (off) return bonnet;
    // Bonnet 3 gives 5. The table holds each of 0..8 once, so no two bonnets share a variant.
    return bonnet >= 0 && bonnet <= 8 ? kMap[bonnet] : 0;
}

int bonnet_group(int bonnet) {
    static const bool off = bonnet_map_off();
    // Here bonnets do share groups: 0 and 1 use group 0, 2 and 3 use group 1, and bonnet 8 ends at
    // group 6.
    static constexpr int kOldMap[9] = {0, 0, 1, 1, 2, 3, 4, 5, 6};
    if (!off) return bonnet_variant(bonnet);
    return bonnet >= 0 && bonnet <= 8 ? kOldMap[bonnet] : 0;
}

namespace {

bool name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The position of the "=" of `key = ...`, where the key stands on its own (not the tail of a longer name).
size_t assignment_of(const std::string& text, const std::string& key) {
    // Each hit is tested on both sides, and a failed one moves the search on by one character.
    // Behind the key only spaces and tabs may stand before the "=", so a longer name that merely
    // begins with the key fails too.
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
        if (at > 0 && name_char(text[at - 1])) continue;
        size_t p = at + key.size();
        while (p < text.size() && (text[p] == ' ' || text[p] == '\t')) ++p;
        if (p < text.size() && text[p] == '=') return p;
    }
    return std::string::npos;
}

}  // namespace

std::vector<Vec3> read_muffler_points(const std::string& car, int set, int muffler) {
    std::vector<Vec3> points;
    // The range test must precede the letter lookup below, which indexes a string of twelve
    // letters. Muffler 2 of set 1 reads "Muffler_ANum_B" and "MufflerPos_A_B".
    if (muffler < 0 || muffler > 11 || car.empty()) return points;
    const std::string s = set == 1 ? "A" : "N";
    const std::string m(1, "NABCDEFGHIJK"[muffler]);
    const std::string file = car_path("position/pos/getTirePos_" + car + ".lua");
    float count = 0;
    // Written as a negated comparison so that a NaN count is turned away as well.
    if (!read_lua_number(file, "Muffler_" + s + "Num_" + m, count) || !(count >= 1)) return points;
    // Capped before the cast, because converting a float too large for size_t is undefined. A
    // count of 2.7 gives 2.
    const size_t wanted = count >= 4 ? 4 : size_t(count);

    const std::vector<uint8_t> bytes = read_file(file);
    const std::string text(bytes.begin(), bytes.end());
    const size_t eq = assignment_of(text, "MufflerPos_" + s + "_" + m);
    if (eq == std::string::npos) return points;
    const size_t open = text.find('{', eq);
    if (open == std::string::npos) return points;
    // Counts nesting to find the brace that closes the whole block, since each point may sit in
    // braces of its own.
    int depth = 0;
    size_t close = std::string::npos;
    for (size_t p = open; p < text.size(); ++p) {
        if (text[p] == '{') ++depth;
        if (text[p] == '}' && --depth == 0) {
            close = p;
            break;
        }
    }
    if (close == std::string::npos) return points;
    const std::vector<float> n = numbers_in(std::string_view(text).substr(open, close - open));
    // Numbers are taken in threes whatever the inner braces say: seven numbers give at most two
    // points and the seventh is dropped.
    for (size_t i = 0; points.size() < wanted && i + 3 <= n.size(); i += 3) points.push_back({n[i], n[i + 1], n[i + 2]});
    return points;
}

// The position is the wheel number, so the order must stay. With too few names the array would
// still compile and end in null pointers.
const char* const kWheelNames[kWheelCount] = {
    "DEF",        "SWH_RC3",   "SWH_TC3",    "SWH_SAD2",   "SWH_RGD2",  "SWH_RG3",    "SWH_RS2",   "SWH_RSD",
    "SWH_T6",     "SWH_ARGT",  "SWH_T5",     "SWH_EIGHT",  "SWH_CYCL",  "SWH_STEL",   "SWH_GR8",   "SWH_RS8",
    "SWH_CE28",   "SWH_57ANA", "SWH_LUCI",   "SWH_57D",    "SWH_37SAGA", "SWH_37DURA", "SWH_GTM",  "SWH_GABB",
    "SWH_RE30",   "SWH_57F",   "SWH_57AC",   "SWH_ZE40",   "SWH_PFM1",  "SWH_RPF1",   "SWH_NT03RR", "SWH_GP01",
    "SWH_RS05",   "SWH_JSM",   "SWH_TARMAC", "SWH_PF07",   "SWH_RCT4",  "SWH_CRN3",   "SWH_RR",    "SWH_ForGT",
    "SWH_LEGG",   "SWH_SULM",  "SWH_HLT",    "SWH_ZEUS",   "SWH_TRIN",  "SWH_VERS",   "SWH_ULEG",  "SWH_RID",
    "SWH_RIA",    "SWH_FS",    "SWH_RGR",    "SWH_SRS",    "SWH_RIS",   "SWH_LM",     "SWH_FZMG",  "SWH_S003H",
    "SWH_ZR10",   "SWH_GX",    "SWH_ST3",    "SWH_EMITZ",  "SWH_DMX",   "SWH_RG2",    "SWH_TC2",   "SWH_T7",
    "SWH_RC2",    "SWH_RS",    "SWH_RZ",     "SWH_RGD",    "SWH_F7",    "SWH_F15",    "SWH_KREV",  "SWH_RZDF",
    "SWH_F50",    "SWH_TE37",  "SWH_GTC",    "SWH_BL10",   "SWH_SHOT",  "SWH_X401",   "SWH_GTU",   "SWH_77NTL",
    "SWH_G10",    "SWH_SUPE",  "SWH_F2B",    "SWH_57X",    "SWH_AMAR",  "SWH_ARPI",   "SWH_V350",  "SWH_57FX",
    "SWH_SCUD",   "SWH_C345",  "SWH_28GT",   "SWH_TE37V",  "SWH_RGF",   "SWH_RF",     "SWH_NT03",  "SWH_RSM",
    "SWH_WRC",    "SWH_GTC01", "SWH_PF02",   "SWH_RP05",   "SWH_GTC01R", "SWH_5SPK",  "SWH_EN92",  "SWH_LM16",
    "SWH_SC03",   "SWH_BOTT",  "SWH_I150",   "SWH_HYGT",
};

std::string wheel_file(const std::string& car_folder, const CarConfig& cfg, std::string* owner) {
    // Numbers outside 1..107 fall through to the car's own wheel silently; only a listed wheel
    // without a model file is logged.
    if (cfg.wheel >= 1 && cfg.wheel < kWheelCount) {
        const char* name = kWheelNames[cfg.wheel];
        const std::string path = car_path(std::string("wheel/") + name);
        if (is_file(path + ".mdl")) {
            if (owner) *owner = name;
            return path;
        }
        std::fprintf(stderr, "car: no wheel %s.mdl, the car's own\n", name);
    }
    const std::string model = model_car_of(cfg.car);
    if (owner) *owner = model;
    return car_folder + model + "_STD_WHEEL";
}

int xmd_groups(const std::string& path) {
    const std::vector<uint8_t> bytes = load(path);
    if (!is_xmd(bytes)) return 0;
    return int(xmd_entries(bytes).size());
}

std::vector<std::string> quoted_list(const std::string& text, const char* key) {
    std::vector<std::string> out;
    const size_t at = text.find(key ? key : "");
    if (at == std::string::npos) return out;
    const size_t open = text.find('{', at);
    if (open == std::string::npos) return out;
    const size_t close = text.find('}', at);
    for (size_t q = text.find('"', open); q != std::string::npos; q = text.find('"', q + 1)) {
        // Stops at the first "}", so with nested braces only the first inner group is read.
        if (close != std::string::npos && q >= close) break;
        const size_t end = text.find('"', q + 1);
        // A string that is not closed takes the rest of the text and ends the list.
        if (end == std::string::npos) {
            out.push_back(text.substr(q + 1));
            break;
        }
        out.push_back(text.substr(q + 1, end - q - 1));
        // Steps onto the closing quote, so that the next search starts behind it and does not take
        // it for an opening one.
        q = end;
    }
    return out;
}

}  // namespace vl
