/*
 * Runs a race inside this process, either from its own Init (start) or from the state that a
 * helper's Init left in a snapshot (hand_over); continued_ tells run_frame which of the two it is
 * stepping. A step applies a pending retire, keeps the input, lets the autopilot alter a copy of
 * it and buffers the frame's records, which reach the caller only if the whole frame succeeded.
 * observe feeds the records to the autopilot for the next step. A part without native code
 * surfaces as SeqMissing or an error text and turns into Step::fall_back. The End writers need the
 * engine still alive.
 */
#include "drive/native_engine.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "base/file_replace.h"
#include "base/paths.h"
#include "base/switches.h"
#include "sim/files/work_copy.h"
#include "sim/files/work_files.h"
#include "sim/frame/globals.h"
#include "sim/frame/seq_exec.h"
#include "sim/frame/seq_missing.h"
#include "sim/frame/seq_parts.h"
#include "sim/frame/seq_records.h"

namespace vl {

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kDataRva = 0x28B000;
// Offsets into the module's image; step writes to these three places when it applies a retire.
constexpr uint32_t kRetireWall = 0x29B54C;
constexpr uint32_t kRetireFlags = 0x29B500;  // three bytes
constexpr uint32_t kRetireTimer = 0x29B588;

// Makes two spellings of a folder comparable as text: /games/a/../kova/ and /games/kova both
// become /games/kova. The trailing separator is removed because lexically_normal keeps it, while a
// lone / stays. If no absolute path can be formed, the path is normalised as given.
std::string absolute_normal(const std::string& path) {
    std::error_code ec;
    fs::path p = fs::absolute(path, ec);
    if (ec) p = path;
    std::string s = p.lexically_normal().string();
    while (s.size() > 1 && (s.back() == '/' || s.back() == '\\')) s.pop_back();
    return s;
}

// One End output: written whole, or the line says it was not.
void end_file(const char* what, const std::string& path, const std::vector<uint8_t>& bytes, bool empty_means_none) {
    // For the run and the habit an empty result removes the file at that path, so that an earlier
    // race's file is not taken for this one's. An empty sampling is written as an empty file.
    if (empty_means_none && bytes.empty()) {
        ::unlink(path.c_str());
        std::fprintf(stderr, "drive: End: %s %zu bytes -> %s\n", what, static_cast<size_t>(0), "(no file)");
        return;
    }
    const FileReplace r = replace_file(path, bytes.data(), bytes.size());
    // Tested before the general failure, whose line says that the previous file is kept; for this
    // step the wording comes from replace_failure instead.
    if (r.step == FileReplace::sync) {
        std::fprintf(stderr, "drive: End: %s\n", replace_failure(r).c_str());
        return;
    }
    if (!r) {
        std::fprintf(stderr, "drive: End: cannot write %s (the previous file is kept)\n", path.c_str());
        return;
    }
    if (std::strcmp(what, "sampling") == 0)
        std::fprintf(stderr, "drive: End: sampling %zu bytes -> %s\n", bytes.size(), path.c_str());
    else
        std::fprintf(stderr, "drive: End: %s %zu bytes -> %s\n", what, bytes.size(), path.c_str());
}

void append_record(std::vector<uint8_t>& out, uint16_t kind, uint16_t sub, uint32_t frame, const uint8_t* payload,
                   uint32_t length) {
    trace_append(out, kind, sub, frame, payload, length);
}

}  // namespace

// Refuses a work folder that is the game's own or lies inside it, so that files written during a
// race do not land among the game's, and then sees to it that the folder holds a whole copy. error
// may be null.
bool prepare_work_dir(const std::string& module, const std::string& work_dir, std::string* error) {
    const std::string game = absolute_normal(fs::path(module).parent_path().string());
    const std::string work = absolute_normal(work_dir);
    // The separator is part of the prefix: with the game in /games/kova, the folder
    // /games/kova/work is refused but /games/kova2 is accepted.
    if (work == game || work.rfind(game + "/", 0) == 0 || work.rfind(game + "\\", 0) == 0) {
        if (error) *error = "the work dir is the game directory or inside it";
        return false;
    }
    // Used only while it is whole; made again, whole under another name first, when it is not.
    int code = 0;
    if (sim::ensure_work_copy(game, work, "drive: ", &code) != TreeCopy::failed) return true;
    if (error) *error = "copying data/Kova into " + work_dir + " failed: " + std::strerror(code);
    return false;
}

