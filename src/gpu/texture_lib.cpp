/*
 * Fills one map from texture id to GPU texture out of NUT files and looks textures up in it. Whole
 * files go through the prefetch cache and leave an id that is already there alone. Single entries,
 * picked by index or by group bit, are read directly, overwrite what is there, and are kept in the
 * files list. A texture that could not be made is left out of the map.
 */
#include "gpu/texture_lib.h"

#include <optional>

#include "data/prof_sinks.h"
#include "gpu/arena.h"
#include "gpu/prefetch.h"

namespace vl {

namespace {

// For example id 0x00050012 has 0x5 in its upper half, so it belongs to groups 0 and 2. The bit
// must be 0 to 15, which add_group_masked checks first.
bool in_group(uint32_t id, int bit) { return id <= 0xFFFFu || ((id >> 16) & (1u << bit)) != 0; }

}  // namespace

void TextureLib::add_file(const std::string& path) {
    std::optional<prof::Lap> nut(std::in_place, "loader/nut");  // reading and decoding, or waiting for a prefetch
    const std::shared_ptr<KeptNut> kept = take_kept_nut(path);
    const std::shared_ptr<PreparedNut> prepared = kept && kept->prepared ? kept->prepared : prepare_nut(path, nullptr);
    std::vector<GpuTexture> none;
    std::vector<GpuTexture>& premade = kept ? kept->premade : none;
    if (!prepared->ok) return;
    nut.reset();

    const prof::Lap making("loader/textures");
    for (size_t i = 0; i < prepared->textures.size(); ++i) {
        const auto& [id, t] = prepared->textures[i];
        // Premade textures match the prepared ones by index. One whose id is already taken, or
        // which has no image, is destroyed below and not made again here.
        const GpuTexture* ahead = i < premade.size() ? &premade[i] : nullptr;
        const bool absent = id != kNutNoId && textures.find(id) == textures.end();
        if (absent && ahead && ahead->image.id != 0) {
            // Made while recording was suspended: the recorders of now take it over.
            textures.emplace(id, *ahead);
            gpu_adopt(kGpuImage, ahead->image.id);
            gpu_adopt(kGpuView, ahead->view.id);
        } else if (absent && !ahead) {
            if (!t.ok) continue;
            const GpuTexture g = make_prepared_texture(t);
            if (g.image.id != 0) textures.emplace(id, g);
        } else if (ahead) {
            destroy_texture(*ahead);
        }
    }
    // The handles were taken into the map or destroyed in the loop, so none may stay listed here
    // for a second use.
    premade.clear();
}

void TextureLib::add_group(const std::string& path, int n) {
    if (n < 0) return;
    std::vector<NutFile> loaded;
    size_t count = 0;
    nut_load_entries(path, loaded, [n](size_t index, uint32_t) { return index == size_t(n); }, &count);
    if (count == 0) {  // a plain NUT: its one entry is entry 0
        if (n == 0 && !loaded.empty()) add_entry(std::move(loaded.front()));
        return;
    }
    if (!loaded.empty()) {
        add_entry(std::move(loaded.front()));
        return;
    }
    // The entry itself did not parse: the (n+1)-th entry that does stands in, as the game has it.
    if (size_t(n) >= count) return;
    std::vector<NutFile> all;
    nut_load_all(path, all);
    // The list holds only entries that parsed. With n = 2 and entry 2 broken, it is 0, 1, 3, 4, so
    // all[2] is entry 3.
    if (all.size() >= size_t(n) + 1) add_entry(std::move(all[size_t(n)]));
}

void TextureLib::add_group_masked(const std::string& path, int bit) {
    if (bit < 0 || bit > 15) return;
    std::vector<NutFile> loaded;
    nut_load_entries(path, loaded, [bit](size_t, uint32_t id) { return in_group(id, bit); });
    for (NutFile& entry : loaded) {
        // The id is tested again, so that an entry returned without passing through the filter is
        // not taken.
        if (!in_group(entry.id, bit)) continue;
        add_entry(std::move(entry));
        return;
    }
}

const GpuTexture* TextureLib::get(uint32_t id) const {
    const auto it = textures.find(id);
    return it == textures.end() ? nullptr : &it->second;
}

// Textures are made before the entry is moved into the files list, because the move empties it. A
// texture that fails leaves the older one under its id.
void TextureLib::add_entry(NutFile&& entry) {
    for (const NutTexture& t : entry.textures) {
        const GpuTexture g = make_texture(t);
        if (g.image.id != 0) textures[t.id] = g;
    }
    files.push_back(std::make_shared<NutFile>(std::move(entry)));
}

}  // namespace vl
