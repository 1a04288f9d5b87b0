/*
 * Queues draw callbacks and later runs them pass by pass instead of in the order they arrived.
 * Draw code takes a depth from the sink's view matrix and adds a callback with slot, sub-slot,
 * depth and priority; flush walks the pass table, picks the matching entries, sorts them by an
 * integer key made from the float, and calls them. The view matrix must be set before depths are
 * taken, because an entry stores the finished number. The car-part lookups share no state with the
 * queue.
 */
#include "base/switches.h"
#include "gpu/draw_list.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace vl {

namespace {

// Not owned here: whoever installs a sink must clear this pointer before the sink dies.
DrawSink* g_sink = nullptr;

enum SortKey : uint8_t { kInOrder, kZUp, kZDown, kPrioDown, kPrioUp };

struct PassRow {
    int32_t slot;
    int32_t sub;  // -1: every sub-slot
    SortKey key;
    const char* name;
};

// Row order is run order, so slot 3 runs sub-slot 4 before sub-slot 3. No entry may match two
// rows, or it would be drawn twice.
constexpr PassRow kPasses[] = {
    {0, -1, kZDown, "OPAQUE"},         {1, 1, kInOrder, "FAR&CAR"},         {1, 2, kInOrder, "FAR&COURSE"},
    {2, -1, kZUp, "SORT"},             {3, 0, kInOrder, "NEAR&PRE"},        {3, 1, kPrioDown, "NEAR&CAR"},
    {3, 2, kPrioDown, "NEAR&COURSE"},  {3, 4, kInOrder, "NEAR&CAR_EFFECT"}, {3, 3, kPrioDown, "NEAR&EFFECT"},
    {3, 5, kInOrder, "NEAR&MODEL_EFFECT"},
};

// Part-number bounds of the car slots: slot s covers bound s up to bound s+1.
constexpr int kSlotBase[] = {
    0,   1,   2,   3,   4,   5,   6,   7,   8,   9,   10,  11,  12,  13,  14,  15,  16,  17,  18,  19,  20,
    21,  22,  23,  24,  25,  26,  27,  28,  29,  30,  31,  32,  33,  34,  35,  36,  37,  38,  39,  40,  52,
    59,  67,  70,  80,  90,  99,  108, 117, 129, 141, 153, 165, 177, 189, 201, 213, 225, 237, 249, 261, 273,
    285, 297, 309, 321, 336, 356, 368, 380, 392, 404, 416, 428, 440, 452, 464, 476, 488, 500, 512,
};
static_assert(std::size(kSlotBase) == 82);

bool draw_log() {
    static const bool on = [] {
        const std::string v = env_text("VL_DRAW_LOG");
        return !v.empty() && v[0] != '0';
    }();
    return on;
}

}  // namespace

// The bits of a negative float grow as its value falls, so they are inverted; other values only
// get the top bit, which lifts them above the negatives. 1.0 (0x3F800000) becomes 0xBF800000 and
// -1.0 (0xBF800000) becomes 0x407FFFFF.
uint32_t nu_sort_key(float x) {
    const uint32_t bits = std::bit_cast<uint32_t>(x);
    return (bits & 0x80000000u) ? ~bits : bits | 0x80000000u;
}

float DrawSink::depth(const Vec3& p, float bias) const {
    const double* m = view_matrix.m;
    return float(m[2]) * p.x + float(m[6]) * p.y + float(m[10]) * p.z + float(m[14]) + bias;
}

// The radius is added as stored, without any scale that `model` carries.
float DrawSink::depth(const Mat4& model, const float* sphere) const {
    const float* m = model.m;
    const Vec3 p{m[0] * sphere[0] + m[4] * sphere[1] + m[8] * sphere[2] + m[12],
                 m[1] * sphere[0] + m[5] * sphere[1] + m[9] * sphere[2] + m[13],
                 m[2] * sphere[0] + m[6] * sphere[1] + m[10] * sphere[2] + m[14]};
    return depth(p, sphere[3]);
}

void DrawSink::add(int slot, int sub, float z, float prio, std::function<void()> fn) {
    entries_.push_back({slot, sub, z, prio, static_cast<uint32_t>(entries_.size()), std::move(fn), label});
}

void DrawSink::flush() {
    // Taken out first: a callback that queues into this sink adds to the next flush, never to the list
    // being walked.
    std::vector<Entry> list;
    list.swap(entries_);
    const bool log = draw_log();
    if (log) std::fprintf(stderr, "draw-list %zu entries\n", list.size());
    std::vector<std::pair<uint32_t, uint32_t>> order;  // (key, position)
    for (const PassRow& row : kPasses) {
        order.clear();
        for (uint32_t i = 0; i < list.size(); ++i) {
            const Entry& e = list[i];
            if (e.slot != row.slot || (row.sub != -1 && e.sub != row.sub)) continue;
            uint32_t key = 0;
            if (row.key == kZUp || row.key == kZDown) key = nu_sort_key(e.z);
            else if (row.key == kPrioDown || row.key == kPrioUp) key = nu_sort_key(e.prio);
            // Inverting the key makes the ascending sort below run largest first.
            if (row.key == kZDown || row.key == kPrioDown) key = ~key;
            order.emplace_back(key, i);
        }
        // The stable sort keeps entries with equal keys in the order they were queued.
        if (row.key != kInOrder)
            std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [key, i] : order) {
            const Entry& e = list[i];
            if (log) std::fprintf(stderr, "draw %s %s z %.3f prio %.3f\n", row.name, e.label.c_str(), e.z, e.prio);
            if (e.fn) e.fn();
        }
    }
}

DrawSink* draw_sink() { return g_sink; }
void set_draw_sink(DrawSink* sink) { g_sink = sink; }

bool draw_order_switch(std::optional<std::string_view> value) { return value != "old"; }

bool exe_draw_order() {
    static const bool on = draw_order_switch(switch_value("VL_DRAW_ORDER"));
    return on;
}

int car_parts_slot(int part) {
    if (part < 0 || part > 511) return -1;
    const int* end = std::end(kSlotBase);
    // The slot is the one before the first bound above the part: part 45 lies between bounds 40
    // and 52, and 52 has index 41, so the slot is 40. Part 511 stops at the closing bound 512 and
    // gives 80.
    return int(std::upper_bound(std::begin(kSlotBase), end, part) - std::begin(kSlotBase)) - 1;
}

float car_slot_bias(int slot) {
    switch (slot) {
        case 1: case 9: case 47: case 51: case 62: case 63: return 0.2f;
        case 2: case 3: case 7: return 0.55f;
        case 8: case 39: case 64: case 66: case 77: case 78: case 79: case 80: return 0.0f;
        default: return 0.95f;
    }
}

bool car_part_is_effect(int part) { return part == 39 || (part >= 7 && part <= 10); }

}  // namespace vl
