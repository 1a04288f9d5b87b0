// The race's speedometer: the meter record of a logic frame and the meter tables. The meter movie itself
// (RaceMeter) lives with the HUD layer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gpu/render_target.h"
#include "ui/movie_player.h"
#include "ui/ui_renderer.h"

namespace vl {

// The kind-11 meter record (32 bytes) of one logic frame.
struct MeterState {
    bool valid = false;
    int32_t view = 1;  // 0: the bumper view, where the rear mirror shows
    float speed = 0;
    float tacho = 0;
    float boost = 0;
    int32_t gear = 0;
    bool rev = false;  // the shift lamps stay lit at full count
    int32_t lamp = 0;
};

// The speedometer movie of a race: chosen by the car and the meter item, reading the car's state through
// natives its scripts call.
class RaceMeter {
public:
    UiRenderer renderer;
    std::unique_ptr<UiMovie> movie;
    std::string file;
    MeterState state;
    bool na = false;
    int32_t power_tune = 0;
    int32_t lamps = 0;
    std::vector<UiDraw> items;

    RaceMeter() = default;
    ~RaceMeter() { movie.reset(); }  // before the renderer: the movie reads the renderer's file
    RaceMeter(const RaceMeter&) = delete;
    RaceMeter& operator=(const RaceMeter&) = delete;

    // Loads the meter of a car; false without a meter for it or when its movie does not load.
    bool init(const std::string& car, bool night, int32_t power_tune, int32_t car_id, int32_t meter_item,
              const std::string& override_file);
    bool loaded() const { return movie != nullptr; }
    void tick();
    void draw(const RenderTarget& target);

private:
    void bind_natives();
};

// A record's number truncated to an integer as the movies show it; NaN gives 0 and the rest is held to
// the 32-bit range (record values come from outside).
inline int32_t hud_trunc(double v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return 2147483647;
    if (v <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int32_t>(v);
}

// The record read from a payload; the defaults for a null or short one.
MeterState meter_state(const uint8_t* payload, size_t length);

// The normal meter number of a car id, -1 for ids outside the table.
int meter_number(int car_id);
// Whether the car id runs without a turbo (its boost gauge stays flat until tuned).
bool meter_na_car(int car_id);
// "DRIVE/Race/Meter/<name>.LMD" of a meter item; empty for item 0.
std::string meter_item_file(int item, bool night);

}  // namespace vl
