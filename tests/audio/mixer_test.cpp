// The voice mixer rendered directly: expected samples are computed here from the source frames.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "audio/mixer.h"
#include "fixtures/nub_writer.h"

namespace vl::audio::qvox {
namespace {

// The factor is a power of two, so scaling a 16-bit sample to float is exact and -32768 becomes
// -1.0. That is why many tests below can compare with ASSERT_EQ and need no tolerance.
constexpr float kScale = 1.0f / 32768.0f;

// The loop fields keep the defaults of Tone; NonLoopingToneEndsAndStopsItself relies on that
// default being a tone without a loop. Samples are interleaved when there is more than one
// channel.
Tone make_tone(std::vector<int16_t> pcm, uint16_t channels = 1, uint32_t rate = 48000) {
    Tone t;
    t.channels = channels;
    t.rate = rate;
    t.pcm = std::move(pcm);
    return t;
}

// Both bounds count frames, not samples or bytes, and the end is exclusive: with 20 and 80, frame
// 79 is followed by frame 20.
Tone looping(Tone t, uint32_t start, uint32_t end) {
    t.loop = true;
    t.loop_start = start;
    t.loop_end = end;
    return t;
}

// The output is interleaved stereo, two floats per frame, so out[2 * i] is the left side of frame
// i and out[2 * i + 1] the right. The rate is that of the output; the tone has its own.
std::vector<float> pull(Mixer& m, int frames, int rate = 48000) {
    std::vector<float> out(2 * static_cast<size_t>(frames));
    m.pull(out.data(), frames, rate);
    return out;
}

// The checks are EXPECT and not ASSERT because gtest's ASSERT macros need a function returning
// void. After a failure the test therefore runs on with the id it got. Settings made between this
// call and the first pull already apply to the first block.
int start(Mixer& m, const Tone& t) {
    const int id = m.acquire();
    EXPECT_GE(id, 0);
    EXPECT_TRUE(m.submit(id, t, "t", nullptr));
    m.play(id);
    return id;
}

// Pitch 1 at 48 kHz: output sample i of a block is source frame i of that block; the first block fades
// the voice in from silence over its 256 samples.
TEST(Mixer, PitchOneGivesTheSourceFrames) {
    const Tone t = make_tone(test::noise_pcm(2048, 1, 7));
    Mixer m;
    start(m, t);
    const auto out = pull(m, 1024);
    for (int i = 0; i < 256; ++i) {
        // The ramp counts from 1, so frame 0 has gain 1/256 and frame 255 has 256/256, already
        // full level. A sample of at most 15 significant bits times a ramp step of at most 8 fits
        // a float's 24 bits, so even the faded values are compared exactly.
        const float x = t.pcm[i] * kScale * (static_cast<float>(i + 1) / 256.0f);
        ASSERT_EQ(out[2 * i], x) << i;
        ASSERT_EQ(out[2 * i + 1], x) << i;
    }
    for (int i = 256; i < 1024; ++i) {
        ASSERT_EQ(out[2 * i], t.pcm[i] * kScale) << i;
        ASSERT_EQ(out[2 * i + 1], t.pcm[i] * kScale) << i;
    }
}

TEST(Mixer, StereoToneKeepsItsSides) {
    std::vector<int16_t> pcm = test::noise_pcm(600, 2, 3);
    const Tone t = make_tone(pcm, 2);
    Mixer m;
    start(m, t);
    const auto out = pull(m, 512);
    // The comparison begins at the second block because the first one is still fading in.
    for (int i = 256; i < 512; ++i) {
        ASSERT_EQ(out[2 * i], pcm[2 * i] * kScale);
        ASSERT_EQ(out[2 * i + 1], pcm[2 * i + 1] * kScale);
    }
}

// Other steps interpolate linearly between neighbouring source frames.
TEST(Mixer, ResamplesByLinearInterpolation) {
    struct Case {
        float pitch;
        uint32_t rate;
    };
    for (const Case& c : {Case{0.5f, 48000}, Case{1.0f, 44100}, Case{1.5f, 22050}, Case{3.7f, 48000}}) {
        SCOPED_TRACE(testing::Message() << "pitch " << c.pitch << " at " << c.rate);
        const Tone t = make_tone(test::sine_pcm(20000, 1, 220, c.rate, 0.8), 1, c.rate);
        Mixer m;
        const int id = start(m, t);
        // The pitch is set before anything is pulled, so the whole output uses one step and
        // position i * ratio holds from frame 0.
        m.set_pitch(id, c.pitch);
        const auto out = pull(m, 2048);
        // Source frames advanced per mixed frame. Pitch 1.5 on a 22050 Hz tone gives 1.5 * 22050 /
        // 48000, about 0.689. The largest step, 3.7, reaches frame 7574 at most, well inside the
        // 20000 frames of the tone, so k + 1 stays in range.
        const double ratio = static_cast<double>(c.pitch) * c.rate / 48000.0;
        for (int i = 256; i < 2048; i += 7) {
            const double p = i * ratio;
            const auto k = static_cast<size_t>(p);
            // With pitch 0.5 at 48 kHz, output 263 lies at p = 131.5, so k is 131 and the expected
            // value is halfway between frames 131 and 132.
            const double want = (t.pcm[k] + (p - k) * (t.pcm[k + 1] - t.pcm[k])) * kScale;
            ASSERT_NEAR(out[2 * i], want, 2e-4) << i;
        }
    }
}

TEST(Mixer, PitchLimits) {
    struct Case {
        uint32_t rate;
        float asked, stored;
    };
    // The stored pitch is kept between 0.01 and 192000 / rate, which is four source frames per
    // sample at 48 kHz. A 96 kHz tone is thus capped at 2, and a 44.1 kHz tone at about 4.354,
    // above 4. NaN lands on the lower limit and infinity on the upper one.
    const Case cases[] = {
        {48000, 0, 0.01f},  {48000, -2, 0.01f}, {48000, std::nanf(""), 0.01f},
        {48000, 4, 4},      {48000, 5, 4},      {44100, 4.5f, 192000.0f / 44100.0f},
        {96000, 2, 2},      {96000, 2.5f, 2},   {48000, INFINITY, 4},
    };
    Mixer m;
    for (const Case& c : cases) {
        const Tone t = make_tone({1, 2, 3, 4}, 1, c.rate);
        const int id = m.acquire();
        ASSERT_TRUE(m.submit(id, t, "t", nullptr));
        m.set_pitch(id, c.asked);
        // The setter applies the limits at once: the stored value is read back without a block
        // being rendered.
        EXPECT_FLOAT_EQ(m.voice(id)->pitch, c.stored) << c.asked << " at " << c.rate;
        m.release(id);
    }
    // A tone that needs more than 4 source frames per sample starts capped.
    const Tone fast = make_tone({1, 2, 3, 4}, 1, 400000);
    // No set_pitch follows, so the cap must come from submit itself: 192000 / 400000 is 0.48, not
    // the usual starting pitch of 1.
    const int id = m.acquire();
    ASSERT_TRUE(m.submit(id, fast, "t", nullptr));
    EXPECT_FLOAT_EQ(m.voice(id)->pitch, 192000.0f / 400000.0f);
    // The argument is in steps of which 1200 make an octave: up doubles the pitch, down halves it.
    EXPECT_FLOAT_EQ(nu_pitch(1200), 2.0f);
    EXPECT_FLOAT_EQ(nu_pitch(-1200), 0.5f);
}

TEST(Mixer, RefusesUnplayableTones) {
    Mixer m;
    const int id = m.acquire();
    EXPECT_FALSE(m.submit(id, make_tone({}, 1), "t", nullptr));
    EXPECT_FALSE(m.submit(id, make_tone({1}, 2), "t", nullptr)) << "fewer samples than channels";
    // Nine samples make one whole frame of nine channels, so the tone is not too short; the
    // channel count is what gets it refused.
    EXPECT_FALSE(m.submit(id, make_tone(std::vector<int16_t>(9, 1), 9), "t", nullptr));
    EXPECT_FALSE(m.submit(id, make_tone({1, 2}, 0), "t", nullptr));
    EXPECT_FALSE(m.submit(id, make_tone({1, 2}, 1, 0), "t", nullptr)) << "no rate";
    EXPECT_FALSE(m.submit_stream(id, make_tone({1, 2}), 3, "t", nullptr)) << "ring of 3 bytes";
    // Valid ids run from 0 to 191, so -1 and 192 are the nearest values outside on each side.
    EXPECT_FALSE(m.submit(-1, make_tone({1, 2}), "t", nullptr));
    EXPECT_FALSE(m.submit(192, make_tone({1, 2}), "t", nullptr));
    // The id itself is valid, but every submit on it was refused, so play has nothing to start.
    m.play(id);
    EXPECT_FALSE(m.playing(id)) << "play before a submit";
    // Ids out of range get an answer, not a failure: such a voice is not playing and counts as
    // finished.
    EXPECT_FALSE(m.playing(500));
    EXPECT_TRUE(m.finished(-3));
}

TEST(Mixer, NonLoopingToneEndsAndStopsItself) {
    const Tone t = make_tone(std::vector<int16_t>(300, 8000));
    Mixer m;
    const int id = start(m, t);
    auto out = pull(m, 256);
    EXPECT_TRUE(m.playing(id));
    EXPECT_FALSE(m.finished(id));
    out = pull(m, 256);
    EXPECT_TRUE(m.finished(id)) << "ended in the block that ran out of data";
    // The first block takes 256 of the 300 frames and leaves 44, so index 43 holds the last one.
    // It comes at full level, because running out of data brings no fade-out.
    EXPECT_EQ(out[2 * 43], 8000 * kScale);
    for (int i = 44; i < 256; ++i) ASSERT_EQ(out[2 * i], 0.0f) << i;
    EXPECT_FALSE(m.playing(id));
    m.release(id);
    // Even a voice that has already ended stays in use after release until the next block is
    // rendered.
    EXPECT_EQ(m.voices_in_use(), 1);
    pull(m, 256);
    EXPECT_EQ(m.voices_in_use(), 0);
}

TEST(Mixer, StopAndReleaseSoundOneMoreBlock) {
    for (bool release : {false, true}) {
        SCOPED_TRACE(release ? "release" : "stop");
        const Tone t = looping(make_tone(std::vector<int16_t>(100, 10000)), 0, 100);
        Mixer m;
        const int id = start(m, t);
        pull(m, 256);
        // Both calls only mark the voice: it plays one more block and then goes silent. They
        // differ in what is left, since release frees the voice after that block while stop keeps
        // it acquired.
        release ? m.release(id) : m.stop(id);
        EXPECT_TRUE(m.playing(id)) << "still heard in the next block";
        auto out = pull(m, 256);
        // The last sample of that block is still at full level, so the voice is cut at the block's
        // end and not ramped down.
        EXPECT_EQ(out[2 * 255], 10000 * kScale);
        EXPECT_FALSE(m.playing(id));
        EXPECT_EQ(m.voices_in_use(), release ? 0 : 1);
        out = pull(m, 256);
        for (float v : out) ASSERT_EQ(v, 0.0f);
        EXPECT_FALSE(m.finished(id)) << "a stopped loop did not run out of data";
    }
}

TEST(Mixer, LoopingToneRepeatsItsLoop) {
    const Tone t = looping(make_tone(test::noise_pcm(100, 1, 11)), 20, 80);
    Mixer m;
    const int id = start(m, t);
    const auto out = pull(m, 2048);
    size_t src = 0;
    // The source position is followed from output 0, though the comparison waits until the fade-in
    // is over, because it depends on all the wraps before it. At i = 256 it is 20 + (256 - 80) %
    // 60 = 76.
    for (int i = 0; i < 2048; ++i) {
        if (i >= 256) {
            ASSERT_EQ(out[2 * i], t.pcm[src] * kScale) << i;
        }
        if (++src == 80) src = 20;
    }
    EXPECT_FALSE(m.finished(id));
    EXPECT_TRUE(m.playing(id));
}

TEST(Mixer, FullMixerAnswersMinusOneAndTraces) {
    Mixer m;
    std::FILE* trace = std::tmpfile();
    ASSERT_NE(trace, nullptr);
    m.set_trace(trace);
    // Ids are handed out in ascending order from a fresh mixer, which lets other tests name the
    // first voice 0.
    for (int i = 0; i < kVoices; ++i) ASSERT_EQ(m.acquire(), i);
    EXPECT_EQ(m.acquire(), -1);
    m.release(5);
    pull(m, 256);
    EXPECT_EQ(m.acquire(), 5) << "the released voice is free after the block";
    // The mixer has to let go of the trace before the file is read and closed, or later calls
    // would still write to it.
    m.set_trace(nullptr);
    // A stream opened for reading and writing needs a repositioning call between the two; this one
    // also flushes what was written.
    std::rewind(trace);
    std::string text(1 << 16, '\0');
    text.resize(std::fread(text.data(), 1, text.size(), trace));
    std::fclose(trace);
    // The expected text fixes the order of events: the failed acquire is traced as -1, and the
    // line of the rendered block stands between the release of voice 5 and its reuse.
    EXPECT_NE(text.find("acq 191\nacq -1\nrel 5\nB 0\nacq 5\n"), std::string::npos) << text.substr(text.size() - 60);
}

TEST(Mixer, VolumeAndSpeakerChangesRamp) {
    const Tone t = looping(make_tone(std::vector<int16_t>(64, 16384)), 0, 64);
    Mixer m;
    const int id = start(m, t);
    // Two blocks bring the voice past its fade-in, so the next change ramps from a steady gain of
    // 1. The sample 16384 scales to 0.5.
    pull(m, 512);
    m.set_volume(id, 0.5f);
    auto out = pull(m, 256);
    // A new volume is reached in a straight line over the next block. At i = 127 the gain is 1 -
    // 0.5 * 128 / 256 = 0.75, which gives 0.375, and index 255 has the final gain exactly.
    for (int i : {0, 127, 254}) EXPECT_FLOAT_EQ(out[2 * i], 0.5f * (1.0f - 0.5f * (i + 1) / 256.0f)) << i;
    EXPECT_EQ(out[2 * 255], 0.25f);
    const float right_only[6] = {0, 1, 0, 0, 0, 0};
    m.set_speakers(id, 0, right_only);
    out = pull(m, 256);
    // Each side ramps by itself: the left falls from 0.25 to 0 and is at 0.125 here, while the
    // right keeps its gain of 1 and stays level.
    EXPECT_FLOAT_EQ(out[2 * 127], 0.25f * (1.0f - 128 / 256.0f));
    EXPECT_FLOAT_EQ(out[2 * 127 + 1], 0.25f);
    EXPECT_EQ(out[2 * 255], 0.0f);
}

// A voice at volume 0 adds nothing, but its source moves on: heard again, it plays from where it has got to.
TEST(Mixer, SilentVoiceKeepsItsPlace) {
    const Tone t = make_tone(test::noise_pcm(2048, 1, 9));
    Mixer m;
    const int id = m.acquire();
    ASSERT_TRUE(m.submit(id, t, "t", nullptr));
    // The volume is set before play, so the voice is silent from its very first block.
    m.set_volume(id, 0);
    m.play(id);
    for (float x : pull(m, 512)) ASSERT_EQ(x, 0.0f);
    m.set_volume(id, 1);
    const auto out = pull(m, 512);
    // The two silent blocks used up 512 source frames, hence the offset. The block after the
    // volume change ramps up from 0 and is not compared.
    for (int i = 256; i < 512; ++i) ASSERT_EQ(out[2 * i], t.pcm[512 + i] * kScale) << i;
}

// The stereo fold: centre at 0.7071 to both sides, rears at 0.5 to their side, low-frequency not heard.
TEST(Mixer, FoldsSixSpeakersToStereo) {
    struct Case {
        int speaker;
        float left, right;
    };
    // The speaker order follows from the cases: left, right, centre, low-frequency, rear left,
    // rear right.
    for (const Case& c : {Case{0, 1, 0}, Case{1, 0, 1}, Case{2, 0.7071f, 0.7071f}, Case{3, 0, 0}, Case{4, 0.5f, 0},
                          Case{5, 0, 0.5f}}) {
        const Tone t = looping(make_tone(std::vector<int16_t>(64, 16384)), 0, 64);
        Mixer m;
        const int id = start(m, t);
        float g[6] = {};
        g[c.speaker] = 1;
        m.set_speakers(id, 0, g);
        // Index 400 lies in the second block, where the gains have settled; the steady sample is
        // 0.5, so each result is half the fold factor.
        const auto out = pull(m, 512);
        EXPECT_FLOAT_EQ(out[2 * 400], 0.5f * c.left) << c.speaker;
        EXPECT_FLOAT_EQ(out[2 * 400 + 1], 0.5f * c.right) << c.speaker;
    }
}

// A looping tone fed through a small stream ring in chunks sounds exactly like the tone from memory.
TEST(Mixer, StreamEqualsTheToneFromMemory) {
    const Tone t = looping(make_tone(test::noise_pcm(3000, 2, 5), 2), 500, 2500);
    Mixer memory, stream;
    start(memory, t);
    const int id = stream.acquire();
    ASSERT_TRUE(stream.submit_stream(id, t, 4000, "s", nullptr));
    EXPECT_EQ(stream.stream_writable(id), 4000u);
    // Stream offsets count bytes, and a stereo 16-bit frame takes 4. The loop from frame 500 to
    // 2500 is thus bytes 2000 to 10000, and the ring of 4000 bytes holds 1000 frames.
    const uint32_t end = 2500 * 4, loop = 500 * 4;
    uint32_t queued = 0;
    bool playing = false;
    // The feed tops up the ring until less than one chunk fits. Its argument, the block position,
    // is not used but is part of the callback's signature.
    auto feed = [&](uint64_t) {
        for (;;) {
            const uint32_t len = std::min<uint32_t>(end - queued, 1000);
            if (stream.stream_writable(id) < len) return;
            // The last argument is 1 for the chunk that ends at the loop end. The next chunk then
            // starts at the loop start, so the ring holds the loop already unrolled.
            ASSERT_EQ(stream.add_stream(id, t, queued, len, queued + len == end ? 1 : 0), len);
            queued = queued + len == end ? loop : queued + len;
            // Playback starts once, after the first chunk is in the ring.
            if (!playing) stream.play(id), playing = true;
        }
    };
    // The ring is filled before the first pull, since the callback runs only after a block and the
    // first block would find no data.
    feed(0);
    std::vector<float> a(2 * 256), b(2 * 256);
    // Forty blocks are 10240 frames, so the voice crosses the loop join four times, at frames
    // 2500, 4500, 6500 and 8500.
    for (int block = 0; block < 40; ++block) {
        memory.pull(a.data(), 256, 48000);
        stream.pull(b.data(), 256, 48000, {}, BlockFn::of(feed));
        ASSERT_EQ(a, b) << "block " << block;
    }
    EXPECT_FALSE(stream.finished(id));
}

TEST(Mixer, StreamRefusalsLastChunkAndStarvation) {
    const Tone t = make_tone(test::noise_pcm(1000, 1, 9));
    Mixer m;
    const int id = m.acquire();
    ASSERT_TRUE(m.submit_stream(id, t, 800, "s", nullptr));
    // A chunk that does not fit is refused whole and 0 is returned; no part of it is queued. The
    // next call can therefore still start at offset 0.
    EXPECT_EQ(m.add_stream(id, t, 0, 802, 0), 0u) << "more than fits";
    // The tone holds 2000 bytes, and 1990 + 20 passes its end.
    EXPECT_EQ(m.add_stream(id, t, 1990, 20, 0), 0u) << "past the tone";
    EXPECT_EQ(m.add_stream(id, t, 0, 400, 0), 400u);
    m.play(id);
    // 200 frames arrived: the block plays them, then silence while the stream waits.
    auto out = pull(m, 512);
    EXPECT_NE(out[2 * 199], 0.0f);
    for (int i = 200; i < 512; ++i) ASSERT_EQ(out[2 * i], 0.0f) << i;
    EXPECT_TRUE(m.playing(id)) << "a starved stream keeps playing";
    // The value 2 marks the last chunk of the stream. Its 100 bytes are frames 200 to 249,
    // following on from the 400 bytes already played.
    EXPECT_EQ(m.add_stream(id, t, 400, 100, 2), 100u);
    EXPECT_EQ(m.stream_writable(id), 0u) << "nothing after the last chunk";
    EXPECT_EQ(m.add_stream(id, t, 500, 2, 0), 0u);
    out = pull(m, 256);
    // Frame 249 comes at full level, so a stream that waited for data gets no second fade-in.
    EXPECT_EQ(out[2 * 49], t.pcm[249] * kScale) << "the stream resumed where it waited";
    EXPECT_TRUE(m.finished(id));
    EXPECT_EQ(m.stream_writable(-1), 0u);
    const int plain = m.acquire();
    ASSERT_TRUE(m.submit(plain, t, "p", nullptr));
    // A voice playing from memory has no ring: nothing can be written, and add_stream takes
    // nothing.
    EXPECT_EQ(m.stream_writable(plain), 0u);
    EXPECT_EQ(m.add_stream(plain, t, 0, 2, 0), 0u);
}

// At 44.1 kHz each output frame interpolates between two consecutive 48 kHz frames.
TEST(Mixer, OutputResamplerAtOtherRates) {
    // The 4800 frames hold ten whole periods of 100 Hz, so the loop joins without a jump.
    const Tone t = looping(make_tone(test::sine_pcm(4800, 1, 100, 48000, 0.9)), 0, 4800);
    Mixer reference, m;
    start(reference, t);
    start(m, t);
    const auto ref = pull(reference, 48256);
    const auto out = pull(m, 44100, 44100);
    // 188 blocks of 256 are 48128 frames, the first whole number of blocks that covers 48,001.
    EXPECT_EQ(m.blocks(), 188u) << "48,000 mixed frames (and the one ahead) for 44,100 output frames";
    // Starting at 1 makes the loop fetch the first mixed frame before output 0. Its phase is then
    // 0, so output 0 equals the silent frame before it, and output 1 lies about 0.088 of the way
    // from mixed frame 0 to frame 1.
    double phase = 1.0;
    long next = 0;
    float prev = 0, cur = 0;
    for (int j = 0; j < 44100; ++j) {
        while (phase >= 1.0) {
            prev = cur;
            cur = ref[2 * next++];
            phase -= 1.0;
        }
        ASSERT_NEAR(out[2 * j], prev + (cur - prev) * static_cast<float>(phase), 1e-6) << j;
        phase += 48000.0 / 44100.0;
    }
}

TEST(Mixer, SkipAndBlockCallbacks) {
    const Tone t = make_tone(test::noise_pcm(2048, 1, 4));
    Mixer a, b;
    start(a, t);
    start(b, t);
    const auto whole = pull(a, 512);
    // Skipping need not end on a block boundary. Frame 100 is still within the fade-in, so the
    // ramp must have moved on as well.
    b.skip(100);
    const auto rest = pull(b, 412);
    for (int i = 0; i < 412; ++i) ASSERT_EQ(rest[2 * i], whole[2 * (i + 100)]) << i;

    Mixer c;
    std::vector<uint64_t> before, after;
    auto note_before = [&](uint64_t s) { before.push_back(s); };
    auto note_after = [&](uint64_t s) { after.push_back(s); };
    std::vector<float> out(2 * 600);
    c.pull(out.data(), 600, 48000, BlockFn::of(note_before), BlockFn::of(note_after));
    // 600 frames need three blocks, though the last gives only 88 of its frames. Both callbacks
    // receive the position of the block's first frame, also the one that runs after the block.
    EXPECT_EQ(before, (std::vector<uint64_t>{0, 256, 512}));
    EXPECT_EQ(after, before);
}

// A NaN gain must not reach the reverb, whose feedback lines would keep it for good.
TEST(Mixer, NonFiniteGainsDoNotPoisonTheMix) {
    const Tone t = looping(make_tone(test::noise_pcm(512, 1, 2)), 0, 512);
    Mixer m;
    const int id = start(m, t);
    m.set_fx_volume(id, 1.0f);
    m.set_volume(id, std::nanf(""));
    const float bad[6] = {INFINITY, std::nanf(""), 0, 0, 0, 0};
    m.set_speakers(id, 0, bad);
    m.set_lhpf(id, std::nanf(""), std::nanf(""));
    m.set_fx_volume(id, std::nanf(""));
    pull(m, 1024);
    // The first voice is still playing with its bad settings while a second, sound one sends to
    // the reverb. Anything non-finite left in the reverb would show up in the long pull that
    // follows.
    const int other = start(m, t);
    m.set_fx_volume(other, 1.0f);
    const auto out = pull(m, 4096);
    bool heard = false;
    for (float v : out) {
        ASSERT_TRUE(std::isfinite(v));
        heard |= v != 0;
    }
    // Silence is finite too, so the test also demands that something sounds.
    EXPECT_TRUE(heard);
}

// Gains that are finite one by one but overflow together make infinite frames; on a voice that does not
// send, among voices that do (mixed side by side), they must not reach the reverb: once the voice is
// stopped, the mix is finite again and the reverb still carries the others.
TEST(Mixer, OverflowingGainOnAVoiceThatDoesNotSendKeepsTheReverbClean) {
    const Tone t = looping(make_tone(test::noise_pcm(512, 1, 3)), 0, 512);
    Mixer m;
    m.set_reverb(nufx::frvb_preset(4));
    int loud = -1;
    for (int v = 0; v < 8; ++v) {
        const int id = start(m, t);
        if (v == 2) {
            // 1e30 * 1e30 is 1e60, far past the largest float of about 3.4e38, so the product of
            // speaker gain and volume becomes infinite.
            const float front[6] = {1e30f, 1e30f, 0, 0, 0, 0};
            m.set_speakers(id, 0, front);
            m.set_volume(id, 1e30f);
            m.set_lhpf(id, 0.5f, 0.5f);
            loud = id;
        } else {
            m.set_fx_volume(id, 0.5f);
        }
    }
    bool broken = false;
    for (float v : pull(m, 1024)) broken |= !std::isfinite(v);
    EXPECT_TRUE(broken) << "the loud voice is heard";
    m.stop(loud);
    // A stopped voice sounds for one more block, so two blocks are discarded before the mix is
    // expected to be finite.
    pull(m, 512);
    m.set_lhpf(0, 0.5f, 0.5f);  // the others run through a filter as well
    bool heard = false;
    for (float v : pull(m, 4096)) {
        ASSERT_TRUE(std::isfinite(v));
        heard |= v != 0;
    }
    EXPECT_TRUE(heard);
}

// A tone whose loop lies past its samples (built in memory, not read from a bank) plays within its data.
TEST(Mixer, LoopPastTheDataStaysInside) {
    Tone t = make_tone(test::noise_pcm(50, 1, 8));
    t.loop = true;
    t.loop_start = 10;
    t.loop_end = 5000;
    Mixer m;
    const int id = start(m, t);
    const auto out = pull(m, 1024);
    size_t src = 0;
    for (int i = 256; i < 1024; ++i) {
        // The loop end is cut to the 50 frames there are, leaving frames 10 to 49, a loop of 40.
        // At i = 256 the source frame is 10 + 206 % 40 = 16.
        src = i < 50 ? i : 10 + (i - 50) % 40;
        ASSERT_EQ(out[2 * i], t.pcm[src] * kScale) << i;
    }
    Tone beyond = t;
    beyond.loop_start = 60;  // the whole loop outside: plays once and ends
    Mixer n;
    const int b = start(n, beyond);
    pull(n, 512);
    EXPECT_TRUE(n.finished(b));
    (void)id;
}

// A busy mix pinned to its bits: mono, stereo and four-channel tones at several rates and pitches, some
// looping and one ending, filters open, closed and at their pass-through settings, reverb sends, steady and
// ramping gains, a silent voice with a filter. Every speaker slot of every block and the folded output are
// hashed: the mixer's vector paths must give these exact samples on every processor and at every build.
TEST(Mixer, BusyMixKeepsItsExactSamples) {
    const uint32_t rates[4] = {48000, 44100, 22050, 32000};
    std::vector<Tone> tones;
    for (int k = 0; k < 8; ++k) {
        // Tones 1 and 5 are stereo, tone 6 has four channels and the rest are mono. Tone 7 is the
        // one without a loop, and its 700 frames run out during the test.
        const uint16_t ch = k % 4 == 1 ? 2 : k == 6 ? 4 : 1;
        const uint32_t frames = k == 7 ? 700 : 6000;
        Tone t = make_tone(test::noise_pcm(frames, ch, 40 + k), ch, rates[k % 4]);
        tones.push_back(k == 7 ? t : looping(t, 50 + 10 * k, frames - 7 * k));
    }
    Mixer m;
    m.set_reverb(nufx::frvb_preset(4));
    std::vector<int> ids;
    for (int v = 0; v < 41; ++v) {
        const Tone& t = tones[v % tones.size()];
        const int id = start(m, t);
        ids.push_back(id);
        // The pitch rises from 0.45 to 2.89 over the 41 voices, which stays inside the limit for
        // each of the rates.
        m.set_pitch(id, 0.45f + 0.061f * static_cast<float>(v));
        m.set_volume(id, v == 9 ? 0.0f : 0.03f + 0.001f * static_cast<float>(v));
        for (int c = 0; c < t.channels; ++c) {
            const float g[6] = {0.7f - 0.1f * c, 0.2f + 0.05f * (v % 5), 0.3f, v % 3 ? 0.0f : 0.1f, 0.25f, 0.1f * c};
            m.set_speakers(id, c, g);
        }
        if (v % 2) m.set_fx_volume(id, 0.2f + 0.01f * static_cast<float>(v));
        // Some voices match several of these conditions, such as 6, 9, 21 and 24, and get more
        // than one call. The order of the lines is therefore part of the pinned setup.
        if (v % 3 == 0) m.set_lhpf(id, 0.55f, 0.35f);
        if (v % 5 == 1) m.set_lhpf(id, 1.5f, 0.2f);   // low-pass passes its input
        if (v % 11 == 2) m.set_lhpf(id, 0.4f, -0.5f);  // high-pass stage passes its input
        if (v == 9) m.set_lhpf(id, 0.5f, 0.5f);
    }
    std::FILE* dump = std::tmpfile();
    ASSERT_NE(dump, nullptr);
    // The dump is attached before the first pull, because the size computed later counts every
    // block since the mixer was made.
    m.set_dump(dump);
    std::vector<float> out = pull(m, 1000);
    // The first pull rendered four blocks but took only 1000 of their 1024 frames. The 24 left
    // over come out unchanged at the start of the next pull, and the new settings act from the
    // fifth block on.
    for (size_t v = 0; v + 2 < ids.size(); v += 4) {  // gains and filters move between blocks
        m.set_volume(ids[v], 0.05f);
        const float g[6] = {0.1f, 0.9f, 0, 0, 0.4f, 0.4f};
        m.set_speakers(ids[v + 1], 0, g);
        m.set_lhpf(ids[v + 2], 0.8f, 0.1f);
    }
    m.stop(ids[5]);
    const std::vector<float> more = pull(m, 1048);
    out.insert(out.end(), more.begin(), more.end());
    std::vector<float> slots(static_cast<size_t>(m.blocks()) * kBlock * kSlots);
    std::rewind(dump);
    ASSERT_EQ(std::fread(slots.data(), sizeof(float), slots.size(), dump), slots.size());
    std::fclose(dump);
    // This guards the hash against pinning a silent or broken mix: more than 2000 of the 4096
    // output values must be finite and not zero.
    int heard = 0;
    for (float f : out) heard += f != 0 && std::isfinite(f);
    EXPECT_GT(heard, 2000);
    uint64_t h = 0xcbf29ce484222325ull;
    for (const std::vector<float>* part : {&slots, &out})
        for (float f : *part) {
            uint32_t b;
            std::memcpy(&b, &f, 4);
            // The bit pattern of each float is hashed low byte first, whatever the byte order of
            // the machine. Even 0.0 and -0.0 differ here, so the sign of a zero counts.
            for (int k = 0; k < 4; ++k) h = (h ^ ((b >> (8 * k)) & 0xff)) * 0x100000001b3ull;
        }
    // The value depends on the test tones, the settings, the order of the calls and the rounding
    // of every mixing step. A change in any of these that alters a single bit alters the hash.
    EXPECT_EQ(h, 0xbee9cae230a53480ull);
}

}  // namespace
}  // namespace vl::audio::qvox
