// The sound service: requests and the music state machine on the caller's side, then what the audio
// callback renders from the queued commands (pulled directly, no device).
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "audio/drive_sound.h"
#include "audio/sys_sound.h"
#include "sound_root.h"

namespace vl::audio {
namespace {

using test::dc_tone;

// Flattens the queue to its command kinds, so a test can check order and count in one comparison.
// As the tests below show, 0 plays an effect, 1 starts a loop, 2 stops one, 3 starts music, 4
// stops or fades it and 6 sets the music level.
std::vector<int> kinds(const SysSound& s) {
    std::vector<int> k;
    for (const auto& c : s.pending) k.push_back(c.kind);
    return k;
}

// Renders into interleaved stereo, hence two floats a frame: out[2 * k] is the left sample of
// frame k and out[2 * k + 1] the right. A null engine renders without a race engine.
std::vector<float> pull(SysSound& s, int frames, DriveSound* engine = nullptr, int rate = 48000) {
    std::vector<float> out(2 * static_cast<size_t>(frames));
    s.pull(out.data(), frames, rate, engine);
    return out;
}

// Attaches a device before each test because requests queue commands only when one is there, and
// starts the clock at 0 so that fade ends can be worked out by hand.
class Music : public testing::Test {
protected:
    void SetUp() override {
        for (int id : {5, 7, 9, 13}) root.bgm(id, dc_tone(1000, 2, true));
        s.attach_device(true);
        s.set_clock(0);
    }
    test::SoundRoot root;
    SysSound s;
};

TEST_F(Music, StartsFadesAndFollowsTheClock) {
    s.bgm(5, 500);
    EXPECT_EQ(s.playing_bgm, 5);
    EXPECT_TRUE(s.streaming);
    ASSERT_EQ(kinds(s), (std::vector<int>{3}));
    EXPECT_EQ(s.pending[0].name, "SYS_05_2B");
    EXPECT_EQ(s.pending[0].ms, 0) << "no fade-in";
    s.bgm(5, 500);
    EXPECT_EQ(s.pending.size(), 1u) << "the same music again does nothing";

    s.set_clock(100);
    s.bgm(7, 500);
    EXPECT_EQ(s.next_bgm, 7);
    // The clock counts frames at 60 a second: 500 ms is 30 frames, so a fade begun at 100 ends at
    // 130.
    EXPECT_EQ(s.fade_end, 130);
    ASSERT_EQ(kinds(s), (std::vector<int>{3, 4}));
    EXPECT_EQ(s.pending[1].ms, 500);
    EXPECT_EQ(s.pending[1].clock, 100);
    s.set_clock(110);
    // This fade would end at 110 + 60 = 170. The running one ends sooner and is kept, so only the
    // waiting id changes and no second stop is queued.
    s.bgm(9, 1000);
    EXPECT_EQ(s.next_bgm, 9);
    EXPECT_EQ(s.fade_end, 130) << "a later end does not replace an earlier one";
    EXPECT_EQ(s.pending.size(), 2u);
    s.set_clock(129);
    EXPECT_EQ(s.playing_bgm, 5);
    // The clock jumps over 130 itself: the waiting music starts once the end has been passed,
    // without needing a call on that exact frame.
    s.set_clock(131);
    EXPECT_EQ(s.playing_bgm, 9);
    EXPECT_EQ(s.next_bgm, -1);
    EXPECT_EQ(s.fade_end, -1);
    ASSERT_EQ(kinds(s), (std::vector<int>{3, 4, 3}));
    EXPECT_EQ(s.pending[2].name, "K4X_01B");

    // Id 140 acts as a stop request. With 0 ms the id is cleared in the same call, unlike
    // bgm_stop(0), which leaves it until the clock moves.
    s.bgm(140, 0);
    EXPECT_EQ(s.playing_bgm, -1);
    EXPECT_FALSE(s.streaming);
    EXPECT_EQ(s.pending.back().kind, 4);
    EXPECT_EQ(s.pending.back().ms, 0);
    // Only 5 and 9 count. 7 was replaced while it waited for the fade, so it never started.
    EXPECT_EQ(s.bgm_count, 2u);
}

TEST_F(Music, RefusedIdsAndLevels) {
    testing::internal::CaptureStderr();
    s.bgm(141, 300);
    s.bgm(200, 300);
    // -1 is ignored without a message, while other ids outside the table, such as -7 and 200, are
    // reported.
    s.bgm(-1, 300);
    s.bgm(-7, 300);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "sound: playBGM(141): BGM_RANDOM cannot set\nsound: playBGM(200): no such BGM\n"
              "sound: playBGM(-7): no such BGM\n");
    EXPECT_TRUE(s.pending.empty());
    EXPECT_EQ(s.playing_bgm, -1);

