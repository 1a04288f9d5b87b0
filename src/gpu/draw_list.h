// The deferred draw list: while a sink is installed, draw code (cars, course, traffic, effect batches)
// queues callbacks with a slot, sub-slot, depth and priority instead of drawing, and the owner flushes
// the sink once per picture, running the entries in the game's own pass order: opaque parts far to near,
// the far layer, sorted parts near to far... then the near layers. Also the car-part tables that car
// drawing uses to pick slots and priority biases. Render thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/vec.h"

namespace vl {

class DrawSink {
public:
    struct Entry {
        int32_t slot = 0;
        int32_t sub = 0;
        float z = 0;     // view-space depth
        float prio = 0;
        uint32_t seq = 0;  // position in the list when added
        std::function<void()> fn;
        std::string label;
    };

    DMat4 view_matrix = DMat4::identity();  // the camera's view matrix, set by the owner
    std::string label;                      // copied into every entry added

    // Row 3 of the view matrix applied to (p, 1), plus the bias.
    float depth(const Vec3& p, float bias) const;
    // The centre of `sphere` (x, y, z, radius) moved by `model`, its view depth, plus the radius.
    float depth(const Mat4& model, const float* sphere) const;
    void add(int slot, int sub, float z, float prio, std::function<void()> fn);
    // Runs the entries pass by pass and empties the list; entries no pass takes are dropped.
    void flush();
    const std::vector<Entry>& entries() const { return entries_; }

private:
    std::vector<Entry> entries_;
};

// The installed sink, or null (draw at once).
DrawSink* draw_sink();
void set_draw_sink(DrawSink* sink);
// False only when VL_DRAW_ORDER is exactly "old" (read once).
bool exe_draw_order();
// The same answer for a value of the variable (nothing when unset).
bool draw_order_switch(std::optional<std::string_view> value);
// An unsigned key that orders like the float (-0 below +0).
uint32_t nu_sort_key(float x);

// The slot of a car part number: 0..80, or -1 outside 0..511.
int car_parts_slot(int part);
// The bias car drawing adds to an entry's priority.
float car_slot_bias(int slot);
bool car_part_is_effect(int part);

}  // namespace vl
