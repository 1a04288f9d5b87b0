/*
 * Turns a menu action on a device into icon names, and each name into a region of a GPU texture.
 * glyph_names picks the names from a fixed table, and glyph_icon and prompt_icon look them up in a
 * sheet that the first lookup loads: atlas text, then picture, mip chain and GPU image. The sheets
 * and the outline switch are process-wide state without a lock, and a sheet that failed to load is
 * not tried again until prompt_sheets_reset. The pointers handed out in PromptIcon lead into that
 * state.
 */
#include "base/switches.h"
#include "input/prompt_icons.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>

#include "base/paths.h"
#include "config/config.h"
#include "data/folders.h"
#include "gpu/arena.h"
#include "platform/gfx.h"

#include <stb/stb_image.h>

#ifndef VL_PROMPTS_DIR
// Used when the build defines no folder of its own: a relative path, so it is looked up from the
// working directory.
#define VL_PROMPTS_DIR "assets/input_prompts"
#endif

namespace vl {

namespace {

// One sheet's load state. `tried` without `valid` means the load failed; `valid` is set last, once
// both the image and the view have been requested, so lookups never reach a half-built texture.
struct Sheet {
    bool tried = false;
    bool valid = false;
    GpuTexture texture;
    int32_t mips = 0;
    std::map<std::string, PromptRect> icons;
    std::set<std::string> reported;  // names already logged as missing
};

// Indexed by the value of PromptSet. The array is static, so a PromptIcon may keep pointing at a
// sheet's texture.
Sheet g_sheets[4];

// Levels made besides the picture itself: enough to bring a side of 2048 down to 1 (2048, 1024,
// ... 2, 1 is 11 halvings).
constexpr int kMaxMadeLevels = 11;

// The text between `attr="` and the next quote inside one element; empty when absent.
std::string attribute(const std::string& element, const char* attr) {
    // The opening quote is part of the key, so a search for "x" finds x="64" and returns 64.
    // Without a closing quote the rest of the element is returned.
    const std::string key = std::string(attr) + "=\"";
    const size_t at = element.find(key);
    if (at == std::string::npos) return {};
    const size_t from = at + key.size();
    const size_t to = element.find('"', from);
    return element.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

// Each failure returns early and leaves `valid` false; the caller then simply gets no icon.
void load_sheet(PromptSet set, Sheet& sheet) {
    // Set before any file is touched, so a missing sheet costs one attempt and one log line, not
    // one per drawn picture.
    sheet.tried = true;
    const std::string base = prompt_dir() + "/" + prompt_sheet_name(set);
    std::string xml;
    if (!read_whole(base + ".xml", xml)) {
        std::fprintf(stderr, "vorlyn: input prompts: no %s.xml (the keys are not shown)\n", base.c_str());
        return;
    }
    sheet.icons = prompt_atlas_parse(xml);
    int w = 0, h = 0, n = 0;
    std::FILE* png = fopen_read(base + ".png");
    // The 4 asks for RGBA whatever the file holds, which is the layout prompt_mips reads. A file
    // that did not open gives the same null as one that did not decode, so one test covers both.
    stbi_uc* px = png ? stbi_load_from_file(png, &w, &h, &n, 4) : nullptr;
    if (png) std::fclose(png);
    if (!px) {
        std::fprintf(stderr, "vorlyn: input prompts: could not read %s.png\n", base.c_str());
        return;
    }
    // The first level is a copy of the pixels, so the decoder's buffer can be freed right after.
    const std::vector<PromptLevel> levels = prompt_mips(w, h, px);
    stbi_image_free(px);

    // The sheet serves the whole run: it belongs to no screen or race whose recorder runs at its first use
    // (their release would leave every later prompt drawing with a destroyed picture).
    const GpuKeep keep;
    gfx::ImageDesc d;
    d.width = w;
    d.height = h;
    d.num_mipmaps = static_cast<int>(levels.size());
    d.format = gfx::PixelFormat::rgba8;
    d.label = "input-prompts";
    // The descriptor only points into `levels`, which therefore has to stay alive and unchanged
    // until make_image has run.
    for (size_t i = 0; i < levels.size(); ++i) d.data.mip_levels[i] = {levels[i].rgba.data(), levels[i].rgba.size()};
    sheet.texture.image = gfx::make_image(d);
    if (sheet.texture.image.id == 0) return;
    gfx::ViewDesc v;
    v.image = sheet.texture.image;
    sheet.texture.view = gfx::make_view(v);
    sheet.texture.width = w;
    sheet.texture.height = h;
    sheet.mips = d.num_mipmaps;
    sheet.valid = true;
    std::fprintf(stderr, "vorlyn: input prompts: %s (%dx%d, %zu icons)\n", prompt_sheet_name(set), w, h,
                 sheet.icons.size());
}

// The mask keeps the index inside the four sheets whatever value is cast to PromptSet.
Sheet& sheet_of(PromptSet set) { return g_sheets[static_cast<int>(set) & 3]; }

int g_outline = -1;  // $VL_GLYPH_OUTLINE starts with "1"; -1 until read

bool outline_first() {
    if (g_outline < 0) {
        g_outline = switch_starts_with("VL_GLYPH_OUTLINE", '1');
    }
    return g_outline == 1;
}

// Drawing needs the image and the view, and either can be in another state than valid, so both are
// asked.
bool usable(const GpuTexture& t) {
    return gfx::query_image_state(t.image) == gfx::State::valid && gfx::query_view_state(t.view) == gfx::State::valid;
}

}  // namespace

PromptSet prompt_set_of(InputDevice device) {
    switch (device) {
        case InputDevice::xbox: return PromptSet::xbox;
        case InputDevice::playstation: return PromptSet::playstation;
        case InputDevice::nintendo: return PromptSet::nintendo;
        default: return PromptSet::keyboard_mouse;
    }
}

const char* prompt_sheet_name(PromptSet set) {
    switch (set) {
        case PromptSet::xbox: return "xbox-series_sheet_double";
        case PromptSet::playstation: return "playstation-series_sheet_double";
        case PromptSet::nintendo: return "nintendo-switch_sheet_double";
        default: return "keyboard_mouse_sheet_double";
    }
}

std::string prompt_dir() {
    // The override is taken without looking whether the folder exists: a wrong one makes the
    // sheets fail to load and does not fall back to the folders below.
    if (std::string env = env_text("VL_PROMPT_DIR"); !env.empty()) return env;
    const std::string exe = exe_dir();
    for (const std::string& d : {install_dir() + "/assets/input_prompts", exe + "/assets/input_prompts",
                                 exe + "/../Resources/assets/input_prompts"})
        if (is_dir(d)) return d;
    return VL_PROMPTS_DIR;
}

std::map<std::string, PromptRect> prompt_atlas_parse(const std::string& xml) {
    std::map<std::string, PromptRect> out;
    size_t at = 0;
    while ((at = xml.find("<SubTexture", at)) != std::string::npos) {
        // An element without "/>" is read to the end of the text, and `at` then moves to the end
        // too, which finishes the loop.
        const size_t end = xml.find("/>", at);
        const std::string element = xml.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? xml.size() : end + 2;
        const std::string name = attribute(element, "name");
        if (name.empty()) continue;
        PromptRect r;
        // A missing attribute comes back as an empty string, which atof reads as 0.
        r.x = static_cast<float>(std::atof(attribute(element, "x").c_str()));
        r.y = static_cast<float>(std::atof(attribute(element, "y").c_str()));
        r.width = static_cast<float>(std::atof(attribute(element, "width").c_str()));
        r.height = static_cast<float>(std::atof(attribute(element, "height").c_str()));
        out[name] = r;
    }
    return out;
}

std::vector<PromptLevel> prompt_mips(int width, int height, const uint8_t* rgba) {
    std::vector<PromptLevel> levels;
    // No picture gives an empty chain; otherwise level 0 is present.
    if (!rgba || width < 1 || height < 1) return levels;
    levels.push_back({width, height, std::vector<uint8_t>(rgba, rgba + size_t(width) * size_t(height) * 4)});
    for (int made = 0; made < kMaxMadeLevels; ++made) {
        // A reference into `levels`: it dangles once the push_back below reallocates, so it may
        // only be used before that.
        const PromptLevel& p = levels.back();
        if (p.width <= 1 && p.height <= 1) break;
        PromptLevel n;
        // Halving rounds down, so 5 becomes 2, and a side that has reached 1 stays there while the
        // other goes on shrinking.
        n.width = std::max(1, p.width / 2);
        n.height = std::max(1, p.height / 2);
        n.rgba.resize(size_t(n.width) * size_t(n.height) * 4);
        for (int j = 0; j < n.height; ++j)
            for (int i = 0; i < n.width; ++i) {
                const uint8_t* texel[4];
                int k = 0;
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx) {
                        // The clamp acts only where a side is 1 texel: 2 * 0 + 1 would be outside,
                        // so the same column or row counts twice.
                        const int x = std::min(2 * i + dx, p.width - 1);
                        const int y = std::min(2 * j + dy, p.height - 1);
                        texel[k++] = &p.rgba[(size_t(y) * size_t(p.width) + size_t(x)) * 4];
                    }
                float a[4], sum = 0;
                for (int t = 0; t < 4; ++t) sum += a[t] = texel[t][3] / 255.0f;
                uint8_t* out = &n.rgba[(size_t(j) * size_t(n.width) + size_t(i)) * 4];
                for (int c = 0; c < 3; ++c) {
                    // A fully transparent block has no weight to divide by; it becomes black with
                    // alpha 0.
                    if (sum <= 0) {
                        out[c] = 0;
                        continue;
                    }
                    // Alpha-weighted mean. One opaque texel with red 255 among three transparent
                    // ones has sum 1 and keeps red 255, while the alpha below becomes 0.25 * 255 +
                    // 0.5, stored as 64. A plain mean would darken the icons' edges.
                    float v = 0;
                    for (int t = 0; t < 4; ++t) v += a[t] * texel[t][c];
                    out[c] = static_cast<uint8_t>(std::min(255.0f, v / sum + 0.5f));
                }
                out[3] = static_cast<uint8_t>(std::min(255.0f, sum * 0.25f * 255 + 0.5f));
            }
        // Worked out before push_back, while `p` still refers to a live level. With both sides
        // below 4 the new level is 1x1: a 4x4 level gives 2x2 and goes on, that one gives 1x1 and
        // ends the chain.
        const bool last = p.width < 4 && p.height < 4;
        levels.push_back(std::move(n));
        if (last) break;
    }
    return levels;
}

// `icon` is written only when the result is true.
bool prompt_icon(PromptSet set, const std::string& name, PromptIcon& icon) {
    Sheet& sheet = sheet_of(set);
    if (!sheet.tried) load_sheet(set, sheet);
    if (!sheet.valid) return false;
    const auto it = sheet.icons.find(name);
    if (it == sheet.icons.end()) {
        // insert reports whether the name was new, so a missing icon is logged once and not on
        // every picture.
        if (sheet.reported.insert(name).second)
            std::fprintf(stderr, "vorlyn: input prompts: no icon %s\n", name.c_str());
        return false;
    }
    const float w = static_cast<float>(sheet.texture.width), h = static_cast<float>(sheet.texture.height);
    const PromptRect& r = it->second;
    icon.texture = &sheet.texture;
    icon.u_min = r.x / w;
    icon.u_max = (r.x + r.width) / w;
    // The atlas counts y from the top, v from the bottom. In a sheet 1024 high, an icon at y 128
    // with height 128 gets v from (1024 - 128 - 128) / 1024 = 0.75 to 0.875.
    icon.v_min = (h - r.y - r.height) / h;
    icon.v_max = (h - r.y) / h;
    icon.width = r.width;
    icon.height = r.height;
    return true;
}

bool glyph_icon(PromptSet set, const std::string& name, PromptIcon& icon) {
    // An icon without an outline variant falls through to the plain one, after one log line for
    // the missing name.
    if (outline_first() && prompt_icon(set, name + "_outline", icon)) return true;
    return prompt_icon(set, name, icon);
}

std::vector<std::string> glyph_names(InputDevice device, MenuAction action) {
    // Columns: keyboard (and wheel), mouse, xbox, playstation, switch; "+" joins a group of two.
    static const char* const kNames[14][5] = {
        {"keyboard_arrow_left+keyboard_arrow_right", "mouse_move", "xbox_dpad_horizontal",
         "playstation_dpad_horizontal", "switch_dpad_horizontal"},
        {"keyboard_arrow_up+keyboard_arrow_down", "mouse_scroll_vertical", "xbox_dpad_vertical",
         "playstation_dpad_vertical", "switch_dpad_vertical"},
        {"keyboard_enter", "mouse_left", "xbox_button_color_a", "playstation_button_color_cross", "switch_button_b"},
        {"keyboard_escape", "mouse_right", "xbox_button_color_b", "playstation_button_color_circle",
         "switch_button_a"},
        {"keyboard_v", "keyboard_v", "xbox_button_color_y", "playstation_button_color_triangle", "switch_button_x"},
        {"keyboard_i", "keyboard_i", "xbox_button_color_x", "playstation_button_color_square", "switch_button_y"},
        {"keyboard_q+keyboard_e", "keyboard_q+keyboard_e", "xbox_lb+xbox_rb",
         "playstation_trigger_l1+playstation_trigger_r1", "switch_button_l+switch_button_r"},
        {"keyboard_c", "keyboard_c", "xbox_button_view", "playstation5_button_create", "switch_button_minus"},
        {"keyboard_f1", "keyboard_f1", "xbox_button_menu", "playstation5_button_options", "switch_button_plus"},
        {"keyboard_escape", "keyboard_escape", "xbox_button_menu", "playstation5_button_options",
         "switch_button_plus"},
        {"keyboard_space", "keyboard_space", "xbox_button_color_x", "playstation_button_color_square",
         "switch_button_y"},
        {"keyboard_backspace", "mouse_right", "xbox_button_color_b", "playstation_button_color_circle",
         "switch_button_a"},
        {"keyboard_any", "keyboard_any", "", "", ""},
        {"keyboard_r", "keyboard_r", "xbox_button_color_y", "playstation_button_color_triangle", "switch_button_x"},
    };
    const int a = static_cast<int>(action);
    // The action's value is the row number, so the table's 14 rows must stay in the order of
    // MenuAction, and a new action needs a row and a higher bound here.
    if (a < 0 || a > 13) return {};
    int column = 0;
    switch (device) {
        case InputDevice::mouse: column = 1; break;
        case InputDevice::xbox: column = 2; break;
        case InputDevice::playstation: column = 3; break;
        case InputDevice::nintendo: column = 4; break;
        default: column = 0; break;
    }
    std::vector<std::string> out;
    // Splits the cell at each "+": "xbox_lb+xbox_rb" gives "xbox_lb", then "xbox_rb". An empty
    // cell, as the gamepads have for the any-key row, gives no names.
    std::string cell = kNames[a][column];
    while (!cell.empty()) {
        const size_t plus = cell.find('+');
        out.push_back(cell.substr(0, plus));
        cell = plus == std::string::npos ? std::string() : cell.substr(plus + 1);
    }
    return out;
}

int glyph_ready(InputDevice device, MenuAction action) {
    const std::vector<std::string> names = glyph_names(device, action);
    const PromptSet set = prompt_set_of(device);
    for (const std::string& name : names) {
        PromptIcon icon;
        // The order matters: icon.texture stays null until glyph_icon has succeeded. One bad icon
        // fails the whole group, so half a pair is not reported as ready.
        if (!glyph_icon(set, name, icon) || !usable(*icon.texture)) return 0;
    }
    return static_cast<int>(names.size());
}

float glyph_group_width(InputDevice device, MenuAction action, float size) {
    const size_t n = glyph_names(device, action).size();
    // Two icons at size 50 take 50 + 0.86 * 50 = 93. The test for 0 comes first because n is
    // unsigned and n - 1 would wrap.
    return n == 0 ? 0.0f : size + static_cast<float>(n - 1) * 0.86f * size;
}

void prompt_sheets_reset() {
    // Overwritten in place: a PromptIcon fetched earlier still points into the array, but now at
    // an empty texture, and has to be looked up again.
    for (Sheet& s : g_sheets) s = Sheet{};
    g_outline = -1;
}

}  // namespace vl
