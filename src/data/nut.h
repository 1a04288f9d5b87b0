// NUT texture containers: a header and one record per texture (pixel format, size, mipmap levels, cube
// flag and the 32-bit texture id by which models refer to it). Textures are views into the bytes of the
// NutFile that owns them: nothing is copied while parsing. A .nut file may also be an XMD container of NUT
// entries, each possibly gzip-compressed.
//
// Layout (little-endian): "NT", then "WD" or "LX", a 16-bit version (1: each texture's data follows its
// own header), a 16-bit texture count, 8 bytes not read; texture headers from offset 16 on, see nut.cpp.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vl {

// Pixel layout of a texture.
enum class TexFormat : uint32_t {
    Bc1 = 0,          // 4x4 blocks of 8 bytes
    Bc2 = 1,          // 4x4 blocks of 16 bytes
    Bc3 = 2,          // 4x4 blocks of 16 bytes
    Rgba8 = 3,        // bytes R, G, B, A
    Bgra8 = 4,        // bytes B, G, R, A
    Argb8 = 5,        // bytes A, R, G, B
    Unsupported = 6,  // any other code of the file: not drawable
};

// Capability flag of a texture header that marks a cube map (six faces).
constexpr uint32_t kNutCubeFlag = 0x200;
// The id of a texture whose header has no "GIDX" tag.
constexpr uint32_t kNutNoId = 0xFFFFFFFFu;

struct NutTexture {
    uint32_t id = kNutNoId;  // from the "GIDX" tag
    int32_t width = 0;
    int32_t height = 0;
    int32_t levels = 1;      // at least 1
    bool cube = false;
    uint32_t nut_format = 0;  // the raw pixel format code
    TexFormat format = TexFormat::Unsupported;
    std::vector<uint64_t> level_sizes;  // one per level
    const uint8_t* data = nullptr;      // into the owning NutFile's bytes; null without data
    uint64_t data_size = 0;
};

// One parsed NUT file. Move-only: the textures point into bytes, which a move hands over intact and a
// copy would not.
struct NutFile {
    std::vector<uint8_t> bytes;  // the file's content, owned
    bool lx = false;             // "NTLX"
    uint16_t version = 0;
    uint32_t id = 0;  // the XMD entry id the file came from; 0 for a plain NUT file
    std::vector<NutTexture> textures;

    NutFile() = default;
    NutFile(NutFile&&) noexcept = default;
    NutFile& operator=(NutFile&&) noexcept = default;
    NutFile(const NutFile&) = delete;
    NutFile& operator=(const NutFile&) = delete;
};

// Bytes of one level of w by h pixels.
uint64_t nut_level_bytes(TexFormat format, int width, int height);

// The TexFormat of a raw pixel format code (code 14 depends on the file's variant).
TexFormat nut_tex_format(uint32_t code, bool lx);

// Parses the bytes, which the file takes over (its earlier content is released; its id becomes 0). True
// when every texture header fitted; a header table cut short gives false with the textures before the
// cut, and so does a header that steps less than 48 bytes to the next one (overlapping headers). A
// texture whose data lies outside the file stays in the list without data. The reason for false goes to
// why when given.
bool nut_parse(std::vector<uint8_t> bytes, NutFile& file, std::string* why = nullptr);

// Whether the texture's data size matches its format, size, levels and faces (or that rounded up to 16).
bool nut_size_ok(const NutTexture& texture);

// Decides whether the entry of this index and id is loaded.
using NutEntryFilter = std::function<bool(size_t index, uint32_t id)>;

// Loads a NUT file, or an XMD container of NUT entries, and appends every entry that parses to out (in
// entry order, with the entry's id). For a container: count (when given) becomes the number of entries,
// the filter (when set) picks entries by index and id, entries that are not NUT files are dropped
// silently, and the result is true when the container lists any entry. For a plain file: count is 0, the
// filter is not asked and the result is the parse result. An unreadable or empty file gives false.
bool nut_load_entries(const std::string& path, std::vector<NutFile>& out, const NutEntryFilter& filter = {},
                      size_t* count = nullptr, std::string* why = nullptr);

// nut_load_entries without a filter and without the count.
bool nut_load_all(const std::string& path, std::vector<NutFile>& out);

}  // namespace vl
