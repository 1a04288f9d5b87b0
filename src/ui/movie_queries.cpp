// What an owner asks of a playing movie from outside its scripts: instances by path, their matrices and
// screen boxes, paths by name, draw tags and offsets, and the display list.
#include <cmath>

#include "ui/movie_player.h"

namespace vl {

namespace {

// Slots 0 to 3 of the result multiply and slots 4 to 7 add. A half the instance does not carry
// keeps its identity values.
UiCx cx_of(const UiMovie::Inst& in) {
    UiCx c = kUiCxIdentity;
    if (in.has_mul)
        for (int k = 0; k < 4; ++k) c[size_t(k)] = in.mul[size_t(k)];
    if (in.has_add)
        for (int k = 0; k < 4; ++k) c[size_t(k) + 4] = in.add[size_t(k)];
    return c;
}

// Grows `box` to cover what `in` shows. `m` must already hold the instance's own matrix, and the
// caller must seed the box, as this only ever widens it. A sprite has no extent of its own here:
// it passes the call on to its children, leaving out masks, which clip but are not seen.
void widen(const UiMovie::Inst& in, const UiMat& m, std::array<float, 4>& box) {
    if (!in.visible || !in.character) return;
    if (in.character->kind == kLmdSprite) {
        for (const auto& [d, child] : in.children)
            if (child->clip_depth == 0) widen(*child, ui_mat_mul(child->matrix, m), box);
        return;
    }
    const auto& bounds = in.lib->lmd->bounds;
    if (in.character->bounds_index >= bounds.size()) return;
    const LmdBounds& b = bounds[in.character->bounds_index];
    // All four corners are mapped, since a rotation or a mirroring can make any of them the
    // outermost. With m = {2, 0, 0, 2, 10, 0}, a right edge of 50 lands at 2 * 50 + 10 = 110.
    const double xs[2] = {b.left, b.right}, ys[2] = {b.top, b.bottom};
    for (double y : ys)
        for (double x : xs) {
            const float px = float(m[0] * x + m[2] * y + m[4]);
            const float py = float(m[1] * x + m[3] * y + m[5]);
            box[0] = std::min(box[0], px);
            box[1] = std::min(box[1], py);
            box[2] = std::max(box[2], px);
            box[3] = std::max(box[3], py);
        }
}

void named(const UiMovie::Inst& in, const std::string& prefix, const std::string& name,
           std::vector<std::string>& out) {
    for (const auto& [d, child] : in.children) {
        // A nameless child ends the descent, so named instances below it are not listed either.
        if (child->name.empty()) continue;
        const std::string path = prefix.empty() ? child->name : prefix + "/" + child->name;
        if (name == "*" || child->name == name) out.push_back(path);
        named(*child, path, name, out);
    }
}

}  // namespace

// Walks down one name per step: "a/b" takes "a" at pos 0, then "b" at pos 2, and ends at pos 4. An
// empty path answers the root, and a trailing slash changes nothing. The pointer is only good
// until the instance is removed, so look it up again after scripts have run.
UiMovie::Inst* UiMovie::find_inst(const std::string& path) const {
    Inst* at = root.get();
    size_t pos = 0;
    while (at && pos < path.size()) {
        const size_t cut = std::min(path.find('/', pos), path.size());
        const std::string part = path.substr(pos, cut - pos);
        Inst* next = nullptr;
        // Among siblings of the same name the lowest depth wins, and the walk does not come back
        // to try the others if the rest of the path fails below it.
        for (const auto& [d, child] : at->children)
            if (child->name == part) {
                next = child.get();
                break;
            }
        at = next;
        pos = cut + 1;
    }
    return at;
}

std::shared_ptr<as::Object> UiMovie::find(const std::string& path) {
    Inst* in = find_inst(path);
    return in ? clip_of(*in) : nullptr;
}

bool UiMovie::instance_matrix(const std::string& path, UiMat& out) const {
    const Inst* in = find_inst(path);
    if (!in) return false;
    out = in->matrix;
    return true;
}

// Resolves the paths afresh instead of reading resolved_edits, which is only as recent as the last
// collect.
const UiMovie::DrawEdit* UiMovie::offset_edit(const Inst& inst) const {
    const DrawEdit* found = nullptr;
    for (const auto& [path, edit] : draw_edits)
        if (edit.has_offset && find_inst(path) == &inst) found = &edit;
    return found;
}

// Multiplies matrices from the instance up to the root, then widens over its subtree. Answers
// false for the root itself, an unknown path, a hidden instance or ancestor, and a box without
// area.
bool UiMovie::instance_box(const std::string& path, std::array<float, 4>& box) const {
    const Inst* in = find_inst(path);
    if (!in || in == root.get()) return false;
    UiMat m = in->matrix;
    // The offset comes after the instance's own matrix and before its parent's, so it moves the
    // instance in its parent's coordinates, as in collect_one.
    if (const DrawEdit* e = offset_edit(*in)) m = ui_mat_mul(m, e->offset);
    for (const Inst* up = in->parent; up; up = up->parent) {
        if (!up->visible) return false;
        if (up->parent) {
            UiMat um = up->matrix;
            if (const DrawEdit* e = offset_edit(*up)) um = ui_mat_mul(um, e->offset);
            m = ui_mat_mul(m, um);
        } else if (use_root_transform) {
            m = ui_mat_mul(m, up->matrix);
        }
    }
    if (!in->visible) return false;
    // Seeded inside out so that the first corner sets all four sides. If nothing widens it, left
    // stays above right and the last line answers false.
    box = {1e30f, 1e30f, -1e30f, -1e30f};
    widen(*in, m, box);
    return box[2] > box[0] && box[3] > box[1];
}

void UiMovie::paths_named(const std::string& name, std::vector<std::string>& out) const {
    if (root) named(*root, "", name, out);
}

void UiMovie::set_draw_tag(const std::string& path, uint16_t tag) { draw_edits[path].tag = tag; }

void UiMovie::set_draw_offset(const std::string& path, const UiMat& m) {
    DrawEdit& e = draw_edits[path];
    e.offset = m;
    // Setting the identity takes the offset away but keeps the entry, which may still carry a tag.
    e.has_offset = m != kUiMatIdentity;
}

void UiMovie::collect(bool exact, std::vector<UiDraw>& out) {
    if (!root) return;
    // The map is keyed by instance address, and ticks may have removed or remade instances since
    // the last call, so it is rebuilt before each walk.
    resolved_edits.clear();
    for (const auto& [path, edit] : draw_edits)
        if (const Inst* in = find_inst(path)) resolved_edits[in] = edit;
    UiCollectState state;
    UiMat m = kUiMatIdentity;
    UiCx c = kUiCxIdentity;
    if (use_root_transform) {
        if (!root->visible) return;
        m = root->matrix;
        c = cx_of(*root);
    }
    collect_children(*root, m, c, exact, state, out);
}

void UiMovie::collect_children(const Inst& inst, const UiMat& m, const UiCx& c, bool exact, UiCollectState& state,
                               std::vector<UiDraw>& out) const {
    // Without `exact`, masks are skipped and what they would clip is drawn whole.
    if (!exact) {
        for (const auto& [d, child] : inst.children)
            if (child->clip_depth == 0) collect_one(*child, m, c, exact, state, out);
        return;
    }
    constexpr int32_t kNone = INT32_MAX;
    int32_t active = kNone, open = 0;
    // Relies on ascending depth. A mask at depth 5 with clip_depth 8 covers depths 6 to 8, and the
    // first child at 9 or above closes it before being drawn.
    for (const auto& [d, child] : inst.children) {
        if (child->depth > active) {
            --state.masked;
            --open;
            active = kNone;
        }
        if (child->clip_depth != 0) {
            ++state.mask_writing;
            // Unlike the counters around it, the serial is never lowered, so each mask of one
            // collect has its own number.
            ++state.mask_serial;
            collect_one(*child, m, c, exact, state, out);
            --state.mask_writing;
            ++state.masked;
            ++open;
            active = child->clip_depth;
        } else {
            collect_one(*child, m, c, exact, state, out);
        }
    }
    // Closes masks still open after the last child, so that the caller's siblings see the count
    // they started with.
    state.masked -= open;
}

void UiMovie::collect_one(const Inst& in, const UiMat& p, const UiCx& q, bool exact, UiCollectState& state,
                          std::vector<UiDraw>& out) const {
    if (!in.visible || !in.character) return;
    auto edit = resolved_edits.find(&in);
    const DrawEdit* e = edit == resolved_edits.end() ? nullptr : &edit->second;
    const UiMat own = e && e->has_offset ? ui_mat_mul(in.matrix, e->offset) : in.matrix;
    const UiMat m = ui_mat_mul(own, p);
    const UiCx c = ui_cx_mul(cx_of(in), q, exact);
    // Everything from here on in `out` comes from this instance and its subtree; the source and
    // tag loops below touch nothing earlier.
    const size_t first = out.size();
    switch (in.character->kind) {
    case kLmdShape:
        ui_shape_draws(*in.character, m, c, exact, state, out);
        if (in.lib->owner)
            for (size_t i = first; i < out.size(); ++i) out[i].source = in.lib->source;
        break;
    case kLmdSprite: {
        if (in.character->frames.empty()) break;
        const bool blended = exact && in.blend != 0;
        // Only the outermost blended sprite sets the mode. Nested ones just raise the depth, and
        // the mode is cleared when the outermost ends.
        if (blended && state.blend_depth++ == 0) state.blend = in.blend;
        collect_children(in, m, c, exact, state, out);
        if (blended && --state.blend_depth == 0) state.blend = 0;
        break;
    }
    case kLmdTextField:
        if (text_draw) text_draw(*this, in, m, c, exact, state, out);
        else if (in.lib && in.lib->lmd)
            text_draws(*in.lib->lmd, *in.character, in.name, in.has_text ? &in.text : nullptr, m, c, exact, state, out);
        break;
    default:  // static texts and buttons draw nothing
        break;
    }
    // Children have already tagged their items, so the innermost tag wins: with 3 on a child and 5
    // on its parent, the child's items keep 3.
    if (e && e->tag != 0)
        for (size_t i = first; i < out.size(); ++i)
            if (out[i].tag == 0) out[i].tag = e->tag;
}

}  // namespace vl
