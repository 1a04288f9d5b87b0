/*
 * Fills the handicap record at offset 0x6B8 of the parameters, choosing by the low five bits of
 * the config word at 0x70. Kind 0 writes just the leading ratio, kinds 6 and 7 copy default blocks
 * out of the module image, and kinds 4 and 8 write nothing. Settings that need a record this code
 * cannot build raise SeqMissing.
 */
#include "sim/car_handicap.h"

#include "sim/car_params.h"
#include "sim/seq_missing.h"

namespace vl::sim {

namespace {

// The default fill of a 332-byte handicap record.
void handicap_default(Obj record, const ModuleView& img) {
    record.set_f32(0x000, 1.0f);
    // Three copies of one 88-byte block fill 0x004 to 0x10B, ending where the integer at 0x10C
    // begins.
    for (int k = 0; k < 3; ++k) img.copy(record.at(0x004 + 88 * k), 0x603A0, 88);
    record.set_i32(0x10C, 0);
    img.copy(record.at(0x110), 0x60340, 16);
    img.copy(record.at(0x120), 0x60350, 4);
    img.copy(record.at(0x124), 0x60358, 20);
    img.copy(record.at(0x138), 0x60370, 12);
    img.copy(record.at(0x144), 0x60398, 8);
}

}  // namespace

void player_handicap_from_config(Obj params, Obj image, Obj cfg, int32_t, int32_t peers, bool target_on) {
    const Obj record = params.at(0x6B8);
    const ModuleView img(image);
    switch (cfg.i32(0x70) & 31) {
    case 0:
        {
            const float ratio = cfg.f32(0x44C);
            record.set_f32(0, ratio > 1.4f ? 1.4f : ratio < 1.0f ? 1.0f : ratio);
        }
        return;
    case 4:
    case 8:
        if (peers >= 1 && cfg.u8(0xFC) == 0) throw SeqMissing("handicap_battle");
        return;
    case 6:
        if (!target_on) return;
        if (cfg.u8(0x1B9) != 0) handicap_default(record, img);
        else throw SeqMissing("handicap_target");
        return;
    case 7:
        if (cfg.u8(0x310) != 0) {
            handicap_default(record, img);
            return;
        }
        throw SeqMissing("handicap_phantom");
    default:
        return;
    }
}

}  // namespace vl::sim
