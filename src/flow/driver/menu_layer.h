// A menu layer: one layout movie (data_jp/flash/<name>.LMD) placed in a menu. It is the renderer of its own
// movie (so it goes wherever a UiRenderer is taken) with a movie player on top that screens drive by name:
// named values are globals of the movie's script machine, texts fill its text fields, and the functions
// its scripts register through flash.external.ExternalInterface.addCallback can be called back. Every
// live layer is listed in g_menu_layers for the batched tick. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gpu/render_target.h"
#include "ui/as_value.h"
#include "ui/movie_player.h"
#include "ui/ui_renderer.h"

namespace vl {

class Overlay;

// How in/out completion is tracked; every menu layer uses `flags` (get_scene_flag_in/out).
enum class InOutKind : uint8_t { flags = 0 };

using MenuDrawFilter = std::function<bool(const UiDraw&)>;

class MenuLayer : public UiRenderer {
public:
    std::unique_ptr<UiMovie> movie_player;  // empty until a successful load
    std::vector<UiDraw> draws;              // the last draw's list, kept for its storage
    MenuDrawFilter draw_filter;             // a screen's: only items it passes are drawn
    MenuDrawFilter footer_filter;           // the input glyphs' (prepare_footer_glyphs)
    int key_icons = -1;                     // has_key_icons: -1 not asked, 0 no, 1 yes
    std::map<std::string, as::Value> callbacks;  // registered through addCallback
    std::string name;                       // the layout, without ".LMD"
    int order = 0;                          // draw order among the flow's layers and movie planes
    InOutKind kind = InOutKind::flags;
    bool tick_pending = false;              // batched mode: ticked by menu_layers_advance
    std::map<std::string, std::string> logged;  // the text form of the last value set per name

    MenuLayer();
    ~MenuLayer();
    MenuLayer(const MenuLayer&) = delete;
    MenuLayer& operator=(const MenuLayer&) = delete;
    MenuLayer(MenuLayer&&) = delete;
    MenuLayer& operator=(MenuLayer&&) = delete;

    // Loads <game root>/data_jp/flash/<name>.LMD (a trailing ".LMD" or ".lmd" on the name is dropped) and
    // starts its movie; false, without a movie, when it cannot be read.
    bool load(const std::string& layout, int draw_order, InOutKind in_out = InOutKind::flags);
    bool loaded() const { return movie_player != nullptr; }

    void set(const std::string& key, const as::Value& value);
    void set(const std::string& key, double value) { set(key, as::Value::number(value)); }
    as::Value get(const std::string& key) const;
    // ToNumber of the global; NaN without a movie, for an absent global or undefined.
    double number(const std::string& key) const;
    void set_text(const std::string& field, const std::string& text);
    void set_font_override(int from, int to);
    // Calls the function the movie registered under the name; undefined when there is none.
    as::Value call(const std::string& function, const std::vector<as::Value>& args = {});

    void in();
    void out();
    bool in_done() const;
    bool out_done() const;

    // One logic step: now, or marked for menu_layers_advance when the quorin order batches ticks.
    void tick();
    void tick_now();

    // Whether the layout carries footer key-icon atlases; decided on the first call.
    bool has_key_icons();
    // Installs the footer filter that hands each item to the input glyphs' record of this layer;
    // answers whether glyphs replace its key icons (footer_glyphs_prepare).
    bool prepare_footer_glyphs();
    // Draws the movie's current picture through both filters.
    void draw(const RenderTarget& target);

    // The folder holding this layer's LMD (the base of its loadMovie references).
    const std::string& folder() const { return folder_; }

private:
    std::string folder_;
    void install_callbacks();
};

extern std::vector<MenuLayer*>& g_menu_layers;

// The batched pass: tick_now on every layer marked by tick, in construction order.
void menu_layers_advance();

// The layout name load stores for a name as given.
std::string menu_layer_name(const std::string& layout);
// The movie that a loadMovie reference names from `folder`: the file whose lower-case name is the
// reference's (without a .swf/.lmd extension) in lower case plus ".lmd", in the reference's folder;
// empty for an absolute reference or when there is none.
std::string menu_movie_lookup(const std::string& folder, const std::string& reference);
// The atlas name of a textured item (empty for a solid or text item).
std::string menu_item_atlas(const MenuLayer& layer, const UiDraw& item);
// Whether VL_AS_TRACE (null: unset) turns on the script trace of a layer of that name.
bool menu_trace_on(const char* value, const std::string& layer);
// Draws the input glyphs over a layer after it drew with prepare_footer_glyphs set.
void menu_layer_draw_glyphs(MenuLayer& layer, Overlay& overlay);

}  // namespace vl
