#include "screens/ghost/ghost_logos.h"

#include <cstdint>
#include <map>
#include <vector>

#include "data/car_path.h"
#include "data/files.h"
#include "data/folders.h"
#include "data/nut.h"
#include "flow/card/menu_session.h"
#include "gpu/arena.h"

namespace vl {

namespace {

int g_logo_reads = 0;

using LogoCache = std::map<std::string, GpuTexture>;

// The car's sheet, empty when there is none.
std::string sheet_text(const std::string& model) {
    if (model.empty()) return {};
    const std::vector<uint8_t> bytes = read_file(car_sheet_path(model));
    return std::string(bytes.begin(), bytes.end());
}

// The logo of a car through one cache: the stored texture (empty for a logo that failed), or null when
// the car names no logo.
const GpuTexture* cached_logo(LogoCache& cache, const std::string& model, bool large) {
    const std::string name = car_logo_name(sheet_text(model), large ? "CarLogoLarge" : "CarLogoSmall");
    if (name.empty()) return nullptr;
    auto it = cache.find(name);
    if (it != cache.end()) return &it->second;
    GpuTexture texture;
    std::vector<NutFile> files;
    ++g_logo_reads;
    const std::string path = game_root() + (large ? "/data_jp/texture/logo_l/" : "/data_jp/texture/logo_s/") + name + ".nut";
    if (nut_load_all(path, files) && !files.empty() && !files.front().textures.empty()) {
        GpuKeep keep;  // kept for the whole run: no race arena may record it
        texture = make_texture(files.front().textures.front());
    }
    return &cache.emplace(name, texture).first->second;
}

}  // namespace

std::string car_logo_name(const std::string& text, const char* key) {
    const size_t at = text.find(key);
    if (at == std::string::npos) return {};
    const size_t open = text.find('"', at);
    if (open == std::string::npos) return {};
    const size_t close = text.find('"', open + 1);
    if (close == std::string::npos) return {};
    return text.substr(open + 1, close - open - 1);
}

const GpuTexture* car_logo(const std::string& model, bool large) {
    // Both sizes share one cache keyed by the logo name: the game names its small and large logos apart.
    static LogoCache cache;
    const GpuTexture* t = cached_logo(cache, model, large);
    return t && t->width >= 1 ? t : nullptr;
}

GpuTexture flow_car_logo_small(const std::string& model) {
    static LogoCache cache;
    const GpuTexture* t = cached_logo(cache, model, false);
    return t ? *t : GpuTexture{};
}

int car_logo_file_reads() { return g_logo_reads; }

std::string ghost_unlock_next(FlowContext& ctx) {
    const FlowCar* car = ctx.card_car();
    if (!car) return {};
    FlowResult& r = ctx.result;
    const int a = r.ghost_defeated;
    if (a <= 0) return {};
    const int total = car->ghost_defeated > a ? car->ghost_defeated : a;
    // The server's lock flags in the order expedition, second rival slot, third rival slot.
    const int expedition_locked = ctx.unlock_states[0];
    const int rival2_locked = ctx.unlock_states[1];
    const int rival3_locked = ctx.unlock_states[2];
    if (r.ghost_unlock_step == 0) {
        r.ghost_unlock_step = 1;
        if (ctx.expedition_racing && expedition_locked != 0 && total >= 50) return "ghost_event_unlock";
    } else if (r.ghost_unlock_step != 1) {
        return {};
    }
    r.ghost_unlock_step = 2;
    r.ghost_unlock_kind = -1;
    if (rival3_locked >= 1 && int64_t(car->ghost_unlock_count) + a >= 20) {
        r.ghost_unlock_kind = 1;
        return "ghost_vs_unlock";
    }
    if (rival2_locked >= 1 && total >= 10) {
        r.ghost_unlock_kind = 0;
        return "ghost_vs_unlock";
    }
    return {};
}

int trophy_grade(int score) {
    static constexpr int kThresholds[] = {500, 1000, 2000, 4000, 7000, 10000, 15000,
                                          20000, 30000, 45000, 50000, 60000, 80000};
    int grade = 0;
    for (int t : kThresholds)
        if (score >= t) ++grade;
    return grade;
}

}  // namespace vl
