// NUD models: objects of polygons with materials (texture references and named parameters), vertex and
// index data in areas of the blob. nud_parse reads the records; nud_geometry decodes one polygon's vertices
// and triangles straight from the blob the model owns; nud_bones extracts per-vertex bone numbers.
//
// Blob layout (little-endian), a 48-byte header, then the areas one after another: the record area
// (object, polygon and material records) from 48, the index area, the vertex area, the extra vertex area
// and the name area (zero-terminated names up to the end). Record layouts are described in nud.cpp.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace vl {

// One texture reference of a material (16 bytes).
struct NudTexRef {
    uint32_t id = 0;  // the NUT texture id
    uint8_t wrap_s = 0;
    uint8_t wrap_t = 0;
    uint8_t filter_a = 0;
    uint8_t filter_b = 0;
    uint8_t filter_c = 0;
    uint8_t anisotropy = 0;
    float scalar20 = 0;
};
static_assert(sizeof(NudTexRef) == 16 && offsetof(NudTexRef, wrap_s) == 4 && offsetof(NudTexRef, anisotropy) == 9 &&
              offsetof(NudTexRef, scalar20) == 12);

constexpr uint16_t kNudMaxTextures = 16;
constexpr int kNudMaxParams = 32;
constexpr uint8_t kNudMaxParamValues = 16;

// The material of a polygon; the renderer interprets the header values.
struct NudMaterial {
    uint32_t flags = 0;
    uint16_t raw8 = 0;
    uint16_t blend = 0;
    uint16_t raw16 = 0;
    uint16_t cull = 0;
    uint8_t raw14 = 0;
    uint8_t raw15 = 0;
    std::vector<NudTexRef> textures;                      // at most 16
    std::map<std::string, std::vector<float>> params;     // named parameters, at most 16 values each
};

constexpr uint8_t kNudTriangleList = 0x40;  // primitive byte: set for a triangle list, clear for a strip
constexpr uint16_t kNudStripRestart = 0xFFFF;

struct NudPoly {
    uint64_t index_at = 0;   // absolute file offsets: area base plus the record's offset
    uint64_t vertex_at = 0;  // stride-A records
    uint64_t extra_at = 0;   // stride-B records (with bones)
    uint32_t vertex_count = 0;
    uint32_t index_count = 0;
    uint32_t vertex_format = 0;
    uint32_t bone_format = 0;
    uint32_t uv_count = 0;
    uint32_t colour_format = 0;
    uint8_t primitive = 0;
    uint8_t raw35 = 0;
    std::vector<NudMaterial> materials;  // up to four, in slot order
};

struct NudObject {
    std::string name;
    int16_t bone = 0;
    std::array<float, 4> bounds{};
    uint16_t raw38 = 0;
    std::vector<NudPoly> polys;
};

struct NudModel {
    std::vector<uint8_t> bytes;  // the blob, owned
    uint32_t file_size = 0;      // as recorded in the header
    uint16_t raw8 = 0;
    uint16_t raw12 = 0;
    uint16_t raw14 = 0;
    std::array<float, 4> bounds{};
    uint64_t index_base = 0;
    uint64_t vertex_base = 0;
    uint64_t extra_base = 0;
    uint64_t name_base = 0;
    std::vector<NudObject> objects;
};

// A decoded vertex (68 bytes, the layout of the vertex buffers made from it).
struct Vertex {
    std::array<float, 3> position{};
    std::array<float, 3> normal{};  // (0, 1, 0) when the polygon stores none
    uint32_t colour = 0;            // bytes as stored; opaque white when the polygon stores none
    std::array<float, 2> uv0{};
    std::array<float, 2> uv1{};
    std::array<float, 3> tangent{};
    std::array<float, 3> bitangent{};
};
static_assert(sizeof(Vertex) == 68 && offsetof(Vertex, normal) == 12 && offsetof(Vertex, colour) == 24 &&
              offsetof(Vertex, uv0) == 28 && offsetof(Vertex, uv1) == 36 && offsetof(Vertex, tangent) == 44 &&
              offsetof(Vertex, bitangent) == 56);

// The NUD blobs of a file in file order: the entries of an XMD container (each inflated when gzip data),
// else "NDWD" models stored back to back (each sized by its header, the next starting on a 16-byte
// boundary), else the whole input as one blob.
std::vector<std::vector<uint8_t>> nud_blobs(std::span<const uint8_t> bytes);

// Records decoded from one model would be read more than this many times the blob's size (plus the
// slack) only when records are reused over and over; such a model is refused rather than multiplied.
constexpr uint64_t kNudReadFactor = 16;
constexpr uint64_t kNudReadSlack = uint64_t{4} << 20;

// Parses one blob, which the model takes over (its earlier content is released). True when every object
// and polygon record fitted; a table cut short gives false with the complete objects before it. A
// damaged material is dropped from its polygon. The reason for false goes to why when given.
bool nud_parse(std::vector<uint8_t> bytes, NudModel& model, std::string* why = nullptr);

// The two record strides of a polygon (both 0 when a format is unknown and the polygon is unusable).
void nud_strides(const NudPoly& poly, uint32_t& a, uint32_t& b);

// Decodes the polygon's vertices and its triangles (three indices each; strips turned into triangles).
// False when the polygon is unusable or its data lies outside the blob (the vectors are then not
// touched), or when an index is not below the vertex count (the vectors stay filled).
bool nud_geometry(const NudModel& model, const NudPoly& poly, std::vector<Vertex>& vertices,
                  std::vector<uint32_t>& indices, std::string* why = nullptr);

// One bone number byte per vertex, for bone format 1 with its records inside the blob; false otherwise.
bool nud_bones(const NudModel& model, const NudPoly& poly, std::vector<uint8_t>& bones);

// The number of problems found: a recorded file size that differs from the blob's, and every polygon that
// is unusable or whose records run past the start of the next area.
int nud_check(const NudModel& model);

}  // namespace vl
