// The audio output stream: the program's mixer is called on the audio thread whenever the device wants
// more samples. Float samples, channels interleaved. Built on SDL2 audio; any SDL audio driver works
// (SDL_AUDIODRIVER=dummy plays nothing, =disk writes the samples to SDL_DISKAUDIOFILE).
#pragma once

namespace vl {

// Fills `frames` frames of `channels` interleaved floats into `buffer`. Runs on the audio thread.
using AudioStreamFn = void (*)(float* buffer, int frames, int channels, void* user);

struct AudioStreamDesc {
    int sample_rate = 48000;
    int channels = 2;
    int buffer_frames = 1024;  // frames per callback
    AudioStreamFn stream = nullptr;
    void* user = nullptr;
};

// Opens the default output device and starts calling `stream`. False, with a log line ("audio: ..."), when
// no device opens or the description is unusable. Opening again closes the first stream.
bool audio_stream_setup(const AudioStreamDesc& desc);
// Stops the callbacks (none runs after this returns) and closes the device. Safe when not open.
void audio_stream_shutdown();
bool audio_stream_valid();
// What the open device runs at (0 when not open).
int audio_stream_sample_rate();
int audio_stream_channels();
int audio_stream_buffer_frames();

}  // namespace vl
