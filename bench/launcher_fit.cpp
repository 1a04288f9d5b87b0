// The launcher's text fitting of a long line (a release note of 2,000 characters) into a 600-point room, each
// against the one-code-point-at-a-time way it replaced, in one run:
// - the first fit, a search over the head's length: "ratio" = search / one at a time;
// - a later picture's fit of the same text, remembered: "ratio" = remembered / one at a time.
// The overlay measures with a small font written by the test font writer.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "fixtures/temp_dir.h"
#include "fixtures/ttf_writer.h"
#include "gpu/resolution.h"
#include "launcher/launcher_kit.h"
#include "overlay/overlay.h"
#include "ui/utf8_codes.h"

namespace {

using namespace vl;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// Dropping one code point at a time and measuring again, until the head and its dots fit.
std::string one_at_a_time(const Overlay& o, const std::string& text, float size, float room) {
    if (o.text_width(text, size) <= room) return text;
    const std::vector<uint32_t> codes = utf8_codes(text);
    for (size_t n = codes.size(); n-- > 1;) {
        std::string head;
        for (size_t i = 0; i < n; ++i) utf8_append(head, codes[i]);
        if (o.text_width(head + "...", size) <= room) return head + "...";
    }
    return {};
}

void BM_FitLongNoteVsOneAtATime(benchmark::State& state) {
    static test::TempDir dir;
    test::TtfSpec spec;
    spec.glyphs.push_back({{'L'}, test::ttf_ell(), 500, {}});
    spec.glyphs.push_back({{'M'}, test::ttf_square(50, 0, 400), 500, {}});
    spec.glyphs.push_back({{'.'}, test::ttf_square(50, 0, 100), 200, {}});
    spec.glyphs.push_back({{' '}, {}, 250, {}});
    const test::Bytes font = test::make_ttf(spec);
    test::write_text(dir.file("bench-bold.ttf"), std::string(font.begin(), font.end()));
    setenv("VL_CJK_FONT_FILE", dir.file("bench-bold.ttf").c_str(), 1);
    set_render_res(1360, 768, 1);
    Overlay o;
    o.ttf_text = true;
    std::string note;
    while (note.size() < 2000) note += "LM L";
    const auto width = [&](const std::string& s) { return o.text_width(s, 16); };
    o.text_width(note, 16);  // the glyphs into the atlas once
    double search = 0, remembered = 0, old = 0;
    std::vector<double> first_ratios, later_ratios;
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        const std::string a = launcher_kit::fit_head_by(width, note, 600);
        const double s = seconds_since(t0);
        launcher_kit::fitted(true, note, 16, 600, true, width);
        const Clock::time_point t1 = Clock::now();
        const std::string b = launcher_kit::fitted(true, note, 16, 600, true, width);
        const double r = seconds_since(t1);
        const Clock::time_point t2 = Clock::now();
        const std::string c = one_at_a_time(o, note, 16, 600);
        const double q = seconds_since(t2);
        if (a != c || b != c) return state.SkipWithError("the fits differ");
        search += s;
        remembered += r;
        old += q;
        first_ratios.push_back(s / q);
        later_ratios.push_back(r / q);
    }
    std::sort(first_ratios.begin(), first_ratios.end());
    std::sort(later_ratios.begin(), later_ratios.end());
    const double iters = static_cast<double>(state.iterations());
    state.counters["search_us"] = search / iters * 1e6;
    state.counters["remembered_us"] = remembered / iters * 1e6;
    state.counters["one_at_a_time_us"] = old / iters * 1e6;
    state.counters["ratio"] = first_ratios.empty() ? 0 : first_ratios[first_ratios.size() / 2];
    state.counters["later_ratio"] = later_ratios.empty() ? 0 : later_ratios[later_ratios.size() / 2];
}
BENCHMARK(BM_FitLongNoteVsOneAtATime)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
