// Reads a container the way its users do and reports the first broken invariant ("" when none). Shared by
// the robustness loops of the tests and the libFuzzer targets; out-of-bounds reads are left to the
// sanitizers to catch.
#pragma once

#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "data/nud.h"
#include "data/nut.h"
#include "data/xmd.h"

namespace vl::test {

// Where the walks put the bytes they read, so that the reads are not optimised away.
inline volatile uint64_t g_walk_sink = 0;

inline std::string walk_xmd(std::span<const uint8_t> bytes) {
    const std::vector<XmdEntry> entries = xmd_entries(bytes);
    for (const XmdEntry& e : entries) {
        if (e.offset > bytes.size() || e.size > bytes.size() - e.offset) return "entry outside the file";
        if (e.size) g_walk_sink = g_walk_sink + bytes[e.offset] + bytes[e.offset + e.size - 1];
    }
    std::vector<std::vector<uint8_t>> copies;
    if (xmd_unpack(bytes, entries, copies) && copies.size() != entries.size()) return "unpack lost entries";
    return "";
}

inline std::string walk_nut(std::vector<uint8_t> bytes);

// An XMD container of NUT files, as the texture loader reads it.
inline std::string walk_xmd_of_nut(std::span<const uint8_t> bytes) {
    std::string broken = walk_xmd(bytes);
    std::vector<std::vector<uint8_t>> copies;
    if (!broken.empty() || !xmd_unpack(bytes, xmd_entries(bytes), copies)) return broken;
    for (std::vector<uint8_t>& copy : copies)
        if (!(broken = walk_nut(std::move(copy))).empty()) return broken;
    return "";
}

inline std::string walk_nut(std::vector<uint8_t> bytes) {
    NutFile file;
    nut_parse(std::move(bytes), file);
    const uint8_t* begin = file.bytes.data();
    const uint64_t size = file.bytes.size();
    for (const NutTexture& t : file.textures) {
        nut_size_ok(t);
        if (t.levels < 1 || t.level_sizes.empty()) return "texture without levels";
        if (!t.data) {
            if (t.data_size) return "data size without data";
            continue;
        }
        if (t.data < begin || t.data > begin + size || t.data_size > uint64_t(begin + size - t.data))
            return "texture data outside the file";
        if (t.data_size) g_walk_sink = g_walk_sink + t.data[0] + t.data[t.data_size - 1];
    }
    return "";
}

inline std::string walk_nud_model(std::vector<uint8_t> blob) {
    NudModel model;
    nud_parse(std::move(blob), model);
    nud_check(model);
    std::vector<Vertex> vertices;
    std::vector<uint32_t> indices;
    std::vector<uint8_t> bones;
    for (const NudObject& obj : model.objects) {
        for (const NudPoly& poly : obj.polys) {
            for (const NudMaterial& m : poly.materials) {
                if (m.textures.size() > kNudMaxTextures) return "more than 16 texture references";
                if (m.params.size() > kNudMaxParams) return "more than 32 parameters";
                for (const auto& [name, values] : m.params)
                    if (values.size() > kNudMaxParamValues) return "more than 16 parameter values";
            }
            if (nud_geometry(model, poly, vertices, indices)) {
                if (vertices.size() != poly.vertex_count) return "vertex count differs";
                if (indices.size() % 3) return "indices are not whole triangles";
                for (uint32_t i : indices)
                    if (i >= vertices.size()) return "index beyond the vertices accepted";
            }
            if (nud_bones(model, poly, bones) && bones.size() != poly.vertex_count) return "bone count differs";
        }
    }
    return "";
}

inline std::string walk_nud(std::span<const uint8_t> bytes) {
    for (std::vector<uint8_t>& blob : nud_blobs(bytes)) {
        std::string broken = walk_nud_model(std::move(blob));
        if (!broken.empty()) return broken;
    }
    return "";
}

// Calls fn with every truncation of a valid file (0 .. size-1 bytes), then with `copies` damaged copies
// made by a generator seeded with `seed`: a few bytes set at random, or a 16- or 32-bit field overwritten
// with a value that tends to break size arithmetic.
template <class Fn>
void for_each_damaged_copy(const std::vector<uint8_t>& good, int copies, uint32_t seed, Fn&& fn) {
    for (size_t n = 0; n < good.size(); ++n) fn(std::vector<uint8_t>(good.begin(), good.begin() + n));
    if (good.size() < 4) return;
    std::mt19937 rng(seed);
    auto pick = [&](uint64_t n) { return std::uniform_int_distribution<uint64_t>(0, n - 1)(rng); };
    const uint32_t size = static_cast<uint32_t>(good.size());
    const uint32_t nasty[] = {0, 1, 2, 3, 4, 15, 16, 17, 47, 48, 0x7F, 0x80, 0xFF, 0xFFFF, 0x10000, 0x7FFFFFFF,
                              0x80000000, 0xFFFFFFF0, 0xFFFFFFFF, size - 1, size, size + 1, size / 2};
    for (int i = 0; i < copies; ++i) {
        std::vector<uint8_t> b = good;
        const int changes = 1 + static_cast<int>(pick(4));
        for (int c = 0; c < changes; ++c) {
            if (pick(2) == 0) {
                b[pick(b.size())] = static_cast<uint8_t>(pick(256));
                continue;
            }
            const uint64_t at = pick(b.size() - 3) & ~uint64_t{1};
            const uint32_t v = nasty[pick(std::size(nasty))];
            const int width = pick(2) ? 4 : 2;
            for (int k = 0; k < width && at + k < b.size(); ++k) b[at + k] = static_cast<uint8_t>(v >> (8 * k));
        }
        if (pick(8) == 0) b.resize(pick(b.size()));
        fn(std::move(b));
    }
}

}  // namespace vl::test
