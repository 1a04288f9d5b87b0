// The quality report of a loaded car (--qa): what the car hands to the report printer.
#include "gpu/model_report.h"
#include "models/car.h"

namespace vl {

CarReport car_report_of(const Car& car) {
    CarReport r;
    r.car = car.config.car;
    r.aero = car.config.aero;
    r.colour = car.config.color;
    r.bonnet = car.config.bonnet;
    r.body = &car.body;
    // Tyre lists 1 and 2 are the two tyre meshes (right and left) every wheel of a side shares.
    r.tyres[0] = &car.tires[0];
    r.tyres[1] = &car.tires[1];
    r.rims[0] = &car.rims[0];
    r.rims[1] = &car.rims[1];
    r.body_lib = &car.textures;
    r.tyre_lib = &car.tire_textures;
    r.rim_lib = &car.rim_textures;
    r.aero_lib = &car.aero_textures;
    r.change_lib = &car.bonnet_textures;
    r.vinyl_lib = &car.vinyl_textures;
    for (int i = 0; i < 4; ++i) r.wheels[i] = car.wheel_pos[i];
    r.colour_read = car.paint_ok;
    r.shader_params_read = car.env_param_ok;
    return r;
}

void Car::qa_report() const { car_qa_report(car_report_of(*this)); }

}  // namespace vl
