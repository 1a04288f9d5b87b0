// Small pieces the entry screens share: the update-news queue the car select shows before its list, one
// `key = value` field of the game's Lua parameter texts, a car sheet's fields, and textures of
// NUT files kept by path for the whole run. Main thread only.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <string_view>

#include "gpu/texture.h"

namespace vl {

class MenuLayer;

// The value of the first assignment of `key` in a Lua parameter text: a quoted text up to its closing
// quote, else the run of letters, digits, '-' and '.'; "" when there is none. The key must start a word.
std::string lua_field(std::string_view text, std::string_view key);

// What the menus take from a car's sheet ("" throughout when it is missing).
struct CarSpec {
    std::string logo_small;   // CarLogoSmall
    std::string name1, name2; // CarDataNameUS_1, CarDataNameUS_2
    std::string colour_name;  // DefaultColorName_NN of the asked colour
    std::string icon;         // the last three characters of CarIconB051, or ""
};
CarSpec car_spec(const std::string& car, int colour);

// The first texture of the NUT file at `path` (empty, width 0, when it has none: logged once and kept, not
// retried). The reference stays valid for the whole run.
const GpuTexture& cached_texture(const std::string& path);
// The small maker logo a car sheet names (CarLogoSmall) from data_jp/texture/logo_s, through
// cached_texture: a sheet naming none looks for "logo_s/.nut" and logs it missing once, as any missing file.
const GpuTexture& small_logo_texture(const std::string& logo_small);


// Puts a texture into a layer's atlas when it has pixels; a layer without that atlas is logged.
void put_atlas(MenuLayer& layer, const std::string& atlas, const GpuTexture& texture);

// The server-announced news pictures shown one after another in "DRIVE/entry/B051_31_UPDATE_NEWS00".
class UpdateNews {
public:
    UpdateNews();
    ~UpdateNews();
    UpdateNews(const UpdateNews&) = delete;
    UpdateNews& operator=(const UpdateNews&) = delete;

    std::unique_ptr<MenuLayer> layer;  // null until the first news; a fresh one per news
    std::deque<int> queue;             // content kinds still to show
    int shown = 0;                     // frames the current news has been up
    int out = -1;                      // frames it has been going out; -1 while up
    bool showing = false;

    // Shows the next queued news that can be shown; false (and not showing) when the queue ran out.
    bool start_next();

private:
    GpuTexture picture_;
};

}  // namespace vl
