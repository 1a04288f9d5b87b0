#include "data/nud.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>
#include <utility>

#include "data/files.h"
#include "data/xmd.h"

namespace vl {

// Header (48 bytes): 0 "NDWD"/"NDLX", 4 u32 recorded size, 8 u16 raw8, 10 u16 object count, 12 u16 raw12,
// 14 u16 raw14, 16/20/24/28 u32 sizes of the record, index, vertex and extra vertex areas, 32 4 floats.
// Object record (48 bytes, the k-th at 48 + 48k): 16 4 floats bounds, 32 u32 name offset, 38 u16 raw38,
// 40 i16 bone, 42 u16 polygon count, 44 u32 file offset of the first polygon record.
// Polygon record (48 bytes, consecutive): 0/4/8 u32 offsets into the index, vertex and extra areas,
// 12 u16 vertex count, 14 vertex format (low 4 bits) and bone format (high 4), 15 colour format (low 4)
// and UV set count (high 4), 16 four u32 material offsets (0 = none), 32 u16 index count, 34 primitive,
// 35 raw35.
// Material record: 0 u32 flags, 8 u16 raw8, 10 u16 texture count, 12 u16 blend, 14 raw14, 15 raw15,
// 16 u16 raw16, 18 u16 cull, 32 texture references of 24 bytes (0 u32 id, 12 wrap s, 13 wrap t,
// 15/16/17 filters, 18 anisotropy, 20 float), then parameter records (0 u32 distance to the next, 0 for
// the last; 4 u32 name offset; 11 value count; 16 the values as floats).

static_assert(std::endian::native == std::endian::little, "the readers load little-endian values directly");

namespace {

constexpr uint64_t kHeader = 48;
constexpr uint64_t kRecord = 48;
constexpr uint64_t kTexRef = 24;
constexpr uint64_t kMaterialHeader = 32;
constexpr uint64_t kParamHeader = 16;

uint16_t rd16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
uint32_t rd32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
float rdf(const uint8_t* p) {
    float v;
    std::memcpy(&v, p, 4);
    return v;
}
std::array<float, 4> rd4f(const uint8_t* p) { return {rdf(p), rdf(p + 4), rdf(p + 8), rdf(p + 12)}; }

void set_why(std::string* why, std::string text) {
    if (why) *why = std::move(text);
}

// Position block bytes of a vertex format, 0 for an unknown one.
uint32_t position_bytes(uint32_t vertex_format) {
    switch (vertex_format) {
        case 0: return 16;
        case 1: return 32;
        case 2:
        case 3: return 64;
        case 6: return 20;
        case 7: return 36;
        default: return 0;
    }
}

// Bone block bytes of a bone format; nullopt for an unknown one.
std::optional<uint32_t> bone_bytes(uint32_t bone_format) {
    switch (bone_format) {
        case 0: return 0;
        case 1: return 32;
        case 2: return 16;
        case 4: return 8;
        default: return std::nullopt;
    }
}

struct ColourLayout {
    uint32_t colour = 0;  // bytes of the colour field
    uint32_t uv = 0;      // bytes of one UV set
};
std::optional<ColourLayout> colour_layout(uint32_t colour_format) {
    switch (colour_format) {
        case 0: return ColourLayout{0, 4};
        case 2: return ColourLayout{4, 4};
        case 3: return ColourLayout{4, 8};
        case 4: return ColourLayout{8, 4};
        default: return std::nullopt;
    }
}

// Reads the records of one blob, counting the bytes it reads so that records reused over and over
// (objects sharing polygon tables, polygons sharing materials and names) cannot multiply a small blob.
class Reader {
public:
    explicit Reader(NudModel& m)
        : m_(m), b_(m.bytes.data()), size_(m.bytes.size()), budget_(kNudReadFactor * size_ + kNudReadSlack) {}

    bool fits(uint64_t at, uint64_t n) const { return at <= size_ && n <= size_ - at; }

    // Counts n more bytes read; false once the reads went over the budget.
    bool spend(uint64_t n) {
        read_ += n;
        return read_ <= budget_;
    }
    uint64_t budget() const { return budget_; }

