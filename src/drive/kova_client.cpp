/*
 * Runs one race on whichever engine can carry it and passes that engine's records to the caller's
 * sink. start chooses between a native Init, a helper Init continued natively, and the helper
 * alone. From then on native_ is the switch: while it is set a step goes to the native engine,
 * otherwise through the child's pipes. When a native step gives up, fall_back gives the kept
 * inputs to a new child, and later steps take the pipe path. stop ends whatever runs; it is called
 * before each start and by the destructor, and it closes the diagnostic logs last.
 */
#include "drive/kova_client.h"

#include <fcntl.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "base/bytes.h"
#include "base/output_files.h"
#include "base/switches.h"
#include "data/folders.h"
#include "drive/config_play.h"
#include "drive/drive_lookup.h"
#include "drive/native_engine.h"
#include "drive/trace_log.h"
#include "sim/frame/globals.h"
#include "sim/frame/seq_init.h"
#include "sim/others/rival_config.h"

namespace vl {

namespace {

// A story race's logic reads the rival text, and the carry-over when its episode carries one, as they are:
// numbers there that are not finite are refused before any logic starts, as a rival car whose files cannot be
// read: the race does not load. The logic reads the work folder's copy once there is one, else the game's
// (which it copies).
bool story_texts_ok(const std::vector<uint8_t>& config, const std::string& module, const std::string& work_dir) {
    // Only the low five bits of the mode word are compared, so higher bits do not matter: 0x20 +
    // kModeStory is still a story race.
    if ((i32_at(config, cfg::kMode) & 0x1F) != kModeStory) return true;
    // The choice is made for each file on its own, so one text can come from the work folder and
    // the other from the module's folder. With the error-code form a missing work folder counts as
    // no file instead of throwing.
    const auto read_at = [&](const char* name) {
        const std::string work = work_dir + "/" + name;
        std::error_code ec;
        return std::filesystem::is_regular_file(work, ec)
                   ? work
                   : std::filesystem::path(module).parent_path().string() + "/" + name;
    };
    const bool carries = story_section(story_series_name(i32_at(config, cfg::kSeries))).carries;
    // An empty fault means that the file passed or was not needed: the rival text matters only
    // with at least one story rival, the carry-over only when the series' section carries one.
    // Both are examined before the loop, which reports the first fault alone.
    const std::pair<const char*, std::string> faults[] = {
        {sim::kRivalText, i32_at(config, cfg::kStoryRivals) >= 1
                              ? sim::rival_text_fault(read_at(sim::kRivalText).c_str())
                              : std::string()},
        {sim::kCarryOverFile, carries ? sim::carryover_fault(read_at(sim::kCarryOverFile).c_str()) : std::string()},
    };
    for (const auto& [name, fault] : faults) {
        if (fault.empty()) continue;
        std::fprintf(stderr, "drive: cannot read %s: %s (a number that is not finite)\n", name, fault.c_str());
        return false;
    }
    return true;
}

}  // namespace

// The result is empty when no path was given and the program's own folder is not known.
std::string default_helper(const std::string& drive_helper) {
    if (!drive_helper.empty()) return drive_helper;
    const std::string dir = exe_dir();
    return dir.empty() ? std::string() : dir + "/kova_rire";
}

KovaRire::KovaRire() = default;
// Destroying a client in mid-race ends the race in full, with its End files and its timing line.
KovaRire::~KovaRire() { stop(); }

bool KovaRire::set_phantom(int k, const std::string& run, const std::string& habit) {
    if (k < 0 || k >= kPeers) return false;
    phantom_[k] = {run, habit};
    return true;
}

// A size of 0 is accepted, even with null data: the peer then counts as present with a blob of
// zeros.
bool KovaRire::set_peer_blob(int k, const uint8_t* data, size_t size) {
    // Peer data comes from other machines: bounded here, before it can reach the module's link buffers.
    if (k < 0 || k >= kPeers || size > kLinkBlobBytes || (size && !data)) return false;
    auto& blob = peer_blobs_[k];
    if (size) std::memcpy(blob.data(), data, size);
    // Clears what an earlier, longer blob left behind: after 1,400 bytes and then 1,000, the last
    // 400 are zero again.
    std::memset(blob.data() + size, 0, blob.size() - size);
    peer_mask_ |= 1u << k;
    return true;
}

// stop has to come first because it closes the logs; called after open_logs it would close the new
// ones. The tee is chosen once the logs are open, so that it gets the Init records too.
bool KovaRire::start(const std::string& helper, const std::string& module, const std::string& work_dir,
                     const std::string& config_log, const RecordSink& record) {
    stop();
    open_logs(config_log);
    return start_(helper, module, work_dir, config_log, record_tee_.is_open() ? tee(record) : record);
}

// Tries the engines in order. A native Init that works returns at once. If it does not, and this
// is not link play, the child runs the Init and leaves a snapshot, and a NativeEngine that watched
// the Init records continues from there. In link play, or when native is not wanted, the child
// keeps the race.
bool KovaRire::start_(const std::string& helper, const std::string& module, const std::string& work_dir,
                      const std::string& config_log, const RecordSink& record) {
    helper_ = helper;
    module_ = module;
    work_dir_ = work_dir;
    // Kept beyond the start: fall_back writes the configuration out again from here when it needs
    // a child in mid-race.
    config_.clear();
    const bool found = kova_log_config(config_log, config_);
    if (found && !story_texts_ok(config_, module_, work_dir_)) return false;
    std::unique_ptr<NativeEngine> pending;  // continues natively from the helper's Init
    std::string snapshot;
    if (native_wanted_) {
        if (found) {
            const NativeStart s{module_, work_dir_, trail_path_, phantom_, link_play_, config_};
            if ((native_ = NativeEngine::start(s, record))) {
                running_ = true;
                return true;
            }
        } else {
            std::fprintf(stderr, "drive: %s has no INIT record\n", config_log.c_str());
        }
        std::fputs("drive: falling back to the helper's Init\n", stderr);
        if (link_play_) {
            std::fputs("drive: link play: the helper runs the race\n", stderr);
            // Stays off for later races of this client until set_native_wanted turns it on again.
            native_wanted_ = false;
        } else {
            // The process id keeps two programs that share a work folder from overwriting each
            // other's snapshot.
            snapshot = work_dir_ + "/native_snapshot_" + std::to_string(::getpid()) + ".bin";
            pending = std::make_unique<NativeEngine>();
        }
    }
    const bool started = start_helper(config_log, snapshot,
                                      [&](uint16_t kind, uint16_t sub, uint32_t frame, const uint8_t* p, uint32_t n) {
                                          // The pending engine needs the frame-end record as well,
                                          // since observe evaluates the cars on it; the caller's
                                          // sink does not get that record.
                                          if (pending) pending->observe(kind, sub, p, n);
                                          if (kind != kTraceFrameEnd) record(kind, sub, frame, p, n);
                                      });
    if (!pending) return started;
    std::string failure;
    // hand_over runs only after a good start and is what fills failure, so a failed start returns
    // below without printing an empty reason. The Init records have already gone to the caller at
    // this point, even if the hand-over then fails.
    const bool ok = started && pending->hand_over(module_, snapshot, &failure);
    ::unlink(snapshot.c_str());  // whatever happened
    if (!started) return false;
    stop_helper();
    if (!ok) {
        std::fprintf(stderr, "drive: native simulation: %s\n", failure.c_str());
        return false;
    }
    native_ = std::move(pending);
    running_ = true;
    return true;
}

// Rebuilds the race in a new child from the kept configuration and inputs. These include the input
// whose native step just failed, so a success here completes that step too, and step_ returns it
// as its own result. Link play is refused because the native engine keeps no inputs for it.
bool KovaRire::fall_back(const RecordSink& record) {
    if (link_play_) {
        std::fputs("drive: link play cannot go over to the helper mid-race; the race ends here\n", stderr);
        stop();
        return false;
    }
    // Taken before the reset, which destroys the engine that holds them.
    const std::vector<CGameInput> inputs = native_->take_inputs();
    native_.reset();
    running_ = false;
    const std::string path = work_dir_ + "/native_fallback_" + std::to_string(::getpid()) + ".bin";
    if (config_.size() < kConfigPlayBytes ||
        !write_config_log(path, config_.data(), static_cast<uint32_t>(config_.size()))) {
        std::fprintf(stderr, "drive: cannot write %s\n", path.c_str());
        return false;
    }
    const RecordSink drop = [](uint16_t, uint16_t, uint32_t, const uint8_t*, uint32_t) {};
    // One wait for the whole take-over, told to the wait hook between the inputs (each has its step's bound),
    // so that the window shows it going on however long the race so far was.
    catching_up_ = true;
    begin_wait(HelperWait::What::catch_up);
    wait_.inputs = inputs.size();
    bool ok = turn() && start_helper(path, {}, drop);  // its Init frame is not delivered again
    ::unlink(path.c_str());
    // Only the last input's records reach the caller: the earlier frames were delivered natively,
    // and the failed one delivered nothing. If frame 100 fails, inputs 0 to 98 go to drop and
    // input 99 goes to record.
    for (size_t i = 0; ok && i < inputs.size(); ++i) {
        wait_.given = i;
        ok = turn_if_due() && pipe_step(inputs[i], i + 1 < inputs.size() ? drop : record);
    }
    catching_up_ = false;
    if (!ok) {
        std::fputs("drive: the helper could not take the race over\n", stderr);
        stop();
        return false;
    }
    std::fprintf(stderr, "drive: the helper runs the race from frame %zu on (%zu inputs given again)\n",
                 inputs.size(), inputs.size());
    return true;
}

// In link play the input is followed by the four-byte mask and one blob for each set bit, in
// rising order of k and without a gap for a clear bit. Mask 0x5 gives 24 + 4 + 2 * 1,400 = 2,828
// bytes, blob 0 before blob 2; mask 0 still sends its four bytes.
std::vector<uint8_t> KovaRire::step_bytes(const CGameInput& input) const {
    const uint32_t mask = link_play_ ? peer_mask_ & 0xF : 0;
    std::vector<uint8_t> bytes(kGameInputBytes + (link_play_ ? 4 + kLinkBlobBytes * std::popcount(mask) : 0));
    input.to_bytes(bytes.data());
    if (!link_play_) return bytes;
    std::memcpy(bytes.data() + kGameInputBytes, &mask, 4);
    uint8_t* p = bytes.data() + kGameInputBytes + 4;
    for (int k = 0; k < kPeers; ++k) {
        if (!(mask >> k & 1)) continue;
        std::memcpy(p, peer_blobs_[k].data(), kLinkBlobBytes);
        p += kLinkBlobBytes;
    }
    return bytes;
}

bool KovaRire::step(const CGameInput& input, const RecordSink& record) {
    if (!running_) return false;
    // Logged before the step runs: a native step clears the peer mask, and bytes built afterwards
    // would lack the blobs.
    if (link_input_log_ >= 0) {
        const auto bytes = step_bytes(input);
        size_t at = 0;
        while (at < bytes.size()) {
            // write may take only part of the bytes, so the loop goes on from `at`. An interrupted
            // call is tried again, and a result of 0 ends the loop instead of repeating it
            // forever.
            const ssize_t n = ::write(link_input_log_, bytes.data() + at, bytes.size() - at);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            at += static_cast<size_t>(n);
        }
        if (at < bytes.size()) {  // a diagnostic log never fails the race: report it and drop it
            std::fprintf(stderr, "drive: cannot write %s\n", link_input_log_path_.c_str());
            output_failed();
            ::close(link_input_log_);
            link_input_log_ = -1;
        }
    }
    const auto t0 = std::chrono::steady_clock::now();
    const bool ok = step_(input, record_tee_.is_open() ? tee(record) : record);
    // A failed step has already stopped the client and printed its line: it is not counted into a race
    // that is over.
    if (running_) {
        step_time_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        ++step_count_;
    }
    return ok;
}

bool KovaRire::step_(const CGameInput& input, const RecordSink& record) {
    if (!native_) return pipe_step(input, record);
    if (native_->step(input, link_play_, peer_mask_, peer_blobs_, record) == NativeEngine::Step::ok) return true;
    return fall_back(record);
}

// Can be called again: a second call finds no engine, no counted steps and closed logs. The End
// files need the live engine, and the timing line calls now(), which reads native_ and running_,
// so both come before these are cleared.
void KovaRire::stop() {
    if (native_) {  // the End files of a native race
        native_->write_sampling(work_dir_, sampling_out_, run_out_, habit_out_);
        native_->write_carryover(work_dir_);
    }
    if (step_count_ != 0)
        std::fprintf(stderr, "drive: simulation %s: %ld steps, %.1f us per step\n", now().c_str(),
                     static_cast<long>(step_count_), step_time_ / static_cast<double>(step_count_) * 1e6);
    step_count_ = 0;
    step_time_ = 0;
    stop_helper();
    native_.reset();
    running_ = false;
    retire_requested_ = false;
    close_logs();
}

bool KovaRire::request_retire() {
    if (!native_) return false;  // only a native engine can apply it
    // Its step applies it while the race runs, or once the start countdown is over; in any other state it would
    // never come, and the caller ends the race itself.
    const int32_t state = native_->world().image.i32(sim::rva::kRaceState);
    // These values have to agree with NativeEngine::step, which keeps a request through state 1,
    // applies it in state 2 and drops it in others.
    if (state != 1 && state != 2) return false;
    native_->request_retire();
    return true;
}

std::string KovaRire::now() const {
    if (native_) return native_->now();
    return running_ ? "helper" : "none";
}

RecordSink KovaRire::tee(const RecordSink& record) {
    if (!record_tee_.is_open()) return record;
    // The sink holds a pointer to this client, which must outlive it, and its own copy of the
    // caller's sink. The tee can fail and close in mid-race, so it is tested again for each
    // record; the caller's sink is called either way.
    return [this, record](uint16_t kind, uint16_t sub, uint32_t frame, const uint8_t* payload, uint32_t length) {
        if (record_tee_.is_open()) {
            record_tee_.record(kind, sub, frame, payload, length);
            if (!record_tee_.ok()) tee_failed();
        }
        record(kind, sub, frame, payload, length);
    };
}

// Closing the tee makes is_open false, so the failure is reported once and close_logs passes over
// it.
void KovaRire::tee_failed() {
    std::fprintf(stderr, "drive: cannot write %s\n", record_tee_path_.c_str());
    output_failed();
    record_tee_.close();
}

void KovaRire::open_logs(const std::string& config_log) {
    static int races = 0;  // races started with VL_DRIVE_RECORD set
    if (const std::string record = env_text("VL_DRIVE_RECORD"); !record.empty()) {
        ++races;
        // With VL_DRIVE_RECORD=run.trc the first race writes run.trc and the second run.trc.2. The
        // count is shared by the clients of the process and goes up even when the file cannot be
        // opened.
        record_tee_path_ = races == 1 ? record : record + "." + std::to_string(races);
        // O_CLOEXEC keeps the descriptor from being inherited by a host program started later.
        const int fd = ::open(record_tee_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) {
            std::fprintf(stderr, "drive: cannot write %s\n", record_tee_path_.c_str());
            output_failed();
        } else {
            record_tee_.attach(fd, true);
            record_tee_.header();
        }
    }
    const std::string stdin_log = env_text("VL_VS_STDIN_LOG");
    if (!stdin_log.empty() && link_play_) {
        std::error_code ec;
        std::filesystem::copy_file(config_log, stdin_log + ".cfg",
                                   std::filesystem::copy_options::overwrite_existing, ec);
        link_input_log_path_ = stdin_log;
        link_input_log_ = ::open(stdin_log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        // When only the copy of the configuration fails, the byte log stays open and is still
        // written.
        if (link_input_log_ < 0 || ec) {
            std::fprintf(stderr, "drive: cannot write %s / .cfg\n", stdin_log.c_str());
            output_failed();
        }
    }
}

void KovaRire::close_logs() {
    if (record_tee_.is_open() && !record_tee_.close()) {
        std::fprintf(stderr, "drive: cannot write %s\n", record_tee_path_.c_str());
        output_failed();  // a developer output that is not whole fails the run
    }
    if (link_input_log_ >= 0) ::close(link_input_log_);
    link_input_log_ = -1;
}

}  // namespace vl
