#include "sim/frame/part_install.h"
#include "sim/frame/seq_parts.h"

namespace vl::sim {

void install_start_parts(SeqParts&) {}

}  // namespace vl::sim
