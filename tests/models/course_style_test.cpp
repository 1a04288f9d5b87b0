// Course material styles: shader ids, texture roles and draw lists from a material's header words.
#include <gtest/gtest.h>

#include <string>

#include "models/course.h"

namespace vl {
namespace {

// Texture ids count up from 0x100, so each slot is distinct and the first one prints as 00000100
// in the describe test. With refs 0 the texture list stays empty.
NudMaterial material(uint32_t flags, int refs, uint16_t word8 = 0, uint16_t blend = 0) {
    NudMaterial m;
    m.flags = flags;
    m.raw8 = word8;
    m.blend = blend;
    for (int k = 0; k < refs; ++k) m.textures.push_back(NudTexRef{uint32_t(0x100 + k)});
    return m;
}

// Flags combine a material type in the top digit with a decimal shader id in the low bits. The
// slots are indices into the material's texture list, and -1 means the role is absent. Shaders 546
// and 690 show that the type alone can move the mask from slot 1 to slot 2, whether or not slot 1
// is used as glow.
TEST(CourseStyle, TextureRolesByShaderIdAndMaterialType) {
    struct Case {
        uint32_t flags;
        int refs;
        bool reflect, glow, water, layer;
        int base, mask, cube, layer_slot, glow_slot;
    };
    const Case cases[] = {
        {0x10000000 | 514, 2, false, false, false, false, 0, -1, -1, -1, -1},  // too few for a reflection
        {0x10000000 | 514, 3, true, false, false, false, 0, 1, 2, -1, -1},
        {0x20000000 | 546, 5, true, true, false, true, 0, 2, 3, 4, 1},
        {0x20000000 | 690, 5, true, false, false, true, 0, 2, 3, 4, -1},        // no glow, still shifted
        {0x20000000 | 537, 5, true, true, false, false, 0, 2, 3, -1, 1},       // treated as 514
        {0x20000000 | 537, 6, false, true, true, false, 0, -1, -1, -1, 1},     // water
        {0x10000000 | 545, 2, false, false, false, true, 0, -1, -1, 1, -1},
        {0x20000000 | 570, 6, true, true, false, false, 0, 2, 3, 4, 5},
        {0x20000000 | 530, 1, false, false, false, false, 0, -1, -1, -1, -1},  // lamp: no glow, no shift
        {0x10000000 | 700, 0, false, false, false, false, -1, -1, -1, -1, -1},
    };
    for (const Case& c : cases) {
        const MaterialStyle s = Course::style_for(material(c.flags, c.refs), "OBJ");
        SCOPED_TRACE(testing::Message() << std::hex << c.flags << std::dec << " refs " << c.refs);
        EXPECT_EQ(s.reflect, c.reflect);
        EXPECT_EQ(s.glow, c.glow);
        EXPECT_EQ(s.water, c.water);
        EXPECT_EQ(s.layer, c.layer);
        EXPECT_EQ(s.base_slot, c.base);
        EXPECT_EQ(s.mask_slot, c.mask);
        EXPECT_EQ(s.cube_slot, c.cube);
        EXPECT_EQ(s.layer_slot, c.layer_slot);
        EXPECT_EQ(s.glow_slot, c.glow_slot);
    }
    // Type 0x1 counts as water with 5 textures, while type 0x2 needs 6 for the same shader 537:
    // the table's 5-texture row of type 0x2 is a reflection instead.
    const MaterialStyle w = Course::style_for(material(0x10000000 | 537, 5), "W");
    EXPECT_TRUE(w.water);
    EXPECT_EQ(w.mode[0], 1);
    EXPECT_EQ(w.anim, 2);
    const MaterialStyle k = Course::style_for(material(534, 1), "K");
    EXPECT_EQ(k.anim, 1);
    EXPECT_EQ(k.kanban, 3);
}

// The low word picks the draw list, and the list numbers do not follow the word's order: 1 gives
// pass 2 and 3 gives pass 1. Word 4 stays in pass 0 but turns depth writes off.
TEST(CourseStyle, DrawListDepthWritesBlendAndSky) {
    struct Case { uint16_t word8; int pass; bool zwrite; };
    for (const Case& c : {Case{0x000B, 3, true}, Case{0x0003, 1, true}, Case{0x0001, 2, true}, Case{0x0004, 0, false},
                          Case{0x0000, 0, true}}) {
        const MaterialStyle s = Course::style_for(material(0, 1, c.word8), "X");
        EXPECT_EQ(s.pass, c.pass) << c.word8;
        EXPECT_EQ(s.zwrite, c.zwrite) << c.word8;
    }
    // Only the low byte of the blend word is kept.
    EXPECT_EQ(Course::style_for(material(0, 1, 0, 0x1234), "X").blend, 0x34);
    EXPECT_TRUE(Course::style_for(material(0, 1), "HILL_BGSP_01").sky);
    EXPECT_FALSE(Course::style_for(material(0, 1), "HILL_BGS").sky);
}

TEST(CourseStyle, DescribeNamesTheStyleAndMissingTextures) {
    Course c;
    EXPECT_EQ(c.describe(0), "none");
    Course::Item it;
    it.name = "SIGN_01";
    it.material = material(0x20000000 | 546, 5, 0x0004);
    it.material.params["NU_FOGPOWER"] = {1};
    it.material.params["NU_SCROLLSPEED1"] = {0.5f, 2};
    // The style has to be derived after name and material are set, because style_for reads both.
    it.style = Course::style_for(it.material, it.name);
    it.sphere = {1, 2, 3, 4};
    it.index_count = 6;
    c.items.push_back(it);
    const std::string d = c.describe(0);
    // rfind with position 0 can match only at the start, so this is a prefix check. 546 is 0x222,
    // hence 20000222, and the 4 is the word passed to material above.
    EXPECT_EQ(d.rfind("SIGN_01 flags 20000222 src/dst 4/0", 0), 0u) << d;
    EXPECT_NE(d.find("OPAQUE nozwrite idx 6 mt glow at 1,2,3 r 4 tex 00000100(missing)"), std::string::npos) << d;
    EXPECT_EQ(d.find("NU_FOGPOWER"), std::string::npos);
    EXPECT_NE(d.find(" NU_SCROLLSPEED1=0.5,2"), std::string::npos);
    // One item was added, so index 1 is past the end and gives the same text as an empty course.
    EXPECT_EQ(c.describe(1), "none");
}

}  // namespace
}  // namespace vl
