/*
 * Keeps one record of the render size and sample count, with a counter that lets holders of
 * size-dependent objects notice a change by comparing numbers. set_render_res reduces the wished
 * sample count to a supported one before it compares and stores, and the picture helpers read the
 * stored size on every call.
 */
#include "gpu/resolution.h"

#include <algorithm>

#include "config/render_res.h"
#include "platform/gfx.h"
#include "platform/gpu_glue.h"

namespace vl {

namespace {

RenderRes g_res;
uint32_t g_generation = 0;
int g_pass_samples = 1;

}  // namespace

const RenderRes& render_res() { return g_res; }
uint32_t render_res_generation() { return g_generation; }

bool set_render_res(int width, int height, int samples) {
    samples = gpu_msaa_samples(samples);
    if (width == g_res.width && height == g_res.height && samples == g_res.samples) return false;
    g_res = {width, height, samples};
    ++g_generation;
    return true;
}

int gpu_msaa_samples(int wanted) {
    if (wanted < 2) return 1;
    int n = wanted >= 8 ? 8 : wanted >= 4 ? 4 : 2;
    // Every scene target format must take the count (colour, glow and depth).
    while (n >= 2 && !vl_mtl_supports_samples(gfx::native_device(), n)) n /= 2;
    return std::max(n, 1);
}

double render_res_bytes(int width, int height, int samples) {
    const double p = double(width) * double(height);
    return 32 * p + 20 * p * samples + (samples >= 2 ? 16 * p : 0);
}

float picture_aspect() {
    const int w = g_res.width, h = g_res.height;
    if (w <= 0 || h <= 0 || is_stage_aspect(w, h)) return 1360.0f / 768.0f;
    return float(double(w) / double(h));
}

void picture_to_stage01(float& x, float& y) {
    const double w = g_res.width, h = g_res.height;
    if (w <= 0 || h <= 0 || is_stage_aspect(w, h)) return;
    // The stage is fitted whole and centred. At 1920 x 1200, s = min(1.5625, 1.4118), the stage is
    // 1084.2 high with bars of 57.9, and y = 0 becomes about -0.053: points in the bars land
    // outside 0..1.
    const double s = std::min(h / 768, w / 1360);
    x = float((x * w - (w - 1360 * s) / 2) / (1360 * s));
    y = float((y * h - (h - 768 * s) / 2) / (768 * s));
}

int pass_samples() { return g_pass_samples; }
void set_pass_samples(int samples) { g_pass_samples = std::max(1, samples); }

}  // namespace vl
