// vl::sim::NativeSequence: one native race of the module's race sequence. It owns the race's memory (the
// module image, the race heap and the World over them, together the State); loading the module file makes a
// fresh State.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/trace.h"
#include "sim/frame/dll_image.h"
#include "sim/frame/race_memory.h"
#include "sim/frame/sim_heap.h"
#include "sim/frame/world.h"

namespace vl::sim {

// The race sequence interface (the module's yt::CSeq). Holds no data.
class Sequence {
public:
    virtual ~Sequence() = 0;
};

class NativeSequence : public Sequence {
public:
    static constexpr size_t kConfigSize = 1128;  // SConfigPlay

    // A data block (trail, phantom run, habit) that Init copies into the race heap; its address and length go
    // into the configuration at the two offsets.
    struct Blob {
        uint32_t pointer_offset = 0;
        uint32_t size_offset = 0;
        std::vector<uint8_t> bytes;
    };

    // Members are destroyed in reverse order: the World, then the heap (every block, in address order, then
    // the map), then the image bytes. memory: the image and the heap, which the race's logic may reach.
    struct State {
        DllImage dll;
        SimHeap heap;
        World world;
        RaceMemory memory;
    };

    NativeSequence() = default;
    ~NativeSequence() override = default;
    NativeSequence(const NativeSequence&) = delete;
    NativeSequence& operator=(const NativeSequence&) = delete;

    // Destroys any previous State (image and heap with it), makes a new one, clears running and the frame
    // count, and loads the module file into its image. The message of a failure is kept in error() and copied
    // into *error when given.
    bool load(const std::string& path, std::string* error);

    // Queues a blob for Init (the bytes are taken over). Called before init_state.
    void add_config_blob(uint32_t pointer_offset, uint32_t size_offset, std::vector<uint8_t> bytes);
    // The link buffer i: -1 the own buffer, 0..3 the peer buffers 1..4 (the pointers init_state wrote into
    // the configuration); null for any other i and before init_state.
    uint8_t* link_buffer(int i) const;

    // Prepares the configuration (link buffers, stale pointers, blobs) and runs Init. False with error():
    // no image, a second race on this object, a set-up without native counterpart or a part without native
    // code (its SeqMissing text).
    bool init_state(const uint8_t* config);
    // The records of frame 0 (kind 1, kind 3 with a player car, the getters, kind 23). False, with the
    // sequence stopped, when a getter has no native code.
    bool frame0(const RecordSink& sink);
    // init_state, then frame0 when it succeeded; the result is init_state's.
    bool init(const uint8_t* config, const RecordSink& sink);
    // One frame: kind 2, kind 3 with a player car, Exec, the getters. False when not running, or (with the
    // sequence stopped and the text in error()) when the frame meets a part without native code.
    bool exec(const uint8_t* input, const RecordSink& sink);
    // Kind 4 with the frame count, once, when running.
    void end(const RecordSink& sink);

    // The configuration as Init got it (with the link buffer and blob addresses).
    const uint8_t* configuration() const { return configuration_.data(); }

    // These need a State (after load).
    uint8_t* image() const { return state_->dll.bytes(); }
    size_t image_size() const { return state_->dll.size(); }
    SimHeap& heap() const { return state_->heap; }
    World& world() const { return state_->world; }
    // What the race's logic may reach: callers that run parts of it on the race (the autopilot, the End files)
    // hold a RaceScope of it.
    RaceMemory& memory() const { return state_->memory; }

    bool has_state() const { return state_ != nullptr; }
    const std::string& error() const { return error_; }
    uint32_t frame() const { return frame_; }
    bool running() const { return running_; }
    // The byte with which the getters prefill their payload buffers; the caller sets it after Init.
    uint8_t fill() const { return fill_; }
    void set_fill(uint8_t fill) { fill_ = fill; }
    // Link play: set by the caller before Init.
    bool link_mode() const { return link_mode_; }
    void set_link_mode(bool on) { link_mode_ = on; }

private:
    // init_state's steps from the World's binding on; throws SeqMissing for a part without native code.
    bool prepare_and_init(const uint8_t* config);

    std::unique_ptr<State> state_;
    std::string error_;
    std::array<uint8_t, kConfigSize> configuration_{};
    std::vector<Blob> blobs_;
    uint32_t frame_ = 0;
    uint8_t fill_ = 0;
    bool running_ = false;
    bool init_ran_ = false;  // an Init (even a failed one) used this State
    bool link_mode_ = false;
};

}  // namespace vl::sim
