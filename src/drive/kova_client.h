// vl::KovaRire: the logic client. It runs one race through the race logic and hands every trace record of
// it to the race session. The engine here is the logic host program kova_rire, one child process per race
// with its standard input and output on pipes (drive/host_link.cpp): the child's Init frame is delivered by
// start, one frame per step, and the child is stopped by closing both pipes, waiting up to 2 seconds and
// then killing it. A child that answers nothing for a bounded time (its start, or one step) is killed at
// once and the race logic counts as stopped, as it does when a frame holds a record that no race logic
// writes (a play state or a play result out of its range): the frame loop never waits on the child without
// a bound. Every wait on the child (its start, a step, the inputs given again when it takes a race over, its
// exit) goes in slices: the wait hook is called between them, so that the window goes on with its pictures
// and events, and it may leave the wait, which stops the child at once as one that stopped answering. The
// native engine (the program's own race logic, and a race continued natively from a snapshot of the child's
// Init) plugs in at start_ and step_.
//
// Diagnostics, read at every start: VL_DRIVE_RECORD=<path> tees every forwarded record into a trace log
// (the second race of a process to <path>.2, and so on); VL_VS_STDIN_LOG=<path> keeps, in link play, a
// copy of the configuration log at <path>.cfg and the raw bytes sent to the child per step at <path>.
#pragma once

#include <sys/types.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/trace.h"
#include "base/trace_io.h"

namespace vl {

class NativeEngine;

// The host program to start: the --drive-helper value when one is given, else kova_rire in the folder of
// the running program. Never a path relative to the working folder, which whoever starts the program
// controls.
std::string default_helper(const std::string& drive_helper = {});

// A wait on the host program as the wait hook sees it.
struct HelperWait {
    // `server`: not the host program's but the game server's, on the frame loop (the same pictures show it).
    enum class What { start, step, catch_up, end, server };
    What what = What::step;
    double waited = 0;   // seconds of this wait so far
    int64_t frame = 0;   // the frame the child is to answer (0: its Init frame)
    size_t given = 0;    // catch_up: the inputs given again so far, of `inputs`
    size_t inputs = 0;
};
// Called about every TraceReader::kWaitSlice while the client waits on its child (and between the inputs
// that a take-over gives again); false leaves the wait. A plain function: a client stopped as the process
// ends may still call it.
using HelperWaitHook = bool (*)(const HelperWait&);

class KovaRire {
public:
    static constexpr int kPeers = 4;
    // How long the child may take to answer: its start (the module loaded, the data copied, the Init run) and
    // one step (a few milliseconds when healthy). Both leave room for a loaded machine and a sanitizer build.
    static constexpr double kStartAnswerSeconds = 60;
    static constexpr double kStepAnswerSeconds = 5;

    KovaRire();
    ~KovaRire();
    KovaRire(const KovaRire&) = delete;
    KovaRire& operator=(const KovaRire&) = delete;

    // Set by the race session before start.
    void set_native_wanted(bool on) { native_wanted_ = on; }
    void set_link_play(bool on) { link_play_ = on; }
    void set_trail(const std::string& path) { trail_path_ = path; }
    void set_sampling_out(const std::string& path) { sampling_out_ = path; }
    // Phantom set k (0..3): its run and habit files for the race's Init (empty = none). False for another k.
    bool set_phantom(int k, const std::string& run, const std::string& habit);
    void set_run_out(const std::string& run_out, const std::string& habit_out) {
        run_out_ = run_out;
        habit_out_ = habit_out;
    }
    // Link play: the newest link data of peer k + 1 (k = 0..3), passed on with the next step. At most 1,400
    // bytes (a shorter blob is padded with zeros); false, and nothing kept, for anything larger or another k.
    bool set_peer_blob(int k, const uint8_t* data, size_t size);
    uint32_t peer_mask() const { return peer_mask_; }
    // The bounds above, for a run that knows its child better (tests of a child that never answers).
    void set_answer_limits(double start_seconds, double step_seconds) {
        start_limit_ = start_seconds;
        step_limit_ = step_seconds;
    }
    // The hook of every client's waits (the program's window sets it once); empty: the waits only poll.
    static void set_wait_hook(HelperWaitHook hook);

