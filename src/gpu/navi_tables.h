// The mini map's fixed tables (see navi_tables.cpp).
#pragma once

#include <cstdint>

namespace vl::navi {

extern const char* const kDir[10];     // piece folder of each region
extern const char* const kPrefix[10];  // piece file prefix of each region
extern const int kNaviCount[10];       // pieces of each region
extern const char* const kNaviNames[10][76];
// Road area (0..148) to piece; junction area to piece (-1 none); whether a junction area is an entrance.
extern const int8_t kAreaToNavi[149];
extern const int8_t kJctToNavi[149];
extern const int8_t kJctEntrance[149];

// One relation row: lists A (reached through an entrance junction) and B (through an exit junction) of a
// region's piece in one direction (0 normal, 1 reverse), as counts of signed bytes at an offset of kRelData.
struct RelEntry {
    uint8_t region, piece, direction, zero;
    uint16_t offset;
    uint8_t count_a, count_b;
};
extern const RelEntry kRelIndex[];
extern const int kRelCount;
extern const int8_t kRelData[];

}  // namespace vl::navi
