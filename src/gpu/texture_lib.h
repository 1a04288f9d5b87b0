// A texture library: the GPU textures of one or more NUT files by their 32-bit texture id, the id that NUD
// materials quote. It takes prefetched textures from the prefetch cache when they are there. It does not
// own the GPU objects of its textures (the arena or part that recorded them does). Render thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "data/nut.h"
#include "gpu/texture.h"

namespace vl {

class TextureLib {
public:
    // Every texture of a NUT or XMD-of-NUT file; an id already present keeps its texture.
    void add_file(const std::string& path);
    // The textures of entry n of a multi-entry file (entry 0 of a plain NUT); nothing for a negative n or
    // an entry the file does not have. A texture whose id is present replaces the old one.
    void add_group(const std::string& path, int n);
    // The textures of the first entry that belongs to group `bit` (0..15): entries whose id is at most
    // 0xFFFF belong to every group, others to the groups set in the id's upper 16 bits. Replaces like
    // add_group; any other bit adds nothing.
    void add_group_masked(const std::string& path, int bit);
    const GpuTexture* get(uint32_t id) const;

    std::unordered_map<uint32_t, GpuTexture> textures;
    std::vector<std::shared_ptr<NutFile>> files;  // the entries of add_group and add_group_masked

private:
    void add_entry(NutFile&& entry);
};

}  // namespace vl