    // A level out of range becomes 2, the level already set, so nothing needs queueing.
    s.bgm_level(7);
    EXPECT_EQ(s.music_level, 2);
    EXPECT_TRUE(s.pending.empty()) << "level 2 was already set";
    s.bgm_level(0);
    ASSERT_EQ(kinds(s), (std::vector<int>{6}));
    EXPECT_EQ(s.pending[0].number, 0);
    EXPECT_FLOAT_EQ(bgm_level_gain(0), 0.0f);
    // Levels 1 and 3 lie 3.5 dB below and above level 2, so their gains are reciprocals: 0.6683 x
    // 1.4962 = 1.
    EXPECT_FLOAT_EQ(bgm_level_gain(1), 0.66834390f);
    EXPECT_FLOAT_EQ(bgm_level_gain(2), 1.0f);
    EXPECT_FLOAT_EQ(bgm_level_gain(3), 1.4962357f);
    EXPECT_FLOAT_EQ(bgm_level_gain(9), 1.0f);
}

// bgm_stop(0) ends the stream at once but leaves the id until the next frame of the clock.
TEST_F(Music, StopNowKeepsTheIdUntilTheNextFrame) {
    s.bgm(5, 0);
    s.bgm_stop(0);
    EXPECT_FALSE(s.streaming);
    EXPECT_EQ(s.playing_bgm, 5);
    // The id still reads 5 here, so this counts as asking for the music already playing, although
    // its stream has ended.
    s.bgm(5, 0);
    EXPECT_EQ(s.next_bgm, -1) << "the stopped id is ignored";
    // A different id is not lost: it waits as the next one, and the first clock step starts it.
    s.bgm(7, 0);
    EXPECT_EQ(s.next_bgm, 7);
    s.set_clock(1);
    EXPECT_EQ(s.playing_bgm, 7);
    // With nothing waiting, the same clock step just clears the id.
    s.bgm_stop(0);
    s.set_clock(2);
    EXPECT_EQ(s.playing_bgm, -1);
}

TEST_F(Music, KeepsThreeMusicFilesAndReportsMissingOnes) {
    const auto first = s.bgm_tone(5);
    s.bgm_tone(7);
    s.bgm_tone(9);
    EXPECT_EQ(s.bgm_tone(5), first) << "cached";
    // The fourth file pushes out the one loaded first. The cache hit on 5 just above did not renew
    // its place, so 5 goes and 7, 9 and 13 stay.
    s.bgm_tone(13);
    EXPECT_EQ(s.bgm_tones.count(5), 0u);
    EXPECT_EQ(s.bgm_loaded, (std::deque<int>{7, 9, 13}));
    // The file is rewritten with one channel instead of two, so the channel count tells a fresh
    // read from a cached tone.
    root.bgm(5, dc_tone(10, 1));
    const auto again = s.bgm_tone(5);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->channels, 1) << "read again from the file";
    EXPECT_EQ(first->channels, 2) << "a tone still held stays alive";

    testing::internal::CaptureStderr();
    // A start that fails must leave no id and no stream behind, or a later request for the same
    // music would be taken as already playing.
    s.bgm(20, 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "sound: BGM 20 VL6_08B: cannot read " + root.sound() + "/BGM/VL6_08B.nub\n");
    EXPECT_EQ(s.playing_bgm, -1);
    EXPECT_FALSE(s.streaming);
    // This file can be read but holds no tone, which gives a different message from a file that
    // cannot be read.
    test::write_nub(root.sound() + "/BGM", bgm_file(22), test::NubSpec{}, "BGM");
    testing::internal::CaptureStderr();
    s.bgm_tone(22);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "sound: BGM 22 VL6_10B: no tone\n");
}

