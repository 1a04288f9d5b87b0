// When the scripts of a playing movie run: init actions at once, frame actions, load events and class
// constructors through the action queue, enter-frame events and onEnterFrame handlers once per tick.
#include <algorithm>
#include <cstdlib>

#include "base/switches.h"
#include "ui/as_detail.h"
#include "ui/movie_player.h"

namespace vl {

using as::Value;

// Only the first character counts: "1" and "10" switch it on, while "0", "true" and an unset
// switch leave it off.
bool quorin_exe_order_from(std::optional<std::string_view> value) { return value && value->starts_with('1'); }

bool quorin_exe_order() {
    // Read once, at the first call; later changes of the switch have no effect.
    static const bool on = quorin_exe_order_from(switch_value("VL_QUORIN_EXE_ORDER"));
    return on;
}

void UiMovie::init_action(Inst& inst, const LmdFrameChild& r) {
    if (!r.init || r.action >= inst.lib->codes.size()) return;
    // The key is the address of the record, so an init action runs once per start() even if
    // several instances share the sprite. This relies on the model staying unchanged in memory.
    if (!init_done.insert(&r).second) return;
    const std::shared_ptr<const as::Code> code = inst.lib->codes[r.action];
    vm.run(code, clip_of(inst));
}

void UiMovie::queue_action(Inst& inst, const LmdFrameChild& r) {
    if (r.init || r.action >= inst.lib->codes.size()) return;
    // The clip is queued, not the instance, because the instance may be gone when the queue runs.
    queue.emplace_back(clip_of(inst), r.action);
}

void UiMovie::run_queue() {
    for (int pass = 0; pass < kQueuePasses && !queue.empty(); ++pass) {
        // Both lists are taken together, since a deferred entry holds an index into the list of
        // its own pass: kDeferredBit | 2 calls calls[2]. Whatever scripts queue meanwhile waits
        // for the next pass, and what is left after the last pass stays for the next call.
        auto taken = std::move(queue);
        queue.clear();
        std::vector<Value> calls = std::move(deferred);
        deferred.clear();
        for (const auto& [clip, code] : taken) {
            if (!clip || !clip->inst) continue;
            const Value self = Value::object(clip);
            if (code < kDeferredBit) {
                // Looked up now and checked again, because a finished loadMovie may have given the
                // clip another library.
                const Lib* lib = static_cast<Inst*>(clip->inst)->lib;
                if (code < lib->codes.size()) {
                    const std::shared_ptr<const as::Code> block = lib->codes[code];
                    vm.run(block, clip);
                }
            } else if (code == kCtorCode) {
                if (const Value* ctor = clip->find("__constructor__")) {
                    // Copied first, as the called script may change the clip's members and so
                    // invalidate the pointer.
                    const Value fn = *ctor;
                    vm.call(fn, self, {});
                }
            } else if ((code & ~kDeferredBit) < calls.size()) {
                vm.call(calls[code & ~kDeferredBit], self, {});
            }
        }
    }
}

Value UiMovie::enter_frame_handler(const std::shared_ptr<as::Object>& clip) {
    if (const Value* own = clip->find("onEnterFrame")) return *own;
    if (clip->proto) return vm.get_member(Value::object(clip), Value("onEnterFrame"));
    return {};
}

void UiMovie::enter_frame(Inst& inst) {
    const std::weak_ptr<char> life = inst.life;
    if (!inst.enter_frame_actions.empty()) {
        const std::shared_ptr<as::Object> clip = clip_of(inst);
        // A copy, because a script may remove the instance while the loop runs.
        const std::vector<uint32_t> actions = inst.enter_frame_actions;
        for (uint32_t a : actions) {
            if (!clip->inst) break;
            const Lib* lib = static_cast<Inst*>(clip->inst)->lib;
            if (a >= lib->codes.size()) continue;
            const std::shared_ptr<const as::Code> block = lib->codes[a];
            vm.run(block, clip);
        }
        if (!clip->inst) return;
    }
    // Uses the clip only if there is one already; an instance without a clip can have no handler.
    if (std::shared_ptr<as::Object> clip = inst.clip) {
        const Value handler = enter_frame_handler(clip);
        if (handler.is_object()) vm.call(handler, Value::object(clip), {});
        if (!clip->inst) return;
    }
    if (life.expired()) return;
    inst.each_child([this](Inst& child) { enter_frame(child); });
}

void UiMovie::quorin_tick() {
    run_queue();
    std::vector<std::pair<uint64_t, std::shared_ptr<as::Object>>> listed;
    std::vector<Inst*> walk;
    if (root) walk.push_back(root.get());
    while (!walk.empty()) {
        Inst* in = walk.back();
        walk.pop_back();
        if (in->sprite_with_frames()) listed.emplace_back(in->serial, clip_of(*in));
        for (auto& [d, child] : in->children) walk.push_back(child.get());
    }
    // Newest instance first: serials 3, 7, 5 are handled as 7, 5, 3. Clips are listed instead of
    // instances, so one removed on the way is noticed by its null `inst`.
    std::sort(listed.begin(), listed.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [s, clip] : listed) {
        if (!clip->inst) continue;
        for (uint32_t a : static_cast<Inst*>(clip->inst)->enter_frame_actions) queue.emplace_back(clip, a);
        const Value handler = enter_frame_handler(clip);
        if (!clip->inst) continue;
        // The limit keeps a deferred index from ever forming kCtorCode.
        if (handler.is_object() && deferred.size() < (kCtorCode & ~kDeferredBit)) {
            queue.emplace_back(clip, kDeferredBit | uint32_t(deferred.size()));
            deferred.push_back(handler);
        }
        // Stepping comes after the queuing above, so the actions of the new frame run after this
        // clip's enter-frame work.
        step_timeline(*static_cast<Inst*>(clip->inst));
    }
    run_queue();
    finish_loads();
}

}  // namespace vl
