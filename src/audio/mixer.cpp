#include "audio/mixer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <limits>
#include <utility>

#include <immintrin.h>

namespace vl::audio::qvox {

namespace {

// Decoding may need up to 1,024 new frames a block, plus the two frames of the window's fractional ends.
// The window's last zero frame is followed by a third, so that the frame after any read position can be
// read without a bound.
constexpr int kMaxNew = 1026;
constexpr int kWindow = 2 + kMaxNew + 3;
// Floats past the last window that a read of 64 floats from its last frame may reach.
constexpr int kReadAhead = 64;
// Steps below this (source frames per output sample, times 48000) would need fewer new frames in a block
// than the history holds ahead, which the window bookkeeping cannot express: about pitch 0.008 at 48 kHz.
constexpr uint32_t kMinStep = 375;
constexpr uint32_t kMaxStep = 192000;
constexpr size_t kSpareRings = 2;
constexpr int kBatch = 4;              // voices mixed side by side
constexpr int kGroup = 2 * kBatch;     // voices whose read positions are summed side by side
// Samples are at most 1 in size and a voice's filter at most doubles its frames, so a voice whose gains and
// filter state are below this makes only finite frames: times a send of 0 they give a zero.
constexpr float kTame = 1e30f;

// The clones are chosen by a resolver that runs while the program is relocated, before ThreadSanitizer's
// runtime is set up; its instrumented entry would crash there, so that build has the baseline only.
#if defined(__SANITIZE_THREAD__)
#define VL_MIX_CLONES
#else
#define VL_MIX_CLONES __attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")))
#endif

// 16-bit samples to floats; the scale is a power of two, so each is exact on every build.
VL_MIX_CLONES void widen(const int16_t* __restrict src, float* __restrict out, size_t n) {
    constexpr float kScale = 1.0f / 32768.0f;
    for (size_t i = 0; i < n; ++i) out[i] = src[i] * kScale;
}

uint32_t bits_of(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

float finite_or_zero(float v) { return std::isfinite(v) ? v : 0.0f; }

// At the read limit: a looping codec goes back to its loop start (status 2, true); any other ends (status 1,
// false). A stream's read position keeps counting the bytes it skips.
bool wrap_at_limit(Codec& c, uint64_t limit_b, uint32_t fb, int& status) {
    if (!c.looping || c.loop_start >= c.limit) {
        status = 1;
        return false;
    }
    if (c.streaming) {
        c.read_base += limit_b - static_cast<uint64_t>(c.loop_start) * fb;
        ++c.reads_wrapped;
    }
    c.pos = c.loop_start * fb;
    status = 2;
    return true;
}

// Decodes up to `frames` frames into `out`, the frame's channels side by side (a frame is `channels` floats);
// `status` 0 running, 1 ended, 2 looped. Returns the frames decoded.
uint32_t decode(Codec& c, float* out, uint32_t frames, int& status) {
    status = 0;
    if (!c.data || c.channels == 0) return 0;
    const uint32_t fb = 2 * c.channels;
    const uint64_t limit_b = static_cast<uint64_t>(c.limit) * fb;
    uint32_t done = 0;
    while (done < frames) {
        if (c.pos >= limit_b && !wrap_at_limit(c, limit_b, fb, status)) break;
        uint64_t n = std::min<uint64_t>(frames - done, c.limit - c.pos / fb);
        const int16_t* src = nullptr;
        bool starved = false;
        if (c.streaming) {
            const uint64_t at = c.read_base + c.pos;
            const uint64_t avail = (c.write_base + c.written - at) / fb;
            if (avail < n) {
                n = avail;
                starved = !c.ended;
            }
            const uint64_t off = c.ring_bytes ? at % c.ring_bytes : 0;
            n = std::min<uint64_t>(n, (c.ring_bytes - off) / fb);
            src = c.data + off / 2;
        } else {
            n = std::min<uint64_t>(n, (c.size > c.pos ? c.size - c.pos : 0) / fb);
            src = c.data + c.pos / 2;
        }
        if (n == 0) {
            if (!c.streaming) status = 1;  // the data ran out before the limit: a damaged source
            break;
        }
        float* o = out + static_cast<size_t>(done) * c.channels;
        widen(src, o, n * c.channels);
        c.pos += static_cast<uint32_t>(n * fb);
        done += static_cast<uint32_t>(n);
        if (c.pos >= limit_b) {
            if (!wrap_at_limit(c, limit_b, fb, status)) break;
        } else if (starved) {
            break;
        }
    }
    return done;
}

}  // namespace

float nu_pitch(float cents) { return std::pow(2.0f, cents / 1200.0f); }

void codec_init(Codec& c, const CodecHeader& h, const int16_t* data, uint32_t bytes, bool streaming) {
    c = Codec{};
    c.data = data;
    c.channels = h.channels;
    if (h.channels == 0) return;
    const uint64_t fb = 2ull * h.channels;
    const uint64_t frames = bytes / fb;
    c.loop_start = h.loop_start;
    c.looping = h.loop_length != 0;
    c.end = c.looping ? static_cast<uint32_t>(std::min<uint64_t>(uint64_t{h.loop_start} + h.loop_length,
                                                                  std::numeric_limits<uint32_t>::max()))
                      : static_cast<uint32_t>(frames);
    c.streaming = streaming;
    if (!streaming) {
        // A loop past the data would read beyond the tone: bound it by what is there.
        c.limit = c.looping ? static_cast<uint32_t>(std::min<uint64_t>(c.end, frames)) : static_cast<uint32_t>(frames);
        if (c.looping && c.loop_start >= c.limit) c.looping = false;
        c.size = static_cast<uint32_t>(std::min<uint64_t>(bytes, frames * fb));
    } else {
        c.limit = c.looping ? c.end : static_cast<uint32_t>(std::numeric_limits<uint32_t>::max() / fb);
        // The ring maps the stream's running byte count, so it may hold more than one pass of a short
        // loop. Were it bounded by one pass, a loop no longer than a chunk could only be refilled once it
        // had played out completely, and would fall silent for part of a block on every pass.
        c.ring_bytes = static_cast<uint32_t>(frames * fb);
        c.size = c.ring_bytes;
    }
}

uint32_t codec_writable(const Codec& c) {
    if (!c.streaming || c.ended) return 0;
    const uint64_t unread = c.write_base + c.written - (c.read_base + c.pos);
    return unread >= c.size ? 0 : static_cast<uint32_t>(c.size - unread);
}

Mixer::Mixer()
    : voices_(kVoices),
      scratch_(static_cast<size_t>(kGroup) * kWindow * kSlots + kReadAhead),
      resampled_(static_cast<size_t>(kGroup + kBatch * 8) * kBlock),
      voice_buf_(static_cast<size_t>(kBatch) * kBlock * kSlots),
      dry_(kBlock * kSlots),
      block_(kBlock * kSlots),
      fx_(kBlock * 2),
      wet_(kBlock * 2) {
    dropped_.reserve(kVoices);
    spare_rings_.reserve(kSpareRings);
}

void Mixer::logf(const char* format, ...) {
    if (!trace_) return;
    va_list args;
    va_start(args, format);
    std::vfprintf(trace_, format, args);
    va_end(args);
}

void Mixer::reset_voice(Voice& v) {
    std::vector<int16_t> ring = std::move(v.ring);
    v = Voice{};
    v.ring = std::move(ring);
}

int Mixer::voices_in_use() const {
    int n = 0;
    for (const Voice& v : voices_) n += v.in_use;
    return n;
}

int Mixer::acquire() {
    for (int i = 0; i < kVoices; ++i) {
        const int id = (next_ + i) % kVoices;
        Voice& v = voices_[id];
        if (v.in_use) continue;
        reset_voice(v);
        v.in_use = true;
        next_ = (id + 1) % kVoices;
        logf("acq %d\n", id);
        return id;
    }
    logf("acq -1\n");
    return -1;
}

namespace {

// The loop a tone plays with: both 0 without one.
void tone_loop(const Tone& tone, uint32_t& start, uint32_t& length) {
    if (tone.loop && tone.loop_start < tone.loop_end) {
        start = tone.loop_start;
        length = tone.loop_end - tone.loop_start;
    } else {
        start = length = 0;
    }
}

bool playable(const Tone& tone) {
    // A rate of 0 would make the resampling step meaningless; it only comes from a damaged bank.
    return tone.channels >= 1 && tone.channels <= 8 && tone.pcm.size() >= tone.channels && tone.rate >= 1;
}

}  // namespace

bool Mixer::submit(int id, const Tone& tone, std::string_view name, std::shared_ptr<const void> keep) {
    if (!valid(id) || !voices_[id].in_use || !playable(tone)) return false;
    Voice& v = voices_[id];
    uint32_t loop_start, loop_length;
    tone_loop(tone, loop_start, loop_length);
    v.keep = std::move(keep);
    logf("sub %d %.*s %u %u\n", id, static_cast<int>(name.size()), name.data(), loop_start, loop_length);
    const uint64_t bytes = std::min<uint64_t>(tone.pcm.size() * 2, std::numeric_limits<uint32_t>::max());
    const CodecHeader h{tone.channels, tone.rate, loop_length ? loop_start + loop_length : tone.frames(), loop_start,
                        loop_length};
    codec_init(v.codec, h, tone.pcm.data(), static_cast<uint32_t>(bytes), false);
    start_voice(id, tone);
    return true;
}

void Mixer::start_voice(int id, const Tone& tone) {
    Voice& v = voices_[id];
    v.channels = tone.channels;
    v.rate = static_cast<int>(std::min<uint32_t>(tone.rate, std::numeric_limits<int>::max()));
    v.submitted = true;
    set_pitch(id, 1.0f);
    std::memset(v.gains, 0, sizeof v.gains);
    if (v.channels == 1) {
        v.gains[0][0] = v.gains[0][1] = 1.0f;
    } else {
        for (int c = 0; c < v.channels; ++c) v.gains[c][c] = 1.0f;
    }
}

bool Mixer::submit_stream(int id, const Tone& tone, uint32_t bytes, std::string_view name,
                          std::shared_ptr<const void> keep) {
    if (!valid(id) || !voices_[id].in_use || bytes <= 3 || !playable(tone)) return false;
    Voice& v = voices_[id];
    uint32_t loop_start, loop_length;
    tone_loop(tone, loop_start, loop_length);
    const uint32_t end = loop_length ? loop_start + loop_length : tone.frames();
    v.keep = std::move(keep);
    logf("sst %d %.*s %u %u %u %u\n", id, static_cast<int>(name.size()), name.data(), loop_start, loop_length, end,
         bytes);
    const size_t samples = bytes / 2;
    if (v.ring.capacity() < samples) {
        for (auto& spare : spare_rings_)
            if (spare.capacity() >= samples) {
                std::swap(v.ring, spare);
                break;
            }
    }
    v.ring.assign(samples, 0);
    codec_init(v.codec, CodecHeader{tone.channels, tone.rate, end, loop_start, loop_length}, v.ring.data(),
               static_cast<uint32_t>(samples * 2), true);
    start_voice(id, tone);
    return true;
}

uint32_t Mixer::stream_writable(int id) const {
    if (!valid(id) || !voices_[id].in_use) return 0;
    return codec_writable(voices_[id].codec);
}

uint32_t Mixer::add_stream(int id, const Tone& tone, uint32_t offset, uint32_t length, int flags) {
    if (!valid(id)) return 0;
    Voice& v = voices_[id];
    Codec& c = v.codec;
    const uint32_t writable = v.in_use ? codec_writable(c) : 0;
    logf("add %d %u %u %d %u\n", id, offset, length, flags, writable);
    if (!v.in_use || !c.streaming || c.ended || length > writable || v.ring.empty() || c.ring_bytes == 0 ||
        uint64_t{offset} + length > tone.pcm.size() * 2ull)
        return 0;
    const uint64_t fb = 2ull * c.channels;
    const uint64_t limit_b = uint64_t{c.limit} * fb;
    auto* ring = reinterpret_cast<uint8_t*>(v.ring.data());
    const auto* src = reinterpret_cast<const uint8_t*>(tone.pcm.data()) + offset;
    uint64_t left = length;
    uint64_t at = (c.write_base + c.written) % c.ring_bytes;
    while (left > 0) {
        const uint64_t n = std::min<uint64_t>(left, c.ring_bytes - at);
        std::memcpy(ring + at, src, n);
        src += n;
        left -= n;
        at = (at + n) % c.ring_bytes;
    }
    if (c.looping) {
        uint64_t written = uint64_t{c.written} + length;
        const uint64_t span = limit_b - uint64_t{c.loop_start} * fb;
        while (span > 0 && written >= limit_b) {
            written -= span;
            c.write_base += span;
            ++c.writes_wrapped;
        }
        c.written = static_cast<uint32_t>(written);
    } else {
        c.written = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{c.written} + length, limit_b));
    }
    if (flags == 2) {
        c.limit = static_cast<uint32_t>(c.written / fb);
        c.ended = true;
        c.looping = false;  // nothing follows the last chunk, so there is nothing to come back to
    }
    return length;
}

