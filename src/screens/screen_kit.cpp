#include "screens/screen_kit.h"

#include <cmath>
#include <cstdio>

#include "audio/sys_sound.h"
#include "flow/driver/menu_layer.h"
#include "screens/ghost/ghost_logos.h"

namespace vl {

void list_loaded(std::vector<MenuLayer*>& out, std::initializer_list<MenuLayer*> layers) {
    for (MenuLayer* layer : layers)
        if (layer && layer->loaded()) out.push_back(layer);
}

int layer_int(const MenuLayer& layer, const char* key) {
    const double v = layer.number(key);
    return std::isnan(v) ? 0 : static_cast<int>(v);
}

bool layer_flag(const MenuLayer& layer, const char* key) { return layer.number(key) == 1.0; }

void menu_tone(int tone) { audio::sys_sound().se(tone, 2); }

int countdown_left(int seconds, int count) {
    if (count == 0) return seconds < 0 ? 0 : seconds;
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

}  // namespace vl
