// The WAV writer and the offline render of a recorded run.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "audio/drive_sound.h"
#include "audio/sound_capture.h"
#include "audio/sys_sound.h"
#include "sound_root.h"

namespace vl::audio {
namespace {

// Copying the bytes avoids an unaligned read. They are taken in the host's order, which matches
// the file's on a little-endian machine. The caller makes sure that four bytes exist at the
// offset.
uint32_t le32(const std::string& b, size_t at) {
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
uint16_t le16(const std::string& b, size_t at) {
    uint16_t v;
    std::memcpy(&v, b.data() + at, 2);
    return v;
}

// Six samples of 2 bytes follow a 44-byte header, 56 bytes in all; the RIFF size leaves out the
// first 8, giving 48. The byte rate is 48000 * 2 channels * 2 bytes. The target folders do not
// exist yet, so the writer has to create them.
TEST(WriteWav, HeaderSamplesAndSummary) {
    test::TempDir dir;
    const std::string path = dir.file("deep/er/out.wav");
    std::string summary;
    ASSERT_TRUE(write_wav16(path, {0.0f, 0.5f, -0.5f, 1.5f, -1.0f, NAN}, 48000, 2, &summary));
    const auto bytes = test::read_text(path);
    ASSERT_TRUE(bytes);
    const std::string& b = *bytes;
    ASSERT_EQ(b.size(), 56u);
    EXPECT_EQ(b.substr(0, 4), "RIFF");
    EXPECT_EQ(le32(b, 4), 48u);
    EXPECT_EQ(b.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(le32(b, 16), 16u);
    EXPECT_EQ(le16(b, 20), 1);
    EXPECT_EQ(le16(b, 22), 2);
    EXPECT_EQ(le32(b, 24), 48000u);
    EXPECT_EQ(le32(b, 28), 192000u);
    EXPECT_EQ(le16(b, 32), 4);
    EXPECT_EQ(le16(b, 34), 16);
    EXPECT_EQ(b.substr(36, 4), "data");
    EXPECT_EQ(le32(b, 40), 12u);
    // Samples are scaled by 32767 and rounded: 0.5 gives 16383.5, stored as 16384. 1.5 is clamped
    // to full scale and NAN becomes silence. The peak is taken before clamping, and -1.0 does not
    // count as clipped.
    const int16_t want[6] = {0, 16384, -16384, 32767, -32767, 0};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(static_cast<int16_t>(le16(b, 44 + 2 * i)), want[i]) << i;
    // RMS over the clamped samples: (0.25 + 0.25 + 1 + 1) / 6.
    EXPECT_EQ(summary, "0.00 s at 48000 Hz, peak 1.500, RMS 0.6455 (-3.8 dBFS), 1 samples clipped");

    // With no samples the file is the bare header, and -999.0 stands in for the logarithm of zero.
    ASSERT_TRUE(write_wav16(dir.file("empty.wav"), {}, 48000, 2, &summary));
    EXPECT_EQ(test::read_text(dir.file("empty.wav"))->size(), 44u);
    EXPECT_EQ(summary, "0.00 s at 48000 Hz, peak 0.000, RMS 0.0000 (-999.0 dBFS), 0 samples clipped");
    // 96000 samples in two channels are 48000 per channel, one second.
    std::vector<float> second(96000, 0.25f);
    ASSERT_TRUE(write_wav16(dir.file("one.wav"), second, 48000, 2, &summary));
    EXPECT_EQ(summary, "1.00 s at 48000 Hz, peak 0.250, RMS 0.2500 (-12.0 dBFS), 0 samples clipped");

    test::write_text(dir.file("blocker"), "x");
    EXPECT_FALSE(write_wav16(dir.file("blocker/out.wav"), {0.1f}, 48000, 1)) << "a file where a folder must be";
}

class Capture : public testing::Test {
protected:
    void SetUp() override {
        root.bank("SYSTEM", {test::dc_tone(64, 1, true), test::dc_tone(48000, 1, false, 8192)});
        s.arcade_layout = false;
        // Without recording, race_add refuses engines, as the idle sound in GainsAndRaceEngines
        // shows.
        s.recording = true;
    }
    test::SoundRoot root;
    SysSound s;
};

// A logic frame is 1/60 s, so 48000 Hz gives 800 samples per channel and 44100 Hz gives 735. At
// 22050 Hz the share is 367.5; the cut is made on the running total, so the halves do not add up
// to a drift. Each render replaces what out held.
TEST_F(Capture, FramesPerLogicFrameAtEachRate) {
    std::vector<float> out;
    s.render(out, 48000, 0, 10);
    EXPECT_EQ(out.size(), 2u * 8000);
    s.render(out, 44100, 0, 10);
    EXPECT_EQ(out.size(), 2u * 7350);
    s.render(out, 22050, 0, 1);
    EXPECT_EQ(out.size(), 2u * 367);
    s.render(out, 22050, 0, 2);
    EXPECT_EQ(out.size(), 2u * 735) << "367, then 368";
    for (float v : out) ASSERT_EQ(v, 0.0f) << "an empty recording is silence";
}

// A command recorded at frame 10 sounds from the first sample of a render that starts at frame 20, and the
// samples of frame 20 begin on a block boundary (the trace says how many blocks came before).
TEST_F(Capture, EarlierCommandsAndBlockAlignment) {
    // The clock set here stamps the commands that follow, which is how a render knows the frame
    // each belongs to.
    s.set_clock(10);
    s.se_loop(0, 1, 2);
    test::TempDir dir;
    test::ScopedEnv trace("VL_MIX_LOG", dir.file("mix.log"));
    std::vector<float> out;
    s.render(out, 48000, 20, 22);
    ASSERT_EQ(out.size(), 2u * 1600);
    EXPECT_EQ(out[0], 0.5f);
    EXPECT_EQ(out[2 * 1599 + 1], 0.5f);
    const std::string log = *test::read_text(dir.file("mix.log"));
    // 8,000 + 192 = 8,192 samples, which is 32 blocks of 256.
    EXPECT_EQ(log.substr(0, 5), "W 32\n") << "8,000 samples of frames 10 to 19 plus 192 skipped: 32 blocks";
    EXPECT_NE(log.find("sub 0 SYSTEM 0 0 64\n"), std::string::npos);

    std::vector<float> again;
    s.render(again, 48000, 20, 22);
    EXPECT_EQ(again, out) << "every render starts afresh";
}

TEST_F(Capture, SameFrameCommandsInRecordedOrder) {
    s.set_clock(5);
    s.se_loop(0, 1, 2);
    s.se_loop_stop(1);
    std::vector<float> out;
    s.render(out, 48000, 6, 7);
    for (float v : out) ASSERT_EQ(v, 0.0f) << "started, then stopped";

    // The same two calls in the other order must sound, which shows that the silence above came
    // from the order of the calls and not from a stop that wins within a frame.
    SysSound other;
    other.arcade_layout = false;
    other.recording = true;
    other.set_clock(5);
    other.se_loop_stop(1);
    other.se_loop(0, 1, 2);
    other.render(out, 48000, 6, 7);
    EXPECT_EQ(out[0], 0.5f) << "stopped, then started";
}

TEST_F(Capture, GainsAndRaceEngines) {
    s.se_user = 0.1f;  // the user's volume is not part of a capture
    s.se_gain = 0.5f;
    s.master_gain = 0.5f;
    s.se_loop(0, 1, 2);
    std::vector<float> out;
    s.render(out, 48000, 1, 2);
    // The loop's own level of 0.5 times se_gain times master_gain gives 0.125; with se_user
    // applied it would be 0.0125.
    EXPECT_EQ(out[0], 0.5f * 0.5f * 0.5f);

    SysSound idle;
    EXPECT_EQ(idle.race_add(std::make_shared<DriveSound>()), -1) << "not recording";
    EXPECT_EQ(s.race_add(nullptr), -1);
    auto engine = std::make_shared<DriveSound>();
    EXPECT_EQ(s.race_add(engine), 0);
    const size_t before = s.record.size();
    // Index 1 is one past the only engine, and -1 is what race_add returns on refusal. Steps for
    // either are dropped without a record.
    s.race_step(1, 40, 3);
    s.race_step(-1, 40, 3);
    EXPECT_EQ(s.record.size(), before);
    s.race_step(0, 40, 3);
    ASSERT_EQ(s.record.size(), before + 1);
    EXPECT_EQ(s.record.back().kind, 5);
    EXPECT_EQ(s.record.back().clock, 40);
    EXPECT_EQ(s.record.back().number, 3);
    // A recorded step also moves the end of the recording up to its own frame.
    EXPECT_EQ(s.max_clock, 40);
    s.render(out, 48000, 39, 41);
    EXPECT_EQ(out.size(), 2u * 1600);
    EXPECT_EQ(out[0], 0.5f * 0.5f * 0.5f) << "race commands do not reach the effect mixer";
}

}  // namespace
}  // namespace vl::audio