// Read once per process and then fixed; -1 when the switch is not set, which step takes as no
// stop. With 250, steps 1 to 249 run natively and step 250 returns fall_back before its frame is
// run.
long native_stop_at() {
    static const long at = [] {
        return switch_set("VL_SIM_STOP_AT") ? std::strtol(env_text("VL_SIM_STOP_AT").c_str(), nullptr, 10) : -1L;
    }();
    return at;
}

uint8_t native_fill_byte() {
    const char* v = std::getenv("KOVA_RIRE_FILL");
    // Base 0 takes decimal, 0x and leading-zero octal forms, and the mask keeps the low byte:
    // 0x1CD gives 0xCD. Text that is not a number gives 0, the same as an unset variable.
    return v ? static_cast<uint8_t>(std::strtol(v, nullptr, 0) & 0xFF) : 0;
}

NativeEngine::NativeEngine() = default;
NativeEngine::~NativeEngine() = default;

void NativeEngine::settings_from_env() {
    fill_ = native_fill_byte();
    autopilot_.configure(std::getenv("KOVA_RIRE_AUTOPILOT"));
}

// Each failure prints its line and returns null, upon which the client tries the helper's Init.
// The blobs and the link mode are given to the sequence before init_state, and the fill byte
// before frame0 runs the Init frame; keep that order when adding a setting.
std::unique_ptr<NativeEngine> NativeEngine::start(const NativeStart& s, const RecordSink& record) {
    std::string error;
    if (!prepare_work_dir(s.module, s.work_dir, &error)) {
        std::fprintf(stderr, "drive: %s\n", error.c_str());
        return nullptr;
    }
    auto e = std::make_unique<NativeEngine>();
    sim::NativeSequence& seq = e->sequence_;
    if (!seq.load(s.module, &error)) {
        std::fprintf(stderr, "drive: native simulation: %s\n", error.c_str());
        return nullptr;
    }
    sim::set_work_dir(s.work_dir);

    if (!s.trail.empty()) {
        std::vector<uint8_t> bytes;
        if (!read_whole(s.trail, bytes)) {
            std::fprintf(stderr, "drive: cannot read the trail %s\n", s.trail.c_str());
            return nullptr;
        }
        // A trail over kTrailMax is cut to that size rather than refused, and the phantom files
        // below are treated the same way with kPhantomMax. An unreadable file, though, ends the
        // native start.
        if (bytes.size() > kTrailMax) bytes.resize(kTrailMax);
        std::fprintf(stderr, "drive: ghost trail %s (%zu bytes) for the native Init\n", s.trail.c_str(), bytes.size());
        seq.add_config_blob(760, 768, std::move(bytes));
    }
    for (int k = 0; k < 4; ++k) {
        for (int h = 0; h < 2; ++h) {
            const std::string& path = s.phantom[k][h];
            if (path.empty()) continue;
            std::vector<uint8_t> bytes;
            if (!read_whole(path, bytes)) {
                std::fprintf(stderr, "drive: cannot read the phantom file %s\n", path.c_str());
                return nullptr;
            }
            if (bytes.size() > kPhantomMax) bytes.resize(kPhantomMax);
            std::fprintf(stderr, "drive: phantom set %d %s %s (%zu bytes) for the native Init\n", k, h ? "habit" : "run",
                         path.c_str(), bytes.size());
            // Both numbers move by 48 from one set to the next: for k = 2 the run uses 912 and
            // 908, the habit 928 and 920.
            if (h == 0) seq.add_config_blob(816 + 48 * k, 812 + 48 * k, std::move(bytes));
            else seq.add_config_blob(832 + 48 * k, 824 + 48 * k, std::move(bytes));
        }
    }
    seq.set_link_mode(s.link_play);
    // The size is tested first because init_state gets a bare pointer and cannot tell how much
    // data is behind it.
    if (s.config.size() < kConfigPlayBytes || !seq.init_state(s.config.data())) {
        std::fprintf(stderr, "drive: native Init: %s\n", seq.error().c_str());
        return nullptr;
    }
    e->settings_from_env();
    seq.set_fill(e->fill_);

    // The Init frame is delivered once it is whole: a getter without native code leaves nothing delivered.
    std::vector<uint8_t> frame;
    NativeEngine* engine = e.get();
    // observe gets each record, the frame-end one included, so that the autopilot already knows
    // the Init frame when the first step applies it. The two end kinds are left out of what the
    // caller receives.
    const bool ok = seq.frame0([&](uint16_t kind, uint16_t sub, uint32_t f, const uint8_t* p, uint32_t n) {
        engine->observe(kind, sub, p, n);
        if (kind != kTraceEnd && kind != kTraceFrameEnd) append_record(frame, kind, sub, f, p, n);
    });
    if (!ok) {
        std::fprintf(stderr, "drive: native Init: %s\n", seq.error().c_str());
        return nullptr;
    }
    size_t pos = 0;
    RecordView r;
    while (trace_next(frame.data(), frame.size(), pos, r))
        record(r.header.kind, r.header.sub, r.header.frame, r.payload, r.header.length);
    std::fprintf(stderr, "drive: native simulation (port/src/sim), native Init: %zu heap blocks, no helper\n",
                 seq.heap().blocks().size());
    return e;
}