    // The zero-terminated text at the position; "?" when it lies beyond the blob, cut at its end.
    std::string name_at(uint64_t at) {
        if (at >= size_) return "?";
        const uint8_t* p = b_ + at;
        const void* nul = std::memchr(p, 0, size_ - at);
        const size_t n = nul ? static_cast<const uint8_t*>(nul) - p : size_ - at;
        if (!spend(n)) return "?";  // the parse fails at the next check; do not build the text
        return std::string(reinterpret_cast<const char*>(p), n);
    }

    std::optional<NudMaterial> material(uint64_t m) {
        if (!fits(m, kMaterialHeader)) return std::nullopt;
        const uint8_t* h = b_ + m;
        const uint16_t count = rd16(h + 10);
        if (count > kNudMaxTextures || !fits(m + kMaterialHeader, kTexRef * count)) return std::nullopt;
        NudMaterial mat;
        mat.flags = rd32(h);
        mat.raw8 = rd16(h + 8);
        mat.blend = rd16(h + 12);
        mat.raw14 = h[14];
        mat.raw15 = h[15];
        mat.raw16 = rd16(h + 16);
        mat.cull = rd16(h + 18);
        mat.textures.resize(count);
        for (uint16_t i = 0; i < count; ++i) {
            const uint8_t* r = h + kMaterialHeader + kTexRef * i;
            NudTexRef& t = mat.textures[i];
            t.id = rd32(r);
            t.wrap_s = r[12];
            t.wrap_t = r[13];
            t.filter_a = r[15];
            t.filter_b = r[16];
            t.filter_c = r[17];
            t.anisotropy = r[18];
            t.scalar20 = rdf(r + 20);
        }
        read_ += kMaterialHeader + kTexRef * count;

        uint64_t r = m + kMaterialHeader + kTexRef * count;
        for (int i = 0; i < kNudMaxParams && fits(r, kParamHeader); ++i) {
            const uint8_t* p = b_ + r;
            const uint32_t distance = rd32(p);
            const uint32_t name = rd32(p + 4);
            if (distance == 0 && name == 0) break;
            const uint8_t n = std::min(p[11], kNudMaxParamValues);
            std::vector<float> values;
            if (n > 0 && fits(r + kParamHeader, 4 * uint64_t{n})) {
                values.resize(n);
                std::memcpy(values.data(), p + kParamHeader, 4 * size_t{n});
            }
            read_ += kParamHeader + 4 * uint64_t{n};
            mat.params[name_at(m_.name_base + name)] = std::move(values);
            if (distance == 0) break;
            r += distance;
        }
        return mat;
    }

    // The bytes a polygon's geometry decoding will read, when its data lies inside the blob.
    uint64_t geometry_bytes(const NudPoly& poly) const {
        uint32_t a = 0, b = 0;
        nud_strides(poly, a, b);
        const uint64_t n = poly.vertex_count;
        if ((a == 0 && b == 0) || !fits(poly.vertex_at, a * n) || !fits(poly.extra_at, b * n) ||
            !fits(poly.index_at, 2 * uint64_t{poly.index_count}))
            return 0;
        return (a + b) * n + 2 * uint64_t{poly.index_count};
    }

