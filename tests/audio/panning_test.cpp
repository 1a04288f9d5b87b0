// Speaker panning, the 3D model from written config_3d.bin / config.bin files, 2D placement and the fold.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "audio/panning.h"
#include "sound_root.h"

namespace vl::audio {
namespace {

constexpr float kRoot2 = 0.70710677f;

// Angles are in degrees, positive to the right, in the order front left, front right, centre, low
// frequency, rear left, rear right. The gains use the same order.
Nu3dSpeakers layout(std::array<int, 6> angles) {
    Nu3dSpeakers s;
    s.setup(angles.data());
    return s;
}
// The rears share the fronts' angles here, which leaves the side segments with no width; kSix
// below moves them out to 110 degrees.
const Nu3dSpeakers kStereo = layout({-30, 30, 0, 0, -30, 30});
const Nu3dSpeakers kSix = layout({-30, 30, 0, 0, -110, 110});

struct PanCase {
    const char* what;
    const Nu3dSpeakers* speakers;
    float angle, focus, center;
    std::array<float, 6> gains;
};

TEST(Pan, ConstantPowerAcrossTheSegments) {
    const float h = 0.5f;  // 0.7071 squared: equal power on a pair
    // Behind the stereo pair the arc from 30 round to -30 degrees spans 300. An angle of 90 lies
    // 60 degrees into it, a fifth of the way, so the near right side gets sin 72 and the far left
    // side sin 18.
    const float sin72 = std::sin(0.4f * M_PI), sin18 = std::sin(0.1f * M_PI);
    const float minus3db = std::pow(10.0f, -3.0f / 20.0f);
    // Unless rears are folded in, the squares of a row's gains add up to 1: half in the centre
    // gives 0.25 + 0.25 + 0.5.
    const PanCase cases[] = {
        {"ahead, stereo", &kStereo, 0, 1, 0, {kRoot2, kRoot2, 0, 0, 0, 0}},
        {"ahead, six", &kSix, 0, 1, 0, {kRoot2, kRoot2, 0, 0, 0, 0}},
        {"behind, six", &kSix, 180, 1, 0, {0, 0, 0, 0, kRoot2, kRoot2}},
        {"on the right speaker", &kSix, 30, 1, 0, {0, 1, 0, 0, 0, 0}},
        {"middle of the right", &kSix, 70, 1, 0, {0, kRoot2, 0, 0, 0, kRoot2}},
        {"left rear speaker", &kSix, -110, 1, 0, {0, 0, 0, 0, 1, 0}},
        {"focus 0: the segment's middle on both pairs", &kSix, 10, 0, 0, {h, h, 0, 0, h, h}},
        {"negative focus mirrors ahead to behind", &kSix, 0, -1, 0, {0, 0, 0, 0, kRoot2, kRoot2}},
        {"angles wrap", &kSix, 720 + 30, 1, 0, {0, 1, 0, 0, 0, 0}},
        {"all in the centre", &kSix, 0, 1, 1, {0, 0, 1, 0, 0, 0}},
        {"half in the centre", &kSix, 0, 1, 0.5f, {h, h, kRoot2, 0, 0, 0}},
        // Stereo has its rears on the fronts' angles: the rear share folds in at -3 dB.
        {"right, stereo: rears folded", &kStereo, 90, 1, 0, {sin18 * minus3db, sin72 * minus3db, 0, 0, 0, 0}},
        {"centre ignored when folded", &kStereo, 0, 1, 1, {kRoot2, kRoot2, 0, 0, 0, 0}},
    };
    for (const PanCase& c : cases) {
        float g[6];
        // g starts uninitialised, so pan has to write all six gains, the zeros included.
        c.speakers->pan(c.angle, c.focus, c.center, g);
        for (int i = 0; i < 6; ++i) EXPECT_NEAR(g[i], c.gains[i], 2e-6) << c.what << ", speaker " << i;
    }
    // An unconfigured layout sends everything to the front pair.
    float g[6];
    EXPECT_FLOAT_EQ(layout({0, 0, 0, 0, 0, 0}).pan(123, 1, 1, g), kRoot2);
    EXPECT_EQ(g[0], kRoot2);
    EXPECT_EQ(g[1], kRoot2);
    EXPECT_EQ(g[4], 0.0f);
}

TEST(Pan, LinearShares) {
    EXPECT_FLOAT_EQ(kSix.pair(0, 0, 0), 0.5f);
    // The arguments are segment, speaker and angle. The front segment runs from -30 to 30, so 15
    // lies 45 of 60 degrees along it and the right speaker's share is 0.75.
    EXPECT_FLOAT_EQ(kSix.pair(0, 1, 15), 0.75f);
    EXPECT_FLOAT_EQ(kSix.pair(2, 5, 110), 1.0f);
    EXPECT_EQ(kSix.pair(0, 4, 0), 0.0f) << "speaker of another segment";
    EXPECT_EQ(kSix.pair(7, 0, 0), 0.0f);
    EXPECT_EQ(kStereo.pair(1, 1, 30), 0.0f) << "zero-width segment";
    EXPECT_FLOAT_EQ(wrap360(-30), 330);
    EXPECT_FLOAT_EQ(wrap360(360.5f), 0.5f);
    // Whole turns come out as 0, not 360, and NaN becomes 0 instead of being passed on.
    EXPECT_EQ(wrap360(-360), 0.0f);
    EXPECT_EQ(wrap360(NAN), 0.0f);
}

// A 3D table of two source types: type 0 fades by 6 dB per 10 units; type 1 has a focus distance.
test::Sound3dSpec table() {
    test::Sound3dSpec spec;
    spec.types.resize(2);
    for (int t = 0; t < 2; ++t)
        for (int p = 0; p < 10; ++p) {
            const float d = 10.0f * p;
            // In order: distance, volume dB, reverb dB, low-frequency dB, low-pass, high-pass and
            // a seventh value. -6.0206 dB halves the level, so the volume at 0, 10, 20 and 30
            // units is 1, 0.5, 0.25 and 0.125.
            spec.types[t].points[p] = {d, -6.0206f * p, -20.0f - p, 0.0f, 1.0f - 0.1f * p, 0.5f, 7.0f};
        }
    // Type 1 keeps about -54 dB at its last point, so it still sounds however far away the source
    // is.
    spec.types[0].points[9][1] = -90;  // silent at the last point
    spec.types[1].focus_distance = -40;
    return spec;
}

TEST(Nu3d, LoadsTheTableAndTheLayouts) {
    test::SoundRoot root;
    root.file("config_3d.bin", test::sound_3d_bytes(table()));
    Nu3d n;
    ASSERT_TRUE(n.load(root.sound() + "/config_3d.bin", ""));
    EXPECT_EQ(n.type_count, 2);
    // Loading turns the volume and low-frequency columns into linear factors but leaves the reverb
    // column in dB, so code that reads the points must not convert the first two again.
    EXPECT_FLOAT_EQ(n.types[0].points[0][1], 1.0f) << "0 dB";
    EXPECT_NEAR(n.types[0].points[1][1], 0.5f, 1e-4) << "-6 dB";
    EXPECT_EQ(n.types[0].points[9][1], 0.0f) << "-90 dB is silence";
    EXPECT_FLOAT_EQ(n.types[0].points[3][3], 1.0f) << "low-frequency dB made linear too";
    EXPECT_FLOAT_EQ(n.types[0].points[3][2], -23.0f) << "reverb dB kept";
    EXPECT_FLOAT_EQ(n.types[1].focus_distance, -40);

    const std::array<int32_t, 6> stereo{-45, 45, 0, 0, -45, 45}, six{-30, 30, 0, 0, -120, 120}, other{};
    // The stereo layout comes from the second entry and the six-speaker layout from the fifth; the
    // all-zero ones only fill the places between.
    root.file("config.bin", test::sound_config_bytes({{other, stereo, other, other, six}}));
    EXPECT_TRUE(n.load_speakers(root.sound() + "/config.bin"));
    EXPECT_EQ(n.stereo_layout.angles()[0], -45);
    EXPECT_EQ(n.six_layout.angles()[4], -120);
    // With two entries the call returns false, yet the stereo layout is applied and the
    // six-speaker one falls from -120 back to its default. A false result therefore doesn't mean
    // that nothing was loaded.
    root.file("config.bin", test::sound_config_bytes({{other, stereo}}));
    EXPECT_FALSE(n.load_speakers(root.sound() + "/config.bin")) << "no six-speaker layout in the file";
    EXPECT_EQ(n.stereo_layout.angles()[0], -45);
    EXPECT_EQ(n.six_layout.angles()[4], -110) << "default kept";
    test::Bytes bad = test::sound_config_bytes({{other, stereo, other, other, six}});
    // A wrong first byte rejects the whole file, and the stereo layout goes from -45 back to -30:
    // a failed load restores the defaults, not the last good values.
    bad[0] = 'x';
    root.file("config.bin", bad);
    EXPECT_FALSE(n.load_speakers(root.sound() + "/config.bin"));
    EXPECT_EQ(n.stereo_layout.angles()[0], -30);
    EXPECT_FALSE(n.load_speakers(""));
}

TEST(Nu3d, RefusesDamagedTables) {
    test::SoundRoot root;
    const std::string path = root.sound() + "/config_3d.bin";
    struct Case {
        const char* what;
        std::function<void(test::Sound3dSpec&)> edit;
    };
    // Each edit breaks one header property. The short case announces three types while the table
    // fills in only two.
    const Case cases[] = {
        {"magic", [](test::Sound3dSpec& s) { s.magic = {1, 2, 4}; }},
        {"no types", [](test::Sound3dSpec& s) { s.count = 0; }},
        {"33 types", [](test::Sound3dSpec& s) { s.count = 33; }},
        {"stride", [](test::Sound3dSpec& s) { s.stride = 303; }},
        {"short", [](test::Sound3dSpec& s) { s.count = 3; }},
    };
    for (const Case& c : cases) {
        root.file("config_3d.bin", test::sound_3d_bytes(table()));
        Nu3d n;
        // A good load comes first, so the refused one has to clear the loaded flag and can't pass
        // just because it was never set.
        ASSERT_TRUE(n.load(path, ""));
        test::Sound3dSpec spec = table();
        c.edit(spec);
        root.file("config_3d.bin", test::sound_3d_bytes(spec));
        EXPECT_FALSE(n.load(path, "")) << c.what;
        EXPECT_FALSE(n.loaded) << c.what;
    }
    // Header values that would divide by zero or invert the Doppler range fall back to usable ones.
    test::Sound3dSpec zero = table();
    zero.distance_scale = 0;
    zero.sound_speed = -340;
    zero.doppler_limit = 0.5f;
    root.file("config_3d.bin", test::sound_3d_bytes(zero));
    Nu3d z;
    ASSERT_TRUE(z.load(path, ""));
    EXPECT_EQ(z.distance_scale, 1.0f);
    EXPECT_EQ(z.sound_speed, 340.0f);
    EXPECT_EQ(z.doppler_limit, 1.0f);
    Nu3dListener l;
    Nu3dSource src;
    src.position[2] = -15;
    src.velocity[2] = -2;
    // The source moves away at speed 2, but a limit of 1 leaves the Doppler factor no range other
    // than 1.
    const Nu3d::Param p = z.param(l, src, 0, 1, 0);
    EXPECT_FLOAT_EQ(p.distance, 15);
    EXPECT_EQ(p.doppler, 1.0f);

    root.file("config_3d.bin", test::Bytes(31, 0));
    Nu3d n;
    EXPECT_FALSE(n.load(path, ""));
    // Null is accepted for the distance and zone outputs, and without a table the answer is volume
    // 0.
    EXPECT_EQ(n.volume(0, 1, nullptr, nullptr), 0.0f) << "nothing loaded";
}

class Placement : public testing::Test {
protected:
    void SetUp() override {
        root.file("config_3d.bin", test::sound_3d_bytes(table()));
        ASSERT_TRUE(n.load(root.sound() + "/config_3d.bin", ""));
    }
    // The source stands still and has no centre share, so results from here depend only on
    // position, type and focus.
    Nu3d::Param at(float x, float y, float z, int type = 0, float focus = 1) {
        Nu3dSource s;
        s.position[0] = x, s.position[1] = y, s.position[2] = z;
        return n.param(listener, s, type, focus, 0);
    }
    test::SoundRoot root;
    Nu3d n;
    Nu3dListener listener;  // at the origin, looking down -z
};

TEST_F(Placement, VolumeByDistance) {
    float d;
    int zone;
    // The second argument is the squared distance; the output d holds its root. The zone is the
    // index of the first point farther away than the source: point 2, at 20 units, for a distance
    // of 15.
    EXPECT_NEAR(n.volume(0, 15.0f * 15.0f, &d, &zone), 0.375f, 1e-4) << "halfway between 0.5 at 10 and 0.25 at 20";
    EXPECT_EQ(zone, 2);
    EXPECT_FLOAT_EQ(d, 15);
    EXPECT_FLOAT_EQ(n.volume(0, 0, &d, &zone), 1.0f);
    EXPECT_EQ(zone, 1) << "the first point's distance 0 is not beyond 0";
    // 1e6 is the square of 1000 units, past the last point at 90. The last point's volume holds
    // from there on, and the zone equals the number of points.
    EXPECT_EQ(n.volume(0, 1e6f, &d, &zone), 0.0f) << "beyond the last point, which is silent";
    EXPECT_EQ(zone, 10);
    EXPECT_GT(n.volume(1, 1e6f, nullptr, nullptr), 0.0f);
    EXPECT_EQ(n.volume(2, 1, nullptr, nullptr), 0.0f) << "type out of range";
}

TEST_F(Placement, DirectionFocusAndCurves) {
    struct Case {
        float x, z, azimuth;
    };
    for (const Case& c : {Case{0, -10, 0}, Case{10, 0, 90}, Case{-10, 0, -90}, Case{0, 10, 180}, Case{5, -5, 45}}) {
        const Nu3d::Param p = at(c.x, 0, c.z);
        EXPECT_TRUE(p.valid);
        // Straight behind may come out as 180 or -180, which is the same direction, so only the
        // size is compared there and the sign is checked for the other cases.
        EXPECT_NEAR(std::fabs(p.azimuth), std::fabs(c.azimuth), 1e-4) << c.x << "," << c.z;
        if (c.azimuth != 180) {
            EXPECT_NEAR(p.azimuth, c.azimuth, 1e-4);
        }
    }
    const Nu3d::Param ahead = at(0, 0, -15);
    EXPECT_FLOAT_EQ(ahead.distance, 15);
    EXPECT_NEAR(ahead.volume_db, 20 * std::log10(ahead.volume), 1e-5);
    // 15 units is halfway between points 1 and 2: reverb -21 and -22 give -21.5, low-pass 0.9 and
    // 0.8 give 0.85.
    EXPECT_NEAR(ahead.reverb_db, -21.5f, 1e-5);
    EXPECT_NEAR(ahead.lpf, 0.85f, 1e-5);
    EXPECT_FLOAT_EQ(ahead.hpf, 0.5f);
    EXPECT_FLOAT_EQ(ahead.seventh, 7.0f);
    EXPECT_FLOAT_EQ(ahead.stereo_gains[3], 1.0f) << "the low-frequency send";
    EXPECT_FLOAT_EQ(ahead.focus, 1.0f) << "focus distance 0 keeps the caller's";
    EXPECT_NEAR(ahead.stereo_gains[0], kRoot2, 1e-6);
    float l, r;
    // stereo scales the equal-power pair so that 0.7071 on each side becomes 1: a source straight
    // ahead keeps its full level.
    Nu3d::stereo(ahead, l, r);
    EXPECT_NEAR(l, 1.0f, 1e-6);
    EXPECT_NEAR(r, 1.0f, 1e-6);

    EXPECT_FLOAT_EQ(at(0, 0, -10, 1, 0.3f).focus, 0.75f) << "1 - 10 / 40";
    // 1 - 50 / 40 would be -0.25, so the focus stops at 0. In both checks the caller's 0.3 is
    // overridden.
    EXPECT_FLOAT_EQ(at(0, 0, -50, 1, 0.3f).focus, 0.0f);

    // Past the silent last point the result is still valid, but it drops to the floor values:
    // reverb -90 dB and low-pass 0, not the -29 dB and 0.1 stored in that point.
    const Nu3d::Param far = at(0, 0, -95);
    EXPECT_TRUE(far.valid);
    EXPECT_EQ(far.volume, 0.0f);
    EXPECT_EQ(far.volume_db, -90.0f);
    EXPECT_EQ(far.lpf, 0.0f);
    EXPECT_EQ(far.reverb_db, -90.0f);
    EXPECT_EQ(far.doppler, 1.0f);
}

TEST_F(Placement, InvalidListenersAndSources) {
    Nu3dListener bad = listener;
    bad.front[0] = 0, bad.front[1] = 1, bad.front[2] = 0;  // front equals up
    Nu3dSource s;
    s.position[2] = -10;
    // An invalid result still carries usable values: an open low-pass of 1 and a volume at the -90
    // dB floor.
    Nu3d::Param p = n.param(bad, s, 0, 1, 0);
    EXPECT_FALSE(p.valid);
    EXPECT_EQ(p.lpf, 1.0f);
    EXPECT_EQ(p.volume_db, -90.0f);
    bad = listener;
    bad.up[0] = bad.up[1] = bad.up[2] = 0;
    EXPECT_FALSE(n.param(bad, s, 0, 1, 0).valid);
    // The listener is the good one again, so this failure comes from the NaN position alone.
    s.position[0] = NAN;
    EXPECT_FALSE(n.param(listener, s, 0, 1, 0).valid);
    EXPECT_FALSE(at(0, 0, -10, 5).valid) << "type out of range";
}

// Moving away lowers the pitch factor: 1 - speed / (340 * 16 ms), never below 1 / limit.
TEST_F(Placement, Doppler) {
    Nu3dSource s;
    s.position[2] = -20;
    for (float v : {0.0f, 1.0f, -1.0f, 10.0f, -10.0f}) {
        s.velocity[2] = -v;  // positive v: away from the listener
        // 340 * 0.016 is 5.44, so moving away at 1 gives 1 - 1 / 5.44, about 0.816. Speeds of 10
        // and -10 pass the limits and stop at 0.5 and 2.
        const float want = std::clamp(1 - v / (340.0f * 0.016f), 0.5f, 2.0f);
        EXPECT_NEAR(n.param(listener, s, 0, 1, 0).doppler, want, 1e-5) << v;
    }
    s.velocity[2] = 0;
    s.velocity[0] = 3;  // sideways: no change
    EXPECT_NEAR(n.param(listener, s, 0, 1, 0).doppler, 1.0f, 1e-6);
}

TEST(Nu3d, TonesAndStreamsIn2D) {
    Nu3d n;
    float g[8][6];
    float want[6];
    n.speakers_voice(1, 20, 0, 0.5f, 0, g);
    kSix.pan(20, 0.5f, 0, want);
    for (int s = 0; s < 6; ++s) EXPECT_FLOAT_EQ(g[0][s], want[s]);
    // Two channels sit at -30 and 30 degrees, and the width of 10 pushes each outwards, to -40 and
    // 40.
    n.speakers_voice(2, 0, 10, 3.0f, 0, g);  // spread clamped to 1
    kSix.pan(-40, 1, 0, want);
    for (int s = 0; s < 6; ++s) EXPECT_FLOAT_EQ(g[0][s], want[s]);
    kSix.pan(40, 1, 0, want);
    for (int s = 0; s < 6; ++s) EXPECT_FLOAT_EQ(g[1][s], want[s]);
    n.speakers_voice(8, 0, 0, 1, 0, g);
    // The angle of each channel around the voice's own direction. Channels 3, 6 and 7 are expected
    // silent, so their zeros here aren't used. Channel 2 sits at 0 with no centre share and
    // therefore plays on the front pair.
    const float offset[8] = {-30, 30, 0, 0, -110, 110, 0, 0};
    for (int c = 0; c < 8; ++c) {
        kSix.pan(offset[c], 1, 0, want);
        for (int s = 0; s < 6; ++s)
            EXPECT_FLOAT_EQ(g[c][s], c == 3 || c >= 6 ? 0.0f : want[s]) << "channel " << c;
    }

    // Streams: each channel exactly on its speaker (focus 1), the low-frequency channel silent.
    const int speakers[6][6] = {{2}, {0, 1}, {0, 1, 2}, {0, 1, 4, 5}, {0, 1, 4, 5, 2}, {0, 1, 2, 3, 4, 5}};
    // Row n_ch - 1 of the table names the speaker of each channel. The centre comes last in a
    // five-channel stream but third in a six-channel one. Seven channels have no row and must give
    // silence.
    for (int n_ch = 1; n_ch <= 7; ++n_ch) {
        n.speakers_stream(n_ch, 0, 0, 1, g);
        for (int c = 0; c < n_ch; ++c) {
            const int sp = n_ch <= 6 ? speakers[n_ch - 1][c] : -1;
            for (int s = 0; s < 6; ++s) {
                const float expect = sp < 0 || sp == 3 ? 0.0f : (s == sp ? 1.0f : 0.0f);
                EXPECT_NEAR(g[c][s], expect, 1e-6) << n_ch << " channels, channel " << c << ", speaker " << s;
            }
        }
    }
    n.speakers_stream(2, 0, 20, 0, g);  // width pushes the front pair outwards
    kSix.pan(-50, 1, 0, want);
    for (int s = 0; s < 6; ++s) EXPECT_FLOAT_EQ(g[0][s], want[s]);

    // The cabinet fold: the front pair with centre and rears mixed in, then the front pair alone.
    const float six[1][6] = {{0.1f, 0.2f, 0.4f, 0.9f, 0.6f, 0.8f}};
    float four[1][4];
    Nu3d::fold(1, six, four);
    // 0.1 + 0.2828 + 0.3 makes about 0.683; the low-frequency gain of 0.9 goes into none of the
    // four outputs.
    EXPECT_FLOAT_EQ(four[0][0], 0.1f + 0.7071f * 0.4f + 0.5f * 0.6f);
    EXPECT_FLOAT_EQ(four[0][1], 0.2f + 0.7071f * 0.4f + 0.5f * 0.8f);
    EXPECT_FLOAT_EQ(four[0][2], 0.1f);
    EXPECT_FLOAT_EQ(four[0][3], 0.2f);
    float a4[4];
    // The four outputs are in fold's order. Straight ahead the centre and rears get nothing, so
    // the mixed left and the plain left are both 0.7071.
    n.arcade_2d(0, 5, a4);
    EXPECT_NEAR(a4[0], kRoot2, 1e-6);
    EXPECT_NEAR(a4[2], kRoot2, 1e-6);
}

}  // namespace
}  // namespace vl::audio
