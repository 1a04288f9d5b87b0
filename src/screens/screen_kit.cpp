#include "screens/screen_kit.h"

#include <cmath>

#include "audio/sys_sound.h"
#include "flow/menu_layer.h"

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

}  // namespace vl
