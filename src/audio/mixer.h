// The software voice mixer behind every sound: 192 voices, each playing one bank tone from memory or a
// stream fed in chunks, resampled to 48 kHz with its own volume, pitch, filter, speaker gains and reverb
// send, mixed block by block (256 samples) onto six speakers plus the reverb's return and folded to
// stereo. One thread at a time drives a mixer; a block allocates nothing.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "audio/filters.h"
#include "audio/nub.h"

namespace vl::audio::qvox {

struct VoiceRun;

constexpr int kVoices = 192;
constexpr int kBlock = 256;
constexpr int kRate = 48000;
constexpr int kSlots = 8;  // FL, FR, C, LFE, RL, RR and two never heard

// 2^(cents / 1200).
float nu_pitch(float cents);

// A callback given the first sample number of a block; empty when `fn` is null.
struct BlockFn {
    void (*fn)(void* user, uint64_t sample) = nullptr;
    void* user = nullptr;
    void operator()(uint64_t sample) const {
        if (fn) fn(user, sample);
    }
    template <class F>
    static BlockFn of(F& f) {
        return {[](void* u, uint64_t s) { (*static_cast<F*>(u))(s); }, &f};
    }
};

// A voice's source: a tone's samples in memory, or the ring of a stream voice.
struct Codec {
    const int16_t* data = nullptr;
    uint32_t pos = 0;        // read position in the tone, bytes
    uint64_t read_base = 0;  // stream: bytes read in earlier passes of the loop
    uint64_t write_base = 0; // stream: bytes written in earlier passes of the loop
    int reads_wrapped = 0;
    uint32_t size = 0;  // bytes of data the source may use
    uint32_t channels = 0;
    uint32_t loop_start = 0;  // frames
    uint32_t end = 0;         // frames
    uint32_t limit = 0;       // frames: where reading stops or wraps
    bool looping = false, streaming = false, ended = false;
    uint32_t written = 0;  // stream write position in the tone, bytes
    int writes_wrapped = 0;
    uint32_t ring_bytes = 0;  // stream: the ring's whole frames, bytes
};

// The playback header a source is set up from.
struct CodecHeader {
    uint32_t channels = 0;
    uint32_t rate = 0;
    uint32_t end = 0;  // frames
    uint32_t loop_start = 0;
    uint32_t loop_length = 0;
};

void codec_init(Codec& codec, const CodecHeader& header, const int16_t* data, uint32_t bytes, bool streaming);
// Bytes a stream accepts now; 0 for a memory source or an ended stream.
uint32_t codec_writable(const Codec& codec);

class Mixer {
public:
    struct Voice {
        float history[2 * kSlots] = {};  // the last two frames decoded, channels side by side
        float current[8][kSlots] = {};
        float gains[8][kSlots] = {};
        int prev_state = 0, status = 0, state = 0;
        uint32_t frac = 0;
        uint32_t lead = 0;
        float volume = 1;
        float fx_volume = 0;
        float pitch = 1;
        bool in_use = false, released = false;
        int channels = 0;
        int rate = kRate;
        Codec codec;
        bool submitted = false;
        std::vector<int16_t> ring;
        std::shared_ptr<const void> keep;
        bool filtered = false;
        nufx::Lhpf lhpf;
    };

    Mixer();
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    int acquire();
    bool submit(int id, const Tone& tone, std::string_view name, std::shared_ptr<const void> keep);
    bool submit_stream(int id, const Tone& tone, uint32_t bytes, std::string_view name,
                       std::shared_ptr<const void> keep);
    uint32_t stream_writable(int id) const;
    uint32_t add_stream(int id, const Tone& tone, uint32_t offset, uint32_t length, int flags);
    void set_pitch(int id, float pitch);
    void set_volume(int id, float volume);
    void set_speakers(int id, int channel, const float gains6[6]);
    void set_fx_volume(int id, float volume);
    void set_lhpf(int id, float lpf, float hpf);
    void play(int id);
    void stop(int id);
    void release(int id);
    bool playing(int id) const;
    bool finished(int id) const;
    void set_reverb(const nufx::FrvbParam& param);

    // `frames` interleaved stereo frames at `rate` (0 or less counts as 48000).
    void pull(float* out, int frames, int rate, BlockFn before = {}, BlockFn after = {});
    // Renders one block without callbacks and hands out only its samples from `samples` on.
    void skip(int samples);
    static void fold(const float* in, float* out, int frames);

    uint64_t blocks() const { return blocks_; }
    int voices_in_use() const;
    const Voice* voice(int id) const { return valid(id) ? &voices_[id] : nullptr; }
    // Borrowed files: the owner opens and closes them.
    void set_trace(std::FILE* file) { trace_ = file; }
    void set_dump(std::FILE* file) { dump_ = file; }

private:
    bool valid(int id) const { return id >= 0 && id < kVoices; }
    void logf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void reset_voice(Voice& v);
    // A submitted voice takes the tone's channels and rate at pitch 1, each channel straight to its speaker
    // (a mono one to both).
    void start_voice(int id, const Tone& tone);
    // Decodes a voice's block into window `slot` and sets out its mixing.
    void voice_block(Voice& v, VoiceRun& run, int slot);
    void render_block();
    void next_block(BlockFn before, BlockFn after);

    std::vector<Voice> voices_;
    int next_ = 0;
    uint64_t blocks_ = 0;
    std::vector<float> scratch_;  // decode windows: 2 history + up to 1026 new + 2 guard frames each
    std::vector<float> resampled_, voice_buf_;  // a batch's read positions and channels, and its blocks
    std::vector<float> dry_, block_;  // the block's six speakers (and two never heard), kSlots a frame
    std::vector<float> fx_, wet_;     // the reverb's input and return: the two front slots a frame
    nufx::Freeverb reverb_;
    std::FILE* trace_ = nullptr;
    std::FILE* dump_ = nullptr;
    float folded_[kBlock * 2] = {};
    int read_ = kBlock;
    double phase_ = 1.0;
    float prev_[2] = {}, cur_[2] = {};
    std::vector<std::shared_ptr<const void>> dropped_;  // keeps of freed voices, let go after the block
    std::vector<std::vector<int16_t>> spare_rings_;      // stream rings of freed voices, for reuse
};

}  // namespace vl::audio::qvox