// Only bank 2, SYSTEM, has a file; there is no RACE bank and no config.bin, so tests can provoke
// those messages. Its tones are a mono effect, a stereo loop and a four-channel effect.
class Effects : public testing::Test {
protected:
    void SetUp() override { root.bank("SYSTEM", {dc_tone(4800), dc_tone(600, 2, true), dc_tone(100, 4)}); }
    test::SoundRoot root;
};

TEST_F(Effects, RequestsBecomeCommands) {
    SysSound s;
    s.attach_device(true);
    testing::internal::CaptureStderr();
    s.se(1, 2);
    // A missing tone is reported at the first request only; the repeat below adds nothing to the
    // log.
    s.se(9, 2);
    s.se(9, 2);
    // Bank 8 and tone -1 are out of range: both requests are dropped without a message or a
    // command.
    s.se(0, 8);
    s.se(-1, 2);
    s.se_loop(0, 4, 2);
    // Loop slot 4 is already running, so the second start queues nothing and is not counted.
    s.se_loop(0, 4, 2);
    s.se_loop_stop(4);
    s.se_loop_stop(8);
    // The unreadable RACE file is reported once for the bank, but each tone asked from it still
    // gets its own line.
    s.se(0, 3);
    s.se(1, 3);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log, "sound: no output modes in data/sound/config.bin: the menus' sounds in the stereo layout\n"
                   "sound: no tone 9 in bank SYSTEM\n"
                   "sound: cannot read " + root.sound() + "/RACE.nub\n"
                   "sound: no tone 0 in bank RACE\nsound: no tone 1 in bank RACE\n");
    ASSERT_EQ(kinds(s), (std::vector<int>{0, 1, 2, 2}));
    EXPECT_EQ(s.pending[0].name, "SYSTEM 1");
    EXPECT_EQ(s.pending[1].number, 4);
    EXPECT_EQ(s.pending[1].name, "SYSTEM 0");
    EXPECT_EQ(s.pending[3].number, 8) << "a loop never started is still stopped";
    EXPECT_EQ(s.se_count, 1u);
    EXPECT_EQ(s.loop_count, 1u);
    // The three entries are tones 1, 9 and 0. The entry for 9 records its absence, which keeps the
    // log to one line.
    EXPECT_EQ(s.tones[2].size(), 3u) << "a missing tone is remembered";
    s.se_loop(0, 4, 2);
    EXPECT_EQ(s.loop_count, 2u) << "a stopped loop starts again";
}

TEST_F(Effects, WithoutADeviceOnlyTheCountersMove) {
    SysSound s;
    s.se(0, 2);
    s.se(0, 2);
    s.bgm_level(1);
    EXPECT_TRUE(s.pending.empty());
    EXPECT_EQ(s.music_level, 1);
    // The BGM figure is still x0.600 after level 1 was chosen, so the level's gain is not part of
    // it.
    EXPECT_EQ(s.summary(), "ui sound: 2 SE, 0 SE loops, 0 BGM starts (SE x1.00, BGM x0.600)");
    s.recording = true;
    s.se(0, 2);
    EXPECT_EQ(s.record.size(), 1u) << "recorded even without a device";

    // A disabled service ignores everything, even the clock, which stays at 0 although a device
    // was attached.
    SysSound off;
    off.enabled = false;
    off.attach_device(true);
    off.se(0, 2);
    off.bgm(5, 0);
    off.set_clock(3);
    EXPECT_TRUE(off.pending.empty());
    EXPECT_EQ(off.se_count, 0u);
    EXPECT_EQ(off.clock, 0);
}

