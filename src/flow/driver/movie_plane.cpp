/*
 * Plays one movie at a time in step with the flow's logic. open picks the file and the decoder,
 * play starts the step count and the music, and each tick advances ticks, from which sample
 * derives the sample that draw uploads. A tick must come between play and the first draw that
 * shows something, since sample gives -1 while ticks is 0.
 */
#include "flow/driver/movie_plane.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "audio/sys_sound.h"
#include "base/switches.h"
#include "platform/gfx.h"

namespace vl {

namespace {

constexpr int kStepsPerSample = 2;

bool movie_log() {
    static const bool on = switch_set("VL_MOVIE_LOG");
    return on;
}

std::string file_name(const std::string& path) { return std::filesystem::path(path).filename().string(); }

}  // namespace

int MoviePlane::music(int number) { return number >= 0 && number < kMovieCount ? kMovies[number].bgm : -1; }

MoviePlane::~MoviePlane() {
    if (gfx::is_valid()) destroy_texture(texture);  // not after the GPU went down
    texture = {};
}

bool MoviePlane::open(int number) {
    if (number < 0 || number >= kMovieCount) return false;
    const std::string path = movie_path(number);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    movie = number;
    ticks = 0;
    // Forces an upload on the next draw: sample 0 of the new movie would otherwise match an old
    // shown of 0 and keep the old picture.
    shown = -1;
    playing = false;
    const std::string name = file_name(path);
    if (decoder.open(path))
        std::fprintf(stderr, "movie: %s: %dx%d, %d samples (%g fps), %d frames at the game's 2 a sample\n",
                     name.c_str(), decoder.width, decoder.height, decoder.samples, decoder.rate,
                     decoder.samples > 0 ? kStepsPerSample * decoder.samples + 1 : -1);
    else
        std::fprintf(stderr, "movie: %s: no decoder (ffmpeg / ffprobe, VL_FFMPEG): drawn black\n", name.c_str());
    return true;
}

void MoviePlane::play() {
    if (movie < 0) return;
    playing = true;
    ticks = 0;
    decoder.prefetch(0);
    audio::sys_sound().bgm(music(movie), 0);
}

bool MoviePlane::tick() {
    if (!playing) return false;
    const int t = ticks++;
    // Without a sample count there is no end, and the movie runs until stop or a new open. With 3
    // samples, t 0 to 5 return true and t 6 ends it, which makes 7 calls.
    if (decoder.samples <= 0 || t < kStepsPerSample * decoder.samples) return true;
    playing = false;
    audio::sys_sound().bgm_stop(0);
    return false;
}

void MoviePlane::stop() {
    if (!playing) return;
    playing = false;
    audio::sys_sound().bgm_stop(0);
}

int MoviePlane::sample() const {
    if (!playing || ticks <= 0 || decoder.samples <= 0) return -1;
    return std::min(decoder.samples - 1, (ticks - 1) / kStepsPerSample);
}

void MoviePlane::draw(const RenderTarget& target) {
    const int s = sample();
    if (s < 0) return;
    if (s != shown) {
        // On a null frame shown keeps its value, so the next draw asks again.
        const std::vector<uint8_t>* rgba = decoder.frame(s);
        if (!rgba) return;
        destroy_texture(texture);
        texture = make_texture_rgba(decoder.width, decoder.height, rgba->data());
        shown = s;
        if (movie_log())
            std::fprintf(stderr, "movie: %s: tick %d: sample %d\n", file_name(decoder.path).c_str(), ticks, s);
    }
    renderer.blit(target, texture, {1, 1, 1, 1});
}

}  // namespace vl
