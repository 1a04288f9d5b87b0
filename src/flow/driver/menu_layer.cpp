#include "flow/driver/menu_layer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>

#include "base/switches.h"
#include "data/folders.h"
#include "data/msgdb.h"
#include "data/prof_sinks.h"
#include "flow/driver/menu_log.h"
#include "input/footer_glyphs.h"
#include "overlay/prompt_draw.h"

namespace vl {

namespace fs = std::filesystem;

// Never destroyed: layers owned by statics (the shell's flow) unregister during exit, after this file's
// statics would be gone.
std::vector<MenuLayer*>& g_menu_layers = *new std::vector<MenuLayer*>;

namespace {

std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// VL_SYS_TEXT: 1 = on when it begins with "1" or is "log"; 2 = on and logging.
int sys_text_switch() {
    static const int mode = [] {
        const std::string s = env_text("VL_SYS_TEXT");
        if (s == "log") return 2;
        return s.starts_with("1") ? 1 : 0;
    }();
    return mode;
}

std::optional<UiLoadedMovie> load_referenced(const std::string& folder, const std::string& reference) {
    const std::string path = menu_movie_lookup(folder, reference);
    if (path.empty()) return std::nullopt;
    auto renderer = std::make_shared<UiRenderer>();
    if (!renderer->load(path)) return std::nullopt;
    UiLoadedMovie out;
    out.lmd = &renderer->movie;
    out.source = renderer.get();
    out.owner = std::move(renderer);
    return out;
}

}  // namespace

std::string menu_layer_name(const std::string& layout) {
    if (layout.size() > 4 && (layout.ends_with(".LMD") || layout.ends_with(".lmd")))
        return layout.substr(0, layout.size() - 4);
    return layout;
}

std::string menu_movie_lookup(const std::string& folder, const std::string& reference) {
    fs::path ref(reference);
    if (ref.has_root_directory()) return {};
    fs::path path = (fs::path(folder) / ref).lexically_normal();
    const std::string ext = lower(path.extension().string());
    if (ext == ".swf" || ext == ".lmd") path.replace_extension();
    const std::string wanted = lower(path.filename().string()) + ".lmd";
    std::error_code ec;
    fs::directory_iterator it(path.parent_path().empty() ? fs::path(".") : path.parent_path(), ec);
    if (ec) return {};
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return {};
        if (lower(it->path().filename().string()) == wanted) return it->path().string();
    }
    return {};
}

bool menu_trace_on(const char* value, const std::string& layer) {
    if (!value) return false;
    return *value == '\0' || layer.find(value) != std::string::npos;
}

std::string menu_item_atlas(const MenuLayer& layer, const UiDraw& item) {
    if (!item.graphic || item.graphic->fill == kLmdFillSolid || item.text) return {};
    const Lmd& lmd = item.source ? item.source->movie : layer.movie;
    if (item.graphic->atlas >= lmd.atlases.size()) return {};
    const uint32_t n = lmd.atlases[item.graphic->atlas].name;
    return n < lmd.strings.size() ? lmd.strings[n] : std::string();
}

MenuLayer::MenuLayer() { g_menu_layers.push_back(this); }

MenuLayer::~MenuLayer() {
    const auto it = std::find(g_menu_layers.begin(), g_menu_layers.end(), this);
    if (it != g_menu_layers.end()) g_menu_layers.erase(it);
    footer_forget(this);
    logged.clear();
    callbacks.clear();
    draw_filter = nullptr;
    footer_filter = nullptr;
    draws.clear();
    movie_player.reset();  // before the renderer part: the player reads the renderer's movie
}

bool MenuLayer::load(const std::string& layout, int draw_order, InOutKind in_out) {
    name = menu_layer_name(layout);
    order = draw_order;
    kind = in_out;
    prof::LoadScope scope("LMD", layout.c_str());
    const std::string path = game_root() + "/data_jp/flash/" + name + ".LMD";
    movie_player.reset();
    callbacks.clear();
    if (!UiRenderer::load(path)) return false;
    movie_player = std::make_unique<UiMovie>(movie);
    if (switch_set("VL_AS_TRACE") && menu_trace_on(env_text("VL_AS_TRACE").c_str(), name))
        movie_player->vm.trace = true;
    install_callbacks();
    folder_ = fs::path(path).parent_path().string();
    movie_player->loader = [folder = folder_](const std::string& url) { return load_referenced(folder, url); };
    MenuLog& log = menu_write_log();
    if (log.file) {
        std::fprintf(log.file, "%7d  DOC %s\n", log.frame, name.c_str());
        std::fflush(log.file);
    }
    movie_player->start();
    set("country_version00", game_locale() == 1 ? 1.0 : 0.0);
    return true;
}

void MenuLayer::install_callbacks() {
    as::Vm& vm = movie_player->vm;
    auto add_callback = as::make_native([this](as::Vm&, const as::Value&, const std::vector<as::Value>& args) {
        if (args.size() >= 3 && args[0].type == as::kString) callbacks[args[0].str] = args[2];
        return as::Value::boolean(true);
    });
    auto iface = as::make_object();
    iface->put("addCallback", as::Value::object(add_callback));
    auto external = as::make_object();
    external->put("ExternalInterface", as::Value::object(iface));
    auto flash = as::make_object();
    flash->put("external", as::Value::object(external));
    vm.global->put("flash", as::Value::object(flash));
}

