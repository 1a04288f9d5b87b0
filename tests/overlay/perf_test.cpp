// The performance overlay: modes, the picture meter and the texts it shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "overlay/perf.h"
#include "overlay/perf_cycle.h"
#include "test_fonts.h"

namespace vl {
namespace {

// A meter fed with pictures of the given intervals (one step each).
PerfMeter fed(const std::vector<double>& intervals) {
    // Each interval becomes one picture with one logic step, so the picture rate and the sim rate
    // come out equal.
    PerfMeter m;
    double t = 1000;
    // The opening begin has no earlier picture to measure from, so n intervals take n + 1 begins:
    // repeat(8, 10) makes eleven of them.
    m.begin(t);
    for (const double d : intervals) {
        t += d;
        m.begin(t);
        m.steps(1);
        // Submitting 4 ms after the begin gives these pictures the same CPU time, which the
        // detailed rows show as "4.00 ms".
        m.submit(t + 4);
    }
    return m;
}

// n must not be negative, because size_t(n) would turn it into a huge length.
std::vector<double> repeat(double v, int n) { return std::vector<double>(size_t(n), v); }

// Returns the text that follows the first exact match of label, since a row is queued as label,
// then value. "GPU" therefore does not match "GPU busy", and a label in last place gives null. The
// pointer looks into t, so it dies when t is assigned again.
const PerfText* find(const std::vector<PerfText>& t, const std::string& label) {
    for (size_t i = 0; i + 1 < t.size(); ++i)
        if (t[i].text == label) return &t[i + 1];
    return nullptr;
}

TEST(PerfMode, SetCycleAndNames) {
    // The mode is state shared by these calls, so each step below starts from the mode the one
    // before it left.
    perf_set("fps");
    EXPECT_EQ(perf_mode(), kPerfFps);
    // An unknown name switches the overlay off instead of keeping the "fps" set just before.
    perf_set("FPS");
    EXPECT_EQ(perf_mode(), kPerfOff) << "case-sensitive";
    perf_set("detailed");
    EXPECT_EQ(perf_mode(), kPerfDetailed);
    // perf_cycle returns the new mode: from detailed it wraps to off, then goes on to fps and
    // detailed.
    EXPECT_EQ(perf_cycle(), kPerfOff);
    EXPECT_EQ(perf_cycle(), kPerfFps);
    EXPECT_EQ(perf_cycle(), kPerfDetailed);
    EXPECT_STREQ(perf_mode_name(kPerfFps), "fps");
    // A value outside the enumeration still gets a printable name.
    EXPECT_STREQ(perf_mode_name(PerfMode(7)), "off");
    // The mode outlives the test, so it goes back to off for whatever runs next in the process.
    perf_set("off");
}

TEST(PerfMeter, TheFirstPictureShowsNothingAndTheSecondARate) {
    PerfMeter m;
    m.begin(500);
    EXPECT_TRUE(perf_texts(m, {}, kPerfFps, -1).empty());
    // The second begin completes one interval of 16.5 ms: 1000 / 16.5 = 60.6, shown as 61. No
    // submit is needed for a rate.
    m.begin(516.5);
    m.steps(1);
    const std::vector<PerfText> t = perf_texts(m, {}, kPerfFps, -1);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].text, "61 FPS");
    EXPECT_TRUE(perf_texts(m, {}, kPerfOff, -1).empty());
}

