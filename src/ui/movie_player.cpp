// The instance tree and the timelines of vl::UiMovie: making and placing instances, applying frames,
// jumps forward and back, the per-tick advance, start, tick and the carrying out of loadMovie requests.
#include "ui/movie_player.h"

#include <algorithm>
#include <cstdio>

#include "ui/as_detail.h"

namespace vl {

using as::Value;

// Called by the constructor of each movie, so it must be set before the movies that need it are
// made. It may stay empty.
std::function<void(as::Vm&, as::Object& quorin)> g_ui_sound_natives;

namespace {

// 16383 is depth 0, 16384 is 1 and 0 is -16383; hence the signed result.
int32_t stored_depth(uint16_t v) { return int32_t(v) - 16383; }

const std::string* string_at(const Lmd& lmd, uint32_t i) { return i < lmd.strings.size() ? &lmd.strings[i] : nullptr; }

}  // namespace

// Scripts can hold a clip longer than its instance lives. Clearing `inst` is how the rest of the
// player learns that the instance is gone.
UiMovie::Inst::~Inst() {
    if (clip) clip->inst = nullptr;
    if (live) --*live;
}

void UiMovie::adopt(Inst& inst) {
    inst.live = &live_instances;
    ++live_instances;
}

std::unique_ptr<UiMovie::Lib> UiMovie::make_lib(const Lmd& movie) {
    auto lib = std::make_unique<Lib>();
    lib->lmd = &movie;
    lib->codes.reserve(movie.actions.size());
    // One code per action block, in the same order, so the action indices in the records fit
    // `codes` directly. The library keeps only a pointer to the movie, which must outlive it.
    for (const std::vector<uint8_t>& block : movie.actions) lib->codes.push_back(as::make_code(block, movie.strings));
    return lib;
}

UiMovie::UiMovie(const Lmd& movie) : lmd(&movie) {
    libs.push_back(make_lib(movie));
    as::Active active(vm);
    std::shared_ptr<as::Object> quorin;
    // An object already registered under this name is extended, not replaced.
    if (const as::Value* v = vm.global->find("quorin"); v && v->is_object()) quorin = v->obj;
    if (!quorin) quorin = as::make_object();
    if (g_ui_sound_natives) g_ui_sound_natives(vm, *quorin);
    vm.global->put("quorin", Value::object(quorin));
}

UiMovie::~UiMovie() {
    // Order matters: the queues let go of their clips, then the instances go while the libraries
    // they point to still exist. Clips that survive all this lose their `host`, so that they do
    // not point at a destroyed movie.
    queue.clear();
    deferred.clear();
    root.reset();
    pending_loads.clear();
    libs.clear();
    for (const std::weak_ptr<as::Object>& w : made_clips_)
        if (std::shared_ptr<as::Object> clip = w.lock()) clip->host = nullptr;
}

// Makes the clip on first use and then returns the same one, so scripts see one object per
// instance.
std::shared_ptr<as::Object> UiMovie::clip_of(Inst& inst) {
    if (!inst.clip) {
        as::Active active(vm);  // the machine empties it when it goes, with the cycles scripts hang on it
        inst.clip = as::make_object();
        inst.clip->kind = as::kClip;
        inst.clip->inst = &inst;
        inst.clip->host = this;
        // Expired entries are dropped only when the list reaches a limit, which then becomes twice
        // the survivors but at least 64: 100 survivors give 200, 10 give 64. That keeps the cost
        // per new clip small.
        if (made_clips_.size() >= pruned_at_) {
            std::erase_if(made_clips_, [](const std::weak_ptr<as::Object>& w) { return w.expired(); });
            pruned_at_ = std::max<size_t>(64, made_clips_.size() * 2);
        }
        made_clips_.push_back(inst.clip);
    }
    return inst.clip;
}

std::shared_ptr<as::Object> UiMovie::root_clip() { return root ? clip_of(*root) : nullptr; }

std::unique_ptr<UiMovie::Inst> UiMovie::make_inst(Inst* parent, uint32_t character_id, int32_t depth, Lib* lib) {
    auto inst = std::make_unique<Inst>();
    inst->parent = parent;
    // An explicit library wins, then the parent's, then that of the movie itself.
    inst->lib = lib ? lib : parent ? parent->lib : libs[0].get();
    inst->character = inst->lib->lmd->find(character_id);
    inst->character_id = character_id;
    inst->depth = depth;
    inst->born_tick = tick_count;
    inst->serial = ++serial;
    inst->nesting = parent ? parent->nesting + 1 : 0;
    adopt(*inst);
    // Applying the first frame may queue actions, but the constructor has to run before them. With
    // 2 entries queued before and 3 added by the frame, the constructor goes in at position 2. The
    // min() below covers a queue that has become shorter meanwhile.
    const size_t queue_end = queue.size();
    if (inst->sprite_with_frames()) goto_frame(*inst, 0);

    const LmdCharacter* ch = inst->character;
    if (ch && ch->kind == kLmdSprite && ch->class_name != 0) {
        if (const std::string* name = string_at(*inst->lib->lmd, ch->class_name)) {
            const Value* cls = vm.class_of(*name);
            if (cls && cls->is_object()) {
                const Value klass = *cls;
                std::shared_ptr<as::Object> clip = clip_of(*inst);
                as::Active active(vm);
                clip->proto = vm.prototype_of(klass);
                clip->put("__constructor__", klass);
                queue.insert(queue.begin() + std::ptrdiff_t(std::min(queue_end, queue.size())), {clip, kCtorCode});
            }
        }
    }
    return inst;
}

// Carries out one place record: it creates, replaces or only updates the instance at that depth.
// The position and colour part at the end applies in all three cases.
void UiMovie::place(Inst& parent, const LmdFrameChild& r) {
    const int32_t d = stored_depth(r.depth);
    auto it = parent.children.find(d);
    Inst* work = it == parent.children.end() ? nullptr : it->second.get();
    // A move has nothing to act on when the depth is empty.
    if (r.mode == 2 && !work) return;
    const Lmd& movie = *parent.lib->lmd;
    // The same placement id at the same depth means the same object, so the instance is kept with
    // its playhead and only updated below.
    if (!work || r.mode == 3 || work->placement_id != r.placement_id) {
        const std::weak_ptr<char> parent_life = parent.life;
        std::unique_ptr<Inst> made = make_inst(&parent, r.character, d, nullptr);
        if (parent_life.expired()) return;  // a script of the new instance's first frame removed the parent
        made->placement_id = r.placement_id;
        if (const std::string* name = string_at(movie, r.name)) made->name = *name;
        // Zero means no mask and must stay zero; converted it would be -16383.
        made->clip_depth = r.clip_depth ? stored_depth(r.clip_depth) : 0;
        made->blend = r.blend;
        const size_t ncodes = made->lib->codes.size();
        for (const LmdClipAction& ca : r.clip_actions) {
            // Checked here, once, against the library the new instance uses.
            if (ca.action >= ncodes) continue;
            if (ca.event == 0)
                queue.emplace_back(clip_of(*made), ca.action);
            else if (ca.event == 2)
                made->enter_frame_actions.push_back(ca.action);
        }
        // The record's instance may have been replaced by a script meanwhile: look again.
        auto again = parent.children.find(d);
        // A replacement takes over position and colours, so a record that says "keep" for them
        // leaves the new character looking like the old one.
        if (r.mode == 3 && again != parent.children.end()) {
            const Inst& old = *again->second;
            made->matrix = old.matrix;
            made->has_mul = old.has_mul;
            made->has_add = old.has_add;
            made->mul = old.mul;
            made->add = old.add;
        }
        work = made.get();
        // This destroys any instance still at that depth, so `old` must not be used after it.
        parent.children[d] = std::move(made);
    }
    // A locked instance keeps its position and colours against the timeline.
    if (work->locked) return;
    if (r.transform != -1) {
        const uint32_t t = uint32_t(r.transform);
        // 0x80000005 takes positions[5] and resets scale and rotation to none; a plain 5 takes
        // transforms[5] whole. An index out of range changes nothing.
        if (t & 0x80000000u) {
            const uint32_t i = t & 0x7FFFFFFFu;
            if (i < movie.positions.size()) work->matrix = {1, 0, 0, 1, movie.positions[i].x, movie.positions[i].y};
        } else if (t < movie.transforms.size()) {
            const LmdMatrix& m = movie.transforms[t];
            work->matrix = {m.a, m.b, m.c, m.d, m.tx, m.ty};
        }
    }
    if (r.color_mul >= 0 && size_t(r.color_mul) < movie.colors.size()) {
        const LmdColor& c = movie.colors[size_t(r.color_mul)];
        work->has_mul = true;
        work->mul = {c.r, c.g, c.b, c.a};
    }
    if (r.color_add >= 0 && size_t(r.color_add) < movie.colors.size()) {
        const LmdColor& c = movie.colors[size_t(r.color_add)];
        work->has_add = true;
        work->add = {c.r, c.g, c.b, c.a};
    }
}

// Applies one frame. Only the frame that is the goal of the jump runs its actions; those passed on
// the way just place and remove. Scripts can remove the instance itself, hence the checks of
// `life` after the steps that may run them.
void UiMovie::run_tags(Inst& inst, int32_t f, bool target) {
    if (!inst.sprite_with_frames() || f < 0 || size_t(f) >= inst.character->frames.size()) return;
    const std::weak_ptr<char> life = inst.life;
    for (const LmdFrameChild& r : inst.character->frames[size_t(f)].children) {
        if (r.kind == kLmdPlace) {
            place(inst, r);
        } else if (r.kind == kLmdRemove) {
            inst.children.erase(stored_depth(r.depth));
        } else if (target) {
            init_action(inst, r);
            if (life.expired()) return;
            queue_action(inst, r);
        }
        if (life.expired()) return;
    }
}

void UiMovie::goto_frame(Inst& inst, int32_t f) {
    // The nesting limit ends the recursion of a sprite that contains itself.
    if (!inst.sprite_with_frames() || inst.nesting >= kUiMaxNesting) return;
    // Only instances that have not shown a frame yet are held back; those already running still
    // move when the limit is exceeded.
    if (inst.frame < 0 && live_instances > max_instances) return;
    const auto& frames = inst.character->frames;
    const int32_t n = int32_t(std::min<size_t>(frames.size(), size_t(INT32_MAX)));
    f = std::clamp(f, 0, n - 1);
    if (f == inst.frame) return;
    const std::weak_ptr<char> life = inst.life;
    if (inst.frame < f) {
        // From frame 2 to 5, frames 3 and 4 are applied without actions and 5 with them. A new
        // instance has frame -1 and so starts at 0.
        for (int32_t k = inst.frame + 1; k <= f; ++k) {
            run_tags(inst, k, k == f);
            if (life.expired()) return;
        }
        inst.frame = f;
        return;
    }
    // Back: rebuild from frame 0, carrying over what the timeline would have placed anyway.
    std::map<int32_t, std::unique_ptr<Inst>> old = std::move(inst.children);
    inst.children.clear();
    for (auto it = old.begin(); it != old.end();) {
        // Dynamic instances do not come from the timeline, so rebuilding could not bring them
        // back; they stay where they are.
        if (it->second->dynamic) {
            inst.children[it->first] = std::move(it->second);
            it = old.erase(it);
        } else {
            ++it;
        }
    }
    for (int32_t k = 0; k <= f; ++k) {
        for (const LmdFrameChild& r : frames[size_t(k)].children) {
            if (r.kind == kLmdRemove) {
                inst.children.erase(stored_depth(r.depth));
            } else if (r.kind == kLmdPlace) {
                const int32_t d = stored_depth(r.depth);
                // An old instance with the same depth, placement and character is put back first.
                // place() then finds it and only updates it, so its own timeline does not start
                // again.
                if (r.mode != 2 && !inst.children.count(d)) {
                    auto o = old.find(d);
                    if (o != old.end() && o->second->placement_id == r.placement_id &&
                        o->second->character_id == r.character) {
                        inst.children[d] = std::move(o->second);
                        old.erase(o);
                    }
                }
                place(inst, r);
            } else if (k == f) {
                init_action(inst, r);
                if (life.expired()) return;
                queue_action(inst, r);
            }
            if (life.expired()) return;
        }
    }
    // What was not taken over is no longer on the timeline and is destroyed here.
    old.clear();
    if (!life.expired()) inst.frame = f;
}

bool UiMovie::step_timeline(Inst& inst) {
    // An instance made in this tick shows its first frame until the next one.
    if (!inst.sprite_with_frames() || !inst.playing || inst.born_tick == tick_count) return false;
    const size_t n = inst.character->frames.size();
    // A sprite with a single frame never steps, so its frame actions are not repeated.
    if (n < 2) return false;
    goto_frame(inst, size_t(inst.frame) + 1 >= n ? 0 : inst.frame + 1);
    return true;
}

void UiMovie::advance(Inst& inst) {
    // The step may remove the instance, so its children are visited only if it still lives.
    const std::weak_ptr<char> life = inst.life;
    step_timeline(inst);
    if (life.expired()) return;
    inst.each_child([this](Inst& child) { advance(child); });
}

void UiMovie::start() {
    tick_count = 0;
    // Cleared before the root is made, because making it already queues the actions of its first
    // frame. They run below, once `root` and `vm.root` are set.
    queue.clear();
    deferred.clear();
    init_done.clear();
    std::unique_ptr<Inst> made = make_inst(nullptr, libs[0]->lmd->root, 0, libs[0].get());
    root = std::move(made);
    vm.root = clip_of(*root);
    run_queue();
}

void UiMovie::tick() {
    if (!root) return;
    // Counted first, so that instances born in the previous tick may step now.
    ++tick_count;
    if (quorin_order) {
        quorin_tick();
        return;
    }
    advance(*root);
    // Frame actions run before the enter-frame work, and whatever that queues gets a run of its
    // own. Scripts may drop the root, so it is tested again.
    run_queue();
    if (root) enter_frame(*root);
    run_queue();
    finish_loads();
}

void UiMovie::finish_loads() {
    // Moved out first, because scripts run by this loop may add requests to `pending_loads`.
    std::vector<PendingLoad> todo = std::move(pending_loads);
    pending_loads.clear();
    std::vector<PendingLoad> stay;
    for (PendingLoad& p : todo) {
        // A request with tick 7 waits while the count is 7 and is carried out at 8.
        if (p.tick >= tick_count) {
            stay.push_back(std::move(p));
            continue;
        }
        if (!p.clip || !p.clip->inst) continue;
        std::optional<UiLoadedMovie> got = loader ? loader(p.url) : std::nullopt;
        // The loader may run anything: look at the clip again.
        if (!got || !got->lmd) {
            std::fprintf(stderr, "ui: loadMovie %s: no such file\n", p.url.c_str());
            continue;
        }
        if (!p.clip->inst) continue;
        std::unique_ptr<Lib> lib = make_lib(*got->lmd);
        lib->owner = std::move(got->owner);
        lib->source = got->source;
        lib->bytes = got->lmd->lmb_size;
        Lib* added = lib.get();
        libs.push_back(std::move(lib));
        Inst& inst = *static_cast<Inst*>(p.clip->inst);
        // The instance itself stays, with its clip, name and position; only its content is
        // exchanged. The old children go before the new character is set.
        inst.lib = added;
        inst.children.clear();
        if (!p.clip->inst) continue;  // a destructor cannot run scripts, but stay safe
        inst.character_id = added->lmd->root;
        inst.character = added->lmd->find(inst.character_id);
        // Minus one makes goto_frame treat frame 0 as not shown yet, so it is applied with its
        // actions.
        inst.frame = -1;
        inst.playing = true;
        inst.born_tick = tick_count;
        inst.serial = ++serial;
        goto_frame(inst, 0);
        run_queue();
    }
    // Requests made during the loop go behind those still waiting, which keeps the order.
    for (PendingLoad& p : pending_loads) stay.push_back(std::move(p));
    pending_loads = std::move(stay);
}

}  // namespace vl
