// Small helpers every menu screen shares: which layers are drawn, menu input edges, layer values read as
// the screens read them (a value the movie lacks reads as 0), the menu's system tones and the entry
// screens' countdown arithmetic. Main thread only.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "flow/driver/flow_input.h"

namespace vl {

class MenuLayer;
struct GpuTexture;
class Flow;

// The first picture of the NUT file at `path`, made once for the whole run (outside every screen's and race's
// arena) and kept by path. A file without one gives null and logs the `missing` line; it is remembered as
// missing (logged once), or with `retry_missing` read again (and logged again) on the next call.
const GpuTexture* run_picture(const std::string& path, const std::string& missing, bool retry_missing = false);

// Frames counted from a screen's first tick (0 on it), from the flow's step counter.
struct ScreenClock {
    int first = -1;
    int elapsed = 0;
    // Advances from the flow's step counter; true on the first tick.
    bool tick(const Flow& flow);
    // Advances and answers the frames since the first tick.
    int age(const Flow& flow) {
        tick(flow);
        return elapsed;
    }
};

// The flow's common background brought in, unless a screen before already brought it in.
void show_background(Flow& flow);
// The common background's variant ("sel_select00").
void background_variant(Flow& flow, int variant);

// Appends each given layer that has a movie loaded, in the given order (the body of a screen's `layers`).
void list_loaded(std::vector<MenuLayer*>& out, std::initializer_list<MenuLayer*> layers);

// Whether the key went down this step.
inline bool key_pressed(const FlowInput& in, FlowKey key) { return in.pressed[static_cast<int>(key)] != 0; }

// A layer value as an int, 0 when the movie lacks it (NaN).
int layer_int(const MenuLayer& layer, const char* key);
// Whether a layer flag reads exactly 1 ("get_scene_flag_in", "get_scene_flag_out", ...).
bool layer_flag(const MenuLayer& layer, const char* key);

// Menu system tones (bank 2): 15 cursor moved, 47 decided, 7 back, 21 refused.
constexpr int kToneBack = 7, kToneCursor = 15, kToneRefused = 21, kToneDecide = 47;
void menu_tone(int tone);

// The remaining seconds of an entry-screen countdown that keeps `seconds` and a step `count`: the seconds
// while the count is 0, else seconds - (count - 1) / 60, never below 0.
int countdown_left(int seconds, int count);

// The maker logo of a ranking row's car: rows 0 to 2 large in "cmn_car_logo_l%03d.tga", later rows small in
// "cmn_car_logo_s%03d.tga" counted from 0 again. An empty car or one without a logo leaves the layout's own
// picture.
void put_row_logo(MenuLayer& layer, int row, const std::string& car);

}  // namespace vl