// The stereo layout: one channel to both fronts, two channels left and right, more channels 1/n on both.
TEST_F(Effects, StereoAndSixSpeakerLayouts) {
    SysSound s;
    s.arcade_layout = false;
    // Rows are the tone's channels and columns the speakers, with 0 and 1 the front left and
    // right.
    float g[8][6];
    const auto mono = s.tone(2, 0), two = s.tone(2, 1), four = s.tone(2, 2);
    EXPECT_EQ(s.layout_speakers(*mono, false, g), 0);
    EXPECT_EQ(g[0][0], 1.0f);
    EXPECT_EQ(g[0][1], 1.0f);
    s.layout_speakers(*two, false, g);
    EXPECT_EQ(g[0][0], 1.0f);
    EXPECT_EQ(g[0][1], 0.0f);
    EXPECT_EQ(g[1][1], 1.0f);
    s.layout_speakers(*four, false, g);
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(g[c][0], 0.25f);
        EXPECT_EQ(g[c][1], 0.25f);
        EXPECT_EQ(g[c][4], 0.0f);
    }

    // With config.bin's six-speaker layout a centred mono tone of focus 0 sounds on all four corners.
    root.file("config.bin", test::sound_config_bytes({{{-30, 30, 0, 0, -30, 30}, {-30, 30, 0, 0, -30, 30},
                                                       {-30, 30, 0, 0, -30, 30}, {-30, 30, 0, 0, -30, 30},
                                                       {-30, 30, 0, 0, -110, 110}}}));
    // Made after config.bin is written, so it takes the six-speaker layout. The tones come from
    // the other service, since the layout depends only on the tone passed in.
    SysSound six;
    EXPECT_EQ(six.layout_speakers(*mono, false, g), 1);
    // Four corners at 0.5 each keep the total power at 4 x 0.25 = 1.
    for (int sp : {0, 1, 4, 5}) EXPECT_NEAR(g[0][sp], 0.5f, 1e-6) << sp;
    EXPECT_EQ(g[0][2], 0.0f);
    // The four-channel call above left 0.25 in this cell, so the check proves that each call
    // clears the rows it does not use.
    EXPECT_EQ(g[1][0], 0.0f) << "rows beyond the tone's channels stay 0";
    EXPECT_EQ(six.layout_speakers(*two, true, g), 1);
    EXPECT_FLOAT_EQ(g[0][0], 1.0f) << "a stream's left channel exactly at the left speaker";
    EXPECT_FLOAT_EQ(g[0][1], 0.0f);
    EXPECT_FLOAT_EQ(g[1][1], 1.0f);
}

// The stereo layout puts a mono tone on both fronts at gain 1, which keeps expected levels simple:
// default tones give 0.5 and BGM 7, written at 8192, gives 0.25.
class Render : public testing::Test {
protected:
    void SetUp() override {
        root.bank("SYSTEM", {dc_tone(4800), dc_tone(64, 1, true), dc_tone(100)});
        root.bgm(5, dc_tone(2000, 2, true));
        root.bgm(7, dc_tone(3000, 1, true, 8192));
        s.arcade_layout = false;
        s.attach_device(true);
        s.set_clock(0);
    }
    test::SoundRoot root;
    SysSound s;
};

TEST_F(Render, EffectsWithTheUserAndMasterGains) {
    {
        // The audio callback reads these gains too, so they are changed only under the service's
        // mutex.
        std::lock_guard<std::mutex> lock(s.mutex);
        s.se_user = 0.5f;
        s.master_gain = 0.5f;
    }
    s.se_loop(1, 0, 2);
    auto out = pull(s, 512);
    EXPECT_FLOAT_EQ(out[2 * 511], 0.5f * 0.5f * 0.5f);
    EXPECT_FLOAT_EQ(out[2 * 511 + 1], 0.5f * 0.5f * 0.5f);
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.se_user = 0.25f;
    }
    out = pull(s, 256);
    EXPECT_FLOAT_EQ(out[2 * 255], 0.5f * 0.25f * 0.5f) << "running voices take the new gain in the next block";
    s.se_loop_stop(0);
    // The block in which the stop takes effect is not checked; the next one must be silent, with
    // the loop's slot empty.
    pull(s, 256);
    out = pull(s, 256);
    EXPECT_EQ(out[2 * 255], 0.0f);
    EXPECT_EQ(s.main_sys().loop(0), nullptr);
}

