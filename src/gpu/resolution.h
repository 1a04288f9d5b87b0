// The render resolution of the scene's off-screen targets: the record the shell sets from the window and
// the settings, with a generation counter that moves on every change; supported sample counts; the
// memory a resolution costs; the sample count of the pass being recorded. Render thread only.
#pragma once

#include <cstdint>

namespace vl {

struct RenderRes {
    int32_t width = 1360;
    int32_t height = 768;
    int32_t samples = 1;
};

const RenderRes& render_res();
uint32_t render_res_generation();
// Stores the size and the supported sample count nearest below `samples`; true (and the generation moves)
// when anything changed.
bool set_render_res(int width, int height, int samples);
// 1 below 2; else the largest of 8, 4, 2 not above the wish that the device supports (1 when none).
int gpu_msaa_samples(int wanted);
// Estimated bytes of the render targets: with P = width x height, 32P + 20P x samples, plus 16P when
// multisampled.
double render_res_bytes(int width, int height, int samples);
// The picture's aspect: 1360/768 when the render size is unknown or within 0.25 % of it, else width/height.
float picture_aspect();
// Maps 0..1 picture coordinates into 0..1 stage coordinates when the stage is letterboxed in the picture.
void picture_to_stage01(float& x, float& y);
int pass_samples();
void set_pass_samples(int samples);

}  // namespace vl
