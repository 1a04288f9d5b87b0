/*
 * Parses NUT bytes into textures or files and remembers the outcome by contents id, so a repeated
 * id returns without parsing. The promotion pictures live in the caller's struct, the news files
 * in a map keyed by kind that lasts as long as the program.
 */
#include "screens/attract/contents_files.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <utility>

#include "gpu/arena.h"
#include "platform/gfx.h"

namespace vl {

namespace {

std::map<int, std::pair<uint32_t, NutFile>>& news_files() {
    static std::map<int, std::pair<uint32_t, NutFile>> files;
    return files;
}

}  // namespace

void promo_pictures_for(PromoPictures& shown, uint32_t id, const std::string& bytes, int places) {
    // `made` is set before parsing, so a bad file is logged once and not tried again until the id
    // changes.
    if (shown.made && shown.id == id) return;
    for (const GpuTexture& t : shown.list) destroy_texture(t);
    shown = PromoPictures{id, true, {}};
    NutFile nut;
    if (!nut_parse(std::vector<uint8_t>(bytes.begin(), bytes.end()), nut)) {
        std::fprintf(stderr, "flow: promotion contents %u is not a NUT\n", id);
        return;
    }
    const size_t count = nut.textures.size(), kept = std::min(count, size_t(std::max(places, 0)));
    if (kept < count) {
        char atlas[40];
        std::snprintf(atlas, sizeof atlas, "b041_01_promo_img%02d.tga", std::max(places, 0));
        std::fprintf(stderr, "flow: B041_01_PROMO_SEL00 lacks %s: %zu of %zu promotion pictures shown\n", atlas, kept,
                     count);
    }
    if (!gfx::is_valid()) return;
    GpuKeep keep;  // kept across races, until another id takes their place
    for (size_t i = 0; i < kept; ++i) shown.list.push_back(make_texture(nut.textures[i]));
}

// The reference points into the map: a later call naming another id for the same kind overwrites
// the file behind it.
const NutFile& news_file(int kind, uint32_t id, const std::string& bytes) {
    auto& files = news_files();
    auto it = files.find(kind);
    if (it == files.end() || it->second.first != id) {
        NutFile file;
        if (!nut_parse(std::vector<uint8_t>(bytes.begin(), bytes.end()), file)) file = NutFile();
        it = files.insert_or_assign(kind, std::make_pair(id, std::move(file))).first;
    }
    return it->second.second;
}

size_t news_files_kept() { return news_files().size(); }

}  // namespace vl
