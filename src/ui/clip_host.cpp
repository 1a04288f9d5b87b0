// vl::UiMovie as the script machine's clip host: the "_" properties of instances, the text of text fields,
// children by name, the clip methods that drive timelines and make or remove instances, and colour
// transforms.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "ui/as_detail.h"
#include "ui/movie_player.h"

namespace vl {

using as::Value;

namespace {

constexpr double kPi = 3.14159265358979323846;

// The instance of a clip object of this player; null when unbound or another player's.
UiMovie::Inst* bound(const std::shared_ptr<as::Object>& clip, const as::ClipHost* host) {
    // The kind and host tests have to come before the cast, because static_cast checks nothing at
    // run time.
    return clip && clip->kind == as::kClip && clip->host == host ? static_cast<UiMovie::Inst*>(clip->inst) : nullptr;
}

const Value& arg(const std::vector<Value>& args, size_t i) {
    // One shared undefined value backs the reference returned for a missing argument, so callers
    // may read an index without checking the count first.
    static const Value undefined;
    return i < args.size() ? args[i] : undefined;
}

// A depth argument: truncated toward zero when finite, else 0; saturating at the 32-bit range.
int32_t depth_arg(const Value& v) {
    const double n = as::to_number(v);
    if (!std::isfinite(n)) return 0;
    // The clamp comes before the cast because converting an out-of-range double to int32_t is
    // undefined. -2.7 becomes -2 and 1e12 becomes 2147483647.
    return int32_t(std::clamp(std::trunc(n), double(INT32_MIN), double(INT32_MAX)));
}

// Climbs towards the top and puts each name in front of the path. The instance without a parent
// ends the walk and adds no name, so b inside a inside the top gives "/a/b".
std::string target_of(const UiMovie::Inst& in) {
    if (!in.parent) return "/";
    std::string path;
    for (const UiMovie::Inst* at = &in; at->parent; at = at->parent) path = "/" + at->name + path;
    return path;
}

// Splits the linear part of the matrix into an angle and two scales, once per instance. Later
// calls return early, so values that scripts have set stay exact and an angle outlives a scale of
// 0, which the matrix alone could not give back. The angle is taken from the x axis only, and both
// scales come out non-negative.
void decompose(UiMovie::Inst& in) {
    if (in.decomposed) return;
    const UiMat& m = in.matrix;
    in.decomposed = true;
    in.rotation = std::atan2(m[1], m[0]);
    in.xscale = std::hypot(m[0], m[1]);
    in.yscale = std::hypot(m[2], m[3]);
}

// Writes the linear part from the stored angle and scales and leaves the translation in entries 4
// and 5 alone. The stored values must be filled in first by decompose. A rotation of 90 degrees
// with scales 2 and 1 gives a = 0, b = 2, c = -1, d = 0, up to rounding.
void rebuild(UiMovie::Inst& in) {
    const double c = std::cos(in.rotation), s = std::sin(in.rotation);
    in.matrix[0] = in.xscale * c;
    in.matrix[1] = in.xscale * s;
    in.matrix[2] = -in.yscale * s;
    in.matrix[3] = in.yscale * c;
    in.locked = true;
}

}  // namespace

// Returns true with `out` filled when the name resolves, and false with `out` untouched otherwise.
// Properties win over children, so a child named "_x" cannot be reached by name, while an
// underscore name that is no property still goes on to the child search.
bool UiMovie::clip_get(const std::shared_ptr<as::Object>& clip, const std::string& name, Value& out) {
    Inst* in = bound(clip, this);
    if (!in) return false;
    const UiMat& m = in->matrix;
    const LmdCharacter* ch = in->character;
    if (!name.empty() && name[0] == '_') {
        if (name == "_x" || name == "_y") {
            out = Value::number(m[name == "_x" ? 4 : 5]);
            return true;
        }
        if (name == "_rotation") {
            // Once decomposed, the stored angle is used, since a matrix scaled to 0 would read as
            // 0 degrees.
            out = Value::number((in->decomposed ? in->rotation : std::atan2(m[1], m[0])) * 180 / kPi);
            return true;
        }
        if (name == "_xscale") {
            out = Value::number((in->decomposed ? in->xscale : std::hypot(m[0], m[1])) * 100);
            return true;
        }
        if (name == "_yscale") {
            out = Value::number((in->decomposed ? in->yscale : std::hypot(m[2], m[3])) * 100);
            return true;
        }
        if (name == "_visible") {
            out = Value::boolean(in->visible);
            return true;
        }
        if (name == "_alpha") {
            // 256 stands for full strength, so a multiplier of 128 reads as 50; without a
            // multiplier the clip reads as 100.
            out = Value::number(in->has_mul ? in->mul[3] * 100.0 / 256 : 100);
            return true;
        }
        if (name == "_currentframe") {
            // Frames are stored from 0 and shown to scripts from 1.
            out = Value::number(double(in->frame) + 1);
            return true;
        }
        if (name == "_totalframes") {
            out = Value::number(in->sprite_with_frames() ? double(ch->frames.size()) : 1);
            return true;
        }
        if (name == "_name") {
            out = Value::string(in->name);
            return true;
        }
        if (name == "_parent") {
            out = in->parent ? Value::object(clip_of(*in->parent)) : Value{};
            return true;
        }
        if (name == "_target") {
            out = Value::string(target_of(*in));
            return true;
        }
    }
    if (name == "text" && ch && ch->kind == kLmdTextField) {
        // Text set by a script wins, even when it is empty. Until then the field shows its initial
        // text from the movie's string table, or an empty string when the index lies outside the
        // table.
        if (in->has_text) {
            out = Value::string(in->text);
        } else {
            const auto& strings = in->lib->lmd->strings;
            out = Value::string(ch->initial_text < strings.size() ? strings[ch->initial_text] : std::string());
        }
        return true;
    }
    if (name.empty()) return false;
    // When several children share a name, the first in the container's order is returned.
    for (const auto& [d, child] : in->children)
        if (child->name == name) {
            out = Value::object(clip_of(*child));
            return true;
        }
    return false;
}

// True means that the name was handled, even if the value was then dropped. Properties that can
// only be read, such as _name and _currentframe, give false, as do child names.
bool UiMovie::clip_set(const std::shared_ptr<as::Object>& clip, const std::string& name, const Value& value) {
    Inst* in = bound(clip, this);
    if (!in || name.empty()) return false;
    if (name == "text" && in->character && in->character->kind == kLmdTextField) {
        in->text = as::to_string(value);
        in->has_text = true;
        return true;
    }
    if (name[0] != '_') return false;
    if (name == "_visible") {
        in->visible = as::to_bool(value);
        return true;
    }
    const bool numeric = name == "_x" || name == "_y" || name == "_rotation" || name == "_xscale" ||
                         name == "_yscale" || name == "_alpha";
    if (!numeric) return false;
    const double n = as::to_number(value);
    // NaN and infinities are swallowed here so that they never reach the matrix or the casts
    // below; the property keeps its old value.
    if (!std::isfinite(n)) return true;
    if (name == "_x" || name == "_y") {
        in->matrix[name == "_x" ? 4 : 5] = n;
        in->locked = true;
    } else if (name == "_alpha") {
        in->has_mul = true;
        // Inverse of the _alpha getter: 50 becomes 128. The fraction is cut off, so 1 is stored as
        // 2 and reads back as 0.78125. The clamp keeps the cast within int16_t.
        in->mul[3] = int16_t(std::trunc(std::clamp(n * 2.56, -32768.0, 32767.0)));
        in->add[3] = 0;
        in->locked = true;
    } else {
        // All three stored values must be valid before one of them changes, because rebuild writes
        // the matrix from all of them; setting _xscale alone would otherwise lose the rotation.
        decompose(*in);
        if (name == "_rotation") {
            double deg = n;
            // A loop would take forever on huge values; fmod brings them into range the same way.
            if (deg > 180 || deg < -180) deg = std::fmod(deg, 360.0);
            while (deg > 180) deg -= 360;
            while (deg < -180) deg += 360;
            in->rotation = deg * kPi / 180;
        } else if (name == "_xscale") {
            in->xscale = n / 100;
        } else {
            in->yscale = n / 100;
        }
        rebuild(*in);
    }
    return true;
}

// Turns a goto argument into a frame counted from 0. A string is first tried as a label, whose
// frame is used as stored; if no label matches it is read as a number, so "5" gives 4. NaN gives
// -1, and 0 also ends up as -1, which clip_call ignores.
int32_t UiMovie::frame_arg(const Inst& in, const Value& v) const {
    if (v.type == as::kString && in.sprite_with_frames()) {
        const auto& strings = in.lib->lmd->strings;
        for (const LmdLabel& l : in.character->labels)
            if (l.name < strings.size() && strings[l.name] == v.str)
                return int32_t(std::min<uint32_t>(l.frame, uint32_t(INT32_MAX)));
    }
    const double n = as::to_number(v);
    if (std::isnan(n)) return -1;
    const double t = std::clamp(std::trunc(n), double(INT32_MIN), double(INT32_MAX));
    // Subtracting in double and limiting again keeps the cast valid when t is already INT32_MIN.
    return int32_t(std::max(t - 1, double(INT32_MIN)));
}

// Takes ownership of the child and stores it under `depth`, which destroys an instance already
// held there. The `dynamic` mark is what later allows removeMovieClip to act on it.
bool UiMovie::make_child(Inst& parent, std::unique_ptr<Inst> child, const std::string& name, int32_t depth,
                         Value& result) {
    child->dynamic = true;
    child->name = name;
    child->depth = depth;
    // Must come before the move below, which leaves `child` null.
    const std::shared_ptr<as::Object> clip = clip_of(*child);
    parent.children[depth] = std::move(child);
    result = Value::object(clip);
    return true;
}

// Returns false only for an unbound clip or an unknown method name. A known method that can do
// nothing still returns true and leaves `result` as the caller passed it.
bool UiMovie::clip_call(const std::shared_ptr<as::Object>& clip, const std::string& name,
                        const std::vector<Value>& args, Value& result) {
    Inst* in = bound(clip, this);
    if (!in) return false;
    if (name == "stop") {
        in->playing = false;
    } else if (name == "play") {
        in->playing = true;
    } else if (name == "nextFrame" || name == "prevFrame") {
        in->playing = false;
        goto_frame(*in, name == "nextFrame" ? in->frame + 1 : std::max(in->frame - 1, 0));
    } else if (name == "gotoAndStop" || name == "gotoAndPlay") {
        in->playing = name == "gotoAndPlay";
        // The playing state has already changed by now, so gotoAndPlay with an unknown label still
        // starts the clip where it stands.
        const int32_t f = frame_arg(*in, arg(args, 0));
        if (f >= 0) goto_frame(*in, f);
    } else if (name == "getDepth") {
        result = Value::number(in->depth);
    } else if (name == "attachMovie") {
        const std::string id = as::to_string(arg(args, 0));
        const int32_t depth = depth_arg(arg(args, 2));
        const Lmd& movie = *in->lib->lmd;
        const LmdCharacter* found = nullptr;
        for (const auto& [cid, ch] : movie.characters)
            if (ch.kind == kLmdSprite && ch.class_name < movie.strings.size() && movie.strings[ch.class_name] == id &&
                (!found || ch.id < found->id))  // the lowest id, so the choice does not hang on hash order
                found = &ch;
        if (!found) {
            std::fprintf(stderr, "ui: attachMovie: no sprite exported as %s\n", id.c_str());
            return true;
        }
        if (in->nesting + 1 >= kUiMaxNesting) return true;
        // Making the instance can end the life of `in`. The weak pointer shows that without
        // touching `in`; if it has expired, the new child is dropped and nothing below may run.
        const std::weak_ptr<char> life = in->life;
        std::unique_ptr<Inst> child = make_inst(in, found->id, depth, nullptr);
        if (life.expired()) return true;
        make_child(*in, std::move(child), as::to_string(arg(args, 1)), depth, result);
        // The properties are applied after the child has its name, depth and place under the
        // parent, so scripts run by setters find it there.
        if (args.size() >= 4 && args[3].is_object()) {
            const std::shared_ptr<as::Object> init = args[3].obj;
            const auto props = init->props;  // setters may run scripts that change the object
            for (const auto& [key, v] : props) vm.set_member(result, Value::string(key), v);
        }
    } else if (name == "createEmptyMovieClip") {
        if (in->nesting + 1 >= kUiMaxNesting) return true;
        const int32_t depth = depth_arg(arg(args, 1));
        // There is no character to instantiate, so the links, library, serial and nesting are
        // filled in by hand here.
        std::unique_ptr<Inst> child = std::make_unique<Inst>();
        adopt(*child);
        child->parent = in;
        child->lib = in->lib;
        child->born_tick = tick_count;
        child->serial = ++serial;
        child->nesting = in->nesting + 1;
        make_child(*in, std::move(child), as::to_string(arg(args, 0)), depth, result);
    } else if (name == "loadMovie") {
        // The load is only queued, together with the tick of the request; without a loader the
        // call does nothing.
        if (loader) pending_loads.push_back({clip, as::to_string(arg(args, 0)), tick_count});
    } else if (name == "getBytesLoaded" || name == "getBytesTotal") {
        // Both methods return the same number, so a script that compares them sees a finished
        // load.
        result = Value::number(double(in->lib->bytes));
    } else if (name == "removeMovieClip") {
        // Only instances made by scripts can be removed. The pointer test makes sure that the
        // entry at this depth is this very instance. The erase destroys `in`, so it must not be
        // used afterwards.
        if (in->dynamic && in->parent) {
            auto it = in->parent->children.find(in->depth);
            if (it != in->parent->children.end() && it->second.get() == in) in->parent->children.erase(it);
        }
    } else if (name == "swapDepths") {
        const Value& t = arg(args, 0);
        if (!in->parent) return true;
        if (t.type == as::kNumber) {
            if (std::isfinite(t.num)) swap_depths(*in, int32_t(std::clamp(std::trunc(t.num), double(INT32_MIN), double(INT32_MAX))));
        } else if (const Inst* other = t.is_object() ? bound(t.obj, this) : nullptr; other && other->parent == in->parent) {
            // The depth is passed by value, which matters because the other clip's own depth
            // changes during the swap.
            swap_depths(*in, other->depth);
        }
    } else {
        return false;
    }
    return true;
}

// Moves an instance to depth `d`; an instance already there goes to the depth left free. Both are
// taken out of the map before either is put back, so neither is overwritten and destroyed.
void UiMovie::swap_depths(Inst& in, int32_t d) {
    Inst* parent = in.parent;
    if (!parent || d == in.depth) return;
    auto self = parent->children.find(in.depth);
    if (self == parent->children.end() || self->second.get() != &in) return;
    std::unique_ptr<Inst> owned = std::move(self->second);
    parent->children.erase(self);
    auto other = parent->children.find(d);
    if (other != parent->children.end()) {
        std::unique_ptr<Inst> x = std::move(other->second);
        parent->children.erase(other);
        // Each instance takes over the placement id that belonged to the depth it moves to.
        std::swap(x->placement_id, in.placement_id);
        x->depth = in.depth;
        x->locked = true;
        in.locked = true;
        parent->children[x->depth] = std::move(x);
    } else {
        in.placement_id = 0xFFFFFFFFu;
    }
    // Set only now, because the displaced instance above still needed the old depth.
    in.depth = d;
    parent->children[d] = std::move(owned);
}

// Fills both arrays completely: a part the instance lacks reads as identity, 256 for multipliers
// and 0 for additions.
bool UiMovie::clip_cxform(const std::shared_ptr<as::Object>& clip, std::array<int16_t, 4>& mul,
                          std::array<int16_t, 4>& add) {
    const Inst* in = bound(clip, this);
    if (!in) return false;
    for (size_t k = 0; k < 4; ++k) {
        mul[k] = in->has_mul ? in->mul[k] : int16_t(256);
        add[k] = in->has_add ? in->add[k] : int16_t(0);
    }
    return true;
}

bool UiMovie::clip_set_cxform(const std::shared_ptr<as::Object>& clip, const std::array<int16_t, 4>& mul,
                              const std::array<int16_t, 4>& add) {
    Inst* in = bound(clip, this);
    if (!in) return false;
    in->mul = mul;
    in->add = add;
    // Both parts count as present from here on, even if identity values were passed, so _alpha is
    // then read from mul[3].
    in->has_mul = in->has_add = true;
    in->locked = true;
    return true;
}

}  // namespace vl
