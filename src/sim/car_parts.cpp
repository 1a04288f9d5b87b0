/*
 * install_car_parts has an empty body: it ignores its argument and changes nothing.
 */
#include "sim/part_install.h"
#include "sim/seq_parts.h"

namespace vl::sim {

void install_car_parts(SeqParts&) {}

}  // namespace vl::sim
