/*
 * Turns the size, scale and sampling settings from text into numbers and back, and works out
 * render and window sizes from them. The text parsers share the same digit helpers, take whole
 * decimal numbers, and write their output only on success, so a caller can keep its old value
 * after a refusal. The size functions are plain arithmetic on their arguments; the two step lists
 * are built on first use and must stay in ascending order for the selections made from them.
 */
#include "config/render_res.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "base/text.h"

namespace vl {

namespace {

// The text without white space, letters lower-cased.
std::string squeeze(const std::string& text) {
    std::string out = ascii_lower(text);
    std::erase_if(out, [](unsigned char c) { return std::isspace(c) != 0; });
    return out;
}

// A run of one or more decimal digits as a number; values past the limits of any size saturate so that a
// long run of digits is refused by the range checks instead of overflowing.
bool digits_value(const std::string& s, size_t from, size_t to, long& out) {
    // An empty run is refused here, so a text such as "%" alone, which is empty once stripped, is
    // no number.
    if (from >= to) return false;
    long v = 0;
    for (size_t i = from; i < to; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        v = std::min<long>(v * 10 + (s[i] - '0'), 1000000000L);
    }
    out = v;
    return true;
}

// "WxH" split at `sep_pos`, both sides digits only.
bool two_numbers(const std::string& s, size_t sep_pos, long& w, long& h) {
    // A separator at either end leaves one side empty. A second separator, as in "1x2x3", fails
    // later because it is not a digit.
    if (sep_pos == 0 || sep_pos + 1 >= s.size()) return false;
    return digits_value(s, 0, sep_pos, w) && digits_value(s, sep_pos + 1, s.size(), h);
}

int round_half_away(double x) { return static_cast<int>(std::round(x)); }

}  // namespace

bool is_stage_aspect(double width, double height) {
    if (width <= 0 || height <= 0) return false;
    const double a = width / height;
    // The stage itself gives 1360 / 768 = 1.7708 and passes; a 16:9 picture gives 1.7778 and does
    // not, so 1920x1080 lacks the stage's shape.
    return a > 1.76640625 && a < 1.7752604166666666;
}

bool parse_render_scale(const std::string& text, int& percent) {
    // Spaces and percent signs are dropped wherever they stand, so "7 5%" reads as 75; a tab stays
    // and makes the text invalid.
    std::string s;
    for (char c : text)
        if (c != ' ' && c != '%') s.push_back(c);
    long v = 0;
    if (!digits_value(s, 0, s.size(), v) || v < 25 || v > 200) return false;
    percent = static_cast<int>(v);
    return true;
}

bool parse_render_res(const std::string& text, RenderResSetting& out) {
    const std::string s = squeeze(text);
    RenderResSetting r;  // 1360x768 at 100%
    if (s.empty() || s == "native") {
        r.mode = 0;
    } else if (s == "window") {
        r.mode = 1;
    } else if (s.back() == '%') {
        // `s` is already known not to be empty, which back() needs. The range 25..200 is checked
        // by the shared parser.
        int percent = 0;
        if (!parse_render_scale(s, percent)) return false;
        r.mode = 1;
        r.percent = percent;
    } else if (s == "720p" || s == "1080p" || s == "1440p" || s == "2k" || s == "2160p" || s == "4k") {
        r.mode = 2;
        if (s == "720p") r.width = 1280, r.height = 720;
        else if (s == "1080p") r.width = 1920, r.height = 1080;
        else if (s == "1440p" || s == "2k") r.width = 2560, r.height = 1440;
        else r.width = 3840, r.height = 2160;
    } else {
        const size_t x = s.find('x');
        long w = 0, h = 0;
        if (x == std::string::npos || !two_numbers(s, x, w, h)) return false;
        if (w < 64 || w > kRenderDimMax || h < 36 || h > kRenderDimMax) return false;
        r.mode = 2;
        r.width = static_cast<int>(w);
        r.height = static_cast<int>(h);
    }
    // Copied only after every check has passed; the early returns above leave the caller's setting
    // alone.
    out = r;
    return true;
}

// The result can be read back by parse_render_res. Shorthands are not kept: "4k" comes back as
// "3840x2160" and "100%" as "window".
std::string render_res_name(const RenderResSetting& setting) {
    if (setting.mode == 1)
        return setting.percent == 100 ? "window" : std::to_string(setting.percent) + "%";
    if (setting.mode == 2) return std::to_string(setting.width) + "x" + std::to_string(setting.height);
    return "native";
}

const std::vector<int>& render_scale_steps() {
    static const std::vector<int> steps = {50, 67, 75, 85, 100, 125, 150, 200};
    return steps;
}

int nearest_render_scale(double percent) {
    const std::vector<int>& steps = render_scale_steps();
    if (steps.empty()) return 100;
    int best = steps.front();
    double best_d = std::fabs(percent - best);
    for (int s : steps) {
        const double d = std::fabs(percent - s);
        // At 71 both 67 and 75 are 4 away, and 67 stays.
        if (d < best_d) best = s, best_d = d;  // strict: the earlier step keeps a tie
    }
    return best;
}

bool scaled_render_size(int width, int height, int percent, int& out_w, int& out_h) {
    double r = percent / 100.0;
    bool cut = false;
    const double longest = r * std::max(width, height);
    if (longest > kRenderDimMax) {
        r *= kRenderDimMax / longest;
        cut = true;
    }
    const double bytes = static_cast<double>(width) * height * r * r * kRenderBytesPerPixel;
    if (bytes > kRenderBudget) {
        // Bytes grow with the square of the ratio, hence the square root.
        r *= std::sqrt(kRenderBudget / bytes);
        cut = true;
    }
    // Rounding half the side and doubling it gives an even number. The minimum is applied to each
    // side separately, so it can change the shape, and it does not count as a cut.
    out_w = std::max(2 * round_half_away(r * width / 2), 320);
    out_h = std::max(2 * round_half_away(r * height / 2), 180);
    return cut;
}

const std::vector<WinSize>& window_size_presets() {
    static const std::vector<WinSize> presets = {{1280, 720},  {1600, 900},  {1920, 1080},
                                                 {2560, 1440}, {3200, 1800}, {3840, 2160}};
    return presets;
}

bool parse_window_size(const std::string& text, WinSize& size) {
    const std::string s = squeeze(text);
    if (s.empty() || s == "auto") {
        size = WinSize{0, 0};
        return true;
    }
    const size_t sep = s.find_first_of("x*");
    long w = 0, h = 0;
    if (sep == std::string::npos || !two_numbers(s, sep, w, h)) return false;
    if (w < 320 || w > kRenderDimMax || h < 180 || h > kRenderDimMax) return false;
    size = WinSize{static_cast<int32_t>(w), static_cast<int32_t>(h)};
    return true;
}

std::string window_size_name(WinSize size) {
    if (size.width <= 0 || size.height <= 0) return "auto";
    return std::to_string(size.width) + "x" + std::to_string(size.height);
}

// Tries the largest preset within the margin, then the smallest that fits at all, then a 16:9 size
// cut to the area. For 1920x1040 usable, 1600 is too wide (8000 > 7680), so 1280x720 is chosen;
// 1200x600 fits no preset and ends as 1066x600. The final minimum may exceed a very small area.
WinSize auto_window_size(int usable_w, int usable_h) {
    if (usable_w <= 0 || usable_h <= 0) return WinSize{1600, 900};
    const std::vector<WinSize>& presets = window_size_presets();
    // Within 80% of the usable area, compared exactly in integers: w <= 0.8 * usable  <=>  5w <= 4 * usable.
    for (auto it = presets.rbegin(); it != presets.rend(); ++it)
        if (5LL * it->width <= 4LL * usable_w && 5LL * it->height <= 4LL * usable_h) return *it;
    for (const WinSize& p : presets)
        if (p.width <= usable_w && p.height <= usable_h) return p;
    int w = usable_w;
    int h = static_cast<int>(static_cast<long long>(w) * 9 / 16);
    if (h > usable_h) {
        h = usable_h;
        w = static_cast<int>(static_cast<long long>(h) * 16 / 9);
    }
    return WinSize{std::max(w, 320), std::max(h, 180)};
}

bool parse_msaa(const std::string& text, int& samples) {
    // Spaces are not removed here, so "4 x" is refused.
    const std::string s = ascii_lower(text);
    if (s == "0" || s == "1" || s == "off" || s == "none") samples = 1;
    else if (s == "2" || s == "2x") samples = 2;
    else if (s == "4" || s == "4x") samples = 4;
    else if (s == "8" || s == "8x") samples = 8;
    else return false;
    return true;
}

}  // namespace vl