void Mixer::set_pitch(int id, float pitch) {
    if (!valid(id)) return;
    Voice& v = voices_[id];
    logf("pit %d %08x\n", id, bits_of(pitch));
    const double need = std::trunc(static_cast<double>(pitch) * 256.0 * v.rate / kRate);
    if (need > 1024)
        v.pitch = static_cast<float>(static_cast<double>(kMaxStep) / std::max(v.rate, 1));
    else
        v.pitch = pitch > 0 ? pitch : 0.01f;
}

void Mixer::set_volume(int id, float volume) {
    if (!valid(id)) return;
    logf("vol %d %08x\n", id, bits_of(volume));
    // A NaN or infinite gain would reach the reverb's feedback lines and poison them for good.
    voices_[id].volume = finite_or_zero(volume);
}

void Mixer::set_speakers(int id, int channel, const float gains6[6]) {
    if (!valid(id) || channel < 0 || channel > 7) return;
    logf("spk %d %d %08x %08x %08x %08x %08x %08x\n", id, channel, bits_of(gains6[0]), bits_of(gains6[1]),
         bits_of(gains6[2]), bits_of(gains6[3]), bits_of(gains6[4]), bits_of(gains6[5]));
    for (int s = 0; s < 6; ++s) voices_[id].gains[channel][s] = finite_or_zero(gains6[s]);
}

