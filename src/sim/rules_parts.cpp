/*
 * Installs nothing: install_rules_parts takes the table and leaves it unchanged.
 */
#include "sim/part_install.h"
#include "sim/seq_parts.h"

namespace vl::sim {

void install_rules_parts(SeqParts&) {}

}  // namespace vl::sim