// Loads the module's image, lays the snapshot over it and the heap, and binds the world to the
// result. Afterwards world_ points at this object's own extra_heap_, so the engine must stay at
// its address; moving the unique_ptr that owns it does not change that. After a false return the
// engine may be half set up and is only to be dropped.
bool NativeEngine::hand_over(const std::string& module, const std::string& snapshot, std::string* failure) {
    sim::Snapshot s;
    if (!image_.load(module, failure) || !s.read(snapshot, failure) ||
        !sim::snapshot_apply(s, image_.bytes(), image_.size(), heap_, failure))
        return false;
    memory_.set_image(image_.bytes(), image_.size());
    memory_.add_heap(&heap_.heap().index(), heap_.heap().arena());  // where the race's objects are
    memory_.add_heap(&extra_heap_.index());
    // What the race allocates from here on is owned here too.
    world_.alloc = sim::SimHeap::alloc_fn;
    world_.alloc_user = &extra_heap_;
    try {
        const sim::RaceScope scope(memory_);
        world_.bind(image_.base());
    } catch (const sim::SeqMissing& e) {
        if (failure) *failure = e.what();
        return false;
    }
    continued_ = true;
    // The helper's Init was frame 0. run_frame counts up before it uses the number, so the first
    // continued step is frame 1.
    frame_ = 0;
    settings_from_env();
    std::fprintf(stderr, "drive: native simulation (port/src/sim) from the helper's Init: %zu heap blocks\n",
                 heap_.block_count());
    return true;
}

// Stores the displays as they arrive and evaluates them at the frame-end record, so the caller has
// to pass that record too, after the others. Stored displays outlive their frame; the bits in the
// frame-end payload decide which of them count.
void NativeEngine::observe(uint16_t kind, uint16_t sub, const uint8_t* payload, uint32_t length) {
    switch (kind) {
        case kTracePlayState:
            if (length >= 4) {
                uint32_t state;
                std::memcpy(&state, payload, 4);
                autopilot_.set_play_state(state);
            }
            return;
        case kTraceMyCarDisp:
            player_display_.assign(payload, payload + length);
            return;
        case kTraceRivalDisp:
        case kTraceOtherDisp:
            if (sub <= 15 && autopilot_.race_mode()) car_displays_[sub].assign(payload, payload + length);
            return;
        case kTraceFrameEnd:
            break;
        default:
            return;
    }
    // The two car masks below end at byte 12, so a shorter payload would be read past its end.
    if (length < 12) return;
    if ((payload[4] & 0x08) && player_display_.size() >= 52) {
        // Padded in a copy so that player_display_ keeps its true length for the size test above.
        // set_disp gets a pointer without a length, hence the full size.
        std::vector<uint8_t> display(player_display_);
        display.resize(std::max<size_t>(display.size(), 364), 0);  // the getter's whole record, however short
        autopilot_.set_disp(display.data());
    }
    if (!autopilot_.race_mode()) return;
    uint16_t rivals, others;
    std::memcpy(&rivals, payload + 8, 2);
    std::memcpy(&others, payload + 10, 2);
    for (int slot = 1; slot <= 15; ++slot) {
        sim::Autopilot::CarSlot& c = autopilot_.slots()[slot - 1];
        // Slots 1 to 3 take their bit from rivals and 4 to 15 from others, both counted by slot
        // number: slot 5 is present when others has 0x20 set.
        const bool bit = slot <= 3 ? (rivals >> slot & 1) : (others >> slot & 1);
        const std::vector<uint8_t>& d = car_displays_[slot];
        // The float at offset 64 ends at byte 68. Clearing valid also makes a car that comes back
        // start at zero speed, rather than with a jump measured from its old position.
        if (!bit || d.size() < 68) {
            c.present = c.valid = 0;
            continue;
        }
        float fx, fz;
        std::memcpy(&fx, d.data() + 56, 4);
        std::memcpy(&fz, d.data() + 64, 4);
        const double x = static_cast<double>(fx) * 0.1, z = static_cast<double>(fz) * 0.1;
        // Speed is the position change since the last frame times 60, taken before the old
        // position is overwritten. Raw values of 120 and then 125 become x = 12.0 and 12.5, so vx
        // is about 30.
        if (c.valid) {
            c.vx = (x - c.x) * 60;
            c.vz = (z - c.z) * 60;
        } else {
            c.vx = c.vz = 0;
        }
        c.x = x;
        c.z = z;
        c.present = c.valid = 1;
    }
}

