// The per-frame records of the native sequence: after Init (frame 0) and after every Exec frame the getters
// run in the module host's order, one trace record per result, and the frame ends with the kind-23 summary.
// Order, lengths and conditions are those of the logic host program, so both engines give the same stream.
//
// The payload buffers are process-wide: two native races must not produce records at the same time.
#pragma once

#include <cstdint>

#include "sim/frame/world.h"

namespace vl::sim {

// The sink as the getters call it.
struct SeqRecord {
    void (*fn)(void* user, uint16_t kind, uint16_t sub, uint32_t frame, const uint8_t* payload, uint32_t length) = nullptr;
    void* user = nullptr;
    void operator()(uint16_t kind, uint16_t sub, uint32_t frame, const uint8_t* payload, uint32_t length) const {
        fn(user, kind, sub, frame, payload, length);
    }
};

// One entry of the fixed-getter table. Kinds 15 and 16 have no rules getter: the World getters of the car
// camera and the engine sound run instead.
struct FixedGetter {
    uint16_t kind;
    uint16_t sub;
    uint32_t length;
    bool (*getter)(const World&, uint8_t* out);
};
extern const FixedGetter kOne[15];

// The records of one frame: `already` records were written for the frame before the getters (its kind 1 or
// 2 and its kind 3); own_link is the own link buffer in link play, else null.
void seq_getters(const World& w, uint32_t frame, const SeqRecord& out, uint8_t fill, uint32_t already,
                 const uint8_t* own_link);

// Display of other car i (4..15): a traffic car, else a link extra car; false when neither is there.
bool seq_other_disp(const World& w, int i, uint8_t* disp, uint8_t* effect);
// Sound record (32 bytes) of rival r (1..3) by game mode.
bool seq_se_rival(const World& w, int r, uint8_t* out);
// Sound record (36 bytes) of other car i (4..15).
bool seq_se_other(const World& w, int i, uint8_t* out);
// The listener record (48 bytes) from the listener block; always true.
bool seq_se_listener(const World& w, uint8_t* out);
// Goal and split lines (24 bytes: two edge points) from the split-line table.
bool seq_goal_line(const World& w, uint8_t* out);
bool seq_split_line(const World& w, uint8_t* out);

}  // namespace vl::sim