    NudPoly poly(uint64_t at) {
        const uint8_t* r = b_ + at;
        NudPoly poly;
        poly.index_at = m_.index_base + rd32(r);
        poly.vertex_at = m_.vertex_base + rd32(r + 4);
        poly.extra_at = m_.extra_base + rd32(r + 8);
        poly.vertex_count = rd16(r + 12);
        poly.vertex_format = r[14] & 0x0F;
        poly.bone_format = r[14] >> 4;
        poly.colour_format = r[15] & 0x0F;
        poly.uv_count = r[15] >> 4;
        poly.index_count = rd16(r + 32);
        poly.primitive = r[34];
        poly.raw35 = r[35];
        read_ += kRecord + geometry_bytes(poly);
        for (int slot = 0; slot < 4; ++slot) {
            const uint64_t m = rd32(r + 16 + 4 * slot);
            if (m == 0 || !fits(m, 4)) continue;
            if (auto mat = material(m)) poly.materials.push_back(std::move(*mat));
        }
        return poly;
    }

private:
    NudModel& m_;
    const uint8_t* b_;
    uint64_t size_;
    uint64_t budget_;
    uint64_t read_ = 0;
};

bool over_budget(const Reader& rd, uint64_t size, std::string* why) {
    set_why(why, "the records of the model are reused beyond " + std::to_string(rd.budget()) +
                     " bytes of reads for a " + std::to_string(size) + "-byte model");
    return false;
}

}  // namespace

std::vector<std::vector<uint8_t>> nud_blobs(std::span<const uint8_t> bytes) {
    std::vector<std::vector<uint8_t>> blobs;
    if (is_xmd(bytes)) {
        const std::vector<XmdEntry> entries = xmd_entries(bytes);
        if (!entries.empty()) xmd_unpack(bytes, entries, blobs);
        return blobs;
    }
    uint64_t a = 0;
    while (a + 8 <= bytes.size() && std::memcmp(bytes.data() + a, "NDWD", 4) == 0) {
        const uint64_t size = rd32(bytes.data() + a + 4);
        if (size < kHeader || size > bytes.size() - a) break;
        blobs.emplace_back(bytes.begin() + a, bytes.begin() + (a + size));
        a += (size + 15) & ~uint64_t{15};
    }
    if (blobs.empty()) blobs.emplace_back(bytes.begin(), bytes.end());
    return blobs;
}

bool nud_parse(std::vector<uint8_t> bytes, NudModel& model, std::string* why) {
    model = NudModel{};
    model.bytes = std::move(bytes);
    const uint8_t* b = model.bytes.data();
    const uint64_t size = model.bytes.size();
    if (size < kHeader) {
        set_why(why, "only " + std::to_string(size) + " bytes, a NUD header needs 48");
        return false;
    }
    if (std::memcmp(b, "NDWD", 4) != 0 && std::memcmp(b, "NDLX", 4) != 0) {
        set_why(why, "no NDWD or NDLX signature");
        return false;
    }
    model.file_size = rd32(b + 4);
    model.raw8 = rd16(b + 8);
    const uint16_t objects = rd16(b + 10);
    model.raw12 = rd16(b + 12);
    model.raw14 = rd16(b + 14);
    model.bounds = rd4f(b + 32);
    model.index_base = kHeader + rd32(b + 16);
    model.vertex_base = model.index_base + rd32(b + 20);
    model.extra_base = model.vertex_base + rd32(b + 24);
    model.name_base = model.extra_base + rd32(b + 28);
    model.objects.reserve(std::min<uint64_t>(objects, size / kRecord));

    Reader rd(model);
    for (uint32_t k = 0; k < objects; ++k) {
        const uint64_t at = kHeader + kRecord * k;
        if (!rd.fits(at, kRecord)) {
            set_why(why, "object record " + std::to_string(k) + " of " + std::to_string(objects) +
                             " runs past the end of the " + std::to_string(size) + "-byte model");
            return false;
        }
        const uint8_t* r = b + at;
        NudObject obj;
        obj.bounds = rd4f(r + 16);
        obj.name = rd.name_at(model.name_base + rd32(r + 32));
        obj.raw38 = rd16(r + 38);
        obj.bone = static_cast<int16_t>(rd16(r + 40));
        const uint16_t polys = rd16(r + 42);
        const uint64_t first = rd32(r + 44);
        if (!rd.spend(kRecord)) return over_budget(rd, size, why);
        if (first <= size) obj.polys.reserve(std::min<uint64_t>(polys, (size - first) / kRecord));
        for (uint32_t j = 0; j < polys; ++j) {
            const uint64_t pr = first + kRecord * j;
            if (!rd.fits(pr, kRecord)) {
                set_why(why, "polygon record " + std::to_string(j) + " of object " + std::to_string(k) +
                                 " runs past the end of the " + std::to_string(size) + "-byte model");
                return false;
            }
            obj.polys.push_back(rd.poly(pr));
            if (!rd.spend(0)) return over_budget(rd, size, why);
        }
        model.objects.push_back(std::move(obj));
    }
    return true;
}

void nud_strides(const NudPoly& poly, uint32_t& a, uint32_t& b) {
    a = b = 0;
    const uint32_t position = position_bytes(poly.vertex_format);
    const auto bones = bone_bytes(poly.bone_format);
    const auto colour = colour_layout(poly.colour_format);
    if (position == 0 || !bones || !colour) return;
    a = poly.uv_count * colour->uv + colour->colour + (poly.bone_format == 0 ? position : 0);
    b = poly.bone_format != 0 ? position + *bones : 0;
}

namespace {

// half_to_float of every 16-bit pattern, made once: models decode millions of halves.
const float* half_table() {
    static const std::vector<float> table = [] {
        std::vector<float> t(65536);
        for (uint32_t h = 0; h < 65536; ++h) t[h] = half_to_float(static_cast<uint16_t>(h));
        return t;
    }();
    return table.data();
}

struct VertexLayout {
    uint32_t a = 0, b = 0;  // strides
    bool bones = false;
    uint32_t colour_at = 0;  // in the stride-A record
    uint32_t colour_bytes = 0;
    uint32_t uv_at = 0;
    uint32_t uv_bytes = 0;
    uint32_t uvs = 0;  // sets decoded (at most 2)
    bool float_uv = false;
};

// The vertex format is a template argument so that the per-vertex work has no format branches.
template <uint32_t VF>
void decode_vertices(const uint8_t* rec_a, const uint8_t* rec_b, uint32_t count, const VertexLayout& l, Vertex* out) {
    const float* half = half_table();
    auto h3 = [half](const uint8_t* p) {
        return std::array<float, 3>{half[rd16(p)], half[rd16(p + 2)], half[rd16(p + 4)]};
    };
    for (uint32_t i = 0; i < count; ++i, rec_a += l.a, rec_b += l.b) {
        Vertex& v = out[i];
        const uint8_t* p = l.bones ? rec_b : rec_a;
        v.position = {rdf(p), rdf(p + 4), rdf(p + 8)};
        if constexpr (VF == 0) {
            v.normal = {0.0f, 1.0f, 0.0f};
        } else if constexpr (VF <= 3) {
            v.normal = {rdf(p + 16), rdf(p + 20), rdf(p + 24)};
        } else {
            v.normal = h3(p + 12);
        }
        if constexpr (VF == 7) {
            v.tangent = h3(p + 20);
            v.bitangent = h3(p + 28);
        } else {
            v.tangent = {};
            v.bitangent = {};
        }
        v.colour = l.colour_bytes ? rd32(rec_a + l.colour_at) : 0xFFFFFFFFu;
        const uint8_t* uv = rec_a + l.uv_at;
        v.uv0 = {};
        v.uv1 = {};
        if (l.float_uv) {
            if (l.uvs >= 1) v.uv0 = {rdf(uv), rdf(uv + 4)};
            if (l.uvs >= 2) v.uv1 = {rdf(uv + 8), rdf(uv + 12)};
        } else {
            if (l.uvs >= 1) v.uv0 = {half[rd16(uv)], half[rd16(uv + 2)]};
            if (l.uvs >= 2) v.uv1 = {half[rd16(uv + 4)], half[rd16(uv + 6)]};
        }
    }
}

void decode_vertices(const uint8_t* blob, const NudPoly& poly, uint32_t a, uint32_t b, Vertex* out) {
    VertexLayout l;
    l.a = a;
    l.b = b;
    l.bones = poly.bone_format != 0;
    const ColourLayout colour = *colour_layout(poly.colour_format);
    l.colour_at = l.bones ? 0 : position_bytes(poly.vertex_format);
    l.colour_bytes = colour.colour;
    l.uv_at = l.colour_at + colour.colour;
    l.uv_bytes = colour.uv;
    l.uvs = std::min<uint32_t>(poly.uv_count, 2);
    l.float_uv = poly.colour_format == 3;
    const uint8_t* rec_a = blob + poly.vertex_at;
    const uint8_t* rec_b = l.bones ? blob + poly.extra_at : nullptr;
    const uint32_t n = poly.vertex_count;
    switch (poly.vertex_format) {
        case 0: decode_vertices<0>(rec_a, rec_b, n, l, out); break;
        case 1: decode_vertices<1>(rec_a, rec_b, n, l, out); break;
        case 2:
        case 3: decode_vertices<2>(rec_a, rec_b, n, l, out); break;
        case 6: decode_vertices<6>(rec_a, rec_b, n, l, out); break;
        case 7: decode_vertices<7>(rec_a, rec_b, n, l, out); break;
        default: break;  // unusable: refused before
    }
}

// Triangles of the index data; returns one past the largest index emitted (0 for none).
uint32_t decode_indices(const uint8_t* at, uint32_t count, bool list, std::vector<uint32_t>& out) {
    out.resize(list ? count / 3 * 3 : 3 * size_t{count > 2 ? count - 2 : 0});
    uint32_t* o = out.data();
    uint32_t top = 0;
    if (list) {
        for (uint32_t i = 0; i + 3 <= count; i += 3) {
            const uint32_t x = rd16(at + 2 * i), y = rd16(at + 2 * i + 2), z = rd16(at + 2 * i + 4);
            *o++ = x;
            *o++ = y;
            *o++ = z;
            top = std::max({top, x + 1, y + 1, z + 1});
        }
        return top;
    }
    uint32_t pos = 0, w0 = 0, w1 = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t c = rd16(at + 2 * i);
        if (c == kNudStripRestart) {
            pos = 0;
            continue;
        }
        // A skipped (degenerate) triangle still counts for the alternation of the winding.
        if (pos >= 2 && w0 != w1 && w1 != c && w0 != c) {
            const bool odd = pos & 1;
            *o++ = odd ? w1 : w0;
            *o++ = odd ? w0 : w1;
            *o++ = c;
            top = std::max({top, w0 + 1, w1 + 1, c + 1});
        }
        w0 = w1;
        w1 = c;
        ++pos;
    }
    out.resize(static_cast<size_t>(o - out.data()));
    return top;
}

}  // namespace

