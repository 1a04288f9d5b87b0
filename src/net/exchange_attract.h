// The attract loop's server data on the wire: one background step reads the rankings and the crown list,
// and during the shop events the place list, the expedition ranking and the store tournament's shops, into
// a record that the menus turn into what the attract pages show once the task is done.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "net/pb.h"

namespace vl::net {

struct AttractFetch {
    pb::Message ranking;
    pb::Message crowns;
    pb::Message expedition;
    pb::Message koshien;
    bool ranking_ok = false, crowns_ok = false, expedition_ok = false, koshien_ok = false;
    int32_t expedition_phase = 0;  // set at the start: 0 none, 1 before, 2 running, 3 results period, 4 over
    int32_t koshien_round = 0;     // set at the start
    int32_t koshien_id = 0;        // set at the start
    std::string place_name;        // of the first place of the place list
    int32_t place_region = 0;
};

// The place id the event reads use when the place list names none.
constexpr const char* kDefaultPlaceId = "JPN01234";

// The round_id the store tournament's shop list is asked for: the round - 1 for rounds 1 to 4, else 4.
int32_t koshien_round_id(int32_t round);

// The background step: reads into `fetch`; `expedition_id` and `koshien_id` (0: not asked for).
void attract_step(AttractFetch& fetch, uint32_t expedition_id, uint32_t koshien_id);

// One downloaded file of the server's contents; the bytes are shared and never change, so a screen may
// keep them while a later file list replaces the table.
struct Content {
    uint32_t id = 0;
    std::shared_ptr<const std::string> bytes;
};
// Content type (0..7) to its current file.
using ContentTable = std::map<int32_t, Content>;

// Reads the server's file list and builds the next table: per type the current file (published at `now`)
// with the highest id, taken from `current` when its id is unchanged, else downloaded and checked by size
// and SHA-1. False (next untouched) when the list cannot be read.
bool read_file_list(const ContentTable& current, ContentTable& next, uint64_t now);

}  // namespace vl::net
