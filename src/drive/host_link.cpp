// The logic client's side of the link to the logic host program: the child process with its two pipes,
// the check that it answers with a trace stream, one input (and in link play the peers' link data) per
// step, the step's records up to the frame end, and stopping the child.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "base/bytes.h"
#include "drive/kova_client.h"

extern char** environ;

namespace vl {

namespace {

// Whether the child has ended (and is reaped now); a child that is no longer ours counts as ended.
bool reaped(pid_t pid) {
    int status = 0;
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    return r == pid || (r < 0 && errno == ECHILD);
}

// Hands on every record but the frame end.
RecordSink without_frame_end(const RecordSink& record) {
    return [record](uint16_t kind, uint16_t sub, uint32_t frame, const uint8_t* payload, uint32_t length) {
        if (kind != kTraceFrameEnd) record(kind, sub, frame, payload, length);
    };
}

std::chrono::steady_clock::time_point deadline_after(double seconds) {
    return std::chrono::steady_clock::now() +
           std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
}

HelperWaitHook g_wait_hook = nullptr;

const char* wait_name(HelperWait::What what) {
    switch (what) {
        case HelperWait::What::start: return "its start";
        case HelperWait::What::step: return "a step";
        case HelperWait::What::catch_up: return "the race's inputs given again";
        case HelperWait::What::end: return "its exit";
    }
    return "";
}

// What is wrong with frame `number` (0: the Init frame) that no race logic could give; empty when nothing is.
// Every record of it carries its number: the replay files a record by it. Its play state (the word the race
// rules keep: 0 before a race, up to 10 once past the distance limit) is what the HUD, the race end and the
// pause menu go by, so a state outside it is the logic no longer running. Once the race is over (play state
// 3, 6 or 8) the result record is what the HUD and the race end take as the result: a rank outside 0..3 (four
// entries), or a time or gap that is no finite number, is the logic no longer running, not a result. `what`
// names the record.
std::string unsound_frame(const std::vector<uint8_t>& frame, int64_t number, const char*& what) {
    static constexpr int32_t kLastPlayState = 10;
    int32_t state = -1;
    size_t pos = 0;
    RecordView r;
    while (trace_next(frame.data(), frame.size(), pos, r)) {
        if (r.header.frame != number) {
            what = "a record";
            return "kind " + std::to_string(r.header.kind) + " of frame " + std::to_string(r.header.frame);
        }
        if (r.header.kind == kTracePlayState && r.header.length >= 4) {
            state = i32_at(r.payload, 0);
            what = "a play state";
            if (state < 0 || state > kLastPlayState) return "state " + std::to_string(state);
        }
        if (r.header.kind != kTracePlayResult || r.header.length < 32 || (state != 3 && state != 6 && state != 8))
            continue;
        what = "a play result";
        const int32_t rank = i32_at(r.payload, 0);
        if (rank < 0 || rank > 3) return "rank " + std::to_string(rank);
        static constexpr struct {
            size_t at;
            const char* name;
        } kValues[] = {{4, "time"}, {12, "gap"}};
        for (const auto& v : kValues)
            if (!std::isfinite(f32_at(r.payload, v.at))) return std::string(v.name) + " not a number";
    }
    return {};
}

}  // namespace

void KovaRire::phantom_args(std::vector<std::string>& args, bool no_snapshot) const {
    for (int k = 0; k < kPeers; ++k) {
        if (!phantom_[k][0].empty()) args.insert(args.end(), {"--phantom-run", std::to_string(k), phantom_[k][0]});
        if (!phantom_[k][1].empty()) args.insert(args.end(), {"--phantom-habit", std::to_string(k), phantom_[k][1]});
    }
    // The race's outputs go to the child only when it runs the race to its end.
    if (!no_snapshot) return;
    if (!run_out_.empty()) args.insert(args.end(), {"--run-out", run_out_});
    if (!habit_out_.empty()) args.insert(args.end(), {"--habit-out", habit_out_});
}

bool KovaRire::start_helper(const std::string& config_log, const std::string& snapshot, const RecordSink& record) {
    std::signal(SIGPIPE, SIG_IGN);  // a child that is gone shows as a failed write
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0) return false;
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ::close(in[0]);
        ::close(in[1]);
        return false;
    }

    std::vector<std::string> args = {helper_, module_, work_dir_, config_log};
    if (!snapshot.empty()) args.insert(args.end(), {"--snapshot", snapshot});
    if (!trail_path_.empty()) args.insert(args.end(), {"--trail", trail_path_});
    if (link_play_) args.insert(args.end(), {"--link", "1"});
    if (!sampling_out_.empty() && snapshot.empty()) args.insert(args.end(), {"--sampling-out", sampling_out_});
    phantom_args(args, snapshot.empty());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    if (in[0] > 1) posix_spawn_file_actions_addclose(&actions, in[0]);
    if (out[1] > 1) posix_spawn_file_actions_addclose(&actions, out[1]);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, helper_.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    if (rc != 0) {
        std::fprintf(stderr, "drive: cannot start %s (%s)\n", helper_.c_str(), std::strerror(rc));
        ::close(in[1]);
        ::close(out[0]);
        child_ = -1;
        return false;
    }
    child_ = pid;
    child_in_ = in[1];
    child_out_ = out[0];
    running_ = true;
    unanswered_ = false;
    frames_read_ = 0;
    // Our end never blocks: a child that stops reading fails the step at its deadline instead.
    ::fcntl(child_in_, F_SETFL, ::fcntl(child_in_, F_GETFL) | O_NONBLOCK);

    stream_.attach(child_out_, TraceReader::Mode::live, false);
    stream_.set_wait_turn([this] { return turn(); });
    if (!catching_up_) begin_wait(HelperWait::What::start);
    deadline_ = deadline_after(start_limit_);
    stream_.set_deadline(deadline_);
    if (!stream_.read_header()) {
        if (answered()) std::fprintf(stderr, "drive: %s did not answer with an kova_trace stream\n", helper_.c_str());
        stop();
        return false;
    }
    if (!read_frame(record)) {  // the caller sees the frame end too (a pending native engine watches it)
        stop();
        return false;
    }
    return true;
}

