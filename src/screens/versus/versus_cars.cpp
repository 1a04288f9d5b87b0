/*
 * Turns a member's car message into a card car and a key, with defaults where data is absent.
 */
#include "screens/versus/versus_cars.h"

#include "flow/server/server_cars.h"

namespace vl {

FlowCar vs_member_car(const net::VsCar& car) {
    return car.car_bytes.empty() ? FlowCar{} : net_car_of_bytes(car.car_bytes);
}

std::string vs_member_car_key(const net::VsCar& car) {
    return car.model >= 0 ? net_player_car(car.model, car.visual) : std::string();
}

}  // namespace vl
