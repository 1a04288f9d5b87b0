// Container readers against a plain copy of the same bytes, timed side by side in each iteration:
// - NUT: parsing a 64-texture file (every format, mip chains, cube maps) of about 12 MB; texture data
//   stays in place, so the parse should cost a tiny fraction of copying the file once;
// - NUD: parsing a 200,000-vertex model (four layouts, strips with restarts, materials) and decoding
//   every polygon's vertices and triangles into Vertex records and 32-bit indices.
// x_memcpy is the reader's time divided by the time of one memcpy of the file's bytes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>

#include "data/nud.h"
#include "data/nut.h"
#include "fixtures/nud_writer.h"
#include "fixtures/nut_writer.h"

namespace {

using Clock = std::chrono::steady_clock;
using vl::test::Bytes;

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

Bytes big_nut() {
    vl::test::NutSpec spec;
    const uint8_t codes[] = {vl::test::kNutBc1, vl::test::kNutBc3, vl::test::kNutRgba, vl::test::kNutCode14};
    for (uint32_t i = 0; i < 64; ++i) {
        const uint16_t size = static_cast<uint16_t>(i % 8 == 0 ? 512 : 128);
        spec.textures.push_back(vl::test::nut_texture(i, codes[i % 4], size, size, 8, i % 16 == 5));
    }
    return vl::test::make_nut(spec);
}

vl::test::NudPolySpec big_poly(uint8_t vf, uint8_t bf, uint8_t cf, uint8_t uvs, uint32_t seed) {
    vl::test::NudPolySpec p;
    p.vertex_format = vf;
    p.bone_format = bf;
    p.colour_format = cf;
    p.uv_count = uvs;
    p.list = false;
    const int side = 250;  // a 250 x 200 grid: 50,000 vertices
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < side; ++x) {
            vl::test::NudVertexSpec v;
            v.position = {float(x), float(y), float(seed)};
            v.normal = {0, 1, 0};
            v.tangent = {1, 0, 0};
            v.bitangent = {0, 0, 1};
            v.uvs = {{x / 256.0f, y / 256.0f}, {0.5f, 0.5f}};
            v.bone = static_cast<uint32_t>(x % 8);
            p.vertices.push_back(v);
        }
    }
    // Row strips joined by restarts, as long as the 16-bit index count allows.
    for (int y = 0; y + 1 < 200 && p.indices.size() + 2 * side + 1 <= 65535; ++y) {
        for (int x = 0; x < side; ++x) {
            p.indices.push_back(static_cast<uint16_t>(y * side + x));
            p.indices.push_back(static_cast<uint16_t>((y + 1) * side + x));
        }
        p.indices.push_back(vl::kNudStripRestart);
    }
    vl::test::NudMaterialSpec m;
    m.textures = {{seed, 1, 1, 2, 2, 3, 4, 1.0f}};
    m.params = {{"NU_colorSamplerUV", {1, 1, 0, 0}}, {"NU_fresnelColor", {1, 1, 1, 1}}};
    p.materials = {m};
    return p;
}

Bytes big_nud() {
    vl::test::NudSpec spec;
    spec.objects = {{"body", -1, {}, 0, {big_poly(1, 0, 2, 2, 1)}},
                    {"glass", -1, {}, 0, {big_poly(7, 0, 2, 1, 2)}},
                    {"skin", 3, {}, 0, {big_poly(6, 1, 3, 1, 3)}},
                    {"trim", -1, {}, 0, {big_poly(3, 0, 4, 2, 4)}}};
    return vl::test::make_nud(spec);
}

// One memcpy of the bytes into a buffer of their size, already touched.
double memcpy_seconds(const Bytes& from, Bytes& to) {
    const auto t0 = Clock::now();
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::ClobberMemory();
    return seconds_since(t0);
}

void BM_NutParse64Textures(benchmark::State& state) {
    Bytes bytes = big_nut();
    Bytes copy(bytes.size(), 1);
    double parse_s = 0, copy_s = 0;
    size_t textures = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        vl::NutFile file;
        if (!vl::nut_parse(std::move(bytes), file)) state.SkipWithError("the NUT did not parse");
        textures = file.textures.size();
        const double s = seconds_since(t0);
        bytes = std::move(file.bytes);  // the same buffer again for the next round
        parse_s += s;
        copy_s += memcpy_seconds(bytes, copy);
        state.SetIterationTime(s);
    }
    state.counters["file_MB"] = static_cast<double>(bytes.size()) / 1e6;
    state.counters["textures"] = static_cast<double>(textures);
    state.counters["x_memcpy"] = parse_s / copy_s;
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_NutParse64Textures)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_NudParseAndDecode200kVertices(benchmark::State& state) {
    Bytes bytes = big_nud();
    Bytes copy(bytes.size(), 1);
    std::vector<vl::Vertex> vertices;
    std::vector<uint32_t> indices;
    double work_s = 0, copy_s = 0;
    uint64_t vertex_count = 0, triangle_count = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        vl::NudModel model;
        if (!vl::nud_parse(std::move(bytes), model)) state.SkipWithError("the NUD did not parse");
        vertex_count = triangle_count = 0;
        for (const vl::NudObject& obj : model.objects) {
            for (const vl::NudPoly& poly : obj.polys) {
                if (!vl::nud_geometry(model, poly, vertices, indices)) state.SkipWithError("a polygon did not decode");
                benchmark::DoNotOptimize(vertices.data());
                benchmark::DoNotOptimize(indices.data());
                vertex_count += vertices.size();
                triangle_count += indices.size() / 3;
            }
        }
        const double s = seconds_since(t0);
        bytes = std::move(model.bytes);
        work_s += s;
        copy_s += memcpy_seconds(bytes, copy);
        state.SetIterationTime(s);
    }
    state.counters["file_MB"] = static_cast<double>(bytes.size()) / 1e6;
    state.counters["vertices"] = static_cast<double>(vertex_count);
    state.counters["triangles"] = static_cast<double>(triangle_count);
    state.counters["x_memcpy"] = work_s / copy_s;
    state.counters["Mvertices_per_s"] =
        benchmark::Counter(static_cast<double>(vertex_count) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_NudParseAndDecode200kVertices)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
