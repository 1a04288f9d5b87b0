// Button pictures of the program's own prompts: four icon sheets (keyboard and mouse, and one per gamepad
// family) shipped in assets/input_prompts, each a PNG with an XML atlas naming its icons. A sheet is loaded
// on its first lookup into a mip-mapped GPU texture, once per run; a sheet that fails stays unused and its
// prompts are simply left blank. Drawing them through the overlay is overlay/prompt_draw.h. Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "gpu/texture.h"
#include "input/menu_input.h"

namespace vl {

// The sheets: keyboard, wheel and mouse use the first.
enum class PromptSet : uint8_t { keyboard_mouse = 0, xbox = 1, playstation = 2, nintendo = 3 };
PromptSet prompt_set_of(InputDevice device);
// The sheet's file base name (.xml and .png beside each other).
const char* prompt_sheet_name(PromptSet set);

// One icon of a sheet: v is measured from the bottom of the picture; width and height in pixels.
struct PromptIcon {
    const GpuTexture* texture = nullptr;
    float u_min = 0, v_min = 0, u_max = 0, v_max = 0;
    float width = 0, height = 0;
};

// $VL_PROMPT_DIR when set; else the first folder that exists of <install>/assets/input_prompts,
// <exe>/assets/input_prompts and <exe>/../Resources/assets/input_prompts; else the source tree's.
std::string prompt_dir();

// True, with the icon, when the sheet has it (loading the sheet on its first lookup).
bool prompt_icon(PromptSet set, const std::string& name, PromptIcon& icon);

// The icon names a device family shows for an action: none, one or a group of two.
std::vector<std::string> glyph_names(InputDevice device, MenuAction action);
// The number of icons of the group when every one is found and usable on the GPU, else 0.
int glyph_ready(InputDevice device, MenuAction action);
// A group of n icons at a size: one icon wide plus 0.86 of a size for each further one (0 without icons).
float glyph_group_width(InputDevice device, MenuAction action, float size);
// The icon the group's drawing uses for a name: the "_outline" variant first when $VL_GLYPH_OUTLINE starts
// with "1" (read once).
bool glyph_icon(PromptSet set, const std::string& name, PromptIcon& icon);

// ---------------------------------------------------------------------------------------------------------
// The pieces of a sheet load, as data.

struct PromptRect {
    float x = 0, y = 0, width = 0, height = 0;  // pixels, y from the top
};
// Every "<SubTexture ... />" element by its name attribute (a later one of the same name wins; empty or
// missing names are skipped); attributes are found by plain text search, numbers read as atof does.
std::map<std::string, PromptRect> prompt_atlas_parse(const std::string& xml);

struct PromptLevel {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
};
// The picture's mip chain, itself first: each level halves the one before (at least 1), its texels the
// alpha-weighted means of 2x2 blocks (clamped at the last column and row), so transparent texels lend no
// colour. Stops after the level made from one below 4x4, or after 11 made levels.
std::vector<PromptLevel> prompt_mips(int width, int height, const uint8_t* rgba);

// Forgets every sheet (without destroying GPU objects) and the outline switch, so that the next lookup
// loads and reads anew: tests that set the GPU layer up per case.
void prompt_sheets_reset();

}  // namespace vl
