/*
 * Reads the display settings' text forms and derives swap intervals, pacing rates, expected
 * framebuffer sizes and a presentable GPU name from them. The functions keep no state and act on
 * nothing themselves. plan_vsync sits on top of the interval functions: it goes through
 * swap_interval_for_rate, which falls back to swap_interval_for when the frame rate does not call
 * for smooth pictures.
 */
#include "config/window_modes.h"

#include <algorithm>
#include <cmath>

#include "base/text.h"
#include "config/config_values.h"

namespace vl {

namespace {

// `n` is written even when the answer is false. The tolerance accepts rates slightly off: 119 / 60
// = 1.983 counts as 2, while 144 / 60 = 2.4 is refused.
bool near_whole(double x, double& n) {
    n = std::round(x);
    return std::fabs(x - n) < 0.05;
}

void erase_all(std::string& s, const std::string& what) {
    // The search resumes at the erased position because the rest of the text has moved there.
    // `what` must not be empty, or the loop would not end.
    for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p)) s.erase(p, what.size());
}

// Length in bytes of the UTF-8 sequence a lead byte starts (1 for anything that is not a lead byte).
size_t utf8_length(unsigned char lead) {
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC0) return 2;
    return 1;
}

}  // namespace

bool parse_fullscreen_mode(const std::string& text, FullscreenMode& out) {
    if (text == "native" || text == "space") out = FullscreenMode::native;
    else if (text == "borderless") out = FullscreenMode::borderless;
    else return false;
    return true;
}

bool parse_scale_filter(const std::string& text, ScaleFilter& out) {
    if (text == "linear") out = ScaleFilter::linear;
    else if (text == "nearest") out = ScaleFilter::nearest;
    else if (text == "integer") out = ScaleFilter::integer;
    else return false;
    return true;
}

const char* fullscreen_mode_name(FullscreenMode mode) {
    return mode == FullscreenMode::borderless ? "borderless" : "native";
}

const char* scale_filter_name(ScaleFilter filter) {
    switch (filter) {
        case ScaleFilter::nearest: return "nearest";
        case ScaleFilter::integer: return "integer";
        default: return "linear";
    }
}

bool vsync_is_off(const std::string& vsync) { return vsync == "off" || vsync == "0"; }

int swap_interval_for(const std::string& vsync, int hz) {
    if (vsync == "auto") {
        double n = 0;
        // The 90 Hz bound also keeps an unknown rate of 0 from giving interval 0, since 0 / 60 is
        // a whole number too. 300 Hz would need 5, above the limit, and gets 1.
        if (near_whole(hz / 60.0, n) && hz >= 90 && n <= 4) return static_cast<int>(n);
        return 1;
    }
    if (vsync_is_off(vsync)) return 0;
    return static_cast<int>(std::clamp(leading_int(vsync), 1L, 4L));
}

bool parse_frame_rate(const std::string& text, std::string& out) {
    std::string s = ascii_lower(text);
    std::erase(s, ' ');
    if (s == "60" || s == "arcade") out = "60";
    else if (s == "120" || s == "smooth") out = "120";
    else if (s == "display" || s == "match") out = "display";
    else return false;
    return true;
}

bool frame_rate_smooth(const std::string& frame_rate, int hz) {
    // Compares with the spellings parse_frame_rate writes, so a raw "smooth" or "match" must go
    // through it first.
    return (frame_rate == "display" || frame_rate == "120") && hz >= 90;
}

int swap_interval_for_rate(const std::string& frame_rate, const std::string& vsync, int hz) {
    if (frame_rate_smooth(frame_rate, hz) && !vsync_is_off(vsync)) {
        if (frame_rate == "display") return 1;
        double n = 0;
        // At 240 Hz "120" shows a picture every 2 refreshes, at 360 Hz every 3. At 200 Hz the
        // ratio 1.67 is not whole and the interval is 1.
        if (hz >= 200 && near_whole(hz / 120.0, n)) return static_cast<int>(std::clamp(n, 1.0, 4.0));
        return 1;
    }
    return swap_interval_for(vsync, hz);
}