void Mixer::set_fx_volume(int id, float volume) {
    if (!valid(id)) return;
    logf("fxv %d %08x\n", id, bits_of(volume));
    voices_[id].fx_volume = finite_or_zero(volume);
}

void Mixer::set_lhpf(int id, float lpf, float hpf) {
    if (!valid(id)) return;
    Voice& v = voices_[id];
    logf("lhp %d %08x %08x\n", id, bits_of(lpf), bits_of(hpf));
    if (!v.filtered) {
        v.lhpf.reset();
        v.filtered = true;
    }
    v.lhpf.set(lpf, hpf);
}

void Mixer::play(int id) {
    if (!valid(id)) return;
    logf("ply %d\n", id);
    if (voices_[id].submitted) voices_[id].state = 3;
}

void Mixer::stop(int id) {
    if (!valid(id)) return;
    logf("stp %d\n", id);
    voices_[id].state = 0;
}

void Mixer::release(int id) {
    if (!valid(id)) return;
    logf("rel %d\n", id);
    Voice& v = voices_[id];
    if (!v.in_use) return;
    v.state = 0;
    v.released = true;
}

bool Mixer::playing(int id) const {
    if (!valid(id)) return false;
    const Voice& v = voices_[id];
    return v.state == 3 || v.prev_state == 3;
}

bool Mixer::finished(int id) const {
    if (!valid(id)) return true;
    const Voice& v = voices_[id];
    return v.state == 0 && v.prev_state == 0 && v.status == 1;
}

void Mixer::set_reverb(const nufx::FrvbParam& p) {
    logf("frv %08x %08x %08x %08x %08x %08x\n", bits_of(p.mode), bits_of(p.room), bits_of(p.damp), bits_of(p.wet),
         bits_of(p.dry), bits_of(p.width));
    reverb_.set_param(p);
}

namespace {

// One frame's eight speaker slots. The operations are element-wise IEEE single precision (no contraction),
// so a frame gives the same bits whichever instruction set the compiler picks for it. (Loaded and stored
// through references: a 32-byte vector passed by value would take another calling convention.)
using Frame8 = float __attribute__((vector_size(32)));

[[gnu::always_inline]] inline void load8(Frame8& v, const float* p) { std::memcpy(&v, p, sizeof v); }
[[gnu::always_inline]] inline void store8(float* p, const Frame8& v) { std::memcpy(p, &v, sizeof v); }

}  // namespace

// What one voice's block mixes: its decoded window and read position, the heard channels with their gains
// over the block, its filter, its reverb send, and where its block is rendered.
struct VoiceRun {
    const float* window = nullptr;  // frames of `channels` floats
    int channels = 0;
    uint32_t base = 0, last = 0;
    float at = 0, inc = 0;
    int heard = 0;        // channels with a gain anywhere in the block
    int channel[8] = {};  // their numbers
    bool moving[8] = {};  // gains ramping from `from` (to `to` at the block's last sample)
    float from[8][kSlots] = {}, delta[8][kSlots] = {}, to[8][kSlots] = {};
    nufx::Lhpf* filter = nullptr;
    bool tame = false;      // every gain and filter state below kTame in size: its frames are all finite
    float fx = 0;           // reverb send, when above 0
    float* out = nullptr;   // kBlock frames of kSlots
    float* read = nullptr;  // kBlock read positions
};

