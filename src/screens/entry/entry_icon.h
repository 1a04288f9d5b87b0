// The car icon picture the car select plates show when a car has no 3D still: the icon texture decoded
// (BC3) and its visible part scaled into a 624x352 plate picture. Pure pixel work plus a per-run cache.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gpu/texture.h"

namespace vl {

// Standard BC3 (DXT5) blocks to RGBA8, rows top-down; empty when `size` holds fewer than 16 bytes per
// 4x4 block of a width x height picture.
std::vector<uint8_t> bc3_decode(const uint8_t* data, uint64_t size, int width, int height);

constexpr int kIconPictureW = 624, kIconPictureH = 352;

// The plate picture of an RGBA icon: the box of pixels with alpha 21 or more scaled to 265 pixels wide,
// its centre at (294, 216), sampled bilinearly weighted by alpha, rows bottom-up like the 3D views'
// pictures. Empty when no pixel is visible (the icon is then used as it is).
std::vector<uint8_t> icon_plate_picture(const uint8_t* rgba, int width, int height);

// The plate texture of a car icon code (process-wide cache by path; a failed load is kept empty).
const GpuTexture& car_icon_texture(const std::string& icon);

}  // namespace vl
