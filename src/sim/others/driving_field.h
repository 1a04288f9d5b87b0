// The computer drivers' lateral cost field: 161 cost samples across the road around the car (spacing 100 mm,
// ±8000 mm, sample 80 at the car), to which road edges, lane lines, other cars and target lines add shaped
// costs; the steering is the negative slope of the field at the car. Pure arithmetic on a 676-byte buffer in
// the module's layout (the samples, then the own car's 32-byte summary record); nothing is allocated.
#pragma once

#include <cstdint>

#include "sim/frame/obj.h"

namespace vl::sim {

inline constexpr int kFieldSamples = 161;
inline constexpr int kFieldMid = 80;
inline constexpr size_t kFieldBytes = 676;
inline constexpr int kFieldOwn = 0x284;  // the own car's summary record
inline constexpr int kTrafficSlots = 12;

// A field buffer on the caller's stack.
struct Field {
    alignas(8) uint8_t bytes[kFieldBytes] = {};
    Obj obj() { return Obj(static_cast<void*>(bytes)); }
};

// Sample i's lateral offset from the car: i x 100 - 8000.
float field_offset(int i);

// One row of a distance table (rows of `stride` bytes, an f32 distance first) at distance x: the row at or
// before x, the one after it and the fraction between them (0..1). The last row has no successor: its values
// hold beyond it (t = 0), so the lookup never reads past the table. n must be at least 1.
struct FieldSegment {
    Obj lo, hi;
    float t = 0.0f;
    // A value at byte offset off of the rows, interpolated.
    float value(int off) const;
};
FieldSegment field_segment(Obj rows, int32_t n, uint32_t stride, float x);

// The summary record (32 bytes) of traffic car i of the traffic block, false when the slot is not active.
bool field_traffic_record(Obj traffic, int i, Obj out);

void field_edges(Obj F, float left, float right, float weight);
// No effect for an area without a lane table.
void field_lanes(Obj F, Obj area, float distance, float weight);
void field_car(Obj F, Obj record, int32_t flag, float weight);
void field_traffic(Obj F, Obj traffic, int32_t flag);
void field_car_pred(Obj F, Obj record, float left_limit, float right_limit, float weight, float widen, float swerve,
                    float swerve_acc);
void field_traffic_pred(Obj F, Obj traffic, float left, float right, float widen, float swerve, float swerve_acc);
// Attraction well: F[i] += shape(lat - target + p_i) x k (field_target uses k = weight x 500).
void field_well(Obj F, float target_lateral, float k);
void field_target(Obj F, float target_lateral, float weight);
// The slope at the car (before the sign change, not clamped) and the steering -1..1.
float field_slope(Obj F);
float field_steer(Obj F);

}  // namespace vl::sim