    // Ends any race of this client, opens the diagnostic logs and starts the engine; true once it runs
    // the race and its Init frame has been delivered.
    bool start(const std::string& helper, const std::string& module, const std::string& work_dir,
               const std::string& config_log, const RecordSink& record);
    // One step: the 24-byte input; its records go to `record` (the frame-end record is kept back). False
    // when no engine runs or the step failed; after a failed step the client has stopped.
    bool step(const CGameInput& input, const RecordSink& record);
    // Ends the race: prints the timing line, stops the child, closes the logs.
    void stop();
    // Asks the native engine to retire the car; false (and nothing recorded) unless a native engine runs
    // the race in its start countdown or racing, where its step applies it: otherwise the caller ends the
    // race itself.
    bool request_retire();

    // "none", "helper", "native" or "native (the helper's Init)".
    std::string now() const;
    bool running() const { return running_; }
    pid_t child() const { return child_; }
    int64_t steps() const { return step_count_; }

    // The record sink that first appends each record to the record tee (when open) and then calls `record`.
    RecordSink tee(const RecordSink& record);

private:
    bool start_(const std::string& helper, const std::string& module, const std::string& work_dir,
                const std::string& config_log, const RecordSink& record);
    bool step_(const CGameInput& input, const RecordSink& record);
    void open_logs(const std::string& config_log);
    void close_logs();
    void tee_failed();
    // The native engine cannot go on: the race goes over to the host program, which is given every input
    // so far again (drive/native_engine.cpp holds the engine).
    bool fall_back(const RecordSink& record);

    // The host program (drive/host_link.cpp).
    bool start_helper(const std::string& config_log, const std::string& snapshot, const RecordSink& record);
    void phantom_args(std::vector<std::string>& args, bool no_snapshot) const;
    // One frame of the child, delivered only once it is whole and sound; false (with its line) otherwise.
    bool read_frame(const RecordSink& record);
    // False, with the line that says so, when the last read ran past its deadline or its wait was left.
    bool answered();
    // A wait begins; turn() tells the hook about it (false: the wait is left, and the child is to be killed),
    // turn_if_due() only once a slice has passed since the last turn.
    void begin_wait(HelperWait::What what);
    bool turn();
    bool turn_if_due();
    bool pipe_step(const CGameInput& input, const RecordSink& record);
    bool write_exact(const void* data, size_t size);
    void stop_helper();
    // The bytes one step sends: the input and, in link play, the peer mask and the masked blobs.
    std::vector<uint8_t> step_bytes(const CGameInput& input) const;

    TraceWriter record_tee_;
    std::string record_tee_path_;
    int link_input_log_ = -1;
    std::string link_input_log_path_;
    bool running_ = false;
    bool native_wanted_ = false;
    bool link_play_ = false;
    bool retire_requested_ = false;
    uint32_t peer_mask_ = 0;
    std::array<std::array<uint8_t, kLinkBlobBytes>, kPeers> peer_blobs_{};
    int64_t step_count_ = 0;
    double step_time_ = 0;
    std::string helper_;
    std::string module_;
    std::string work_dir_;
    std::vector<uint8_t> config_;
    std::string trail_path_;
    std::string sampling_out_;
    std::array<std::array<std::string, 2>, kPeers> phantom_{};  // per set: run, habit
    std::string run_out_;
    std::string habit_out_;
    pid_t child_ = -1;
    int child_in_ = -1;   // our end of the child's standard input
    int child_out_ = -1;  // our end of the child's standard output
    TraceReader stream_;  // the child's trace stream
    double start_limit_ = kStartAnswerSeconds;
    double step_limit_ = kStepAnswerSeconds;
    std::chrono::steady_clock::time_point deadline_{};  // of the child's start or of the current step
    bool unanswered_ = false;           // the child ran past a deadline: it is killed without a grace period
    HelperWait wait_;                   // the wait under way
    std::chrono::steady_clock::time_point wait_since_{}, last_turn_{};
    bool wait_left_ = false;            // the hook left the wait
    bool catching_up_ = false;          // the child is being given a race's inputs again
    int64_t frames_read_ = 0;           // whole frames from the child, its Init frame included
    std::vector<uint8_t> frame_bytes_;  // the frame being read
    std::unique_ptr<NativeEngine> native_;  // the native engine while it runs the race
};

}  // namespace vl
