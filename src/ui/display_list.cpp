/*
 * Builds the draw items of one movie frame by replaying timelines from their first frame, without
 * running scripts. The collector replays a sprite into a map of live placements, then composes
 * each placement's matrix and colours with those of its parent and descends into its character;
 * shapes end the descent and append their graphics. Mask and blend state and the work budget are
 * shared by the whole recursion, so each counter raised on the way down must be lowered again on
 * the way out. The items point into the movie's graphics, so the movie must outlive the list.
 */
#include "ui/display_list.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace vl {

// The last row sends the inner translation through the outer linear part before adding the outer
// translation: an inner shift of 10 under an outer scale of 2 and shift of 5 lands at 25.
UiMat ui_mat_mul(const UiMat& i, const UiMat& o) {
    return {o[0] * i[0] + o[2] * i[1],        o[1] * i[0] + o[3] * i[1],
            o[0] * i[2] + o[2] * i[3],        o[1] * i[2] + o[3] * i[3],
            o[0] * i[4] + o[2] * i[5] + o[4], o[1] * i[4] + o[3] * i[5] + o[5]};
}

// Inner additions are scaled by the outer multiplier, while outer additions go in unscaled: an
// inner addition of 100 under multiplier 128 and addition 10 gives 60. With `exact`, 255 times 255
// gives 254 instead of 254.0039.
UiCx ui_cx_mul(const UiCx& inner, const UiCx& outer, bool exact) {
    UiCx r;
    for (int k = 0; k < 4; ++k) {
        double mul = inner[k] * outer[k] / 256;
        double add = inner[4 + k] * outer[k] / 256;
        if (exact) {
            mul = std::trunc(mul);
            add = std::trunc(add);
        }
        r[k] = mul;
        r[4 + k] = outer[4 + k] + add;
    }
    return r;
}

void ui_shape_draws(const LmdCharacter& character, const UiMat& matrix, const UiCx& cxform, bool exact,
                    const UiCollectState& state, std::vector<UiDraw>& items) {
    for (const LmdGraphic& g : character.graphics) {
        UiDraw d;
        d.graphic = &g;
        for (int k = 0; k < 6; ++k) d.matrix[k] = static_cast<float>(matrix[k]);
        UiCx cx = cxform;
        if (exact) {
            // The blend value selects a mode only for graphics that are not solid fills, and
            // values not listed here fall back to normal. A solid fill reacts to 12 alone.
            if (g.fill != kLmdFillSolid) {
                d.blend = state.blend == 3    ? UiBlend::multiply
                          : state.blend == 8  ? UiBlend::additive
                          : state.blend == 14 ? UiBlend::opaque
                                              : UiBlend::normal;
            } else if (state.blend == 12) {
                cx.fill(0);  // nothing visible
            }
            // Writing a mask takes precedence: it replaces the blend chosen above, and a mask that
            // itself lies under another mask is written, not tested.
            if (state.mask_writing > 0) {
                d.blend = UiBlend::mask;
                d.stencil = UiStencil::write;
            } else {
                d.stencil = state.masked > 0 ? UiStencil::test : UiStencil::off;
            }
            d.stencil_ref = static_cast<uint8_t>(state.mask_serial & 0xFF);
        }
        for (int k = 0; k < 8; ++k) d.cxform[k] = static_cast<float>(cx[k]);
        items.push_back(d);
    }
}

namespace {

// What occupies one depth of a sprite at the current point of the replay.
struct Placement {
    uint32_t character = 0;
    uint32_t placement_id = 0;
    UiMat matrix = kUiMatIdentity;
    bool has_mul = false, has_add = false;
    LmdColor mul{}, add{};
    int64_t start = 0;  // the frame at which the placement was made
    uint16_t clip_depth = 0;
    uint16_t blend = 0;
};

class StaticCollector {
public:
    StaticCollector(const Lmd& lmd, bool exact, std::vector<UiDraw>& items, uint64_t budget)
        : lmd_(lmd), exact_(exact), items_(items), budget_(budget) {}

