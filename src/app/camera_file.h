// The camera file of a still picture (--camera FILE): plain "key = values" lines that fix the camera, the
// light and the poses, so that a picture of the program can be set beside a reference picture of the game.
// load_camera (with the developer options) reads one into the application object; the scene loading and
// the picture drawing use the values.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "base/vec.h"
#include "gpu/lighting.h"

namespace vl {

// What a camera file gave; the "given" marks tell the scene loading which parts to leave alone.
struct CameraValues {
    bool read = false;          // a whole camera file was read (view, proj and eye)
    DMat4 view;                 // world to camera, column-major
    DMat4 proj;
    DMat4 view_proj;            // proj x view
    double view_8 = 0, view_10 = 0;  // elements 8 and 10 of the view (its forward row's x and z)
    Vec3 eye;
    bool car_given = false;
    Mat4 car;                   // the player car's pose
    bool rival_given = false;
    Mat4 rival;                 // the second car's pose
    bool mirror_given = false;
    Mat4 mirror;                // the rear mirror's matrix
    bool light_given = false;   // any of the seven light entries
    float shadow_density = -1;  // used when 0 or more
    bool shadow_given = false;
    Mat4 shadow;                // the player car's fixed shadow matrix
    bool lamps_given = false;
    Mat4 lamp_left, lamp_right;
    std::string env_png;        // relative to the folder above the game root
    std::string proj_png;
};

// The key-value lines of a camera file: blank lines, lines beginning with "#" and lines without "=" are
// skipped; the key is the text before the first "=" less trailing blanks; a later line of a key wins.
// `texts` keeps the two picture names as text (leading and trailing blanks and carriage returns removed).
using CameraLines = std::map<std::string, std::vector<double>>;
CameraLines camera_lines(const std::string& text, std::map<std::string, std::string>* texts = nullptr);

// Applies a file's text: false (and nothing but the two picture names set) unless view, proj and eye are
// given with the right counts. `frame` takes the file's frame unless `frame_given`. Light and fog entries
// go into `lighting`.
bool apply_camera_text(const std::string& text, CameraValues& out, Lighting& lighting, double& frame,
                       bool frame_given);

}  // namespace vl
