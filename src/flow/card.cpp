/*
 * Builds the region and plate texts of a car from its region id, country and stored plate.
 */
#include "flow/card.h"

#include "data/region.h"

namespace vl {

std::string region_text(const FlowCar& car) { return region_text(car.region_id, car.country); }

std::string car_plate(const FlowCar& car) {
    const std::string place = region_plate_place(car.region_id, car.country);
    if (car.plate.empty()) return place;
    // The comma stays: ",12" becomes the place followed by ",12".
    if (car.plate[0] == ',') return place + car.plate;
    return car.plate;
}

}  // namespace vl
