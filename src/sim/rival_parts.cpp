/*
 * Hands the sequence its two rival routines by storing their function pointers in the table.
 */
#include "sim/part_install.h"
#include "sim/rival_brain.h"
#include "sim/rival_config.h"
#include "sim/seq_parts.h"

namespace vl::sim {

void install_rival_parts(SeqParts& p) {
    // Init.
    p.rival_parse_series = rival_parse_series;
    // Exec.
    p.rival_think = rival_think;
}

}  // namespace vl::sim
