// The frame loop: the application layer's frame callback, once per display refresh on the main thread.
// Each picture is paced into whole 60 Hz logic steps, the controllers are read, the menu flow (or the race)
// runs for the due steps, and one picture is drawn and presented. Every way out is a quit request.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/present.h"
#include "config/pad_raw.h"

namespace vl {

void frame();
// What every picture of the frame loop hands the presentation: the window filter, the brightness, the program's
// own layers, the window shots.
PresentFrame present_frame();

// What the event entry tells the frame loop's cursor rule.
void shell_key_since();                // a key went down
void shell_mouse_used(double now);     // the mouse moved or was clicked (steady seconds): a hidden cursor shows

// The heartbeat's state for this picture: ("launcher" | "race" | "menu" | "idle", card).
std::pair<std::string, bool> heartbeat_for_picture();

// Controller notices: a connected, replaced or disconnected main controller and, for a wheel rig, its
// pedals; compared with the state remembered from the last picture.
void controller_notices(const PadRaw& pad);
// Reports each device that is neither a wheel nor a gamepad once per run.
void unusable_device_notices(const std::vector<PadDeviceInfo>& devices);
// The menu flow's screens where the controller's menu button opens the settings.
bool settings_hotkey_screen();
// The controller part of a paced picture: the last-used device, the mouse cursor, controller notices, the
// menu button (settings or pause menu); a paused picture drops its steps. Returns the steps to run.
int controller_picture(int steps, const PadRaw& pad);
// Runs the --flow-frames batch inside one picture.
void run_flow_batch();

}  // namespace vl
