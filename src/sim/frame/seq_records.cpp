/*
 * Turns the state of the world after a frame into a series of typed records, handed one by one to
 * a callback. seq_getters drives it: it fills a shared buffer, calls a getter from the call table
 * or a helper here, emits the record and notes the outcome in a bit word, where kind k owns bit k
 * - 10. A closing record carries that word, two car masks and the record count. The buffers are
 * static and reused, so the callback must use or copy the data before it returns, and two calls
 * must not overlap.
 */
#include "sim/frame/seq_records.h"

#include <cstring>

#include "sim/frame/globals.h"
#include "sim/frame/numerics.h"
#include "sim/frame/seq_parts.h"

namespace vl::sim {

namespace {

constexpr uint32_t kReplayPaths = 0x29B490;
constexpr int kExtraCars = 6;

// The getters' payload buffers: every getter writes only the bytes it knows, the rest keeps the fill byte.
alignas(16) uint8_t g_b[512];
alignas(16) uint8_t g_eff[512];

// Looks the entry up at call time. kOne can therefore hold fixed function pointers and still
// follow a table installed later by set_seq_parts.
template <RulesGetter SeqParts::*Entry>
bool rules_getter(const World& w, uint8_t* out) {
    return (seq_parts().*Entry)(w.rules, out);
}
bool car_camera(const World& w, uint8_t* out) { return seq_parts().get_car_camera(w, out); }
bool se_my_car(const World& w, uint8_t* out) { return seq_parts().get_se_info_my_car(w, out); }

// Writes 32 bytes: six floats scaled by 0.01 (250.0 becomes 2.5), then two raw words in swapped
// order, source +28 to output +24 and source +24 to output +28.
void se_car_fields(Obj p, uint8_t* out) {
    const Obj o(static_cast<void*>(out));
    const float scale = fp::from_bits(0x3C23D70A);  // 0.01
    for (int i = 0; i < 6; ++i) o.set_f32(4 * i, fp::mul(p.f32(4 * i), scale));
    o.set_u32(24, p.u32(28));
    o.set_u32(28, p.u32(24));
}

// Link extra car of other-car index i, or null.
Obj link_extra_car(Obj image, int i) {
    const Obj x = image.ptr(rva::kLinkExtraCars);
    if (!x) return Obj();
    // Link extra cars are numbered from 4 plus the offset at 0x1014: with an offset of 2, car 6 is
    // j = 0 at 0x18 and car 7 is j = 1 at 0x2C0. The kExtraCars test holds even if the stored
    // count is larger, because the six records end at 0x1008, where the presence bytes begin.
    const int32_t j = i - x.i32(0x1014) - 4;
    if (j < 0 || j >= x.i32(0x1010) || j >= kExtraCars || !x.u8(0x1008 + j)) return Obj();
    return x.at(0x18 + 0x2A8 * j);
}

// Traffic car record of other-car index i when its slot is active, or null.
Obj traffic_car(Obj image, int i) {
    const Obj t = image.ptr(rva::kTraffic);
    // There is no range check here, so callers must pass 4 to 15. Car 5 has its flag at 0x4F81 and
    // its record at 0x770.
    if (!t || !t.u8(0x4F7C + i)) return Obj();
    return t.at(0xF0 + 0x680 * (i - 4));
}

bool line(const World& w, bool goal, uint8_t* out) {
    const Obj s = w.image.ptr(rva::kSplitLines);
    if (!s) return false;
    const int32_t count = s.i32(0);
    const int32_t k = s.i32(0x28);
    int32_t at;
    if (goal) {
        if (count < 1) return false;
        at = count - 1;
    } else {
        // The last entry is the goal and is not served as a split: with 3 lines, k may be 0 or 1,
        // while k = 2 gives false.
        if (k < 0 || k >= count - 1) return false;
        at = k;
    }
    float first[3], second[3];
    if (!seq_parts().info_line(w, first, second, s.ptr(8).f32(4 * at))) return false;
    std::memcpy(out, first, 12);
    std::memcpy(out + 12, second, 12);
    return true;
}

}  // namespace

// Kind, sub, payload length and getter, in the order the records are emitted. A length must fit
// the 512-byte buffer, and a kind must lie between 10 and 41 for its bit to exist.
const FixedGetter kOne[15] = {
    {15, 0, 80, car_camera},
    {11, 0, 32, rules_getter<&SeqParts::get_2d_info_meter>},
    {12, 0, 36, rules_getter<&SeqParts::get_2d_info_race>},
    {16, 0, 368, se_my_car},
    {19, 0, 32, rules_getter<&SeqParts::get_play_result>},
    {20, 0, 32, rules_getter<&SeqParts::get_play_log>},
    {21, 0, 16, rules_getter<&SeqParts::get_reactive_param>},
    {22, 0, 8, rules_getter<&SeqParts::get_info_my_car_place>},
    {25, 0, 8, rules_getter<&SeqParts::get_2d_info_sign>},
    {26, 0, 16, rules_getter<&SeqParts::get_2d_info_jct_select>},
    {27, 0, 36, rules_getter<&SeqParts::get_2d_info_time_attack>},
    {28, 0, 8, rules_getter<&SeqParts::get_info_jct_block_disp>},
    {29, 0, 20, rules_getter<&SeqParts::get_2d_info_story>},
    {30, 0, 48, rules_getter<&SeqParts::get_2d_info_cut_in>},
    {31, 0, 80, rules_getter<&SeqParts::get_info_mirror_camera>},
};

bool seq_other_disp(const World& w, int i, uint8_t* disp, uint8_t* effect) {
    if (i < 4 || i > 15) return false;
    const SeqParts& p = seq_parts();
    // An active traffic slot takes precedence over a link extra car with the same number. The
    // effect pointer may be null, the display pointer may not.
    if (const Obj c = traffic_car(w.image, i)) {
        p.traffic_disp(c, disp);
        if (effect) p.traffic_effect(c, effect);
        return true;
    }
    if (const Obj l = link_extra_car(w.image, i)) {
        p.link_extra_disp(l, disp);
        if (effect) p.link_extra_effect(l, effect);
        return true;
    }
    return false;
}

bool seq_se_rival(const World& w, int r, uint8_t* out) {
    if (r < 1 || r > 3) return false;
    const Obj img = w.image;
    const Obj config = img.ptr(rva::kConfig);
    if (!config) return false;
    Obj object;
    uint32_t off = 0;
    switch (config.i32(0x70)) {
        case 2:
        case 5:
            // Indexed by r, not r - 1 as in the other modes, so rival 1 is the second pointer, at
            // 0x29B498.
            object = img.ptr(kReplayPaths + 8 * r);
            off = 0x588;
            break;
        case 3:
            object = img.ptr(rva::kRivalCar1 + 8 * (r - 1));
            off = 0x90C;
            break;
        case 4:
        case 8:
            object = img.ptr(rva::kLinkCar1 + 8 * (r - 1));
            if (object && object.u8(8) == 0) return false;
            off = 0x278;
            break;
        case 6:
            if (r != 1) return false;
            // This mode has a single opponent: the target car if there is one, otherwise rival car
            // 1 with the same field offset as in mode 3.
            if ((object = img.ptr(rva::kTargetCar))) {
                off = 0xA10;
            } else {
                object = img.ptr(rva::kRivalCar1);
                off = 0x90C;
            }
            break;
        case 7:
            object = img.ptr(rva::kGhostCar1 + 8 * (r - 1));
            off = 0xE8C;
            break;
        default:
            return false;
    }
    if (!object) return false;
    se_car_fields(object.at(off), out);
    return true;
}

bool seq_se_other(const World& w, int i, uint8_t* out) {
    if (i < 4 || i > 15) return false;
    const Obj o(static_cast<void*>(out));
    // A traffic car whose word at 0x654 is 12 falls through to the link extra lookup.
    // seq_other_disp has no such test, so a car can be shown without having a sound record.
    if (const Obj c = traffic_car(w.image, i); c && c.i32(0x654) != 12) {
        se_car_fields(c.at(0x660), out);
        o.set_u32(32, c.u32(0x658));
        return true;
    }
    if (const Obj l = link_extra_car(w.image, i); l && l.i32(0x200) != 12) {
        se_car_fields(l.at(0x20C), out);
        o.set_u32(32, l.u32(0x204));
        return true;
    }
    return false;
}

bool seq_se_listener(const World& w, uint8_t* out) {
    const Obj img = w.image;
    const Obj o(static_cast<void*>(out));
    const float scale = fp::from_bits(0x3C23D70A);
    for (int j = 0; j < 3; ++j) {
        o.set_f32(4 * j, fp::mul(img.f32(0x29B598 + 4 * j), scale));
        o.set_f32(12 + 4 * j, fp::mul(img.f32(0x29B630 + 4 * j), scale));
        // Flipping the sign bit negates the float without arithmetic: 1.0 becomes -1.0 and 0.0
        // becomes -0.0.
        o.set_u32(24 + 4 * j, img.u32(0x29B5D0 + 4 * j) ^ 0x80000000u);
        o.set_u32(36 + 4 * j, img.u32(0x29B5C0 + 4 * j));
    }
    return true;
}

bool seq_goal_line(const World& w, uint8_t* out) { return line(w, true, out); }
bool seq_split_line(const World& w, uint8_t* out) { return line(w, false, out); }

void seq_getters(const World& w, uint32_t frame, const SeqRecord& out, uint8_t fill, uint32_t already,
                 const uint8_t* own_link) {
    const SeqParts& p = seq_parts();
    uint32_t c = already;
    uint32_t bits = 0;
    uint16_t rival_mask = 0, other_mask = 0;
    uint8_t* const b = g_b;
    uint8_t* const eff = g_eff;
    // Clearing before each getter keeps bytes of the previous record out of the next one. The size
    // comes from g_b because b is just a pointer.
    const auto clear_b = [&] { std::memset(b, fill, sizeof g_b); };
    const auto clear_both = [&] {
        clear_b();
        std::memset(eff, fill, sizeof g_eff);
    };
    const auto emit = [&](uint16_t kind, uint16_t sub, const uint8_t* data, uint32_t length) {
        out(kind, sub, frame, data, length);
        ++c;
    };

    clear_b();
    p.get_play_state(w.rules, b);
    emit(10, 0, b, 8);

    clear_both();
    const bool mine = p.get_my_car_disp(w, b, eff);
    emit(13, 0, b, 364);
    emit(14, 0, eff, 216);
    // Bit 0 is set whatever get_play_state answered; bits 3 and 4 stand for kinds 13 and 14, which
    // are sent even when their getter fails.
    bits = mine ? 0x19u : 0x01u;

    for (uint16_t r = 1; r <= 3; ++r) {
        clear_both();
        const bool shown = p.get_rival_car_disp(w, r, b, eff);
        emit(17, r, b, 364);
        if (shown) {
            emit(24, r, eff, 216);
            rival_mask |= static_cast<uint16_t>(1u << r);
        }
    }
    if (rival_mask) bits |= 0x80u;

    for (uint16_t i = 4; i <= 15; ++i) {
        clear_both();
        const bool shown = seq_other_disp(w, i, b, eff);
        emit(18, i, b, 364);
        if (shown) {
            bits |= 0x100u;
            other_mask |= static_cast<uint16_t>(1u << i);
        }
    }

    for (const FixedGetter& g : kOne) {
        clear_b();
        // Kind 11 gives 0x2 and kind 31 gives 0x200000. The record goes out either way, so the bit
        // is what tells a reader whether the getter succeeded.
        if (g.getter(w, b)) bits |= 1u << (g.kind - 10);
        emit(g.kind, g.sub, b, g.length);
    }

    for (uint16_t r = 1; r <= 3; ++r) {
        clear_b();
        if (seq_se_rival(w, r, b)) {
            emit(32, r, b, 32);
            bits |= 0x400000u;
        }
    }
    for (uint16_t i = 4; i <= 15; ++i) {
        clear_b();
        if (seq_se_other(w, i, b)) {
            emit(33, i, b, 36);
            bits |= 0x800000u;
        }
    }

    clear_b();
    seq_se_listener(w, b);
    emit(34, 0, b, 48);
    bits |= 0x1000000u;

    clear_b();
    if (p.get_2d_info_target(w.rules, b)) bits |= 0x2000000u;
    emit(35, 0, b, 8);

    clear_b();
    if (p.get_2d_info_phantom(w.rules, b)) bits |= 0x4000000u;
    emit(36, 0, b, 16);

    clear_b();
    if (p.get_info_jct_decide_line(w.rules, b)) {
        emit(37, 0, b, 36);
        bits |= 0x8000000u;
    }
    clear_b();
    if (p.get_2d_info_battle(w.rules, b)) {
        emit(39, 0, b, 16);
        bits |= 0x20000000u;
    }
    clear_b();
    if (seq_goal_line(w, b)) {
        emit(40, 0, b, 24);
        bits |= 0x40000000u;
    }
    clear_b();
    if (seq_split_line(w, b)) {
        emit(41, 0, b, 24);
        bits |= 0x80000000u;
    }
    // Sent from the caller's own buffer, as 1400 bytes would not fit g_b. It counts as a record
    // but sets no bit.
    if (own_link) emit(38, 0, own_link, 1400);

    uint8_t end[16];
    std::memcpy(end, &frame, 4);
    std::memcpy(end + 4, &bits, 4);
    std::memcpy(end + 8, &rival_mask, 2);
    std::memcpy(end + 10, &other_mask, 2);
    // The count starts at already and leaves out this closing record, which goes straight to out
    // instead of through emit.
    std::memcpy(end + 12, &c, 4);
    out(23, 0, frame, end, 16);
}

}  // namespace vl::sim
