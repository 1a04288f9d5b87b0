/*
 * Answers by id alone, with scattered ids as cases and the run 125..135 in the default branch.
 */
#include "models/dressup.h"

namespace vl {

bool car_without_dressup(int car_id) {
    switch (car_id) {
    case 27: case 28: case 99: case 116: case 118: case 119: case 120: case 122:
    case 140: case 142: case 143: case 144: case 148:
        return true;
    default:
        return car_id >= 125 && car_id <= 135;
    }
}

}  // namespace vl
