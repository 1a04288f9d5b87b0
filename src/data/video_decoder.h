// The menu movies' decoder: the game's movie files are decoded by the external ffmpeg program (VL_FFMPEG
// names it, "off" or "none" switch movies off, else it is looked for on PATH), its probe tool ffprobe
// (beside it) giving the picture size, rate and sample count. Pictures come in order as RGBA; frame(n)
// reads on until sample n has arrived. Tests may hand it pictures in memory instead. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vl {

class VideoDecoder {
public:
    int width = 0, height = 0;
    int samples = 0;  // pictures in the movie; 0 when unknown
    double rate = 0;  // pictures a second
    std::string path;

    VideoDecoder() = default;
    ~VideoDecoder();
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    // Probes the file; false when no decoder is available or the probe fails.
    bool open(const std::string& file);
    // In-memory pictures (width x height x 4 bytes each), for tests.
    void open_pictures(int w, int h, double fps, std::vector<std::vector<uint8_t>> pictures);
    bool is_open() const { return open_; }
    // Starts decoding from sample n.
    void prefetch(int n);
    // The RGBA pixels of sample n (clamped to the movie), the last one given when the decoder ended
    // early, null when it never gave one.
    const std::vector<uint8_t>* frame(int n);
    void close();

private:
    bool open_ = false;
    bool memory_ = false;
    std::vector<std::vector<uint8_t>> pictures_;  // in memory
    std::vector<uint8_t> current_;
    int current_index_ = -1;
    int pid_ = -1, fd_ = -1;
    bool read_next();
};

// The menu movies: file under data_jp/movie/ and the music played with it, by movie number.
struct MenuMovie {
    const char* file;
    int bgm;
};
constexpr MenuMovie kMovies[] = {{"w5_d00.wmv", 128}, {"w5_d01.wmv", 129}, {"w5_d02.wmv", 131}, {"w5_t02.wmv", 137}};
constexpr int kMovieCount = 4;
// The game folder's path of menu movie n; empty for a number outside 0..3.
std::string movie_path(int n);

// The decoder program (ffmpeg) by VL_FFMPEG and PATH; empty when movies are off or none is found.
std::string video_decoder_program();

}  // namespace vl
