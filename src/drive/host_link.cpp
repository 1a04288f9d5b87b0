// The logic client's side of the link to the logic host program: the child process with its two pipes,
// the check that it answers with a trace stream, one input (and in link play the peers' link data) per
// step, the step's records up to the frame end, and stopping the child.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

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

    stream_.attach(child_out_, TraceReader::Mode::live, false);
    if (!stream_.read_header()) {
        std::fprintf(stderr, "drive: %s did not answer with an kova_trace stream\n", helper_.c_str());
        stop();
        return false;
    }
    if (!read_frame(record)) {  // the caller sees the frame end too (a pending native engine watches it)
        stop();
        return false;
    }
    return true;
}

bool KovaRire::read_frame(const RecordSink& record) {
    return stream_.read_frame(record) == TraceReader::Frame::complete;
}

bool KovaRire::write_exact(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    while (size) {
        const ssize_t n = ::write(child_in_, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool KovaRire::pipe_step(const CGameInput& input, const RecordSink& record) {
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
        // Up to 2 seconds to write its End files and exit, then it is killed; either way it is reaped.
        bool gone = false;
        for (int i = 0; i < 200 && !gone; ++i) {
            gone = reaped(child_);
            if (!gone) ::usleep(10000);
        }
        if (!gone && !reaped(child_)) {
            ::kill(child_, SIGKILL);
            while (::waitpid(child_, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
    }
    child_ = -1;
    running_ = false;
}

}  // namespace vl
