// The player car's handicap record, chosen by game mode (record = parameter block + 0x30 + 0x6B8).
#pragma once

#include <cstdint>

#include "sim/frame/obj.h"

namespace vl::sim {

void player_handicap_from_config(Obj params, Obj image, Obj config, int32_t course, int32_t peers, bool target_on);

}  // namespace vl::sim
