// Writes a starting corpus for the fuzz targets into <folder>/{xmd,nut,nud}: small valid files of every
// texture format and vertex layout, made by the test writers.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "fixtures/nud_writer.h"
#include "fixtures/nut_writer.h"
#include "fixtures/xmd_writer.h"

namespace {

using namespace vl::test;

void save(const std::string& folder, const std::string& name, const Bytes& bytes) {
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

NudPolySpec poly(uint8_t vf, uint8_t bf, uint8_t cf, uint8_t uvs, bool list) {
    NudPolySpec p;
    p.vertex_format = vf;
    p.bone_format = bf;
    p.colour_format = cf;
    p.uv_count = uvs;
    p.list = list;
    for (int i = 0; i < 4; ++i) {
        NudVertexSpec v;
        v.position = {float(i), float(-i), 0.5f};
        v.uvs = {{0.5f, 0.25f}, {1, 1}};
        v.bone = static_cast<uint32_t>(i);
        p.vertices.push_back(v);
    }
    p.indices = list ? std::vector<uint16_t>{0, 1, 2, 1, 2, 3} : std::vector<uint16_t>{0, 1, 2, 3, 0xFFFF, 3, 2, 1};
    NudMaterialSpec m;
    m.textures = {{0x10, 1, 1, 2, 2, 3, 4, 1.0f}};
    m.params = {{"NU_a", {1, 2, 3, 4}}, {"NU_b", {0.5f}}};
    p.materials = {m};
    return p;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds <corpus folder>\n");
        return 2;
    }
    const std::string root = argv[1];
    int n = 0;
    for (uint16_t version : {1, 2}) {
        for (bool lx : {false, true}) {
            NutSpec spec{lx, version, {}, {}};
            for (uint8_t code : {kNutBc1, kNutBc2, kNutBc3, kNutRgba, kNutCode14})
                spec.textures.push_back(nut_texture(code, code, 8, 4, 2));
            spec.textures.push_back(nut_texture(std::nullopt, kNutBc1, 4, 4, 1, true));
            save(root + "/nut", "nut" + std::to_string(n++), make_nut(spec));
        }
    }
    std::vector<Bytes> models;
    for (uint8_t vf : {0, 1, 2, 3, 6, 7}) {
        NudSpec spec;
        spec.lx = vf == 3;
        for (uint8_t bf : {0, 1, 2, 4})
            for (uint8_t cf : {0, 2, 3, 4})
                spec.objects.push_back({"o" + std::to_string(bf) + std::to_string(cf), -1, {}, 0,
                                        {poly(vf, bf, cf, static_cast<uint8_t>(cf % 3), (bf + cf) % 2 == 0)}});
        models.push_back(make_nud(spec));
        save(root + "/nud", "nud" + std::to_string(vf), models.back());
    }
    save(root + "/nud", "pair", nud_back_to_back({models[0], models[1]}));
    const Bytes container = make_xmd({{models[1], xmd_id(1, 3), true}, {models[4], 2, false}});
    save(root + "/nud", "xmd", container);
    save(root + "/xmd", "nud", container);
    save(root + "/xmd", "plain", make_xmd(XmdSpec{{{to_bytes("abc"), 1}, {to_bytes("defgh"), 2}}, false, 0}));
    return 0;
}