VsyncPlan plan_vsync(const std::string& frame_rate, const std::string& vsync, int hz, int fps_cap) {
    VsyncPlan plan;
    plan.vsync_off = vsync_is_off(vsync);
    // "off" would give interval 0, so "auto" stands in for it and the plan keeps a usable
    // interval; the off state travels in vsync_off alone.
    plan.swap_interval = std::max(1, swap_interval_for_rate(frame_rate, plan.vsync_off ? "auto" : vsync, hz));
    if (!plan.vsync_off) return plan;
    int base = 60;
    if (hz >= 90 && frame_rate == "display") base = 0;  // no rate of its own: any positive cap holds
    else if (hz >= 90 && frame_rate == "120") base = 120;
    // Only a cap below the base rate matters: with base 60, a cap of 30 gives 30 and a cap of 90
    // gives 60. With base 0 and no positive cap the link rate stays 0 although vsync is off.
    const bool cap_applies = fps_cap >= 1 && (base == 0 || fps_cap <= base - 1);
    plan.link_rate = cap_applies ? fps_cap : base;
    return plan;
}

// Starts from the asked size, replaced by the screen for full screen or by the current window for
// an automatic size. With a 1280x720 window on a 2560x1440 framebuffer, asking for 1280x720 again
// gives 2560x1440.
void expected_framebuffer(const DisplayInfo& d, bool fullscreen_now, bool fullscreen, WinSize size, int& w,
                          int& h) {
    w = size.width;
    h = size.height;
    if (fullscreen) {
        w = d.screen_w;
        h = d.screen_h;
    } else if (size.width <= 0 || size.height <= 0) {
        w = d.window_w;
        h = d.window_h;
    }
    // Once the window is in the asked mode the framebuffer itself is the answer (it differs from the
    // window's size on scaled displays).
    if (fullscreen_now == fullscreen && (fullscreen || (w == d.window_w && h == d.window_h)) && d.fb_w > 0) {
        w = d.fb_w;
        h = d.fb_h;
    }
}

std::string gpu_display_name(const std::string& name) {
    std::string s = name;
    for (const char* mark : {"(TM)", "(tm)", "(R)", "(r)", "\xC2\xAE", "\xE2\x84\xA2"}) erase_all(s, mark);
    // Looked for before the cuts below, which could remove the telling word.
    bool software = false;
    for (const char* word : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer", "Basic Render Driver"})
        software = software || s.find(word) != std::string::npos;
    const size_t slash = s.find('/');
    if (slash != std::string::npos && slash > 0) s.resize(slash);
    // The trademark marks are already gone, so the last group can be a driver note. "Card (a, b)"
    // becomes "Card", while "Card (a)" keeps its group.
    const size_t group = s.rfind(" (");
    if (group != std::string::npos && group > 0 && !s.empty() && s.back() == ')') {
        const std::string g = s.substr(group);
        if (g.find(',') != std::string::npos || g.find("LLVM") != std::string::npos ||
            g.find("DRM") != std::string::npos)
            s.resize(group);
    }
    if (s.compare(0, 5, "Mesa ") == 0) s.erase(0, 5);
    std::string collapsed;
    for (char c : s) {
        if (c == ' ' && (collapsed.empty() || collapsed.back() == ' ')) continue;
        collapsed.push_back(c);
    }
    while (!collapsed.empty() && collapsed.back() == ' ') collapsed.pop_back();
    s = std::move(collapsed);
    if (s.size() > 48) {
        // 45 bytes plus three dots make the limit of 48.
        s.resize(45);
        // Drop a character the cut left incomplete: find where the last one starts and check its length.
        size_t start = s.size();
        while (start > 0 && (static_cast<unsigned char>(s[start - 1]) & 0xC0) == 0x80) --start;
        if (start > 0) {
            const unsigned char lead = static_cast<unsigned char>(s[start - 1]);
            // If a three-byte character starts at byte 43, only two of its bytes remain, so the
            // text shrinks to 43.
            if (lead >= 0xC0 && utf8_length(lead) > s.size() - (start - 1)) s.resize(start - 1);
            else if (lead < 0xC0 && start < s.size()) s.resize(start);  // stray continuation bytes
        } else {
            s.clear();
        }
        s += "...";
    }
    if (s.empty()) s.assign(1, '?');
    // Added after the cut so that it is not lost; the result can then reach 59 bytes.
    if (software) s.append(" (software)");
    return s;
}

}  // namespace vl
