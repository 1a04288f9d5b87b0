// C-callable glue between the renderer and the GPU layer for what the layer's object calls do not cover:
// live object counts and the frame index, GPU time measurement, direct native resource creation, a blocking
// RGBA8 read-back and the multisample query.
//
// The native buffer and texture makers upload on the calling thread through a GL context that shares its
// objects with the window's (platform/gl_share.h); the device they take is gfx::native_device(), null when
// there is no such context, and then they answer null and callers take their CPU paths. GPU times come from elapsed-time queries and are delivered to the sink on the main thread, from a later call
// of these functions, once the GPU has run the work.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// Live objects per pool, in the order buffers, images, samplers, shaders, pipelines, views; all zero when the
// GPU layer is not set up.
void vl_sg_pool_used(int out[6]);
// The GPU layer's frame counter.
int vl_sg_frame_index(void);

// The receiver of labelled GPU times: (label, milliseconds).
void vl_gpu_set_sink(void (*sink)(int label, double ms));
// Labels the GPU work of the current frame: once the frame's work has run, the sink (the one set at the time
// of this call) gets its GPU time. With `flush`, the work issued since the last flush is measured instead,
// and the call waits until the GPU has run it, so that each flushed label measures its own stage. False,
// with nothing done, when the GPU layer is not set up or a pass is open.
bool vl_gpu_label(int label, bool flush);
// Under the same conditions: the frame's GPU time is stored, once known and above 0, as the last frame time.
void vl_gpu_frame_probe(void);
// The last stored GPU frame time in milliseconds; -1 before the first.
double vl_gpu_frame_ms(void);
// Delivers GPU times that have become known (nothing else to do at a frame's start here).
void vl_gpu_frame_begin(void);

// Native resources, from any thread: made whole (fenced) before they are returned; null when an argument is
// null or zero, the format index is outside 0..4, there are no levels, or the upload failed. The GPU layer
// takes one over through BufferDesc::native / ImageDesc::native; a release deletes what was not taken.
void* vl_mtl_new_buffer(const void* device, const void* bytes, size_t length);
void vl_mtl_release_buffer(const void* buffer);
void* vl_mtl_new_texture(const void* device, int format_index, bool cube, int width, int height, int mip_levels,
                         const uint8_t* data, const int row_bytes[], const int level_bytes[]);
void vl_mtl_release_texture(const void* texture);

// Copies level 0 of a single-sample RGBA8 (or BGRA8) image, width x height pixels from its top left, into
// `out` (rows of width * 4 bytes, top row first, the image's own byte order). Blocks until the GPU has run
// the work issued before it. False when the image cannot be read or the GPU layer is not set up.
bool vl_readback_rgba8_mtl(uint32_t image, int width, int height, void* out);
// Whether the GPU supports render targets of that sample count for the scene's formats (RGBA8, RGBA16F and
// depth-stencil). There is no separate device object here: `device` is not needed and may be null.
bool vl_mtl_supports_samples(const void* device, int count);

}
