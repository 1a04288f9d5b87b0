/*
 * Plays sound through one SDL output device that asks for samples when it needs them. Setup checks
 * and stores the description, opens the device and starts it; from then on SDL calls pull() on its
 * audio thread, which passes each buffer to the mixer. Shutdown closes the device before it clears
 * the shared Stream, because pull() reads that without a lock.
 */
#include "platform/audio_stream.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <cstring>

namespace vl {

namespace {

struct Stream {
    SDL_AudioDeviceID device = 0;
    AudioStreamDesc desc;
    // The format SDL reports for the open device; pull() and the query functions go by it.
    SDL_AudioSpec have{};
};

Stream& S() {
    static Stream s;
    return s;
}

void SDLCALL pull(void* user, Uint8* bytes, int len) {
    const Stream& s = *static_cast<const Stream*>(user);
    const int channels = s.have.channels;
    // len counts bytes: 8192 bytes of stereo floats are 1024 frames.
    const int frames = len / static_cast<int>(sizeof(float)) / channels;
    auto* out = reinterpret_cast<float*>(bytes);
    // Samples the mixer leaves unwritten are then silent.
    std::memset(bytes, 0, static_cast<size_t>(len));
    s.desc.stream(out, frames, channels, s.desc.user);
}

}  // namespace

bool audio_stream_setup(const AudioStreamDesc& desc) {
    // Comes before the check, so a rejected description also ends the running stream.
    audio_stream_shutdown();
    if (!desc.stream || desc.sample_rate < 8000 || desc.sample_rate > 192000 || desc.channels < 1 ||
        desc.channels > 8 || desc.buffer_frames < 64 || desc.buffer_frames > 65536) {
        std::fprintf(stderr, "audio: unusable stream description (%d Hz, %d channels, %d frames)\n",
                     desc.sample_rate, desc.channels, desc.buffer_frames);
        return false;
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        std::fprintf(stderr, "audio: no audio output: %s\n", SDL_GetError());
        return false;
    }
    Stream& s = S();
    s.desc = desc;
    SDL_AudioSpec want{};
    want.freq = desc.sample_rate;
    want.format = AUDIO_F32SYS;
    want.channels = static_cast<Uint8>(desc.channels);
    want.samples = static_cast<Uint16>(desc.buffer_frames);
    want.callback = pull;
    want.userdata = &s;
    // The stream runs at the asked format; SDL converts for the device when it differs.
    s.device = SDL_OpenAudioDevice(nullptr, 0, &want, &s.have, 0);
    if (s.device == 0) {
        std::fprintf(stderr, "audio: the output device did not open: %s\n", SDL_GetError());
        // Balances the SDL_InitSubSystem above, since SDL counts these calls.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        s = Stream{};
        return false;
    }
    // SDL opens devices paused; callbacks begin here, once the Stream is filled in.
    SDL_PauseAudioDevice(s.device, 0);
    return true;
}

void audio_stream_shutdown() {
    Stream& s = S();
    if (s.device == 0) return;
    // Closing waits for a running callback, so none runs afterwards.
    SDL_CloseAudioDevice(s.device);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    s = Stream{};
}

bool audio_stream_valid() { return S().device != 0; }
int audio_stream_sample_rate() { return S().device ? S().have.freq : 0; }
int audio_stream_channels() { return S().device ? S().have.channels : 0; }
int audio_stream_buffer_frames() { return S().device ? S().have.samples : 0; }

}  // namespace vl