namespace {

using Lane8 = float __attribute__((vector_size(32)));

// Eight rows of eight to eight columns: afterwards p[j][k] is what p[k][j] was.
[[gnu::always_inline]] inline void transpose8(Lane8 p[8]) {
    Lane8 t[8], u[8];
    for (int k = 0; k < 8; k += 2) {
        t[k] = __builtin_shufflevector(p[k], p[k + 1], 0, 8, 1, 9, 4, 12, 5, 13);
        t[k + 1] = __builtin_shufflevector(p[k], p[k + 1], 2, 10, 3, 11, 6, 14, 7, 15);
    }
    for (int k = 0; k < 8; k += 4)
        for (int h = 0; h < 2; ++h) {
            u[k + 2 * h] = __builtin_shufflevector(t[k + h], t[k + h + 2], 0, 1, 8, 9, 4, 5, 12, 13);
            u[k + 2 * h + 1] = __builtin_shufflevector(t[k + h], t[k + h + 2], 2, 3, 10, 11, 6, 7, 14, 15);
        }
    for (int k = 0; k < 4; ++k) {
        p[k] = __builtin_shufflevector(u[k], u[k + 4], 0, 1, 2, 3, 8, 9, 10, 11);
        p[k + 4] = __builtin_shufflevector(u[k], u[k + 4], 4, 5, 6, 7, 12, 13, 14, 15);
    }
}

// The read positions of a group's voices, each the running sum of its step as the plain loop adds it. The
// eight sums run in the lanes of one vector, and every eight samples they are turned into each voice's row.
// Voice j's row is slot j's, kBlock floats after the first voice's; rows past `n` are written but not read.
[[gnu::always_inline]] inline void read_positions(VoiceRun* runs, int n) {
    Lane8 at = {}, inc = {};
    for (int j = 0; j < n; ++j) at[j] = runs[j].at, inc[j] = runs[j].inc;
    float* read = runs[0].read;
    for (int i = 0; i < kBlock; i += 8) {
        Lane8 p[8];
        for (int k = 0; k < 8; ++k) {
            p[k] = at;
            at += inc;
        }
        transpose8(p);
        for (int j = 0; j < 8; ++j) std::memcpy(read + j * kBlock + i, &p[j], sizeof p[j]);
    }
}

// Linear interpolation of one channel between the window's frames around each read position: the frame at
// or before it and the next one, neither past the window's second zero frame, `last`.
void interpolate_plain(const VoiceRun& run, int k, float* __restrict x) {
    const float* __restrict w = run.window + k;
    const float* __restrict read = run.read;
    const int ch = run.channels;
    const uint32_t base = run.base, last = run.last;
    for (int i = 0; i < kBlock; ++i) {
        const float at = read[i];
        const auto m = static_cast<uint32_t>(static_cast<int32_t>(at));  // 0 <= at < 2^31
        const float f = at - static_cast<float>(static_cast<int32_t>(m));
        const uint32_t i0 = std::min(base + m, last), i1 = std::min(base + m + 1, last);
        x[i] = (1 - f) * w[i0 * ch] + f * w[i1 * ch];
    }
}

// A bound on the floats that `lanes` samples' frames span (from the first sample's frame to the end of the
// last one's next): the positions grow by `inc` a sample, give or take the rounding of their running sum,
// which stays far below 0.01 within a window. Picking the loads by the block's bound rather than each
// group's span keeps the choice the same for the whole block.
int span_bound(const VoiceRun& run, int lanes) {
    return (static_cast<int>(static_cast<float>(lanes - 1) * run.inc + 0.01f) + 2) * run.channels;
}

// Lane i of the result is float r[i] of the 32 from `p` on; each r[i] is below 32.
__attribute__((target("avx2"))) inline __m256 pick32(const float* p, __m256i r) {
    // blendv takes the second source where a lane's top bit is set: bit 3 of r shifted there picks the odd
    // eights, r above 15 the upper sixteen.
    const __m256 odd = _mm256_castsi256_ps(_mm256_slli_epi32(r, 28));
    const __m256 upper = _mm256_castsi256_ps(_mm256_cmpgt_epi32(r, _mm256_set1_epi32(15)));
    const __m256 a = _mm256_blendv_ps(_mm256_permutevar8x32_ps(_mm256_loadu_ps(p), r),
                                      _mm256_permutevar8x32_ps(_mm256_loadu_ps(p + 8), r), odd);
    const __m256 b = _mm256_blendv_ps(_mm256_permutevar8x32_ps(_mm256_loadu_ps(p + 16), r),
                                      _mm256_permutevar8x32_ps(_mm256_loadu_ps(p + 24), r), odd);
    return _mm256_blendv_ps(a, b, upper);
}

// Lane i of the result is float r[i] of the 16 from `p` on; each r[i] is below 16.
__attribute__((target("avx2"))) inline __m256 pick16(const float* p, __m256i r) {
    const __m256 upper = _mm256_castsi256_ps(_mm256_slli_epi32(r, 28));
    return _mm256_blendv_ps(_mm256_permutevar8x32_ps(_mm256_loadu_ps(p), r),
                            _mm256_permutevar8x32_ps(_mm256_loadu_ps(p + 8), r), upper);
}

// The same with 256-bit vectors, eight samples at a time, in the same operations. The next frame is read
// unbounded: past `last` it is the window's third zero frame, as the bounded read gives zero there too. The
// positions only grow, so when eight samples' frames lie within 16 or 32 floats they are picked out of two
// or four loads; farther apart they are gathered.
__attribute__((target("avx2"))) void interpolate_avx2(const VoiceRun& run, int k, float* __restrict x) {
    const float* w = run.window + k;
    const int ch = run.channels;
    const __m256i base = _mm256_set1_epi32(static_cast<int>(run.base));
    const __m256i last = _mm256_set1_epi32(static_cast<int>(run.last));
    const __m256i stride = _mm256_set1_epi32(ch);
    const __m256 one = _mm256_set1_ps(1);
    const int span = span_bound(run, 8);
    for (int i = 0; i < kBlock; i += 8) {
        const __m256 at = _mm256_loadu_ps(run.read + i);
        const __m256i m = _mm256_cvttps_epi32(at);
        const __m256 f = _mm256_sub_ps(at, _mm256_cvtepi32_ps(m));
        const __m256i i0 = _mm256_mullo_epi32(_mm256_min_epu32(_mm256_add_epi32(base, m), last), stride);
        const int first = _mm256_cvtsi256_si32(i0);
        // Reads from any frame up to `last` stay inside the decode windows (see kReadAhead).
        const __m256i r0 = _mm256_sub_epi32(i0, _mm256_set1_epi32(first)), r1 = _mm256_add_epi32(r0, stride);
        __m256 a, b;
        if (span < 16) {
            a = pick16(w + first, r0);
            b = pick16(w + first, r1);
        } else if (span < 32) {
            a = pick32(w + first, r0);
            b = pick32(w + first, r1);
        } else {
            a = _mm256_i32gather_ps(w, i0, 4);
            b = _mm256_i32gather_ps(w + ch, i0, 4);
        }
        _mm256_storeu_ps(x + i, _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(one, f), a), _mm256_mul_ps(f, b)));
    }
}

