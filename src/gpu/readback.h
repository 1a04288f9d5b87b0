// Reading a target's pixels back and writing pictures as PNG files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gfx.h"

namespace vl {

// Resizes `out` to width * height * 4 bytes (new bytes zero) and fills it with the image's pixels, top row
// first (through the GPU glue's blocking read-back). False when the read failed.
bool readback_rgba8(gfx::Image image, int width, int height, std::vector<uint8_t>& out);
// RGBA8 pixels (rows of width * 4 bytes, top first) as the bytes of a PNG file; false when they cannot be.
bool png_bytes(int width, int height, const uint8_t* rgba, std::string& out);
// Writes them as a PNG file; false (errno set where the system said why) when it is not written whole.
bool write_png(const std::string& path, int width, int height, const uint8_t* rgba);

}  // namespace vl
