// The menu car view (--menu-car, and the menus' 3D cars): car slots moved along the camera and car paths of
// a .MED motion file, drawn with a fixed menu light into targets of the view's own, with the menus' aura,
// and left in an output texture the menu layers draw. Render thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/vec.h"
#include "gpu/arena.h"
#include "gpu/lighting.h"
#include "gpu/render_target.h"
#include "gpu/texture.h"
#include "models/car.h"

namespace vl {

// A car viewer motion: camera frames and four car tracks of N frames each.
struct MedMotion {
    struct CameraFrame {
        Mat4 pose;
        float focal = 0;  // mm; 0: the default
    };
    struct CarFrame {
        Mat4 body;
        Mat4 wheels[4];
        float spin[4] = {};  // radians
    };
    int frames = 0;
    float settings[19] = {};  // block C: 1 default focal length (mm), 3 film height (inches)
    std::vector<CameraFrame> cameras;
    std::vector<CarFrame> tracks[4];
    bool present[4] = {};  // any value of the track is not zero

    // False (motion unchanged) for a file shorter than 288 bytes, blocks of the wrong size, or blocks that
    // do not end exactly at the end of the file.
    bool load(const std::string& path);
    bool parse(const std::vector<uint8_t>& bytes);
    // Vertical field of view in radians at a frame (the frame's focal length, else the default).
    float fov_y(int frame) const;
};

// translation(position) x Rz(az) x Ry(ay) x Rx(ax), angles in degrees.
Mat4 med_pose(const float position[3], float ax, float ay, float az);

// What the view asks of the menus' aura (set by the program at start-up; without it there is no aura).
struct MenuAuraHooks {
    std::function<bool()> load;
    std::function<void(int slot, int value, const std::string& name)> disp;
    std::function<void()> step;
    std::function<bool()> has_any;
    std::function<void(const DMat4& view_proj, const std::vector<const Mat4*>& poses, const Vec3& right,
                       const Vec3& up)>
        draw;
};
void set_menu_aura_maker(std::function<MenuAuraHooks()> maker);

class MenuCarView {
public:
    struct Slot {
        std::unique_ptr<Car> car;
        // Every GPU object the car made (loading, paint, drawing); released when the car goes.
        std::shared_ptr<GpuPart> part;
        std::string model;
        bool shown = true;
        float drop = -1.0f;  // below 0: the car's own ride height
        int track = -1;
        int frame_offset = 0;
    };
    enum State { kForward = 0, kStopped = 1, kBackward = 2 };

    MenuCarView();
    ~MenuCarView();

    bool init(int width, int height, float aspect);
    bool add_car(const CarConfig& config, int tune_a, int tune_b);
    void add_empty();
    void clear_car(int slot);
    bool replace_car(int slot, const CarConfig& config, int tune_a, int tune_b);
    void show_car(int slot, bool shown);
    void set_tune(int slot, int tune_a, int tune_b);
    void set_car_track(int slot, int track, int frame_offset);
    void set_car_drop(int slot, float drop);
    void set_aura(int slot, int kind);
    bool set_motion(const std::string& path, bool loop);
    void play(int direction, int steps);
    void step();
    void render();
    static Lighting menu_lighting();

    // The camera frame shown, and the track and frame a slot takes from it.
    int camera_frame() const;
    int slot_track(int slot) const;
    int slot_frame(int slot) const;

    bool initialised = false;
    int width = 0, height = 0;
    float aspect = 1.7708334f;
    SceneTargets scene;
    RenderTarget output;
    GpuTexture output_texture;
    GpuTexture reflection, cube;
    bool cube_found = false;
    MedMotion motion;
    bool loop = true;
    int frame = 0;
    int state = kForward;
    int steps_left = -1;
    bool versus = false;
    MenuAuraHooks aura;
    std::vector<Slot> slots;

private:
    // The car, loaded into a new part of its own (`part`); none, with the part's objects given back, when it
    // does not load.
    std::unique_ptr<Car> make_car(const CarConfig& config, int tune_a, int tune_b, std::shared_ptr<GpuPart>& part);
};

}  // namespace vl