TEST(PerfMeter, RatesColoursAndTheOnePercentLow) {
    // One interval per colour: 1000 / 16.67 rounds to 60 and is green, 50 has the middle green
    // value and 40 the lowest.
    const struct {
        double interval;
        const char* text;
        float green;
    } cases[] = {{16.67, "60 FPS", 0.95f}, {20, "50 FPS", 0.78f}, {25, "40 FPS", 0.35f}};
    for (const auto& c : cases) {
        const std::vector<PerfText> t = perf_texts(fed(repeat(c.interval, 30)), {}, kPerfFps, -1);
        EXPECT_EQ(t[0].text, c.text);
        EXPECT_FLOAT_EQ(t[0].color.g, c.green) << c.text;
    }
    // Rates count back at most a second: 120 pictures of 10 ms give 100 of them, with their steps.
    const PerfMeter::Rates r = fed(repeat(10, 120)).rates();
    EXPECT_DOUBLE_EQ(r.fps, 100);
    EXPECT_DOUBLE_EQ(r.sim, 100);

    // 119 ordinary intervals and one of 50 ms fill the 120 places. Sorted from fast to slow, the
    // slow one is element 119, just past the element that is read, so a single hitch leaves the
    // low at about 59.9.
    std::vector<double> one = repeat(16.7, 119);
    one.insert(one.begin() + 40, 50);
    EXPECT_NEAR(fed(one).one_percent_low(), 1000 / 16.7, 1e-9);  // element 118 of 120
    // A 50 replaces an ordinary interval here, so the count stays 120 and elements 118 and 119 are
    // both 50: 1000 / 50 = 20.
    std::vector<double> two = one;
    two[70] = 50;
    EXPECT_DOUBLE_EQ(fed(two).one_percent_low(), 20);
    // 99 + 1 = 100 entries, where the slowest itself counts: 1000 / 40 = 25.
    std::vector<double> few = repeat(16.7, 99);
    few.push_back(40);
    EXPECT_DOUBLE_EQ(fed(few).one_percent_low(), 25) << "100 entries or fewer: the slowest";
    std::vector<double> more = repeat(10, 130);  // the ring keeps the last 120
    // The 200 ms interval is the first of 130 and falls out with the oldest ten, so the low is
    // 1000 / 10 = 100.
    more[0] = 200;
    EXPECT_EQ(fed(more).count(), 120);
    EXPECT_DOUBLE_EQ(fed(more).one_percent_low(), 100);
}

TEST(PerfMeter, SmoothPicturesShowTheirLogicRateToo) {
    PerfInfo info;
    // Smooth pictures add the "sim" part to the rate; without this flag the same text is just "125
    // FPS".
    info.smooth = true;
    info.gpu_name = "Test GPU";
    PerfMeter m = fed(repeat(8, 10));
    EXPECT_EQ(perf_texts(m, info, kPerfFps, -1)[0].text, "125 FPS / sim 125");
    EXPECT_EQ(perf_texts(m, info, kPerfFps, -1)[1].text, "Test GPU");
    EXPECT_EQ(perf_texts(m, info, kPerfFps, -1)[1].y, 37);
}

TEST(PerfDetailed, RowsDescribeTheTimesAndThePresentation) {
    PerfInfo info;
    info.render_w = 1360, info.render_h = 768, info.render_text = "100%";
    info.output_w = 1920, info.output_h = 1080, info.display_w = 1920, info.display_h = 1080;
    info.display_scale = 2, info.pixel_scale = 1.5, info.looks_w = 1280, info.looks_h = 720;
    // An interval of 2 at 120 Hz comes to 60 pictures a second, and the frame rate row says 60
    // arcade although the setting is "120". The link's 119.6 is rounded to 120.
    info.swap_interval = 2, info.refresh_hz = 120, info.link_hz = 119.6;
    info.frame_rate = "120";
    const PerfMeter m = fed(repeat(16.67, 60));
    // A GPU time of -1 means not measured yet: both GPU rows then show a dash.
    std::vector<PerfText> t = perf_texts(m, info, kPerfDetailed, -1);
    EXPECT_EQ(find(t, "FPS")->text, "60   1% low 60");
    EXPECT_EQ(find(t, "FPS")->y, 18);
    EXPECT_EQ(find(t, "Frame")->text, "16.67 ms");
    EXPECT_EQ(find(t, "CPU")->text, "4.00 ms");
    EXPECT_EQ(find(t, "GPU")->text, "-");
    EXPECT_EQ(find(t, "GPU busy")->text, "-");
    EXPECT_FLOAT_EQ(find(t, "GPU")->color.r, 0.7f) << "grey until measured";
    EXPECT_EQ(find(t, "Output")->text, "1920x1080  (native)");
    EXPECT_EQ(find(t, "Render")->text, "1360x768  (100%, MSAA off)");
    EXPECT_EQ(find(t, "V-Sync")->text, "on, every 2nd refresh = 60 Hz");
    EXPECT_EQ(find(t, "Display")->text, "120 Hz, display link 120 Hz");
    EXPECT_EQ(find(t, "Frame rate")->text, "60 arcade (display < 90 Hz)   sim 60/s");
    // This line has no label in front of it, so it is looked up by how it starts and not with
    // find.
    const auto display = std::find_if(t.begin(), t.end(), [](const PerfText& p) { return p.text.rfind("display ", 0) == 0; });
    ASSERT_NE(display, t.end());
    EXPECT_EQ(display->text, "display 1920x1080, display scale 2x (looks like 1280x720)");
    EXPECT_EQ(display->size, 15);

    info.msaa = 4;
    info.smooth = true;
    info.frame_rate = "display";
    // The width no longer equals the display's, which takes "(native)" off the Output row.
    info.output_w = 1280;
    // With both rates unknown the Display row shows a question mark and drops the display link
    // part.
    info.refresh_hz = 0;
    info.link_hz = 0;
    info.gpu_name = "Test GPU";
    // 5 ms of GPU time in a 16.67 ms picture is 30 % busy.
    t = perf_texts(m, info, kPerfDetailed, 5);
    EXPECT_EQ(find(t, "FPS")->y, 37) << "rows move down under a caption";
    EXPECT_EQ(find(t, "GPU")->text, "5.00 ms");
    EXPECT_EQ(find(t, "GPU busy")->text, "30 %");
    EXPECT_EQ(find(t, "Render")->text, "1360x768  (100%, MSAA 4x)");
    EXPECT_EQ(find(t, "Output")->text, "1280x1080");
    EXPECT_EQ(find(t, "Display")->text, "? Hz");
    EXPECT_EQ(find(t, "Frame rate")->text, "display smooth (interpolated)   sim 60/s");
}