TEST_F(Render, MusicFadesBlockByBlock) {
    s.bgm(5, 0);
    auto out = pull(s, 512);
    const float full = 0.5f * 0.6005f;
    EXPECT_FLOAT_EQ(out[2 * 511], full);
    s.bgm_stop(20);  // 20 / 5.333 ms: three blocks
    // Level at the end of each block. The first block still ends at full, and the counter reaches
    // 0 one block before the last audible one, so 1/3 appears twice before silence.
    const float after[] = {full, full * 2 / 3, full / 3, full / 3, 0};
    const int blocks_left[] = {2, 1, 0, 0, 0};
    for (int b = 0; b < 5; ++b) {
        out = pull(s, 256);
        EXPECT_NEAR(out[2 * 255], after[b], 1e-6) << "block " << b;
        EXPECT_EQ(s.main_sys().fade_blocks(), blocks_left[b]) << "block " << b;
    }
    EXPECT_EQ(s.main_sys().bgm().id, -1);

    // A new start during a fade replaces the voice at full gain; a second fade does not change the first.
    s.set_clock(10);
    s.bgm(7, 0);
    pull(s, 512);
    s.set_clock(11);
    s.bgm_stop(100);
    pull(s, 256);
    const int left = s.main_sys().fade_blocks();
    // 100 / 5.333 gives 18 whole blocks, and one has been rendered.
    EXPECT_EQ(left, 17);
    // These commands go straight to the mixer, because the caller's side would hold back a new
    // start until the fade ended and never produce this order.
    SysSound::Cmd fade;
    fade.kind = 4;
    fade.ms = 500;
    s.main_sys().apply(fade);
    EXPECT_EQ(s.main_sys().fade_blocks(), left) << "a running fade is not changed";
    SysSound::Cmd restart;
    restart.kind = 3;
    restart.tone = s.bgm_tone(5);
    restart.name = "SYS_05_2B";
    s.layout_speakers(*restart.tone, true, restart.gains);
    s.main_sys().apply(restart);
    EXPECT_EQ(s.main_sys().fade_gain(), 1.0f);
    EXPECT_EQ(s.main_sys().fade_blocks(), 0);
    out = pull(s, 512);
    EXPECT_FLOAT_EQ(out[2 * 511], full);
    SysSound::Cmd cut;
    cut.kind = 4;
    cut.ms = 5;  // under one block: at once
    s.main_sys().apply(cut);
    EXPECT_EQ(s.main_sys().bgm().id, -1);
}

TEST_F(Render, MusicLevelAndStreamsWithoutEnd) {
    s.bgm(7, 0);
    s.bgm_level(1);
    // 3000 frames of music loop through a 14.7 s ring in chunks; after many loops it still plays.
    pull(s, 1024);
    const float level = 0.25f * 0.6005f * 0.66834390f;
    // 40 x 1024 = 40960 frames, more than 13 passes through the 3000-frame tone, so a gap at a
    // loop point would show up as a wrong sample.
    for (int i = 0; i < 40; ++i) {
        const auto out = pull(s, 1024);
        for (int k = 0; k < 1024; ++k) ASSERT_NEAR(out[2 * k], level, 1e-6) << "no gap at buffer " << i << " frame " << k;
    }
    EXPECT_GE(s.main_sys().bgm().id, 0);
    EXPECT_FALSE(s.main_sys().stream_ended());

    // A tone without loop is handed over whole, then released when it has played.
    root.bgm(9, dc_tone(5000, 1, false));
    s.bgm(9, 0);
    // 7 was still playing, so 9 waits for this clock step. The eight pulls then render 8192
    // frames, beyond the tone's 5000.
    s.set_clock(1);
    for (int i = 0; i < 8; ++i) pull(s, 1024);
    EXPECT_TRUE(s.main_sys().stream_ended());
    EXPECT_EQ(s.main_sys().bgm().id, -1);
}

