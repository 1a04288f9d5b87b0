/*
 * Unpacks a packed aura value and writes it as named numbers into a menu layer, using lists read
 * from a Lua parameter file. The overloads without a params argument use the lists loaded once for
 * the process; the others take lists from the caller. List sizes are checked before an entry is
 * read, so a missing or short list leads to zeros.
 */
#include "flow/driver/aura_values.h"

#include <algorithm>
#include <cstdio>

#include "data/folders.h"
#include "data/lua_params.h"
#include "flow/driver/menu_layer.h"

namespace vl {

namespace {

constexpr int kDefaultAura = 1088;  // rough 8, wild 8, level 0
constexpr int kGrid = 9;            // rough and wild each 4..12
// The position in this array is the position in the front and back lists, so the order must follow
// the parameter file.
constexpr const char* kNames[] = {
    "aura1_param00_lv5_", "aura1_param00_lv6_", "aura1_param01_lv5_", "aura1_param01_lv6_", "aura1_param02_",
    "aura2_param00_lv5_", "aura2_param00_lv6_", "aura2_param01_lv5_", "aura2_param01_lv6_", "aura2_param02_",
};

// Truncation toward zero; the file's numbers are outside data, so out-of-range ones are clamped first.
int trunc_int(double v) {
    // NaN is the one value that differs from itself, and clamp would let it through to the cast.
    if (!(v == v)) return 0;
    return static_cast<int>(std::clamp(v, -2147483648.0, 2147483647.0));
}

}  // namespace

AuraParams read_aura_params(const std::string& path) {
    AuraParams p;
    p.front = read_lua_table(path, "AURA_FRONT_PARAM");
    p.back = read_lua_table(path, "AURA_BACK_PARAM");
    p.bg_color = read_lua_block(path, "BG_COLOR");
    p.bg = read_lua_block(path, "BG");
    return p;
}

const AuraParams& aura_params() {
    static const AuraParams params =
        read_aura_params(game_root() + "/data/effect/common_effect/parameter/AuraParam.lua");
    return params;
}

int aura_level(int aura) { return aura & 7; }

int aura_alpha_value(int aura, const AuraParams& params) {
    const int level = aura & 7;
    // The list is indexed by the level itself, so entry 0 is not used and an entry of 0.25 gives
    // 25.
    if (level == 0 || static_cast<size_t>(level) >= params.bg.size()) return 0;
    return trunc_int(static_cast<double>(params.bg[level]) * 100);
}

int aura_alpha_value(int aura) { return aura_alpha_value(aura, aura_params()); }

void write_aura_globals(MenuLayer& layer, int aura, int slot, const AuraParams& params) {
    const int a = aura == 0 ? kDefaultAura : aura;
    // The default 1088 splits into level 1088 & 7 = 0, rough 136 & 15 = 8 and wild 8 & 15 = 8.
    const int level = a & 7, rough = (a >> 3) & 15, wild = (a >> 7) & 15;
    int rgb[3] = {0, 0, 0};
    // Colours are stored in threes, with wild running fastest: rough 8 and wild 8 give triple 4 +
    // 9 * 4 = 40, entries 120 to 122. Values below 4 wrap to a huge number here, which the range
    // test below keeps from being used.
    const size_t triple = static_cast<size_t>((wild - 4) + kGrid * (rough - 4));
    if (level != 0 && rough >= 4 && rough <= 12 && wild >= 4 && wild <= 12 && 3 * triple + 2 < params.bg_color.size())
        for (int k = 0; k < 3; ++k) rgb[k] = trunc_int(static_cast<double>(params.bg_color[3 * triple + k]) * 255);
    const int hi = std::max({rgb[0], rgb[1], rgb[2]}), lo = std::min({rgb[0], rgb[1], rgb[2]});

    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%02d", slot);
    auto put = [&](const std::string& name, double v) { layer.set(name + suffix, v); };
    put("aura_display", 1);
    put("aura_color_r", rgb[0]);
    put("aura_color_g", rgb[1]);
    put("aura_color_b", rgb[2]);
    // The offset leads from a channel to its complement, hi + lo - c. For 200, 100, 50 the offsets
    // are -150, 50, 150, which give 50, 150, 200.
    put("aura_thunder_col_r", double(hi) + lo - 2.0 * rgb[0]);
    put("aura_thunder_col_g", double(hi) + lo - 2.0 * rgb[1]);
    put("aura_thunder_col_b", double(hi) + lo - 2.0 * rgb[2]);
    put("aura_alpha", 0);
    put("aura_thunder_visible", level > 5 ? 1 : 0);
    put("aura_thunder_lv", level == 7 ? 1 : 0);
    for (const auto* list : {&params.front, &params.back}) {
        const std::string side = list == &params.front ? "front_" : "back_";
        for (size_t i = 0; i < std::size(kNames); ++i)
            put(side + kNames[i], i < list->size() ? trunc_int((*list)[i]) : 0);
    }
}

void write_aura_globals(MenuLayer& layer, int aura, int slot) { write_aura_globals(layer, aura, slot, aura_params()); }

}  // namespace vl
