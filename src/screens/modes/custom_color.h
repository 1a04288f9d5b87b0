// The custom body colours of a card car: which it owns, which car models have none, and one colour as the
// menu movies show it (car_without_custom_colour, in flow/dress_up.h, tells the models without any). The
// "custom_color" screen (screens_custom_color.cpp) uses them.
#pragma once

#include <string>

namespace vl {

struct FlowCar;

// The custom colours a car owns: the largest value of its kind-1 items, within 0..40.
int custom_colors_owned(const FlowCar& car);

// One colour as the movies show it: icon number, the first and the second colour's red, green, blue.
struct Swatch {
    int icon = 1;
    int rgb[6] = {};
};
// Custom colour n of the car (n 0 or less: its default colour).
Swatch swatch(const FlowCar& car, int n);
// "icon:icon:r:g:b:r:g:b".
std::string swatch_text(const Swatch& s);

}  // namespace vl
