// The native engine of the logic client: a race that the program's own race logic runs, either from its own
// Init or continued from a snapshot of the Init that the logic host program ran. It keeps the race (module
// image, race heap, World), the inputs given so far, the getters' fill byte and the autopilot, runs one step
// at a time, watches the records it produces, and writes the race's End files. When a step cannot go on
// natively (a part without native code, or VL_SIM_STOP_AT) it says so, and the client replays the inputs to
// the logic host program.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/trace.h"
#include "sim/autopilot/autopilot.h"
#include "sim/files/trail_check.h"
#include "sim/frame/dll_image.h"
#include "sim/frame/native_sequence.h"
#include "sim/frame/race_memory.h"
#include "sim/frame/sim_heap.h"
#include "sim/frame/snapshot.h"
#include "sim/frame/world.h"

namespace vl {

// What a native start takes from the client.
struct NativeStart {
    std::string module;    // the logic module's file, in the game folder
    std::string work_dir;  // the race's work folder
    std::string trail;     // a ghost trail for Init, or empty
    std::array<std::array<std::string, 2>, 4> phantom{};  // per phantom set: run file, habit file (or empty)
    bool link_play = false;
    std::vector<uint8_t> config;  // the configuration record (at least 1128 bytes)
};

class NativeEngine {
public:
    static constexpr size_t kTrailMax = sim::kTrailFileMax;
    static constexpr size_t kPhantomMax = 0x40000;

    enum class Step { ok, fall_back };
    using PeerBlobs = std::array<std::array<uint8_t, kLinkBlobBytes>, 4>;

    // A pending engine: it watches the host program's Init frame, then takes the race over (hand_over).
    NativeEngine();
    ~NativeEngine();
    NativeEngine(const NativeEngine&) = delete;
    NativeEngine& operator=(const NativeEngine&) = delete;

    // The native start with its own Init: delivers the Init frame (without kinds 4 and 23) to `record`. Null,
    // after a "drive: " line, when it cannot run the race.
    static std::unique_ptr<NativeEngine> start(const NativeStart& s, const RecordSink& record);
    // Continues the race from the host program's snapshot: the module image, the snapshot read and applied.
    // False with the first failing step's text.
    bool hand_over(const std::string& module, const std::string& snapshot, std::string* failure);

    // Sees every record of the engine (and of the host program's Init frame before a hand-over).
    void observe(uint16_t kind, uint16_t sub, const uint8_t* payload, uint32_t length);

    // One step: its records (without kind 23) go to `record`. fall_back: the step did not run (its line is
    // printed, its records are not delivered); the input is already counted among steps() (and kept among
    // inputs(), outside link play).
    Step step(const CGameInput& input, bool link_play, uint32_t& peer_mask, const PeerBlobs& peer_blobs,
              const RecordSink& record);

    // A retire from the pause menu, applied by the next step that finds the race racing.
    void request_retire() { retire_ = true; }
    // The inputs of the race so far, for the host program to take it over with. Link play never goes over to
    // it mid-race, and keeps none (a linked race can wait at its link for as long as its rivals take).
    const std::vector<CGameInput>& inputs() const { return inputs_; }
    std::vector<CGameInput> take_inputs() { return std::move(inputs_); }
    size_t steps() const { return steps_; }

    // End files: the phantom run, habit and sampling files (each output path is cleared once written), then
    // the story carry-over text in the work folder. Every file is written to a temporary name and then
    // renamed, so that a failed write keeps the file that was there.
    void write_sampling(const std::string& work_dir, std::string& sampling_out, std::string& run_out,
                        std::string& habit_out);
    void write_carryover(const std::string& work_dir);

    // "native", or "native (the helper's Init)" for an engine that continued from the host program's Init.
    const char* now() const { return continued_ ? "native (the helper's Init)" : "native"; }
    bool continued() const { return continued_; }
    sim::World& world() { return continued_ ? world_ : sequence_.world(); }
    // The memory the race's logic may reach (see sim/frame/race_memory.h).
    sim::RaceMemory& memory() { return continued_ ? memory_ : sequence_.memory(); }
    sim::NativeSequence& sequence() { return sequence_; }
    uint8_t fill() const { return fill_; }
    sim::Autopilot& autopilot() { return autopilot_; }
    size_t heap_blocks() const { return continued_ ? heap_.block_count() : sequence_.heap().blocks().size(); }

private:
    void settings_from_env();
    bool run_frame(const uint8_t* input, const RecordSink& sink, std::string& failure);

    sim::NativeSequence sequence_;
    bool continued_ = false;
    sim::DllImage image_;
    sim::SnapshotHeap heap_;
    sim::SimHeap extra_heap_;  // what the continued race allocates after the snapshot
    sim::World world_;
    sim::RaceMemory memory_;  // image_, heap_ and extra_heap_
    uint32_t frame_ = 0;
    uint8_t fill_ = 0;
    sim::Autopilot autopilot_;
    std::vector<uint8_t> player_display_;
    std::array<std::vector<uint8_t>, 16> car_displays_;
    std::vector<CGameInput> inputs_;
    size_t steps_ = 0;
    std::vector<uint8_t> step_records_;
    bool retire_ = false;
};

// The work folder of a native race: not the game folder (the module's folder) nor inside it, with its own
// copy of the game's data/Kova (copied once, and whole or not at all). False with the line's text in *error.
bool prepare_work_dir(const std::string& module, const std::string& work_dir, std::string* error);

// VL_SIM_STOP_AT: the step at which a native race goes over to the host program; read once per process,
// -1 when unset.
long native_stop_at();

// The getters' fill byte: KOVA_RIRE_FILL read as an integer in any C base, its low 8 bits; 0 when unset.
uint8_t native_fill_byte();

}  // namespace vl