TEST(PerfDetailed, VsyncWording) {
    // The rate shown is the refresh rate divided by the interval, 60 / 3 = 20; at an unknown 0 Hz
    // the row leaves the rate out.
    const struct {
        int interval, hz;
        const char* text;
    } cases[] = {
        {0, 60, "off (display sync off, display link paced)"},
        {1, 60, "on, every refresh = 60 Hz"},
        {3, 60, "on, every 3rd refresh = 20 Hz"},
        {4, 0, "on, every 4th refresh"},
    };
    const PerfMeter m = fed({20});
    for (const auto& c : cases) {
        PerfInfo info;
        info.swap_interval = c.interval;
        info.refresh_hz = c.hz;
        info.frame_rate = "60";
        const std::vector<PerfText> t = perf_texts(m, info, kPerfDetailed, -1);
        EXPECT_EQ(find(t, "V-Sync")->text, c.text);
        EXPECT_EQ(find(t, "Frame rate")->text, "60 arcade   sim 50/s");
    }
}

TEST(PerfDraw, QueuesTheBoxAndAGraphBarPerIntervalWithTrueTypeTextOnlyMeanwhile) {
    test::use_overlay_cjk_font();  // the process's TrueType face, as the other tests load it
    Overlay o;
    // Four intervals, one or more for each bar colour, with 40 ms as the tallest.
    const PerfMeter m = fed({10, 20, 40, 16});
    perf_draw_meter(o, {}, m, kPerfOff, -1);
    EXPECT_TRUE(o.quads.empty());
    perf_draw_meter(o, {}, m, kPerfDetailed, -1);
    EXPECT_FALSE(o.ttf_text);
    // The bars stand on the graph's bottom, right-aligned, coloured by their interval.
    std::vector<Overlay::Quad> bars;
    // Bars are picked out by shape: plain rectangles ending at y = 108 and narrower than 4, as one
    // of the 120 places is 416 / 120 = 3.47 wide.
    for (const Overlay::Quad& q : o.quads)
        if (!q.is_quad && q.y1 == 18 + 90 && q.x1 - q.x0 < 4) bars.push_back(q);
    ASSERT_EQ(bars.size(), 4u);
    const float sw = (440.0f - 24) / 120;
    // Four bars take places 116 to 119, so the newest interval stands at the right end.
    EXPECT_FLOAT_EQ(bars[0].x0, 22 + sw * 116);
    EXPECT_FLOAT_EQ(bars[3].x0, 22 + sw * 119);
    // The graph is 44 high for 50 ms, which makes the 40 ms bar 35.2 high.
    EXPECT_FLOAT_EQ(bars[2].y1 - bars[2].y0, 44 * 40.0f / 50);
    EXPECT_FLOAT_EQ(bars[0].color.g, 0.95f);
    EXPECT_FLOAT_EQ(bars[1].color.g, 0.78f);
    EXPECT_FLOAT_EQ(bars[2].color.g, 0.35f);
}

}  // namespace
}  // namespace vl
