#include "models/blend.h"

#include <cstdio>

namespace vl {

namespace {

using F = gfx::BlendFactor;
using Op = gfx::BlendOp;

struct Row {
    F src;
    Op op;
    F dst;
};

constexpr Row kColorRows[13] = {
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

constexpr Row kOpaque = {F::one, Op::add, F::zero};

// The alpha row of the high four bits; false for the invalid ones.
bool alpha_row(unsigned code, Row& row) {
    switch (code) {
    case 4: row = {F::src_alpha, Op::add, F::one_minus_src_alpha}; return true;
    case 8: row = {F::src_alpha, Op::add, F::one}; return true;
    case 12: row = {F::src_alpha, Op::reverse_subtract, F::one}; return true;
    case 10: case 13: case 14: case 15: return false;
    default: row = kOpaque; return true;
    }
}

bool rows_of(uint16_t word, Row& color, Row& alpha) {
    const unsigned c = word & 0x0Fu, a = (word >> 4) & 0x0Fu;
    if (c > 12 || !alpha_row(a, alpha)) return false;
    color = kColorRows[c];
    return true;
}

bool same(const Row& a, const Row& b) { return a.src == b.src && a.op == b.op && a.dst == b.dst; }

const char* factor_name(F f) {
    switch (f) {
    case F::zero: return "ZERO";
    case F::one: return "ONE";
    case F::src_alpha: return "SRC_ALPHA";
    case F::dst_alpha: return "DEST_ALPHA";
    case F::src_color: return "SRC_COLOR";
    case F::dst_color: return "DEST_COLOR";
    case F::one_minus_src_alpha: return "INV_SRC_ALPHA";
    case F::one_minus_dst_alpha: return "INV_DEST_ALPHA";
    case F::one_minus_src_color: return "INV_SRC_COLOR";
    case F::one_minus_dst_color: return "INV_DEST_COLOR";
    default: return "?";
    }
}

const char* op_name(Op op) {
    switch (op) {
    case Op::add: return "+";
    case Op::subtract: return "-";
    case Op::reverse_subtract: return "rev-";
    default: return "?";
    }
}

}  // namespace

NuBlend nu_blend(uint16_t word) {
    NuBlend out;
    Row color, alpha;
    if (!rows_of(word, color, alpha)) return out;
    out.valid = true;
    out.blend.src_factor_rgb = color.src;
    out.blend.op_rgb = color.op;
    out.blend.dst_factor_rgb = color.dst;
    out.blend.src_factor_alpha = alpha.src;
    out.blend.op_alpha = alpha.op;
    out.blend.dst_factor_alpha = alpha.dst;
    out.blend.enabled = !(same(color, kOpaque) && same(alpha, kOpaque));
    // A word that left the target untouched would write nothing; no row of the table does.
    const Row keep = {F::zero, Op::add, F::one};
    if (same(color, keep) && same(alpha, keep)) out.write_mask = gfx::kColorMaskNone;
    return out;
}

const char* nu_blend_name(uint16_t word) {
    thread_local char text[96];
    Row color, alpha;
    if (!rows_of(word, color, alpha)) return "invalid";
    std::snprintf(text, sizeof text, "%s%s%s/%s%s%s", factor_name(color.src), op_name(color.op),
                  factor_name(color.dst), factor_name(alpha.src), op_name(alpha.op), factor_name(alpha.dst));
    return text;
}

}  // namespace vl
