/*
 * Drives one native race from a configuration block to a stream of trace records. A load gives a
 * fresh State, init_state builds the configuration and runs Init on it, frame0 emits the opening
 * records, and each exec advances one frame until end closes the stream. The flags running_ and
 * init_ran_ and the counter frame_ enforce that order. A SeqMissing thrown below is caught here
 * and becomes a false result with its text in error_.
 */
#include "sim/frame/native_sequence.h"

#include <cstring>

#include "sim/frame/globals.h"
#include "sim/frame/seq_exec.h"
#include "sim/frame/seq_init.h"
#include "sim/frame/seq_missing.h"
#include "sim/frame/seq_records.h"

namespace vl::sim {

namespace {

constexpr uint32_t kLinkBuffers = 72;  // five pointers: own, peers 1..4
constexpr uint32_t kLinkBufferBytes = 0x10000;

// The blob slots that a configuration from a log may still hold from the process that wrote it.
constexpr uint32_t kBlobPairs[9][2] = {
    {760, 768},                                   // trail
    {816, 812}, {832, 824}, {864, 860}, {880, 872},  // phantom sets 0, 1: run, habit
    {912, 908}, {928, 920}, {960, 956}, {976, 968},  // phantom sets 2, 3
};

void forward(void* user, uint16_t kind, uint16_t sub, uint32_t frame, const uint8_t* payload, uint32_t length) {
    (*static_cast<const RecordSink*>(user))(kind, sub, frame, payload, length);
}

// Holds the sink's address, not a copy, so the sink must outlive the returned record; forward puts
// back the const that is cast away here.
SeqRecord fwd(const RecordSink& sink) { return SeqRecord{forward, const_cast<RecordSink*>(&sink)}; }

}  // namespace

Sequence::~Sequence() = default;

bool NativeSequence::load(const std::string& path, std::string* error) {
    // The old State goes before the new one is made, so two images and heaps never exist together.
    // Queued blobs, the fill byte and the link mode survive a reload.
    state_.reset();
    state_ = std::make_unique<State>();
    running_ = false;
    init_ran_ = false;
    frame_ = 0;
    const bool ok = state_->dll.load(path, &error_);
    state_->memory.set_image(state_->dll.bytes(), state_->dll.size());
    state_->memory.add_heap(&state_->heap.index(), state_->heap.arena());
    if (!ok && error && error != &error_) *error = error_;
    return ok;
}

void NativeSequence::add_config_blob(uint32_t pointer_offset, uint32_t size_offset, std::vector<uint8_t> bytes) {
    blobs_.push_back(Blob{pointer_offset, size_offset, std::move(bytes)});
}

uint8_t* NativeSequence::link_buffer(int i) const {
    if (i < -1 || i > 3) return nullptr;
    uint64_t p;
    // Index -1 reads offset 72, the own buffer, and 3 reads offset 104, the last of the five
    // pointers.
    std::memcpy(&p, configuration_.data() + 80 + 8 * i, 8);
    return reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(p));
}

bool NativeSequence::init_state(const uint8_t* config) {
    if (!state_ || state_->dll.empty()) {
        error_ = "NativeSequence: no DLL image (load() first)";
        return false;
    }
    // The race state lives in .data: an image that ends before it holds no race.
    if (state_->dll.size() < rva::kData + rva::kDataSize) {
        error_ = "NativeSequence: the module image ends before its .data (not native)";
        return false;
    }
    // A failed Init leaves a partly built image whose initialised flag Init would then take as done.
    if (running_ || frame_ != 0 || init_ran_) {
        error_ = "NativeSequence: one race per object";
        return false;
    }
    // Set before the attempt, so that a failed or throwing Init also uses up the State; only load
    // clears it.
    init_ran_ = true;
    const RaceScope scope(state_->memory);
    bool ok;
    try {
        ok = prepare_and_init(config);
    } catch (const SeqMissing& e) {
        error_ = e.what();
        ok = false;
    }
    running_ = ok;
    return ok;
}

