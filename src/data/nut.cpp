#include "data/nut.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "data/files.h"
#include "data/xmd.h"

namespace vl {

namespace {

// A texture header, at position p (the first at 16); at least 48 bytes:
//   0 u32 total size (header and data; version 1 steps this far to the next header)
//   8 u32 data size        12 u16 header size (other versions step this far)
//  17 u8 mipmap count      19 u8 pixel format code     20 u16 width     22 u16 height
//  28 u32 capability flags (0x200: cube)               32 u32 data offset from p (versions other than 1)
//  48 u32 level sizes (mipmap count 2 or more), then tagged blocks: "GIDX", 4 bytes, u32 texture id.
constexpr uint64_t kFileHeader = 16;
constexpr uint64_t kTexHeader = 48;

uint16_t rd16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t rd32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// A 32-bit value at the position, 0 when it lies beyond the end.
uint32_t rd32_or0(const std::vector<uint8_t>& b, uint64_t at) { return at + 4 <= b.size() ? rd32(&b[at]) : 0; }

uint64_t blocks(int w, int h) {
    return uint64_t(std::max(1, (w + 3) / 4)) * uint64_t(std::max(1, (h + 3) / 4));
}

void set_why(std::string* why, std::string text) {
    if (why) *why = std::move(text);
}

// The texture whose header starts at p (p + 48 lies within the file).
NutTexture read_texture(const std::vector<uint8_t>& b, uint64_t p, bool lx, uint16_t version) {
    const uint8_t* h = &b[p];
    NutTexture t;
    const uint64_t data_size = rd32(h + 8);
    const uint64_t header_size = rd16(h + 12);
    const uint8_t mips = h[17];
    t.nut_format = h[19];
    t.width = rd16(h + 20);
    t.height = rd16(h + 22);
    t.cube = rd32(h + 28) & kNutCubeFlag;
    t.levels = std::max<int32_t>(1, mips);
    t.format = nut_tex_format(t.nut_format, lx);

    const uint64_t tag_end = std::min<uint64_t>(p + header_size, b.size());
    for (uint64_t q = p; q + 12 <= tag_end; q += 4) {
        if (std::memcmp(&b[q], "GIDX", 4) == 0) {
            t.id = rd32(&b[q + 8]);
            break;
        }
    }

    if (mips >= 2) {
        t.level_sizes.resize(t.levels);
        for (int i = 0; i < t.levels; ++i) t.level_sizes[i] = rd32_or0(b, p + kTexHeader + 4 * uint64_t(i));
    } else {
        t.level_sizes.assign(1, nut_level_bytes(t.format, t.width, t.height));
    }

    const uint64_t start = version == 1 ? p + header_size : p + rd32(h + 32);
    if (start + data_size <= b.size()) {
        t.data = b.data() + start;
        t.data_size = data_size;
    }
    return t;
}

}  // namespace

uint64_t nut_level_bytes(TexFormat format, int width, int height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    switch (format) {
        case TexFormat::Bc1: return blocks(width, height) * 8;
        case TexFormat::Bc2:
        case TexFormat::Bc3: return blocks(width, height) * 16;
        case TexFormat::Rgba8:
        case TexFormat::Bgra8:
        case TexFormat::Argb8: return uint64_t(width) * uint64_t(height) * 4;
        case TexFormat::Unsupported: break;
    }
    return 0;
}

TexFormat nut_tex_format(uint32_t code, bool lx) {
    switch (code) {
        case 0: return TexFormat::Bc1;
        case 1: return TexFormat::Bc2;
        case 2: return TexFormat::Bc3;
        case 21: return TexFormat::Rgba8;
        case 14: return lx ? TexFormat::Argb8 : TexFormat::Rgba8;
        default: return TexFormat::Unsupported;
    }
}

bool nut_parse(std::vector<uint8_t> bytes, NutFile& file, std::string* why) {
    file = NutFile{};
    file.bytes = std::move(bytes);
    const std::vector<uint8_t>& b = file.bytes;
    if (b.size() < kFileHeader) {
        set_why(why, "only " + std::to_string(b.size()) + " bytes, a NUT header needs 16");
        return false;
    }
    if (std::memcmp(b.data(), "NT", 2) != 0 ||
        (std::memcmp(b.data() + 2, "WD", 2) != 0 && std::memcmp(b.data() + 2, "LX", 2) != 0)) {
        set_why(why, "no NTWD or NTLX signature");
        return false;
    }
    file.lx = b[2] == 'L';
    file.version = rd16(&b[4]);
    const uint16_t count = rd16(&b[6]);
    file.textures.reserve(std::min<uint64_t>(count, b.size() / kTexHeader));

    uint64_t p = kFileHeader;
    for (uint32_t k = 0; k < count; ++k) {
        if (p + kTexHeader > b.size()) {
            set_why(why, "texture header " + std::to_string(k) + " of " + std::to_string(count) + " at " +
                             std::to_string(p) + " runs past the end of the " + std::to_string(b.size()) +
                             "-byte file");
            return false;
        }
        file.textures.push_back(read_texture(b, p, file.lx, file.version));
        // A header takes at least 48 bytes: a shorter step would read the same bytes again as further
        // textures, up to 65,535 copies of one texture from a file of a few dozen bytes.
        const uint64_t step = file.version == 1 ? rd32(&b[p]) : rd16(&b[p + 12]);
        if (k + 1 < count && step < kTexHeader) {
            set_why(why, "texture header " + std::to_string(k) + " at " + std::to_string(p) + " steps " +
                             std::to_string(step) + " bytes to the next one; a header takes at least 48");
            return false;
        }
        p += step;
    }
    return true;
}

bool nut_size_ok(const NutTexture& t) {
    if (t.format == TexFormat::Unsupported || !t.data) return false;
    uint64_t expected = 0;
    if (t.levels <= 1) {
        expected = nut_level_bytes(t.format, t.width, t.height);
    } else {
        for (uint64_t s : t.level_sizes) expected += s;
    }
    if (t.cube) expected *= 6;
    const uint64_t rounded = (expected + 15) & ~uint64_t{15};
    return t.data_size == expected || t.data_size == rounded;
}

bool nut_load_entries(const std::string& path, std::vector<NutFile>& out, const NutEntryFilter& filter,
                      size_t* count, std::string* why) {
    if (count) *count = 0;
    std::vector<uint8_t> bytes = load(path);
    if (bytes.empty()) {
        set_why(why, "cannot read " + path + " (missing, empty or unreadable)");
        return false;
    }
    if (!is_xmd(bytes)) {
        NutFile file;
        if (!nut_parse(std::move(bytes), file, why)) return false;
        out.push_back(std::move(file));
        return true;
    }

    std::string reason;
    const std::vector<XmdEntry> entries = xmd_entries(bytes, &reason);
    if (entries.empty()) {
        set_why(why, reason.empty() ? "the XMD container lists no entries" : reason);
        return false;
    }
    if (count) *count = entries.size();
    std::vector<XmdEntry> chosen;
    chosen.reserve(entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
        if (!filter || filter(i, entries[i].id)) chosen.push_back(entries[i]);
    std::vector<std::vector<uint8_t>> blobs;
    if (!xmd_unpack(bytes, chosen, blobs, why)) return false;
    for (size_t i = 0; i < blobs.size(); ++i) {
        NutFile file;
        if (!nut_parse(std::move(blobs[i]), file)) continue;  // an entry that is not a NUT is dropped
        file.id = chosen[i].id;
        out.push_back(std::move(file));
    }
    return true;
}

bool nut_load_all(const std::string& path, std::vector<NutFile>& out) { return nut_load_entries(path, out); }

}  // namespace vl
