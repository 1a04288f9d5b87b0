// The server's contents files as the attract and entry screens keep them: the promotion pictures and the
// update news. Only the file the server offers now for a kind is kept, made or parsed once per contents id;
// a kind's next id takes the place of the one before, so a server that names another file every cycle costs
// no more than one that keeps its file. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "data/nut.h"
#include "gpu/texture.h"

namespace vl {

// The promotion pictures (contents kind 1) of one contents id.
struct PromoPictures {
    uint32_t id = 0;
    bool made = false;
    std::vector<GpuTexture> list;  // at most the layout's places, in the file's order
};

// Brings `shown` to the pictures of contents `id` (`bytes`, a NUT file) for a layout with `places` places:
// as they are when they already are of this id, else made afresh in place of the pictures before, which are
// destroyed (nothing may draw them any more). On making, logs a file that is no NUT and, once, the pictures
// the layout has no place for. Without a GPU nothing is made.
void promo_pictures_for(PromoPictures& shown, uint32_t id, const std::string& bytes, int places);

// The parsed news file of contents kind `kind` for contents `id` (`bytes`): parsed on the first call for
// that id, kept until the kind names another id. A file that is no NUT has no textures.
const NutFile& news_file(int kind, uint32_t id, const std::string& bytes);
// How many parsed news files are kept (at most one per kind).
size_t news_files_kept();

}  // namespace vl