bool NativeSequence::prepare_and_init(const uint8_t* config) {
    World& w = state_->world;
    w.alloc = SimHeap::alloc_fn;
    w.alloc_user = &state_->heap;
    w.bind(state_->dll.base());

    std::memcpy(configuration_.data(), config, kConfigSize);
    const Obj cfg(static_cast<void*>(configuration_.data()));
    // Replaces whatever addresses the copied configuration held; the allocator must already be set
    // in the World.
    for (int i = 0; i < 5; ++i) cfg.set_ptr(kLinkBuffers + 8 * i, w.allocate(kLinkBufferBytes));
    for (const auto& [address, size] : kBlobPairs) {
        if (cfg.u64(address) == 0) continue;
        // Must precede the blob loop, which may fill these same slots with live addresses.
        cfg.set_u64(address, 0);
        cfg.set_u32(size, 0);
    }
    for (const Blob& b : blobs_) {
        // Widened to 64 bits so the bounds test cannot wrap: an offset of 0xFFFFFFFF plus 8 would
        // be 7 in 32 bits. The last pointer offset that fits is 1120; a blob outside is skipped
        // without an error.
        const uint64_t p = b.pointer_offset, s = b.size_offset;
        if (p + 8 > kConfigSize || s + 4 > kConfigSize) continue;
        const Obj block = w.allocate(b.bytes.size());
        if (!b.bytes.empty()) std::memcpy(block.data(), b.bytes.data(), b.bytes.size());
        cfg.set_ptr(static_cast<std::ptrdiff_t>(p), block);
        cfg.set_u32(static_cast<std::ptrdiff_t>(s), static_cast<uint32_t>(b.bytes.size()));
    }
    return seq_init(w, configuration_.data(), state_->dll, &error_);
}

bool NativeSequence::frame0(const RecordSink& sink) {
    if (!running_ || frame_ != 0) return false;
    const RaceScope scope(state_->memory);
    const Obj img = state_->world.image;
    sink(kTraceInit, 0, 0, configuration_.data(), kConfigSize);
    try {
        // Counts the records already sent for this frame: 1 for the configuration, 2 with a player
        // car.
        uint32_t already = 1;
        if (const Obj car = img.ptr(rva::kPlayerCar)) {
            sink(kTraceMyCar, 0, 0, car.data(), kMyCarBytes);
            ++already;
        }
        seq_getters(state_->world, 0, fwd(sink), fill_, already, link_mode_ ? link_buffer(-1) : nullptr);
    } catch (const SeqMissing& e) {
        error_ = e.what();
        running_ = false;
        return false;
    }
    return true;
}

bool NativeSequence::init(const uint8_t* config, const RecordSink& sink) {
    const bool ok = init_state(config);
    // The result is dropped, so init can return true while running() is already false.
    if (ok) frame0(sink);
    return ok;
}

bool NativeSequence::exec(const uint8_t* input, const RecordSink& sink) {
    if (!running_) return false;
    const RaceScope scope(state_->memory);
    // Counted before the first record, so the first exec is frame 1 and frame0 is refused from
    // then on.
    ++frame_;
    const Obj img = state_->world.image;
    sink(kTraceInput, 0, frame_, input, kGameInputBytes);
    try {
        uint32_t already = 1;
        if (const Obj car = img.ptr(rva::kPlayerCar)) {
            // Sent before seq_exec, so it shows the car as the previous frame left it, while the
            // getters below see the new state.
            sink(kTraceMyCar, 0, frame_, car.data(), kMyCarBytes);
            ++already;
        }
        seq_exec(state_->world, input);
        seq_getters(state_->world, frame_, fwd(sink), fill_, already, link_mode_ ? link_buffer(-1) : nullptr);
    } catch (const SeqMissing& e) {
        error_ = e.what();
        running_ = false;
        return false;
    }
    return true;
}

void NativeSequence::end(const RecordSink& sink) {
    if (!running_) return;
    sink(kTraceEnd, 0, frame_, nullptr, 0);
    // Makes a second end silent; init_ran_ stays set, so another race still needs a load.
    running_ = false;
}

}  // namespace vl::sim
