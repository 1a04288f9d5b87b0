// Skid marks behind each wheel of a car while the race logic reports the wheel skidding: per wheel a queue
// of nodes whose consecutive pairs form strips of quads with faded ends. Every logic frame since the last
// picture is stepped again from the replay, so the marks are the same live and in replays.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <vector>

#include "drive/replay.h"
#include "fx/after_fire.h"
#include "fx/fx_layer.h"
#include "gpu/texture_lib.h"
#include "base/vec.h"

namespace vl {

class TireMarks {
public:
    struct Params {
        float disp_range = 3500;
        float gauge = 1.9f;
        float alpha = 0.85f;
        float slide = -0.18f;
        float node_speed_min = 100;
        float node_speed_max = 360;
        float node_length_min = 14;
        float node_length_max = 50;
        float node_max = 200;
    };
    struct Node {
        Vec3 pos, left, right;
        float alpha = 0;
        bool boundary = false;  // first or last node of a strip
        bool closed = false;    // the strip ended here
    };

    static constexpr uint32_t kTexture = 39;

    bool loaded = false;
    Params p;
    TextureLib lib;
    FxBatch batch;
    uint32_t batch_size = 0;
    std::array<std::deque<Node>, 4> queues;  // oldest first
    bool full_limit = false;
    int32_t last_frame = -1;
    Vec3 previous;
    int32_t slot = 0;
    std::vector<FxVertex> vertices;

    void load();
    void reset();
    void step(const Replay& replay, int frame, const Vec3& eye);
    void trim(const Vec3& eye);
    // The node limit in force: NODE_MAX in game mode 3, a third of it otherwise.
    int limit() const;
    // Catches up with `frame` (without drawing).
    void catch_up(const Replay& replay, int frame, const EyeAt& eye_at);
    // The quads of every wheel's strips; `display` moves each wheel's open newest node.
    void build(const Mat4* display, std::vector<FxVertex>& out) const;
    void draw(const Replay& replay, int frame, const DMat4& view_projection, const EyeAt& eye_at, const Mat4* display);
    size_t node_count() const;
};

}  // namespace vl