bool nud_geometry(const NudModel& model, const NudPoly& poly, std::vector<Vertex>& vertices,
                  std::vector<uint32_t>& indices, std::string* why) {
    uint32_t a = 0, b = 0;
    nud_strides(poly, a, b);
    if (a == 0 && b == 0) {
        set_why(why, "unusable polygon (vertex format " + std::to_string(poly.vertex_format) + ", bone format " +
                         std::to_string(poly.bone_format) + ", colour format " +
                         std::to_string(poly.colour_format) + ")");
        return false;
    }
    const uint64_t size = model.bytes.size();
    const uint64_t n = poly.vertex_count;
    auto inside = [size](uint64_t at, uint64_t len) { return at <= size && len <= size - at; };
    if (!inside(poly.vertex_at, a * n) || (b != 0 && !inside(poly.extra_at, b * n)) ||
        !inside(poly.index_at, 2 * uint64_t{poly.index_count})) {
        set_why(why, "polygon data lies outside the " + std::to_string(size) + "-byte model");
        return false;
    }
    vertices.resize(n);
    decode_vertices(model.bytes.data(), poly, a, b, vertices.data());
    const uint32_t top = decode_indices(model.bytes.data() + poly.index_at, poly.index_count,
                                        poly.primitive & kNudTriangleList, indices);
    if (top > poly.vertex_count) {
        set_why(why, "index " + std::to_string(top - 1) + " is not below the vertex count " + std::to_string(n));
        return false;
    }
    return true;
}