void KovaRire::set_wait_hook(HelperWaitHook hook) { g_wait_hook = hook; }

void KovaRire::begin_wait(HelperWait::What what) {
    wait_ = HelperWait{};
    wait_.what = what;
    wait_.frame = frames_read_;
    wait_since_ = last_turn_ = std::chrono::steady_clock::now();
    wait_left_ = false;
}

bool KovaRire::turn() {
    const auto now = std::chrono::steady_clock::now();
    last_turn_ = now;
    if (wait_left_) return false;
    if (!g_wait_hook) return true;
    wait_.waited = std::chrono::duration<double>(now - wait_since_).count();
    wait_.frame = frames_read_;
    if (g_wait_hook(wait_)) return true;
    wait_left_ = unanswered_ = true;  // killed at once, as a child that stopped answering
    std::fprintf(stderr, "drive: the wait for %s (%s) was left at frame %lld: it is stopped\n", helper_.c_str(),
                 wait_name(wait_.what), static_cast<long long>(frames_read_));
    return false;
}

bool KovaRire::turn_if_due() {
    return std::chrono::steady_clock::now() - last_turn_ < TraceReader::kWaitSlice || turn();
}

bool KovaRire::answered() {
    if (wait_left_) return false;
    if (!stream_.timed_out()) return true;
    unanswered_ = true;
    std::fprintf(stderr, "drive: %s answered nothing for %g s at frame %lld: it is stopped\n", helper_.c_str(),
                 frames_read_ == 0 ? start_limit_ : step_limit_, static_cast<long long>(frames_read_));
    return false;
}

bool KovaRire::read_frame(const RecordSink& record) {
    // The frame is held back until it is whole and sound: a frame of a logic that stopped is not delivered.
    frame_bytes_.clear();
    const TraceReader::Frame got =
        stream_.read_frame([this](uint16_t kind, uint16_t sub, uint32_t frame, const uint8_t* p, uint32_t n) {
            trace_append(frame_bytes_, kind, sub, frame, p, n);
        });
    if (got != TraceReader::Frame::complete) {
        answered();
        return false;
    }
    const char* what = "";
    if (const std::string bad = unsound_frame(frame_bytes_, frames_read_, what); !bad.empty()) {
        std::fprintf(stderr, "drive: %s gave %s no race could have at frame %lld (%s): it is stopped\n",
                     helper_.c_str(), what, static_cast<long long>(frames_read_), bad.c_str());
        return false;
    }
    ++frames_read_;
    size_t pos = 0;
    RecordView r;
    while (trace_next(frame_bytes_.data(), frame_bytes_.size(), pos, r))
        record(r.header.kind, r.header.sub, r.header.frame, r.payload, r.header.length);
    return true;
}

bool KovaRire::write_exact(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    pollfd out{child_in_, POLLOUT, 0};
    while (size) {
        const ssize_t n = ::write(child_in_, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline_ - std::chrono::steady_clock::now());
            const long long slice = std::min<long long>(left.count(), TraceReader::kWaitSlice.count());
            const int ms = static_cast<int>(std::clamp<long long>(slice, 0, INT_MAX));
            const int r = ::poll(&out, 1, ms);
            if (r == 0 && ms == 0) {
                unanswered_ = true;
                std::fprintf(stderr, "drive: %s took no input for %g s at frame %lld: it is stopped\n",
                             helper_.c_str(), step_limit_, static_cast<long long>(frames_read_));
                return false;
            }
            if (r == 0 && !turn()) return answered();
            continue;
        }
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool KovaRire::pipe_step(const CGameInput& input, const RecordSink& record) {
    if (!catching_up_) begin_wait(HelperWait::What::step);
    deadline_ = deadline_after(step_limit_);
    stream_.set_deadline(deadline_);
    const auto bytes = step_bytes(input);
    if (!write_exact(bytes.data(), bytes.size())) {
        stop();
        return false;
    }
    if (link_play_) peer_mask_ = 0;
    if (!read_frame(without_frame_end(record))) {
        stop();
        return false;
    }
    return true;
}

void KovaRire::stop_helper() {
    // Closing both pipes tells the child the race is over at a frame boundary.
    stream_.close();
    if (child_in_ >= 0) ::close(child_in_);
    if (child_out_ >= 0) ::close(child_out_);
    child_in_ = child_out_ = -1;
    if (child_ > 0) {
        // Up to 2 seconds to write its End files and exit, then it is killed; either way it is reaped. A child
        // that stopped answering, or whose exit is no longer waited for, is killed at once.
        bool gone = false;
        if (!unanswered_) begin_wait(HelperWait::What::end);
        for (int i = 0; i < (unanswered_ ? 0 : 200) && !gone; ++i) {
            gone = reaped(child_);
            if (!gone) ::usleep(10000);
            if (!gone && !turn_if_due()) break;
        }
        if (!gone && !reaped(child_)) {
            ::kill(child_, SIGKILL);
            while (::waitpid(child_, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
    }
    child_ = -1;
    running_ = false;
    unanswered_ = false;
}

}  // namespace vl
