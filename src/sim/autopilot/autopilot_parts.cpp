/*
 * Puts info_line in the SeqParts slot that the autopilot calls through.
 */
#include "sim/autopilot/info_line.h"
#include "sim/frame/part_install.h"
#include "sim/frame/seq_parts.h"

namespace vl::sim {

void install_autopilot_parts(SeqParts& p) { p.info_line = info_line; }

}  // namespace vl::sim
