// The Koshien store tournament's title ("ghost_koshien_title") and result ("ghost_koshien_result")
// screens. The screens register in the source file; declared here is their arithmetic. Main thread only.
#pragma once

#include <cstdint>
#include <string>

namespace vl {

// The round selector of the Koshien movies: 0 for no round, else the round (the final and later as 4)
// minus 1.
int koshien_round_selector(int round);

// The title's days-left line: "koshien_date_sel00" (2 x scroll type, + 1 under a day) and the whole days as
// "%2d"; no round end counts as 0 seconds left.
struct KoshienDaysLeft {
    int64_t seconds = 0;
    int selector = 0;
    std::string days;
};
KoshienDaysLeft koshien_days_left(uint64_t round_end, uint64_t now, int scroll_type);

}  // namespace vl
