/*
 * Writes small NUD models into memory from plain specs, reads them back and compares the result
 * with the spec. The writer also fills a layout with the offsets of what it wrote, and the damage
 * tests patch bytes at those offsets before parsing. Parsing comes first, because nud_geometry,
 * nud_bones and nud_check work on the parsed model and its polygons. The split is part of what is
 * tested: bad record tables fail the parse, while bad geometry offsets are reported when the
 * geometry is asked for. A second group of tests covers nud_blobs, which cuts one input into the
 * models it holds.
 */
#include "data/nud.h"

#include <gtest/gtest.h>

#include <cstring>

#include "fixtures/nud_writer.h"
#include "fixtures/xmd_writer.h"
#include "fuzz/container_walk.h"

namespace vl {
namespace {

using test::Bytes;
using test::NudMaterialSpec;
using test::NudObjectSpec;
using test::NudPolySpec;
using test::NudSpec;
using test::NudVertexSpec;

// Vertex values that halves hold exactly, different for every vertex.
NudVertexSpec vertex(int i) {
    NudVertexSpec v;
    // The index i stays small in these tests (0 to 3), and the factors are multiples of 1/8, which
    // is why a half loses nothing and the comparisons can be exact.
    v.position = {i + 0.5f, -2.0f * i, 3.25f};
    v.normal = {0.5f, -1.0f, 0.25f * i};
    v.tangent = {1.0f, 0.0f, 0.5f + i};
    v.bitangent = {0.0f, -1.0f, 0.125f};
    // Vertex 2 gets the bytes 2, 12, 22 up to 72. The layout test compares the first four of the
    // eight.
    for (int k = 0; k < 8; ++k) v.colour[k] = static_cast<uint8_t>(10 * k + i);
    v.uvs = {{0.25f * i, 0.5f}, {1.5f, -0.75f * i}, {3.0f, 3.0f}};
    // The bone number needs more than one byte. nud_bones is expected to give 0, 1, 2 for 0x300,
    // 0x301, 0x302, so what comes back is the low byte.
    v.bone = 0x300 + i;
    return v;
}

// The defaults are one valid layout with everything in stride A, so a test names only the formats
// it cares about. Formats the reader cannot use may be passed too; the writer still makes a file
// of them.
NudPolySpec triangle(uint8_t vf = 1, uint8_t bf = 0, uint8_t cf = 2, uint8_t uvs = 1) {
    NudPolySpec p;
    p.vertex_format = vf;
    p.bone_format = bf;
    p.colour_format = cf;
    p.uv_count = uvs;
    p.vertices = {vertex(0), vertex(1), vertex(2)};
    p.indices = {0, 1, 2};
    return p;
}

// Returns the model even when a refusal is expected, so that a caller can look at what was read
// before the fault. The check is an EXPECT because a gtest ASSERT needs a function that returns
// void.
NudModel parsed(const Bytes& bytes, bool expect_ok = true) {
    NudModel m;
    std::string why;
    EXPECT_EQ(nud_parse(bytes, m, &why), expect_ok) << why;
    return m;
}

// The file bytes are a temporary that is gone when this returns. Later nud_geometry calls get
// nothing but the model and a polygon, so the model has to hold the vertex and index data itself.
NudModel one_poly_model(const NudPolySpec& p) {
    NudSpec spec;
    spec.objects = {{.name = "mesh", .polys = {p}}};
    return parsed(test::make_nud(spec));
}

TEST(NudReader, Strides) {
    struct Case {
        uint32_t vf, bf, cf, uvs, a, b;
    };
    // Each row is vertex format, bone format, colour format, UV sets, then the expected strides A
    // and B. One zero is legitimate: {7, 2, 0, 0} has neither colour nor UVs, so A is 0 and B is
    // 52. Zero in both marks a layout that cannot be used, as for vertex formats 4 and 5, bone
    // format 3 and colour formats 1 and 5.
    const Case cases[] = {
        {1, 0, 2, 2, 44, 0},   // 2 x 4 + 4 + 32
        {1, 1, 2, 2, 12, 64},  // colour and UVs in A; position block and bone block in B
        {0, 0, 0, 0, 16, 0},   {0, 0, 0, 1, 20, 0},  {2, 0, 3, 1, 76, 0},  {3, 0, 4, 3, 84, 0},
        {6, 0, 2, 1, 28, 0},   {7, 0, 2, 2, 48, 0},  {7, 2, 0, 0, 0, 52},  {6, 4, 3, 2, 20, 28},
        {5, 0, 2, 1, 0, 0},    {4, 0, 2, 1, 0, 0},   {1, 3, 2, 1, 0, 0},   {1, 0, 1, 1, 0, 0},
        {1, 0, 5, 1, 0, 0},
    };
    for (const Case& c : cases) {
        NudPoly p;
        p.vertex_format = c.vf;
        p.bone_format = c.bf;
        p.colour_format = c.cf;
        p.uv_count = c.uvs;
        // Starting from 99 shows that both results are written, also where the expected stride is
        // 0.
        uint32_t a = 99, b = 99;
        nud_strides(p, a, b);
        EXPECT_EQ(a, c.a) << c.vf << "/" << c.bf << "/" << c.cf << "/" << c.uvs;
        EXPECT_EQ(b, c.b) << c.vf << "/" << c.bf << "/" << c.cf << "/" << c.uvs;
    }
}

// Every vertex format, bone format, colour format and UV set count decodes to what was written.
TEST(NudReader, DecodesEveryVertexLayout) {
    // The lists leave out the codes for which the stride test expects 0 and 0. What remains is 6 x
    // 4 x 4 x 4 = 384 layouts, each written and parsed on its own.
    for (uint8_t vf : {0, 1, 2, 3, 6, 7}) {
        for (uint8_t bf : {0, 1, 2, 4}) {
            for (uint8_t cf : {0, 2, 3, 4}) {
                for (uint8_t uvs : {0, 1, 2, 3}) {
                    // The casts to int matter: a uint8_t would be printed as a character, and the
                    // trace is what tells which of the many layouts failed.
                    SCOPED_TRACE(::testing::Message() << "vertex " << int(vf) << " bone " << int(bf) << " colour "
                                                      << int(cf) << " uvs " << int(uvs));
                    const NudModel m = one_poly_model(triangle(vf, bf, cf, uvs));
                    ASSERT_EQ(m.objects.size(), 1u);
                    const NudPoly& poly = m.objects[0].polys.at(0);
                    // A freshly written model must have no problems, so nud_check is also tried
                    // against each of these layouts.
                    EXPECT_EQ(nud_check(m), 0);
                    std::vector<Vertex> v;
                    std::vector<uint32_t> idx;
                    ASSERT_TRUE(nud_geometry(m, poly, v, idx));
                    ASSERT_EQ(v.size(), 3u);
                    EXPECT_EQ(idx, (std::vector<uint32_t>{0, 1, 2}));
                    for (int i = 0; i < 3; ++i) {
                        // triangle() takes its vertices from the same function, so calling it
                        // again gives the values that were written.
                        const NudVertexSpec w = vertex(i);
                        EXPECT_EQ(v[i].position, w.position);
                        const std::array<float, 3> none{}, up{0, 1, 0};
                        // Vertex format 0 stores no normal; the reader fills in one that points up
                        // the y axis.
                        EXPECT_EQ(v[i].normal, vf == 0 ? up : w.normal);
                        // Of the formats tried here, 7 alone brings tangents and bitangents. For
                        // the others zeros are expected, although the spec holds values for them.
                        EXPECT_EQ(v[i].tangent, vf == 7 ? w.tangent : none);
                        EXPECT_EQ(v[i].bitangent, vf == 7 ? w.bitangent : none);
                        // Without a stored colour the vertex is opaque white. With one, the four
                        // bytes are taken in memory order: vertex 1 has 1, 11, 21, 31, which is
                        // 0x1F150B01 on a little-endian machine.
                        uint32_t colour = 0xFFFFFFFFu;
                        if (cf != 0) std::memcpy(&colour, w.colour.data(), 4);
                        EXPECT_EQ(v[i].colour, colour);
                        const std::array<float, 2> zero{};
                        EXPECT_EQ(v[i].uv0, uvs >= 1 ? w.uvs[0] : zero);
                        // With three UV sets the third is written but not compared here. It still
                        // matters, since it lengthens the record and would shift later vertices if
                        // the stride were wrong.
                        EXPECT_EQ(v[i].uv1, uvs >= 2 ? w.uvs[1] : zero);
                    }
                    std::vector<uint8_t> bones;
                    // Formats 2 and 4 also use stride B, yet nud_bones returns false for them
                    // while the geometry decodes. A false result therefore does not mean that the
                    // polygon is broken.
                    EXPECT_EQ(nud_bones(m, poly, bones), bf == 1);
                    if (bf == 1) {
                        EXPECT_EQ(bones, (std::vector<uint8_t>{0, 1, 2}));
                    }
                }
            }
        }
    }
}

TEST(NudReader, Triangles) {
    struct Case {
        const char* what;
        bool list;
        std::vector<uint16_t> indices;
        std::vector<uint32_t> triangles;
        // Rows that leave this out expect success, so the refusals are the ones that spell it.
        bool ok = true;
    };
    // In a strip each odd triangle swaps its first two corners to keep the winding: 0, 1, 2, 3
    // gives (0, 1, 2) and then (2, 1, 3). Skipped triangles still count for that parity. In 0, 1,
    // 1, 2, 3 the first two are degenerate, so 1, 2, 3 is the third and is not swapped. A restart
    // begins the count anew. In a list, indices left over after the last full triple are dropped.
    const Case cases[] = {
        {"strip with restart", false, {0, 1, 2, 3, 0xFFFF, 4, 5, 6}, {0, 1, 2, 2, 1, 3, 4, 5, 6}},
        {"degenerates keep the parity", false, {0, 1, 1, 2, 3}, {1, 2, 3}},
        {"restart first and twice", false, {0xFFFF, 0, 1, 2, 0xFFFF, 0xFFFF, 3, 4}, {0, 1, 2}},
        {"strip of two", false, {0, 1}, {}},
        {"list of seven", true, {0, 1, 2, 3, 4, 5, 6}, {0, 1, 2, 3, 4, 5}},
        {"list keeps degenerates", true, {1, 1, 2}, {1, 1, 2}},
        {"index equal to the vertex count", true, {0, 1, 7}, {0, 1, 7}, false},
        {"strip index equal to the vertex count", false, {5, 6, 7}, {5, 6, 7}, false},
        {"a skipped triangle may hold any index", false, {7, 7, 0, 0xFFFF, 0, 1, 2}, {0, 1, 2}},
        {"restart is no index of a list", true, {0, 1, 0xFFFF}, {0, 1, 0xFFFF}, false},
    };
    for (const Case& c : cases) {
        NudPolySpec p = triangle();
        // Seven vertices make 0 to 6 the valid indices and 7 the first one outside.
        p.vertices.resize(7, vertex(3));
        p.list = c.list;
        p.indices = c.indices;
        const NudModel m = one_poly_model(p);
        std::vector<Vertex> v;
        // The leftover value must vanish, which shows that the output is replaced and not appended
        // to.
        std::vector<uint32_t> idx = {42};
        EXPECT_EQ(nud_geometry(m, m.objects[0].polys[0], v, idx), c.ok) << c.what;
        // A bad index makes the call return false, but the triangles and all vertices are still
        // handed out. This differs from data outside the file, where the outputs stay as they
        // were.
        EXPECT_EQ(idx, c.triangles) << c.what;
        EXPECT_EQ(v.size(), 7u) << c.what;
    }
}

// Within one material the numbers differ from field to field, and they change with the seed, so a
// mix-up of fields or of whole materials shows. Seed 2 gives raw8 0x102, blend 0x202 and texture
// ids 0x1002 and 0x2002.
NudMaterialSpec material(uint32_t seed) {
    NudMaterialSpec m;
    m.flags = 0xA0000000u | seed;
    m.raw8 = static_cast<uint16_t>(0x100 + seed);
    m.blend = static_cast<uint16_t>(0x200 + seed);
    m.raw14 = static_cast<uint8_t>(14 + seed);
    m.raw15 = static_cast<uint8_t>(15 + seed);
    m.raw16 = static_cast<uint16_t>(0x300 + seed);
    m.cull = static_cast<uint16_t>(0x400 + seed);
    m.textures = {{0x1000 + seed, 1, 2, 3, 4, 5, 6, 0.5f}, {0x2000 + seed, 7, 8, 9, 10, 11, 12, -2.0f}};
    // The value counts 4, 1 and 0 are deliberate: a parameter without values must come back as a
    // name with an empty list.
    m.params = {{"NU_colorSamplerUV", {1, 1, 0, 0}}, {"NU_fresnelParams", {0.25f}}, {"NU_empty", {}}};
    return m;
}

// Returns void because of the ASSERT below. If the texture counts differ, that leaves this helper
// but not the calling test.
void expect_material(const NudMaterial& got, const NudMaterialSpec& want) {
    EXPECT_EQ(got.flags, want.flags);
    EXPECT_EQ(got.raw8, want.raw8);
    EXPECT_EQ(got.blend, want.blend);
    EXPECT_EQ(got.raw14, want.raw14);
    EXPECT_EQ(got.raw15, want.raw15);
    EXPECT_EQ(got.raw16, want.raw16);
    EXPECT_EQ(got.cull, want.cull);
    ASSERT_EQ(got.textures.size(), want.textures.size());
    for (size_t i = 0; i < want.textures.size(); ++i) {
        const NudTexRef& g = got.textures[i];
        const test::NudTexRefSpec& w = want.textures[i];
        EXPECT_EQ(g.id, w.id);
        EXPECT_EQ(g.wrap_s, w.wrap_s);
        EXPECT_EQ(g.wrap_t, w.wrap_t);
        EXPECT_EQ(g.filter_a, w.filter_a);
        EXPECT_EQ(g.filter_b, w.filter_b);
        EXPECT_EQ(g.filter_c, w.filter_c);
        EXPECT_EQ(g.anisotropy, w.anisotropy);
        EXPECT_EQ(g.scalar20, w.scalar20);
    }
    // The spec keeps a list in which a name may occur twice, the model a map. Filling the map in
    // order lets a later record replace an earlier one, which is the rule the reader follows.
    std::map<std::string, std::vector<float>> params;
    for (const auto& p : want.params) params[p.name] = p.values;
    EXPECT_EQ(got.params, params);
}

TEST(NudReader, MaterialsWithTexturesAndParameters) {
    NudPolySpec p = triangle();
    // Three different seeds also check the order of the materials.
    p.materials = {material(1), material(2), material(3)};
    const NudModel m = one_poly_model(p);
    const std::vector<NudMaterial>& mats = m.objects.at(0).polys.at(0).materials;
    ASSERT_EQ(mats.size(), 3u);
    for (size_t i = 0; i < 3; ++i) expect_material(mats[i], p.materials[i]);
}

TEST(NudReader, DamagedMaterialsAreDropped) {
    NudPolySpec p = triangle();
    NudMaterialSpec seventeen = material(1);
    seventeen.textures.resize(17);
    NudMaterialSpec sixteen = material(2);
    // The two textures from material() stay and 14 more follow. Sixteen is the largest count that
    // is accepted; the one with 17 is dropped as a whole, not shortened.
    sixteen.textures.resize(16, {0x77, 1, 1, 1, 1, 1, 1, 1.0f});
    p.materials = {seventeen, sixteen, material(3), material(4)};
    NudSpec spec;
    spec.objects = {{.name = "m", .polys = {p}}};
    test::NudLayout layout;
    Bytes b = test::make_nud(spec, &layout);
    // A polygon record holds four 32-bit material offsets from byte 16 on, so slot 2, counted from
    // 0, is at slots + 8.
    const uint64_t slots = layout.poly_at[0][0] + 16;
    test::put32(b, slots + 8, 0);                                       // slot 2 empty
    test::put32(b, slots + 12, static_cast<uint32_t>(b.size() - 2));  // slot 3 past the end
    // The parse is expected to succeed: a damaged material costs that material, not the model.
    const NudModel m = parsed(b);
    const std::vector<NudMaterial>& mats = m.objects.at(0).polys.at(0).materials;
    ASSERT_EQ(mats.size(), 1u);  // only the one with 16 textures is left
    expect_material(mats[0], sixteen);
}

TEST(NudReader, ParameterValues) {
    NudPolySpec p = triangle();
    NudMaterialSpec mat;
    std::vector<float> twenty(20);
    for (int i = 0; i < 20; ++i) twenty[i] = i * 1.5f;
    mat.params = {{"many", twenty}, {"twice", {1}}, {"other", {2, 3}}, {"twice", {4, 5}}};
    p.materials = {mat};
    const NudModel m = one_poly_model(p);
    const auto& params = m.objects.at(0).polys.at(0).materials.at(0).params;
    // Four records were written under three names.
    ASSERT_EQ(params.size(), 3u);
    // Of the 20 values the first 16 are kept, so the last one left is 15 x 1.5 = 22.5.
    EXPECT_EQ(params.at("many"), std::vector<float>(twenty.begin(), twenty.begin() + 16));
    EXPECT_EQ(params.at("twice"), (std::vector<float>{4, 5}));  // the later record replaces
    EXPECT_EQ(params.at("other"), (std::vector<float>{2, 3}));

    // At most 32 records are read.
    NudPolySpec lots = triangle();
    NudMaterialSpec forty;
    // Each name is different, so the size of the map equals the number of records read.
    for (int i = 0; i < 40; ++i) forty.params.push_back({"p" + std::to_string(i), {float(i)}});
    lots.materials = {forty};
    const NudModel m2 = one_poly_model(lots);
    const auto& params2 = m2.objects.at(0).polys.at(0).materials.at(0).params;
    EXPECT_EQ(params2.size(), 32u);
    EXPECT_EQ(params2.count("p31"), 1u);
    EXPECT_EQ(params2.count("p32"), 0u);
}

TEST(NudReader, HeaderObjectAndPolygonFields) {
    NudSpec spec;
    spec.raw8 = 0x0102;
    spec.raw12 = 0x0304;
    spec.raw14 = 0x0506;
    spec.bounds = {1, 2, 3, 40};
    NudPolySpec strip = triangle(6, 0, 0, 1);
    strip.list = false;
    strip.raw35 = 0x35;
    // The bone numbers 7, -1 and -300 check that the field is read as signed and wider than a
    // byte. The second object has no polygons and must still keep its place between the others.
    spec.objects = {{"first", 7, {0.5f, 0.25f, 0, 9}, 0x3838, {triangle(), strip}},
                    {"second", -1, {}, 0, {}},
                    {"third", -300, {}, 1, {triangle(7, 1, 4, 2)}}};
    test::NudLayout layout;
    const Bytes b = test::make_nud(spec, &layout);
    const NudModel m = parsed(b);
    EXPECT_EQ(m.file_size, b.size());
    EXPECT_EQ(m.raw8, 0x0102);
    EXPECT_EQ(m.raw12, 0x0304);
    EXPECT_EQ(m.raw14, 0x0506);
    EXPECT_EQ(m.bounds, spec.bounds);
    EXPECT_EQ(m.index_base, layout.index_base);
    EXPECT_EQ(m.vertex_base, layout.vertex_base);
    EXPECT_EQ(m.extra_base, layout.extra_base);
    EXPECT_EQ(m.name_base, layout.name_base);
    ASSERT_EQ(m.objects.size(), 3u);
    for (size_t k = 0; k < 3; ++k) {
        const NudObject& o = m.objects[k];
        const NudObjectSpec& w = spec.objects[k];
        EXPECT_EQ(o.name, w.name);
        EXPECT_EQ(o.bone, w.bone);
        EXPECT_EQ(o.bounds, w.bounds);
        EXPECT_EQ(o.raw38, w.raw38);
        ASSERT_EQ(o.polys.size(), w.polys.size());
        for (size_t j = 0; j < o.polys.size(); ++j) {
            const NudPoly& p = o.polys[j];
            const NudPolySpec& wp = w.polys[j];
            // The writer noted where it put each block, so these offsets are checked against the
            // real positions and not against a second calculation.
            EXPECT_EQ(p.vertex_at, layout.vertex_at[k][j]);
            EXPECT_EQ(p.index_at, layout.index_at[k][j]);
            EXPECT_EQ(p.vertex_count, wp.vertices.size());
            EXPECT_EQ(p.index_count, wp.indices.size());
            EXPECT_EQ(p.vertex_format, wp.vertex_format);
            EXPECT_EQ(p.bone_format, wp.bone_format);
            EXPECT_EQ(p.colour_format, wp.colour_format);
            EXPECT_EQ(p.uv_count, wp.uv_count);
            // The primitive byte is 0x40 for a list and 0 for a strip.
            EXPECT_EQ(p.primitive, wp.list ? 0x40 : 0x00);
            EXPECT_EQ(p.raw35, wp.raw35);
        }
    }
    EXPECT_EQ(nud_check(m), 0);

    // The other variant of the signature reads the same.
    Bytes lx = b;
    test::put_text(lx, 0, "NDLX");
    EXPECT_EQ(parsed(lx).objects.size(), 3u);
}

TEST(NudReader, Names) {
    NudSpec spec;
    spec.objects = {{.name = "kept"}, {.name = "gone"}, {.name = "last"}};
    test::NudLayout layout;
    Bytes b = test::make_nud(spec, &layout);
    test::put32(b, layout.object_at[1] + 32, 0x7FFFFFFF);  // beyond the file
    // The name area ends the file, so the byte removed is the terminator of "last". The recorded
    // file size is now one too large, which the parse tolerates.
    b.pop_back();                                           // "last" now runs to the end unterminated
    NudModel m = parsed(b);
    ASSERT_EQ(m.objects.size(), 3u);
    EXPECT_EQ(m.objects[0].name, "kept");
    EXPECT_EQ(m.objects[1].name, "?");
    EXPECT_EQ(m.objects[2].name, "last");
    // Name offsets count from name_base, so this one points just behind the last byte. An offset
    // that cannot be used gives "?" as the name.
    test::put32(b, layout.object_at[2] + 32, static_cast<uint32_t>(b.size() - layout.name_base));
    EXPECT_EQ(parsed(b).objects[2].name, "?");  // exactly at the end: no text there
}

TEST(NudReader, RefusesWhatIsNotAModel) {
    // The cases are no data at all, the right signature without a header behind it, and a longer
    // text with a wrong signature.
    for (const char* text : {"", "NDWD", "NDXX00000000000000000000000000000000000000000000000000"}) {
        NudModel m;
        // A stale object is put in first, because a refused parse must not leave the content of an
        // earlier model behind.
        m.objects.emplace_back();
        std::string why;
        EXPECT_FALSE(nud_parse(test::to_bytes(text), m, &why)) << text;
        EXPECT_FALSE(why.empty());
        EXPECT_TRUE(m.objects.empty()) << "earlier content released";
    }
    EXPECT_TRUE(parsed(test::make_nud({})).objects.empty());
}

TEST(NudReader, RecordTablesCutShort) {
    // Objects without polygons, the file cut inside the third object record.
    NudSpec bare;
    bare.objects = {{.name = "a"}, {.name = "b"}, {.name = "c"}};
    Bytes cut = test::make_nud(bare);
    // The header and each object record take 48 bytes. The third record starts at 144 and needs
    // bytes up to 192, but the file ends at 191. The two complete records are kept.
    cut.resize(48 + 48 * 2 + 47);
    NudModel m = parsed(cut, false);
    EXPECT_EQ(m.objects.size(), 2u);

    NudSpec spec;
    spec.objects = {{.name = "a", .polys = {triangle(), triangle()}},
                    {.name = "b", .polys = {triangle(), triangle()}},
                    {.name = "c", .polys = {triangle()}}};
    test::NudLayout layout;
    const Bytes good = test::make_nud(spec, &layout);

    // b's polygons run on through the rest of the file and past its end: b is not added.
    Bytes b = good;
    // An object record holds its polygon count as 16 bits at byte 42 and the offset of its polygon
    // table as 32 bits at byte 44.
    test::put16(b, layout.object_at[1] + 42, 0xFFFF);
    m = parsed(b, false);
    ASSERT_EQ(m.objects.size(), 1u);
    EXPECT_EQ(m.objects[0].name, "a");
    EXPECT_EQ(m.objects[0].polys.size(), 2u);

    // c's first polygon record lies outside the file.
    b = good;
    // Only 47 bytes remain from there, one too few for a polygon record of 48.
    test::put32(b, layout.object_at[2] + 44, static_cast<uint32_t>(b.size() - 47));
    m = parsed(b, false);
    ASSERT_EQ(m.objects.size(), 2u);
    EXPECT_EQ(m.objects[1].name, "b");
}

TEST(NudReader, GeometryOutsideTheModelIsRefused) {
    // Bone format 1 puts data into both strides, so all three offsets of the polygon are really
    // used.
    NudPolySpec p = triangle(1, 1, 2, 1);
    NudSpec spec;
    spec.objects = {{.name = "m", .polys = {p}}};
    test::NudLayout layout;
    const Bytes good = test::make_nud(spec, &layout);
    for (uint64_t field : {uint64_t{0}, uint64_t{4}, uint64_t{8}}) {  // index, vertex, extra offsets
        Bytes b = good;
        test::put32(b, layout.poly_at[0][0] + field, static_cast<uint32_t>(b.size()));
        // The parse accepts the bad offset; it is nud_geometry that has to notice it.
        const NudModel m = parsed(b);
        std::vector<Vertex> v(1);
        std::vector<uint32_t> idx = {9};
        std::string why;
        EXPECT_FALSE(nud_geometry(m, m.objects[0].polys[0], v, idx, &why)) << field;
        EXPECT_FALSE(why.empty());
        EXPECT_EQ(v.size(), 1u) << "untouched";
        EXPECT_EQ(idx, std::vector<uint32_t>{9}) << "untouched";
        std::vector<uint8_t> bones;
        // The bones lie in the extra area, so a bad index or vertex offset does not stop
        // nud_bones, while a bad extra offset does.
        EXPECT_EQ(nud_bones(m, m.objects[0].polys[0], bones), field != 8);
    }
    // Vertex format 5 has stride 0 in both areas, so there is nothing to decode even though the
    // offsets are fine.
    NudPolySpec unusable = triangle(5);
    const NudModel m = one_poly_model(unusable);
    std::vector<Vertex> v;
    std::vector<uint32_t> idx;
    EXPECT_FALSE(nud_geometry(m, m.objects[0].polys[0], v, idx));
}

TEST(NudReader, CheckCountsProblems) {
    NudSpec spec;
    // The second polygon has a vertex format without strides. The first stays intact and must add
    // nothing to the count.
    spec.objects = {{.name = "m", .polys = {triangle(), triangle(5), triangle(1, 1, 2, 1), triangle()}}};
    spec.file_size = 12345;
    test::NudLayout layout;
    Bytes b = test::make_nud(spec, &layout);
    // The last polygon's stride-A records run into the extra area; the skinned one's stride-B records into
    // the name area.
    test::put32(b, layout.poly_at[0][3] + 4, static_cast<uint32_t>(layout.extra_base - layout.vertex_base - 8));
    // The records start 8 bytes before the name area and are 64 bytes each, so the first one
    // already crosses the border.
    test::put32(b, layout.poly_at[0][2] + 8, static_cast<uint32_t>(layout.name_base - layout.extra_base - 8));
    EXPECT_EQ(nud_check(parsed(b)), 4);  // size, unusable, stride B over, stride A over
}

TEST(NudBlobs, BackToBackModels) {
    Bytes a = test::make_nud({});
    a.resize(100, 0xEE);
    // Byte 4 holds the model's size. nud_blobs steps by it, so it has to follow the resize.
    test::put32(a, 4, 100);
    Bytes b = test::make_nud({});
    b.resize(60, 0xDD);
    test::put32(b, 4, 60);
    // The first model ends at 100 and the next starts at 112, the next multiple of 16, which gives
    // 112 + 60 = 172 bytes. The 12 bytes between them belong to neither blob.
    const Bytes file = test::nud_back_to_back({a, b});
    ASSERT_EQ(file.size(), 172u);
    const auto blobs = nud_blobs(file);
    ASSERT_EQ(blobs.size(), 2u);
    EXPECT_EQ(blobs[0], Bytes(file.begin(), file.begin() + 100));
    EXPECT_EQ(blobs[1], Bytes(file.begin() + 112, file.begin() + 172));
    EXPECT_EQ(blobs[1], b);

    // A recorded size below 48 or past the end stops the scan; with nothing found the input is one blob.
    for (uint32_t size : {47u, 173u}) {
        // 47 is one less than a header, 173 one more than the whole file.
        Bytes bad = file;
        test::put32(bad, 4, size);
        const auto one = nud_blobs(bad);
        ASSERT_EQ(one.size(), 1u) << size;
        EXPECT_EQ(one[0], bad) << size;
    }
    Bytes second_bad = file;
    // 112 + 61 = 173 is one byte past the end, so the second model is not taken and one blob is
    // left.
    test::put32(second_bad, 112 + 4, 61);
    EXPECT_EQ(nud_blobs(second_bad).size(), 1u);
}

TEST(NudBlobs, OtherShapes) {
    NudSpec lx;
    lx.lx = true;
    lx.objects = {{.name = "x", .polys = {triangle()}}};
    const Bytes single = test::make_nud(lx);
    auto blobs = nud_blobs(single);
    ASSERT_EQ(blobs.size(), 1u);
    EXPECT_EQ(blobs[0], single);
    EXPECT_EQ(parsed(blobs[0]).objects.at(0).name, "x");

    // Input of no known kind is handed back whole. nud_blobs does not judge it; that is left to
    // nud_parse.
    EXPECT_EQ(nud_blobs(test::to_bytes("anything")), std::vector<Bytes>{test::to_bytes("anything")});

    NudSpec plain;
    plain.objects = {{.name = "y", .polys = {triangle()}}};
    const Bytes model = test::make_nud(plain);
    const Bytes container = test::make_xmd({{model, 7, true}, {single, 9, false}});
    blobs = nud_blobs(container);
    ASSERT_EQ(blobs.size(), 2u);
    EXPECT_EQ(blobs[0], model);
    EXPECT_EQ(blobs[1], single);

    Bytes broken = container;
    test::put32(broken, 8, 0);  // flags without bit 0
    // A broken container gives no blobs at all, unlike unknown text, which comes back as one blob.
    EXPECT_TRUE(nud_blobs(broken).empty());
}

TEST(NudReader, RefusesRecordsReusedOverAndOver) {
    // 2000 objects that all name the same 2000 polygon records: a 192 KB model that would unfold into
    // four million polygons.
    const uint32_t objects = 2000, polys = 2000;
    Bytes b(48 + 48 * uint64_t{objects + polys}, 0);
    test::put_text(b, 0, "NDWD");
    test::put32(b, 4, static_cast<uint32_t>(b.size()));
    test::put16(b, 10, static_cast<uint16_t>(objects));
    test::put32(b, 16, static_cast<uint32_t>(b.size() - 48));
    // The polygon records start right behind the object records, at 48 + 48 x 2000 = 96048, and
    // each object points there.
    const uint32_t table = 48 + 48 * objects;
    for (uint32_t k = 0; k < objects; ++k) {
        test::put16(b, 48 + 48 * k + 42, static_cast<uint16_t>(polys));
        test::put32(b, 48 + 48 * k + 44, table);
    }
    NudModel m;
    std::string why;
    EXPECT_FALSE(nud_parse(b, m, &why));
    // Looking for the word makes sure that the parse stopped for this reason and not for some
    // other fault in the handmade bytes.
    EXPECT_NE(why.find("reused"), std::string::npos) << why;
    EXPECT_LT(m.objects.size(), objects);
    EXPECT_GT(m.objects.size(), 10u);  // the honest share is read before the refusal
}

TEST(NudReader, SurvivesTruncationAndCorruption) {
    NudSpec spec;
    NudPolySpec strip = triangle(7, 0, 4, 2);
    strip.list = false;
    // The restart in the middle gives the damaged copies both pieces of a strip to break.
    strip.indices = {0, 1, 2, 0xFFFF, 2, 1, 0};
    NudPolySpec skinned = triangle(6, 1, 3, 1);
    skinned.materials = {material(1)};
    NudPolySpec plain = triangle(0, 0, 0, 0);
    plain.materials = {material(2), material(3)};
    spec.objects = {{.name = "a", .polys = {strip, skinned}}, {.name = "b", .polys = {plain}}};
    const Bytes model = test::make_nud(spec);
    for (const Bytes& file : {model, test::nud_back_to_back({model, model})}) {
        int refused = 0;
        // The seed is a fixed number plus the file size, so a failure can be repeated and the two
        // inputs get different damage.
        test::for_each_damaged_copy(file, 1500, 0x6E64 + static_cast<uint32_t>(file.size()), [&](std::vector<uint8_t> b) {
            NudModel probe;
            if (!nud_parse(b, probe)) ++refused;
            // Inside the lambda a failed ASSERT ends just this call, so the remaining damaged
            // copies are still tried. walk_nud returns a text, and an empty one means no
            // complaint.
            ASSERT_EQ(test::walk_nud(b), "") << "size " << b.size();
        });
        // Without a single refusal the damage would not have reached the checks of the parser, and
        // the test would prove little.
        EXPECT_GT(refused, 0);
    }
}

}  // namespace
}  // namespace vl