    void character(uint32_t id, int64_t f, int n, const UiMat& m, const UiCx& cx);

private:
    // A request that does not fit uses up the whole budget, so every later request fails too and
    // the walk ends everywhere, not just at one large frame.
    bool spend(uint64_t units) {
        if (work_ + units > budget_) {
            work_ = budget_;
            return false;
        }
        work_ += units;
        return true;
    }
    void apply(const LmdFrameChild& c, Placement& p) const;
    void draw(const Placement& p, int64_t f, int n, const UiMat& m, const UiCx& cx);

    const Lmd& lmd_;
    bool exact_;
    std::vector<UiDraw>& items_;
    UiCollectState state_;
    uint64_t budget_;
    uint64_t work_ = 0;
};

// Overwrites only what the operation carries. An index of -1 or one outside its table leaves the
// earlier value in `p`, which is how a modified placement keeps its matrix or colours.
void StaticCollector::apply(const LmdFrameChild& c, Placement& p) const {
    if (c.transform != -1) {
        const uint32_t t = static_cast<uint32_t>(c.transform);
        // The high bit selects the positions table, so 0x80000005 is position 5 with no scale or
        // rotation. -1 has this bit set as well and must be ruled out first.
        if (t & 0x80000000u) {
            const uint32_t i = t & 0x7FFFFFFFu;
            if (i < lmd_.positions.size()) p.matrix = {1, 0, 0, 1, lmd_.positions[i].x, lmd_.positions[i].y};
        } else if (t < lmd_.transforms.size()) {
            const LmdMatrix& x = lmd_.transforms[t];
            p.matrix = {x.a, x.b, x.c, x.d, x.tx, x.ty};
        }
    }
    if (c.color_mul != -1 && static_cast<uint32_t>(c.color_mul) < lmd_.colors.size()) {
        p.mul = lmd_.colors[static_cast<uint32_t>(c.color_mul)];
        p.has_mul = true;
    }
    if (c.color_add != -1 && static_cast<uint32_t>(c.color_add) < lmd_.colors.size()) {
        p.add = lmd_.colors[static_cast<uint32_t>(c.color_add)];
        p.has_add = true;
    }
}

UiCx placement_cx(const Placement& p) {
    UiCx cx = kUiCxIdentity;
    if (p.has_mul) cx = {double(p.mul.r), double(p.mul.g), double(p.mul.b), double(p.mul.a), 0, 0, 0, 0};
    if (p.has_add) {
        cx[4] = p.add.r;
        cx[5] = p.add.g;
        cx[6] = p.add.b;
        cx[7] = p.add.a;
    }
    return cx;
}

void StaticCollector::draw(const Placement& p, int64_t f, int n, const UiMat& m, const UiCx& cx) {
    const UiMat pm = ui_mat_mul(p.matrix, m);
    const UiCx pcx = ui_cx_mul(placement_cx(p), cx, exact_);
    const LmdCharacter* c = lmd_.find(p.character);
    const bool blended = exact_ && p.blend != 0 && c && c->kind == kLmdSprite;
    // Only the outermost blended sprite sets the blend value; with 8 around 3, everything inside
    // uses 8. The counter tells when that outermost sprite has been left.
    if (blended && state_.blend_depth++ == 0) state_.blend = p.blend;
    // A child runs on its own time from the frame of its placement: placed at frame 10, it shows
    // its frame 2 when the parent is at 12.
    character(p.character, f - p.start, n + 1, pm, pcx);
    if (blended && --state_.blend_depth == 0) state_.blend = 0;
}

void StaticCollector::character(uint32_t id, int64_t f, int n, const UiMat& m, const UiCx& cx) {
    const LmdCharacter* c = lmd_.find(id);
    if (!c || n > 32 || !spend(1)) return;
    if (c->kind == kLmdShape) {
        ui_shape_draws(*c, m, cx, exact_, state_, items_);
        return;
    }
    if (c->kind != kLmdSprite || c->frames.empty()) return;
    // A sprite past its end holds its last frame and does not loop. `f` itself stays unlimited, so
    // children placed in it keep advancing.
    const int64_t last = std::min<int64_t>(int64_t(c->frames.size()) - 1, f);
    if (last < 0) return;

    // Keyed by depth in ascending order; the drawing order and the mask ranges below both rely on
    // that.
    std::map<uint16_t, Placement> live;
    for (int64_t i = 0; i <= last; ++i) {
        const LmdFrame& fr = c->frames[size_t(i)];
        // Running out of budget here leaves before anything of this sprite is drawn.
        if (!spend(1 + fr.children.size())) return;
        for (const LmdFrameChild& ch : fr.children) {
            if (ch.kind == kLmdRemove) {
                live.erase(ch.depth);
                continue;
            }
            if (ch.kind != kLmdPlace) continue;
            auto it = live.find(ch.depth);
            Placement next;
            // Mode 3 swaps the character at an occupied depth but keeps the matrix and colours,
            // and the new character starts at its first frame.
            if (ch.mode == 3 && it != live.end()) {
                next = it->second;
                next.character = ch.character;
                if (exact_) {
                    next.placement_id = ch.placement_id;
                    next.clip_depth = ch.clip_depth;
                    next.blend = ch.blend;
                }
                next.start = i;
            } else if (ch.mode == 2 || (it != live.end() && it->second.placement_id == ch.placement_id)) {
                // A modification needs something to modify, so an empty depth is skipped. `start`
                // is kept, so the child's timeline runs on without restarting.
                if (it == live.end()) continue;
                next = it->second;
            } else {
                // A fresh placement starts from the identity matrix and colours and replaces what
                // was at this depth. Mode 3 at an empty depth also ends up here.
                next.character = ch.character;
                next.placement_id = ch.placement_id;
                next.clip_depth = ch.clip_depth;
                next.blend = ch.blend;
                next.start = i;
            }
            apply(ch, next);
            live[ch.depth] = next;
        }
    }

    if (!exact_) {
        // The plain list leaves out the mask shapes themselves and draws the content under them
        // uncut.
        for (const auto& [depth, p] : live)
            if (p.clip_depth == 0) draw(p, f, n, m, cx);
        return;
    }
    // Larger than any 16-bit depth, so the test below cannot succeed while no mask is active.
    uint32_t active = 0xFFFFF;
    int32_t open = 0;
    for (const auto& [depth, p] : live) {
        // A mask covers depths up to and including its clip depth: one at depth 2 with clip depth
        // 5 covers 3 to 5 and ends when 6 is reached.
        if (active < depth) {
            --state_.masked;
            --open;
            active = 0xFFFFF;
        }
        if (p.clip_depth != 0) {
            ++state_.mask_writing;
            // Raised before the mask is drawn, so the mask and the content directly under it carry
            // the same stencil reference.
            ++state_.mask_serial;
            draw(p, f, n, m, cx);
            --state_.mask_writing;
            ++state_.masked;
            ++open;
            active = p.clip_depth;
        } else {
            draw(p, f, n, m, cx);
        }
    }
    // Masks with no later depth to end them are closed here, so that `masked` is right again for
    // the enclosing sprite.
    if (open > 0) state_.masked -= open;
}

}  // namespace

void ui_collect(const Lmd& lmd, int64_t frame, bool exact, std::vector<UiDraw>& items, uint64_t work) {
    if (frame < 0) return;
    StaticCollector(lmd, exact, items, work).character(lmd.root, frame, 0, kUiMatIdentity, kUiCxIdentity);
}

bool ui_draw_box(const UiDraw& item, std::array<float, 4>& box) {
    // The box starts inside out, so an item without vertices keeps its maximum below its minimum
    // and reports empty. A single point gives a box of size zero, which does not count as empty.
    box = {1e30f, 1e30f, -1e30f, -1e30f};
    const auto& m = item.matrix;
    auto add = [&](float x, float y) {
        const float sx = m[0] * x + m[2] * y + m[4];
        const float sy = m[1] * x + m[3] * y + m[5];
        box[0] = std::min(box[0], sx);
        box[1] = std::min(box[1], sy);
        box[2] = std::max(box[2], sx);
        box[3] = std::max(box[3], sy);
    };
    if (item.graphic) {
        for (const LmdVertex& v : item.graphic->vertices) add(v.x, v.y);
    } else {
        for (const UiCorner& c : item.corners) add(c.x, c.y);
    }
    return box[2] >= box[0];
}

}  // namespace vl