bool nud_bones(const NudModel& model, const NudPoly& poly, std::vector<uint8_t>& bones) {
    uint32_t a = 0, b = 0;
    nud_strides(poly, a, b);
    const uint64_t size = model.bytes.size();
    const uint64_t n = poly.vertex_count;
    if (poly.bone_format != 1 || b == 0 || poly.extra_at > size || b * n > size - poly.extra_at) return false;
    const uint32_t position = position_bytes(poly.vertex_format);
    bones.resize(n);
    const uint8_t* p = model.bytes.data() + poly.extra_at + position;
    for (uint64_t i = 0; i < n; ++i, p += b) bones[i] = *p;
    return true;
}

int nud_check(const NudModel& model) {
    int problems = model.file_size != model.bytes.size() ? 1 : 0;
    for (const NudObject& obj : model.objects) {
        for (const NudPoly& poly : obj.polys) {
            uint32_t a = 0, b = 0;
            nud_strides(poly, a, b);
            const uint64_t n = poly.vertex_count;
            const bool unusable = a == 0 && b == 0;
            const bool a_over = poly.vertex_at + a * n > model.extra_base;
            const bool b_over = poly.bone_format != 0 && poly.extra_at + b * n > model.name_base;
            if (unusable || a_over || b_over) ++problems;
        }
    }
    return problems;
}

}  // namespace vl