TEST_F(Render, PausedOutputPlaysOnlyEffects) {
    s.se(0, 2);
    s.bgm(5, 0);
    s.se_loop(1, 3, 2);
    std::vector<float> out(2 * 512);
    s.pull_paused(out.data(), 512, 48000);
    EXPECT_FLOAT_EQ(out[2 * 511], 0.5f) << "the effect, alone";
    // The effect was queued first and has been taken out; the other two stay queued for the first
    // normal pull.
    ASSERT_EQ(kinds(s), (std::vector<int>{3, 1})) << "music and loop wait, in their order";
    EXPECT_EQ(s.main_sys().bgm().id, -1);
    EXPECT_TRUE(s.pause_sys().has_effects());

    out = pull(s, 512);
    EXPECT_TRUE(s.pending.empty());
    // The effect lasts 4800 frames, so it carries on from its own mixer after the pause. The sum,
    // 1.30025, also shows that the output is not clipped at 1.
    EXPECT_GE(s.main_sys().bgm().id, 0);
    // Pause effect + loop + music.
    EXPECT_NEAR(out[2 * 511], 0.5f + 0.5f + 0.5f * 0.6005f, 1e-6);
}

TEST_F(Render, RaceEngineSeesEveryBlockAndTheOutput) {
    auto engine = std::make_shared<DriveSound>();
    s.se(0, 2);
    const auto out = pull(s, 1024, engine.get());
    EXPECT_EQ(engine->live_mixer(), &s.main_mixer());
    EXPECT_EQ(engine->live_generation(), s.generation());
    const DriveSound::Stats st = engine->device_stats();
    // 1024 frames are rendered in blocks of 256, and the engine is called for each of the 4.
    EXPECT_EQ(st.blocks, 4u);
    EXPECT_EQ(st.samples_out, 1024u);
    EXPECT_FLOAT_EQ(st.peak, 0.5f);
    s.device_detach(engine.get());
    EXPECT_EQ(engine->live_mixer(), nullptr);

    const uint64_t before = s.generation();
    s.se(0, 2);
    // Attaching again starts a new generation with an empty queue. The first effect had played
    // only 1024 of its 4800 frames, so silence below proves that it was cut off.
    s.attach_device(true);
    EXPECT_EQ(s.generation(), before + 1);
    EXPECT_TRUE(s.pending.empty()) << "queued commands are dropped";
    const auto silent = pull(s, 256);
    for (float v : silent) ASSERT_EQ(v, 0.0f) << "every voice stopped";
}

// The audio thread never waits for the queue: while another thread holds it, the buffer renders with
// what the mixer has and the commands wait for the next buffer.
TEST_F(Render, BusyQueueDefersCommandsInsteadOfWaiting) {
    s.se_loop(1, 0, 2);
    std::atomic<bool> held{false}, done{false};
    std::thread holder([&] {
        std::lock_guard<std::mutex> lock(s.mutex);
        held = true;
        while (!done) std::this_thread::yield();
    });
    while (!held) std::this_thread::yield();
    // If this call waited for the mutex, the test would hang, because the holder lets go only
    // after done is set on the next line.
    auto out = pull(s, 256);
    done = true;
    holder.join();
    EXPECT_EQ(s.deferred_buffers(), 1u);
    EXPECT_EQ(out[2 * 255], 0.0f);
    // The deferred loop start is still queued and takes effect now.
    out = pull(s, 256);
    EXPECT_FLOAT_EQ(out[2 * 255], 0.5f);
}

// NaN gains from outside silence the output instead of poisoning the mixer.
TEST_F(Render, NonFiniteGainsAreSilence) {
    s.se_loop(1, 0, 2);
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.se_user = std::nanf("");
    }
    auto out = pull(s, 512);
    for (float v : out) ASSERT_EQ(v, 0.0f);
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.se_user = 1;
        // Infinity needs its own case: unlike NaN it can pass a simple comparison, and multiplied
        // by a zero sample it gives NaN.
        s.master_gain = INFINITY;
    }
    out = pull(s, 256);
    for (float v : out) ASSERT_EQ(v, 0.0f);
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.master_gain = 1;
    }
    // The loop was never restarted, so hearing 0.5 again shows that the voice outlived both bad
    // gains with its state intact.
    out = pull(s, 512);
    EXPECT_FLOAT_EQ(out[2 * 511], 0.5f);
}

}  // namespace
}  // namespace vl::audio