// Runs one frame on the path the engine was set up with. On false the reason is in failure, and
// sink may already have received part of the frame, which the caller has to discard.
bool NativeEngine::run_frame(const uint8_t* input, const RecordSink& sink, std::string& failure) {
    if (!continued_) {
        if (sequence_.exec(input, sink)) return true;
        failure = sequence_.error();
        return false;
    }
    const sim::RaceScope scope(memory_);
    const sim::Obj img = world_.image;
    const uint32_t frame = ++frame_;
    sink(kTraceInput, 0, frame, input, kGameInputBytes);
    // A callback with a user pointer cannot capture, so the sink travels as that pointer. The
    // const that is cast away for it below is put back here.
    const auto fwd = [](void* user, uint16_t kind, uint16_t sub, uint32_t f, const uint8_t* p, uint32_t n) {
        (*static_cast<const RecordSink*>(user))(kind, sub, f, p, n);
    };
    try {
        // Counts the records sent ahead of the getters: the input, and the player's car when there
        // is one, so 1 or 2. The car is sent before seq_exec and thus shows its state before this
        // frame.
        uint32_t already = 1;
        if (const sim::Obj car = img.ptr(sim::rva::kPlayerCar)) {
            sink(kTraceMyCar, 0, frame, car.data(), kMyCarBytes);
            ++already;
        }
        sim::seq_exec(world_, input);
        sim::seq_getters(world_, frame, sim::SeqRecord{fwd, const_cast<RecordSink*>(&sink)}, fill_, already, nullptr);
    } catch (const sim::SeqMissing& e) {
        failure = e.what();
        return false;
    }
    return true;
}

NativeEngine::Step NativeEngine::step(const CGameInput& input, bool link_play, uint32_t& peer_mask,
                                      const PeerBlobs& peer_blobs, const RecordSink& record) {
    const sim::Obj img = world().image;
    // A request made in state 1 waits, is applied once in state 2 and is then dropped; other
    // states drop it unapplied. steps_ has not been counted up yet, hence the + 1 in the message.
    if (retire_) {
        const int32_t state = img.i32(sim::rva::kRaceState);
        if (state == 2) {
            img.set_u8(kRetireWall, 1);
            for (int i = 0; i < 3; ++i) img.set_u8(kRetireFlags + i, 1);
            img.set_f32(kRetireTimer, 4.0f);
            std::fprintf(stderr, "drive: retire (the pause menu) at frame %zu\n", steps_ + 1);
        }
        if (state != 1) retire_ = false;
    }
    // Kept as it came, before the autopilot changes its copy and before anything can fail, so that
    // a take-over has this frame's input too. Link play cannot be taken over, so nothing is kept
    // for it.
    if (!link_play) inputs_.push_back(input);
    const size_t k = ++steps_;

    std::string failure;
    CGameInput in = input;
    bool ok = true;
    try {
        const sim::RaceScope scope(memory());
        autopilot_.apply(reinterpret_cast<uint8_t*>(&in), world());
    } catch (const sim::SeqMissing& e) {
        failure = e.what();
        ok = false;
    }
    step_records_.clear();
    if (ok && link_play && !continued_) {
        // A peer without a link buffer is passed over. The mask is the client's own, and clearing
        // it makes a blob count for one step, until set_peer_blob sets its bit again.
        for (int p = 0; p < 4; ++p)
            if ((peer_mask >> p & 1) && sequence_.link_buffer(p))
                std::memcpy(sequence_.link_buffer(p), peer_blobs[p].data(), kLinkBlobBytes);
        peer_mask = 0;
    }
    if (ok && native_stop_at() >= 1 && static_cast<size_t>(native_stop_at()) == k) {
        std::fprintf(stderr, "drive: native Exec stopped at frame %zu: VL_SIM_STOP_AT\n", static_cast<size_t>(native_stop_at()));
        return Step::fall_back;
    }
    if (ok) {
        // The records go into a buffer first: if the frame stops halfway, the caller has seen none
        // of it, and the helper can deliver the same frame whole.
        ok = run_frame(in.bytes(), [this](uint16_t kind, uint16_t sub, uint32_t f, const uint8_t* p, uint32_t n) {
            observe(kind, sub, p, n);
            if (kind != kTraceFrameEnd) append_record(step_records_, kind, sub, f, p, n);
        }, failure);
    }
    if (!ok) {
        std::fprintf(stderr, "drive: native Exec stopped at frame %zu: %s\n", k, failure.c_str());
        step_records_.clear();
        return Step::fall_back;
    }
    size_t pos = 0;
    RecordView r;
    while (trace_next(step_records_.data(), step_records_.size(), pos, r))
        record(r.header.kind, r.header.sub, r.header.frame, r.payload, r.header.length);
    return Step::ok;
}