void MenuLayer::set(const std::string& key, const as::Value& value) {
    if (!movie_player) return;
    movie_player->vm.global->put(key, value);
    std::string text = menu_value_repr(value);
    const auto it = logged.find(key);
    if (it != logged.end() && it->second == text) return;
    logged[key] = text;
    log_line(name, key + " = " + text);
}

as::Value MenuLayer::get(const std::string& key) const {
    if (!movie_player) return {};
    const as::Value* v = movie_player->vm.global->find(key);
    return v ? *v : as::Value();
}

double MenuLayer::number(const std::string& key) const {
    const as::Value v = get(key);
    if (v.type == as::kUndefined) return std::numeric_limits<double>::quiet_NaN();
    return as::Vm::to_number(v);
}

void MenuLayer::set_text(const std::string& field, const std::string& text) {
    if (movie_player) movie_player->texts[field] = text;
}

void MenuLayer::set_font_override(int from, int to) {
    if (movie_player) movie_player->font_overrides[from] = to;
}

as::Value MenuLayer::call(const std::string& function, const std::vector<as::Value>& args) {
    if (!movie_player) return {};
    const auto it = callbacks.find(function);
    if (it == callbacks.end()) return {};
    const as::Value fn = it->second;  // the call may register anew and replace the entry
    return movie_player->vm.call(fn, as::Value::object(movie_player->root_clip()), args);
}

void MenuLayer::in() {
    set("get_scene_inout", 1.0);
    if (kind == InOutKind::flags) set("get_scene_flag_in", 0.0);
}

void MenuLayer::out() {
    set("get_scene_inout", 2.0);
    if (kind == InOutKind::flags) set("get_scene_flag_out", 0.0);
}

bool MenuLayer::in_done() const { return number("get_scene_flag_in") == 1; }
bool MenuLayer::out_done() const { return number("get_scene_flag_out") == 1; }

void MenuLayer::tick() {
    if (!quorin_exe_order())
        tick_now();
    else
        tick_pending = true;
}

void MenuLayer::tick_now() {
    tick_pending = false;
    if (!movie_player) return;
    const int sys = sys_text_switch();
    if (sys && callbacks.count("SetSysTextInfo")) {
        std::vector<std::pair<std::string, int32_t>> shown;
        movie_player->drawn_texts(shown);
        for (const auto& [text, id] : shown) {
            const as::Value r = call("SetSysTextInfo", {as::Value::string(text), as::Value::number(id)});
            if (sys == 2 && r.type == as::kNumber && r.num != 0)
                std::fprintf(stderr, "systext: %s %s %d -> %g\n", name.c_str(), text.c_str(), id, r.num);
        }
    }
    movie_player->tick();
}

void menu_layers_advance() {
    std::vector<MenuLayer*> due;
    for (MenuLayer* l : g_menu_layers)
        if (l->tick_pending) due.push_back(l);
    for (MenuLayer* l : due) l->tick_now();
}

bool MenuLayer::has_key_icons() {
    if (key_icons < 0) {
        key_icons = 0;
        for (const LmdAtlas& a : movie.atlases)
            if (a.name < movie.strings.size() && movie.strings[a.name].starts_with("cmn_footer_key_icon")) key_icons = 1;
    }
    return key_icons == 1;
}

namespace {

// The item's box in stage units: its graphic's vertices or its quad's corners through its matrix.
bool item_box(const UiDraw& d, FooterBox& box) {
    box = {1e30f, 1e30f, -1e30f, -1e30f};
    auto add = [&](float x, float y) {
        const auto& m = d.matrix;
        const float sx = m[0] * x + m[2] * y + m[4], sy = m[1] * x + m[3] * y + m[5];
        box.x0 = std::min(box.x0, sx);
        box.y0 = std::min(box.y0, sy);
        box.x1 = std::max(box.x1, sx);
        box.y1 = std::max(box.y1, sy);
    };
    if (d.graphic)
        for (const LmdVertex& v : d.graphic->vertices) add(v.x, v.y);
    else
        for (const UiCorner& c : d.corners) add(c.x, c.y);
    return box.x0 <= box.x1;
}

}  // namespace

bool MenuLayer::prepare_footer_glyphs() {
    const bool on = footer_glyphs_prepare(this);
    if (!on) {
        footer_filter = nullptr;
        return false;
    }
    footer_filter = [this](const UiDraw& d) {
        FooterBox box;
        const bool has_box = item_box(d, box);
        return footer_glyphs_item(this, menu_item_atlas(*this, d), has_box ? &box : nullptr, d.cxform[3]);
    };
    return true;
}

void MenuLayer::draw(const RenderTarget& target) {
    if (!movie_player) return;
    draws.clear();
    movie_player->collect(true, draws);
    for (const MenuDrawFilter* f : {&draw_filter, &footer_filter}) {
        if (!*f) continue;
        draws.erase(std::remove_if(draws.begin(), draws.end(), [&](const UiDraw& d) { return !(*f)(d); }),
                    draws.end());
    }
    draw_items(target, draws, false, true);
}

void menu_layer_draw_glyphs(MenuLayer& layer, Overlay& overlay) {
    if (layer.footer_filter) footer_glyphs_draw(overlay, &layer);
}

}  // namespace vl
