/*
 * Gives screens short calls onto the flow, its layers and the sound system, with absent layers and
 * values handled here. State lives in two places: a clock's own start frame, and a function-local
 * picture map whose entries are never erased.
 */
#include "screens/screen_kit.h"

#include <cmath>
#include <cstdio>
#include <map>

#include "audio/sys_sound.h"
#include "data/nut.h"
#include "flow/driver/flow.h"
#include "gpu/arena.h"
#include "gpu/texture.h"
#include "flow/driver/menu_layer.h"
#include "screens/ghost/ghost_logos.h"

namespace vl {

void show_background(Flow& flow) {
    if (!flow.background_shown) flow.background_in();
}

void background_variant(Flow& flow, int variant) {
    if (flow.background_layer) flow.background_layer->set("sel_select00", double(variant));
}

void list_loaded(std::vector<MenuLayer*>& out, std::initializer_list<MenuLayer*> layers) {
    for (MenuLayer* layer : layers)
        if (layer && layer->loaded()) out.push_back(layer);
}

int layer_int(const MenuLayer& layer, const char* key) {
    const double v = layer.number(key);
    // NaN is caught first because casting it to int is undefined; other values truncate toward
    // zero, so 2.9 reads 2.
    return std::isnan(v) ? 0 : static_cast<int>(v);
}

// NaN compares unequal to 1, so a missing flag reads false.
bool layer_flag(const MenuLayer& layer, const char* key) { return layer.number(key) == 1.0; }

void menu_tone(int tone) { audio::sys_sound().se(tone, 2); }

int countdown_left(int seconds, int count) {
    if (count == 0) return seconds < 0 ? 0 : seconds;
    // Counts 1 to 60 take nothing off; with 10 seconds, count 61 gives 10 - 60 / 60 = 9.
    const int left = seconds - (count - 1) / 60;
    return left < 0 ? 0 : left;
}

void put_row_logo(MenuLayer& layer, int row, const std::string& car) {
    if (car.empty()) return;
    const bool large = row < 3;
    const GpuTexture* logo = car_logo(car, large);
    if (!logo) return;
    char atlas[40];
    std::snprintf(atlas, sizeof atlas, large ? "cmn_car_logo_l%03d.tga" : "cmn_car_logo_s%03d.tga", large ? row : row - 3);
    layer.replace_atlas(atlas, *logo);
}

bool ScreenClock::tick(const Flow& flow) {
    // A negative start means not started. Elapsed comes from the frame difference, so a second
    // call in the same frame doesn't advance it.
    const bool first_tick = first < 0;
    if (first_tick) first = flow.frame;
    elapsed = flow.frame - first;
    return first_tick;
}

const GpuTexture* run_picture(const std::string& path, const std::string& missing, bool retry_missing) {
    static std::map<std::string, GpuTexture> kept;  // std::map: the pictures handed out stay where they are
    auto it = kept.find(path);
    // An empty texture in the map marks a path that failed before; with retry_missing it falls
    // through to another read.
    if (it != kept.end() && (!it->second.empty() || !retry_missing)) return it->second.empty() ? nullptr : &it->second;
    GpuTexture texture;
    std::vector<NutFile> files;
    if (nut_load_all(path, files) && !files.empty() && !files.front().textures.empty()) {
        const GpuKeep keep;
        texture = make_texture(files.front().textures.front());
    }
    if (texture.empty()) {
        std::fprintf(stderr, "%s\n", missing.c_str());
        if (!retry_missing) kept.emplace(path, texture);
        return nullptr;
    }
    // Indexing, unlike emplace, also overwrites an empty marker left by an earlier failed call.
    GpuTexture& slot = kept[path];
    slot = texture;
    return &slot;
}

}  // namespace vl
