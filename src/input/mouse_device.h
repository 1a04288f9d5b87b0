// The mouse's share of the device used last (input_device_mouse) lives with the rest of it.
#pragma once

#include "input/menu_input.h"
