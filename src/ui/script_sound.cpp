#include "ui/script_sound.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "audio/sound_tables.h"
#include "audio/sys_sound.h"
#include "ui/as_machine.h"
#include "ui/movie_player.h"

namespace vl {

namespace {

using as::Value;
using Args = std::vector<Value>;

constexpr int kSystemBank = 2;

// The first `n` arguments as 32-bit integers (truncated, saturated); false when one is missing, not a
// number or not finite. Strings and booleans are not converted.
bool ints(const Args& args, size_t n, int32_t* out) {
    if (args.size() < n) return false;
    for (size_t i = 0; i < n; ++i) {
        if (args[i].type != as::kNumber || !std::isfinite(args[i].num)) return false;
        const double t = std::trunc(args[i].num);
        out[i] = t >= 2147483647.0 ? INT32_MAX : t <= -2147483648.0 ? INT32_MIN : static_cast<int32_t>(t);
    }
    return true;
}

// A native that runs `f` with its first N integer arguments.
template <size_t N, class F>
std::shared_ptr<as::Object> numeric(F f) {
    return as::make_native([f](as::Vm&, const Value&, const Args& args) {
        int32_t v[N > 0 ? N : 1] = {};
        if (ints(args, N, v)) f(v);
        return Value();
    });
}

// The process-wide sound service as a sink.
class SysSoundSink : public ScriptSoundSink {
public:
    explicit SysSoundSink(audio::SysSound& s) : s_(s) {}
    void se(int tone, int bank) override { s_.se(tone, bank); }
    void se_loop(int tone, int slot, int bank) override { s_.se_loop(tone, slot, bank); }
    void se_loop_stop(int slot) override { s_.se_loop_stop(slot); }
    void bgm(int id, int fade_ms) override { s_.bgm(id, fade_ms); }
    void bgm_stop(int fade_ms) override { s_.bgm_stop(fade_ms); }

private:
    audio::SysSound& s_;
};

}  // namespace

void add_quorin_sound(as::Vm&, as::Object& quorin) {
    static SysSoundSink* sink = new SysSoundSink(audio::sys_sound());  // lives as long as the service
    add_quorin_sound_to(quorin, *sink);
}

void add_quorin_sound_to(as::Object& quorin, ScriptSoundSink& sink) {
    ScriptSoundSink* s = &sink;
    quorin.put("PlaySE", Value::object(numeric<1>([s](const int32_t* a) { s->se(a[0], kSystemBank); })));
    quorin.put("PlaySEOfBank", Value::object(numeric<2>([s](const int32_t* a) { s->se(a[1], a[0]); })));
    quorin.put("PlaySELoop",
               Value::object(numeric<2>([s](const int32_t* a) { s->se_loop(a[0], a[1], kSystemBank); })));
    quorin.put("PlaySELoopOfBank",
               Value::object(numeric<3>([s](const int32_t* a) { s->se_loop(a[1], a[2], a[0]); })));
    quorin.put("StopSELoop", Value::object(numeric<1>([s](const int32_t* a) { s->se_loop_stop(a[0]); })));
    quorin.put("PlaySEDecide", Value::object(numeric<0>([s](const int32_t*) { s->se(47, kSystemBank); })));
    quorin.put("PlaySECancel", Value::object(numeric<0>([s](const int32_t*) { s->se(7, kSystemBank); })));
    quorin.put("PlaySEMove", Value::object(numeric<0>([s](const int32_t*) { s->se(15, kSystemBank); })));
    quorin.put("PlayBGM", Value::object(numeric<1>([s](const int32_t* a) { s->bgm(a[0], 0); })));
    quorin.put("PlayBGMByName", Value::object(as::make_native([s](as::Vm&, const Value&, const Args& args) {
                   if (args.empty() || args[0].type != as::kString) return Value();
                   const int id = audio::bgm_by_name(args[0].str);
                   if (id >= 0) s->bgm(id, 0);
                   return Value();
               })));
    // Two frame counts at 60 a second: whole seconds of fade, in milliseconds (saturated: counts far apart
    // fade over the longest time, or stop at once, and never wrap over to the other).
    quorin.put("FadeOutBGM", Value::object(numeric<2>([s](const int32_t* a) {
                   const int64_t ms = (int64_t(a[1]) - a[0]) / 60 * 1000;
                   s->bgm_stop(static_cast<int>(std::clamp<int64_t>(ms, INT32_MIN, INT32_MAX)));
               })));
    quorin.put("StopBGM", Value::object(numeric<0>([s](const int32_t*) { s->bgm_stop(0); })));
}

void install_script_sound() { g_ui_sound_natives = add_quorin_sound; }

}  // namespace vl
