#include "race.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "autopilot_feed.h"
#include "base/trace.h"
#include "exact_math.h"
#include "link.h"
#include "outfile.h"
#include "snapshot.h"
#include "startup.h"

namespace vl::kova {

namespace {

// The getters' output buffers: every byte a getter leaves unwritten shows the fill byte in the trace.
struct alignas(16) GetterBuffers {
    uint8_t b[512];
    uint8_t eff[512];
} getters_buf;

uint32_t g_records = 0;  // records written in the current frame
uint32_t g_state = 0;    // play state, the first word of GetPlayState's output
const uint8_t* g_player_car_slot = nullptr;  // where the module keeps its player car pointer

uint8_t g_sampling_buf[kSamplingBytes];
uint8_t g_run_buf[kRunBytes];
uint8_t g_habit_buf[kHabitBytes];

double now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Time of one phase: the sum over the frames and the largest single value.
struct Phase {
    double sum = 0;
    double max = 0;
    void add(double s) {
        sum += s;
        if (s > max) max = s;
    }
};

void record(uint16_t kind, uint16_t sub, uint32_t frame, const void* payload, uint32_t length) {
    uint8_t h[kRecordHeaderSize];
    RecordHeader{kind, sub, frame, length}.encode(h);
    fwrite_unlocked(h, 1, sizeof h, stdout);
    if (length) fwrite_unlocked(payload, 1, length, stdout);
    ++g_records;
}

void fill_b() { std::memset(getters_buf.b, static_cast<int>(g_fill), sizeof getters_buf.b); }
void fill_both() {
    fill_b();
    std::memset(getters_buf.eff, static_cast<int>(g_fill), sizeof getters_buf.eff);
}

void player_car(uint32_t frame) {
    if (!g_player_car_slot) return;
    uint64_t car;
    std::memcpy(&car, g_player_car_slot, 8);
    if (car) record(kTraceMyCar, 0, frame, reinterpret_cast<const void*>(car), kPlayerCarBytes);
}

using PlainGetter = decltype(Exports::GetInfoCarCamera);  // bool (void* out), the module's convention
struct FixedGetter {
    uint16_t kind;
    uint32_t length;
    PlainGetter Exports::*fn;
};
// The getters written every frame, in the stream's order.
constexpr FixedGetter kFixed[] = {
    {15, 80, &Exports::GetInfoCarCamera},     {11, 32, &Exports::Get2DInfoMeter},
    {12, 36, &Exports::Get2DInfoRace},        {16, 368, &Exports::GetSEInfoMyCar},
    {19, 32, &Exports::GetPlayResult},        {20, 32, &Exports::GetPlayLog},
    {21, 16, &Exports::GetReactiveParam},     {22, 8, &Exports::GetInfoMyCarPlace},
    {25, 8, &Exports::Get2DInfoSign},         {26, 16, &Exports::Get2DInfoJctSelect},
    {27, 36, &Exports::Get2DInfoTimeAttack},  {28, 8, &Exports::GetInfoJctBlockDisp},
    {29, 20, &Exports::Get2DInfoStory},       {30, 48, &Exports::Get2DInfoCutIn},
    {31, 80, &Exports::GetInfoMirrorCamera},
};

uint32_t bit(uint16_t kind) { return 1u << (kind - 10); }

// Every getter of frame f in the stream's order, closed by the frame-end record.
void getters(uint32_t f) {
    uint8_t* b = getters_buf.b;
    uint8_t* eff = getters_buf.eff;
    TraceFrameEnd end;
    end.frame = f;
    end.answered = bit(kTracePlayState);  // GetPlayState has no answer

    fill_b();
    E.GetPlayState(b);
    std::memcpy(&g_state, b, 4);
    autopilot_play_state(g_state);
    record(kTracePlayState, 0, f, b, 8);

    fill_both();
    if (E.GetInfoMyCarDisp(b, eff)) {
        end.answered |= bit(kTraceMyCarDisp) | bit(kTraceMyCarEffect);
        autopilot_my_display(b);
    }
    record(kTraceMyCarDisp, 0, f, b, 364);
    record(kTraceMyCarEffect, 0, f, eff, 216);

    for (int k = 1; k <= 3; ++k) {
        fill_both();
        const bool shown = E.GetInfoRivalCarDisp(k, b, eff);
        autopilot_car(k, shown, b);
        record(kTraceRivalDisp, static_cast<uint16_t>(k), f, b, 364);
        if (shown) {
            record(kTraceRivalEffect, static_cast<uint16_t>(k), f, eff, 216);
            end.rival_mask |= static_cast<uint16_t>(1u << k);
        }
    }
    if (end.rival_mask) end.answered |= bit(kTraceRivalDisp);
    for (int k = 4; k <= 15; ++k) {
        fill_both();
        const bool shown = E.GetInfoOtherCarDisp(k, b, eff);
        autopilot_car(k, shown, b);
        if (shown) end.other_mask |= static_cast<uint16_t>(1u << k);
        record(kTraceOtherDisp, static_cast<uint16_t>(k), f, b, 364);
    }
    if (end.other_mask) end.answered |= bit(kTraceOtherDisp);

    for (const FixedGetter& g : kFixed) {
        fill_b();
        if ((E.*g.fn)(b)) end.answered |= bit(g.kind);
        record(g.kind, 0, f, b, g.length);
    }
    for (int k = 1; k <= 3; ++k) {
        fill_b();
        if (!E.GetSEInfoRivalCar(k, b)) continue;
        record(kTraceSeRival, static_cast<uint16_t>(k), f, b, 32);
        end.answered |= bit(kTraceSeRival);
    }
    for (int k = 4; k <= 15; ++k) {
        fill_b();
        if (!E.GetSEInfoOtherCar(k, b)) continue;
        record(kTraceSeOther, static_cast<uint16_t>(k), f, b, 36);
        end.answered |= bit(kTraceSeOther);
    }
    const struct {
        uint16_t kind;
        uint32_t length;
        PlainGetter Exports::*fn;
    } always[] = {{34, 48, &Exports::GetSEListener}, {35, 8, &Exports::Get2DInfoTarget}, {36, 16, &Exports::Get2DInfoPhantom}};
    for (const auto& g : always) {
        fill_b();
        if ((E.*g.fn)(b)) end.answered |= bit(g.kind);
        record(g.kind, 0, f, b, g.length);
    }
    auto* v = reinterpret_cast<Vec3*>(b);  // three vectors at bytes 0, 12 and 24
    fill_b();
    if (E.GetInfoJctDecideLine(v, v + 1, v + 2)) {
        record(kTraceJctDecideLine, 0, f, b, 36);
        end.answered |= bit(kTraceJctDecideLine);
    }
    fill_b();
    if (E.Get2DInfoBattle(b)) {
        record(kTraceBattle, 0, f, b, 16);
        end.answered |= bit(kTraceBattle);
    }
    fill_b();
    if (E.GetInfoGoalLine(v, v + 1)) {
        record(kTraceGoalLine, 0, f, b, 24);
        end.answered |= bit(kTraceGoalLine);
    }
    fill_b();
    if (E.GetInfoSplitLine(v, v + 1)) {
        record(kTraceSplitLine, 0, f, b, 24);
        end.answered |= bit(kTraceSplitLine);
    }
    if (g_link) record(kTraceLink, 0, f, g_link_buf[0], kLinkBlobBytes);

    end.records = g_records;
    uint8_t payload[TraceFrameEnd::kBytes];
    end.encode(payload);
    record(kTraceFrameEnd, 0, f, payload, sizeof payload);
    g_records = 0;
}

// A failed flush means the parent is gone: the race still ends with its End files.
void flush_or_end() {
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return;
    std::fputs("kova_rire: stdout closed, ending\n", stderr);
    end_race();
    std::exit(1);
}

enum class Got { whole, nothing, part };

// Reads exactly `size` bytes from standard input; short reads are joined.
Got read_input(void* out, size_t size) {
    auto* p = static_cast<uint8_t*>(out);
    size_t have = 0;
    while (have < size) {
        const ssize_t n = ::read(0, p + have, size - have);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return have ? Got::part : Got::nothing;
        have += static_cast<size_t>(n);
    }
    return Got::whole;
}

// Link play: the peer mask and a blob for each of its bits 0..3 (higher bits carry nothing).
bool read_link_data() {
    uint32_t mask;
    if (read_input(&mask, 4) != Got::whole) return false;
    for (int k = 0; k < 4; ++k)
        if ((mask >> k & 1) && read_input(g_link_buf[k + 1], kLinkBlobBytes) != Got::whole) return false;
    return true;
}

// One End output, written whole or not at all. The sampling file is written even when empty; an empty run
// or habit output removes the file instead. False (reported) when the file could not be written.
bool write_end_output(const char* what, const char* path, const uint8_t* data, int length, int capacity,
                      bool keep_empty) {
    if (length > capacity) length = capacity;  // never past the buffer, whatever the module says
    if (length < 1 && !keep_empty) {
        std::remove(path);
        std::fprintf(stderr, "kova_rire: End: no %s\n", what);
        return true;
    }
    if (length < 0) length = 0;
    if (!write_whole_file(path, data, static_cast<size_t>(length))) {
        std::fprintf(stderr, "kova_rire: cannot write %s\n", path);
        return false;
    }
    std::fprintf(stderr, "kova_rire: End: %s %d bytes -> %s\n", what, length, path);
    return true;
}

}  // namespace

void end_race() {
    static bool done = false;
    if (done) return;
    done = true;
    if (!g_sampling_out && !g_run_out && !g_habit_out) {
        E.End();
        return;
    }
    int sampling = 0, run = 0, habit = 0;
    E.EndWithFiles(g_sampling_buf, &sampling, g_run_buf, &run, g_habit_buf, &habit);
    // A sampling file that cannot be written ends the outputs there: the run and habit files stay as they
    // were. A run file that fails does not keep the habit file from being written.
    if (g_sampling_out &&
        !write_end_output("sampling", g_sampling_out, g_sampling_buf, sampling, kSamplingBytes, true))
        return;
    if (g_run_out) write_end_output("run", g_run_out, g_run_buf, run, kRunBytes, false);
    if (g_habit_out) write_end_output("habit", g_habit_out, g_habit_buf, habit, kHabitBytes, false);
}

void run_race(const Module& module, const uint8_t* config) {
    if (module.size >= uint64_t{kPlayerCarRva} + 8) g_player_car_slot = module.base + kPlayerCarRva;

    // Frame 0.
    uint8_t header[kTraceHeaderSize];
    trace_encode_header(header);
    fwrite_unlocked(header, 1, sizeof header, stdout);
    const double init_start = now();
    E.Init(config);
    const double init_time = now() - init_start;
    record(kTraceInit, 0, 0, config, kConfigPlayBytes);
    player_car(0);
    getters(0);
    if (g_snapshot_path) {
        std::string error;
        if (!write_snapshot(g_snapshot_path, module, error)) {
            // Frame 0 is still in the output buffer: leave without flushing it, so the parent sees no stream.
            std::fprintf(stderr, "kova_rire: fatal: %s\n", error.c_str());
            ::_exit(1);
        }
    }
    flush_or_end();
    link_dump(0);
    link_exchange();
    std::fprintf(stderr, "kova_rire: Init %.3f s, frame 0 written\n", init_time);

    // The frame loop.
    const double busy_start = now();
    double waited = 0;
    Phase exec, rest;
    uint32_t last = 0;
    bool cut_short = false;
    uint8_t input[kGameInputBytes];
    for (;;) {
        const double read_start = now();
        const Got got = read_input(input, sizeof input);
        waited += now() - read_start;
        if (got != Got::whole) {
            cut_short = got == Got::part;
            break;
        }
        if (g_link && !read_link_data()) {
            cut_short = true;
            break;
        }
        const uint32_t n = last + 1;
        autopilot_apply(input, g_player_car_slot);  // the input as the autopilot leaves it is traced and run
        record(kTraceInput, 0, n, input, sizeof input);
        player_car(n);
        link_apply(n);
        const double exec_start = now();
        E.Exec(input);
        const double exec_end = now();
        getters(n);
        flush_or_end();
        link_dump(n);
        link_exchange();
        exec.add(exec_end - exec_start);
        rest.add(now() - exec_end);
        last = n;
    }

    // The end.
    const double end_time = now();
    link_close();
    end_race();
    record(kTraceEnd, 0, last, nullptr, 0);
    flush_or_end();
    double busy = end_time - busy_start - waited;
    if (busy < 0) busy = 0;
    const double frames = last;
    std::fprintf(stderr,
                 "kova_rire: %u frames; Exec %.1f us/frame (max %.0f), getters + write + flush %.1f us/frame "
                 "(max %.0f); %.0f frames/s while busy; waited %.3f s for input\n",
                 last, last ? exec.sum / frames * 1e6 : 0.0, exec.max * 1e6, last ? rest.sum / frames * 1e6 : 0.0,
                 rest.max * 1e6, busy > 0 ? frames / busy : 0.0, waited);
    print_math_stats(stderr);
    if (cut_short) {
        std::fputs("kova_rire: EOF inside a CGameInput\n", stderr);
        std::exit(1);
    }
    std::exit(0);
}

}  // namespace vl::kova
