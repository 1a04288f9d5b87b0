// The car sound state: once a frame every physically simulated car turns its state into engine, turbo and
// blow-off voices, tyre, ground and wall noises, landings, crashes, passing noises, a crash jolt for the
// cameras, the reactive inputs and the effect values the display records report. Nothing here plays sound.
#pragma once

#include <cstdint>

#include "sim/frame/obj.h"

namespace vl::sim {

struct ExecEnv;
struct World;

void update_sound(Obj car, const ExecEnv& env);
void boost_step(Obj B, float a, float h, bool upshift);
void blowoff_step(Obj W, float a, float h, bool upshift);
// The sound block, boost and blow-off records at car set-up. params: the parameter block + 0x30.
void sound_setup(Obj car, Obj params, Obj image);
void zone_sound(World& w, uint32_t route, float value);
// The pitch lookup of a sample-rate value (clamped to 0..44099).
int32_t sound_pitch(Obj image, int32_t f);

float curve129(Obj curve, float x);
float ease_out(float x);

}  // namespace vl::sim
