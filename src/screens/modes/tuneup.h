// The story tune-up tables and step rules shared by the tune-up and parts screens (both registered in
// screens_tuneup.cpp): which explanation row a tune step shows, and the parts icon of a car.
#pragma once

#include <string>

namespace vl {

struct FlowCar;

// One step's texts: a title key, up to five message lines and three parts lines (message keys after
// "B062_"; empty keys at the end), the parts picture (-1 none) and the icon (0..7; 7 is the car's own).
struct TuningRow {
    const char* title;
    const char* lines[5];
    const char* parts[3];
    int picture;
    int icon;
};

// The row of the ordinary (41 rows) or special-tune (38 rows) table, the step clamped into it.
const TuningRow& tuning_row(bool special, int step);
// The text of a step key ("" for none).
std::string tuning_msg(const char* key);
// The icon that stands for icon 7 for a car id.
int parts_icon_kind(int car_id);
// The row index of the next step on the axis; with `warn`, the warning rows 34 / 35 of a car that gets
// unbalanced below 20 steps.
int tuning_step(const FlowCar& car, bool power_axis, bool warn);

}  // namespace vl