// Lane i of the result is float r[i] of the 64 from `p` on; each r[i] is below 64.
__attribute__((target("avx512f"))) inline __m512 pick64(const float* p, __m512i r) {
    // Each two-source permute picks by the index's low five bits: r above 31 takes the upper 32.
    const __mmask16 upper = _mm512_cmpgt_epi32_mask(r, _mm512_set1_epi32(31));
    const __m512 lo = _mm512_permutex2var_ps(_mm512_loadu_ps(p), r, _mm512_loadu_ps(p + 16));
    const __m512 hi = _mm512_permutex2var_ps(_mm512_loadu_ps(p + 32), r, _mm512_loadu_ps(p + 48));
    return _mm512_mask_blend_ps(upper, lo, hi);
}

// The same with 512-bit vectors, sixteen samples at a time; their frames are picked out of one, two or four
// loads when they lie within 16, 32 or 64 floats (mono and stereo tones at most pitches), else gathered.
__attribute__((target("avx512f"))) void interpolate_avx512(const VoiceRun& run, int k, float* __restrict x) {
    const float* w = run.window + k;
    const int ch = run.channels;
    const __m512i base = _mm512_set1_epi32(static_cast<int>(run.base));
    const __m512i last = _mm512_set1_epi32(static_cast<int>(run.last));
    const __m512i stride = _mm512_set1_epi32(ch);
    const __m512 one = _mm512_set1_ps(1);
    // Every lane, through the masked forms: this compiler's unmasked ones warn of the undefined vector
    // they start from.
    const __mmask16 kAll = 0xffff;
    const int span = span_bound(run, 16);
    for (int i = 0; i < kBlock; i += 16) {
        const __m512 at = _mm512_loadu_ps(run.read + i);
        const __m512i m = _mm512_maskz_cvttps_epi32(kAll, at);
        const __m512 f = _mm512_sub_ps(at, _mm512_maskz_cvtepi32_ps(kAll, m));
        const __m512i i0 = _mm512_mullo_epi32(_mm512_maskz_min_epu32(kAll, _mm512_add_epi32(base, m), last), stride);
        using Lanes = int32_t __attribute__((vector_size(64)));
        const int first = reinterpret_cast<Lanes>(i0)[0];
        // Reads from any frame up to `last` stay inside the decode windows (see kReadAhead).
        const __m512i r0 = _mm512_sub_epi32(i0, _mm512_set1_epi32(first)), r1 = _mm512_add_epi32(r0, stride);
        const float* p = w + first;
        __m512 a, b;
        if (span < 16) {
            const __m512 v = _mm512_loadu_ps(p);
            a = _mm512_maskz_permutexvar_ps(kAll, r0, v);
            b = _mm512_maskz_permutexvar_ps(kAll, r1, v);
        } else if (span < 32) {
            const __m512 v0 = _mm512_loadu_ps(p), v1 = _mm512_loadu_ps(p + 16);
            a = _mm512_permutex2var_ps(v0, r0, v1);
            b = _mm512_permutex2var_ps(v0, r1, v1);
        } else if (span < 64) {
            a = pick64(p, r0);
            b = pick64(p, r1);
        } else {
            a = _mm512_mask_i32gather_ps(_mm512_setzero_ps(), kAll, i0, w, 4);
            b = _mm512_mask_i32gather_ps(_mm512_setzero_ps(), kAll, i0, w + ch, 4);
        }
        _mm512_storeu_ps(x + i, _mm512_add_ps(_mm512_mul_ps(_mm512_sub_ps(one, f), a), _mm512_mul_ps(f, b)));
    }
}

using InterpolateFn = void (*)(const VoiceRun&, int, float*);

InterpolateFn pick_interpolate() {
    __builtin_cpu_init();  // may run before the runtime's own constructors
    if (__builtin_cpu_supports("avx512f")) return interpolate_avx512;
    return __builtin_cpu_supports("avx2") ? interpolate_avx2 : interpolate_plain;
}

const InterpolateFn interpolate = pick_interpolate();

// Each heard channel times its gains, summed from zero in channel order (the first channel adds to a zero
// frame as the sum into a cleared block would).
template <bool kFirst>
[[gnu::always_inline]] inline void pan_channel(const VoiceRun& run, int h, const float* __restrict x) {
    float* __restrict out = run.out;
    Frame8 from, delta, to;
    load8(from, run.from[h]);
    load8(delta, run.delta[h]);
    load8(to, run.to[h]);
    const Frame8 zero = {};
    const int ramp = run.moving[h] ? kBlock - 1 : 0;
    for (int i = 0; i < kBlock; ++i) {
        Frame8 o = zero;
        if (!kFirst) load8(o, out + i * kSlots);
        store8(out + i * kSlots, o + x[i] * (i < ramp ? from + delta * static_cast<float>(i + 1) : to));
    }
}

// `x` holds the heard channels' samples, kBlock each.
[[gnu::always_inline]] inline void pan(const VoiceRun& run, const float* __restrict x) {
    if (run.heard == 0) {
        const Frame8 zero = {};
        for (int i = 0; i < kBlock; ++i) store8(run.out + i * kSlots, zero);
    }
    for (int h = 0; h < run.heard; ++h) {
        if (h == 0)
            pan_channel<true>(run, h, x + h * kBlock);
        else
            pan_channel<false>(run, h, x + h * kBlock);
    }
}

