// libFuzzer target: the ghost searches' answer decoders (battle information, tunings, search lists, the
// expedition's targets and lock list) and the trail unpacker. The first byte picks the decoder and the search
// kind; the rest is the answer. Whatever the bytes, a decoder keeps to its bounds and lists only cars a
// player may race, each with a ramp of the table.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "fuzz/fuzz_files.h"
#include "net/exchange_expedition.h"
#include "net/exchange_ghosts.h"
#include "net/trail_bytes.h"

namespace {

// Builds a table of 39 ramps as three parallel lists, so entry i of names, areas and first_paths
// describes one ramp and the lists must keep equal lengths. The first paths are not in rising
// order: the last two ramps, in area 18, start at 56 and 57 after 65, so a lookup cannot rely on
// sorted order.
vl::net::GhostRamps ramps() {
    vl::net::GhostRamps r;
    for (int i = 0; i < 39; ++i) r.names.push_back("R" + std::to_string(i));
    r.areas = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 6, 6, 6, 7, 7, 7, 7, 8, 9, 10, 10, 11, 11, 11, 11, 12, 12, 13, 13, 18, 18};
    r.first_paths = {0,  3,  4,  7,  10, 13, 16, 17, 18, 19, 20, 23, 24, 25, 27, 28, 30, 32, 34, 36,
                     37, 38, 40, 43, 46, 49, 50, 54, 55, 58, 59, 60, 61, 62, 63, 64, 65, 56, 57};
    return r;
}

// Two demands can be switched off: unique refuses a car listed twice, and with_ramp refuses a
// ghost whose ramp is empty. The size bound and the car id rules hold in every call.
void check(const std::vector<vl::net::WireGhost>& ghosts, const vl::net::GhostSearchInput& in, bool unique,
           bool with_ramp = true) {
    if (ghosts.size() > 2 * vl::net::kListLimit) vl::test::fuzz_broken("ghost_answers", "list past its bound");
    for (size_t i = 0; i < ghosts.size(); ++i) {
        const vl::net::WireGhost& g = ghosts[i];
        if (g.car_id == 0 || g.car_id >= vl::net::kFirstServerOwnCar || g.car_id == in.own_car_id)
            vl::test::fuzz_broken("ghost_answers", "a car that may not be raced is listed");
        if (with_ramp && g.ramp.empty()) vl::test::fuzz_broken("ghost_answers", "a listed ghost without a ramp");
        // Looking back at earlier entries is enough to find each pair once; with unique false the
        // loop body is never entered.
        for (size_t j = 0; unique && j < i; ++j)
            if (ghosts[j].car_id == g.car_id) vl::test::fuzz_broken("ghost_answers", "a car listed twice");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Without this return there would be no pick byte to read, and size - 1 below would wrap round
    // to a huge length.
    if (size == 0) return 0;
    const uint8_t pick = data[0];
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    static const vl::net::GhostRamps kRamps = ramps();
    vl::net::GhostSearchInput in;
    in.ramps = kRamps;
    in.own_car_id = 50001;
    // The area runs from 0 to 19 and so includes some the table lacks, such as 14. The path runs
    // from -100 to 155, past both ends of the table's first paths.
    in.area = pick % 20;
    in.path = int(pick) - 100;
    const int kinds[] = {0, 1, 2, 5, 7, 10, 11, 12, 13};
    // The high four bits give 0 to 15, folded onto the nine kinds. With pick 0x92 the index is 9 %
    // 9 = 0, so kind 0, while 0x92 % 4 = 2 picks the expedition.
    in.kind = kinds[(pick >> 4) % 9];

    // The trail code runs on every non-empty input, whichever decoder is picked. The refusal's
    // result is dropped, as the call just has to return.
    const std::string unpacked = vl::net::unpack_trail(bytes);
    if (unpacked.size() > vl::net::kTrailLimit) vl::test::fuzz_broken("ghost_answers", "trail past its bound");
    vl::net::trail_refusal(unpacked, "C1In_Kandabashi");

    vl::pb::Message answer;
    // The parse result is ignored on purpose of coverage: the decoders must cope with whatever the
    // message holds afterwards.
    answer.parse(bytes);
    switch (pick % 4) {
        case 0: {
            std::vector<vl::net::WireGhost> candidates;
            // Candidates are checked without a ramp, unlike the tuning groups below, which are
            // decoded from the same answer with these candidates as input, even when this call
            // refuses.
            if (vl::net::decode_battle_info(in, answer, candidates)) check(candidates, in, true, false);
            std::vector<vl::net::TuningGroup> groups;
            if (vl::net::decode_tunings(in, answer, candidates, groups))
                for (const auto& g : groups) check(g.ghosts, in, true);
            break;
        }
        case 1: {
            vl::net::GhostSearchOutput out;
            if (vl::net::decode_search(in, answer, out)) check(out.ghosts, in, false);
            break;
        }
        case 2: {
            // One answer serves both as lock list and as expedition, so the locks read from it can
            // bear on its own targets.
            std::map<uint32_t, uint64_t> locks;
            vl::net::decode_locks(answer, locks);
            vl::net::GhostSearchOutput out;
            if (vl::net::decode_expedition(in, answer, locks, 1000, out)) check(out.ghosts, in, false);
            break;
        }
        default: {
            // A path of 0 or more must find a ramp, even 155, which lies far beyond the highest
            // first path. A negative path may yield a negative result.
            const int r = vl::net::ramp_of_path(kRamps, in.path);
            if (r >= 39 || (in.path >= 0 && r < 0)) vl::test::fuzz_broken("ghost_answers", "path without a ramp");
            break;
        }
    }
    return 0;
}