// The output paths are references to the client's own strings and are cleared once handled,
// whether the writing worked or not. A second stop therefore does not write the files again, and
// the next race has to be given its own paths.
void NativeEngine::write_sampling(const std::string& work_dir, std::string& sampling_out, std::string& run_out,
                                  std::string& habit_out) {
    const sim::SeqParts& parts = sim::seq_parts();
    const sim::RaceScope scope(memory());
    {
        try {
            const sim::PhantomEndOut out =
                parts.phantom_end(world(), (fs::path(work_dir) / "data/Kova/ytPhantomPlayerRun.bin").string());
            if (out.merged)
                std::fprintf(stderr,
                             "drive: End: merged with ytPhantomPlayerRun.bin (%d segments from the race, %d from the file)\n",
                             out.race_segments, out.file_segments);
            if (!run_out.empty()) end_file("run", run_out, out.run, true);
            if (!habit_out.empty()) end_file("habit", habit_out, out.habit, true);
        } catch (const sim::SeqMissing& e) {
            std::fprintf(stderr, "drive: End: no phantom run or habit: %s\n", e.what());
        }
        run_out.clear();
        habit_out.clear();
    }
    if (!sampling_out.empty()) {
        // Has its own try, so that a phantom part without native code does not cost the sampling
        // file.
        try {
            end_file("sampling", sampling_out, parts.sampling_file(world()), false);
        } catch (const sim::SeqMissing& e) {
            std::fprintf(stderr, "drive: End: no sampling file: %s\n", e.what());
        }
        sampling_out.clear();
    }
}

void NativeEngine::write_carryover(const std::string& work_dir) {
    std::string text;
    try {
        const sim::RaceScope scope(memory());
        text = sim::seq_parts().carryover_text(world());
    } catch (const sim::SeqMissing& e) {
        std::fprintf(stderr, "drive: End: no story carry-over: %s\n", e.what());
        return;
    }
    // With no text, a carry-over file already in the work folder stays as it is.
    if (text.empty()) return;
    std::string crlf;
    // Each line feed becomes a carriage return and a line feed. The text has to arrive with bare
    // line feeds, as a carriage return already in it would be doubled.
    for (char c : text) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    const std::string path = (fs::path(work_dir) / "data/Kova/ytCarryover.txt").string();
    const FileReplace r = replace_file(path, crlf);
    switch (r.step) {
        case FileReplace::done:
            std::fprintf(stderr, "drive: End: story carry-over -> %s\n", path.c_str());
            break;
        case FileReplace::create:
            break;  // a folder that takes no file: skipped
        case FileReplace::sync:
            std::fprintf(stderr, "drive: End: %s\n", replace_failure(r).c_str());
            break;
        default:
            std::fprintf(stderr, "drive: End: cannot write %s (the previous file is kept)\n", path.c_str());
            break;
    }
}

}  // namespace vl
