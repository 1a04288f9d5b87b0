// One node animation of a stage gimmick, read from an ACT file: up to 255 nodes with rest transforms and
// keyed curves driving single components of them. Posed at a time in animation frames, it gives one matrix
// per node (or per bone-map entry).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/vec.h"

namespace vl {

class Act {
public:
    struct Node {
        int32_t parent = -1;
        float translate[3] = {0, 0, 0};
        float rotate[3] = {0, 0, 0};  // degrees
        float scale[3] = {1, 1, 1};
    };
    struct Channel {
        int32_t node = 0;
        int32_t component = 0;  // 0-2 translate, 3-5 rotate, 6-8 scale x, y, z; others never applied
        int32_t curve = 0;      // 0 step, 1 linear, 2/4/5/7 Hermite, 3/6 Bezier; others evaluate to 0
        int32_t stride = 2;
        std::vector<float> keys;  // stride floats per key: time, value, tangents
    };

    std::string name;
    std::vector<Node> nodes;
    std::vector<Channel> channels;
    std::vector<int32_t> bone_map;
    float start = 0, end = 0;
    float fps = 60;

    // False for a file too short, of another kind or with a node table that does not fit; damaged inner
    // parts are repaired or dropped instead.
    bool load(const std::string& path);
    bool parse(const std::vector<uint8_t>& bytes);
    float eval(const Channel& channel, float t) const;
    void pose(float t, std::vector<Mat4>& out) const;
};

// The file name of a path without folders and from its first "." on.
std::string base_name(const std::string& path);

}  // namespace vl
