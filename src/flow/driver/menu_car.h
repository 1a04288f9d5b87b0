// The menus' 3D car pictures: a 3D menu-car view of card cars playing a car-viewer motion, rendered each
// picture into its own texture and put into a named atlas of a menu layout, where the layout's artwork
// expects the car. Also the car description of a card car, and the size in render pixels of a car picture
// laid out in stage units. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "gpu/texture.h"
#include "models/car_config.h"

namespace vl {

struct FlowCar;
class GpuPart;
class MenuCarView;
class MenuLayer;

// The card car as the model loader's description: model, colour (a negative card colour keeps 0), parts,
// aero kit of the model, GT wing, plate (with the region's place when the plate leaves it out), a plate
// frame 1..4 replacing the plate text's, and window sticker.
CarConfig menu_car_config(const FlowCar& car);

// A car picture of width x height stage units (1360x768 design) in render pixels: in proportion on a
// render target of the stage's shape (or of no size), else scaled by the smaller of the two ratios and
// rounded; never below 1.
void menu_car_view_size(int width, int height, int render_w, int render_h, int& out_w, int& out_h);

// One car picture of a menu screen (a screen holds one per car place of its layouts; neither copied nor
// moved). Every operation does nothing (or answers 0 / false) while there is no view.
class MenuCar3D {
public:
    MenuCar3D();
    ~MenuCar3D();
    MenuCar3D(const MenuCar3D&) = delete;
    MenuCar3D& operator=(const MenuCar3D&) = delete;

    // Builds a new view (the old one goes first) with one slot per entry of `cars` (null: an empty slot)
    // and the motion at `motion` below the game folder; `width` x `height` in stage units, `aspect` 0
    // meaning 1360/768. False, without a view, when VL_MENU_CAR begins with "0", `cars` is empty, a car
    // cannot be built or the motion does not load.
    bool open(const std::vector<const FlowCar*>& cars, const std::string& motion, bool loop, int width, int height,
              float aspect = 0);
    bool ready() const;

    // One step of the motion and the aura.
    void tick();
    int frame() const;
    void set_frame(int n);
    // Jumps to frame n and holds there.
    void show_frame(int n);
    int frames() const;
    // A negative direction plays backwards; `steps` steps before holding, -1 for no limit.
    void play(int direction, int steps);
    void stop();
    bool moving() const;

    // A car replaces the slot's car (its model read ahead first); null empties the slot.
    void replace_car(int slot, const FlowCar* car);
    void show_car(int slot, bool shown);
    void set_tune(int slot, int power, int handling);
    void set_car_track(int slot, int track, int frame);
    void set_aura(int slot, int aura);
    // Versus presentation: the cars take their versus ride height.
    void set_vs(bool on);

    // Renders the picture into the view's own targets (screens call it from their offscreen step). With
    // `render_once` set only the first call after an open draws: the picture is kept as a still.
    void render();
    bool render_once = false;

    // The finished picture, or the shared transparent texture without a view.
    GpuTexture texture() const;
    // Puts the picture (with `raw`, the 3D scene's own picture before the view's final copy) into the
    // layer's atlas of that name; one log line when the layer has no such atlas.
    void put(MenuLayer& layer, const std::string& atlas, bool raw) const;

    // The shared 4x4 transparent picture, made once per process outside every arena: what car places show
    // without a car.
    static const GpuTexture& transparent();

private:
    std::unique_ptr<MenuCarView> view;
    // Every GPU object the view made; released when the last holder lets go.
    std::shared_ptr<GpuPart> part;
    bool rendered = false;
};

}  // namespace vl