// How a voice's frame is made in the batch loop: its heard channels at steady gains, one or two of them,
// are panned there; any other voice is panned into its block beforehand.
enum Panning : uint8_t { kPrePanned, kOneSteady, kTwoSteady };

Panning panning(const VoiceRun& run) {
    if (run.heard == 1 && !run.moving[0]) return kOneSteady;
    if (run.heard == 2 && !run.moving[0] && !run.moving[1]) return kTwoSteady;
    return kPrePanned;
}

// The reverb send of one frame: its two front slots times the voice's send, and two lanes that stay zero.
using Send4 = float __attribute__((vector_size(16)));
using Mask4 = int32_t __attribute__((vector_size(16)));

// Two voices' frames side by side, for the filters of two voices in one pass.
using Frame16 = float __attribute__((vector_size(64)));

[[gnu::always_inline]] inline void join(Frame16& v, const Frame8& a, const Frame8& b) {
    v = __builtin_shufflevector(a, b, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
}

[[gnu::always_inline]] inline void split(const Frame16& v, Frame8& a, Frame8& b) {
    a = __builtin_shufflevector(v, v, 0, 1, 2, 3, 4, 5, 6, 7);
    b = __builtin_shufflevector(v, v, 8, 9, 10, 11, 12, 13, 14, 15);
}

// The number of the n-th set bit of `mask`, counting from 0.
constexpr int nth_bit(unsigned mask, int n) {
    for (int b = 0; b < 32; ++b)
        if ((mask >> b) & 1 && n-- == 0) return b;
    return 0;
}

// The batch's N voices into the dry mix and the reverb's input, sample by sample in voice order, each frame
// through its voice's filter first (the two one-pole stages of Lhpf on all eight slots); the voices' chains
// run side by side. `x` holds each voice's heard channels, kBlock samples each, eight channels apart.
// With N known, kFiltered says which voices have a filter, so that the sample loop holds no test of it, and
// the voices are tame: one that does not send adds its finite frame times 0. Otherwise such a voice adds a
// send masked to +0. Both sums start from +0, so neither is ever -0: a zero of either sign added to them
// leaves their bits as they are, and a frame's zeros may have either sign (a steady voice's frame is its
// product alone, and the filters carry such zeros only into zeros).
template <int N, unsigned kFiltered>
[[gnu::always_inline]] inline void add_batch(VoiceRun* runs, int n, const float* __restrict x, float* __restrict dry,
                                             float* __restrict send) {
    const int count = N ? N : n;
    Frame8 lp[kBatch] = {}, hp[kBatch] = {}, g0[kBatch] = {}, g1[kBatch] = {};
    float lp_a[kBatch] = {}, lp_b[kBatch] = {}, hp_a[kBatch] = {}, hp_b[kBatch] = {};
    Send4 fx[kBatch] = {};
    Mask4 sent[kBatch] = {};
    bool filtered[kBatch] = {};
    Panning how[kBatch] = {};
    const float* out[kBatch] = {};
    const float* x0[kBatch] = {};
    const float* x1[kBatch] = {};
    for (int j = 0; j < count; ++j) {
        if (const nufx::Lhpf* f = runs[j].filter) {
            filtered[j] = true;
            load8(lp[j], f->lp);
            load8(hp[j], f->hp);
            lp_a[j] = f->lp_a, lp_b[j] = f->lp_b, hp_a[j] = f->hp_a, hp_b[j] = f->hp_b;
        }
        const int32_t on = runs[j].fx > 0 ? -1 : 0;
        // With N known every voice is tame: one that does not send adds its frame times 0.
        fx[j] = Send4{} + (N && !on ? 0.0f : runs[j].fx);
        sent[j] = Mask4{on, on, 0, 0};
        how[j] = panning(runs[j]);
        load8(g0[j], runs[j].to[0]);
        load8(g1[j], runs[j].to[1]);
        out[j] = runs[j].out;
        x0[j] = x + 8 * j * kBlock;
        x1[j] = x0[j] + kBlock;
    }
    // With N known, the filtered voices' chains run two to a 16-lane vector, paired in voice order.
    constexpr int kFilteredCount = N ? std::popcount(kFiltered) : 0;
    constexpr int kPairs = kFilteredCount / 2;
    Frame16 plp[kBatch / 2] = {}, php[kBatch / 2] = {}, pla[kBatch / 2] = {}, plb[kBatch / 2] = {},
            pha[kBatch / 2] = {}, phb[kBatch / 2] = {};
    for (int q = 0; q < kPairs; ++q) {
        const int j = nth_bit(kFiltered, 2 * q), k = nth_bit(kFiltered, 2 * q + 1);
        join(plp[q], lp[j], lp[k]);
        join(php[q], hp[j], hp[k]);
        join(pla[q], Frame8{} + lp_a[j], Frame8{} + lp_a[k]);
        join(plb[q], Frame8{} + lp_b[j], Frame8{} + lp_b[k]);
        join(pha[q], Frame8{} + hp_a[j], Frame8{} + hp_a[k]);
        join(phb[q], Frame8{} + hp_b[j], Frame8{} + hp_b[k]);
    }
    for (int i = 0; i < kBlock; ++i) {
        Frame8 d;
        load8(d, dry + i * kSlots);
        Send4 s = {send[2 * i], send[2 * i + 1], 0, 0};
        // Frames go through references: a vector passed or returned by value would take another calling
        // convention in the baseline build.
        const auto frame = [&](int j, Frame8& o) __attribute__((always_inline)) {
            if (how[j] == kPrePanned) {
                load8(o, out[j] + i * kSlots);
            } else {
                o = x0[j][i] * g0[j];
                if (how[j] == kTwoSteady) o = o + x1[j][i] * g1[j];
            }
        };
        const auto filter = [&](int j, Frame8& o) __attribute__((always_inline)) {
            lp[j] = lp_a[j] * o - lp_b[j] * lp[j];
            hp[j] = hp_a[j] * lp[j] - hp_b[j] * hp[j];
            o = lp[j] - hp[j];
        };
        const auto add = [&](int j, const Frame8& o) __attribute__((always_inline)) {
            d += o;
            const Send4 front = __builtin_shufflevector(o, o, 0, 1, 2, 3) * fx[j];
            if constexpr (N != 0)
                s += front;
            else
                s += reinterpret_cast<Send4>(reinterpret_cast<Mask4>(front) & sent[j]);
        };
        if constexpr (N != 0) {
            Frame8 o[N];
            [&]<int... J>(std::integer_sequence<int, J...>) __attribute__((always_inline)) {
                (frame(J, o[J]), ...);
            }(std::make_integer_sequence<int, N>{});
            [&]<int... Q>(std::integer_sequence<int, Q...>) __attribute__((always_inline)) {
                [[maybe_unused]] const auto pair = [&](int q, int j, int k) __attribute__((always_inline)) {
                    Frame16 v;
                    join(v, o[j], o[k]);
                    plp[q] = pla[q] * v - plb[q] * plp[q];
                    php[q] = pha[q] * plp[q] - phb[q] * php[q];
                    split(plp[q] - php[q], o[j], o[k]);
                };
                (pair(Q, nth_bit(kFiltered, 2 * Q), nth_bit(kFiltered, 2 * Q + 1)), ...);
            }(std::make_integer_sequence<int, kPairs>{});
            if constexpr (kFilteredCount % 2 != 0) {
                constexpr int j = nth_bit(kFiltered, kFilteredCount - 1);
                filter(j, o[j]);
            }
            [&]<int... J>(std::integer_sequence<int, J...>) __attribute__((always_inline)) {
                (add(J, o[J]), ...);
            }(std::make_integer_sequence<int, N>{});
        } else {
            for (int j = 0; j < count; ++j) {
                Frame8 o;
                frame(j, o);
                if (filtered[j]) filter(j, o);
                add(j, o);
            }
        }
        store8(dry + i * kSlots, d);
        send[2 * i] = s[0];
        send[2 * i + 1] = s[1];
    }
    for (int q = 0; q < kPairs; ++q) {
        const int j = nth_bit(kFiltered, 2 * q), k = nth_bit(kFiltered, 2 * q + 1);
        split(plp[q], lp[j], lp[k]);
        split(php[q], hp[j], hp[k]);
    }
    for (int j = 0; j < count; ++j)
        if (nufx::Lhpf* f = runs[j].filter) {
            store8(f->lp, lp[j]);
            store8(f->hp, hp[j]);
        }
}

// A full batch through the form made for its voices' filters.
template <unsigned... F>
[[gnu::always_inline]] inline void add_full_batch(VoiceRun* runs, float* x, float* dry, float* send,
                                                  std::integer_sequence<unsigned, F...>) {
    unsigned filtered = 0;
    for (int j = 0; j < kBatch; ++j) filtered |= (runs[j].filter ? 1u : 0u) << j;
    ((filtered == F ? add_batch<kBatch, F>(runs, kBatch, x, dry, send) : void()), ...);
}

// A batch of voices' blocks into the mix, their read positions made.
[[gnu::always_inline]] inline void mix_batch(VoiceRun* runs, int n, float* x, float* dry, float* send) {
    // Every channel is interpolated before any is panned: read back at once, the samples just stored
    // would wait on the stores.
    for (int j = 0; j < n; ++j)
        for (int h = 0; h < runs[j].heard; ++h) interpolate(runs[j], runs[j].channel[h], x + (8 * j + h) * kBlock);
    for (int j = 0; j < n; ++j)
        if (panning(runs[j]) == kPrePanned) pan(runs[j], x + 8 * j * kBlock);
    bool tame = true;
    for (int j = 0; j < n; ++j) tame &= runs[j].tame;
    if (n == kBatch && tame)
        add_full_batch(runs, x, dry, send, std::make_integer_sequence<unsigned, 1u << kBatch>{});
    else
        add_batch<0, 0>(runs, n, x, dry, send);
}

// A group of voices' blocks into the mix, batch by batch. Built for the processors with 512- and 256-bit
// vectors as well as for the baseline; the results are the same bits.
VL_MIX_CLONES void mix_group(VoiceRun* runs, int n, float* x, float* dry, float* send) {
    read_positions(runs, n);
    for (int b = 0; b < n; b += kBatch) mix_batch(runs + b, std::min(kBatch, n - b), x, dry, send);
}

}  // namespace

