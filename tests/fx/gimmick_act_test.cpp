// Gimmick node animations read from ACT files, and the ZOZIV gates.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "fixtures/stage_env_files.h"
#include "fx/gimmick_act.h"
#include "fx/zoziv_gates.h"

namespace vl {
namespace {

using test::ActChannelSpec;
using test::ActSpec;

Act parsed(const ActSpec& spec) {
    Act a;
    EXPECT_TRUE(a.parse(test::act_file(spec)));
    return a;
}

void expect_mat(const Mat4& m, const float (&want)[16], const char* what) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(m.m[i], want[i], 1e-4) << what << " element " << i;
}

TEST(GimmickAct, RejectsOnlyWhatCannotBeANodeTable) {
    ActSpec one;
    one.nodes = {{}};
    one.animated = false;
    const test::Bytes good = test::act_file(one);
    ASSERT_EQ(good.size(), 96u + 52u);
    Act a;
    EXPECT_TRUE(a.parse(good));

    test::Bytes exact(96, 0);  // one node whose record lies inside the 96 header bytes
    std::memcpy(exact.data(), "RESOURCE:NU", 11);
    exact[0x20] = 1;
    // The record takes 52 bytes, so from 40 it ends at 92, within the 96.
    exact[0x30] = 40;
    EXPECT_TRUE(Act().parse(exact)) << "a file of exactly 96 bytes with one node loads";

    // Each case changes one byte of the good file, and a size other than 0 also cuts it. The short
    // case writes the R that is already there, so the length alone is wrong. Setting byte 0x21
    // makes the count 1 + 256 = 257.
    struct Bad {
        const char* why;
        size_t at;
        uint8_t value;
        size_t size;
    } bad[] = {
        {"wrong magic", 3, 'X', 0}, {"no nodes", 0x20, 0, 0}, {"over 255 nodes", 0x21, 1, 0},
        {"node table past the end", 0x30, 200, 0}, {"short file", 0, 'R', 95},
    };
    for (const Bad& b : bad) {
        test::Bytes bytes = good;
        bytes[b.at] = b.value;
        if (b.size) bytes.resize(b.size);
        EXPECT_FALSE(Act().parse(bytes)) << b.why;
    }
}

TEST(GimmickAct, ChannelsEvaluateByCurveKind) {
    Act a;
    auto eval = [&](int curve, std::vector<float> keys, float t) {
        Act::Channel c;
        c.curve = curve;
        // Floats per key: time and value, then one slope for kinds 2 to 4, or an in and an out
        // slope for kinds 5 and 6. Kind -1 falls under the first choice.
        c.stride = curve < 2 ? 2 : curve <= 4 ? 3 : 4;
        c.keys = std::move(keys);
        return a.eval(c, t);
    };
    struct Case {
        const char* what;
        int curve;
        std::vector<float> keys;
        float t, want;
    } cases[] = {
        {"no keys", 1, {}, 5, 0},
        {"one key", 1, {10, 7}, 100, 7},
        {"before the first key", 1, {10, 2, 20, 4}, 0, 2},
        {"after the last key", 1, {10, 2, 20, 4}, 30, 4},
        {"step", 0, {0, 2, 10, 4}, 9.9f, 2},
        {"linear", 1, {0, 2, 10, 4}, 2.5f, 2.5f},
        {"an inner key starts the next segment", 0, {0, 1, 10, 2, 20, 3}, 10, 2},
        {"Hermite, flat ends, midpoint", 4, {0, 0, 0, 10, 10, 0}, 5, 5},
        {"Hermite kind 2 negates the start slope", 2, {0, 0, -1, 10, 0, 0}, 5, 10 * 0.125f},
        {"Hermite kind 4", 4, {0, 0, 1, 10, 0, 0}, 5, 10 * 0.125f},
        {"Hermite kind 5 takes the out-tangent", 5, {0, 0, 99, 1, 10, 0, 0, 99}, 5, 10 * 0.125f},
        {"Bezier kind 3, flat ends", 3, {0, 0, 0, 10, 8, 0}, 5, 4},
        {"Bezier kind 6", 6, {0, 0, 99, 3, 10, 0, 0, 99}, 5, 0.375f * 10},
        {"kind 8 reads four floats and is 0", 8, {0, 5, 0, 0, 10, 5, 0, 0}, 5, 0},
        {"negative kind reads two floats and is 0", -1, {0, 5, 10, 5}, 5, 0},
    };
    // At t 5 of a segment 10 long the Hermite weight of the start slope is 0.125, so slope 1 gives
    // 0.125 * 10 = 1.25. For Bezier kind 6 the slope 3 puts the first inner point at 3 * 10 / 3 =
    // 10, with weight 0.375. The 99s sit in the slopes that must not be read.
    for (const Case& c : cases) EXPECT_NEAR(eval(c.curve, c.keys, c.t), c.want, 1e-4) << c.what;
}

TEST(GimmickAct, PosesNodesThroughParentsChannelsAndBoneMap) {
    ActSpec s;
    s.nodes = {{-1, {10, 0, 0}, {0, 0, 90}, {1, 1, 1}}, {0, {1, 0, 0}, {0, 0, 0}, {2, 2, 2}}, {2, {0, 5, 0}}};
    s.start = 0, s.end = 10, s.fps = 30;
    s.groups = {{1, {ActChannelSpec{0, 1, {0, 1, 10, 3}}, ActChannelSpec{0, 0, {0, 7}}}},  // later channel wins
                {2, {ActChannelSpec{6, 1, {}}}},                                          // no keys: scale x 0
                {9, {ActChannelSpec{0, 1, {0, 1}}}},                                      // node out of range
                {0, {ActChannelSpec{0, 1, {0, 1}, 0xFFFFFFFFu}}}};                        // keys past the end
    s.bone_map = {0, 1, 5};
    const Act a = parsed(s);
    EXPECT_EQ(a.channels.size(), 3u);
    EXPECT_EQ(a.nodes[2].parent, -1) << "a node naming itself as parent is a root";
    EXPECT_FLOAT_EQ(a.fps, 30);
    std::vector<Mat4> out;
    // At 5 the linear channel alone would give x 2; the step channel after it sets 7.
    a.pose(5, out);
    ASSERT_EQ(out.size(), 3u) << "one matrix per bone-map entry";
    const float root[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 10, 0, 0, 1};
    expect_mat(out[0], root, "the root: turned 90 degrees about z, moved to x 10");
    // x 7 turned by 90 degrees becomes y 7, and the root's shift gives (10, 7, 0). The scale 2
    // doubles the three axis columns.
    const float child[16] = {0, 2, 0, 0, -2, 0, 0, 0, 0, 0, 2, 0, 10, 7, 0, 1};
    expect_mat(out[1], child, "the child: x 7 from the later channel, through the parent");
    const float last[16] = {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 5, 0, 1};
    expect_mat(out[2], last, "bone 5 is clamped to the last node, a root collapsed by its keyless scale");

    std::vector<Mat4> plain;
    s.bone_map.clear();
    parsed(s).pose(5, plain);
    ASSERT_EQ(plain.size(), 3u);
    EXPECT_FLOAT_EQ(plain[2].m[0], 0.0f) << "a keyless scale channel collapses the node";
    EXPECT_FLOAT_EQ(plain[2].m[13], 5.0f);
}

TEST(GimmickAct, BaseNameDropsFoldersAndEveryExtension) {
    // The name is cut at its first dot, so .nud.gz goes as a whole, and both kinds of slash end a
    // folder.
    EXPECT_EQ(base_name("a/b\\w_01.nud.gz"), "w_01");
    EXPECT_EQ(base_name("plain"), "plain");
}

// Distances count down. A gate is crossed when the previous distance is above it and the new one
// below; it then counts as passed if the speed reaches the minimum.
TEST(ZozivGates, GatesPassAtTheirSpeedInOrder) {
    Zoziv z;
    z.init(0, false);  // 13562 -> 270, 4473 -> 269, ...
    EXPECT_FALSE(z.check(13000, 400)) << "the first check has no previous distance";
    z.init(0, false);
    z.check(14000, 300);
    EXPECT_TRUE(z.check(13500, 270)) << "exactly the minimum speed passes";
    EXPECT_EQ(z.passed, 1);
    EXPECT_FLOAT_EQ(z.gate_speed[0], 270);
    const float flashes[] = {0.8f, 0.64f, 0.512f, 0.4096f};
    // The flash starts to fade on the check after a pass, each check leaving 0.8 of the last
    // value. The loop below relies on it reaching 0 in the end.
    for (float f : flashes) {
        z.check(13000, 0);
        EXPECT_NEAR(z.flash, f, 1e-6);
    }
    while (z.flash > 0) z.check(13000, 0);
    z.check(4500, 0);
    EXPECT_FALSE(z.check(4400, 268.99f)) << "too slow uses the gate up";
    EXPECT_EQ(z.next_gate, 2);

    Zoziv miss;
    miss.init(0, false);
    miss.check(14000, 300);
    // 13562 is not below the gate, and on the next check the previous distance is no longer above
    // it. The gate stays the next one, which blocks all the later ones.
    EXPECT_FALSE(miss.check(13562, 300)) << "ending on the gate does not cross it";
    EXPECT_FALSE(miss.check(13000, 300)) << "nor does the next step";
    EXPECT_FALSE(miss.check(4000, 300)) << "and no later gate can pass";

    Zoziv night;
    night.init(20, true);
    EXPECT_FLOAT_EQ(night.gate_distance[0], 8000);
    EXPECT_FLOAT_EQ(night.min_speed[2], 298);
    EXPECT_FLOAT_EQ(night.gate_distance[3], Zoziv::kNone);
    Zoziv last;
    last.init(24, false);
    EXPECT_FLOAT_EQ(last.gate_distance[2], 1968) << "the table's last record belongs to course 24";
    // The first four never yield a gate, and -1 and 25 lie outside the table, which must not be
    // read there. The check at 1e6 supplies the previous distance that the loop needs.
    for (int course : {7, 12, 13, 17, -1, 25}) {
        Zoziv none;
        none.init(course, false);
        none.check(1e6f, 400);
        for (float d = 60000; d > 0; d -= 100) EXPECT_FALSE(none.check(d, 400)) << course;
    }
}

TEST(ZozivGates, SetNamesTellTheirGate) {
    EXPECT_EQ(Zoziv::stage_area("C_HAKONE_KOBE"), 8);
    EXPECT_EQ(Zoziv::stage_area("TURNPIKE_HIROSHIMA"), 7);
    EXPECT_EQ(Zoziv::stage_area("A_TOKYO"), 0);
    struct Case {
        const char* name;
        int32_t area;
        bool night;
        int32_t course, want;
    } cases[] = {
        {"SET_PA_Bird_B_02", 0, false, 16, 1}, {"SET_PA_Bird_B_02", 0, false, 17, -2},
        {"SET_PA_Bird", 0, false, 16, -2},     {"SET_FA_meteor_A", 0, false, 16, -1},
        {"SET_FA_meteor_F", 1, true, 18, 2},   {"SET_PA_Bird_Up2x", 0, false, 20, 1},
        {"SET_PA_Bird_Up", 0, false, 20, -2},  {"SET_PA_Bird_Down3", 0, false, 21, 2},
        {"SET_PA_D_CessnaTP_C", 7, false, 19, 2}, {"SET_PA_Bird_A", 0, false, -1, -2},
    };
    // The course decides too: the same bird name gives 1 on 16 and -2 on 17. A trailing number
    // counts from 1, so Up2x gives 1 and Down3 gives 2, and a bird name without a number or letter
    // gives -2.
    for (const Case& c : cases)
        EXPECT_EQ(Zoziv::effect_index(c.name, c.area, c.night, c.course), c.want) << c.name << " course " << c.course;
}

}  // namespace
}  // namespace vl
