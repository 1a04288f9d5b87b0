/*
 * Runs ffprobe to learn a movie's size and length, then ffmpeg, whose raw RGBA pictures come back
 * over a pipe. start launches the decoder and a reader thread; reader fills queue_, frame takes
 * pictures out by index, and spent buffers return through pool_ for reuse. m_ guards the queue,
 * the pool and the flags, and cv_ signals both ways: room in the queue and a new frame. fd_ is
 * read without the lock, so the reader must be joined before reap closes the pipe, an order that
 * start and stop both keep.
 */
#include "base/switches.h"
#include "data/video_decoder.h"

#include "base/thread_begin.h"
#include "data/folders.h"
#include "data/overlay.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

extern char** environ;

namespace vl {

namespace fs = std::filesystem;

namespace {

// Starts argv with its standard output on a pipe (no shell: the path is the game folder's, never parsed).
bool spawn_reader(const std::vector<std::string>& args, int& pid, int& fd) {
    int p[2];
    // Close-on-exec: no later child (another decoder, a browser, the updater) holds this pipe open.
    if (pipe2(p, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // dup2 leaves the copy without close-on-exec, so the child's output survives the exec while
    // the original pipe ends close.
    posix_spawn_file_actions_adddup2(&fa, p[1], 1);
    posix_spawn_file_actions_addclose(&fa, p[0]);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t child = -1;
    const int rc = posix_spawn(&child, argv[0], &fa, nullptr, argv.data(), environ);
    // The parent must drop its write end once the child has its own; while it stayed open, a read
    // would never see the end of the output.
    posix_spawn_file_actions_destroy(&fa);
    ::close(p[1]);
    if (rc != 0) {
        ::close(p[0]);
        return false;
    }
    pid = child;
    fd = p[0];
    return true;
}

// A read that a signal interrupted is tried again: only the decoder's end of the pipe ends the movie.
ssize_t read_some(int fd, void* out, size_t n) {
    ssize_t got;
    do got = ::read(fd, out, n);
    while (got < 0 && errno == EINTR);
    return got;
}

// A pipe hands over a large frame in pieces, so they are gathered until n bytes are there. An end
// in the middle answers false, and the reader drops the incomplete picture.
bool read_all(int fd, void* out, size_t n) {
    auto* b = static_cast<uint8_t*>(out);
    while (n > 0) {
        const ssize_t got = read_some(fd, b, n);
        if (got <= 0) return false;
        b += got;
        n -= size_t(got);
    }
    return true;
}

// Closes the pipe (a decoder still writing then ends) and waits for the child a moment, then kills it: a
// decoder that writes nothing more (stalled, or stuck reading its file) never sees the pipe close. Its wait
// status.
int reap(int& pid, int& fd) {
    if (fd >= 0) ::close(fd);
    int status = 0;
    pid_t done = 0;
    for (int i = 0; pid > 0 && i < 20 && done == 0; ++i) {
        while ((done = waitpid(pid, &status, WNOHANG)) < 0 && errno == EINTR) {
        }
        if (done == 0) ::usleep(10000);
    }
    if (pid > 0 && done == 0) {
        ::kill(pid, SIGKILL);
        while ((done = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
        }
    }
    if (pid > 0 && done != pid) status = 0;
    // Both are the caller's variables; -1 makes a second reap do nothing and answer 0.
    pid = fd = -1;
    return status;
}

// Everything the child writes until it closes its output, for at most `seconds`; false when the time ran out
// (the child is then killed by the caller's reap).
bool read_output(int fd, std::string& text, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    pollfd p{fd, POLLIN, 0};
    char buf[512];
    for (;;) {
        // Rounded up, since poll counts whole milliseconds: 0.4 ms left would otherwise become 0
        // and end the wait early.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        const int r = ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), INT_MAX)));
        if (r < 0 && errno == EINTR) continue;
        if (r == 0) return false;
        const ssize_t n = read_some(fd, buf, sizeof buf);
        if (n <= 0) return true;
        // Longer output is still read, only not kept, so that the child does not block on a full
        // pipe.
        if (text.size() < 4096) text.append(buf, size_t(n));  // a probe answers one short line
    }
}

bool regular_file(const std::string& p) {
    std::error_code ec;
    return !p.empty() && fs::is_regular_file(p, ec);
}

}  // namespace

std::string movie_path(int n) {
    if (n < 0 || n >= kMovieCount) return {};
    return game_file(game_root() + "/data_jp/movie/" + kMovies[n].file);
}

std::string video_decoder_program() {
    if (const std::string s = env_text("VL_FFMPEG"); !s.empty()) {
        if (s == "off" || s == "none") return {};
        // A name that is no regular file gives no decoder at all; the search below does not step
        // in.
        return regular_file(s) ? s : std::string();
    }
    std::vector<std::string> dirs;
    const char* path = std::getenv("PATH");
    std::stringstream list(path ? path : "");
    for (std::string d; std::getline(list, d, ':');)
        if (!d.empty()) dirs.push_back(d);
    for (const char* d : {"/opt/homebrew/bin", "/usr/local/bin", "/opt/local/bin", "/usr/bin"}) dirs.emplace_back(d);
    for (const std::string& d : dirs)
        if (const std::string f = (fs::path(d) / "ffmpeg").string(); regular_file(f)) return f;
    return {};
}

const std::string& VideoDecoder::ffmpeg() {
    static const std::string program = video_decoder_program();
    return program;
}

VideoDecoder::~VideoDecoder() { close(); }

bool VideoDecoder::open(const std::string& file) {
    close();
    const std::string& decoder = program;
    if (decoder.empty() || !regular_file(file)) return false;
    const std::string probe = (fs::path(decoder).parent_path() / "ffprobe").string();
    if (!regular_file(probe)) return false;
    int pid = -1, fd = -1;
    std::string text;
    if (spawn_reader({probe, "-v", "error", "-select_streams", "v:0", "-count_packets", "-show_entries",
                      "stream=width,height,r_frame_rate,nb_read_packets", "-of", "csv=p=0", file},
                     pid, fd)) {
        if (!read_output(fd, text, probe_seconds)) {
            std::fprintf(stderr, "movie: %s: the probe gave no answer in %g s: it is stopped\n", file.c_str(),
                         probe_seconds);
            // Part of an answer must not be taken for a whole one.
            text.clear();
        }
        reap(pid, fd);
    }
    // An answer of 1280,720,30000/1001,900 gives 900 frames at about 29.97 a second; fewer than
    // five numbers is a failed probe.
    int w = 0, h = 0, num = 0, den = 1, count = 0;
    // Sizes beyond 8192 are refused: a frame is allocated from them.
    if (std::sscanf(text.c_str(), "%d,%d,%d/%d,%d", &w, &h, &num, &den, &count) != 5 || w <= 0 || h <= 0 ||
        count <= 0 || w > 8192 || h > 8192)
        return false;
    path = file;
    width = w;
    height = h;
    samples = count;
    // A rate such as 0/0 falls back to 30, since start divides by it.
    rate = num > 0 && den > 0 ? double(num) / den : 30;
    frame_bytes = size_t(w) * size_t(h) * 4;
    return true;
}

void VideoDecoder::open_pictures(int w, int h, double fps, std::vector<std::vector<uint8_t>> pictures) {
    close();
    width = w;
    height = h;
    rate = fps;
    samples = int(pictures.size());
    frame_bytes = size_t(w) * size_t(h) * 4;
    pictures_ = std::move(pictures);
    memory_ = true;
}

void VideoDecoder::prefetch(int n) {
    // A reader that has finished stays joinable until stop_reader joins it, so a movie decoded to
    // its end is not started again here.
    if (memory_ || samples <= 0 || thread_.joinable()) return;
    start(std::clamp(n, 0, samples - 1));
}

// Asks the reader to leave and joins it. One that waits for room in the queue leaves at once; one
// inside a read gets 200 ms, then its decoder is killed. Collecting the process is left to reap.
void VideoDecoder::stop_reader() {
    std::unique_lock<std::mutex> lock(m_);
    stopping_ = true;
    cv_.notify_all();
    // A reader inside a read of a decoder that writes nothing more is let go by ending the decoder.
    if (thread_.joinable() && !cv_.wait_for(lock, std::chrono::milliseconds(200), [this] { return reader_done_; }) &&
        pid_ > 0)
        ::kill(pid_, SIGKILL);
    // The reader needs m_ to finish, so a join with the lock held could wait forever.
    lock.unlock();
    if (thread_.joinable()) thread_.join();
}

void VideoDecoder::start(int n) {
    stop_reader();
    reap(pid_, fd_);
    std::vector<std::string> args = {program, "-nostdin", "-v", "error"};
    if (n > 0) {
        char at[48];
        // Half a frame early, so that rounding does not skip the wanted one: at 30 a second frame
        // 89 is at 2.967 s and frame 90 at 3.0 s, and the seek for 90 goes to 2.983333 s.
        std::snprintf(at, sizeof at, "%.6f", (n - 0.5) / rate);
        args.insert(args.end(), {"-ss", at});
    }
    // Passthrough neither repeats nor drops pictures to even out the rate; the reader numbers them
    // by counting up from n, so an extra or lost one would shift every later index.
    args.insert(args.end(), {"-i", path, "-map", "0:v:0", "-fps_mode", "passthrough", "-f", "rawvideo", "-pix_fmt",
                             "rgba", "-"});
    last_command = args;
    ++starts;
    const bool running = !args[0].empty() && spawn_reader(args, pid_, fd_);
    std::lock_guard<std::mutex> lock(m_);
    for (Frame& f : queue_) pool_.push_back(std::move(f.pixels));
    queue_.clear();
    next_ = n;
    // Without a decoder no thread starts, and ended_ keeps frame from waiting for one.
    ended_ = !running;
    stopping_ = false;
    reader_done_ = !running;
    last_frame_at_ = std::chrono::steady_clock::now();
    if (running) thread_ = std::thread([this] { reader(); });
}

void VideoDecoder::reader() {
    thread_begin();
    const auto done = [this] {
        std::lock_guard<std::mutex> lock(m_);
        reader_done_ = true;
        cv_.notify_all();
    };
    for (;;) {
        std::vector<uint8_t> pixels;
        {
            std::unique_lock<std::mutex> lock(m_);
            // Three or fewer queued leave room for one more; beyond that nothing is read, the pipe
            // fills and the decoder has to pause.
            cv_.wait(lock, [this] { return stopping_ || queue_.size() <= 3; });
            if (stopping_) {
                reader_done_ = true;
                cv_.notify_all();
                return;
            }
            if (!pool_.empty()) {
                pixels = std::move(pool_.back());
                pool_.pop_back();
            }
        }
        // Done outside the lock, because the read may block and the caller must still reach the
        // queue.
        pixels.resize(frame_bytes);
        const bool whole = read_all(fd_, pixels.data(), pixels.size());
        {
            std::lock_guard<std::mutex> lock(m_);
            if (!whole) ended_ = true;
            else queue_.push_back({next_++, std::move(pixels)});
            last_frame_at_ = std::chrono::steady_clock::now();
        }
        cv_.notify_all();
        if (!whole) return done();
    }
}

const std::vector<uint8_t>* VideoDecoder::frame(int n) {
    if (samples < 1) return nullptr;
    n = std::clamp(n, 0, samples - 1);
    if (memory_) return n < int(pictures_.size()) ? &pictures_[size_t(n)] : nullptr;
    if (n == current_index_) return &current_;
    {
        std::unique_lock<std::mutex> lock(m_);
        const int32_t first = queue_.empty() ? next_ : queue_.front().index;
        bool restart = !thread_.joinable() || n < first;
        // At 30 a second with next_ at 100, frame 160 is waited for and frame 161 restarts.
        if (!restart) restart = next_ + int(rate * 2) < n;  // more than two seconds ahead: seek
        // Released first, since start locks m_ itself.
        lock.unlock();
        if (restart) start(n);
    }
    std::unique_lock<std::mutex> lock(m_);
    for (;;) {
        while (!queue_.empty() && queue_.front().index < n) {
            pool_.push_back(std::move(queue_.front().pixels));
            queue_.pop_front();
        }
        cv_.notify_all();
        if (!queue_.empty() && queue_.front().index == n) {
            // The result has the same address each time: the old pixels go to the pool and the new
            // ones take their place.
            if (current_index_ >= 0) pool_.push_back(std::move(current_));
            current_index_ = n;
            current_ = std::move(queue_.front().pixels);
            queue_.pop_front();
            cv_.notify_all();
            return &current_;
        }
        if (ended_) return current_index_ >= 0 ? &current_ : nullptr;
        // A decoder that gives no frame for stall_seconds has stopped: the movie ends at what it gave.
        const auto stall = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(stall_seconds));
        const bool ready = cv_.wait_until(lock, last_frame_at_ + stall, [&] {
            return ended_ || queue_.size() > 3 || (!queue_.empty() && queue_.back().index >= n);
        });
        // Checked against the current last_frame_at_, because a frame that came during the wait
        // moves the limit: with 5 s allowed, a last frame at 10 s sets it to 15 s, and another at
        // 14 s moves it to 19 s.
        if (!ready && std::chrono::steady_clock::now() >= last_frame_at_ + stall) {
            ended_ = true;
            std::fprintf(stderr, "movie: %s: the decoder gave no frame for %g s: the movie ends there\n",
                         path.c_str(), stall_seconds);
            if (pid_ > 0) ::kill(pid_, SIGKILL);  // its reader's read ends with it
        }
    }
}

int VideoDecoder::stop() {
    stop_reader();
    return reap(pid_, fd_);
}

void VideoDecoder::close() {
    stop();
    std::lock_guard<std::mutex> lock(m_);
    queue_.clear();
    pool_.clear();
    pictures_.clear();
    current_.clear();
    current_.shrink_to_fit();
    // Without this, frame(0) of the next movie could answer from the buffer of the last one.
    current_index_ = -1;
    width = height = samples = 0;
    path.clear();
    memory_ = false;
}

}  // namespace vl
