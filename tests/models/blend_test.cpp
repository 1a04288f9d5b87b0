/*
 * Checks how a 16-bit blend word decodes into blend state and a printable name. The low nibble
 * selects the colour row and the next nibble the alpha row. The first test compares all 256 low
 * bytes with expectations written out here, and the second pins chosen words, ignored high bits,
 * name text and per-thread names.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "models/blend.h"

namespace vl {
namespace {

using F = gfx::BlendFactor;
using Op = gfx::BlendOp;

TEST(BlendWord, EveryLowByteFollowsTheRowTables) {
    struct Row {
        F src;
        Op op;
        F dst;
    };
    // Indexed by the low nibble, so row order is part of the expectation: word 0x05 must give
    // src_alpha, reverse_subtract, src_alpha.
    const Row color[13] = {
        {F::one, Op::add, F::zero},
        {F::src_alpha, Op::add, F::one_minus_src_alpha},
        {F::src_alpha, Op::add, F::one},
        {F::src_alpha, Op::reverse_subtract, F::one},
        {F::zero, Op::add, F::src_alpha},
        {F::src_alpha, Op::reverse_subtract, F::src_alpha},
        {F::dst_alpha, Op::add, F::one_minus_dst_alpha},
        {F::dst_alpha, Op::add, F::one},
        {F::dst_alpha, Op::reverse_subtract, F::one},
        {F::dst_alpha, Op::add, F::zero},
        {F::dst_color, Op::add, F::zero},
        {F::one, Op::add, F::one_minus_src_alpha},
        {F::one, Op::add, F::one},
    };
    for (unsigned word = 0; word < 256; ++word) {
        const unsigned c = word & 15, a = word >> 4;
        const NuBlend b = nu_blend(uint16_t(word));
        EXPECT_EQ(b.write_mask, gfx::kColorMaskRGBA) << word;
        // Colour nibbles 13 to 15 would index past the table, so the loop must leave through this
        // branch before reading color[c].
        const bool invalid = c > 12 || a == 10 || a >= 13;
        EXPECT_EQ(b.valid, !invalid) << word;
        if (invalid) {
            EXPECT_FALSE(b.blend.enabled) << word;
            EXPECT_STREQ(nu_blend_name(uint16_t(word)), "invalid") << word;
            continue;
        }
        EXPECT_EQ(b.blend.src_factor_rgb, color[c].src) << word;
        EXPECT_EQ(b.blend.op_rgb, color[c].op) << word;
        EXPECT_EQ(b.blend.dst_factor_rgb, color[c].dst) << word;
        // Only alpha nibbles 4, 8 and 12 blend; the other valid ones replace alpha, so 0x21
        // expects one, add, zero.
        const Row alpha = a == 4    ? Row{F::src_alpha, Op::add, F::one_minus_src_alpha}
                          : a == 8  ? Row{F::src_alpha, Op::add, F::one}
                          : a == 12 ? Row{F::src_alpha, Op::reverse_subtract, F::one}
                                    : Row{F::one, Op::add, F::zero};
        EXPECT_EQ(b.blend.src_factor_alpha, alpha.src) << word;
        EXPECT_EQ(b.blend.op_alpha, alpha.op) << word;
        EXPECT_EQ(b.blend.dst_factor_alpha, alpha.dst) << word;
        // Blending is off only when both halves copy the source: 0x10 is disabled, 0x01 enabled.
        const bool opaque = c == 0 && alpha.src == F::one && alpha.dst == F::zero;
        EXPECT_EQ(b.blend.enabled, !opaque) << word;
    }
}

TEST(BlendWord, HighBitsAreIgnoredAndNamesSpellBothRows) {
    EXPECT_FALSE(nu_blend(0).blend.enabled);
    EXPECT_TRUE(nu_blend(1).blend.enabled);   // alpha blend of the colour, opaque alpha
    EXPECT_FALSE(nu_blend(0xFF00).blend.enabled);
    EXPECT_TRUE(nu_blend(0xFF00).valid);
    EXPECT_FALSE(nu_blend(0xA0).valid);
    EXPECT_FALSE(nu_blend(0xF1).valid);
    EXPECT_FALSE(nu_blend(13).valid);
    EXPECT_EQ(nu_blend(0x1221).blend.src_factor_alpha, nu_blend(0x21).blend.src_factor_alpha);

    EXPECT_STREQ(nu_blend_name(33), "SRC_ALPHA+INV_SRC_ALPHA/ONE+ZERO");
    EXPECT_STREQ(nu_blend_name(0x4A), "DEST_COLOR+ZERO/SRC_ALPHA+INV_SRC_ALPHA");
    // In names, "rev-" stands for reverse_subtract where "+" stands for add.
    EXPECT_STREQ(nu_blend_name(0xC5), "SRC_ALPHArev-SRC_ALPHA/SRC_ALPHArev-ONE");

    // Each thread has its own text.
    std::string other;
    // Held across the other thread's call, so a buffer shared between threads would show up as
    // changed text.
    const char* mine = nu_blend_name(2);
    std::thread([&] { other = nu_blend_name(0x80); }).join();
    EXPECT_STREQ(mine, "SRC_ALPHA+ONE/ONE+ZERO");
    EXPECT_EQ(other, "ONE+ZERO/SRC_ALPHA+ONE");
}

}  // namespace
}  // namespace vl
