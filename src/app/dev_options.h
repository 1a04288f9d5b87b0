// The developer options of the command line: pictures of a car or a scene, unattended menu-flow runs, a
// layout movie, post-processing tuning, and race-session and HUD options passed through to the race.
#pragma once

#include <string>

namespace vl {

class App;

// Walks the command line from argv[1], stepping over play options and their values, and stores every
// developer option into `app`. Unknown arguments are skipped. False with `fatal` set (the whole message,
// line end included) at the first value that cannot be used: the caller exits with status 2.
bool dev_options_walk(int argc, char** argv, App& app, std::string& fatal);

// The aero and bonnet numbers must lie in 0..15; false with the message otherwise.
bool car_numbers_ok(const App& app, std::string& fatal);

// --camera FILE: reads the file into the application object (a file that cannot be opened reads as empty).
bool load_camera(const std::string& path);

}  // namespace vl
