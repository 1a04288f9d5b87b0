// Force feedback's window focus and shut-down (ffb_focus, ffb_shutdown) live with the rest of it.
#pragma once

#include "input/ffb.h"
