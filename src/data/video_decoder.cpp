#include "data/video_decoder.h"

#include "data/folders.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

extern char** environ;

namespace vl {

namespace fs = std::filesystem;

namespace {

// Starts argv with its standard output on a pipe (no shell: the path is the game folder's, never parsed).
bool spawn_reader(const std::vector<std::string>& args, int& pid, int& fd) {
    int p[2];
    if (pipe(p) != 0) return false;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, p[1], 1);
    posix_spawn_file_actions_addclose(&fa, p[0]);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t child = -1;
    const int rc = posix_spawn(&child, argv[0], &fa, nullptr, argv.data(), environ);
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

bool read_all(int fd, void* out, size_t n) {
    auto* b = static_cast<uint8_t*>(out);
    while (n > 0) {
        const ssize_t got = ::read(fd, b, n);
        if (got <= 0) return false;
        b += got;
        n -= size_t(got);
    }
    return true;
}

void reap(int& pid, int& fd) {
    if (fd >= 0) ::close(fd);
    if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
    pid = fd = -1;
}

}  // namespace

std::string movie_path(int n) {
    if (n < 0 || n >= kMovieCount) return {};
    return game_root() + "/data_jp/movie/" + kMovies[n].file;
}

std::string video_decoder_program() {
    const char* v = std::getenv("VL_FFMPEG");
    if (v && *v) {
        const std::string s = v;
        if (s == "off" || s == "none") return {};
        return fs::exists(s) ? s : std::string();
    }
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    for (std::string d; std::getline(dirs, d, ':');)
        if (!d.empty() && access((fs::path(d) / "ffmpeg").c_str(), X_OK) == 0) return (fs::path(d) / "ffmpeg").string();
    return {};
}

VideoDecoder::~VideoDecoder() { close(); }

bool VideoDecoder::open(const std::string& file) {
    close();
    const std::string ffmpeg = video_decoder_program();
    if (ffmpeg.empty()) return false;
    const std::string probe = (fs::path(ffmpeg).parent_path() / "ffprobe").string();
    int pid = -1, fd = -1;
    if (!spawn_reader({probe, "-v", "error", "-select_streams", "v:0", "-count_packets", "-show_entries",
                       "stream=width,height,r_frame_rate,nb_read_packets", "-of", "csv=p=0", file},
                      pid, fd))
        return false;
    std::string text;
    char buf[256];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) text.append(buf, size_t(n));
    ::close(fd);
    waitpid(pid, nullptr, 0);
    int w = 0, h = 0, num = 0, den = 1, count = 0;
    if (std::sscanf(text.c_str(), "%d,%d,%d/%d,%d", &w, &h, &num, &den, &count) != 5 || w <= 0 || h <= 0 ||
        w > 8192 || h > 8192 || den <= 0)
        return false;
    width = w;
    height = h;
    rate = double(num) / den;
    samples = count;
    path = file;
    open_ = true;
    return true;
}

void VideoDecoder::open_pictures(int w, int h, double fps, std::vector<std::vector<uint8_t>> pictures) {
    close();
    width = w;
    height = h;
    rate = fps;
    samples = int(pictures.size());
    pictures_ = std::move(pictures);
    memory_ = open_ = true;
}

void VideoDecoder::prefetch(int n) {
    current_index_ = -1;
    current_.clear();
    if (memory_ || !open_) return;
    reap(pid_, fd_);
    char start[32];
    std::snprintf(start, sizeof start, "%.6f", rate > 0 ? std::max(0, n) / rate : 0.0);
    if (!spawn_reader({video_decoder_program(), "-v", "error", "-ss", start, "-i", path, "-f", "rawvideo", "-pix_fmt",
                       "rgba", "-"},
                      pid_, fd_))
        pid_ = fd_ = -1;
    current_index_ = std::max(0, n) - 1;
}

bool VideoDecoder::read_next() {
    if (fd_ < 0) return false;
    std::vector<uint8_t> next(size_t(width) * size_t(height) * 4);
    if (!read_all(fd_, next.data(), next.size())) {
        reap(pid_, fd_);
        return false;
    }
    current_ = std::move(next);
    ++current_index_;
    return true;
}

const std::vector<uint8_t>* VideoDecoder::frame(int n) {
    if (!open_) return nullptr;
    n = std::clamp(n, 0, std::max(0, samples - 1));
    if (memory_) return n < int(pictures_.size()) ? &pictures_[size_t(n)] : nullptr;
    if (n < current_index_) prefetch(n);  // back in the movie: decode afresh
    while (current_index_ < n && read_next()) {
    }
    return current_.empty() ? nullptr : &current_;
}

void VideoDecoder::close() {
    reap(pid_, fd_);
    pictures_.clear();
    current_.clear();
    current_index_ = -1;
    open_ = memory_ = false;
}

}  // namespace vl
