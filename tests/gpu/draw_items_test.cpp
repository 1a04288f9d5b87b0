/*
 * Builds small model files in memory and checks how they turn into draw items, one per polygon
 * that passes the filter and decodes. The helpers nest: triangle makes a polygon, object wraps
 * polygons, model wraps objects into file bytes. The PrepareItems tests stay on the CPU and read
 * the packed vertex and index bytes directly, with no graphics set up. The DummyItems tests write
 * the same bytes to a temporary folder and load them through the dummy backend, where buffer
 * counts show what was made and released.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fixtures/nud_writer.h"
#include "fixtures/temp_dir.h"
#include "fixtures/xmd_writer.h"
#include "gpu/arena.h"
#include "gpu/draw_items.h"
#include "platform/gfx.h"

namespace vl {
namespace {

using test::Bytes;

// Corner i lies at (x + i, 2i, -i), so x alone tells polygons apart in the packed bytes and the
// boxes. Bone numbers 4 to 6 are always filled in, but with bone_format 0 the resulting item has
// no bones.
test::NudPolySpec triangle(float x, uint8_t colour_format = 2, uint8_t bone_format = 0) {
    test::NudPolySpec p;
    p.colour_format = colour_format;
    p.bone_format = bone_format;
    for (int i = 0; i < 3; ++i) {
        test::NudVertexSpec v;
        v.position = {x + float(i), float(i * 2), -float(i)};
        v.colour = {10, 20, 30, 40, 0, 0, 0, 0};
        v.uvs = {{0.5f, 0.25f}};
        v.bone = uint32_t(i + 4);
        p.vertices.push_back(v);
    }
    p.indices = {0, 1, 2};
    test::NudMaterialSpec m;
    m.flags = 0x1234;
    m.blend = 5;
    m.textures = {{77, 3, 2, 1, 1, 0, 0, 0}};
    m.params = {{"NU_colorSamplerUV", {1, 1, 0, 0}}};
    p.materials = {m};
    return p;
}

// The model's sphere differs from the one object() sets, so a test can tell which of the two ended
// up in which field of the item.
Bytes model(std::vector<test::NudObjectSpec> objects) {
    test::NudSpec s;
    s.bounds = {1, 2, 3, 40};
    s.objects = std::move(objects);
    return test::make_nud(s);
}

// raw38 is read back as the item's object_flags, and bone as its object_bone.
test::NudObjectSpec object(const std::string& name, std::vector<test::NudPolySpec> polys) {
    test::NudObjectSpec o;
    o.name = name;
    o.bone = 3;
    o.bounds = {5, 6, 7, 8};
    o.raw38 = 0x0102;
    o.polys = std::move(polys);
    return o;
}

const DrawItemFilter kAll = [](uint32_t, const std::string&) { return true; };

TEST(PrepareItems, ItemsStartOnAlignedOffsetsAndCarryTheirRecords) {
    const Bytes nud = model({object("body", {triangle(0), triangle(10)}), object("skin", {triangle(20, 2, 1)})});
    PreparedFile f = prepare_items(nud, kAll);
    ASSERT_EQ(f.items.size(), 3u);
    // Three vertices are 204 bytes and three indices 12: each item takes one 256-byte step.
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(f.items[i].item.vertex_offset, int32_t(256 * i));
        EXPECT_EQ(f.items[i].item.index_offset, int32_t(256 * i));
        EXPECT_TRUE(f.items[i].vertices.empty());  // moved into the blobs
    }
    EXPECT_EQ(f.vertex_bytes.size(), 768u);
    EXPECT_EQ(f.index_bytes.size(), 768u);
    // The blob is plain bytes, so the vertex is copied out rather than reached through a cast
    // pointer. Offset 256 is where the second item starts, hence x = 10.
    Vertex second;
    std::memcpy(&second, f.vertex_bytes.data() + 256, sizeof second);
    EXPECT_EQ(second.position[0], 10.0f);
    uint32_t idx[3];
    std::memcpy(idx, f.index_bytes.data() + 256, sizeof idx);
    // Indices count from the item's own first vertex: the last one is still 2 here, not 5, because
    // vertex_offset does the shifting.
    EXPECT_EQ(idx[2], 2u);

    const DrawItem& a = f.items[1].item;
    EXPECT_EQ(a.name, "body");
    EXPECT_EQ(a.index, 0u);
    EXPECT_EQ(a.index_count, 3);
    EXPECT_EQ(a.poly_index_count, 3u);
    EXPECT_EQ(a.model_sphere, (std::array<float, 4>{1, 2, 3, 40}));
    EXPECT_EQ(a.object_sphere, (std::array<float, 4>{5, 6, 7, 8}));
    EXPECT_EQ(a.object_flags, 0x0102);
    EXPECT_EQ(a.object_bone, 3);
    // For x = 10 the corners are (10, 0, 0), (11, 2, -1) and (12, 4, -2), which gives this box and
    // the centroid (11, 2, -1).
    EXPECT_EQ(a.box_min, (std::array<float, 3>{10, 0, -2}));
    EXPECT_EQ(a.box_max, (std::array<float, 3>{12, 4, 0}));
    EXPECT_EQ(a.centroid, (std::array<float, 3>{11, 2, -1}));
    EXPECT_EQ(a.material.flags, 0x1234u);
    ASSERT_EQ(a.material.textures.size(), 1u);
    EXPECT_EQ(a.material.textures[0].id, 77u);
    EXPECT_EQ(a.material.params.at("NU_colorSamplerUV").size(), 4u);
    EXPECT_TRUE(a.skin_vertices.empty());
    EXPECT_TRUE(a.bones.empty());

    // Only the polygon with bone data keeps its vertices on the CPU.
    const DrawItem& s = f.items[2].item;
    ASSERT_EQ(s.skin_vertices.size(), 3u);
    EXPECT_EQ(s.bones, (std::vector<uint8_t>{4, 5, 6}));
    EXPECT_EQ(s.skin_vertices[1].position[0], 21.0f);
}

TEST(PrepareItems, ContainerEntriesKeepTheirIdsWhetherCompressedOrNot) {
    const Bytes a = model({object("a", {triangle(0)})});
    const Bytes b = model({object("b", {triangle(5), triangle(6)})});
    const Bytes plain = test::make_xmd({{a, 40}, {b, 41}});
    // The third field marks entry 41 as compressed; everything else matches the plain container,
    // so both must give the same items and bytes.
    const Bytes packed = test::make_xmd({{a, 40}, {b, 41, true}});
    PreparedFile p = prepare_items(plain, kAll);
    PreparedFile q = prepare_items(packed, kAll);
    ASSERT_EQ(p.items.size(), 3u);
    ASSERT_EQ(q.items.size(), 3u);
    // Entry 41 holds two polygons, so its id appears twice: the index names the model, not the
    // polygon.
    const uint32_t want[] = {40, 41, 41};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(p.items[i].item.index, want[i]);
        EXPECT_EQ(q.items[i].item.index, want[i]);
        EXPECT_EQ(p.items[i].item.name, q.items[i].item.name);
    }
    EXPECT_EQ(p.vertex_bytes, q.vertex_bytes);
    EXPECT_EQ(p.index_bytes, q.index_bytes);

    // Models stored back to back are numbered in file order; a blob that is not a model is skipped.
    const Bytes junk = test::make_xmd({{test::to_bytes("not a model at all, sixteen+"), 1}, {a, 2}});
    PreparedFile j = prepare_items(junk, kAll);
    ASSERT_EQ(j.items.size(), 1u);
    // The skipped blob does not shift the numbering: the model keeps its own entry id, 2.
    EXPECT_EQ(j.items[0].item.index, 2u);
    PreparedFile two = prepare_items(test::nud_back_to_back({a, b}), kAll);
    ASSERT_EQ(two.items.size(), 3u);
    EXPECT_EQ(two.items[0].item.index, 0u);
    // Item 2 is the second polygon of model b, and b is model number 1 in the file.
    EXPECT_EQ(two.items[2].item.index, 1u);
}

TEST(PrepareItems, FilterSeesEntryIdAndObjectNameAndColourlessVerticesAreWhite) {
    // Colour format 0 on the kept triangle leaves out the 10, 20, 30, 40 set by the helper, which
    // is why white is expected below.
    const Bytes file = test::make_xmd({{model({object("keep", {triangle(0, 0)}), object("drop", {triangle(1)})}), 9}});
    std::vector<std::pair<uint32_t, std::string>> asked;
    PreparedFile f = prepare_items(file, [&](uint32_t id, const std::string& name) {
        asked.emplace_back(id, name);
        return name == "keep";
    });
    EXPECT_EQ(asked, (std::vector<std::pair<uint32_t, std::string>>{{9, "keep"}, {9, "drop"}}));
    ASSERT_EQ(f.items.size(), 1u);
    Vertex v;
    std::memcpy(&v, f.vertex_bytes.data(), sizeof v);
    EXPECT_EQ(v.colour, 0xFFFFFFFFu);
}

TEST(PrepareItems, PolygonsThatDoNotDecodeAreSkippedAndTheRestKeepsItsOrder) {
    test::NudPolySpec bad = triangle(0);
    bad.indices = {0, 1, 7};  // an index past the vertices
    test::NudPolySpec empty = triangle(0);
    empty.vertices.clear();
    empty.indices.clear();
    const Bytes nud = model({object("o", {triangle(1), bad, empty, triangle(2)})});
    PreparedFile f = prepare_items(nud, kAll);
    ASSERT_EQ(f.items.size(), 2u);
    EXPECT_EQ(f.items[0].item.box_min[0], 1.0f);
    EXPECT_EQ(f.items[1].item.box_min[0], 2.0f);
    // Skipped polygons take no room: the second survivor follows the first directly, one 256-byte
    // step on.
    EXPECT_EQ(f.items[1].item.vertex_offset, 256);
    EXPECT_TRUE(prepare_items(Bytes{}, kAll).items.empty());
}

class DummyItems : public ::testing::Test {
protected:
    void SetUp() override {
        gfx::Desc d;
        d.backend = gfx::Backend::dummy;
        ASSERT_TRUE(gfx::setup(d));
    }
    void TearDown() override { gfx::shutdown(); }
    test::TempDir dir;
};

TEST_F(DummyItems, LoadSharesOneBufferPairPerFileAndRecordsIt) {
    const std::string path = dir.file("m.nud");
    const Bytes nud = model({object("a", {triangle(0), triangle(3)})});
    test::write_text(path, std::string(nud.begin(), nud.end()));
    GpuArena arena;
    // The arena has to be open before the load, since it records only buffers made while it is
    // open.
    arena.open();
    const std::vector<DrawItem> items = load_draw_items(path, kAll);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_NE(items[0].vertex_buffer.id, 0u);
    EXPECT_EQ(items[0].vertex_buffer.id, items[1].vertex_buffer.id);
    EXPECT_EQ(items[0].index_buffer.id, items[1].index_buffer.id);
    // Two items of one 256-byte step each.
    EXPECT_EQ(gfx::query_buffer_size(items[0].vertex_buffer), 512u);
    EXPECT_EQ(gfx::pool_counts().buffers, 2);

    // A copy shares the buffers and owns its own material and skin lists.
    DrawItem copy = items[1];
    // Writing to the copy's parameters must leave the source item untouched, while both still name
    // the same buffer. Releasing the arena therefore ends the buffers for every copy.
    copy.material.params["x"] = {1};
    EXPECT_EQ(items[1].material.params.count("x"), 0u);
    EXPECT_EQ(copy.vertex_buffer.id, items[1].vertex_buffer.id);

    EXPECT_EQ(arena.release(), 2u);
    EXPECT_EQ(gfx::pool_counts().buffers, 0);
}

TEST_F(DummyItems, NothingDrawableMakesNoBuffers) {
    const std::string path = dir.file("m.nud");
    const Bytes nud = model({object("a", {triangle(0)})});
    test::write_text(path, std::string(nud.begin(), nud.end()));
    EXPECT_TRUE(load_draw_items(path, [](uint32_t, const std::string&) { return false; }).empty());
    EXPECT_TRUE(load_draw_items(dir.file("missing.nud"), kAll).empty());
    // Covers both calls above: neither a filter that refuses everything nor a missing file may
    // leave a buffer behind.
    EXPECT_EQ(gfx::pool_counts().buffers, 0);
}

}  // namespace
}  // namespace vl
