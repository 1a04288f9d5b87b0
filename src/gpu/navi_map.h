// The race HUD's mini map: the game's mini-map road pieces (small NUD models, one per road piece) of the
// course's region; each picture it chooses from the player's road area and the junction areas ahead which
// pieces show white (the player's road and what it leads to) and which grey (the other branches), and
// draws the two sets into two square targets from a top-down camera that follows the car. Render thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gpu/draw_items.h"
#include "gpu/render_target.h"
#include "gpu/texture.h"
#include "gpu/texture_lib.h"
#include "base/vec.h"

namespace vl {

// One picture's input, filled by the race session.
struct NaviInput {
    uint8_t valid = 0;         // 1: use this input
    int32_t road_area = 0;     // the logic's road area 1..148 (others: none)
    int32_t junction_a = 0;    // junction areas ahead (0..148; others: none)
    int32_t junction_b = 0;
    Mat4 matrix = Mat4::identity();  // the car's pose (not read by the map)
    Vec3 heading;              // the car's heading (its y is not read)
    Vec3 position;
};

// The pieces related to a piece: A those reached through an entrance junction, B through an exit one.
struct NaviRelation {
    std::vector<int> a, b;
};

class NaviMap {
public:
    using Piece = std::vector<DrawItem>;

    int32_t region = -1;        // the course's region index
    int32_t use = 0;            // 0 no mini map, 1 white pieces only, 2 white and grey
    bool reverse = false;       // the course name ends in "_EXT"
    float field_of_view = 0;    // half width of the view in world units
    float centre_to_car = 0;    // distance of the view centre ahead of the car
    TextureLib textures;
    GpuTexture white;
    std::vector<Piece> white_pieces, grey_pieces;
    std::vector<int32_t> white_list, grey_list;
    RenderTarget white_target, grey_target;
    DMat4 camera;               // projection times view of the last update
    bool camera_valid = false;
    // What the targets hold: the camera and lists they were last drawn with, in this set-up of the GPU
    // layer and into these images. render() does not draw the same again (a picture between two logic
    // steps, a car standing still).
    struct Drawn {
        bool valid = false;
        uint32_t generation = 0;
        uint32_t white_image = 0, grey_image = 0;
        DMat4 camera;
        std::vector<int32_t> white_list, grey_list;
    };
    Drawn drawn;

    // Loads the region's pieces and textures for a course; false (no mini map) when the region has none.
    bool init(const std::string& course);
    // Remakes the targets when their side for the render resolution changed; whether it remade them.
    bool fit_render_res();
    // Chooses the white and grey pieces and places the camera. Without a field of view above 0 there is
    // no camera (and nothing is drawn).
    void update(const NaviInput& in);
    // Draws both lists into their targets (only with a camera, and only when that changes what they hold).
    void render();
    static GpuTexture as_texture(const RenderTarget& target);
    // "white: <names> | grey: <names>".
    std::string describe() const;

    // The relation of a piece of this map's region and direction.
    NaviRelation relation(int piece, const NaviInput& in) const;
};

// The piece count and the name of piece i of a region; 0 and "" outside the tables.
int navi_piece_count(int region);
const char* navi_piece_name(int region, int piece);
// One line on the relation rows the map knows and that the others are missing (logged once per run).
std::string navi_rows_missing();
// The targets' side for a render resolution.
int navi_side(int width, int height);

}  // namespace vl
