// The rear-view mirror's camera as the game computes it from the logic's player-car object (trace record
// kind 3), shaking at high speed with a table of 1024 floats read from the game's logic module file.
// Also the mirror pass's camera from a mirror view matrix. Pure CPU work; the mirror pass is RearMirror.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/vec.h"

namespace vl {

// The mirror's camera (the layout of EnvCamera): view, projection (depth 0..1, far 35000), their product
// and the eye.
struct MirrorCamera {
    DMat4 view, proj, view_proj;
    Vec3 eye;
};

// The camera of a column-major mirror view matrix with its field of view and near distance (a mirror
// record's: 0.450295 and 5). A field of view outside (0, pi) or a near distance outside (0, 35000), which
// would divide by zero or turn the picture over, takes the mirror record's value.
MirrorCamera mirror_camera(const float* view16, float fov, float near);

// A mirror record: floats 0..15 the mirror's view matrix (column-major), 16 the field of view 0.450295
// (radians), 17 the near distance 5, 18 and 19 zero.
inline constexpr int kMirrorRecordFloats = 20;

// The shake table of <game root>/Jz6Kova_Release_IDL0.dll, read on first need for each game folder (the
// attempt is not repeated for the same folder, whatever its outcome): 1024 floats, or empty when the file
// is missing, is no PE file or has no section holding the table (only this last case is logged). Shared,
// so that a caller keeps its table while another thread reads another folder's. Any thread.
std::shared_ptr<const std::vector<float>> kova_shake_table();

// The table's floats from the bytes of a module file; empty when they are not there. `report` logs the
// missing table of an otherwise readable PE file.
std::vector<float> shake_table_of(const std::vector<uint8_t>& module, bool report);

// Fills out[0..19] with the mirror record computed from a player-car object of `length` bytes. False, with
// `out` untouched, when the record holds fewer than 2800 bytes, the shake table is not available, or the
// record's points give no camera direction.
bool kova_mirror_camera(const uint8_t* record, size_t length, float* out);
bool kova_mirror_camera(const uint8_t* record, size_t length, const std::vector<float>& table, float* out);

}  // namespace vl
