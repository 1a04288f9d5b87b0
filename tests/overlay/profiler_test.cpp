// The profiler with a fake clock and a captured log.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fixtures/temp_dir.h"
#include "overlay/profiler.h"

namespace vl {
namespace {

// Stages are told apart by the address of their name, so the tests share these arrays: repeated
// adds then land in the same stage.
const char kSim[] = "sim";
const char kDraw[] = "draw";

// Stands in for the profiler's surroundings: a clock the test moves by hand, and lists of the
// lines and GPU labels it received. The callbacks from env() hold this object's address, so a Rig
// must outlive its profiler and stay where it is; the tests declare it first.
struct Rig {
    double now = 1000;
    std::vector<std::string> lines;
    std::vector<std::pair<int, bool>> labels;
    int picture = 0;
    prof::Env env() {
        prof::Env e;
        e.clock_ms = [this] { return now; };
        e.write = [this](const std::string& s) { lines.push_back(s); };
        e.gpu_label = [this](int label, bool split) {
            labels.emplace_back(label, split);
            return true;
        };
        // The draw count grows with each call, 10, 20, 30, so that mean and maximum differ in the
        // report (20.0 / 30). The other counts stay constant.
        e.frame_counts = [this](prof::FrameCounts& c) {
            ++picture;
            c = {1, 10.0f * picture, 2, 5, 7};
            return true;
        };
        // Fixed byte totals whose report text can be worked out by hand: 3500000 bytes print as
        // 3.5 MB, so a MB is a million bytes.
        e.bytes = [] {
            ByteStats b;
            b.files = 12;
            b.file_bytes = 3500000;
            b.read_ms = 4.5;
            b.gunzips = 2;
            b.gz_in = 1000000;
            b.gz_out = 4000000;
            b.gunzip_ms = 6;
            b.cache_hits = 3;
            b.cache_hit_bytes = 300000;
            return b;
        };
        return e;
    }
    // The lines from the last report on.
    std::vector<std::string> last_report() const {
        // Searches backwards for a report's heading, the line containing " pictures (".
        auto it = std::find_if(lines.rbegin(), lines.rend(),
                               [](const std::string& l) { return l.find(" pictures (") != std::string::npos; });
        // The base of a reverse iterator lies one element after it, so stepping on by one first
        // gives the heading itself. With no report in the log, the result is empty.
        return {it == lines.rend() ? lines.end() : (it + 1).base(), lines.end()};
    }
    // Counts the lines that contain the text, not how often it occurs within a line.
    size_t count(const std::string& text) const {
        return size_t(std::count_if(lines.begin(), lines.end(),
                                    [&](const std::string& l) { return l.find(text) != std::string::npos; }));
    }
};

// Settings for the CPU mode, in the order mode, skip, every, spike; the 25 ms default equals what
// an unset VL_PROFILE_SPIKE gives.
prof::Settings cpu(int skip = 0, int every = 0, double spike = 25) { return {1, skip, every, spike}; }

TEST(Profiler, TheEnvironmentChoosesTheMode) {
    const struct {
        // Unset, empty and exactly "0" mean off, and exactly "gpu" means the split mode. Other
        // texts choose the CPU mode, even "00" and the upper-case "GPU".
        std::optional<std::string_view> value;
        int mode;
    } cases[] = {{std::nullopt, 0}, {"", 0}, {"0", 0}, {"1", 1}, {"yes", 1}, {"GPU", 1}, {"00", 1}, {"gpu", 2}};
    for (const auto& c : cases) EXPECT_EQ(prof::mode_of(c.value), c.mode) << c.value.value_or("unset");

    test::ScopedEnv a("VL_PROFILE", "gpu"), b("VL_PROFILE_SKIP", "-5"), c("VL_PROFILE_EVERY", "600"),
        d("VL_PROFILE_SPIKE", "0");
    const prof::Settings s = prof::settings_from_env();
    EXPECT_EQ(s.mode, 2);
    // A negative skip is raised to 0.
    EXPECT_EQ(s.skip, 0);
    EXPECT_EQ(s.every, 600);
    EXPECT_EQ(s.spike_ms, 0);
}

TEST(Profiler, ASpikeSwitchSetButEmptyTurnsTheSpikeLinesOff) {
    const struct {
        // Unset and empty differ: unset keeps the default of 25, empty reads as 0. A negative
        // number is passed on as it is.
        std::optional<std::string> value;
        double spike_ms;
    } cases[] = {{std::nullopt, 25}, {"", 0}, {"0", 0}, {"12.5", 12.5}, {"-3", -3}};
    for (const auto& c : cases) {
        test::ScopedEnv spike("VL_PROFILE_SPIKE", c.value);
        EXPECT_EQ(prof::settings_from_env().spike_ms, c.spike_ms) << c.value.value_or("unset");
    }
}

TEST(Profiler, AReportOfStagesIntervalsCountsGpuAudioFilesAndLoads) {
    Rig r;
    prof::Profiler p(cpu(), r.env());
    // Milliseconds for sim and draw in each of three pictures. Draw is added in the second only,
    // yet its mean is taken over all three: 1 / 3 = 0.333.
    const double stage_ms[3][2] = {{2, 0}, {4, 1}, {3, 0}};
    const double gpu_ms[3] = {5, 7, 6};
    for (int i = 0; i < 3; ++i) {
        p.add(kSim, stage_ms[i][0]);
        if (stage_ms[i][1] > 0) p.add(kDraw, stage_ms[i][1]);
        // The CPU mode has one label for the whole picture, so the name is dropped and label 0 is
        // recorded each time.
        p.gpu_frame("ignored in this mode");
        p.gpu_sample(0, gpu_ms[i]);
        p.picture_end();
        // The pictures end at 1000, 1016 and 1036, which gives the intervals 16 and 20 with a mean
        // of 18. The last advance has no picture after it and does not count.
        r.now += i == 0 ? 16 : 20;
    }
    p.gpu_sample(5, 99);  // no such label
    // 4 ms spent on 2 x 1024 = 2048 frames of sound; the expected 9.38 % corresponds to 42.67 ms
    // of audio, or 48000 frames a second.
    p.audio_add(2.0, 1024);
    p.audio_add(2.0, 1024);
    p.load("car", "AE86", 12.5, 3.0, 1.5);
    // A load without a name prints an empty one, hence the double space. In the report both loads
    // fall under "car": 12.5 + 20 = 32.5 ms.
    p.load("car", nullptr, 20, 0, 0);
    EXPECT_EQ(r.lines[0], "profile: on (CPU stages, GPU per command buffer)\n");
    EXPECT_EQ(r.lines[1], "profile: load car AE86 12.5 ms (file reads 3.0 ms, gunzip 1.5 ms)\n");
    EXPECT_EQ(r.lines[2], "profile: load car  20.0 ms (file reads 0.0 ms, gunzip 0.0 ms)\n");
    EXPECT_EQ(r.labels, (std::vector<std::pair<int, bool>>{{0, false}, {0, false}, {0, false}}));
    p.report();
    // The whole report is compared, so the order of its lines and the column widths are fixed here
    // too.
    const std::vector<std::string> want = {
        "profile: 3 pictures (0 skipped)\n",
        "profile: picture interval ms: mean 18.00 p50 20.00 p95 20.00 max 20.00\n",
        "profile: CPU stage (ms per picture)             mean      p50      p95      max calls/pic   pictures\n",
        "profile: sim                                   3.000    3.000    4.000    4.000     1.00          3\n",
        "profile: draw                                  0.333    0.000    1.000    1.000     0.33          1\n",
        "profile: sokol per picture (mean / max): passes 1.0 / 1, draws 20.0 / 30, pipelines 2.0 / 2, bindings 5.0 / 5, "
        "uniforms 7.0 / 7\n",
        "profile: GPU whole picture                     6.000    6.000    7.000    7.000        3 buffers\n",
        "profile: audio callback: 2 calls, 2.000 ms mean, 2.000 ms max, 9.38 % of the audio's time\n",
        "profile: files: 12 read (3.5 MB, 4.5 ms), 2 gunzip (1.0 MB -> 4.0 MB, 6.0 ms), 3 from load()'s cache (0.3 MB)\n",
        "profile: load car                             2 times,      32.5 ms total,     20.0 ms max\n",
    };
    EXPECT_EQ(r.last_report(), want);
    EXPECT_TRUE(p.reported());
}

TEST(Profiler, SkippedPicturesAreLeftOutOfTheStatistics) {
    Rig r;
    // 100 of the 150 pictures are skipped, which leaves 50 for the statistics.
    prof::Profiler p(cpu(100), r.env());
    for (int i = 0; i < 150; ++i) {
        // The skipped pictures carry far larger times, so even one that slipped in would raise the
        // maximum above 1.000.
        p.add(kSim, i < 100 ? 50.0 : 1.0);  // slow start-up pictures
        p.gpu_frame("x");
        p.gpu_sample(0, i < 100 ? 40.0 : 2.0);
        p.picture_end();
        r.now += 10;
    }
    p.report();
    const std::vector<std::string> rep = r.last_report();
    EXPECT_EQ(rep[0], "profile: 50 pictures (100 skipped)\n");
    // With a single stage the report's lines are heading, intervals, column titles, sim, counts
    // and GPU, which puts sim at 3 and GPU at 5.
    EXPECT_NE(rep[3].find("1.000    1.000    1.000    1.000"), std::string::npos) << rep[3];
    EXPECT_NE(rep[5].find("2.000    2.000    2.000    2.000       50 buffers"), std::string::npos) << rep[5];
    EXPECT_EQ(r.picture, 50) << "counts only for counted pictures";
}

TEST(Profiler, AStageThatStartsLateHasLeadingZeros) {
    Rig r;
    prof::Profiler p(cpu(), r.env());
    for (int i = 0; i < 100; ++i) {
        p.add(kSim, 1);
        // Draw first appears after 60 pictures, so the profiler has to fill in zeros for those.
        if (i >= 60) p.add(kDraw, 2);
        p.picture_end();
        r.now += 10;
    }
    p.report();
    const std::string draw = r.last_report()[4];
    // 60 zeros and 40 twos: mean 0.8, p50 0, p95 2, in 40 pictures.
    EXPECT_EQ(draw, "profile: draw                                  0.800    0.000    2.000    2.000     0.40         40\n");
}

TEST(Profiler, SlowPicturesNameTheirStagesOfAMillisecondOrMore) {
    Rig r;
    prof::Profiler p(cpu(), r.env());
    // This ends picture 0, which has no interval yet. The one ending 30 ms later is picture 1, and
    // 30 is over the 25 ms threshold.
    p.picture_end();
    r.now += 30;
    p.add(kSim, 5);
    // Half a millisecond is too little to be named, so the line lists sim alone.
    p.add(kDraw, 0.5);
    p.picture_end();
    r.now += 24;
    p.add(kSim, 9);
    p.picture_end();
    EXPECT_EQ(r.count("profile: picture 1: 30.0 ms: sim 5.0\n"), 1u);
    EXPECT_EQ(r.count("profile: picture "), 1u) << "24 ms is below the threshold";

    Rig quiet;
    // A spike limit of 0 switches the slow picture lines off, even for a picture of 500 ms.
    prof::Profiler q(cpu(0, 0, 0), quiet.env());
    q.picture_end();
    quiet.now += 500;
    q.picture_end();
    EXPECT_EQ(quiet.count("profile: picture "), 0u);
}

TEST(Profiler, PeriodicReportsAndTheExitReportAfterThem) {
    Rig r;
    // A report after each third picture: seven pictures give one at 3 and one at 6. The second
    // heading says 6, so the totals run on between reports.
    prof::Profiler p(cpu(0, 3), r.env());
    for (int i = 0; i < 7; ++i) {
        p.picture_end();
        r.now += 10;
    }
    EXPECT_EQ(r.count("profile: 3 pictures (0 skipped)"), 1u);
    EXPECT_EQ(r.count("profile: 6 pictures (0 skipped)"), 1u);
    EXPECT_FALSE(p.reported()) << "the exit report still runs";
}

TEST(Profiler, StagesAndLabelsAreKeyedByTheNamesAddress) {
    // Two arrays with equal text but different addresses. They are named arrays because equal
    // string literals may share storage, which would merge the two stages.
    static const char a[] = "twin";
    static const char b[] = "twin";
    Rig r;
    prof::Profiler p(cpu(), r.env());
    p.add(a, 1);
    p.add(b, 2);
    p.add(a, 3);
    p.picture_end();
    p.report();
    EXPECT_EQ(r.count("profile: twin "), 2u);
}

TEST(Profiler, GpuSplitLabelsEachStageAndWaits) {
    static const char scene[] = "scene";
    static const char post[] = "post";
    Rig r;
    // Mode 2 is the split mode, where names do matter to the GPU labels.
    prof::Profiler p({2, 0, 0, 25}, r.env());
    EXPECT_TRUE(p.gpu_split_on());
    p.gpu_split(scene);
    p.gpu_split(post);
    p.gpu_split(scene);
    p.gpu_frame(post);
    // Labels are numbered by first use, scene 0 and post 1, and scene gets its 0 again. The flag
    // is true for gpu_split and false for gpu_frame.
    EXPECT_EQ(r.labels, (std::vector<std::pair<int, bool>>{{0, true}, {1, true}, {0, true}, {1, false}}));
    EXPECT_EQ(r.lines[0], "profile: on (GPU work split per stage, CPU times not real)\n");
    p.report();
    EXPECT_EQ(r.count("(0 skipped); GPU split per stage: CPU times include the waits"), 1u);

    Rig cpu_rig;
    prof::Profiler c(cpu(), cpu_rig.env());
    c.gpu_split(scene);
    EXPECT_TRUE(cpu_rig.labels.empty()) << "splits only in the split mode";
    // Not even the "profile: on" line is there: creating a profiler in the CPU mode writes nothing
    // by itself.
    EXPECT_TRUE(cpu_rig.lines.empty());
}

TEST(Profiler, OffMeansSilent) {
    Rig r;
    prof::Profiler p({0, 0, 0, 25}, r.env());
    EXPECT_FALSE(p.on());
    // With mode 0 none of these calls reaches the log, the GPU labels or the frame counts.
    p.picture_end();
    p.gpu_frame("x");
    p.gpu_split("x");
    p.audio_add(5, 100);
    EXPECT_TRUE(r.lines.empty());
    EXPECT_TRUE(r.labels.empty());
    EXPECT_EQ(r.picture, 0);
}

}  // namespace
}  // namespace vl