void Mixer::voice_block(Voice& v, VoiceRun& run, int slot) {
    const uint32_t step = std::clamp<uint32_t>(
        static_cast<uint32_t>(std::clamp(std::trunc(v.pitch * static_cast<float>(v.rate)), 0.0f, 1e9f)), kMinStep,
        kMaxStep);
    const uint64_t c = uint64_t{v.frac} + uint64_t{kBlock} * step;
    const uint32_t extra = (c % kRate != 0 ? 1 : 0) + ((uint64_t{v.frac} + uint64_t{kBlock - 1} * step) % kRate != 0 ? 1 : 0);
    const int64_t need = static_cast<int64_t>(c / kRate) + extra - v.lead;
    const uint32_t d = static_cast<uint32_t>(std::clamp<int64_t>(need, 0, kMaxNew));
    const int channels = std::clamp(v.channels, 0, 8);

    // The window: two history frames, d new frames, three zero frames.
    float* w = scratch_.data() + static_cast<size_t>(slot) * kWindow * kSlots;
    const size_t fw = static_cast<size_t>(channels);
    std::memcpy(w, v.history, 2 * fw * sizeof(float));
    int status = 0;
    const uint32_t got = channels == static_cast<int>(v.codec.channels) ? decode(v.codec, w + 2 * fw, d, status) : 0;
    std::fill(w + (2 + got) * fw, w + (5 + d) * fw, 0.0f);
    if (d >= 1 && got < 1) std::fill(w, w + (5 + d) * fw, 0.0f);
    std::memcpy(v.history, w + d * fw, 2 * fw * sizeof(float));
    v.status = status;
    v.prev_state = v.state;

    // Set field by field: the gain rows are written below as far as they are read.
    run.window = w;
    run.channels = channels;
    run.base = 2 - std::min<uint32_t>(v.lead, 2);
    run.last = d + 3;  // the second zero frame
    run.at = static_cast<float>(v.frac) / kRate;
    run.inc = static_cast<float>(step) / kRate;
    run.heard = 0;
    if (status == 1) {
        v.frac = 0;
        v.lead = 0;
    } else {
        v.frac = static_cast<uint32_t>(c % kRate);
        v.lead = extra;
    }
    // Each channel's gains move from where they were to the new targets over the block.
    bool tame = true;
    for (int ch = 0; ch < channels; ++ch) {
        const int h = run.heard;
        bool moving = false, heard = false;
        for (int s = 0; s < kSlots; ++s) {
            const float from = v.current[ch][s], to = v.gains[ch][s] * v.volume;
            run.from[h][s] = from;
            run.to[h][s] = to;
            run.delta[h][s] = (to - from) / kBlock;
            moving |= from != to;
            heard |= from != 0 || to != 0;
            tame &= std::fabs(from) < kTame && std::fabs(to) < kTame;
            v.current[ch][s] = to;
        }
        if (!heard) continue;
        run.channel[h] = ch;
        run.moving[h] = moving;
        ++run.heard;
    }
    for (int h = run.heard; h < 2; ++h) std::fill(run.to[h], run.to[h] + kSlots, 0.0f);  // the batch loads two
    run.filter = v.filtered ? &v.lhpf : nullptr;
    if (v.filtered)
        for (int s = 0; s < kSlots; ++s) tame &= std::fabs(v.lhpf.lp[s]) < kTame && std::fabs(v.lhpf.hp[s]) < kTame;
    run.tame = tame;
    run.fx = v.fx_volume;
    run.out = voice_buf_.data() + static_cast<size_t>(slot % kBatch) * kBlock * kSlots;  // used within its batch
    run.read = resampled_.data() + static_cast<size_t>(slot) * kBlock;
}

