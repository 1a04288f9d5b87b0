// The aura of a card car as named values for the 2D layouts around the car: its colour, the complement
// offsets of its thunder, its level flags and the front/back parameters of the game's AuraParam.lua.
// An aura value packs level (bits 0-2), rough (3-6) and wild (7-10); 0 stands for rough 8, wild 8, level 0.
#pragma once

#include <string>
#include <vector>

namespace vl {

class MenuLayer;

// The lists of <root>/data/effect/common_effect/parameter/AuraParam.lua (empty when unreadable).
struct AuraParams {
    std::vector<float> front, back, bg_color, bg;
};
AuraParams read_aura_params(const std::string& path);
// Read once per process from the game folder.
const AuraParams& aura_params();

int aura_level(int aura);
// The level's background opacity x 100 (0 for level 0 or one the file does not list).
int aura_alpha_value(int aura);
int aura_alpha_value(int aura, const AuraParams& params);

// Writes one car's aura values into the layer, every name followed by the two-digit slot.
void write_aura_globals(MenuLayer& layer, int aura, int slot);
void write_aura_globals(MenuLayer& layer, int aura, int slot, const AuraParams& params);

}  // namespace vl
