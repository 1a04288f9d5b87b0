// The menu movies' decoder. The game's movie files are decoded by the external ffmpeg program (VL_FFMPEG
// names it, "off" or "none" switch movies off, else it is looked for on PATH and the usual install
// folders); its probe tool ffprobe, beside it, gives the picture size, rate and frame count. A reader
// thread keeps up to four decoded RGBA frames ahead of the caller; frames are asked for by index, and a
// jump back or far ahead restarts the decoder with a seek. Both programs are started with an argument
// vector, never through a shell, so a movie's path cannot change what runs. Tests may hand it pictures in
// memory instead. The caller is one thread (the menu thread).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vl {

class VideoDecoder {
public:
    struct Frame {
        int32_t index = 0;
        std::vector<uint8_t> pixels;
    };

    int width = 0, height = 0;
    int samples = 0;    // frames in the movie; 0 when closed
    double rate = 30;   // frames a second (30 until a probe gives another)
    size_t frame_bytes = 0;
    std::string path;

    VideoDecoder() = default;
    ~VideoDecoder();
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    // The decoder program, found once: empty when there is none or movies are off.
    static const std::string& ffmpeg();

    // Closes, then probes the file; false (closed) when no decoder is available or the probe fails.
    // Starts no decoding yet.
    bool open(const std::string& file);
    // In-memory pictures (width x height x 4 bytes each), for tests.
    void open_pictures(int w, int h, double fps, std::vector<std::vector<uint8_t>> pictures);
    bool is_open() const { return samples > 0; }
    // Starts decoding at frame n (clamped) when a movie is open and no reader runs yet.
    void prefetch(int n);
    // The RGBA pixels of frame n (clamped to the movie), waiting until they are decoded; the last frame
    // shown when the decoder ended before n, or gave no frame for stall_seconds (it is then stopped); null
    // when no movie is open or none was ever delivered. Valid until the next frame, start or close.
    const std::vector<uint8_t>* frame(int n);
    // (Re)starts the decoder and its reader at frame n.
    void start(int n);
    // Ends the reader and the decoder; the decoder's exit status (0 when none ran). Keeps the movie.
    int stop();
    // Ends everything and forgets the movie.
    void close();

    // The decoder program (ffmpeg() unless a test names another); its probe is the ffprobe beside it.
    std::string program = ffmpeg();
    // How long the probe may take to answer, and the decoder to give its next frame, before it counts as
    // stopped (the probe fails, the movie ends there): neither waits without a bound.
    double probe_seconds = 10;
    double stall_seconds = 5;

    // How many times a decoder was started (for tests of the restart rules).
    int starts = 0;
    // The arguments of the last decoder started.
    std::vector<std::string> last_command;

private:
    void reader();
    void stop_reader();

    bool memory_ = false;
    std::vector<std::vector<uint8_t>> pictures_;  // in memory

    int pid_ = -1, fd_ = -1;
    std::thread thread_;
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<Frame> queue_;
    std::vector<std::vector<uint8_t>> pool_;
    int32_t next_ = 0;
    bool ended_ = false, stopping_ = false;
    bool reader_done_ = true;  // the reader thread has returned (or none was started)
    std::chrono::steady_clock::time_point last_frame_at_{};  // the decoder's last frame (or its start)

    int32_t current_index_ = -1;
    std::vector<uint8_t> current_;
};

// The menu movies: file under data_jp/movie/ and the music played with it, by movie number.
struct MenuMovie {
    const char* file;
    int bgm;
};
constexpr MenuMovie kMovies[] = {{"w5_d00.wmv", 128}, {"w5_d01.wmv", 129}, {"w5_d02.wmv", 131}, {"w5_t02.wmv", 137}};
constexpr int kMovieCount = 4;
// The game folder's path of menu movie n (through the installed packs); empty for a number outside 0..3.
std::string movie_path(int n);

// The decoder program by VL_FFMPEG and the search (not cached; VideoDecoder::ffmpeg keeps the first answer).
std::string video_decoder_program();

}  // namespace vl