void Mixer::render_block() {
    logf("B %llu\n", static_cast<unsigned long long>(blocks_));
    std::fill(dry_.begin(), dry_.end(), 0.0f);
    std::fill(fx_.begin(), fx_.end(), 0.0f);
    // Voices are mixed a few at a time, so that the sample-to-sample chains of one voice (its read position,
    // its filter) overlap those of the others; each still adds into the mix in voice order.
    VoiceRun runs[kGroup];
    int n = 0;
    for (Voice& v : voices_) {
        if (!v.in_use || (v.state == 0 && v.prev_state == 0)) continue;
        voice_block(v, runs[n], n);
        // A voice with no gain anywhere in the block and no filter state to carry adds zeros, which leave
        // the mix's sums as they are (they start from +0, so none is ever -0): its source still moves on.
        if (runs[n].heard == 0 && !runs[n].filter) continue;
        if (++n == kGroup) {
            mix_group(runs, n, resampled_.data() + kGroup * kBlock, dry_.data(), fx_.data());
            n = 0;
        }
    }
    if (n > 0) mix_group(runs, n, resampled_.data() + kGroup * kBlock, dry_.data(), fx_.data());

    std::fill(wet_.begin(), wet_.end(), 0.0f);
    reverb_.process(fx_.data(), fx_.data() + 1, wet_.data(), wet_.data() + 1, kBlock, 2);
    for (int i = 0; i < kBlock; ++i) {
        dry_[i * kSlots] += wet_[2 * i];
        dry_[i * kSlots + 1] += wet_[2 * i + 1];
    }
    std::copy(dry_.begin(), dry_.end(), block_.begin());

    for (Voice& v : voices_) {
        if (!v.in_use) continue;
        if (v.state == 3 && v.prev_state == 3 && v.status == 1) v.state = v.prev_state = 0;
        if (!v.released) continue;
        dropped_.push_back(std::move(v.keep));
        std::vector<int16_t> ring = std::move(v.ring);
        v = Voice{};
        // A stream's ring is large: keep a couple for the next streams instead of freeing and allocating
        // them on the audio thread.
        if (ring.capacity() > 0 && spare_rings_.size() < kSpareRings) spare_rings_.push_back(std::move(ring));
    }
    dropped_.clear();
    ++blocks_;
}

void Mixer::next_block(BlockFn before, BlockFn after) {
    const uint64_t s = blocks_ * kBlock;
    before(s);
    render_block();
    if (dump_) std::fwrite(block_.data(), sizeof(float), block_.size(), dump_);
    after(s);
    fold(block_.data(), folded_, kBlock);
    read_ = 0;
}

void Mixer::fold(const float* in, float* out, int frames) {
    for (int i = 0; i < frames; ++i) {
        const float* s = in + i * kSlots;
        out[2 * i] = s[0] + 0.7071f * s[2] + 0.5f * s[4];
        out[2 * i + 1] = s[1] + 0.7071f * s[2] + 0.5f * s[5];
    }
}

void Mixer::pull(float* out, int frames, int rate, BlockFn before, BlockFn after) {
    if (rate <= 0) rate = kRate;
    if (rate == kRate) {
        int done = 0;
        while (done < frames) {
            if (read_ >= kBlock) next_block(before, after);
            const int n = std::min(frames - done, kBlock - read_);
            std::memcpy(out + 2 * done, folded_ + 2 * read_, sizeof(float) * 2 * n);
            read_ += n;
            done += n;
        }
        return;
    }
    const double inc = static_cast<double>(kRate) / rate;
    for (int i = 0; i < frames; ++i) {
        while (phase_ >= 1.0) {
            prev_[0] = cur_[0];
            prev_[1] = cur_[1];
            if (read_ >= kBlock) next_block(before, after);
            cur_[0] = folded_[2 * read_];
            cur_[1] = folded_[2 * read_ + 1];
            ++read_;
            phase_ -= 1.0;
        }
        const auto p = static_cast<float>(phase_);
        out[2 * i] = prev_[0] + (cur_[0] - prev_[0]) * p;
        out[2 * i + 1] = prev_[1] + (cur_[1] - prev_[1]) * p;
        phase_ += inc;
    }
}

void Mixer::skip(int samples) {
    if (samples <= 0) return;
    next_block({}, {});
    read_ = std::min(samples, kBlock);
}

}  // namespace vl::audio::qvox
