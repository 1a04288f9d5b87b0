/*
 * Parses fields out of Lua parameter texts, hands out cached textures, and runs the queue of news
 * pictures. The car sheet reader rests on the field scanner, which works on plain text without
 * running any Lua. The news queue takes a kind at a time, skips what it cannot show, and gives
 * each picture a fresh layer whose atlas it replaces with a texture the queue object owns.
 */
#include "screens/attract/update_news.h"

#include <cctype>
#include <cstdio>
#include <vector>

#include "data/car_path.h"
#include "data/files.h"
#include "data/folders.h"
#include "data/nut.h"
#include "flow/driver/menu_layer.h"
#include "flow/server/server_attract.h"
#include "gpu/arena.h"
#include "screens/attract/contents_files.h"
#include "screens/screen_kit.h"

namespace vl {

namespace {

constexpr const char* kNewsMovie = "DRIVE/entry/B051_31_UPDATE_NEWS00";
constexpr const char* kNewsAtlas = "b051_31_update_img00.tga";

// The cast matters: isalnum is undefined for negative values, which a plain char can hold for
// bytes above 127.
bool word_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
bool value_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.'; }

std::string read_all(const std::string& path) {
    const std::vector<uint8_t> bytes = load(path);
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace

std::string lua_field(std::string_view text, std::string_view key) {
    if (key.empty()) return {};
    for (size_t at = text.find(key); at != std::string_view::npos; at = text.find(key, at + 1)) {
        // A match inside a longer word is passed over: looking for "Name", the text "CarName = 1"
        // does not count.
        if (at > 0 && word_char(text[at - 1])) continue;
        size_t p = at + key.size();
        while (p < text.size() && text[p] == ' ') ++p;
        // Without "=" after the key and optional spaces, this is another word or a longer key, so
        // the search goes on one character later.
        if (p >= text.size() || text[p] != '=') continue;
        ++p;
        while (p < text.size() && text[p] == ' ') ++p;
        if (p < text.size() && text[p] == '"') {
            const size_t close = text.find('"', p + 1);
            // An unclosed quote yields an empty text, the same result as a missing key.
            return close == std::string_view::npos ? std::string() : std::string(text.substr(p + 1, close - p - 1));
        }
        size_t e = p;
        while (e < text.size() && value_char(text[e])) ++e;
        return std::string(text.substr(p, e - p));
    }
    return {};
}

CarSpec car_spec(const std::string& car, int colour) {
    CarSpec spec;
    const std::string text = read_all(car_sheet_path(car));
    if (text.empty()) return spec;
    spec.logo_small = lua_field(text, "CarLogoSmall");
    spec.name1 = lua_field(text, "CarDataNameUS_1");
    spec.name2 = lua_field(text, "CarDataNameUS_2");
    char key[40];
    // A negative colour reads as 0; colour 3 asks for "DefaultColorName_03".
    std::snprintf(key, sizeof key, "DefaultColorName_%02d", colour < 0 ? 0 : colour);
    spec.colour_name = lua_field(text, key);
    const std::string icon = lua_field(text, "CarIconB051");
    if (icon.size() >= 3) spec.icon = icon.substr(icon.size() - 3);
    return spec;
}

// An empty texture when the file has none.
const GpuTexture& cached_texture(const std::string& path) {
    // Static because callers get a reference that has to outlive this call.
    static const GpuTexture kNone;
    const GpuTexture* t = run_picture(path, "flow: no texture " + path);
    return t ? *t : kNone;
}

const GpuTexture& small_logo_texture(const std::string& logo_small) {
    return cached_texture(game_root() + "/data_jp/texture/logo_s/" + logo_small + ".nut");
}

void put_atlas(MenuLayer& layer, const std::string& atlas, const GpuTexture& texture) {
    if (texture.width <= 0) return;
    if (!layer.replace_atlas(atlas, texture))
        std::fprintf(stderr, "flow: %s has no atlas %s\n", layer.name.c_str(), atlas.c_str());
}

UpdateNews::UpdateNews() = default;

UpdateNews::~UpdateNews() {
    if (picture_.width > 0) destroy_texture(picture_);
}

bool UpdateNews::start_next() {
    while (!queue.empty()) {
        const int kind = queue.front();
        queue.pop_front();
        uint32_t id = 0;
        const std::shared_ptr<const std::string> content = net_contents(kind, &id);
        if (!content) continue;
        const std::vector<NutTexture>& textures = news_file(kind, id, *content).textures;
        // Kind 6 needs six textures and shows the sixth; other kinds need one and show the first,
        // hence the index need - 1 below.
        const size_t need = kind == 6 ? 6 : 1;
        if (textures.size() < need) {
            std::fprintf(stderr, "flow: B051_31 kind %d: contents %u has %zu textures, not shown\n", kind, id,
                         textures.size());
            continue;
        }
        layer = std::make_unique<MenuLayer>();
        if (!layer->load(kNewsMovie, 14)) continue;
        // The previous picture goes only after its layer was replaced above, and before the handle
        // is overwritten, which would otherwise leak it.
        if (picture_.width > 0) destroy_texture(picture_);
        {
            GpuKeep keep;
            picture_ = make_texture(textures[need - 1]);
        }
        if (!layer->replace_atlas(kNewsAtlas, picture_))
            std::fprintf(stderr, "flow: B051_31_UPDATE_NEWS00 lacks b051_31_update_img00.tga\n");
        layer->in();
        // Both counters restart for each news, since the object is reused for the whole queue.
        shown = 0;
        out = -1;
        showing = true;
        std::fprintf(stderr, "flow: B051_31 update news kind %d (contents %u)\n", kind, id);
        return true;
    }
    showing = false;
    return false;
}

}  // namespace vl
